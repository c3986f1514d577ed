/*
 * Turns a server reply or a packaged advert into a creative that a card can show, or into a
 * refusal with its reason. ParseCreative checks the shape of the JSON, decodes the image into a
 * texture and hands the result to CheckCreative, where packaged adverts enter directly, so both
 * end under the same rules. LaterPicture holds a picture that is painted on demand: its size is
 * known from the start, PaintSoon may start the work on a worker, and Get returns the texture,
 * waiting if need be.
 */
#include "platform/ads/AdCreative.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "platform/core/Log.h"
#include "platform/render/Texture.h"
#include "platform/ui/UiText.h"
#include "stb_image.h"

namespace km::ads {
namespace {

constexpr size_t kMaxTitle = 48;
constexpr size_t kMaxCallToAction = 20;
constexpr int kMinPicture = 32;
constexpr int kMaxPicture = 2048;

bool GoodId(const std::string& id) {
  if (id.empty() || id.size() > 40) return false;
  for (char c : id)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
  return true;
}

CreativeCheck Refuse(std::string why) { return {std::nullopt, std::move(why), false}; }
// The flag parts a reply of the wrong shape from a creative with bad content; AdService reports
// the first as BadReply and the second as BadCreative.
CreativeCheck Malformed(std::string why) { return {std::nullopt, std::move(why), true}; }

std::shared_ptr<Texture> DecodePicture(const std::vector<unsigned char>& png, std::string& problem) {
  int w = 0, h = 0, channels = 0;
  // Only the image header is read here, so an oversized picture is turned away before its pixels
  // are allocated; at 2048 x 2048 and 4 bytes each they take 16 MiB.
  if (!stbi_info_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels)) {
    problem = "the picture is not an image";
    return nullptr;
  }
  if (w < kMinPicture || h < kMinPicture || w > kMaxPicture || h > kMaxPicture) {
    problem = Str("the picture is ", w, " x ", h, " pixels");
    return nullptr;
  }
  stbi_set_flip_vertically_on_load(0);  // the flag is shared: whoever loaded last may have set it
  // The final 4 forces RGBA whatever the image holds; the row length of w * 4 bytes below relies
  // on it.
  unsigned char* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 4);
  if (!pixels) {
    problem = Str("the picture is damaged (", stbi_failure_reason(), ")");
    return nullptr;
  }
  // stb gives the top row first; textures keep the bottom row first.
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  // With h = 32, row 0 of the texture comes from row 31 of the picture and row 31 from row 0.
  for (int y = 0; y < h; ++y)
    std::copy_n(pixels + static_cast<size_t>(h - 1 - y) * w * 4, static_cast<size_t>(w) * 4,
                rgba.data() + static_cast<size_t>(y) * w * 4);
  stbi_image_free(pixels);
  auto texture = std::make_shared<Texture>(w, h, false, "AdPicture");
  texture->SetPixelsRgba8(rgba);
  texture->wrap = TextureWrap::Clamp;
  texture->Apply();
  return texture;
}

}  // namespace

// The limit counts code points, not bytes, and dropped characters do not use it up. Spaces are
// trimmed after the cut, so two spaces followed by AB with maxChars 3 come out as A.
std::string CleanAdText(const std::string& utf8, size_t maxChars) {
  std::u32string text = DecodeUtf8(utf8);
  std::u32string kept;
  for (char32_t c : text) {
    if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029) continue;
    if (kept.size() >= maxChars) break;
    kept.push_back(c);
  }
  while (!kept.empty() && kept.back() == U' ') kept.pop_back();
  while (!kept.empty() && kept.front() == U' ') kept.erase(kept.begin());
  return EncodeUtf8(kept);
}

LaterPicture::LaterPicture(int width, int height, std::function<std::shared_ptr<Texture>()> paint)
    : width_(width), height_(height), paint_(std::move(paint)) {}

// A worker still painting is waited for: what it paints into dies with this.
LaterPicture::~LaterPicture() {
  if (painting_.valid()) painting_.wait();
}

// Workers paint one picture at a time: a poster's canvas is several megabytes, and two adverts
// asking at once (a banner and the next interstitial) would hold two of them together.
void LaterPicture::PaintSoon() {
  // Nothing to do once a picture exists, a worker was started or the painter is used up. No lock
  // guards these members, so PaintSoon and Get must be called from the same thread.
  if (picture_ || painting_.valid() || !paint_) return;
  painting_ = std::async(std::launch::async, [paint = paint_] {
    static std::mutex oneAtATime;
    std::lock_guard<std::mutex> lock(oneAtATime);
    return paint();
  });
}

