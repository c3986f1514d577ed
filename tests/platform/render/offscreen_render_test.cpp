// Small scenes drawn offscreen and checked by pixel values.
#include "tests/platform/render/RenderFixture.h"

#include "platform/core/Node.h"
#include "platform/render/Camera.h"
#include "platform/render/ColorSpace.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/ParticleEmitter.h"
#include "platform/render/Primitives.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/ShaderWarmup.h"
#include "platform/render/Sky.h"
#include "platform/render/TrailRenderer.h"

namespace km::test {
namespace {

class OffscreenRender : public RenderSceneTest {
 protected:
  float BrightnessAt(const vec3& world) const {
    vec3 c = ColourAt(world);
    return (c.r + c.g + c.b) / 3.0f;
  }
};

void ExpectColour(const vec3& got, const vec3& want, float tol, const char* what) {
  EXPECT_NEAR(got.r, want.r, tol) << what;
  EXPECT_NEAR(got.g, want.g, tol) << what;
  EXPECT_NEAR(got.b, want.b, tol) << what;
}
}  // namespace

TEST_F(OffscreenRender, EmptySceneShowsTheSkyGradient) {
  SkyGradient g;
  g.zenith = vec3(0.1f, 0.2f, 0.9f);
  g.horizon = vec3(0.9f, 0.6f, 0.3f);
  g.sunSize = 0;
  g.sunGlow = 0;
  Env().sky = Sky::Make(g, "TestSky");
  AddCamera(vec3(0), vec3(0, 0, 10))->clearFlags = CameraClear::Sky;
  cam_->fieldOfView = 20;
  Frame();
  ExpectColour(Mean(128, 128), g.horizon, 0.05f, "straight ahead: the horizon colour");
  cam_->GetNode().LookAt(vec3(0, 10, 0.001f));
  Frame();
  ExpectColour(Mean(128, 128), g.zenith, 0.05f, "straight up: the zenith colour");
  // Without a sky material the camera clears to its background colour.
  Env().sky = nullptr;
  cam_->backgroundColor = vec4(0.2f, 0.8f, 0.2f, 1);
  Frame();
  ExpectColour(Mean(128, 128), vec3(0.2f, 0.8f, 0.2f), 0.02f, "background colour");
}

TEST_F(OffscreenRender, LitSideOfABoxIsBrighterThanItsFarSide) {
  AddSun(vec3(-1, 0, 0));  // light travelling towards -x: the +x face faces it
  Env().ambientSky = Env().ambientEquator = Env().ambientGround = vec3(0.2f);
  AddShape(Primitives::Box(vec3(2)), vec3(0), Material::WithShader("Lit", vec4(0.8f, 0.8f, 0.8f, 1)));
  AddCamera(vec3(4, 3, -4), vec3(0));
  Frame();
  float lit = BrightnessAt(vec3(1, 0, 0));  // centre of the +x face
  float dark = BrightnessAt(vec3(0, 0, -1)); // centre of the -z face, side-on to the light
  EXPECT_GT(lit, 0.6f);
  EXPECT_NEAR(dark, 0.8f * 0.2f, 0.05f) << "ambient only";
  EXPECT_GT(lit, dark + 0.4f);
}

TEST_F(OffscreenRender, ShadowsFallOnTheGroundWithinTheShadowDistance) {
  Light* sun = AddSun(vec3(1, -1, 0));
  sun->shadowStrength = 1;
  Env().ambientSky = Env().ambientEquator = Env().ambientGround = vec3(0.25f);
  AddShape(Primitives::Plane(60, 60), vec3(0), Material::WithShader("Lit", vec4(0.9f, 0.9f, 0.9f, 1)));
  AddShape(Primitives::Box(vec3(2)), vec3(0, 3, 0), Material::WithShader("Lit", vec4(0.5f, 0.2f, 0.2f, 1)));
  AddCamera(vec3(0, 14, -10), vec3(1.5f, 0, 0));
  Frame();
  // The box floats 3 units up; the light comes in at 45 degrees, so its shadow lies 3 units +x.
  float shadowed = BrightnessAt(vec3(3, 0, 0));
  float open = BrightnessAt(vec3(-4, 0, 0));
  EXPECT_GT(open, shadowed + 0.3f);
  EXPECT_NEAR(shadowed, 0.9f * 0.25f, 0.06f) << "full strength: only ambient light in the shadow";

  // Receivers further from the camera than the shadow distance get no shadow.
  Quality::Current().shadowDistance = 8;  // the ground under the box is about 17 units away
  Frame();
  EXPECT_NEAR(BrightnessAt(vec3(3, 0, 0)), BrightnessAt(vec3(-4, 0, 0)), 0.03f);
  Quality::Current().shadowDistance = 150;
  // A renderer that does not receive shadows stays lit; one that does not cast throws none.
  W().FindNode("Shape")->Get<MeshRenderer>()->receiveShadows = false;
  Frame();
  EXPECT_NEAR(BrightnessAt(vec3(3, 0, 0)), BrightnessAt(vec3(-4, 0, 0)), 0.03f);
}

TEST_F(OffscreenRender, CastersSmallerThanAShadowTexelThrowNoShadowAndAShorterReachKeepsItsShadows) {
  AddSun(vec3(1, -1, 0))->shadowStrength = 1;
  Env().ambientSky = Env().ambientEquator = Env().ambientGround = vec3(0.25f);
  AddShape(Primitives::Plane(60, 60), vec3(0), Material::WithShader("Lit", vec4(0.9f, 0.9f, 0.9f, 1)))->castShadows = false;
  AddShape(Primitives::Box(vec3(2)), vec3(0, 3, 0), Material::WithShader("Lit", vec4(0.5f, 0.2f, 0.2f, 1)));
  // Grains of a centimetre: a texel of this map is a good deal larger.
  for (int i = 0; i < 10; ++i)
    AddShape(Primitives::Box(vec3(0.01f)), vec3(-6.0f + static_cast<float>(i), 1, -3), Material::WithShader("Lit"));
  AddCamera(vec3(0, 14, -10), vec3(1.5f, 0, 0));
  Frame();
  EXPECT_EQ(W().System<RenderSystem>().Stats().shadowCasters, 1) << "only the box";
  EXPECT_GT(BrightnessAt(vec3(-4, 0, 0)), BrightnessAt(vec3(3, 0, 0)) + 0.3f) << "the box's shadow";

  // A level that halves the reach and the map: the shadow is where it was, as dark.
  float full = BrightnessAt(vec3(3, 0, 0));
  Quality::Current().shadowDistance = 75;
  Quality::Current().shadowMapScale = 0.5f;
  Frame();
  EXPECT_NEAR(BrightnessAt(vec3(3, 0, 0)), full, 0.03f);
  EXPECT_EQ(W().System<RenderSystem>().ShadowMapSizeFor(0.5f), 512);
  EXPECT_EQ(W().System<RenderSystem>().ShadowMapSizeFor(0.01f), 256) << "never below a quarter";
}

// The map's square reaches far beside and behind the view: a caster there is left out unless its
// shadow can fall where the camera looks.
TEST_F(OffscreenRender, OnlyCastersWhoseShadowCanFallInViewAreDrawnIntoTheMap) {
  AddSun(vec3(0, -1, 0))->shadowStrength = 1;  // from straight above: a shadow lies under its caster
  Env().ambientSky = Env().ambientEquator = Env().ambientGround = vec3(0.25f);
  AddShape(Primitives::Plane(80, 80), vec3(0), Material::WithShader("Lit", vec4(0.9f, 0.9f, 0.9f, 1)))->castShadows = false;
  auto red = Material::WithShader("Lit", vec4(0.5f, 0.2f, 0.2f, 1));
  AddShape(Primitives::Box(vec3(2)), vec3(4, 1, 10), red);    // in view
  AddShape(Primitives::Box(vec3(2)), vec3(0, 20, 12), red);   // high above the view, its shadow in it
  AddShape(Primitives::Box(vec3(2)), vec3(0, 3, -12), red);   // behind the camera, and its shadow
  AddShape(Primitives::Box(vec3(2)), vec3(-40, 3, 20), red);  // far to the left, and its shadow
  AddCamera(vec3(0, 2, 0), vec3(0, 2, 10));  // looking level along the road
  Frame();
  EXPECT_EQ(W().System<RenderSystem>().Stats().shadowCasters, 2);
  EXPECT_GT(BrightnessAt(vec3(2, 0, 12)), BrightnessAt(vec3(0, 0, 12)) + 0.3f) << "the shadow from above";
}

TEST_F(OffscreenRender, FogThickensTowardsTheFarPlane) {
  auto white = Material::WithShader("Unlit/Color", vec4(1));
  AddShape(Primitives::Box(vec3(1)), vec3(-0.8f, 0, 4), white);
  AddShape(Primitives::Box(vec3(30)), vec3(25, 0, 150), white);
  AddCamera(vec3(0), vec3(0, 0, 10));
  Env().fog = true;
  Env().fogMode = FogMode::Linear;
  Env().fogColor = vec4(0, 0, 1, 1);
  Env().fogStart = 10;
  Env().fogEnd = 160;
  Frame();
  vec3 nearBox = ColourAt(vec3(-0.8f, 0, 3.5f));
  vec3 farBox = ColourAt(vec3(25, 0, 135));
  ExpectColour(nearBox, vec3(1), 0.02f, "before the fog starts");
  float expected = Env().FogFactor(glm::distance(vec3(0), vec3(25, 0, 135)));
  EXPECT_GT(expected, 0.7f);
  // Fog is mixed in linear light, then encoded for the screen.
  EXPECT_NEAR(farBox.r, color::LinearToSrgb(1.0f - expected), 0.06f) << "mostly fog colour far away";
  EXPECT_GT(farBox.b, 0.95f);
  Env().fog = false;
  Frame();
  ExpectColour(ColourAt(vec3(25, 0, 135)), vec3(1), 0.02f, "fog off");
}

TEST_F(OffscreenRender, TheCameraWithTheHigherDepthCoversTheOther) {
  struct Case {
    float redDepth, greenDepth;
    vec3 expected;
  } cases[] = {{0, 1, vec3(0, 1, 0)}, {1, 0, vec3(1, 0, 0)}};
  AddCamera(vec3(0), vec3(0, 0, 1));
  Camera* red = cam_;
  red->backgroundColor = vec4(1, 0, 0, 1);
  AddCamera(vec3(0), vec3(0, 0, 1));
  Camera* green = cam_;
  green->backgroundColor = vec4(0, 1, 0, 1);
  for (const Case& c : cases) {
    red->depth = c.redDepth;
    green->depth = c.greenDepth;
    Frame();
    ExpectColour(Mean(40, 200), c.expected, 0.01f, "depth order");
  }
  // A camera that clears only depth draws over the one below without hiding it.
  green->depth = 1;
  green->clearFlags = CameraClear::DepthOnly;
  Frame();
  ExpectColour(Mean(40, 200), vec3(1, 0, 0), 0.01f, "depth-only clear keeps the colour below");
  // A disabled camera draws nothing.
  green->clearFlags = CameraClear::SolidColor;
  green->SetEnabled(false);
  Frame();
  ExpectColour(Mean(40, 200), vec3(1, 0, 0), 0.01f, "disabled");
}

// When the renderer says it paints the whole screen a host may leave the screen as the last frame
// left it: no pixel of that may show through, drawn straight or stretched from a smaller scene.
TEST_F(OffscreenRender, AScreenLeftUnclearedIsWhollyRepaintedWhenTheRendererSaysSo) {
  RenderSystem& rs = W().System<RenderSystem>();
  EXPECT_FALSE(rs.PaintsWholeScreen()) << "no camera";
  AddCamera(vec3(0), vec3(0, 0, 1), vec4(0, 0, 1, 1));
  struct Case {
    const char* name;
    vec4 viewport;
    CameraClear clear;
    float renderScale;
    bool paintsAll;
  };
  const Case cases[] = {
      {"whole screen, drawn straight", vec4(0, 0, 1, 1), CameraClear::SolidColor, 1.0f, true},
      {"whole screen, stretched", vec4(0, 0, 1, 1), CameraClear::SolidColor, 0.5f, true},
      {"a corner", vec4(0.5f, 0.5f, 0.5f, 0.5f), CameraClear::SolidColor, 1.0f, false},
      {"depth only", vec4(0, 0, 1, 1), CameraClear::DepthOnly, 0.5f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cam_->viewport = c.viewport;
    cam_->clearFlags = c.clear;
    Quality::Current().renderScale = c.renderScale;
    Quality::Current().edgeSmoothing = false;
    EXPECT_EQ(rs.PaintsWholeScreen(), c.paintsAll);
    if (!c.paintsAll) continue;
    // The last frame's picture: red everywhere.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, Screen::Width(), Screen::Height());
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    W().RunFrame(1.0 / 60.0);
    W().Draw();
    pixels_.assign(static_cast<size_t>(Screen::Width()) * Screen::Height() * 4, 0);
    glReadPixels(0, 0, Screen::Width(), Screen::Height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    int red = 0;
    for (int y = 0; y < Screen::Height(); ++y)
      for (int x = 0; x < Screen::Width(); ++x) red += Pixel(x, y).r > 0.5f ? 1 : 0;
    EXPECT_EQ(red, 0);
  }
}

TEST_F(OffscreenRender, TransparentThingsBlendBackToFrontWithSortingBias) {
  AddCamera(vec3(0), vec3(0, 0, 1));
  auto red = Material::WithShader("Sprite/Default", vec4(1, 0, 0, 0.5f));
  auto blue = Material::WithShader("Sprite/Default", vec4(0, 0, 1, 0.5f));
  MeshRenderer* nearer = AddShape(Primitives::Box(vec3(2, 2, 0.01f)), vec3(0, 0, 5), red);
  AddShape(Primitives::Box(vec3(2, 2, 0.01f)), vec3(0, 0, 6), blue);
  Frame();
  vec3 c = Mean(128, 128);
  EXPECT_GT(c.r, c.b + 0.2f) << "the nearer red drawn last, over the blue";
  nearer->sortingFudge = 5;  // now sorted as if behind the blue one
  Frame();
  c = Mean(128, 128);
  EXPECT_GT(c.b, c.r + 0.2f);
}

TEST_F(OffscreenRender, TexturesSampleRepeatAndRefreshAfterApply) {
  // A quad filling the view, textured with two pixels: red on the left, green on the right.
  auto tex = std::make_shared<Texture>(2, 1, false, "halves");
  tex->filter = TextureFilter::Point;
  tex->SetPixel(0, 0, vec4(1, 0, 0, 1));
  tex->SetPixel(1, 0, vec4(0, 1, 0, 1));
  auto mat = Material::WithShader("Unlit/Texture");
  mat->mainTexture = tex;
  auto quad = Primitives::Plane(2, 2);
  MeshRenderer* r = AddShape(quad, vec3(0, 0, 1), mat);
  r->GetNode().SetEuler(vec3(-90, 0, 0));  // stood up to face the camera
  AddCamera(vec3(0), vec3(0, 0, 1));
  cam_->fieldOfView = 60;
  Frame();
  ExpectColour(ColourAt(vec3(-0.5f, 0, 1)), vec3(1, 0, 0), 0.01f, "left texel");
  ExpectColour(ColourAt(vec3(0.5f, 0, 1)), vec3(0, 1, 0), 0.01f, "right texel");

  tex->wrap = TextureWrap::Repeat;
  mat->mainTextureScale = vec2(2, 1);
  Frame();
  ExpectColour(ColourAt(vec3(-0.25f, 0, 1)), vec3(0, 1, 0), 0.01f, "repeated: green comes back");
  ExpectColour(ColourAt(vec3(0.25f, 0, 1)), vec3(1, 0, 0), 0.01f, "repeated: then red again");

  tex->SetPixel(0, 0, vec4(0, 0, 1, 1));
  tex->Apply();
  Frame();
  ExpectColour(ColourAt(vec3(0.25f, 0, 1)), vec3(0, 0, 1), 0.01f, "changed pixels show after Apply");
}

// A picture that can be painted again lives only on the GPU once uploaded, and is painted again
// for a new context (and for a read); an edit afterwards is kept on the CPU for good.
TEST_F(OffscreenRender, APictureThatCanBeMadeAgainSurvivesALostContextWithoutACpuCopy) {
  auto tex = std::make_shared<Texture>(2, 1, false, "remade");
  tex->filter = TextureFilter::Point;
  int made = 0;
  tex->SetPixelsRgba8({255, 0, 0, 255, 0, 255, 0, 255});  // red left, green right
  tex->KeepPixelsOnlyUntilUploaded([&made] {
    ++made;
    return std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255};
  });
  auto mat = Material::WithShader("Unlit/Texture");
  mat->mainTexture = tex;
  MeshRenderer* r = AddShape(Primitives::Plane(2, 2), vec3(0, 0, 1), mat);
  r->GetNode().SetEuler(vec3(-90, 0, 0));
  AddCamera(vec3(0), vec3(0, 0, 1));
  cam_->fieldOfView = 60;
  Frame();
  EXPECT_FALSE(tex->HoldsPixels()) << "the CPU copy outlived the upload";
  EXPECT_EQ(made, 0);
  ExpectColour(ColourAt(vec3(-0.5f, 0, 1)), vec3(1, 0, 0), 0.01f, "left texel");

  gl_.DropContext();
  ASSERT_TRUE(gl_.RestoreContext());
  Frame();
  EXPECT_EQ(made, 1) << "painted again for the new context";
  EXPECT_FALSE(tex->HoldsPixels());
  ExpectColour(ColourAt(vec3(-0.5f, 0, 1)), vec3(1, 0, 0), 0.01f, "left texel, new context");
  ExpectColour(ColourAt(vec3(0.5f, 0, 1)), vec3(0, 1, 0), 0.01f, "right texel, new context");

  EXPECT_NEAR(tex->GetPixel(1, 0).g, 1.0f, 1e-6f) << "a read paints it again";
  tex->SetPixel(1, 0, vec4(0, 0, 1, 1));
  tex->Apply();
  Frame();
  gl_.DropContext();
  ASSERT_TRUE(gl_.RestoreContext());
  Frame();
  EXPECT_TRUE(tex->HoldsPixels());
  EXPECT_EQ(made, 2) << "an edited picture is never painted over from the old recipe";
  ExpectColour(ColourAt(vec3(0.5f, 0, 1)), vec3(0, 0, 1), 0.01f, "the edit survives a lost context");
}

// A picture made from a source of its own (the glyph atlas's coverage): a change at the source is
// sent again from it, even before the first upload, and no CPU copy stays behind.
TEST_F(OffscreenRender, APictureWhoseSourceChangedIsSentAgainFromTheSource) {
  auto tex = std::make_shared<Texture>(2, 1, false, "sourced");
  tex->filter = TextureFilter::Point;
  auto source = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255});
  tex->KeepPixelsOnlyUntilUploaded([source] { return *source; });
  tex->SourceChanged();  // the constructor's blank pixels must not be what is sent
  auto mat = Material::WithShader("Unlit/Texture");
  mat->mainTexture = tex;
  MeshRenderer* r = AddShape(Primitives::Plane(2, 2), vec3(0, 0, 1), mat);
  r->GetNode().SetEuler(vec3(-90, 0, 0));
  AddCamera(vec3(0), vec3(0, 0, 1));
  cam_->fieldOfView = 60;
  Frame();
  EXPECT_FALSE(tex->HoldsPixels());
  ExpectColour(ColourAt(vec3(-0.5f, 0, 1)), vec3(1, 0, 0), 0.01f, "left texel");

