#pragma once
// Device and application services: identity, URLs, platform, screen orientation and the
// quality settings that drawing and frame pacing read.
#include <functional>
#include <string>

namespace km {

namespace Device {
// Stable per device: derived from the machine id when there is one, else made once and kept
// in the data directory.
std::string Id();
bool IsMobilePlatform();
// The application's package identifier (a deployment setting; KOTAMOTO_PACKAGE_ID overrides).
std::string PackageId();
void SetPackageId(const std::string& id);
// Opens a URL with the system's handler. Returns false when no handler took it.
bool OpenUrl(const std::string& url);
const std::string& LastOpenedUrl();
// The host installs how URLs are opened on its platform.
void SetUrlOpener(std::function<bool(const std::string&)> opener);
}  // namespace Device

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };

namespace Screen {
struct AutoRotate {
  bool portrait = true, portraitUpsideDown = true, landscapeLeft = true, landscapeRight = true;
};
ScreenOrientation Orientation();
void SetOrientation(ScreenOrientation o);
AutoRotate& Allowed();
// Which way the game is shown when the device is held in `device` orientation.
ScreenOrientation Resolve(ScreenOrientation device, ScreenOrientation current);
int Width();
int Height();
void SetSize(int width, int height);  // the host reports the drawable size
}  // namespace Screen

namespace Quality {
struct Settings {
  int vSyncCount = 1;            // 0: off, 1: every refresh
  int targetFrameRate = -1;      // -1: the platform default (30 on phones)
  float shadowDistance = 150.0f; // world units from the camera within which shadows are drawn
  float shadowMapScale = 1.0f;   // × the shadow map's texels along a side: with the distance cut
                                 // by the same factor, shadows keep their sharpness for less fill
  bool shadows = true;
  bool softShadows = true;        // filtered shadow edges (four taps) or hard ones (one)
  float renderScale = 1.0f;       // the 3D scene's resolution × the screen's; overlays stay at full size
  float drawDistanceScale = 1.0f; // × cameras' far planes and level-of-detail distances
  bool effects = true;            // particles and trails are drawn
  // The look. Each only ever gets cheaper down the quality ladder.
  bool edgeSmoothing = true;      // the scene drawn offscreen, its edges smoothed and sRGB encoded
                                  // once before the UI; off: the shaders encode, straight to the screen
  int multisamples = 0;           // samples per pixel of the scene where the context offers them (0: one)
  bool softParticles = true;      // smoke and rain fade where they meet the world (needs edgeSmoothing)
  int anisotropy = 4;             // anisotropic filtering of mipmapped textures where available (1: off)
  bool surfaceDetail = true;      // asphalt, kerbs, pavements and facades vary by world position
  bool skyClouds = true;          // the sky draws its clouds and stars (else its plain gradient and sun)
  bool cloudDetail = true;        // a second, finer noise lookup shapes the clouds
};
Settings& Current();
void ResetForTests();
}  // namespace Quality

}  // namespace km
