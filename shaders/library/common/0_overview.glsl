// ---------------------------------------------------------------- OrvFX common
// Shared vocabulary of every effect program: reading the input and the framework's buffers,
// coordinate spaces, hashes and noise, colour helpers, premultiplied output, brand kit.
// Sections: uniforms, input access, buffers, coordinates, hashes and noise, colour,
// premultiplied output, brand kit.
//
// Expects in front of it: the host uniforms (resolution, time, inputTexture, fragColor), one
// float uniform per host parameter (Scope, Mask_Source, Luma_Key and Inertia are read here) and
// the safe-math functions. Positions are uv (0..1 across the visible picture, y up) unless a
// name says otherwise; colours are premultiplied unless a function says it works on straight
// colour.

#define PI 3.14159265359
#define TAU 6.28318530718

