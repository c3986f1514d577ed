// The REST client of the real-time JSON database protocol: GET and PATCH of <base>/<path>.json,
// TLS verified, bounded in time and in reply size, on the Database's worker thread.
#include <atomic>

#include "platform/core/Log.h"
#include "platform/online/Database.h"
#include "platform/online/DbPath.h"
#include "platform/online/HttpCall.h"

namespace km::online {
namespace {

using json = nlohmann::json;

constexpr const char* kSecretHeader = "X-Device-Secret: ";

// Get and Patch build only their own parameters or body; both then pass through Send, which adds
// the credentials, makes the call and redacts the error. Calls block until the answer is in.
class RestBackend final : public DbBackend {
 public:
  RestBackend(DatabaseSettings settings, std::string base, std::string secret)
      : settings_(std::move(settings)), base_(std::move(base)), secret_(std::move(secret)) {
    // Everything a log line must never show.
    secrets_ = {settings_.url, settings_.authToken, secret_, PercentEncode(settings_.authToken)};
    if (size_t at = settings_.url.find('@'), scheme = settings_.url.find("://");
        at != std::string::npos && scheme != std::string::npos && at > scheme) {
      std::string userinfo = settings_.url.substr(scheme + 3, at - scheme - 3);
      secrets_.push_back(userinfo);
      if (size_t colon = userinfo.find(':'); colon != std::string::npos) secrets_.push_back(userinfo.substr(colon + 1));
    }
  }
  // Limits of zero and null bounds are left out. The orderBy child and the bounds travel as JSON
  // text, so a child ts is sent with its quotes, and the number 5 stays distinct from the text
  // "5".
  DbResult Get(const std::vector<std::string>& path, const DbQuery& query) override {
    std::string params;
    if (!query.orderBy.empty()) params += "orderBy=" + PercentEncode(json(query.orderBy).dump());
    if (query.limitToLast > 0) params += std::string(params.empty() ? "" : "&") + "limitToLast=" + std::to_string(query.limitToLast);
    if (query.limitToFirst > 0) params += std::string(params.empty() ? "" : "&") + "limitToFirst=" + std::to_string(query.limitToFirst);
    for (auto [name, bound] : {std::pair{"startAt", &query.startAt}, std::pair{"startAfter", &query.startAfter},
                               std::pair{"endAt", &query.endAt}, std::pair{"endBefore", &query.endBefore}})
      if (!bound->is_null()) params += std::string(params.empty() ? "" : "&") + name + "=" + PercentEncode(bound->dump());
    if (query.count) params += std::string(params.empty() ? "" : "&") + "count=true";
    return Send("GET", path, query, params, nullptr);
  }

  DbResult Patch(const std::vector<std::string>& path, const json& children) override {
    // The replace handler substitutes bytes that are not valid UTF-8, where the default one would
    // throw. Null children stay in the body, since a null is how a merge removes a child.
    std::string body = children.dump(-1, ' ', false, json::error_handler_t::replace);
    return Send("PATCH", path, {}, "", &body);
  }

  // The running call watches this flag through the pointer Send gives it. Nothing clears the flag,
  // so later calls on this object start with it raised too.
  void Cancel() override { cancel_.store(true); }
  const char* Kind() const override { return "online database"; }

 private:
  DbResult Send(const char* method, const std::vector<std::string>& path, const DbQuery& query, std::string params,
               const std::string* body) {
    if (!settings_.authToken.empty())
      params += std::string(params.empty() ? "" : "&") + "auth=" + PercentEncode(settings_.authToken);
    HttpCall call;
    call.method = method;
    call.url = base_ + "/" + EncodePath(path) + ".json" + (params.empty() ? "" : "?" + params);
    call.headers = {"Accept: application/json"};
    if (body) call.headers.push_back("Content-Type: application/json");
    // Reads carry it too: a server shows a device its own records whole, and only those.
    call.headers.push_back(kSecretHeader + secret_);
    call.body = body;
    call.connectTimeoutMs = static_cast<long>(settings_.connectTimeoutMs);
    call.totalTimeoutMs = static_cast<long>(settings_.totalTimeoutMs);
    call.maxReplyBytes = settings_.maxResponseBytes;
    call.followRedirects = false;  // a redirect could carry the secret elsewhere
    call.cancel = &cancel_;
    DbResult r = ReadRestReply(Exchange(call), path, query, settings_.maxResponseBytes);
    // The token is part of the URL, so an error text that quotes the address could reveal it.
    r.error = Redact(r.error, secrets_);
    return r;
  }

  DatabaseSettings settings_;
  std::string base_;
  std::string secret_;
  std::vector<std::string> secrets_;
  std::atomic<bool> cancel_{false};
};

DbResult Failure(int status, const std::string& why) {
  DbResult r;
  r.status = status;
  r.error = why;
  return r;
}

}  // namespace

// Size is checked before the transport error, so an answer with both set is reported as too large.
// A transport error gives status 0. Callers must go by ok, as a 200 with a malformed body fails
// but keeps status 200.
DbResult ReadRestReply(const HttpAnswer& answer, const std::vector<std::string>& path, const DbQuery& query,
                       size_t maxReplyBytes) {
  const int status = static_cast<int>(answer.status);
  if (answer.tooLarge) return Failure(status, "reply larger than " + std::to_string(maxReplyBytes) + " bytes");
  if (!answer.error.empty()) return Failure(0, answer.error);
  if (status != 200) {
    std::string why = "HTTP " + std::to_string(status);
    // Parsing with exceptions off gives a discarded value for a body that is not JSON, such as a
    // proxy's HTML page; the message is then just the status.
    json reply = json::parse(answer.body, nullptr, false);
    if (!reply.is_discarded() && reply.is_object() && reply.contains("error") && reply["error"].is_string())
      why += ": " + reply["error"].get<std::string>().substr(0, 200);
    return Failure(status, why);
  }
  // A body of null is valid JSON and succeeds with a null snapshot, while an empty body fails
  // here.
  json value = json::parse(answer.body, nullptr, false);
  if (value.is_discarded()) return Failure(status, "malformed reply: not JSON");
  DbResult r;
  r.ok = true;
  r.status = 200;
  const std::string key = path.empty() ? "" : path.back();
  if (value.is_object() && (!query.orderBy.empty() || query.limitToFirst > 0 || query.limitToLast > 0)) {
    // The parsed object keeps its keys sorted by name, so the order the query asked for must be
    // worked out again. This has to come before value is moved into the snapshot.
    std::vector<std::string> order = OrderedKeys(value, query);
    r.snapshot = DbSnapshot(key, std::move(value), std::move(order));
  } else {
    r.snapshot = DbSnapshot(key, std::move(value));
  }
  return r;
}

std::unique_ptr<DbBackend> MakeRestBackend(const DatabaseSettings& settings, const std::string& secret,
                                           std::string& error) {
  // Send puts its own slash after the base, so trailing ones are dropped here.
  std::string base = settings.url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  bool https = base.rfind("https://", 0) == 0, http = base.rfind("http://", 0) == 0;
  size_t hostStart = https ? 8 : 7;
  // Send appends the path and its own query to the base, so a "?" or "#" already there would
  // swallow them.
  if ((!https && !http) || base.size() <= hostStart || base.find_first_of("?# \t\r\n") != std::string::npos) {
    error = "the database address is not an http:// or https:// address";
    return nullptr;
  }
  return std::make_unique<RestBackend>(settings, base, secret);
}

}  // namespace km::online
