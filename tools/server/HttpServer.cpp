/*
 * Runs an HTTP server on libmicrohttpd's epoll threads and turns its callbacks into calls of
 * registered handlers. For a request, OnRequestLine makes an Exchange, OnRequest fills it over
 * several calls and passes an HttpRequest to Answer, Send queues the result, and OnCompleted frees
 * the Exchange. Beside that, each connection has a Link, shared under linksMutex with one keeper
 * thread that shuts down sockets whose request is overdue. Routes and the admit and finish hooks
 * are read without a lock, so they must be set before Start.
 */
#include "tools/server/HttpServer.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "platform/core/Log.h"
#include "platform/online/DbPath.h"

namespace {

using Clock = std::chrono::steady_clock;

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// One connection, as the deadline keeper sees it. A request is "waiting" from the moment the
// connection opens or its last reply went, until its head and body are in.
struct Link {
  int fd = -1;
  // When waiting was last set: the deadline counts from here while waiting is true.
  Clock::time_point since;
  bool waiting = true;
  // Set once the keeper has shut the socket, so later passes do not cut and count it again before
  // the event loop closes it.
  bool cut = false;
};

// One request, from its first line to its reply.
struct Exchange {
  std::string target;
  std::string body;
  // Tells OnRequest's first call, which has only the head, from the later ones.
  bool started = false;
  bool tooLarge = false;
};

// Gives an empty text when the address is unknown or of neither IP family.
std::string PeerOf(MHD_Connection* c) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr) return "";
  char text[INET6_ADDRSTRLEN] = {0};
  const sockaddr* a = info->client_addr;
  if (a->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
  else if (a->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
  return text;
}

}  // namespace

std::string HttpRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (SameName(key, name.c_str())) return value;
  return "";
}

