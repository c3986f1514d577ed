// The race shader warm-up runs before "GO!" and builds what the race scene draws with.
#include <gtest/gtest.h>

#include "app/GlContext.h"
#include "platform/core/Paths.h"
#include "platform/render/Environment.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/ParticleEmitter.h"
#include "platform/render/Primitives.h"
#include "platform/render/Renderer.h"
#include "platform/render/Shader.h"
#include "platform/render/ShaderWarmup.h"
#include "tests/race/RaceFixture.h"

namespace km::test {
namespace {

using Warmup = RaceArena;

TEST_F(Warmup, WithoutGlEveryRaceTriesAgain) {
  LogCapture log;
  Load();
  RunUntilStarted();
  Load();
  RunUntilStarted();
  EXPECT_EQ(log.Count("shader warm-up: no GL context"), 2);
}

// The arena under fog and a sun casting hard shadows, with a wall that takes shadows, a sign that does
// not, and smoke with no material of its own.
void BuildDrawnArena(World& world) {
  BuildArena(world);
  Environment::Current().fog = true;
  world.CreateNode("Sun")->Add<Light>()->shadows = LightShadows::Hard;
  auto place = [&](const char* name, bool receiveShadows) {
    auto* r = world.CreateNode(name)->Add<MeshRenderer>();
    r->mesh = Primitives::Box();
    r->SetSharedMaterial(Material::WithShader("Lit"));
    r->receiveShadows = receiveShadows;
  };
  place("Wall", true);
  place("Sign", false);
  world.CreateNode("Smoke")->Add<ParticleEmitter>();
}

TEST_F(Warmup, EachRaceBuildsWhatItsSceneDrawsWithAndNothingElse) {
  app::GlContext gl;
  if (!gl.Open("warmup", 64, 64, false, false)) FAIL() << "no offscreen GL context: the install is incomplete";
  gl.MakeCurrent();
  Scenes::Register("Drawn", &BuildDrawnArena);
  Load("Drawn");
  RunUntilStarted();
  auto lit = Shader::Find("Lit");
  EXPECT_TRUE(lit->IsCompiled({"SHADOWS", "FOG"}));
  EXPECT_TRUE(lit->IsCompiled({"FOG"}));
  EXPECT_TRUE(Shader::Find("Particles/AlphaBlended")->IsCompiled({"FOG", "SOFT"}));
  // In the race's list, but nothing here draws with them.
  EXPECT_FALSE(lit->IsCompiled({}));
  EXPECT_FALSE(lit->IsCompiled({"SHADOWS"}));
  EXPECT_FALSE(Shader::Find("Unlit/Texture")->IsCompiled({"FOG"}));
  EXPECT_FALSE(Shader::Find("Particles/AlphaBlended")->IsCompiled({"FOG"}));

  // A race at night asks for the lit windows of its facades: its own warm-up builds them.
  Scenes::Register("Night", [](World& w) {
    BuildArena(w);
    Environment::Current().fog = true;
    Environment::Current().nightLights = 1;
    auto facade = Material::WithShader("Lit/Detail");
    facade->SetColor("_Detail", vec4(1));
    auto* r = w.CreateNode("Facade")->Add<MeshRenderer>();
    r->mesh = Primitives::Box();
    r->SetSharedMaterial(facade);
  });
  Load("Night");
  RunUntilStarted();
  EXPECT_TRUE(Shader::Find("Lit/Detail")->IsCompiled({"FOG", "DETAIL", "NIGHT"}));
}

}  // namespace
}  // namespace km::test
