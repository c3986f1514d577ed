// Meshes, primitives, shaders and materials: all without a GL context.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/render/Material.h"
#include "platform/render/Primitives.h"
#include "platform/render/Renderer.h"
#include "platform/render/QualityStepper.h"
#include "platform/render/ShaderWarmup.h"

using namespace km;

// Lookup is by exact spelling, case included: "lit" and "Unlit/Colour" must find nothing, although
// "Lit" and "Unlit/Color" exist.
TEST(Shaders, BuiltInNamesResolveAndUnknownNamesGiveNothing) {
  for (const char* name : {"Lit", "Unlit/Color", "Unlit/Texture", "Sprite/Default", "Particles/AlphaBlended",
                           "Particles/AlphaBlendedMobile", "Sky/Gradient"}) {
    auto s = Shader::Find(name);
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->Name(), name);
    EXPECT_EQ(Shader::Find(name), s) << "one shared shader per name";
  }
  for (const char* unknown : {"", "lit", "Unlit/Colour", "Sprites/Default", "Particles/Additive"})
    EXPECT_EQ(Shader::Find(unknown), nullptr) << unknown;
  // An unknown shader makes the whole material null, not a material without a shader, so a caller
  // must test the result before using it.
  EXPECT_EQ(Material::WithShader("No/Such"), nullptr);
  EXPECT_TRUE(Shader::Find("Sprite/Default")->IsTransparent());
  EXPECT_FALSE(Shader::Find("Lit")->IsTransparent());
}

TEST(Materials, MainTextureSlotFollowsTheShader) {
  auto lit = Material::WithShader("Lit");
  auto flat = Material::WithShader("Unlit/Color");
  EXPECT_TRUE(lit->HasProperty("_MainTex"));
  EXPECT_FALSE(flat->HasProperty("_MainTex"));
  auto tex = std::make_shared<Texture>(4, 4, false, "bike_red");
  // The name-based setters and the public fields reach the same value. What SetTexture stores must
  // show in mainTexture and what SetColor stores in color, so code may mix the two ways.
  lit->SetTexture("_MainTex", tex);
  EXPECT_EQ(lit->mainTexture, tex);
  EXPECT_EQ(lit->GetTexture("_MainTex")->Name(), "bike_red");
  lit->SetColor("_Color", vec4(1, 0, 0, 1));
  EXPECT_EQ(lit->color, vec4(1, 0, 0, 1));
}

TEST(Materials, OwnCopyOfOneRendererLeavesTheSharedMaterialAlone) {
  World world;
  auto shared = Material::WithShader("Lit", vec4(1));
  shared->mainTexture = std::make_shared<Texture>(2, 2, false, "bike_blue");
  auto* a = world.CreateNode("A")->Add<MeshRenderer>();
  auto* b = world.CreateNode("B")->Add<MeshRenderer>();
  a->SetSharedMaterial(shared);
  b->SetSharedMaterial(shared);

  // Materials() is the call that makes the copy. Until then both renderers point at the one shared
  // material; afterwards even SharedMaterial() on this renderer returns the copy, so an edit
  // through it no longer reaches the other renderer.
  auto own = a->Materials();
  ASSERT_EQ(own.size(), 1u);
  EXPECT_NE(own[0], shared);
  own[0]->color = vec4(1, 0, 0, 1);
  own[0]->mainTexture = std::make_shared<Texture>(2, 2, false, "bike_green");

  EXPECT_EQ(shared->color, vec4(1));
  EXPECT_EQ(shared->mainTexture->Name(), "bike_blue");
  EXPECT_EQ(b->SharedMaterial(), shared);
  EXPECT_EQ(a->GetMaterial(), own[0]) << "the copy is made once and kept";
  EXPECT_EQ(a->SharedMaterial()->color, vec4(1, 0, 0, 1)) << "the renderer now draws with its copy";
}

