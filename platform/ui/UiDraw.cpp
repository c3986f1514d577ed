/*
 * Turns the node trees of the overlays into one list of coloured, textured quads and draws that
 * list with GL. A Walker goes down each canvas, taking placement, clip and group alpha from parent
 * to child, and passes finished screen-space quads to UiDrawList::Add. Add drops what cannot be
 * seen and groups neighbouring quads into batches. UiRenderer uploads the whole list and issues
 * one draw call per batch, so list order is paint order from start to end.
 */
#include "platform/ui/UiDraw.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/render/Gl.h"
#include "platform/render/Shader.h"
#include "platform/ui/UiCanvas.h"
#include "platform/ui/UiEffects.h"
#include "platform/ui/UiGraphic.h"
#include "platform/ui/UiGroup.h"
#include "platform/ui/UiWalk.h"

namespace km {

// --- quads and the list ----------------------------------------------------------------------

UiQuad UiQuad::Box(const UiBox& b, const vec4& colour, Texture* texture, vec2 uvMin, vec2 uvMax) {
  UiQuad q;
  q.p[0] = b.min;
  q.p[1] = vec2(b.min.x, b.max.y);
  q.p[2] = b.max;
  q.p[3] = vec2(b.max.x, b.min.y);
  q.uv[0] = uvMin;
  q.uv[1] = vec2(uvMin.x, uvMax.y);
  q.uv[2] = uvMax;
  q.uv[3] = vec2(uvMax.x, uvMin.y);
  q.colour = colour;
  q.texture = texture;
  return q;
}

// Red sits in the low byte, so on a little-endian machine the bytes lie in memory as r, g, b, a,
// the order the colour attribute reads. Bytes 255, 0, 0, 255 pack to 0xFF0000FF.
static uint32_t PackColour(const vec4& c) {
  return uint32_t(Texture::ToByte(c.r)) | uint32_t(Texture::ToByte(c.g)) << 8 |
         uint32_t(Texture::ToByte(c.b)) << 16 | uint32_t(Texture::ToByte(c.a)) << 24;
}

void UiDrawList::Clear() {
  vertices.clear();
  indices.clear();
  batches.clear();
  quadCount = 0;
}

void UiDrawList::Add(const UiQuad& quad, const UiBox* clip) {
  if (quad.colour.a <= 0.0f) return;  // nothing to see; keeps hidden fades out of the batches
  UiQuad q = quad;
  // This must come before the batch comparison, which looks at the final texture. All four corners
  // get the same texel, so the sampled colour is constant over the quad.
  if (!q.texture) {
    vec2 uv;
    q.texture = UiSolidTexel(uv);
    for (vec2& t : q.uv) t = uv;
  }
  // The bounds take the minimum and maximum of all corners, so they hold for a turned or mirrored
  // quad too. A quad that is only partly inside is kept whole; the scissor cuts it when drawn.
  if (clip) {
    UiBox bounds{glm::min(glm::min(q.p[0], q.p[1]), glm::min(q.p[2], q.p[3])),
                 glm::max(glm::max(q.p[0], q.p[1]), glm::max(q.p[2], q.p[3]))};
    if (bounds.Intersect(*clip).Empty()) return;
  }
  // Only the last batch may grow. Joining an earlier one would paint the quad beneath what was
  // added since, so textures A, B, A make three batches.
  bool sameBatch = !batches.empty() && batches.back().texture == q.texture &&
                   batches.back().clipped == (clip != nullptr) &&
                   (!clip || (batches.back().clip.min == clip->min && batches.back().clip.max == clip->max));
  if (!sameBatch) {
    Batch b;
    b.texture = q.texture;
    b.clipped = clip != nullptr;
    if (clip) b.clip = *clip;
    b.firstIndex = static_cast<uint32_t>(indices.size());
    batches.push_back(b);
  }
  uint32_t base = static_cast<uint32_t>(vertices.size());
  uint32_t rgba = PackColour(q.colour);
  for (int i = 0; i < 4; ++i) vertices.push_back({q.p[i], q.uv[i], rgba});
  // Two triangles share the diagonal from corner 0 to corner 2. The second quad in a list has base
  // 4 and adds 4, 5, 6, 4, 6, 7.
  for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);
  batches.back().indexCount += 6;
  ++quadCount;
}

