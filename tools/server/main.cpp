// kotamoto-server: serves the game's online database (the real-time JSON database protocol:
// GET and PATCH of /node/key.json) over HTTP. Listens on loopback unless --public is given;
// stores in a SQLite file, or in PostgreSQL with --postgres so that several servers can share
// one database.
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "platform/core/Log.h"
#include "platform/online/DbService.h"
#include "platform/online/MainThread.h"
#include "platform/online/RecordStore.h"
#include "tools/server/PostgresRecordStore.h"
#include "tools/server/RouteGroups.h"

namespace {

struct Options {
  std::string host = "127.0.0.1";
  int port = 8787;
  std::string sqlitePath = "kotamoto-online.db";
  std::string postgresUrl;
  std::string portFile;
  int threads = 16;
};

const char* kUsage =
    "usage: kotamoto-server [options]\n"
    "  --port N            port to listen on (default 8787; 0 picks a free one)\n"
    "  --public            listen on every network interface, not only on this machine\n"
    "  --host ADDRESS      listen on this address (default 127.0.0.1)\n"
    "  --db FILE           SQLite file of the records (default kotamoto-online.db)\n"
    "  --postgres URL      store in PostgreSQL instead (also KOTAMOTO_POSTGRES_URL, which keeps\n"
    "                      a password out of the process list)\n"
    "  --threads N         request threads (default 16)\n"
    "  --port-file FILE    write the port listened on to FILE once listening\n"
    "environment: KOTAMOTO_ADS_DIR (folder of ad creatives to serve), KOTAMOTO_ADS_DB (SQLite file\n"
    "  the ad impressions are counted in, default kotamoto-ads.db)\n";

bool ParseArgs(int argc, char** argv, Options& o, std::string& error) {
  if (const char* url = std::getenv("KOTAMOTO_POSTGRES_URL"); url && *url) o.postgresUrl = url;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return error = flag + " needs a value", false;
      out = argv[++i];
      return true;
    };
    auto number = [&](int& out, int lo, int hi) {
      std::string text;
      if (!value(text)) return false;
      char* end = nullptr;
      long n = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || *end || n < lo || n > hi) return error = flag + " needs a number from " +
                                                                   std::to_string(lo) + " to " + std::to_string(hi),
                                                           false;
      out = static_cast<int>(n);
      return true;
    };
    if (flag == "--port") {
      if (!number(o.port, 0, 65535)) return false;
    } else if (flag == "--public") {
      o.host = "0.0.0.0";
    } else if (flag == "--host") {
      if (!value(o.host)) return false;
    } else if (flag == "--db") {
      if (!value(o.sqlitePath)) return false;
    } else if (flag == "--postgres") {
      if (!value(o.postgresUrl)) return false;
    } else if (flag == "--threads") {
      if (!number(o.threads, 1, 512)) return false;
    } else if (flag == "--port-file") {
      if (!value(o.portFile)) return false;
    } else if (flag == "--help" || flag == "-h") {
      std::cout << kUsage;
      std::exit(0);
    } else {
      error = "unknown option " + flag;
      return false;
    }
  }
  return true;
}

bool WritePortFile(const std::string& file, int port) {
  // Written whole under another name first, so a reader never sees half a number.
  std::string temp = file + ".tmp";
  {
    std::ofstream out(temp);
    out << port << "\n";
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, file, ec);
  return !ec;
}

}  // namespace

void RegisterAllRoutes(httplib::Server& server, ServerContext& context) {
  RegisterDatabaseRoutes(server, context);
  RegisterAdsRoutes(server, context);
  RegisterCorsRoutes(server, context);
}

int main(int argc, char** argv) {
  Options o;
  std::string error;
  if (!ParseArgs(argc, argv, o, error)) {
    std::cerr << "kotamoto-server: " << error << "\n" << kUsage;
    return 2;
  }

  // SIGINT and SIGTERM are taken by one thread that stops the server, so a stop always lets
  // the requests in flight finish and the stores close cleanly.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  km::online::SetWorkerWarningsDirect(true);
  std::unique_ptr<km::online::RecordStore> store;
  try {
    if (!o.postgresUrl.empty()) {
      store = std::make_unique<PostgresRecordStore>(o.postgresUrl, o.threads);
      km::Log("[server] storing in PostgreSQL");  // the URL may hold a password: never logged
    } else {
      store = std::make_unique<km::online::SqliteRecordStore>(o.sqlitePath, o.threads);
      km::Log("[server] storing in " + o.sqlitePath);
    }
  } catch (const km::online::StoreError& e) {
    std::cerr << "kotamoto-server: " << e.what() << "\n";
    return 1;
  }
  km::online::DbService db(*store);
  ServerContext context{*store, db};

  httplib::Server server;
  int threads = o.threads;
  server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  server.set_payload_max_length(db.GetLimits().maxBodyBytes);
  server.set_read_timeout(5, 0);
  server.set_write_timeout(5, 0);
  // Short idle keep-alive: an idle connection holds a request thread while it waits.
  server.set_keep_alive_timeout(1);
  server.set_keep_alive_max_count(1000);
  // Replies go out as headers then body; without this a kept-alive connection waits on the
  // peer's delayed acknowledgement between them.
  server.set_tcp_nodelay(true);
  RegisterAllRoutes(server, context);

  int port = o.port;
  if (port == 0) {
    port = server.bind_to_any_port(o.host);
  } else if (!server.bind_to_port(o.host, port)) {
    port = -1;
  }
  if (port <= 0) {
    std::cerr << "kotamoto-server: cannot listen on " << o.host << ":" << o.port << "\n";
    return 1;
  }
  if (!o.portFile.empty() && !WritePortFile(o.portFile, port)) {
    std::cerr << "kotamoto-server: cannot write " << o.portFile << "\n";
    return 1;
  }
  km::Log(km::Str("[server] listening on ", o.host, ":", port, o.host == "127.0.0.1" ? " (this machine only)" : ""));

  std::thread stopper([&server, stopSignals] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    server.stop();
  });
  stopper.detach();
  server.listen_after_bind();
  km::Log("[server] stopped");
  return 0;
}
