// Whether the main pass may leave the clamp of its input reads to the input's own sampling.
// The common library reads the input as texture(inputTexture, clamp(p, 0, 1) * maxUV); on a
// software renderer the clamp is a large part of the cost of each read. Where maxUV is 1 and
// the texture clamps to its edge, the clamp in the shader changes nothing: past the edge,
// nearest and linear filtering both land on the edge texels (linear filtering blends an edge
// texel with itself, which gives it back exactly). Only a filter that depends on the
// coordinates' derivatives could tell, hence one filter for minifying and magnifying, no
// mipmaps and no anisotropy.
#pragma once

namespace orv {

// Whether reading the 2D texture `texture` on texture unit 0 at any position gives what
// reading it at that position clamped to 0..1 gives: it wraps by clamping to its edge in s and
// t, its minifying and magnifying filters are the same, nearest or linear, its anisotropy is 1,
// and no sampler object on unit 0 stands in for its own parameters. Queries GL; the active
// unit and its 2D binding are 0 again afterwards, as the host hands them over.
bool InputClampsToItsEdge(unsigned int texture);

}  // namespace orv