// --- walking an overlay -----------------------------------------------------------------------

namespace {

struct Walker {
  UiDrawList& out;
  UiDrawContext ctx;
  std::vector<UiQuad> quads;

  // Depth first, with a node's own quads before its children's, so children cover their parent and
  // later siblings cover earlier ones. groupAlpha is passed by value: a group changes it for its
  // own subtree and leaves siblings alone.
  void Visit(Node& node, const UiAffine& parentToScreen, const UiBox& parentBox, const UiBox* clip,
             float groupAlpha) {
    std::vector<UiShadow*> effects;
    const auto step = UiReadStep(
        node, parentToScreen, parentBox,
        [&](const UiGroup& group) {
          // A group at 0.5 inside another at 0.5 gives 0.25; with ignoreParentGroups it gives 0.5.
          groupAlpha = group.ignoreParentGroups ? Clamp01(group.alpha) : groupAlpha * Clamp01(group.alpha);
        },
        [&](UiShadow& effect) { effects.push_back(&effect); });
    if (!step) return;

    // An alpha of zero skips this graphic but not the children, because a group further down may
    // ignore its parents and be visible again.
    if (step->graphic && step->graphic->IsLive() && groupAlpha > 0) {
      quads.clear();
      step->graphic->BuildQuads(ctx, quads);
      // Effects run before the transform, so their offsets are in the node's own units and scale
      // with it.
      for (UiShadow* effect : effects) effect->Apply(quads);
      for (UiQuad& q : quads) {
        for (vec2& p : q.p) p = step->toScreen.Apply(p);
        q.colour.a *= groupAlpha;
        out.Add(q, clip);
      }
    }

    UiBox childClip;
    const UiBox* clipForChildren = clip;
    if (step->clips) {
      // Nested clips can only shrink, as each is intersected with the one above. childClip lives
      // in this call's frame, which outlasts the recursion below, and Add copies the box into the
      // batch.
      UiBox own = UiScreenBounds(step->toScreen, step->box);
      childClip = clip ? clip->Intersect(own) : own;
      clipForChildren = &childClip;
    }
    for (size_t i = 0; i < node.ChildCount(); ++i)
      Visit(*node.Child(i), step->toScreen, step->box, clipForChildren, groupAlpha);
  }
};

}  // namespace

void BuildUiDrawList(UiCanvas& canvas, UiDrawList& out) {
  if (!canvas.IsLive()) return;
  Walker walker{out, {}, {}};
  walker.ctx.pixelScale = canvas.ScaleFactor();
  World& world = canvas.GetWorld();
  walker.ctx.now = world.GetClock().realTime;
  // Groups above the overlay's own node fade it too.
  float alpha = canvas.GetNode().Parent() ? UiGroupAlpha(*canvas.GetNode().Parent()) : 1.0f;
  walker.Visit(canvas.GetNode(), UiAffine{}, UiBox{}, nullptr, alpha);
}

void BuildUiDrawList(World& world, UiDrawList& out) {
  for (UiCanvas* canvas : UiCanvas::AllInDrawOrder(world)) BuildUiDrawList(*canvas, out);
}

// --- GL ---------------------------------------------------------------------------------------------

namespace {

// Maps pixels to clip space with the origin at the lower left: on a 1920-wide screen x = 0 becomes
// -1, 960 becomes 0 and 1920 becomes 1. The version line is put in front when the program is
// compiled.
const char* kVertexBody = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColour;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColour;
void main() {
  vUv = aUv;
  vColour = aColour;
  gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kFragmentBody = R"(
precision mediump float;
uniform sampler2D uTexture;
in vec2 vUv;
in vec4 vColour;
out vec4 fragColour;
void main() {
  fragColour = texture(uTexture, vUv) * vColour;
}
)";

}  // namespace

