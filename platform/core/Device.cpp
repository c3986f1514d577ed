/*
 * Keeps the device, screen and quality state of the run in file-level variables behind static
 * accessors. Device::Id works out its answer on the first call and keeps it, while Screen::Resolve
 * weighs the requested orientation against the allowed ones each time it is asked.
 */
#include "platform/core/Device.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "platform/core/Log.h"
#include "platform/core/RegularFile.h"
#include "platform/core/Paths.h"

namespace km {

namespace {
std::string g_packageId;
std::string g_lastUrl;
std::function<bool(const std::string&)> g_opener;
std::string g_deviceId;

// Pads to 16 digits, so 0x1f gives 000000000000001f; Id counts on that width for its 32-character
// ids.
std::string Hex(uint64_t v) {
  std::ostringstream out;
  out << std::hex;
  out.width(16);
  out.fill('0');
  out << v;
  return out.str();
}

uint64_t Fnv1a(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

ScreenOrientation g_orientation = ScreenOrientation::AutoRotation;
Screen::AutoRotate g_allowed;
int g_width = 1280, g_height = 720;
Quality::Settings g_quality;
}  // namespace

std::string Device::Id() {
  if (!g_deviceId.empty()) return g_deviceId;
  std::string machine;
  // The first file with a non-empty first line wins.
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream in(path);
    if (in && std::getline(in, machine) && !machine.empty()) break;
  }
  // The salt stands before the id in one hash and after it in the other, so the two halves differ.
  if (!machine.empty()) {
    // Never hand out the raw machine id: a salted hash identifies the device for this game only.
    g_deviceId = Hex(Fnv1a("kotamoto:" + machine)) + Hex(Fnv1a(machine + ":kotamoto"));
    return g_deviceId;
  }
  auto file = Paths::DataDir() / "device-id";
  std::string why;
  if (auto text = RegularFile::Read(file, why, 4096)) {
    const std::string line = text->substr(0, text->find('\n'));
    // Two Hex values make 32 characters; a line of another length is passed over and a new id
    // made.
    if (line.size() == 32) return g_deviceId = line;
  }
  std::random_device rd;
  g_deviceId = Hex((uint64_t(rd()) << 32) | rd()) + Hex((uint64_t(rd()) << 32) | rd());
  // Something that is no file in its place is left alone: this run's id stays in memory.
  if (!why.empty()) LogWarning(Str("device id: ", file.string(), " is not used (", why, "); a new id for this run only"));
  else std::ofstream(file) << g_deviceId << "\n";
  return g_deviceId;
}

bool Device::IsMobilePlatform() {
#if defined(__ANDROID__)
  return true;
#elif defined(__EMSCRIPTEN__)
  // A browser on a phone or tablet: its main pointer is a finger.
  static const bool mobile = EM_ASM_INT({ return window.matchMedia('(pointer: coarse)').matches; }) != 0;
  return mobile;
#else
  return false;
#endif
}

// An id from SetPackageId comes first, then a non-empty environment variable, then the built-in
// name.
std::string Device::PackageId() {
  if (!g_packageId.empty()) return g_packageId;
  if (const char* env = std::getenv("KOTAMOTO_PACKAGE_ID"); env && *env) return env;
  return "com.kotamoto.streetrace";
}

void Device::SetPackageId(const std::string& id) { g_packageId = id; }

bool Device::OpenUrl(const std::string& url) {
  // Noted before the opener runs, so LastOpenedUrl gives the last url asked for, even if it did
  // not open.
  g_lastUrl = url;
  if (g_opener) return g_opener(url);
  Log(Str("open url: ", url));
  return false;
}

const std::string& Device::LastOpenedUrl() { return g_lastUrl; }
void Device::SetUrlOpener(std::function<bool(const std::string&)> opener) { g_opener = std::move(opener); }

ScreenOrientation Screen::Orientation() { return g_orientation; }
void Screen::SetOrientation(ScreenOrientation o) { g_orientation = o; }
Screen::AutoRotate& Screen::Allowed() { return g_allowed; }

// A fixed orientation wins outright. Under AutoRotation the device's is taken if allowed, else the
// current one stays: with only the landscape flags on, a device turned to Portrait leaves
// LandscapeLeft as it was.
ScreenOrientation Screen::Resolve(ScreenOrientation device, ScreenOrientation current) {
  if (g_orientation != ScreenOrientation::AutoRotation) return g_orientation;
  bool allowed = (device == ScreenOrientation::Portrait && g_allowed.portrait) ||
                 (device == ScreenOrientation::PortraitUpsideDown && g_allowed.portraitUpsideDown) ||
                 (device == ScreenOrientation::LandscapeLeft && g_allowed.landscapeLeft) ||
                 (device == ScreenOrientation::LandscapeRight && g_allowed.landscapeRight);
  return allowed ? device : current;
}

int Screen::Width() { return g_width; }
int Screen::Height() { return g_height; }
// Sizes below 1 become 1, so a ratio of the two never divides by zero.
void Screen::SetSize(int width, int height) {
  g_width = width > 0 ? width : 1;
  g_height = height > 0 ? height : 1;
}

Quality::Settings& Quality::Current() { return g_quality; }
// Leaves the screen size, device id, package id, last url and opener as they are.
void Quality::ResetForTests() {
  g_quality = {};
  g_orientation = ScreenOrientation::AutoRotation;
  g_allowed = {};
}

}  // namespace km
