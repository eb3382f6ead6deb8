// Turning an effect's short fragment text into the fragment code of its programs. Pure text
// work, done once per instance in the constructor.
#pragma once

#include <string>

namespace orv {

// The four wrapper switches, in the order of the switch block, and the effect's blend amount.
struct ShaderSwitches {
    bool genericInertia = false;
    bool make3D = false;
    bool motionReveal = false;
    bool brand = false;
    // The parameter by which the wrapper lays the effect's finished result over the host's
    // input (FX_MIX_AMOUNT, with the host input's sampler fxHostInput); empty: no blend.
    std::string mixName;
};

// Replaces the first "void main()" (exactly, no blank before the parenthesis) by
// "void <newName>()"; text without one is returned unchanged.
std::string RenameMain(std::string text, const char* newName);

// Replaces every "i_uv" by "fxUV", wherever it stands (inside longer identifiers and
// comments too).
std::string ReplaceInputUV(std::string text);

// Makes the GLSL built-ins smoothstep, normalize, sqrt, pow, atan, log2 and log safe by
// renaming their call sites to the guarded fx versions, rule after rule in that order. A
// call site is the name not preceded by a letter, digit, '.' or '_', followed by blanks or
// tabs (no line break) and '('.
std::string SafeMathRewrite(std::string text);

// "#define FX_GENERIC_INERTIA 1" ... "#define FX_BRAND 0", joined by line breaks, no final one.
std::string SwitchBlock(const ShaderSwitches& switches);

// The common library: the shared functions followed by the Studio 3D functions.
std::string CommonLibrary();

// Fragment code of the main effect program (without the kit's prelude).
std::string AssembleMainProgram(const std::string& effectText, const ShaderSwitches& switches);

// Fragment code of the pre-pass and state programs (without the kit's prelude).
std::string AssemblePreProgram(const std::string& effectText);
std::string AssembleStateProgram(const std::string& effectText);

}  // namespace orv
