/*
 * Sends one request through libcurl and turns the outcome into an HttpAnswer. Exchange sets the
 * calling thread's handle up afresh, then blocks in curl_easy_perform, which calls OnData for
 * reply bytes and OnProgress for cancellation. Both reach the call's state through a Transfer on
 * Exchange's stack, and either can end the exchange early.
 */
#include <curl/curl.h>

#include <mutex>

#include "platform/online/HttpCall.h"

namespace km::online {
namespace {

struct Transfer {
  std::string* body;
  size_t cap = 0;
  bool overflow = false;
  const std::atomic<bool>* cancel = nullptr;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // Counts bytes after decompression. With a cap of 1000 and 900 held, a chunk of 200 is dropped
  // whole and the body stays at 900.
  if (t->body->size() + n > t->cap) {
    t->overflow = true;
    return 0;  // ends the transfer
  }
  t->body->append(data, n);
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // A nonzero result makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which Exchange reports as
  // cancelled.
  return t->cancel && t->cancel->load() ? 1 : 0;
}

// One easy handle per worker thread, reused, so connections stay open between requests.
class Handle {
 public:
  Handle() {
    static std::once_flag once;
    // Global set-up must run once, before the first handle, even when several workers start
    // together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    curl_ = curl_easy_init();
  }
  ~Handle() {
    if (curl_) curl_easy_cleanup(curl_);
  }
  CURL* Get() const { return curl_; }

 private:
  CURL* curl_ = nullptr;
};

}  // namespace

HttpAnswer Exchange(const HttpCall& call) {
  HttpAnswer answer;
  thread_local Handle handle;
  CURL* c = handle.Get();
  if (!c) {
    answer.error = "the HTTP client could not be created";
    return answer;
  }
  if (call.cancel && call.cancel->load()) {
    answer.cancelled = true;
    answer.error = curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK);
    return answer;
  }
  Transfer t{&answer.body, call.maxReplyBytes, false, call.cancel};
  curl_slist* headers = nullptr;
  for (const std::string& h : call.headers) headers = curl_slist_append(headers, h.c_str());
  // Clears the previous call's options, among them pointers into its finished stack frame, but
  // keeps open connections.
  curl_easy_reset(c);
  curl_easy_setopt(c, CURLOPT_URL, call.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, call.followRedirects ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, call.connectTimeoutMs);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, call.totalTimeoutMs);
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(call.maxReplyBytes));
  // gzip only: a server that offers brotli would pay its set-up cost on every tiny reply.
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // Without this libcurl never calls OnProgress.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "kotamoto");
  if (call.body) {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, call.method.c_str());
    // libcurl does not copy the body, so it must outlive the transfer. This option alone would
    // send POST, hence the method set above.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, call.body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body->size()));
  }
  char errorText[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);

  CURLcode rc = curl_easy_perform(c);
  curl_slist_free_all(headers);
  // Read even after a failure: a reply cut off at the cap can carry status 200 along with an
  // error.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  // A stop by OnData arrives as a plain write error, so the flag tells it apart.
  answer.tooLarge = t.overflow || rc == CURLE_FILESIZE_EXCEEDED;
  if (rc != CURLE_OK) {
    answer.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
    answer.cancelled = rc == CURLE_ABORTED_BY_CALLBACK;
    answer.error = std::string(curl_easy_strerror(rc)) + (errorText[0] ? std::string(" (") + errorText + ")" : "");
  }
  return answer;
}

}  // namespace km::online
