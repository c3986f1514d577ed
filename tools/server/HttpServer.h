#pragma once
// kotamoto-server's HTTP face, over libmicrohttpd in its event-driven mode: a few threads,
// each with its own epoll loop, serve every connection, so an idle or slow client costs a
// socket and a little memory, never a thread. What a slow client cannot do:
//   - take longer than requestDeadline for one request's head and body (or to send the next
//     request on a kept-alive connection): the connection is closed;
//   - send more than maxHeaderBytes of head or more than maxHeaders header lines (431);
//   - send a body over maxBodyBytes (413);
//   - open more than maxConnections at once (further ones wait in the listen backlog, then
//     are refused), or more than maxPerAddress from one address when that is set.
// Handlers run on those threads and should be quick (a database call is).
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct HttpRequest {
  std::string method;
  std::string target;  ///< as it came off the wire: path and query, nothing decoded
  std::string path;    ///< the target without its query, still encoded
  std::string body;
  std::string peer;    ///< the client's address as text
  std::vector<std::pair<std::string, std::string>> headers;

  // "" when absent; names compare without regard to case.
  std::string Header(const std::string& name) const;
  // A query parameter, percent-decoded; "" when absent or malformed.
  std::string Param(const std::string& name) const;
  bool HasParam(const std::string& name) const;
};

struct HttpResponse {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  // Headers this reply carries besides the content type and length (a Retry-After, or the
  // headers a browser page needs): the one place they are added.
  std::vector<std::pair<std::string, std::string>> headers;
};

using HttpHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

class HttpServer {
 public:
  struct Settings {
    std::string host = "127.0.0.1";
    int port = 8787;                  ///< 0: any free port
    int threads = 4;                  ///< event loops (1..64)
    int maxConnections = 16000;       ///< open at once (lowered to what the file limit allows)
    int maxPerAddress = 0;            ///< open at once from one address (0: no cap)
    int backlog = 4096;               ///< connections the kernel holds before they are accepted
    double requestDeadline = 10;      ///< seconds for one request's head and body
    int idleTimeout = 30;             ///< seconds without a byte before a connection is dropped
    size_t maxHeaderBytes = 16 * 1024;
    int maxHeaders = 64;
    size_t maxBodyBytes = 64 * 1024;
  };

  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Routes are tried in the order they were added; the first whose method and path match
  // answers. No match: 404.
  void Route(const std::string& method, std::function<bool(const std::string& path)> matches, HttpHandler handler);
  // Runs on every request before its route: may answer it (status other than 0 stops it).
  std::function<void(const HttpRequest&, HttpResponse&)> admit;
  // Runs on every reply just before it leaves.
  std::function<void(const HttpRequest&, HttpResponse&)> finish;

  // Listens and serves on background threads. False with the reason when it cannot.
  bool Start(const Settings& settings, std::string& error);
  int Port() const;
  // Stops accepting, lets the handlers running now finish, closes every connection.
  void Stop();

  struct Figures {
    int64_t requests = 0;     ///< answered since the start
    int64_t deadlineCuts = 0; ///< connections closed for a request that took too long
    int open = 0;             ///< connections open now
  };
  Figures Counts() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Raises this process's limit of open files to the most it may have; returns the limit now.
int RaiseOpenFileLimit();
