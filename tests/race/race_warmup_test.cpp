// The race shader warm-up runs before "GO!" and succeeds at most once per run.
#include <gtest/gtest.h>

#include "app/GlContext.h"
#include "platform/core/Paths.h"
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

TEST_F(Warmup, OnceCompiledLaterRacesSkipIt) {
  app::GlContext gl;
  if (!gl.Open("warmup", 64, 64, false, false)) FAIL() << "no offscreen GL context: the install is incomplete";
  gl.MakeCurrent();
  auto list = ShaderVariantCollection::Load("Shaders/RaceWarmup");
  ASSERT_TRUE(list && !list->variants.empty());
  Load();
  RunUntilStarted();
  const ShaderVariant& first = list->variants.front();
  EXPECT_TRUE(Shader::Find(first.shader)->IsCompiled(first.keywords));

  // Were the second race to try again, it would find no warm-up list and say so.
  auto assets = Paths::AssetDir();
  Paths::SetAssetDir(dataDir);
  LogCapture log;
  Load();
  RunUntilStarted();
  Paths::SetAssetDir(assets);
  EXPECT_EQ(log.Count("shader warm-up"), 0);
}

}  // namespace
}  // namespace km::test
