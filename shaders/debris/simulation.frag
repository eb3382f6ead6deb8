#version 410 core
// Debris simulation: one fragment per piece (x = piece index, a 96 x 1 target). Every stage
// pass computes the whole update of its piece from the current sides and keeps the four
// channels of its own stage, so four passes of the same deterministic code agree.
//   stage 0: position, velocity     stage 1: life, gravity, angle, spin
//   stage 2: size, phase seed, spawned flag, life scale
//   stage 3: depth, depth velocity, tilt, tilt speed
// Units: positions in uv (0..1, y up), true-space x is uv.x * aspect (one frame height per
// unit on both axes), velocities in uv per second, sizes in frame heights, times in seconds.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;      // this frame's effect output
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform sampler2D physTex;    // rg: body velocity, uv per second
uniform sampler2D fieldTex;   // r mask, g small blur, b large blur
uniform sampler2D motionTex;  // r: fading motion history (the mask field when there is none)

uniform float useMotion;
uniform float dt;
uniform float amount;
uniform float inertia;
uniform float seed;
uniform float stage;
uniform float aspect;
uniform float mFloor;
uniform float mCollide;
uniform float mG;
uniform float mTau;
uniform float mInherit;
uniform float mPop;
uniform float mSpin;
uniform float mLife;
uniform float mSizeMin;
uniform float mSizeMax;
uniform float mSpawn;
uniform float mDrip;
uniform float mTurb;
uniform float mSizeBy;
uniform float mRest;
uniform float mFric;

// h21, the camera and the light come from the debris header (common.glsl).
float h(float a, float b)
{
    return h21(vec2(a, b));
}

// Gradient of the large blur of the mask around p: points into the body.
vec2 maskGradient(vec2 p)
{
    vec2 dx = vec2(0.004, 0.0);
    vec2 dy = vec2(0.0, 0.004);
    return vec2(texture(fieldTex, p + dx).b - texture(fieldTex, p - dx).b,
                texture(fieldTex, p + dy).b - texture(fieldTex, p - dy).b);
}

