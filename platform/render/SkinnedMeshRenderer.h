#pragma once
// A mesh whose vertices follow a skeleton's bones: the renderer draws it with the bones' current
// poses, blended on the GPU ("Skinned/Lit"). The bones are ordinary nodes (an animator poses
// them); the bind poses say where each bone was when the mesh was made, in the renderer node's
// space. Culling uses the bind-pose bounds grown by `boundsPadding`, so a pose that stays within
// that reach is never culled while on screen.
#include <vector>

#include "platform/core/Object.h"
#include "platform/render/Renderer.h"

namespace km {

class SkinnedMeshRenderer : public MeshRenderer {
 public:
  static constexpr int kMaxBones = 32;  // what the skinned shaders hold

  std::vector<Ref<Node>> bones;  // index i matches the meshes' bone index i
  std::vector<mat4> bindPoses;   // inverse of each bone's bind pose, in this node's space
  float boundsPadding = 0.3f;    // world units around the bind-pose bounds
  // shadowMesh (see MeshRenderer): every vertex is skinned again for that pass, so riders
  // should have one.

  Bounds WorldBounds() const override;
  // Each bone's pose × inverse bind pose, in this node's space (identity for a missing bone).
  // At most kMaxBones; false when there is nothing to skin with.
  bool SkinMatrices(std::vector<mat4>& out) const;
  // Sets the bind poses from the bones as they stand now.
  void CaptureBindPoses();

  // The shadow pass's vertex stage for skinned casters (uModel, uViewProj, uBones).
  static const char* ShadowVertexSource();
};

}  // namespace km
