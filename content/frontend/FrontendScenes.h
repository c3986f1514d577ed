#pragma once
// The front end's scenes: the garage (the hub the game opens on), the track select screen and
// the loading scene every race is entered through.
#include <memory>
#include <string>

namespace km {
class World;
class Texture;
}  // namespace km

namespace km::content {

inline constexpr const char* kGarageScene = "Garage";
inline constexpr const char* kTrackSelectScene = "TrackSelect";
inline constexpr const char* kLoadingScene = "Loading";

void BuildGarageScene(World& world);
void BuildTrackSelectScene(World& world);
void BuildFrontendLoadingScene(World& world);

// The story character who stands on the loading screen's tip panel and beside the intro line:
// a racer in helmet and jacket, drawn here pixel by pixel (transparent around the figure).
std::shared_ptr<Texture> DrawCharacterPicture(int width = 400, int height = 600);
// Makes the picture once and offers it as the packaged resource "character".
void RegisterCharacterPicture();

}  // namespace km::content
