#pragma once
// One blocking HTTP exchange, for the workers that talk to servers (the online database, the ad
// network). The desktop and phone builds send it with libcurl; the browser build with the page's
// own fetch, which also keeps to the page's rules on where it may connect.
#include <atomic>
#include <string>
#include <vector>

namespace km::online {

struct HttpCall {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  const std::string* body = nullptr;
  long connectTimeoutMs = 5000;
  long totalTimeoutMs = 10000;
  size_t maxReplyBytes = 1u << 20;
  bool followRedirects = false;
  const std::atomic<bool>* cancel = nullptr;  // checked while the exchange runs
};

struct HttpAnswer {
  long status = 0;  // 0 when no reply came
  std::string body;
  std::string error;  // transport failure; empty when a reply came
  bool timedOut = false;
  bool tooLarge = false;
  bool cancelled = false;
};

// Runs on the calling (worker) thread until the reply, a failure or the timeout.
HttpAnswer Exchange(const HttpCall& call);

}  // namespace km::online
