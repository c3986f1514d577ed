/*
 * Feeds GPU skinning for a mesh that follows bone nodes. CaptureBindPoses stores where the bones
 * stand relative to this node, and SkinMatrices later combines that with their current poses. It
 * must therefore run while the bones are still in the pose the mesh was modelled in.
 */
#include "platform/render/SkinnedMeshRenderer.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/Node.h"

namespace km {

Bounds SkinnedMeshRenderer::WorldBounds() const {
  Bounds b = MeshRenderer::WorldBounds();
  b.extents += vec3(boundsPadding);
  return b;
}

// A bone that hasn't moved since the capture yields toLocal * bone * inverse(toLocal * bone), the
// identity, so its vertices stay put. Slots without a bone or a bind pose keep the identity set by
// assign.
bool SkinnedMeshRenderer::SkinMatrices(std::vector<mat4>& out) const {
  size_t n = std::min(bones.size(), static_cast<size_t>(kMaxBones));
  out.assign(n, mat4(1));
  if (n == 0) return false;
  mat4 toLocal = GetNode().WorldToLocal();
  for (size_t i = 0; i < n && i < bindPoses.size(); ++i)
    if (const Node* bone = bones[i].Get()) out[i] = toLocal * bone->LocalToWorld() * bindPoses[i];
  return true;
}

void SkinnedMeshRenderer::CaptureBindPoses() {
  if (bones.size() > static_cast<size_t>(kMaxBones))
    LogWarning(Str("skinned mesh on \"", GetNode().Name(), "\": ", bones.size(), " bones, only the first ", kMaxBones,
                   " are drawn"));
  bindPoses.clear();
  mat4 toLocal = GetNode().WorldToLocal();
  // A missing bone still pushes an entry, which keeps bindPoses[i] paired with bones[i].
  for (const Ref<Node>& b : bones) bindPoses.push_back(b ? glm::inverse(toLocal * b->LocalToWorld()) : mat4(1));
}

// The bone indices arrive as floats, so 0.5 is added before the truncating cast: 2.999 still
// selects bone 3.
const char* SkinnedMeshRenderer::ShadowVertexSource() {
  return R"(
layout(location = 0) in vec3 aPos;
layout(location = 4) in vec4 aBoneIndices;
layout(location = 5) in vec4 aBoneWeights;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat4 uBones[32];
void main() {
  ivec2 b = ivec2(aBoneIndices.xy + 0.5);
  mat4 skin = uBones[b.x] * aBoneWeights.x + uBones[b.y] * aBoneWeights.y;
  gl_Position = uViewProj * (uModel * (skin * vec4(aPos, 1.0)));
}
)";
}

}  // namespace km
