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
  // What the race's quality can draw with is ready; what it cannot is left for later.
  int ready = 0, left = 0;
  for (const ShaderVariant& v : list->variants) {
    bool selectable = ShaderVariantCollection::Selectable(v, Quality::Current());
    EXPECT_EQ(Shader::Find(v.shader)->IsCompiled(v.keywords), selectable) << v.shader << " " << v.keywords.size();
    (selectable ? ready : left) += 1;
  }
  EXPECT_GT(ready, 0);
  EXPECT_GT(left, 0);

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