// Param gives an empty text both for an absent name and for an empty value, so this is how a
// caller tells the two apart.
bool HttpRequest::HasParam(const std::string& name) const {
  size_t q = target.find('?');
  if (q == std::string::npos) return false;
  std::string query = target.substr(q + 1);
  size_t start = 0;
  while (start <= query.size()) {
    size_t amp = query.find('&', start);
    std::string pair = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    std::string key;
    if (km::online::PercentDecode(pair.substr(0, pair.find('=')), key) && key == name) return true;
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return false;
}

// Pairs are split first and decoded after, so an escaped '&' or '=' stays inside its part. In
// "format=rewarded&device=x" the first '&' is at 15, start becomes 16, and the pair "device=x"
// gives "x". The first matching name decides: a missing '=' or a value that does not decode gives
// an empty text.
std::string HttpRequest::Param(const std::string& name) const {
  size_t q = target.find('?');
  if (q == std::string::npos) return "";
  std::string query = target.substr(q + 1);
  size_t start = 0;
  while (start <= query.size()) {
    size_t amp = query.find('&', start);
    std::string pair = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    size_t eq = pair.find('=');
    std::string key, value;
    if (km::online::PercentDecode(pair.substr(0, eq), key) && key == name)
      return eq != std::string::npos && km::online::PercentDecode(pair.substr(eq + 1), value) ? value : "";
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return "";
}

struct HttpServer::Impl {
  struct RouteEntry {
    std::string method;
    std::function<bool(const std::string&)> matches;
    HttpHandler handler;
  };
  std::vector<RouteEntry> routes;
  HttpServer* owner = nullptr;
  Settings settings;
  MHD_Daemon* daemon = nullptr;
  int port = 0;

  std::mutex linksMutex;
  // Does not own its pointers: OnConnection makes and deletes each Link, and takes it out of this
  // set before deleting it. Once a Link is in the set, its fields are read and changed under
  // linksMutex.
  std::unordered_set<Link*> links;
  std::atomic<int64_t> requests{0}, deadlineCuts{0};

  std::mutex keeperMutex;
  std::condition_variable keeperWake;
  // Guarded by keeperMutex, so that the change made in Stop cannot slip between the keeper's test
  // and its sleep.
  bool stopping = false;
  std::thread keeper;

  // --- connections --------------------------------------------------------------------------

  static void OnConnection(void* cls, MHD_Connection* c, void** socketContext, MHD_ConnectionNotificationCode code) {
    auto* impl = static_cast<Impl*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      auto* link = new Link;
      const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
      link->fd = info ? info->connect_fd : -1;
      link->since = Clock::now();
      *socketContext = link;
      std::lock_guard<std::mutex> lock(impl->linksMutex);
      impl->links.insert(link);
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
      auto* link = static_cast<Link*>(*socketContext);
      if (!link) return;
      {
        // Taken out before the library closes the socket, so the keeper never shuts a number
        // that has been handed to a new connection meanwhile.
        std::lock_guard<std::mutex> lock(impl->linksMutex);
        impl->links.erase(link);
      }
      delete link;
      *socketContext = nullptr;
    }
  }

  static Link* LinkOf(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<Link*>(info->socket_context) : nullptr;
  }

  // Restarts the clock at each call. After a reply the connection waits again, so one that is kept
  // open but idle also falls under the request deadline.
  void SetWaiting(MHD_Connection* c, bool waiting) {
    if (Link* link = LinkOf(c)) {
      std::lock_guard<std::mutex> lock(linksMutex);
      link->waiting = waiting;
      link->since = Clock::now();
    }
  }

  // Closes connections whose request is overdue: shutting the socket down makes the event loop
  // that owns it see the end of it and close it there, on its own thread.
  void KeepDeadlines() {
    auto limit = std::chrono::duration<double>(settings.requestDeadline);
    std::unique_lock<std::mutex> wait(keeperMutex);
    int64_t seenRequests = 0;
    size_t seenLinks = 0;
    Clock::time_point busyAt{};
    // True at the start, so nothing is trimmed before the first change in activity.
    bool trimmed = true;
    // Wakes every 200 ms for a pass, or early when stopping is set, which ends the loop. With a
    // deadline of 10 s an overdue request is therefore cut after roughly 10 to 10.2 s. keeperMutex
    // is held during a pass, so Stop waits for the pass to end.
    while (!keeperWake.wait_for(wait, std::chrono::milliseconds(200), [&] { return stopping; })) {
      Clock::time_point now = Clock::now();
      std::lock_guard<std::mutex> lock(linksMutex);
      // A burst (of requests or of connections) leaves freed memory in the allocator's pools;
      // once the server has been quiet for a second it goes back to the system, so the process
      // returns to its idle size.
      if (int64_t n = requests.load(); n != seenRequests || links.size() != seenLinks) {
        seenRequests = n;
        seenLinks = links.size();
        busyAt = now;
        trimmed = false;
      } else if (!trimmed && now - busyAt > std::chrono::seconds(1)) {
        malloc_trim(0);
        trimmed = true;
      }
      for (Link* link : links) {
        if (!link->waiting || link->cut || link->fd < 0 || now - link->since < limit) continue;
        ::shutdown(link->fd, SHUT_RDWR);
        link->cut = true;
        deadlineCuts.fetch_add(1);
      }
    }
  }

  // --- requests -----------------------------------------------------------------------------

  static void* OnRequestLine(void*, const char* uri, MHD_Connection*) {
    // The library hands this pointer back as *requestContext in the later callbacks of the same
    // request; OnCompleted deletes it.
    auto* exchange = new Exchange;
    exchange->target = uri ? uri : "";
    return exchange;
  }

  static void OnCompleted(void* cls, MHD_Connection* c, void** requestContext, MHD_RequestTerminationCode) {
    delete static_cast<Exchange*>(*requestContext);
    *requestContext = nullptr;
    static_cast<Impl*>(cls)->SetWaiting(c, true);
  }

  // Keeps the raw path: decoding here would turn %2F into a slash before the key check.
  static size_t KeepEscapes(void*, MHD_Connection*, char* s) { return std::strlen(s); }

  static MHD_Result Send(MHD_Connection* c, const HttpResponse& res) {
    // The body is copied because res is gone before the library has finished sending it.
    MHD_Response* r =
        MHD_create_response_from_buffer(res.body.size(), const_cast<char*>(res.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!r) return MHD_NO;
    if (!res.body.empty() || res.status != 204) MHD_add_response_header(r, "Content-Type", res.contentType.c_str());
    for (const auto& [name, value] : res.headers) MHD_add_response_header(r, name.c_str(), value.c_str());
    MHD_Result ok = MHD_queue_response(c, static_cast<unsigned>(res.status), r);
    // Drops this function's own reference; the queued response keeps another.
    MHD_destroy_response(r);
    return ok;
  }

  // The text of why goes into the JSON unescaped, so it must hold no quotes, backslashes or
  // control characters.
  static HttpResponse Refusal(int status, const std::string& why) {
    HttpResponse res;
    res.status = status;
    res.body = std::string("{\"error\":\"") + why + "\"}";
    return res;
  }

  static MHD_Result Collect(void* cls, MHD_ValueKind, const char* key, const char* value) {
    auto* headers = static_cast<std::vector<std::pair<std::string, std::string>>*>(cls);
    headers->emplace_back(key ? key : "", value ? value : "");
    return MHD_YES;
  }

  // The library calls this several times for one request: first with the head, then for each piece
  // of body, and last with *uploadSize at 0. Returning MHD_YES without queuing a reply asks for
  // the next call; MHD_NO closes the connection.
  static MHD_Result OnRequest(void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                              const char* upload, size_t* uploadSize, void** requestContext) {
    auto* impl = static_cast<Impl*>(cls);
    auto* exchange = static_cast<Exchange*>(*requestContext);
    if (!exchange) return MHD_NO;
    if (!exchange->started) {
      // The head is in.
      exchange->started = true;
      // Without a callback the function just returns the number of headers.
      if (MHD_get_connection_values(c, MHD_HEADER_KIND, nullptr, nullptr) > impl->settings.maxHeaders)
        return Send(c, Refusal(431, "too many header lines"));
      const char* length = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
      // A declared length over the cap is refused before any of the body is stored.
      if (length && std::strtoull(length, nullptr, 10) > impl->settings.maxBodyBytes)
        return Send(c, Refusal(413, "body too large"));
      return MHD_YES;
    }
    if (*uploadSize > 0) {
      // A body without a length that grows past the cap is read on and dropped (the deadline
      // ends one that never stops), then refused.
      if (exchange->body.size() + *uploadSize > impl->settings.maxBodyBytes) {
        exchange->tooLarge = true;
        exchange->body.clear();
        exchange->body.shrink_to_fit();
      }
      // Setting *uploadSize to 0 below tells the library that the whole piece was taken, dropped
      // ones included.
      if (!exchange->tooLarge) exchange->body.append(upload, *uploadSize);
      *uploadSize = 0;
      return MHD_YES;
    }
    if (exchange->tooLarge) return Send(c, Refusal(413, "body too large"));
    // Head and body are in: from here on the deadline is the handler's, not the client's.
    impl->SetWaiting(c, false);
    HttpRequest req;
    req.method = method;
    req.target = exchange->target;
    req.path = url ? url : "";
    req.body = std::move(exchange->body);
    req.peer = PeerOf(c);
    MHD_get_connection_values(c, MHD_HEADER_KIND, &Impl::Collect, &req.headers);
    HttpResponse res = impl->Answer(req);
    impl->requests.fetch_add(1);
    return Send(c, res);
  }

  HttpResponse Answer(const HttpRequest& req) {
    HttpResponse res;
    // Status 0 means not answered yet. The admit hook can settle the request by setting another
    // status, and then no route runs; finish runs after either outcome.
    res.status = 0;
    if (owner->admit) owner->admit(req, res);
    if (res.status == 0) {
      // The 404 stands until a route matches. The first match in order of registration wins, and
      // its handler starts from a fresh response.
      res.status = 404;
      res.body = "{\"error\":\"no such endpoint\"}";
      for (const RouteEntry& route : routes) {
        if (route.method != req.method || !route.matches(req.path)) continue;
        res = HttpResponse{};
        try {
          route.handler(req, res);
        } catch (const std::exception& e) {
          // An exception must not pass into the library's C code. Its text goes to the log, and
          // the client gets a general message in place of whatever the handler had filled in.
          km::LogWarning(std::string("[server] a request failed: ") + e.what());
          res = Refusal(500, "the request failed");
        }
        break;
      }
    }
    if (owner->finish) owner->finish(req, res);
    return res;
  }
};

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) { impl_->owner = this; }

HttpServer::~HttpServer() { Stop(); }

void HttpServer::Route(const std::string& method, std::function<bool(const std::string&)> matches,
                       HttpHandler handler) {
  impl_->routes.push_back({method, std::move(matches), std::move(handler)});
}

bool HttpServer::Start(const Settings& s, std::string& error) {
  Impl& impl = *impl_;
  impl.settings = s;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(s.port));
  if (inet_pton(AF_INET, s.host.c_str(), &addr.sin_addr) != 1) return error = "not an IPv4 address: " + s.host, false;
  // Each connection needs a file; a few are kept for the database and the log.
  int files = RaiseOpenFileLimit();
  // Holds back 64 files but never goes below 16 connections: a limit of 1024 files with 5000
  // connections wanted gives 960.
  int connections = std::max(16, std::min(s.maxConnections, files - 64));
  if (connections < s.maxConnections)
    km::Log(km::Str("[server] at most ", connections, " connections: the open-file limit is ", files));
  unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD;
  // A maxPerAddress of 0 or less becomes 0, which the library reads as no limit. The address
  // option also carries the port and takes precedence over the port argument.
  impl.daemon = MHD_start_daemon(
      flags, static_cast<uint16_t>(s.port), nullptr, nullptr, &Impl::OnRequest, &impl,
      MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&addr),
      MHD_OPTION_THREAD_POOL_SIZE, static_cast<unsigned>(std::clamp(s.threads, 1, 64)),
      MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(connections),
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<unsigned>(std::max(0, s.maxPerAddress)),
      MHD_OPTION_LISTEN_BACKLOG_SIZE, static_cast<unsigned>(std::max(16, s.backlog)),
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(std::max(1, s.idleTimeout)),
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(std::max<size_t>(4096, s.maxHeaderBytes)),
      MHD_OPTION_NOTIFY_CONNECTION, &Impl::OnConnection, &impl,
      MHD_OPTION_NOTIFY_COMPLETED, &Impl::OnCompleted, &impl,
      MHD_OPTION_URI_LOG_CALLBACK, &Impl::OnRequestLine, &impl,
      MHD_OPTION_UNESCAPE_CALLBACK, &Impl::KeepEscapes, &impl,
      MHD_OPTION_END);
  if (!impl.daemon) return error = km::Str("cannot listen on ", s.host, ":", s.port), false;
  const MHD_DaemonInfo* info = MHD_get_daemon_info(impl.daemon, MHD_DAEMON_INFO_BIND_PORT);
  // When port 0 was asked for, the system picks one, and this is where the real number is learnt.
  impl.port = info ? info->port : s.port;
  impl.stopping = false;
  // Started only once the daemon runs, so a failed Start leaves no thread to join.
  impl.keeper = std::thread([&impl] { impl.KeepDeadlines(); });
  return true;
}