// Paints on the calling thread if no worker was started. A painter that gave null is not tried
// again: get() leaves the future invalid and paint_ is cleared, so later calls return null too.
std::shared_ptr<Texture> LaterPicture::Get() {
  if (picture_) return picture_;
  if (painting_.valid()) picture_ = painting_.get();
  else if (paint_) picture_ = paint_();
  paint_ = nullptr;  // what it painted from is not needed any more
  return picture_;
}

int AdCreative::PictureWidth() const { return picture ? picture->Width() : later ? later->Width() : 0; }
int AdCreative::PictureHeight() const { return picture ? picture->Height() : later ? later->Height() : 0; }

CreativeCheck CheckCreative(AdCreative c) {
  if (!GoodId(c.id)) return Refuse("its id is missing or malformed");
  // Cleaning comes before the tests for empty text, so a title made only of spaces or control
  // characters is refused.
  c.title = CleanAdText(c.title, kMaxTitle);
  c.callToAction = CleanAdText(c.callToAction, kMaxCallToAction);
  if (c.title.empty()) return Refuse("it has no title");
  if (c.callToAction.empty()) return Refuse("it has no call to action");
  if (!c.HasPicture()) return Refuse("it has no picture");
  // For a later picture these are the declared sizes, so the check does not set off the painting.
  int w = c.PictureWidth(), h = c.PictureHeight();
  if (w < kMinPicture || h < kMinPicture || w > kMaxPicture || h > kMaxPicture)
    return Refuse(Str("the picture is ", w, " x ", h, " pixels"));
  // The negated range also refuses NaN, for which both comparisons are false.
  for (int i = 0; i < 3; ++i)
    if (!(c.accent[i] >= 0 && c.accent[i] <= 1)) return Refuse("its accent colour is out of range");
  c.accent.a = 1;
  return {std::move(c), "", false};
}

CreativeCheck ParseCreative(const std::string& json) {
  // With false as the last argument bad JSON throws nothing and comes back as a discarded value.
  nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
  if (j.is_discarded()) return Malformed("the reply is not JSON");
  if (!j.is_object()) return Malformed("the reply is not a JSON object");
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto id = text("id"), title = text("title"), cta = text("cta"), image = text("image");
  if (!id || !title || !cta || !image) return Malformed("the reply lacks one of id, title, cta and image as text");
  AdCreative c;
  c.id = *id;
  c.title = *title;
  c.callToAction = *cta;
  // Without an accent the creative keeps its default colour; one that is present but null or of
  // another length refuses the whole creative.
  if (auto accent = j.find("accent"); accent != j.end()) {
    if (!accent->is_array() || accent->size() != 3) return Refuse("its accent is not three numbers");
    for (int i = 0; i < 3; ++i) {
      if (!(*accent)[i].is_number()) return Refuse("its accent is not three numbers");
      c.accent[i] = (*accent)[i].get<float>();
    }
  }
  auto png = Base64Decode(*image);
  // Empty text decodes to an empty vector rather than nullopt, hence the second test.
  if (!png || png->empty()) return Refuse("its picture is not base64");
  std::string problem;
  c.picture = DecodePicture(*png, problem);
  if (!c.picture) return Refuse(problem);
  return CheckCreative(std::move(c));
}

// Three bytes make 24 bits, written as four 6-bit characters. The single byte 77 gives 19 (T) and
// 16 (Q), and the two missing bytes become padding: TQ==.
std::string Base64Encode(const std::vector<unsigned char>& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = static_cast<uint32_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= bytes[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

std::optional<std::vector<unsigned char>> Base64Decode(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<unsigned char> out;
  out.reserve(text.size() / 4 * 3);
  uint32_t acc = 0;
  int bits = 0;
  size_t padding = 0;
  for (char c : text) {
    if (c == '=') {
      ++padding;
      continue;
    }
    if (c == '\n' || c == '\r') continue;
    int v = value(c);
    if (v < 0 || padding) return std::nullopt;  // a stray character, or data after the padding
    // acc is never cleared: older bits move up and fall off the top, and the 0xff mask hides the
    // rest. For TQ== it reaches 19 * 64 + 16 = 1232 with 12 bits, and 1232 >> 4 gives back 77.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<unsigned char>((acc >> bits) & 0xff));
    }
  }
  if (padding > 2) return std::nullopt;
  return out;
}

}  // namespace km::ads
