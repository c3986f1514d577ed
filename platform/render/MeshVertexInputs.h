#pragma once
// What every vertex stage of a mesh drawn with a material reads: the mesh's four attributes at
// their fixed locations and the placement and texture tiling set for each draw. One text, so the
// stages cannot disagree on a location or a name.
namespace km {

inline constexpr const char kMeshVertexInputs[] = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMatrix;
uniform vec4 uMainTexST;
)";

}  // namespace km
