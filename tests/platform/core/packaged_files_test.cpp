// Packaged files as the game reads them, through the one file layer a phone build shares: a
// folder of assets stands in for the package.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <filesystem>
#include <fstream>

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Resources.h"
#include "platform/render/Texture.h"
#include "platform/ui/UiText.h"
#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

// Builds a small asset folder, points Paths at it and reads text, a picture and a font back
// through Resources, Texture and UiFont. One test covers files that are there; the other covers
// names that are missing, outside the folder or not decodable, and expects a warning with an empty
// result. The asset directory is shared by the whole process, so the fixture remembers the real
// one and puts it back.
class PackagedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogEcho(false);
    // Must be read before SetAssetDir below: the font is copied from here and TearDown restores
    // it.
    realAssets_ = Paths::AssetDir();
    dir_ = test::FreshDataDir("packaged-files");
    std::filesystem::create_directories(dir_ / "tracks");
    std::filesystem::create_directories(dir_ / "pics");
    std::filesystem::create_directories(dir_ / "fonts");
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // test reads it.
    std::ofstream(dir_ / "tracks" / "mini.json") << R"({"number": 1})";
    { std::ofstream empty(dir_ / "tracks" / "empty.json"); }
    const unsigned char red_then_blue[] = {255, 0, 0, 255, 0, 0, 255, 255};  // top row first in the file
    // One pixel wide, two high, four channels; the last 4 is the bytes per row, 1 × 4.
    stbi_write_png((dir_ / "pics" / "dot.png").c_str(), 1, 2, 4, red_then_blue, 4);
    std::filesystem::copy_file(realAssets_ / "fonts" / "DejaVuSans.ttf", dir_ / "fonts" / "DejaVuSans.ttf");
    Paths::SetAssetDir(dir_);
  }
  void TearDown() override {
    // Restored before the folder is deleted, so Paths does not go on naming a folder that is gone.
    Paths::SetAssetDir(realAssets_);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path realAssets_, dir_;
};

TEST_F(PackagedFiles, ReadFromTheFolderThroughTheLayer) {
  EXPECT_EQ(Resources::ReadText("tracks/mini", {".json"}), std::optional<std::string>(R"({"number": 1})"));
  EXPECT_EQ(Resources::ReadText("tracks/empty", {".json"}), std::optional<std::string>(""))
      << "an empty file is there and empty, not missing";
  // There is no mini.txt, so the search moves on to the next extension.
  EXPECT_EQ(Resources::FindFile("tracks/mini", {".txt", ".json"}), dir_ / "tracks" / "mini.json");

  auto dot = Texture::FromResource("pics/dot");
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->Width(), 1);
  EXPECT_EQ(dot->Height(), 2);
  // The file's first row, red, is the top one and so becomes row 1 of 2.
  EXPECT_EQ(dot->GetPixel(0, 1), vec4(1, 0, 0, 1)) << "row 0 is the bottom row";
  // Asking by name again gives the same object, not a second copy.
  EXPECT_EQ(Resources::Get<Texture>("pics/dot"), dot);

  auto font = UiFont::Load("Sans", (dir_ / "fonts" / "DejaVuSans.ttf").string(), "", "", "");
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(font->HasGlyph(U'K', UiFontStyle::Normal));
}

TEST_F(PackagedFiles, WhatIsNotThereIsReportedAndReadsAsNothing) {
  struct Case {
    const char* name;
    const char* logged;
  };
  const Case cases[] = {
      {"tracks/track99", "\"tracks/track99\" is not among the packaged assets"},
      {"tracks", "\"tracks\" is not among the packaged assets"},  // a folder is not a file
      {"../outside", "\"../outside\" is not a name inside the packaged assets"},
      {"/etc/hostname", "\"/etc/hostname\" is not a name inside the packaged assets"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    // The empty extension tries the bare name too, so "tracks" reaches the folder itself and must
    // still be refused.
    EXPECT_EQ(Resources::ReadBytes(c.name, {"", ".json"}), std::nullopt);
    EXPECT_TRUE(log.ContainsWarning(c.logged));
    EXPECT_EQ(Resources::FindFile(c.name, {"", ".json"}), std::nullopt);
  }
  LogCapture log;
  EXPECT_EQ(Texture::LoadPng((dir_ / "pics" / "gone.png").string()), nullptr);
  EXPECT_TRUE(log.ContainsWarning("gone.png: it is not there"));
  // This file exists, so the failure comes from decoding it and not from finding it.
  std::ofstream(dir_ / "pics" / "broken.png") << "not a picture";
  EXPECT_EQ(Texture::FromResource("pics/broken"), nullptr);
  EXPECT_TRUE(log.ContainsWarning("cannot read the picture pics/broken"));
  EXPECT_EQ(UiFont::Load("Gone", (dir_ / "fonts" / "Gone.ttf").string(), "", "", ""), nullptr);
  EXPECT_TRUE(log.ContainsWarning("font \"Gone\" cannot be read"));
}

}  // namespace
}  // namespace km