void main()
{
    int index = int(gl_FragCoord.x);
    float i = float(index);
    vec4 S0 = texelFetch(s0Tex, ivec2(index, 0), 0);
    vec4 S1 = texelFetch(s1Tex, ivec2(index, 0), 0);
    vec4 S2 = texelFetch(s2Tex, ivec2(index, 0), 0);
    vec4 S3 = texelFetch(s3Tex, ivec2(index, 0), 0);
    vec2 pos = S0.xy;
    vec2 vel = S0.zw;
    float life = S1.r;
    float grav = S1.g;
    float ang = S1.b;
    float spin = S1.a;
    float size = S2.r;
    float sd = S2.g;
    float spawned = 0.0;
    float lifeS = S2.a > 0.1 ? S2.a : 1.0;
    float z = S3.r;
    float vz = S3.g;
    float tilt = S3.b;
    float tspd = S3.a;

    if (life > 0.0) {
        // Drag: bigger pieces are heavier for their area and fall clearly faster. The exact
        // exponential step keeps the motion independent of the frame rate.
        float sizeMid = (mSizeMin + mSizeMax) * 0.5;
        float tau = mTau * clamp(size / max(sizeMid, 1e-4), 0.35, 2.8);
        float k = exp(-dt / tau);
        vec2 gv = vec2(0.0, -grav * tau);
        vec2 vPrev = vel;
        vel = gv + (vPrev - gv) * k;
        // Turbulence changes the velocity only; it reaches the position from the next frame.
        vel.x += (h(i, seed) - 0.5) * mTurb / aspect * sqrt(dt) * 4.0;
        vel.y += (h(seed, i + 5.0) - 0.5) * mTurb * sqrt(dt) * 4.0;
        pos += gv * dt + (vPrev - gv) * tau * (1.0 - k);
        float age = (1.0 - life) * mLife;

        // The moving body, for pieces old enough to have left it and at its depth.
        if (mCollide > 0.0 && age > 0.08 && abs(z) < 0.28) {
            vec4 Fc = texture(fieldTex, pos);
            if (Fc.r > 0.5) {
                vec2 gn = maskGradient(pos);
                vec2 gP = vec2(gn.x / aspect, gn.y);
                float gl = length(gP);
                if (gl > 1e-6) {
                    vec2 n = -gP / gl;
                    vec2 vP = vec2(vel.x * aspect, vel.y);
                    vec2 bP = texture(physTex, pos).rg * 1.6;
                    bP.x *= aspect;
                    vec2 vr = vP - bP;
                    float vn = dot(vr, n);
                    if (vn < 0.0) {
                        // Bounce along the normal, slowed along the surface; a grazing hit
                        // makes the piece tumble. It leaves with the limb's momentum.
                        vec2 vt = vr - vn * n;
                        float r = mRest * mCollide;
                        float fr = mFric * mCollide;
                        vr = -r * vn * n + vt * (1.0 - fr);
                        spin += (vt.x * n.y - vt.y * n.x) * 40.0 * fr;
                        tspd += abs(vn) * 6.0 * fr;
                        vP = bP + vr;
                        vel = vec2(vP.x / aspect, vP.y);
                    }
                    float pen = max((Fc.g - 0.5) * 0.03, 0.0) + 0.004;
                    pos.x += n.x / aspect * pen * mCollide;
                    pos.y += n.y * pen * mCollide;
                }
            }
        }

        // The floor, for falling pieces only.
        if (mFloor > 0.5 && mCollide > 0.0 && grav > 0.05) {
            float fy = 0.03 + size * 0.5;
            if (pos.y < fy) {
                pos.y = fy;
                if (vel.y < 0.0) {
                    vel.y = -vel.y * mRest;
                    if (vel.y < 0.06) {
                        vel.y = 0.0;
                    }
                    vel.x *= 1.0 - mFric * 0.7;
                    spin *= 0.4;
                    tspd *= 0.3;
                }
                vel.x *= exp(-dt * 6.0 * mFric);
                tilt = mix(tilt, floor(tilt / 3.14159 + 0.5) * 3.14159, 0.25);
            }
        }

        // The frame sides are walls; there is no ceiling.
        if (mCollide > 0.0) {
            if (pos.x < 0.0 && vel.x < 0.0) {
                pos.x = 0.0;
                vel.x = -vel.x * mRest;
            }
            if (pos.x > 1.0 && vel.x > 0.0) {
                pos.x = 1.0;
                vel.x = -vel.x * mRest;
            }
        }

        vz *= k;
        z = clamp(z + vz * dt, -1.1, 3.0);
        ang += spin * dt;
        spin *= exp(-dt / 1.5);
        tilt += tspd * dt;
        tspd *= exp(-dt / 2.0);
        life -= dt / (mLife * lifeS);
        if (pos.x < -0.2 || pos.x > 1.2 || pos.y < -0.2 || pos.y > 1.35) {
            life = 0.0;
        }
    } else if (h(i, seed) < min(amount * 0.6 * mSpawn, 0.95)) {
        // A free slot tries up to 24 points and takes the first on the moving outline.
        for (int kk = 0; kk < 24; ++kk) {
            float k = float(kk);
            // Precise: a fused multiply-add or a factor folded into the hash's own constant
            // would move the hash.
            precise vec4 qIn = vec4(i * 1.37 + k, seed * 1.1, k * 2.11 + i, seed * 1.7 + 3.0);
            vec2 q = vec2(h(qIn.x, qIn.y), h(qIn.z, qIn.w));
            vec2 bv = texture(physTex, q).rg * 1.6;
            float spd = length(vec2(bv.x * aspect, bv.y));
            float edge = 1.0 - abs(texture(fieldTex, q).b - 0.5) * 2.0;
            float mot = useMotion > 0.5 ? texture(motionTex, q).r : 1.0;
            if (edge < 0.35 || mot < 0.3 || texture(fxTex, q).a < 0.6) {
                continue;
            }
            vec2 gn = maskGradient(q);
            float gl = length(gn);
            vec2 nout = gl > 1e-5 ? -gn / gl : vec2(0.0);
            // A body at rest throws nothing, but slow edges facing down may drip.
            bool drip = mDrip > 0.0 && nout.y < -0.55 && spd < 0.15;
            if (spd < 0.15 && !drip) {
                continue;
            }
            precise float dripSeed = seed * 2.3;
            if (drip && h(i + 3.0, dripSeed) > 0.25) {
                continue;
            }
            precise vec2 hhIn = vec2(i * 3.0, seed * 0.7);
            vec4 hh = vec4(h(i, seed + 7.0), h(i + 9.0, seed), h(seed, hhIn.x),
                           h(hhIn.y, i + 11.0));
            float strong = smoothstep(0.15, 1.2, spd);
            pos = q;
            vec2 inherited = bv * mInherit * inertia;
            if (drip) {
                vel = vec2(0.0, -0.05);
            } else {
                vec2 pop = nout * mPop * (0.6 + 0.8 * hh.z) * (0.5 + strong) * inertia;
                pop.x /= aspect;
                vec2 jitter = vec2((hh.x - 0.5) * 0.14 / aspect, (hh.y - 0.5) * 0.14) *
                              (0.5 + strong);
                vel = inherited + pop + jitter;
            }
            z = 0.0;
            vz = drip ? 0.0 : (hh.w - 0.5) * 2.0 * (mPop * 1.8 + 0.15) * (0.4 + strong) * inertia;
            life = 1.0;
            grav = (mG >= 0.0 && mG < 0.5) ? 0.02 + 0.12 * hh.x : mG * (0.8 + 0.4 * hh.x);
            ang = 0.0;
            spin = (hh.y - 0.5) * 2.0 * mSpin * (0.5 + strong);
            tilt = 0.0;
            tspd = (hh.z - 0.5) * 2.0 * (mSpin * 1.2 + 0.4) * (0.4 + strong);
            // Violent moves make bigger chunks (or smaller drops for negative mSizeBy); a
            // wide log-normal spread gives tiny bits and a few big chunks.
            float sMid = (mSizeMin + mSizeMax) * 0.5;
            float target = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
            size = mix(sMid, target, strong * abs(mSizeBy)) * (0.65 + 0.7 * hh.z);
            size *= exp((hh.w - 0.5) * 1.9);
            size = clamp(size, mSizeMin * 0.4, mSizeMax * 2.0);
            // Light pieces are flung harder, heavy ones lag.
            float massK = clamp(size / max(sMid, 1e-4), 0.4, 2.5);
            if (!drip) {
                precise float share = fract(hh.y * 5.3);
                vel = (vel - inherited) / sqrt(massK) + inherited * (0.7 + 0.6 * share);
            }
            precise float lifeDraw = hh.x * 7.31 + hh.w;
            lifeS = 0.6 + 0.8 * fract(lifeDraw);
            sd = hh.x * 97.0;
            spawned = 1.0;
            break;
        }
    }

    if (stage < 0.5) {
        fragColor = vec4(pos, vel);
    } else if (stage < 1.5) {
        fragColor = vec4(max(life, 0.0), grav, ang, spin);
    } else if (stage < 2.5) {
        fragColor = vec4(size, sd, spawned, lifeS);
    } else {
        fragColor = vec4(z, vz, tilt, tspd);
    }
}