TEST(Meshes, RefusesBadIndicesAndSwitchesTo32BitWhenNeeded) {
  LogCapture log;
  // The warnings below are provoked on purpose. The capture above still records them with the echo
  // off, which the check for "beyond" relies on.
  SetLogEcho(false);
  Mesh m("test");
  m.SetVertices({vec3(0), vec3(1, 0, 0), vec3(0, 0, 1)});
  // Three vertices allow indices 0 to 2, so 3 is the first one out of range. The next list fails
  // for another reason: its length is not a multiple of three.
  EXPECT_FALSE(m.SetTriangles({0, 1, 3}));
  EXPECT_FALSE(m.SetTriangles({0, 1}));
  EXPECT_FALSE(m.SetTriangles({0, 1, 2}, 1)) << "no second sub-mesh yet";
  EXPECT_EQ(m.TriangleCount(), 0u);
  EXPECT_TRUE(log.ContainsWarning("beyond"));
  m.SetSubMeshCount(2);
  // Slot 1 is filled while slot 0 stays empty, and the count below adds up all sub-meshes: 0 + 1 =
  // 1.
  EXPECT_TRUE(m.SetTriangles({0, 2, 1}, 1));
  EXPECT_EQ(m.TriangleCount(), 1u);

  Mesh big("big");
  // Sixteen bits reach indices 0 to 65535, so 70000 vertices force the wide format as soon as they
  // are set, before any triangle exists. A later request for UInt16 must not win: index 69999 cut
  // to 16 bits would become 4463 and name the wrong vertex.
  big.SetVertices(std::vector<vec3>(70000, vec3(0)));
  EXPECT_EQ(big.IndexFormatUsed(), IndexFormat::UInt32);
  big.SetIndexFormat(IndexFormat::UInt16);
  EXPECT_EQ(big.IndexFormatUsed(), IndexFormat::UInt32);
  EXPECT_TRUE(big.SetTriangles({0, 69998, 69999}));
}

// A remake's fresh build handed over whole: streams, sub-meshes and a 32-bit index format arrive
// without a warning about switching, and the fresh mesh is left empty.
TEST(Meshes, TakingAnotherMeshsDataMovesAllOfIt) {
  std::vector<vec3> many(70000, vec3(0));
  many[1] = vec3(1, 0, 0);
  many[2] = vec3(0, 1, 0);
  Mesh fresh("fresh");
  // The wide format is asked for before the vertices arrive, and the sub-mesh count is set further
  // down before slot 1 is filled, because triangles for a slot that does not exist are refused.
  fresh.SetIndexFormat(IndexFormat::UInt32);
  fresh.SetVertices(many);
  fresh.SetUVs(std::vector<vec2>(many.size(), vec2(0.5f)));
  fresh.SetColors(std::vector<vec4>(many.size(), vec4(1, 0, 0, 1)));
  fresh.SetSubMeshCount(2);
  fresh.SetTriangles({0, 1, 2}, 0);
  fresh.SetTriangles({0, 2, 69999}, 1);
  fresh.RecalculateNormals();
  // Capturing starts only here, so the check for "switching" judges the hand-over alone and not
  // the building of the source mesh.
  LogCapture log;
  Mesh into("into");
  into.TakeDataOf(fresh);
  EXPECT_FALSE(log.ContainsWarning("switching"));
  EXPECT_EQ(into.IndexFormatUsed(), IndexFormat::UInt32);
  EXPECT_EQ(into.VertexCount(), many.size());
  EXPECT_EQ(into.Normals().size(), many.size());
  EXPECT_EQ(into.UVs().size(), many.size());
  EXPECT_EQ(into.Colors()[5], vec4(1, 0, 0, 1));
  EXPECT_EQ(into.SubMeshCount(), 2);
  EXPECT_EQ(into.Triangles(1), (std::vector<uint32_t>{0, 2, 69999}));
  // Extents are half sizes. The points span 0 to 1 on x and y and stay at 0 on z, which gives 0.5,
  // 0.5 and 0.
  EXPECT_EQ(into.LocalBounds().extents, vec3(0.5f, 0.5f, 0));
  EXPECT_EQ(fresh.VertexCount(), 0u);
  EXPECT_EQ(fresh.TriangleCount(), 0u);
}

TEST(Meshes, BoundsAndNormalsAreRecomputed) {
  Mesh m;
  m.SetVertices({vec3(-1, 0, -2), vec3(3, 0, -2), vec3(-1, 0, 4)});
  // Clockwise seen from above is the front face, so the normal comes out pointing up.
  ASSERT_TRUE(m.SetTriangles({0, 2, 1}));
  // For the order 0, 2, 1 the edges from vertex 0 are (0, 0, 6) and (4, 0, 0); their cross product
  // is (0, 24, 0), so the normal is +y. The order 0, 1, 2 would turn it to -y.
  m.RecalculateNormals();
  EXPECT_EQ(m.LocalBounds().Min(), vec3(-1, 0, -2));
  EXPECT_EQ(m.LocalBounds().Max(), vec3(3, 0, 4));
  for (const vec3& n : m.Normals()) EXPECT_NEAR(n.y, 1.0f, 1e-5f);
}

