// kotamoto-server: serves the game's online database (the real-time JSON database protocol:
// GET and PATCH of /node/key.json) over HTTP. Listens on loopback unless --public is given;
// stores in a SQLite file, or in PostgreSQL with --postgres so that several servers can share
// one database. With --stats URL it prints a running server's figures instead.
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "platform/core/Log.h"
#include "platform/online/Database.h"
#include "platform/online/DbService.h"
#include "platform/online/HttpCall.h"
#include "platform/online/MainThread.h"
#include "platform/online/RecordStore.h"
#include "platform/online/Secret.h"
#include "tools/server/PostgresRecordStore.h"
#include "tools/server/RouteGroups.h"

namespace {

// ParseArgs overwrites these defaults and main reads the result. An empty postgresUrl, portFile,
// statsUrl or trustedProxy means that feature is off. kUsage repeats the defaults as text, so
// change both together.
struct Options {
  std::string sqlitePath = "kotamoto-online.db";
  std::string postgresUrl;
  std::string portFile;
  std::string statsUrl;
  std::string trustedProxy;
  HttpServer::Settings http = [] {
    HttpServer::Settings s;
    // --threads accepts only 1 to 64, so 0 can only mean unset. main then takes 4 for SQLite, or
    // the processor count held between 4 and 16 for PostgreSQL: 2 processors give 4, 32 give 16.
    s.threads = 0;  // one per processor unless --threads says
    return s;
  }();
  // The bursts follow the factors ParseArgs applies to the flags, 2 for an address and 3 for a
  // device, so passing --device-rate 10 gives the same as the default.
  RequestLimits::Rate perAddress{200, 400};
  RequestLimits::Rate perDevice{10, 30};
};

const char* kUsage =
    "usage: kotamoto-server [options]\n"
    "  --port N              port to listen on (default 8787; 0 picks a free one)\n"
    "  --public              listen on every network interface, not only on this machine\n"
    "  --host ADDRESS        listen on this address (default 127.0.0.1)\n"
    "  --db FILE             SQLite file of the records (default kotamoto-online.db)\n"
    "  --postgres URL        store in PostgreSQL instead (also KOTAMOTO_POSTGRES_URL, which keeps\n"
    "                        a password out of the process list)\n"
    "  --threads N           event loops answering requests, one database connection each (default:\n"
    "                        4 on SQLite, one per processor from 4 to 16 on PostgreSQL)\n"
    "  --max-connections N   connections open at once (default 16000, within the open-file limit)\n"
    "  --max-per-address N   connections open at once from one address (default 0: no cap)\n"
    "  --address-rate N      requests a second from one address, bursts of twice that (default 200; 0: off)\n"
    "  --device-rate N       requests a second from one device, bursts of three times that (default 10; 0: off)\n"
    "  --request-deadline S  seconds a client has for a request's head and body (default 10)\n"
    "  --trust-proxy ADDRESS a proxy in front: its requests count against the address it names last\n"
    "                        in X-Forwarded-For\n"
    "  --port-file FILE      write the port listened on to FILE once listening\n"
    "  --stats URL           print the figures of the server at URL and stop\n"
    "environment: KOTAMOTO_OPERATOR_TOKEN (the operator's credential: reads the analytics events and\n"
    "  whole records, and the figures), KOTAMOTO_ADS_DIR (folder of ad creatives to serve),\n"
    "  KOTAMOTO_ADS_DB (SQLite file the ad impressions are counted in, default kotamoto-ads.db)\n";

// Works through the arguments from left to right, so a repeated flag keeps its last value. At the
// first bad one it returns false with error set, and o may then be partly filled in.
bool ParseArgs(int argc, char** argv, Options& o, std::string& error) {
  // Read before the flags, so --postgres wins over the environment.
  if (const char* url = std::getenv("KOTAMOTO_POSTGRES_URL"); url && *url) o.postgresUrl = url;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    // Moves i on to the value, so the loop continues with the next flag. The comma expression sets
    // error and yields false.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return error = flag + " needs a value", false;
      out = argv[++i];
      return true;
    };
    auto number = [&](auto& out, long lo, long hi) {
      std::string text;
      if (!value(text)) return false;
      char* end = nullptr;
      long n = std::strtol(text.c_str(), &end, 10);
      // *end must be the terminator, which turns away 80x. The empty text needs its own test, as
      // it ends there too. strtol clamps a number too big for a long, which then fails the range
      // check, and the cast comes only after that check.
      if (text.empty() || *end || n < lo || n > hi) return error = flag + " needs a number from " +
                                                                   std::to_string(lo) + " to " + std::to_string(hi),
                                                           false;
      out = static_cast<std::remove_reference_t<decltype(out)>>(n);
      return true;
    };
    auto rate = [&](RequestLimits::Rate& out, double burstFactor) {
      int n = 0;
      if (!number(n, 0, 1000000)) return false;
      // --device-rate 20 becomes 20 a second with a burst of 60. A rate of 0 switches the limit
      // off, since Take lets everything through at 0.
      out = {static_cast<double>(n), n * burstFactor};
      return true;
    };
    bool ok = true;
    if (flag == "--port") ok = number(o.http.port, 0, 65535);
    else if (flag == "--public") o.http.host = "0.0.0.0";
    else if (flag == "--host") ok = value(o.http.host);
    else if (flag == "--db") ok = value(o.sqlitePath);
    else if (flag == "--postgres") ok = value(o.postgresUrl);
    else if (flag == "--threads") ok = number(o.http.threads, 1, 64);
    else if (flag == "--max-connections") ok = number(o.http.maxConnections, 16, 1000000);
    else if (flag == "--max-per-address") ok = number(o.http.maxPerAddress, 0, 1000000);
    else if (flag == "--address-rate") ok = rate(o.perAddress, 2);
    else if (flag == "--device-rate") ok = rate(o.perDevice, 3);
    else if (flag == "--request-deadline") ok = number(o.http.requestDeadline, 1, 600);
    else if (flag == "--trust-proxy") ok = value(o.trustedProxy);
    else if (flag == "--port-file") ok = value(o.portFile);
    else if (flag == "--stats") ok = value(o.statsUrl);
    else if (flag == "--help" || flag == "-h") {
      std::cout << kUsage;
      std::exit(0);
    } else {
      error = "unknown option " + flag;
      return false;
    }
    if (!ok) return false;
  }
  return true;
}