  (*source)[4] = 0;  // right texel to blue
  (*source)[5] = 0;
  (*source)[6] = 255;
  tex->SourceChanged();
  Frame();
  EXPECT_FALSE(tex->HoldsPixels());
  ExpectColour(ColourAt(vec3(0.5f, 0, 1)), vec3(0, 0, 1), 0.01f, "right texel after the change");
  gl_.DropContext();
  ASSERT_TRUE(gl_.RestoreContext());
  Frame();
  ExpectColour(ColourAt(vec3(0.5f, 0, 1)), vec3(0, 0, 1), 0.01f, "right texel, new context");
}

// A mesh that can be made again holds no CPU copy but while it is wanted (an upload, a read),
// keeps its counts and bounds for culling throughout, and is made again for a new context; an
// edit afterwards is kept on the CPU for good.
TEST_F(OffscreenRender, AMeshThatCanBeMadeAgainSurvivesALostContextWithoutACpuCopy) {
  int made = 0;
  auto halves = [&made](Mesh& m) {  // red on the left, blue on the right, as two sub-meshes
    ++made;
    m.SetVertices({vec3(-1, -1, 0), vec3(-1, 1, 0), vec3(0, 1, 0), vec3(0, -1, 0), vec3(1, 1, 0), vec3(1, -1, 0)});
    m.SetSubMeshCount(2);
    m.SetTriangles({0, 1, 2, 0, 2, 3}, 0);
    m.SetTriangles({3, 2, 4, 3, 4, 5}, 1);
  };
  auto mesh = std::make_shared<Mesh>("remade");
  halves(*mesh);
  mesh->SetLocalBounds(Bounds(vec3(0), vec3(3)));  // set by hand: what a remake must not undo
  mesh->MakeAgainWhenWanted(halves);
  EXPECT_FALSE(mesh->HoldsData());
  EXPECT_EQ(mesh->VertexCount(), 6u);
  EXPECT_EQ(mesh->TriangleCount(), 4u);
  MeshRenderer* r = AddShape(mesh, vec3(0, 0, 2), nullptr);
  r->SetSharedMaterials({Material::WithShader("Unlit/Color", vec4(1, 0, 0, 1)),
                         Material::WithShader("Unlit/Color", vec4(0, 0, 1, 1))});
  AddCamera(vec3(0), vec3(0, 0, 1));
  Frame();
  EXPECT_EQ(made, 2) << "made for the upload";
  EXPECT_FALSE(mesh->HoldsData()) << "the CPU copy outlived the upload";
  EXPECT_EQ(mesh->LocalBounds().extents, vec3(1.5f));
  ExpectColour(ColourAt(vec3(-0.5f, 0, 2)), vec3(1, 0, 0), 0.01f, "sub-mesh 0");
  Frame();
  EXPECT_EQ(made, 2) << "drawn again from the GPU copy";

  gl_.DropContext();
  ASSERT_TRUE(gl_.RestoreContext());
  Frame();
  EXPECT_EQ(made, 3) << "made again for the new context";
  EXPECT_FALSE(mesh->HoldsData());
  ExpectColour(ColourAt(vec3(-0.5f, 0, 2)), vec3(1, 0, 0), 0.01f, "sub-mesh 0, new context");
  ExpectColour(ColourAt(vec3(0.5f, 0, 2)), vec3(0, 0, 1), 0.01f, "sub-mesh 1, new context");

  EXPECT_EQ(mesh->Triangles(1).size(), 6u) << "a read makes it again";
  EXPECT_EQ(made, 4);
  Frame();
  EXPECT_EQ(made, 4) << "a read leaves the GPU copy as it was: nothing to upload again";
  std::vector<vec3> moved = mesh->Vertices();
  for (vec3& v : moved) v.x -= 1;  // the whole mesh left of the middle: red and blue both there
  mesh->SetVertices(moved);
  Frame();
  gl_.DropContext();
  ASSERT_TRUE(gl_.RestoreContext());
  Frame();
  EXPECT_TRUE(mesh->HoldsData());
  EXPECT_EQ(made, 4) << "an edited mesh is never made over from the old recipe";
  ExpectColour(ColourAt(vec3(-0.5f, 0, 2)), vec3(0, 0, 1), 0.01f, "the edit survives a lost context");
}

