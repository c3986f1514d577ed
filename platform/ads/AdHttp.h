#pragma once
// The ad network's line to the game server: requests run one after another on a worker thread
// (platform/online/HttpCall.h), and their replies wait in a queue until the main thread collects
// them, so nothing the game touches is ever changed off the main thread and no frame waits for
// the network.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace km::ads {

struct HttpReply {
  long status = 0;      // 0 when no reply came
  std::string body;
  std::string error;    // transport failure; empty when a reply came
  bool timedOut = false;
  bool tooLarge = false;
};

class AdHttp {
 public:
  static constexpr size_t kMaxReplyBytes = 4u << 20;  // a creative is a picture of a few hundred KB

  AdHttp();
  ~AdHttp();  // abandons what is still queued, aborts the request in flight
  AdHttp(const AdHttp&) = delete;
  AdHttp& operator=(const AdHttp&) = delete;

  using Done = std::function<void(const HttpReply&)>;
  // `done` runs on the main thread from Collect(); pass none for fire-and-forget requests.
  void Get(std::string url, float timeoutSeconds, Done done);
  void Post(std::string url, std::string jsonBody, float timeoutSeconds, Done done);
  // Runs the completions of finished requests. Main thread only.
  void Collect();
  bool Idle() const;

 private:
  struct Request {
    std::string method, url, body;
    float timeout = 5;
    Done done;
  };
  void Enqueue(Request request);
  void Run();
  static HttpReply Perform(const Request& r, const std::atomic<bool>& stop);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Request> queue_;
  std::vector<std::pair<Done, HttpReply>> finished_;
  int inFlight_ = 0;
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

}  // namespace km::ads
