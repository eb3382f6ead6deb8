// The debris programs' shared header, joined after each one's version line together with the
// shape names (fxShapeFragment ... fxShapePixel, written by the unit from its list of shapes).

// The camera, about two frame heights from the performer: a piece at depth z is drawn
// DCAM / (DCAM + z) times as large and as far from the frame's centre.
const float DCAM = 2.0;
// The key light, from the upper left and in front. Near Studio 3D's key light with the body
// at rest, normalize(-0.45, 0.62, 0.62), but not the same vector (nor quite of unit length):
// the pieces' shading was tuned with this one.
const vec3 Lk = vec3(-0.4472, 0.6202, 0.6202);

// fract() of products in the thousands: every step is precise and dot() is written out, so no
// driver may fuse or reorder them and every GPU draws the same pieces. Callers computing its
// input keep it precise as well.
float h21(vec2 a)
{
    precise vec2 p = fract(vec2(a.x * 123.34, a.y * 456.21));
    precise float d = p.x * (p.x + 45.32) + p.y * (p.y + 45.32);
    p = p + d;
    precise float h = p.x * p.y;
    return fract(h);
}