// A remake too dear to run as a mesh comes into view keeps the data until the first upload; only
// a lost context runs it.
TEST_F(OffscreenRender, AMeshLetGoAfterItsUploadIsMadeAgainOnlyForANewContext) {
  int made = 0;
  auto square = [&made](Mesh& m) {
    ++made;
    m.SetVertices({vec3(-1, -1, 0), vec3(-1, 1, 0), vec3(1, 1, 0), vec3(1, -1, 0)});
    m.SetTriangles({0, 1, 2, 0, 2, 3});
  };
  auto mesh = std::make_shared<Mesh>("dear");
  square(*mesh);
  mesh->MakeAgainWhenWanted(square, Mesh::LetGo::AfterUpload);
  EXPECT_TRUE(mesh->HoldsData());
  AddShape(mesh, vec3(0, 0, 2), Material::WithShader("Unlit/Color", vec4(0, 1, 0, 1)));
  AddCamera(vec3(0), vec3(0, 0, 1));
  Frame();
  EXPECT_FALSE(mesh->HoldsData());
  EXPECT_EQ(made, 1) << "uploaded from what it held";
  gl_.DropContext();
  ASSERT_TRUE(gl_.RestoreContext());
  Frame();
  EXPECT_EQ(made, 2);
  ExpectColour(ColourAt(vec3(0, 0, 2)), vec3(0, 1, 0), 0.01f, "drawn again in the new context");
}

