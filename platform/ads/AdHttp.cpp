/*
 * Carries requests to a single worker thread and brings the replies back. Get and Post queue a
 * request, Run performs the oldest one without holding the lock, and Collect calls the
 * completions. mutex_ guards both queues and inFlight_, while stop_ is atomic because a running
 * exchange reads it outside the lock.
 */
#include "platform/ads/AdHttp.h"

#include "platform/online/HttpCall.h"

namespace km::ads {

AdHttp::AdHttp() {
  worker_ = std::thread([this] { Run(); });
}

AdHttp::~AdHttp() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so the worker cannot test stop_, miss the notification and then sleep
    // for good, which would hang the join.
    stop_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  worker_.join();
}

void AdHttp::Get(std::string url, float timeoutSeconds, Done done) {
  Enqueue({"GET", std::move(url), "", timeoutSeconds, std::move(done)});
}

void AdHttp::Post(std::string url, std::string jsonBody, float timeoutSeconds, Done done) {
  Enqueue({"POST", std::move(url), std::move(jsonBody), timeoutSeconds, std::move(done)});
}

void AdHttp::Enqueue(Request request) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(request));
    ++inFlight_;
  }
  wake_.notify_one();
}

void AdHttp::Collect() {
  std::vector<std::pair<Done, HttpReply>> ready;
  {
    std::lock_guard lock(mutex_);
    // Taken out under the lock but called without it: a completion that starts another request
    // locks mutex_ again and would deadlock.
    ready.swap(finished_);
  }
  for (auto& [done, reply] : ready)
    if (done) done(reply);
}

bool AdHttp::Idle() const {
  std::lock_guard lock(mutex_);
  return inFlight_ == 0 && finished_.empty();
}

void AdHttp::Run() {
  while (true) {
    Request request;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      request = std::move(queue_.front());
      queue_.pop_front();
    }
    HttpReply reply = Perform(request, stop_);
    std::lock_guard lock(mutex_);
    // The count drops and the reply is stored under one lock, so Idle cannot report true between
    // the two.
    --inFlight_;
    finished_.emplace_back(std::move(request.done), std::move(reply));
  }
}

HttpReply AdHttp::Perform(const Request& r, const std::atomic<bool>& stop) {
  online::HttpCall call;
  call.method = r.method;
  call.url = r.url;
  if (r.method == "POST") {
    call.headers = {"Content-Type: application/json"};
    call.body = &r.body;
  }
  call.connectTimeoutMs = call.totalTimeoutMs = static_cast<long>(r.timeout * 1000);
  call.maxReplyBytes = kMaxReplyBytes;
  call.cancel = &stop;
  online::HttpAnswer answer = online::Exchange(call);
  HttpReply reply;
  if (answer.error.empty() && !answer.tooLarge) {
    reply.status = answer.status;
    reply.body = std::move(answer.body);
  } else {
    reply.timedOut = answer.timedOut;
    reply.tooLarge = answer.tooLarge;
    reply.error = reply.tooLarge ? "the reply is larger than allowed" : answer.error;
  }
  return reply;
}

}  // namespace km::ads
