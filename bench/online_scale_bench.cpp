// kotamoto-server at the size of a city, over SQLite and PostgreSQL, each figure printed with
// its load (see the counters):
//   PoolAt100kPlayers     a garage visit's name-pool read (orderBy "ts", limitToLast 200)
//                         with 100,000 stored players: reply bytes, p50 and p99 of 300 reads
//                         one after another; and the server's processor time per garage visit
//                         (profile PATCH + pool read) with 1,000 and with 100,000 players.
//                         Goals: reply <= 64 KB, p99 < 20 ms, the time per visit the same at
//                         both sizes (the row's label says whether 100k is within 10 % of 1k).
//   ProbeBesideSlowClients  10,000 idle connections and 500 sending one header byte every 2 s
//                         while one client reads its record for 5 s: p50 and p99 of its reads,
//                         and the server's memory before, while holding them and 3 s after.
//                         Goal: p99 < 50 ms; memory back to its size before.
//   Patch256Clients       256 clients, each PATCHing its own profile for 5 s: requests per
//                         second, p50 and p99. Goal: p99 < 50 ms.
//   RankAt100kPlayers     a player's rank among 100,000 stored players: the count of those
//                         ahead of them (orderBy "races", startAt 0, endBefore their races,
//                         count=true), for 300 players spread over the whole order, one after
//                         another: p50 and p99, and the count for the last player of all.
//                         Goal: p99 < 20 ms.
// Seeding goes through HTTP with the request limits off; the servers run with their defaults
// otherwise (4 event loops).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/core/Log.h"
#include "platform/online/Database.h"
#include "tests/platform/online/OnlineFixture.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path& ScaleDir() {
  static const fs::path* dir = [] {
    auto* d = new fs::path(fs::temp_directory_path() / ("kotamoto-scale-bench-" + std::to_string(::getpid())));
    fs::remove_all(*d);
    fs::create_directories(*d);
    return d;
  }();
  return *dir;
}

void RaiseFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

struct Stores {
  std::unique_ptr<km::test::PostgresCluster> cluster;
  std::map<std::string, std::unique_ptr<km::test::ServerProcess>> servers;
  std::map<std::string, int> seeded;  // players stored so far per server
  std::string postgresProblem;
  ~Stores() {
    servers.clear();
    cluster.reset();
    fs::remove_all(ScaleDir());
  }
};

Stores& S() {
  static Stores stores;
  return stores;
}

// One server per store for the whole run, its request limits off so the seeding is not refused.
km::test::ServerProcess* ServerFor(const std::string& store) {
  Stores& s = S();
  if (auto it = s.servers.find(store); it != s.servers.end()) return it->second.get();
  std::string url;
  if (store == "postgres") {
    if (!s.postgresProblem.empty()) return nullptr;
    s.cluster = std::make_unique<km::test::PostgresCluster>(ScaleDir() / "pg");
    if (!s.cluster->Start(s.postgresProblem)) return nullptr;
    url = s.cluster->Url();
  }
  auto server = std::make_unique<km::test::ServerProcess>(ScaleDir() / store, url, 0, false);
  server->extraArgs = {"--address-rate", "0", "--device-rate", "0"};
  if (!server->Start()) return nullptr;
  return (s.servers[store] = std::move(server)).get();
}

std::unique_ptr<km::online::DbBackend> Client(km::test::ServerProcess* server, const std::string& secret) {
  km::online::DatabaseSettings settings;
  settings.url = server->Url();
  settings.totalTimeoutMs = 60000;
  std::string error;
  return km::online::MakeRestBackend(settings, secret, error);
}

json Profile(int i) {
  return {{"name", "Rider" + std::to_string(i % 5000)},
          {"named", true},
          {"deviceId", "dev" + std::to_string(i)},
          {"unlocked", 1 + i % 20},
          {"bikes", {{"owned", {{"1", true}, {"3", true}}}, {"usage", {{"3", i % 40}}}, {"mostUsed", 3}}},
          {"races", i % 300},
          {"ts", {{".sv", "timestamp"}}}};
}