TEST_F(OffscreenRender, SubMeshesDrawWithTheirOwnMaterials) {
  auto mesh = std::make_shared<Mesh>("two");
  mesh->SetVertices({vec3(-1, -1, 0), vec3(-1, 1, 0), vec3(0, 1, 0), vec3(0, -1, 0), vec3(1, 1, 0), vec3(1, -1, 0)});
  mesh->SetSubMeshCount(2);
  mesh->SetTriangles({0, 1, 2, 0, 2, 3}, 0);
  mesh->SetTriangles({3, 2, 4, 3, 4, 5}, 1);
  mesh->RecalculateBounds();
  MeshRenderer* r = AddShape(mesh, vec3(0, 0, 2), nullptr);
  r->SetSharedMaterials({Material::WithShader("Unlit/Color", vec4(1, 0, 0, 1)),
                         Material::WithShader("Unlit/Color", vec4(0, 0, 1, 1))});
  AddCamera(vec3(0), vec3(0, 0, 1));
  Frame();
  ExpectColour(ColourAt(vec3(-0.5f, 0, 2)), vec3(1, 0, 0), 0.01f, "sub-mesh 0");
  ExpectColour(ColourAt(vec3(0.5f, 0, 2)), vec3(0, 0, 1), 0.01f, "sub-mesh 1");
  // Seen from behind, the front faces are culled.
  cam_->GetNode().SetPosition(vec3(0, 0, 4));
  cam_->GetNode().LookAt(vec3(0, 0, 0));
  Frame();
  ExpectColour(ColourAt(vec3(-0.5f, 0, 2)), vec3(0), 0.01f, "back faces are not drawn");
}

