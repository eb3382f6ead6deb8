// One soak run: a host with two GL contexts that drives the plugin for the given number of
// frames along a seeded random schedule and checks it all the way (see checked_plugin.h for the
// per-call checks; this file adds the answers, the live GL objects and the memory).
#pragma once

#include "soak/flatness.h"
#include "soak/soak_options.h"

#include <string>
#include <vector>

namespace soak {

struct SoakFigures {
    long frames = 0;           // host frames run (each renders every instance of one context)
    long processCalls = 0;     // process OpenGL calls, hostile records included
    long hostileFrames = 0;    // records without input, with a null entry, odd sizes...
    long calls = 0;            // plugMain calls of every kind
    long parameterSets = 0;
    long invalidValues = 0;    // NaN or infinite values sent (each must be refused)
    long resizes = 0;          // output size changes
    long renderScaleFrames = 0;  // frames over 4,000,000 pixels
    long timeJumps = 0;        // host time back, ahead, paused, still or absurd
    long cycles = 0;
    long instancesMade = 0;
    long drains = 0;           // a context emptied of instances, its plugin objects counted
    long floatChecks = 0;      // float outputs read back and checked for NaN and infinity
    std::vector<double> residentMiB;         // after each cycle
    std::vector<double> pluginHeapMiB;       // after each cycle (PluginHeapBytes)
    std::string renderer;                    // GL_RENDERER of the contexts
    std::vector<double> objectsPerInstance;  // the plugin's live GL objects per live instance
    std::string drainObjects = "none";       // what was left at the last drain (must be none)
    double seconds = 0.0;
};

struct SoakResult {
    bool setupOk = false;      // false: no GL context or the plugin did not load (see error)
    std::string error;
    std::string violation;     // empty: the run was clean
    SoakFigures figures;
    Flatness memory;           // resident MiB across cycles
    bool memoryJudged = false; // whether resident memory counts (DriverReturnsMemory)
    bool heapJudged = false;   // whether the plugin's heap was counted (WatchPluginHeap)
    Flatness heap;             // the plugin's heap MiB across cycles
    Flatness objects;          // plugin GL objects per instance across cycles
};

// Whether the GL driver of GL_RENDERER `renderer` is known to give back the memory of deleted
// programs, so that the resident set shows the plugin's growth and not the driver's keeping.
// On any other driver the plugin's own figures decide: its GL objects and its heap.
bool DriverReturnsMemory(const std::string& renderer);

// Allowed growth of the late median over the early one (see flatness.h).
constexpr double kAllowedMemoryGrowthMiB = 16.0;
// The plugin's own heap holds a few hundred KiB for a handful of instances: a quarter MiB more
// late than early is a leak, not a wandering instance count.
constexpr double kAllowedPluginHeapGrowthMiB = 0.25;
constexpr double kAllowedObjectGrowth = 0.0;

SoakResult RunSoak(const SoakOptions& options, const std::string& pluginPath);

// The summary printed at the end of a run.
std::string SummaryText(const SoakOptions& options, const SoakResult& result);

}  // namespace soak