// Stores players up to `count`, sixteen writers at once, each player its own device.
bool SeedUpTo(const std::string& store, int count) {
  km::test::ServerProcess* server = ServerFor(store);
  int& done = S().seeded[store];
  if (!server) return false;
  std::atomic<int> next{done}, failures{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < 16; ++w)
    writers.emplace_back([&] {
      // One kept-alive connection per writer: a connection per player would run the machine out
      // of loopback ports.
      httplib::Client http("127.0.0.1", server->Port());
      http.set_keep_alive(true);
      http.set_tcp_nodelay(true);  // the body goes right after the head, not after an acknowledgement
      for (int i; (i = next.fetch_add(1)) < count;) {
        httplib::Headers secret = {{"X-Device-Secret", "player-secret-" + std::to_string(i)}};
        std::string target = "/users/Rider" + std::to_string(i % 5000) + "_dev" + std::to_string(i) + ".json";
        auto reply = http.Patch(target, secret, Profile(i).dump(), "application/json");
        if (!reply || reply->status != 200) failures.fetch_add(1);
      }
    });
  for (auto& t : writers) t.join();
  done = std::max(done, count);
  return failures.load() == 0;
}

double Percentile(std::vector<double> ms, double p) {
  if (ms.empty()) return 0;
  std::sort(ms.begin(), ms.end());
  return ms[std::min(ms.size() - 1, static_cast<size_t>(p * static_cast<double>(ms.size())))];
}