TEST_F(OffscreenRender, LargeMeshesUse32BitIndices) {
  // A grid of 300 × 300 vertices; the one triangle drawn uses only the last vertices.
  auto mesh = std::make_shared<Mesh>("grid");
  std::vector<vec3> v(90000, vec3(0, 0, 1000));
  v[89997] = vec3(-1, -1, 5);
  v[89998] = vec3(0, 1, 5);
  v[89999] = vec3(1, -1, 5);
  mesh->SetVertices(v);
  mesh->SetTriangles({89997, 89998, 89999});
  mesh->RecalculateBounds();
  mesh->SetLocalBounds(Bounds(vec3(0, 0, 5), vec3(2, 2, 0.1f)));
  AddShape(mesh, vec3(0), Material::WithShader("Unlit/Color", vec4(1, 1, 0, 1)));
  AddCamera(vec3(0), vec3(0, 0, 1));
  Frame();
  ExpectColour(Mean(128, 120), vec3(1, 1, 0), 0.01f, "drawn from indices above 65535");
}

TEST_F(OffscreenRender, ParticlesAndTrailsAreDrawn) {
  AddCamera(vec3(0, 8, 0), vec3(0, 0, 0.001f));  // looking straight down
  Node* e = W().CreateNode("Smoke");
  auto* smoke = e->Add<ParticleEmitter>();
  e->SetPosition(vec3(-2, 0, 0));
  smoke->rateOverTime = 0;
  smoke->startSpeed = FloatRange(0);
  smoke->coneRadius = 0;
  smoke->startSize = FloatRange(1.5f);
  smoke->material = Material::WithShader("Particles/AlphaBlendedMobile", vec4(1, 0, 0, 1));
  Node* t = W().CreateNode("Skid");
  auto* trail = t->Add<TrailRenderer>();
  trail->startColor = trail->endColor = vec4(0, 1, 0, 1);
  trail->startWidth = trail->endWidth = 0.6f;
  t->SetPosition(vec3(2, 0, -2));  // where the line starts: no stray first point at the origin
  Steps(1);
  smoke->Emit(1);
  for (int i = 0; i <= 20; ++i) {
    t->SetPosition(vec3(2, 0, -2 + i * 0.2f));
    Frame();
  }
  EXPECT_GT(ColourAt(vec3(-2, 0, 0)).r, 0.9f) << "a red puff with no texture";
  EXPECT_GT(ColourAt(vec3(2, 0, 0)).g, 0.9f) << "the green skid line";
  EXPECT_LT(ColourAt(vec3(0, 0, 0)).r + Pixel(128, 128).g, 0.05f) << "nothing between";
  trail->SetEnabled(false);
  Frame();
  EXPECT_LT(ColourAt(vec3(2, 0, 0)).g, 0.05f) << "a switched-off trail is hidden";
}