// Every triangle's front (clockwise as seen) faces away from the centre of a closed shape, or
// up for flat ones, and its vertex normals agree.
static void ExpectOutwardWinding(const Mesh& m, const char* what, bool flat = false) {
  const auto& p = m.Vertices();
  const auto& n = m.Normals();
  const auto& t = m.Triangles();
  // Normals are read below with vertex indices, so a shorter list must stop here. ASSERT leaves
  // only this helper; the calling test carries on.
  ASSERT_EQ(n.size(), p.size()) << what;
  int wrong = 0;
  for (size_t i = 0; i < t.size(); i += 3) {
    vec3 face = glm::cross(p[t[i + 1]] - p[t[i]], p[t[i + 2]] - p[t[i]]);
    // Measured from the origin, the triangle's centre doubles as its outward direction. That holds
    // only for shapes built around the origin, which the size test checks before calling this.
    vec3 centre = (p[t[i]] + p[t[i + 1]] + p[t[i + 2]]) / 3.0f;
    vec3 outward = flat ? kUp : centre;
    // Zero counts as wrong too, so a triangle without area is caught. Of the vertex normals, only
    // the one at each triangle's first corner is compared.
    if (glm::dot(face, outward) <= 0 || glm::dot(n[t[i]], outward) <= 0) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << what;
}

TEST(Primitives, SizesAndWinding) {
  struct Case {
    const char* name;
    std::shared_ptr<Mesh> mesh;
    vec3 size;
  } cases[] = {
      {"box", Primitives::Box(vec3(2, 3, 4)), vec3(2, 3, 4)},
      {"sphere", Primitives::Sphere(1.5f), vec3(3)},
      {"cylinder", Primitives::Cylinder(0.5f, 2.0f), vec3(1, 2, 1)},
      {"capsule", Primitives::Capsule(0.5f, 3.0f), vec3(1, 3, 1)},
      {"plane", Primitives::Plane(10, 6, 3), vec3(10, 0, 6)},
  };
  for (auto& c : cases) {
    EXPECT_GT(c.mesh->TriangleCount(), 0u) << c.name;
    // Sizes are full widths: a sphere of radius 1.5 measures 3 on each axis, and the capsule's
    // height of 3 already includes its round ends.
    vec3 size = c.mesh->LocalBounds().Size();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(size[i], c.size[i], 0.02f) << c.name << " axis " << i;
    EXPECT_NEAR(glm::length(c.mesh->LocalBounds().center), 0.0f, 0.01f) << c.name;
    // A shape without height is tested against up instead. The centres of a flat plane's triangles
    // lie in the plane itself, at right angles to their normals, so the usual test would count
    // every one as wrong.
    ExpectOutwardWinding(*c.mesh, c.name, c.size.y == 0);
  }
}

TEST(Primitives, RibbonFollowsThePolylineAtItsWidth) {
  Primitives::RibbonOptions o;
  o.width = 4;
  auto straight = Primitives::Ribbon({vec3(0), vec3(0, 0, 10), vec3(0, 0, 20)}, o);
  // Three points make two segments of two triangles each.
  EXPECT_EQ(straight->TriangleCount(), 4u);
  EXPECT_NEAR(straight->LocalBounds().Size().x, 4.0f, 1e-4f);
  EXPECT_NEAR(straight->LocalBounds().Size().z, 20.0f, 1e-4f);
  ExpectOutwardWinding(*straight, "ribbon", true);
  // The first vertex is on the left of travel (-x when heading +z).
  EXPECT_NEAR(straight->Vertices()[0].x, -2.0f, 1e-4f);

  // The options are reused, so the width stays 4. Four points left open would give three segments
  // and 6 triangles; closing adds the fourth side for 8.
  o.closed = true;
  auto square = Primitives::Ribbon({vec3(0), vec3(10, 0, 0), vec3(10, 0, 10), vec3(0, 0, 10)}, o);
  EXPECT_EQ(square->TriangleCount(), 8u) << "four sides, the last one closes the loop";

  // Two equal points have no direction to lay a width across. The result is still a mesh, only
  // without triangles, so callers need no null check for this or for an empty list.
  EXPECT_EQ(Primitives::Ribbon({vec3(1), vec3(1)}, o)->TriangleCount(), 0u);
  EXPECT_EQ(Primitives::Ribbon({}, o)->TriangleCount(), 0u);
}

TEST(ShaderWarmup, DamagedOrMissingListsGiveNothing) {
  LogCapture log;
  SetLogEcho(false);
  EXPECT_EQ(ShaderVariantCollection::Load("Shaders/NoSuchList"), nullptr);
  EXPECT_EQ(ShaderVariantCollection::Parse("{not json", "bad"), nullptr);
  // This is valid JSON of the wrong shape, a list where an object is expected, and is refused as a
  // whole like broken text.
  EXPECT_EQ(ShaderVariantCollection::Parse("[1, 2]", "bad"), nullptr);
  EXPECT_TRUE(log.ContainsWarning("not a variant list"));
  // Inside a proper list, entries are judged one by one: the entry without a shader name and the
  // bare 7 are dropped, while the first stays although it gives no keywords.
  auto partly = ShaderVariantCollection::Parse(R"({"variants": [{"shader": "Lit"}, {"keywords": []}, 7]})", "x");
  ASSERT_NE(partly, nullptr);
  EXPECT_EQ(partly->variants.size(), 1u);

  auto race = ShaderVariantCollection::Load("Shaders/RaceWarmup");
  ASSERT_NE(race, nullptr);
  EXPECT_GE(race->variants.size(), 6u);
  // A misspelt shader name in the real list shows up here, without needing a GL context to compile
  // it.
  for (auto& v : race->variants) EXPECT_NE(Shader::Find(v.shader), nullptr) << v.shader;
}

// The warm-up compiles only what a level can draw with: the two ends of the ladder and what each
// must (and must not) find ready.
TEST(ShaderWarmup, EachLevelTakesOnlyTheVariantsItCanDrawWith) {
  struct Case {
    const char* shader;
    std::vector<std::string> keywords;
    bool atHigh, atLowest;
  };
  // One keyword that a level cannot use rules out the whole variant: at the lowest level "Lit"
  // with FOG is taken, but with SHADOWS and FOG it is not.
  const Case cases[] = {
      {"Lit", {"SHADOWS", "FOG"}, true, false},
      {"Lit", {"SHADOWS", "FOG", "SOFT_SHADOWS"}, true, false},
      {"Lit", {"FOG"}, true, true},
      {"Lit", {"SHADOWS", "FOG", "SRGB_TARGET"}, false, false},  // the shaders always encode
      {"Lit/Detail", {"SHADOWS", "FOG", "DETAIL"}, true, false},
      {"Particles/AlphaBlended", {"FOG", "SOFT"}, true, false},
      {"Sky/Gradient", {"CLOUDS", "CLOUD_DETAIL"}, true, false},
      {"Sky/Gradient", {"DOME"}, false, true},
  };
  const auto& ladder = QualityStepper::Ladder();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shader) + " with " + std::to_string(c.keywords.size()) + " keywords");
    ShaderVariant v{c.shader, c.keywords};
    // Applying a level changes the global current quality, which the next line reads, so each
    // check must directly follow its own level.
    ApplyQualityLevel(ladder.front(), 150);
    EXPECT_EQ(ShaderVariantCollection::Selectable(v, Quality::Current()), c.atHigh);
    ApplyQualityLevel(ladder.back(), 150);
    EXPECT_EQ(ShaderVariantCollection::Selectable(v, Quality::Current()), c.atLowest);
  }
}

