// The REST client of the real-time JSON database protocol over libcurl: GET and PATCH of
// <base>/<path>.json, TLS verified, bounded in time and in reply size, on the Database's
// worker thread (one easy handle, reused, so connections stay open between requests).
#include <curl/curl.h>

#include <atomic>
#include <mutex>

#include "platform/core/Log.h"
#include "platform/online/Database.h"
#include "platform/online/DbPath.h"

namespace km::online {
namespace {

using json = nlohmann::json;

constexpr const char* kSecretHeader = "X-Device-Secret: ";

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  std::string body;
  size_t cap = 0;
  bool overflow = false;
  const std::atomic<bool>* cancel = nullptr;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (t->body.size() + n > t->cap) {
    t->overflow = true;
    return 0;  // ends the transfer
  }
  t->body.append(data, n);
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->cancel->load() ? 1 : 0;
}

class RestBackend final : public DbBackend {
 public:
  RestBackend(DatabaseSettings settings, std::string base, std::string secret)
      : settings_(std::move(settings)), base_(std::move(base)), secret_(std::move(secret)) {
    GlobalInit();
    curl_ = curl_easy_init();
    // Everything a log line must never show.
    secrets_ = {settings_.url, settings_.authToken, secret_, PercentEncode(settings_.authToken)};
    if (size_t at = settings_.url.find('@'), scheme = settings_.url.find("://");
        at != std::string::npos && scheme != std::string::npos && at > scheme) {
      std::string userinfo = settings_.url.substr(scheme + 3, at - scheme - 3);
      secrets_.push_back(userinfo);
      if (size_t colon = userinfo.find(':'); colon != std::string::npos) secrets_.push_back(userinfo.substr(colon + 1));
    }
  }
  ~RestBackend() override {
    if (curl_) curl_easy_cleanup(curl_);
  }

  DbResult Get(const std::vector<std::string>& path, const DbQuery& query) override {
    std::string params;
    if (!query.orderBy.empty()) params += "orderBy=" + PercentEncode(json(query.orderBy).dump());
    if (query.limitToLast > 0) params += std::string(params.empty() ? "" : "&") + "limitToLast=" + std::to_string(query.limitToLast);
    if (query.limitToFirst > 0) params += std::string(params.empty() ? "" : "&") + "limitToFirst=" + std::to_string(query.limitToFirst);
    DbResult r = Send("GET", path, params, nullptr);
    if (r.ok && r.snapshot.Value().is_object() && (!query.orderBy.empty() || query.limitToFirst > 0 || query.limitToLast > 0))
      r.snapshot = DbSnapshot(r.snapshot.Key(), r.snapshot.Value(), OrderedKeys(r.snapshot.Value(), query));
    return r;
  }

  DbResult Patch(const std::vector<std::string>& path, const json& children) override {
    std::string body = children.dump(-1, ' ', false, json::error_handler_t::replace);
    return Send("PATCH", path, "", &body);
  }

  void Cancel() override { cancel_.store(true); }
  const char* Kind() const override { return "online database"; }

 private:
  DbResult Fail(int status, const std::string& why) {
    DbResult r;
    r.status = status;
    r.error = Redact(why, secrets_);
    return r;
  }

  DbResult Send(const char* method, const std::vector<std::string>& path, std::string params, const std::string* body) {
    if (!curl_) return Fail(0, "the HTTP client could not be created");
    if (!settings_.authToken.empty())
      params += std::string(params.empty() ? "" : "&") + "auth=" + PercentEncode(settings_.authToken);
    std::string url = base_ + "/" + EncodePath(path) + ".json" + (params.empty() ? "" : "?" + params);

    Transfer t;
    t.cap = settings_.maxResponseBytes;
    t.cancel = &cancel_;
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    if (body) headers = curl_slist_append(headers, "Content-Type: application/json");
    // Reads carry it too: a server shows a device its own records whole, and only those.
    headers = curl_slist_append(headers, (kSecretHeader + secret_).c_str());
    CURL* c = curl_;
    curl_easy_reset(c);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);  // a redirect could carry the secret elsewhere
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.totalTimeoutMs));
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings_.maxResponseBytes));
    // gzip only: a server that offers brotli would pay its set-up cost on every tiny reply.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "kotamoto");
    if (body) {
      curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method);
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    char errorText[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);

    CURLcode rc = cancel_.load() ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(c);
    curl_slist_free_all(headers);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);

    if (t.overflow || rc == CURLE_FILESIZE_EXCEEDED)
      return Fail(static_cast<int>(status), "reply larger than " + std::to_string(settings_.maxResponseBytes) + " bytes");
    if (rc != CURLE_OK)
      return Fail(0, std::string(curl_easy_strerror(rc)) + (errorText[0] ? std::string(" (") + errorText + ")" : ""));
    if (status != 200) {
      std::string why = "HTTP " + std::to_string(status);
      json reply = json::parse(t.body, nullptr, false);
      if (!reply.is_discarded() && reply.is_object() && reply.contains("error") && reply["error"].is_string())
        why += ": " + reply["error"].get<std::string>().substr(0, 200);
      return Fail(static_cast<int>(status), why);
    }
    json value = json::parse(t.body, nullptr, false);
    if (value.is_discarded()) return Fail(static_cast<int>(status), "malformed reply: not JSON");
    DbResult r;
    r.ok = true;
    r.status = 200;
    r.snapshot = DbSnapshot(path.empty() ? "" : path.back(), std::move(value));
    return r;
  }

  DatabaseSettings settings_;
  std::string base_;
  std::string secret_;
  std::vector<std::string> secrets_;
  CURL* curl_ = nullptr;
  std::atomic<bool> cancel_{false};
};

}  // namespace

std::unique_ptr<DbBackend> MakeRestBackend(const DatabaseSettings& settings, const std::string& secret,
                                           std::string& error) {
  std::string base = settings.url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  bool https = base.rfind("https://", 0) == 0, http = base.rfind("http://", 0) == 0;
  size_t hostStart = https ? 8 : 7;
  if ((!https && !http) || base.size() <= hostStart || base.find_first_of("?# \t\r\n") != std::string::npos) {
    error = "the database address is not an http:// or https:// address";
    return nullptr;
  }
  return std::make_unique<RestBackend>(settings, base, secret);
}

}  // namespace km::online