// A puff's picture often fills only part of its square: the quad is drawn over that part alone,
// and the picture stays where it was.
TEST_F(OffscreenRender, AParticleIsDrawnOverThePartOfItsQuadItsPictureShows) {
  AddCamera(vec3(0, 8, 0), vec3(0, 0, 0.001f));  // looking straight down
  // Opaque red over the upper right quarter of the picture, clear elsewhere.
  auto picture = std::make_shared<Texture>(16, 16, false, "Quarter");
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) picture->SetPixel(x, y, x >= 8 && y >= 8 ? vec4(1, 0, 0, 1) : vec4(1, 1, 1, 0));
  EXPECT_EQ(picture->VisibleArea(), vec4(7.5f / 16, 7.5f / 16, 1, 1));
  Node* e = W().CreateNode("Puff");
  auto* puff = e->Add<ParticleEmitter>();
  puff->rateOverTime = 0;
  puff->startSpeed = FloatRange(0);
  puff->coneRadius = 0;
  puff->startSize = FloatRange(4);
  puff->material = Material::WithShader("Particles/AlphaBlendedMobile", vec4(1));
  puff->material->mainTexture = picture;
  Steps(1);
  puff->Emit(1);
  auto& rs = W().System<RenderSystem>();
  const vec3 right = cam_->GetNode().Right(), up = cam_->GetNode().Up();
  const float pixelsPerUnit = kSize / (2 * 8 * std::tan(cam_->fieldOfView * kDeg2Rad * 0.5f));
  const float square = std::pow(4 * pixelsPerUnit, 2.0f);
  struct Case {
    const char* what;
    vec2 offset;  // a moved picture could show anywhere: the whole quad is drawn
    float leastShare, mostShare;  // of the square's pixels
  };
  for (const Case& c : {Case{"as it is", vec2(0), 0.2f, 0.32f}, Case{"moved", vec2(0, 1e-4f), 0.9f, 1.1f}}) {
    SCOPED_TRACE(c.what);
    puff->material->mainTextureOffset = c.offset;
    const auto& costs = rs.MaterialCosts();
    auto transparentPixels = [&] {
      auto it = costs.find("transparent (particles, trails, glass)");
      return it == costs.end() ? 0L : it->second.pixels;
    };
    long before = transparentPixels();
    rs.profileMaterials = true;
    Frame();
    rs.profileMaterials = false;
    EXPECT_GT(ColourAt(right + up).r, 0.9f) << "the red quarter";
    EXPECT_LT(ColourAt(-right - up).r, 0.05f) << "the clear quarter";
    long pixels = transparentPixels() - before;
    if (before >= 0 && pixels >= 0) {  // where the context counts them
      EXPECT_GE(pixels, c.leastShare * square);
      EXPECT_LE(pixels, c.mostShare * square);
    }
  }
}

