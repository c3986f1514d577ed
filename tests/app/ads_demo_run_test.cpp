// The whole game from the garage, headless, as the demo player rides it: the rewarded card bought
// the motor shown (kept in the stored preferences) and each finished race showed an interstitial.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>

#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

TEST(AdsDemoRun, FromTheGarageARewardedCardBuysAMotorAndFinishedRacesShowInterstitials) {
  auto dir = test::FreshDataDir("ads-demo");
  std::string cmd = "cd " + dir.string() + " && env -u DISPLAY -u WAYLAND_DISPLAY " + KM_KOTAMOTO_BIN +
                    " --data-dir data > run.log 2>&1";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::ifstream log(dir / "run.log");
  std::string text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(text.find("[AdHub] Reward ad earned"), std::string::npos) << text;
  EXPECT_NE(text.find("[tour] the motor shown is owned"), std::string::npos);
  EXPECT_NE(text.find("[AdHub] Interstitial ad opened"), std::string::npos);
  EXPECT_NE(text.find("the tour is over"), std::string::npos);

  Paths::SetDataDir(dir / "data");  // what the next run of the game reads
  Prefs::Reload();
  EXPECT_EQ(Prefs::GetInt("skin2"), 1);
  EXPECT_GT(std::filesystem::file_size(dir / "kotamoto-shots" / "rewarded.png"), 10000u);
  EXPECT_GT(std::filesystem::file_size(dir / "kotamoto-shots" / "interstitial.png"), 10000u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace km