bool WritePortFile(const std::string& file, int port) {
  // Written whole under another name first, so a reader never sees half a number.
  std::string temp = file + ".tmp";
  {
    // The enclosing block closes the stream, and so writes out its buffer, before the rename puts
    // the file in place.
    std::ofstream out(temp);
    out << port << "\n";
    if (!out) return false;
  }
  std::error_code ec;
  // The temporary name is in the same folder, so the rename stays within one file system and can
  // replace the file of an earlier run. A failure comes back in ec instead of being thrown.
  std::filesystem::rename(temp, file, ec);
  return !ec;
}

// --stats: the figures of a running server, for a person at a terminal.
int PrintStats(const std::string& url) {
  const char* token = std::getenv("KOTAMOTO_OPERATOR_TOKEN");
  // Exit code 2 matches the one for bad arguments; 1 means the server gave no usable figures.
  if (!token || !*token) {
    std::cerr << "kotamoto-server: --stats needs the operator's credential in KOTAMOTO_OPERATOR_TOKEN\n";
    return 2;
  }
  km::online::HttpCall call;
  std::string base = url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // Trailing slashes were cut from base, so a URL ending in one does not lead to a double slash
  // here.
  call.url = base + "/ops/v1/stats";
  call.headers = {std::string("Authorization: Bearer ") + token};
  km::online::HttpAnswer answer = km::online::Exchange(call);
  // With exceptions off, a body that isn't JSON, or an empty one after a failed connection, parses
  // to a discarded value. That is not an object, so the test below catches it.
  nlohmann::json stats = nlohmann::json::parse(answer.body, nullptr, false);
  if (answer.status != 200 || !stats.is_object()) {
    std::cerr << "kotamoto-server: no figures from " << base << " ("
              << (answer.error.empty() ? "HTTP " + std::to_string(answer.status) : answer.error) << ")\n";
    return 1;
  }
  std::cout << "players             " << stats.value("players", 0) << "\n"
            << "requests per second " << std::fixed << std::setprecision(1) << stats.value("requestsPerSecond", 0.0)
            << " (last 10 s)\n"
            << "requests            " << stats.value("requests", 0) << ", refused " << stats.value("refused", 0)
            << ", cut at the deadline " << stats.value("deadlineCuts", 0) << ", failures " << stats.value("failures", 0)
            << "\nconnections open    " << stats.value("connections", 0) << "\n"
            << "track  riders  races uploaded since the start\n";
  for (int track = 1; track <= km::online::kLeaderboardTracks; ++track) {
    // JSON object keys are text, so track 3 is looked up under "3". A track with no entry in the
    // object prints 0.
    std::string t = std::to_string(track);
    std::cout << std::setw(5) << track << std::setw(8) << stats["ridersPerTrack"].value(t, 0) << std::setw(8)
              << stats["racesUploaded"].value(t, 0) << "\n";
  }
  return 0;
}

// Who a request counts against: the client, or the client a trusted proxy names.
std::string ClientAddress(const HttpRequest& req, const std::string& trustedProxy) {
  // The header is read only on connections coming from the named proxy. Any client can send one,
  // so from other peers it is ignored.
  if (trustedProxy.empty() || req.peer != trustedProxy) return req.peer;
  std::string forwarded = req.Header("X-Forwarded-For");
  // A proxy appends the address it saw, so only the last entry is the proxy's own word: "a, b"
  // yields b. Earlier entries may have come with the client's request.
  size_t comma = forwarded.rfind(',');
  std::string last = comma == std::string::npos ? forwarded : forwarded.substr(comma + 1);
  while (!last.empty() && last.front() == ' ') last.erase(0, 1);
  // Without a usable entry the request counts against the proxy's own address.
  return last.empty() ? req.peer : last;
}

}  // namespace

