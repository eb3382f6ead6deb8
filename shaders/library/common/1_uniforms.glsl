// ---------------------------------------------------------------- uniforms
// Declared in every program so that effect code always compiles; the ones an effect did not
// ask for are simply never bound.
uniform vec2 maxUV;             // used fraction of the host input texture
uniform sampler2D maskField;    // r mask, g soft, b wide, a luma
uniform vec2 fieldTexel;        // one field-grid texel in uv
uniform float beatClock;        // host bars elapsed, fractional
uniform sampler2D motionField;  // r motion history, g raw motion, b luma
uniform sampler2D physField;    // rg body velocity (uv/s), ba spring displacement (uv)
uniform sampler2D stateTex;     // the effect's own memory
uniform vec2 stateTexel;
uniform float stateDt;
uniform int stateIter;
uniform sampler2D echoTex0;     // past input frames, newest first
uniform sampler2D echoTex1;
uniform sampler2D echoTex2;
uniform sampler2D echoTex3;
uniform vec4 echoAge;
uniform int echoCount;
uniform sampler2D preTex;       // the effect's smaller pre-pass
uniform vec2 preTexel;

// Brand overlay (text lines and a logo)
uniform sampler2D brandTex;     // one text line per row, coverage in r
uniform vec4 brandRow[16];      // x used u width, y v top, z v bottom, w width in line heights
uniform int brandLines;
uniform sampler2D brandLogo;    // premultiplied, mipmapped
uniform vec4 brandLogoInfo;     // x loaded, y aspect, z placement, w opacity
uniform vec4 brandLogoPos;      // xy offset, z size, w reference size for the mip choice

// luma is defined with the colour helpers but already needed by the mask accessor
float luma(vec3 c);

