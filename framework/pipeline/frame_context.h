// Values computed once at the top of a frame and handed to every pass.
#pragma once

#include "framework/pipeline/frame_sizes.h"

namespace orv {

enum class Destination { HostFramebuffer, ScaledOutput, EffectTarget };

struct FrameContext {
    int fieldHeight = 16;
    float fieldTexelX = 1.0f / kFieldWidth;
    float fieldTexelY = 1.0f / 16.0f;
    int hostViewport[4] = {0, 0, 0, 0};
    float renderScale = 1.0f;
    InternalSize internal;
    bool bigOutput = false;
    float maxU = 1.0f;
    float maxV = 1.0f;
    unsigned int hostInputTexture = 0;
    unsigned int hardwareWidth = 0;
    unsigned int hardwareHeight = 0;
    unsigned int currentInput = 0;  // the host's input, or the stabilised input once written
    unsigned int maskField = 0;
    unsigned int motionField = 0;   // newest motion field; 0 without the framework's motion
    unsigned int physicsField = 0;  // newest physics field
    float frameDt = 1.0f / 60.0f;
    float maskMode = 0.0f;
    float lumaKey = 0.12f;
    float edgeSmooth = 0.8f;
    double keep = 0.0;
    bool revealOn = false;
    Destination destination = Destination::HostFramebuffer;
    Size destinationSize;
    double hostTime = 0.0;
    float beatClock = 0.0f;
};

}  // namespace orv
