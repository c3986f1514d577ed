/*
 * Keeps checked ad creatives in one list per format and answers three HTTP endpoints from them,
 * recording impressions in SQLite. Creatives enter through Add or LoadFolder, and both pass
 * AddChecked, which stores the JSON text that is later sent unchanged. Handle decides the reply
 * without knowing the HTTP library; AddRoutes translates httplib requests for it. mutex_ guards
 * the lists, the counters and the impression queries: Knows and the private Count expect it held,
 * while Impressions, ImpressionsWithDevice and the public Count take it themselves.
 */
#include "tools/adsroutes/AdsRoutes.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/ads/AdCreative.h"
#include "platform/core/Log.h"
#include "platform/render/Texture.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"

namespace km::adsroutes {
namespace {

constexpr size_t kMaxImpressionBody = 4096;

// A missing format parameter reaches this as an empty string and gives nullopt, which Handle turns
// into a 400. The enum value later indexes entries_ and next_, which have two slots each.
std::optional<ads::AdFormat> FormatFrom(const std::string& name) {
  if (name == "interstitial") return ads::AdFormat::Interstitial;
  if (name == "rewarded") return ads::AdFormat::Rewarded;
  return std::nullopt;
}

// Accepts 1 to 64 letters, digits, '-' and '_': "ab-12" passes, "ab 12" does not. The cast matters
// because isalnum is undefined for negative char values.
bool GoodDevice(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
  return true;
}

std::vector<unsigned char> EncodePng(const Texture& texture) {
  std::vector<unsigned char> png;
  int w = texture.Width(), h = texture.Height();
  // Textures keep the bottom row first; PNG files start at the top.
  std::vector<uint8_t> flipped(texture.Rgba8().size());
  // Output row y comes from source row h - 1 - y, at four bytes a pixel. With w = 2 and h = 3,
  // output row 0 is read from byte 2 * 2 * 4 = 16.
  for (int y = 0; y < h; ++y)
    std::copy_n(texture.Rgba8().data() + static_cast<size_t>(h - 1 - y) * w * 4, static_cast<size_t>(w) * 4,
                flipped.data() + static_cast<size_t>(y) * w * 4);
  // A C callback cannot capture, so the output vector travels through the context pointer and the
  // callback appends to it.
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<unsigned char>*>(context);
        out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
      },
      &png, w, h, 4, flipped.data(), w * 4);
  return png;
}

}  // namespace

AdCatalogue::AdCatalogue(const std::string& database) {
  // sqlite3_open can hand back a handle even when it fails: it holds the error text and must still
  // be closed. A null db_ afterwards makes the private Count return false and the impression
  // figures 0, while creatives are still served.
  if (sqlite3_open(database.c_str(), &db_) != SQLITE_OK) {
    LogWarning(Str("ads endpoint: cannot open ", database, " (", sqlite3_errmsg(db_), "); impressions are not kept"));
    sqlite3_close(db_);
    db_ = nullptr;
    return;
  }
  const char* schema =
      "CREATE TABLE IF NOT EXISTS ad_impressions ("
      " creative TEXT NOT NULL, format TEXT NOT NULL, device TEXT, at REAL NOT NULL DEFAULT (julianday('now')))";
  char* error = nullptr;
  if (sqlite3_exec(db_, schema, nullptr, nullptr, &error) != SQLITE_OK) {
    LogWarning(Str("ads endpoint: cannot make the impressions table: ", error ? error : "?"));
    sqlite3_free(error);
  }
}

AdCatalogue::~AdCatalogue() {
  if (db_) sqlite3_close(db_);
}

// Parsing is done before the lock is taken, so requests do not wait for it. Ids are not compared
// with those already stored: a creative added twice takes two turns, and both share one impression
// count.
bool AdCatalogue::AddChecked(ads::AdFormat format, const std::string& json) {
  ads::CreativeCheck check = ads::ParseCreative(json);
  if (!check.creative) {
    LogWarning("ads endpoint: creative left out: " + check.problem);
    return false;
  }
  std::lock_guard lock(mutex_);
  entries_[static_cast<int>(format)].push_back({check.creative->id, json});
  return true;
}