TEST(Textures, PixelsRoundTripAndBadPicturesGiveNothing) {
  Texture t(4, 2, true, "puff");
  EXPECT_TRUE(t.HasMipmaps());
  t.SetPixel(3, 1, vec4(1, 0.5f, 0, 2));  // out-of-range channels clamp
  vec4 c = t.GetPixel(3, 1);
  EXPECT_FLOAT_EQ(c.r, 1);
  // Half does not fit exactly into eight bits: the nearest steps are 127/255 and 128/255, hence a
  // tolerance of one step.
  EXPECT_NEAR(c.g, 0.5f, 1.0f / 255);
  EXPECT_FLOAT_EQ(c.a, 1);
  t.SetPixel(9, 9, vec4(1));  // outside: ignored, not written past the end
  // Read after the edits and just before Apply, so the rise below can only come from Apply itself.
  uint64_t rev = t.Revision();
  t.Apply();
  EXPECT_GT(t.Revision(), rev);
  EXPECT_EQ(t.GlHandle(), 0u) << "no GL context: nothing uploaded";

  LogCapture log;
  SetLogEcho(false);
  // The process id in the name keeps test runs going on side by side from writing to or removing
  // each other's file.
  auto file = std::filesystem::temp_directory_path() / ("km_not_a_picture_" + std::to_string(getpid()) + ".png");
  {
    // The stream lives in its own block so that it is flushed and closed before LoadPng opens the
    // file.
    std::ofstream out(file);
    out << "this is not a PNG";
  }
  EXPECT_EQ(Texture::LoadPng(file.string()), nullptr);
  std::filesystem::remove(file);
  EXPECT_TRUE(log.ContainsWarning("cannot read the picture"));
  EXPECT_EQ(Texture::FromResource("no/such/picture"), nullptr);
}