TEST_F(OffscreenRender, StretchedBillboardsStreakAlongTheirVelocity) {
  AddCamera(vec3(0), vec3(0, 0, 1));
  Node* n = W().CreateNode("Rain");
  n->SetPosition(vec3(0, 1, 10));
  n->SetEuler(vec3(90, 0, 0));  // emitting straight down
  auto* rain = n->Add<ParticleEmitter>();
  rain->rateOverTime = 0;
  rain->coneRadius = 0;
  rain->coneAngle = 0;
  rain->startSpeed = FloatRange(20);
  rain->startSize = FloatRange(0.2f);
  rain->simulationSpace = SimulationSpace::World;
  rain->renderMode = ParticleRenderMode::StretchedBillboard;
  rain->velocityScale = 0.1f;
  rain->lengthScale = 1;
  rain->material = Material::WithShader("Particles/AlphaBlendedMobile", vec4(1));
  Steps(1);
  rain->Emit(1);
  Frame();
  ASSERT_EQ(rain->ParticleCount(), 1);
  // Extent of the lit pixels across and down the picture.
  int minX = kSize, maxX = -1, minY = kSize, maxY = -1;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (Brightness(x, y) > 0.5f) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
  ASSERT_GE(maxX, 0) << "the streak is drawn";
  int width = maxX - minX + 1, height = maxY - minY + 1;
  EXPECT_GT(height, 6 * width) << width << " x " << height;
  rain->renderMode = ParticleRenderMode::Billboard;
  Frame();
  int lit = 0;
  for (int x = 0; x < kSize; ++x) lit += Brightness(x, kSize / 2 + 10) > 0.5f ? 1 : 0;
  EXPECT_LE(lit, width + 2) << "a plain billboard is a small square";
}