// Builds the same JSON a creative file holds, so creatives made in code meet the same checks as
// loaded ones. One without a picture is refused first.
bool AdCatalogue::Add(ads::AdFormat format, const ads::AdCreative& creative) {
  std::shared_ptr<Texture> picture = creative.Picture();
  if (!picture) return false;
  nlohmann::json j = {{"id", creative.id},
                      {"title", creative.title},
                      {"cta", creative.callToAction},
                      {"image", ads::Base64Encode(EncodePng(*picture))},
                      {"accent", {creative.accent.r, creative.accent.g, creative.accent.b}}};
  return AddChecked(format, j.dump());
}

int AdCatalogue::LoadFolder(const std::filesystem::path& dir) {
  int added = 0;
  for (ads::AdFormat format : {ads::AdFormat::Interstitial, ads::AdFormat::Rewarded}) {
    std::error_code ec;
    // With an error code the iterator does not throw: a missing folder leaves ec set, so the loop
    // below finds no files and the other format is still read.
    std::filesystem::directory_iterator it(dir / ads::FormatName(format), ec), end;
    std::vector<std::filesystem::path> files;
    for (; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".json") files.push_back(it->path());
    // Directory order is unspecified; sorting gives the same order of turns for the same files.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      if (AddChecked(format, text.str())) ++added;
      else LogWarning("ads endpoint: " + file.string() + " is not a usable creative");
    }
  }
  return added;
}

bool AdCatalogue::SaveFolder(const std::filesystem::path& dir) const {
  std::lock_guard lock(mutex_);
  for (ads::AdFormat format : {ads::AdFormat::Interstitial, ads::AdFormat::Rewarded}) {
    std::error_code ec;
    std::filesystem::create_directories(dir / ads::FormatName(format), ec);
    for (const Entry& e : entries_[static_cast<int>(format)]) {
      std::ofstream out(dir / ads::FormatName(format) / (e.id + ".json"), std::ios::binary);
      out << e.json;
      if (!out) return false;
    }
  }
  return true;
}

size_t AdCatalogue::Count(ads::AdFormat format) const {
  std::lock_guard lock(mutex_);
  return entries_[static_cast<int>(format)].size();
}

// Looks through the lists of both formats. The caller must hold mutex_; taking it here would lock
// it twice, which std::mutex does not allow.
bool AdCatalogue::Knows(const std::string& id) const {
  for (const auto& list : entries_)
    for (const Entry& e : list)
      if (e.id == id) return true;
  return false;
}

// Called with mutex_ held. An empty device is stored as NULL, which is what ImpressionsWithDevice
// tests for; the time comes from the column's default.
bool AdCatalogue::Count(const std::string& id, const std::string& format, const std::string& device) {
  if (!db_) return false;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, "INSERT INTO ad_impressions (creative, format, device) VALUES (?, ?, ?)", -1, &st,
                         nullptr) != SQLITE_OK)
    return false;
  sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, format.c_str(), -1, SQLITE_TRANSIENT);
  if (device.empty()) sqlite3_bind_null(st, 3);
  else sqlite3_bind_text(st, 3, device.c_str(), -1, SQLITE_TRANSIENT);
  bool ok = sqlite3_step(st) == SQLITE_DONE;
  sqlite3_finalize(st);
  return ok;
}

int AdCatalogue::Impressions(const std::string& id) const {
  std::lock_guard lock(mutex_);
  if (!db_) return 0;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT COUNT(*) FROM ad_impressions WHERE creative = ?", -1, &st, nullptr) != SQLITE_OK)
    return 0;
  sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
  int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
  sqlite3_finalize(st);
  return n;
}

int AdCatalogue::ImpressionsWithDevice() const {
  std::lock_guard lock(mutex_);
  if (!db_) return 0;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT COUNT(*) FROM ad_impressions WHERE device IS NOT NULL", -1, &st, nullptr) !=
      SQLITE_OK)
    return 0;
  int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
  sqlite3_finalize(st);
  return n;
}