UiRenderer::UiRenderer() {
  gen_.Mark();
  // Stands in for a batch that has no texture: multiplying by white leaves the vertex colour as it
  // is.
  white_ = std::make_shared<Texture>(1, 1, false, "UiWhite");
  white_->SetPixel(0, 0, vec4(1));
  white_->Apply();

  std::string version = std::string(Shader::VersionLine()) + "\n";
  std::string error;
  GLuint program = Shader::CompileProgram(version + kVertexBody, version + kFragmentBody, &error);
  if (!program) {
    // Leaving here keeps program_ at 0, so Ready() is false and Draw returns at once.
    LogError(Str("ui: shader does not build: ", error));
    return;
  }
  program_ = program;
  screenLoc_ = glGetUniformLocation(program_, "uScreen");
  textureLoc_ = glGetUniformLocation(program_, "uTexture");

  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ebo_);
  // The vertex array records the attribute layout, its source buffer and the element buffer, so it
  // must be bound before the rest is set up.
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, uv)));
  glEnableVertexAttribArray(2);
  // GL_TRUE turns each byte from 0..255 into 0..1 for the shader.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, rgba)));
  glBindVertexArray(0);
}

UiRenderer::~UiRenderer() {
  if (!gen_.Usable()) return;  // its names went with a lost context
  if (ebo_) glDeleteBuffers(1, &ebo_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (program_) glDeleteProgram(program_);
}

void UiRenderer::Draw(const UiDrawList& list, int screenWidth, int screenHeight) {
  if (!program_ || list.batches.empty() || screenWidth <= 0 || screenHeight <= 0) return;
  // Only depth testing and culling are put back as they were found. Blending, scissor, depth
  // writes, program and vertex array are left at fixed values at the end.
  GLboolean depthWasOn = glIsEnabled(GL_DEPTH_TEST);
  GLboolean cullWasOn = glIsEnabled(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  // Alpha has its own factors so that an opaque target stays opaque: source 0.5 over 1 gives 0.5 +
  // 1 × 0.5 = 1, where the colour factors would give 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glViewport(0, 0, screenWidth, screenHeight);

  glUseProgram(program_);
  glUniform2f(screenLoc_, float(screenWidth), float(screenHeight));
  glUniform1i(textureLoc_, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(list.vertices.size() * sizeof(UiVertex)), list.vertices.data(), GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(list.indices.size() * sizeof(uint32_t)), list.indices.data(), GL_STREAM_DRAW);

  for (const UiDrawList::Batch& b : list.batches) {
    Texture* texture = b.texture ? b.texture : white_.get();
    unsigned id = texture->GlHandle();
    glBindTexture(GL_TEXTURE_2D, id);
    if (b.clipped) {
      glEnable(GL_SCISSOR_TEST);
      // Rounds outward so that no partly covered pixel is lost: 10.4 to 20.2 becomes x = 10 with
      // width 11. The size is held at zero or more because glScissor rejects negative ones.
      int x0 = int(std::floor(b.clip.min.x)), y0 = int(std::floor(b.clip.min.y));
      int x1 = int(std::ceil(b.clip.max.x)), y1 = int(std::ceil(b.clip.max.y));
      glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
    // The last argument is a byte offset into the element buffer: a first index of 6 is byte 24.
    glDrawElements(GL_TRIANGLES, GLsizei(b.indexCount), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(size_t(b.firstIndex) * sizeof(uint32_t)));
  }

  glDisable(GL_SCISSOR_TEST);
  glBindVertexArray(0);
  glUseProgram(0);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  if (depthWasOn) glEnable(GL_DEPTH_TEST);
  if (cullWasOn) glEnable(GL_CULL_FACE);
}

}  // namespace km