int HttpServer::Port() const { return impl_->port; }

// Does nothing when the server is not running, so the destructor can follow an explicit Stop. The
// keeper is joined first; stopping the daemon then closes the remaining connections through
// OnConnection, which still uses the link set and its mutex.
void HttpServer::Stop() {
  Impl& impl = *impl_;
  if (!impl.daemon) return;
  {
    std::lock_guard<std::mutex> lock(impl.keeperMutex);
    impl.stopping = true;
  }
  impl.keeperWake.notify_all();
  if (impl.keeper.joinable()) impl.keeper.join();
  MHD_stop_daemon(impl.daemon);
  impl.daemon = nullptr;
}

HttpServer::Figures HttpServer::Counts() const {
  Figures f;
  f.requests = impl_->requests.load();
  f.deadlineCuts = impl_->deadlineCuts.load();
  std::lock_guard<std::mutex> lock(impl_->linksMutex);
  f.open = static_cast<int>(impl_->links.size());
  return f;
}

// Raises the soft limit to the hard one, which needs no privilege. If the limit cannot be read,
// 1024 is assumed; if it cannot be raised, the present one is returned. The cap of 1000000 keeps
// an unlimited value, which does not fit an int, from overflowing.
int RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur > 1000000 ? 1000000 : static_cast<int>(limit.rlim_cur);
}