namespace {

AdCatalogue::Reply Refuse(int status, const std::string& message) {
  return {status, nlohmann::json{{"error", message}}.dump()};
}

}  // namespace

std::optional<AdCatalogue::Reply> AdCatalogue::Handle(const std::string& method, const std::string& path,
                                                      const Param& param, const std::string& body) {
  if (method == "GET" && path == "/ads/v1/creative") {
    auto format = FormatFrom(param("format").value_or(""));
    if (!format) return Refuse(400, "format must be interstitial or rewarded");
    std::optional<std::string> device = param("device");
    // The device may be left out, but one given as an empty value is refused.
    if (device && !GoodDevice(*device)) return Refuse(400, "malformed device id");
    std::lock_guard lock(mutex_);
    // Counted before the list is looked at, so a request that ends in 204 counts too, while
    // refused ones do not.
    ++requests_;
    if (device) ++requestsWithDevice_;
    auto& list = entries_[static_cast<int>(*format)];
    if (list.empty()) return Reply{204, ""};
    // next_ only grows, and the remainder picks the turn: with 3 creatives the values 0, 1, 2, 3
    // give entries 0, 1, 2, 0. The empty list has to be answered first, as a remainder by 0 is
    // undefined.
    const Entry& e = list[next_[static_cast<int>(*format)]++ % list.size()];
    return Reply{200, e.json};
  }
  if (method == "POST" && path == "/ads/v1/impression") {
    if (body.size() > kMaxImpressionBody) return Refuse(400, "body too large");
    nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return Refuse(400, "body is not a JSON object");
    // A key that is missing or not a string reads as empty. So "device": 5 fails GoodDevice and
    // gives 400, while no device at all passes and is stored as NULL.
    auto text = [&](const char* key) {
      auto it = j.find(key);
      return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    std::string id = text("id"), format = text("format"), device = text("device");
    if (!FormatFrom(format)) return Refuse(400, "format must be interstitial or rewarded");
    if (j.contains("device") && !GoodDevice(device)) return Refuse(400, "malformed device id");
    std::lock_guard lock(mutex_);
    if (!Knows(id)) return Refuse(400, "unknown creative");
    if (!Count(id, format, device)) return Refuse(500, "the impression could not be stored");
    return Reply{204, ""};
  }
  if (method == "GET" && path == "/ads/v1/stats") {
    nlohmann::json impressions = nlohmann::json::object();
    std::vector<std::string> ids;
    {
      // The lock is released before the loop below because Impressions takes it again for each id.
      std::lock_guard lock(mutex_);
      for (const auto& list : entries_)
        for (const Entry& e : list) ids.push_back(e.id);
    }
    for (const std::string& id : ids) impressions[id] = Impressions(id);
    std::lock_guard lock(mutex_);
    return Reply{200, nlohmann::json{{"impressions", impressions},
                                     {"requests", requests_},
                                     {"requestsWithDevice", requestsWithDevice_}}
                          .dump()};
  }
  // Also reached when the path is ours but the method is not.
  return std::nullopt;
}

void AdCatalogue::AddRoutes(httplib::Server& server) {
  auto serve = [this](const httplib::Request& req, httplib::Response& res) {
    auto param = [&req](const std::string& name) -> std::optional<std::string> {
      if (!req.has_param(name)) return std::nullopt;
      return req.get_param_value(name);
    };
    std::optional<Reply> reply = Handle(req.method, req.path, param, req.body);
    if (!reply) reply = Refuse(404, "no such endpoint");
    res.status = reply->status;
    if (!reply->body.empty()) res.set_content(reply->body, "application/json");
  };
  server.Get("/ads/v1/creative", serve);
  server.Post("/ads/v1/impression", serve);
  server.Get("/ads/v1/stats", serve);
}

void AddAdsRoutes(httplib::Server& server, AdCatalogue& catalogue) { catalogue.AddRoutes(server); }

}  // namespace km::adsroutes
