/*
 * Carries requests from the calling thread to a single libcurl worker and brings the replies back.
 * Get and Post queue a Request, Run takes them in order and performs each one outside the lock,
 * and Collect hands the replies to their callbacks. mutex_ guards the queue, the finished list and
 * the in-flight count; stop_ is atomic besides, because curl's progress callback reads it without
 * the lock.
 */
#include "platform/ads/AdHttp.h"

#include <curl/curl.h>

namespace km::ads {
namespace {

struct Sink {
  std::string* body;
  bool tooLarge = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  // Tested before appending, so the body never outgrows the limit; a reply of exactly
  // kMaxReplyBytes still passes.
  if (sink->body->size() + n > AdHttp::kMaxReplyBytes) {
    sink->tooLarge = true;
    return 0;  // makes curl stop with a write error
  }
  sink->body->append(data, n);
  return n;
}

// A nonzero result makes curl abort the transfer, so the destructor's join need not wait out the
// timeout.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

}  // namespace

AdHttp::AdHttp() {
  static std::once_flag curlReady;
  std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  worker_ = std::thread([this] { Run(); });
}

AdHttp::~AdHttp() {
  {
    // Setting stop_ under the lock keeps the worker from missing the wake-up between testing its
    // condition and falling asleep.
    std::lock_guard lock(mutex_);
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
    // Counts requests both queued and being performed.
    ++inFlight_;
  }
  wake_.notify_one();
}

void AdHttp::Collect() {
  std::vector<std::pair<Done, HttpReply>> ready;
  {
    std::lock_guard lock(mutex_);
    ready.swap(finished_);
  }
  // Run after the lock is released: a callback that calls Get or Post locks mutex_ again.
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
    // Done under the same lock as the append, so Idle cannot see a request that is neither in
    // flight nor finished.
    --inFlight_;
    finished_.emplace_back(std::move(request.done), std::move(reply));
  }
}

HttpReply AdHttp::Perform(const Request& r, const std::atomic<bool>& stop) {
  HttpReply reply;
  CURL* curl = curl_easy_init();
  if (!curl) {
    reply.error = "the HTTP client could not start";
    return reply;
  }
  Sink sink{&reply.body};
  char errorText[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  curl_easy_setopt(curl, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Limits the whole transfer, in milliseconds: 2.5 s becomes 2500. To curl a 0 here means no
  // limit.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(r.timeout * 1000));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.timeout * 1000));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stop);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  if (r.method == "POST") {
    headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // curl keeps this pointer without copying the text, so the request must outlive the perform
    // call.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(r.body.size()));
  }
  CURLcode result = curl_easy_perform(curl);
  // Any HTTP answer counts as success here: a 404 leaves error empty and is for the callback to
  // judge by its status.
  if (result == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  } else {
    reply.timedOut = result == CURLE_OPERATION_TIMEDOUT;
    reply.tooLarge = sink.tooLarge;
    reply.error = reply.tooLarge ? "the reply is larger than allowed"
                                 : (errorText[0] ? errorText : curl_easy_strerror(result));
    // Drops whatever part arrived before the failure.
    reply.body.clear();
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return reply;
}

}  // namespace km::ads