double Millis(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// The server process's processor time so far (user + system), in milliseconds.
double ServerCpuMillis(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t paren = text.rfind(')');
  if (paren == std::string::npos) return 0;
  std::istringstream fields(text.substr(paren + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  double utime = 0, stime = 0;
  fields >> utime >> stime;
  return (utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The server process's resident memory now, in MB.
double ServerRssMb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

// Processor time per garage visit: a profile PATCH and the pool read, from 8 players at once.
double CpuPerVisit(km::test::ServerProcess* server, int visits) {
  std::atomic<int> next{0};
  double before = ServerCpuMillis(server->Pid());
  std::vector<std::thread> players;
  for (int p = 0; p < 8; ++p)
    players.emplace_back([&, p] {
      auto client = Client(server, "visiting-" + std::to_string(p));
      km::online::DbQuery pool("ts", 200);
      for (int i; (i = next.fetch_add(1)) < visits;) {
        client->Patch({"users", "Visitor_v" + std::to_string(p)}, Profile(p));
        client->Get({"users"}, pool);
      }
    });
  for (auto& t : players) t.join();
  return (ServerCpuMillis(server->Pid()) - before) / visits;
}

void PoolAt100kPlayers(benchmark::State& state, const std::string& store) {
  km::SetLogEcho(false);
  for (auto _ : state) {
    if (!SeedUpTo(store, 1000)) return state.SkipWithError(("seeding failed " + S().postgresProblem).c_str());
    km::test::ServerProcess* server = ServerFor(store);
    double cpuSmall = CpuPerVisit(server, 2000);
    if (!SeedUpTo(store, 100000)) return state.SkipWithError("seeding failed");
    double cpuLarge = CpuPerVisit(server, 2000);
    auto client = Client(server, "garage-visitor");
    km::online::DbQuery pool("ts", 200);
    std::vector<double> ms;
    size_t bytes = 0;
    for (int i = 0; i < 300; ++i) {
      auto t0 = Clock::now();
      auto r = client->Get({"users"}, pool);
      ms.push_back(Millis(t0, Clock::now()));
      if (!r.ok) return state.SkipWithError(r.error.c_str());
      bytes = r.snapshot.Value().dump().size();
    }
    state.counters["players"] = 100000;
    state.counters["reply_bytes"] = static_cast<double>(bytes);
    state.counters["p50_ms"] = Percentile(ms, 0.5);
    state.counters["p99_ms"] = Percentile(ms, 0.99);
    state.counters["cpu_ms_per_visit_1k"] = cpuSmall;
    state.counters["cpu_ms_per_visit_100k"] = cpuLarge;
    state.SetLabel(std::string("cpu per visit at 100k within 10 % of 1k: ") +
                   (cpuLarge <= cpuSmall * 1.1 ? "met" : "NOT MET"));
  }
}

int Connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void ProbeBesideSlowClients(benchmark::State& state, const std::string& store) {
  km::SetLogEcho(false);
  RaiseFileLimit();
  for (auto _ : state) {
    km::test::ServerProcess* server = ServerFor(store);
    if (!server) return state.SkipWithError(("no server " + S().postgresProblem).c_str());
    auto probe = Client(server, "probe");
    if (!probe->Patch({"users", "Probe_p"}, Profile(1)).ok) return state.SkipWithError("probe record failed");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    double rssBefore = ServerRssMb(server->Pid());
    std::vector<int> idle, slow;
    for (int i = 0; i < 10000; ++i)
      if (int fd = Connect(server->Port()); fd >= 0) idle.push_back(fd);
    for (int i = 0; i < 500; ++i)
      if (int fd = Connect(server->Port()); fd >= 0) {
        ::send(fd, "GET /users.json HTTP/1.1\r\n", 26, MSG_NOSIGNAL);
        slow.push_back(fd);
      }
    std::atomic<bool> dripping{true};
    std::thread drip([&] {
      while (dripping) {
        for (int fd : slow) ::send(fd, "X", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        for (int i = 0; i < 20 && dripping; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
    std::vector<double> ms;
    int failures = 0;
    auto end = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < end) {
      auto t0 = Clock::now();
      failures += probe->Get({"users", "Probe_p"}, {}).ok ? 0 : 1;
      ms.push_back(Millis(t0, Clock::now()));
    }
    dripping = false;
    drip.join();
    double rssHeld = ServerRssMb(server->Pid());
    for (int fd : idle) ::close(fd);
    for (int fd : slow) ::close(fd);
    // Once the connections are gone and the server has been quiet a moment, its memory is back.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    state.counters["rss_mb_before"] = rssBefore;
    state.counters["rss_mb_holding"] = rssHeld;
    state.counters["rss_mb_after"] = ServerRssMb(server->Pid());
    state.counters["idle"] = static_cast<double>(idle.size());
    state.counters["slow"] = static_cast<double>(slow.size());
    state.counters["probes"] = static_cast<double>(ms.size());
    state.counters["failures"] = failures;
    state.counters["p50_ms"] = Percentile(ms, 0.5);
    state.counters["p99_ms"] = Percentile(ms, 0.99);
  }
}

void Patch256Clients(benchmark::State& state, const std::string& store) {
  km::SetLogEcho(false);
  RaiseFileLimit();
  for (auto _ : state) {
    km::test::ServerProcess* server = ServerFor(store);
    if (!server) return state.SkipWithError(("no server " + S().postgresProblem).c_str());
    constexpr int kClients = 256;
    std::vector<std::vector<double>> times(kClients);
    std::atomic<int> failures{0};
    auto end = Clock::now() + std::chrono::seconds(5);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
      clients.emplace_back([&, c] {
        auto client = Client(server, "patcher-" + std::to_string(c));
        json update = Profile(c);
        std::string key = "Patcher_p" + std::to_string(c);
        for (int n = 0; Clock::now() < end; ++n) {
          update["races"] = n;
          auto t0 = Clock::now();
          failures += client->Patch({"users", key}, update).ok ? 0 : 1;
          times[c].push_back(Millis(t0, Clock::now()));
        }
      });
    for (auto& t : clients) t.join();
    std::vector<double> all;
    for (auto& t : times) all.insert(all.end(), t.begin(), t.end());
    state.counters["clients"] = kClients;
    state.counters["patches_per_s"] = static_cast<double>(all.size()) / 5.0;
    state.counters["failures"] = failures.load();
    state.counters["p50_ms"] = Percentile(all, 0.5);
    state.counters["p99_ms"] = Percentile(all, 0.99);
  }
}

void RankAt100kPlayers(benchmark::State& state, const std::string& store) {
  km::SetLogEcho(false);
  for (auto _ : state) {
    if (!SeedUpTo(store, 100000)) return state.SkipWithError(("seeding failed " + S().postgresProblem).c_str());
    auto client = Client(ServerFor(store), "ranked-player");
    std::vector<double> ms;
    int64_t ahead = 0;
    for (int i = 0; i < 300; ++i) {
      km::online::DbQuery rank("races");
      rank.count = true;
      rank.startAt = 0;
      rank.endBefore = (i * 7) % 300;  // the seeded players race 0..299 times
      auto t0 = Clock::now();
      auto r = client->Get({"users"}, rank);
      ms.push_back(Millis(t0, Clock::now()));
      if (!r.ok || !r.snapshot.Value().is_number_integer()) return state.SkipWithError(("count failed " + r.error).c_str());
      ahead = std::max(ahead, r.snapshot.Value().get<int64_t>());
    }
    state.counters["players"] = 100000;
    state.counters["most_ahead"] = static_cast<double>(ahead);
    state.counters["p50_ms"] = Percentile(ms, 0.5);
    state.counters["p99_ms"] = Percentile(ms, 0.99);
  }
}

BENCHMARK_CAPTURE(PoolAt100kPlayers, sqlite, std::string("sqlite"))->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(PoolAt100kPlayers, postgres, std::string("postgres"))->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(ProbeBesideSlowClients, sqlite, std::string("sqlite"))->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(ProbeBesideSlowClients, postgres, std::string("postgres"))->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Patch256Clients, sqlite, std::string("sqlite"))->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Patch256Clients, postgres, std::string("postgres"))->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(RankAt100kPlayers, sqlite, std::string("sqlite"))->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(RankAt100kPlayers, postgres, std::string("postgres"))->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
