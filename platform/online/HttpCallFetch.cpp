// The browser build's exchange: the page's own fetch, run synchronously on the calling worker
// thread (the main thread never calls this), so the workers above read the same as with libcurl.
// The browser keeps to its own rules: TLS, redirects within the page's policy, cross-origin
// requests only where the server allows them.
#include <emscripten/fetch.h>

#include <cstring>

#include "platform/online/HttpCall.h"

namespace km::online {

HttpAnswer Exchange(const HttpCall& call) {
  HttpAnswer answer;
  if (call.cancel && call.cancel->load()) {
    answer.cancelled = true;
    answer.error = "cancelled";
    return answer;
  }
  // The page may not set every header (the agent's name, for one); those it may, it sends.
  std::vector<std::string> parts;
  for (const std::string& h : call.headers) {
    size_t colon = h.find(':');
    if (colon == std::string::npos) continue;
    parts.push_back(h.substr(0, colon));
    size_t value = h.find_first_not_of(' ', colon + 1);
    parts.push_back(value == std::string::npos ? "" : h.substr(value));
  }
  std::vector<const char*> headers;
  for (const std::string& p : parts) headers.push_back(p.c_str());
  headers.push_back(nullptr);

  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strncpy(attr.requestMethod, call.method.c_str(), sizeof(attr.requestMethod) - 1);
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_SYNCHRONOUS | EMSCRIPTEN_FETCH_REPLACE;
  attr.requestHeaders = headers.data();
  attr.timeoutMSecs = static_cast<unsigned long>(call.totalTimeoutMs);
  if (call.body) {
    attr.requestData = call.body->data();
    attr.requestDataSize = call.body->size();
  }
  emscripten_fetch_t* fetch = emscripten_fetch(&attr, call.url.c_str());
  if (!fetch) {
    answer.error = "the browser refused the request";
    return answer;
  }
  answer.status = fetch->status;
  if (fetch->status == 0) {
    // The browser says no more than that no reply came: a refused connection, a timeout or a
    // server that does not allow this page.
    answer.timedOut = std::strstr(fetch->statusText, "imeout") != nullptr;
    answer.error = fetch->statusText[0] ? fetch->statusText : "no reply from the server";
  } else if (fetch->numBytes > call.maxReplyBytes) {
    answer.tooLarge = true;
    answer.error = "reply too large";
  } else {
    answer.body.assign(fetch->data, static_cast<size_t>(fetch->numBytes));
  }
  emscripten_fetch_close(fetch);
  return answer;
}

}  // namespace km::online