void RegisterAllRoutes(HttpServer& server, ServerContext& context) {
  RegisterDatabaseRoutes(server, context);
  RegisterAdsRoutes(server, context);
  RegisterOperatorRoutes(server, context);
  RegisterCorsRoutes(server, context);
}

// Settles the options, opens the store, builds the service, limits and routes on top of it, starts
// the server and then sleeps until a stop signal. Everything lives on this stack, and locals are
// destroyed in reverse order, so the store must stay declared before whatever uses it. Returns 2
// for bad usage and 1 when a store, the port or the port file fails.
int main(int argc, char** argv) {
  Options o;
  std::string error;
  if (!ParseArgs(argc, argv, o, error)) {
    std::cerr << "kotamoto-server: " << error << "\n" << kUsage;
    return 2;
  }
  // Comes before the signals are blocked and a store is opened, so a stats run can still be
  // interrupted and touches no database.
  if (!o.statsUrl.empty()) return PrintStats(o.statsUrl);

  // SIGINT and SIGTERM are taken by one thread that stops the server, so a stop always lets
  // the requests in flight finish and the stores close cleanly.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // New threads inherit this mask, so it must be set before the store or the server can start any.
  // Otherwise a signal could land on one of them and end the process instead of waiting for
  // sigwait.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a connection the client has closed would otherwise kill the process; now the write
  // just returns an error.
  signal(SIGPIPE, SIG_IGN);

  // SQLite takes one writer at a time, so more loops only queue on it; PostgreSQL works on as
  // many requests at once as it has connections.
  if (o.http.threads == 0)
    o.http.threads = o.postgresUrl.empty() ? 4 : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 4, 16);
  km::online::SetWorkerWarningsDirect(true);
  std::unique_ptr<km::online::RecordStore> store;
  try {
    if (!o.postgresUrl.empty()) {
      // One connection per event loop, so the thread count must be settled before the store is
      // made.
      store = std::make_unique<PostgresRecordStore>(o.postgresUrl, o.http.threads);
      km::Log("[server] storing in PostgreSQL");  // the URL may hold a password: never logged
    } else {
      store = std::make_unique<km::online::SqliteRecordStore>(o.sqlitePath, o.http.threads);
      km::Log("[server] storing in " + o.sqlitePath);
    }
  } catch (const km::online::StoreError& e) {
    // The store's own message may name a host and port: fine for the operator's terminal.
    std::cerr << "kotamoto-server: " << km::online::Redact(e.what(), {o.postgresUrl}) << "\n";
    return 1;
  }
  km::online::DbService db(*store);
  // The HTTP side takes its body limit from the database service, so the two agree.
  o.http.maxBodyBytes = db.GetLimits().maxBodyBytes;
  // The operator's credential comes from the environment only: never from code, a flag (the
  // process list shows flags) or the log.
  if (const char* token = std::getenv("KOTAMOTO_OPERATOR_TOKEN"); token && *token) db.SetOperatorToken(token);
  else km::Log("[server] no KOTAMOTO_OPERATOR_TOKEN: the analytics events and device identifiers are readable by nobody");
  FailureLog failures;
  RequestLimits limits(o.perAddress, o.perDevice);
  HttpServer http;
  // Keeps references only, apart from its own counters, so the objects named here must outlive
  // every handler that uses it.
  ServerContext context{*store, db, failures, limits, http};

  http.admit = [&context, proxy = o.trustedProxy](const HttpRequest& req, HttpResponse& res) {
    // Counted before the limits are checked, so refused requests are part of the rate too.
    context.rate.Count();
    std::string secret = req.Header("X-Device-Secret");
    // The limits table is keyed by a digest, so it never holds the secret itself. An absent header
    // stays an empty string, which skips the device limit; hashing it would put all such clients
    // in one bucket.
    std::string device = secret.empty() ? "" : km::online::Sha256Hex(secret);
    if (std::string why = context.limits.Admit(ClientAddress(req, proxy), device); !why.empty()) {
      SendError(res, 429, why);
      // A limit that is on allows at least 1 a second, so an empty bucket gains a token within
      // that second.
      res.headers.emplace_back("Retry-After", "1");
    }
  };
  RegisterAllRoutes(http, context);

  // The admit hook and the routes are in place by now, because requests can arrive as soon as this
  // succeeds.
  if (!http.Start(o.http, error)) {
    std::cerr << "kotamoto-server: " << error << "\n";
    return 1;
  }
  // Asked of the server, not taken from the options, because port 0 lets the system choose one.
  int port = http.Port();
  if (!o.portFile.empty() && !WritePortFile(o.portFile, port)) {
    std::cerr << "kotamoto-server: cannot write " << o.portFile << "\n";
    return 1;
  }
  km::Log(km::Str("[server] listening on ", o.http.host, ":", port,
                  o.http.host == "127.0.0.1" ? " (this machine only)" : ""));

  int sig = 0;
  // A signal that came during start-up is still pending because of the mask, so this returns at
  // once for it.
  sigwait(&stopSignals, &sig);
  // Must run before main returns, while the context, service and store that the handlers use still
  // exist.
  http.Stop();
  km::Log("[server] stopped");
  return 0;
}