TEST_F(OffscreenRender, RaceWarmupCompilesEveryVariantAndEsSourcesCompileToo) {
  auto list = ShaderVariantCollection::Load("Shaders/RaceWarmup");
  ASSERT_NE(list, nullptr);
  double ms = list->WarmUp();
  EXPECT_GT(ms, 0.0);
  EXPECT_EQ(list->CompiledCount(), static_cast<int>(list->variants.size()));
  for (auto& v : list->variants) EXPECT_TRUE(Shader::Find(v.shader)->IsCompiled(v.keywords)) << v.shader;
  // The same sources with the phone's version line (this driver accepts ES 3.0 shaders too).
  for (const std::string& name : Shader::BuiltInNames()) {
    auto s = Shader::Find(name);
    std::vector<std::string> all = s->Keywords();
    std::string error;
    unsigned p = Shader::CompileProgram(s->Source(false, all, "#version 300 es"), s->Source(true, all, "#version 300 es"),
                                        &error);
    EXPECT_NE(p, 0u) << name << ": " << error;
    if (p) glDeleteProgram(p);
  }
}

}  // namespace km::test

namespace km::test {
namespace {

class QualityRender : public OffscreenRender {};

TEST_F(QualityRender, ASmallerSceneStillFillsTheScreenAndDrawDistanceLeavesFarThingsOut) {
  auto red = Material::WithShader("Unlit/Color", vec4(1, 0, 0, 1));
  AddCamera(vec3(0), vec3(0, 0, 10))->backgroundColor = vec4(0, 1, 0, 1);
  MeshRenderer* near = AddShape(Primitives::Box(vec3(2)), vec3(0, 0, 8), red);
  MeshRenderer* far = AddShape(Primitives::Box(vec3(20)), vec3(0, 0, 60), red);
  near->drawDistance = 20;
  far->drawDistance = 40;
  struct Case {
    const char* what;
    float renderScale, drawDistanceScale;
    bool nearDrawn, farDrawn;
  };
  const Case cases[] = {
      {"full quality: the far box is past its draw distance", 1.0f, 1.0f, true, false},
      {"half resolution: stretched over the whole screen", 0.5f, 1.0f, true, false},
      {"draw distance halved: the near box goes too", 1.0f, 0.3f, false, false},
      {"an uneven scale (0.6) lines up with the screen as well", 0.6f, 1.0f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Quality::Current().renderScale = c.renderScale;
    Quality::Current().drawDistanceScale = c.drawDistanceScale;
    Frame();
    // Every corner of the screen shows the camera's background: the scaled picture covers it all.
    for (auto [x, y] : {std::pair{2, 2}, {kSize - 3, 2}, {2, kSize - 3}, {kSize - 3, kSize - 3}})
      ExpectColour(Mean(x, y, 1), vec3(0, 1, 0), 0.05f, "corner");
    ExpectColour(ColourAt(vec3(0, 0, 7)), c.nearDrawn ? vec3(1, 0, 0) : vec3(0, 1, 0), 0.05f, "near box");
    ExpectColour(ColourAt(vec3(9, 7, 50)), c.farDrawn ? vec3(1, 0, 0) : vec3(0, 1, 0), 0.05f, "far box");
  }
  far->drawDistance = 0;  // no limit of its own
  Quality::Current().renderScale = 1;
  Quality::Current().drawDistanceScale = 1;
  Frame();
  ExpectColour(ColourAt(vec3(9, 7, 50)), vec3(1, 0, 0), 0.05f, "far box without a draw distance");
}

}  // namespace
}  // namespace km::test
