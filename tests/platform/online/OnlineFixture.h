#pragma once
// Real parts for the online tests: kotamoto-server started on a free loopback port, a
// PostgreSQL cluster made in a temporary folder, and waits that pump the main-thread
// completions the way frames do.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/online/MainThread.h"

namespace km::test {

namespace fs = std::filesystem;

// A port nobody listens on right now (the kernel's pick, released again).
inline int FreeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  const bool picked = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
  if (fd >= 0) ::close(fd);
  if (!picked) std::fprintf(stderr, "FreeLoopbackPort: no loopback port to be had\n");
  return picked ? ntohs(addr.sin_port) : 0;
}

// Runs the main-thread completions until done() holds or the time is up. Returns done().
inline bool PumpUntil(const std::function<bool()>& done, double seconds = 10) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    online::RunMainThreadCompletions();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Starts a program; the child runs as `user` when given (and this process is root).
// Unless told otherwise the child goes when the thread that started it does, even when the test
// dies without cleaning up.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::string& user = "",
                   const std::string& logFile = "", const std::vector<std::string>& env = {},
                   bool dieWithParent = true) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Built before the fork: the child of a threaded process may not allocate.
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  uid_t uid = 0;
  gid_t gid = 0;
  if (!user.empty()) {
    passwd* pw = ::getpwnam(user.c_str());
    if (!pw) return -1;
    uid = pw->pw_uid;
    gid = pw->pw_gid;
  }
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The child: only async-signal-safe calls until exec.
  if (dieWithParent) ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (!logFile.empty()) {
    int fd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
  }
  if (!user.empty() && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
  ::execve(args[0], args.data(), envp.data());
  ::_exit(127);
}

inline int WaitExit(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The operator's credential of every test server: what a test reads as the operator (all
// records whole, the events) it reads with this as the protocol's auth parameter.
inline constexpr const char* kOperatorToken = "operator-credential-of-the-tests";

// kotamoto-server on loopback with its own records file (or a PostgreSQL database).
class ServerProcess {
 public:
  // port 0: any free port.
  // dieWithStarter: the server ends with the thread that starts it (tests); off for programs
  // that start it from a passing thread (benchmarks).
  explicit ServerProcess(fs::path dir, std::string postgresUrl = "", int port = 0, bool dieWithStarter = true)
      : dir_(std::move(dir)), postgres_(std::move(postgresUrl)), requestedPort_(port), dieWithStarter_(dieWithStarter) {}
  ~ServerProcess() { Stop(); }

  bool Start() {
    fs::create_directories(dir_);
    fs::path portFile = dir_ / "port";
    fs::remove(portFile);
    std::vector<std::string> argv = {KM_SERVER_BIN, "--port", std::to_string(requestedPort_), "--port-file",
                                     portFile.string(), "--db", (dir_ / "records.db").string()};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    std::vector<std::string> env = {std::string("KOTAMOTO_OPERATOR_TOKEN=") + kOperatorToken};
    if (!postgres_.empty()) env.push_back("KOTAMOTO_POSTGRES_URL=" + postgres_);
    pid_ = Spawn(argv, "", (dir_ / "server.log").string(), env, dieWithStarter_);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      if (fs::exists(portFile)) {
        port_ = std::stoi(ReadAll(portFile));
        return true;
      }
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    WaitExit(pid_);
    pid_ = -1;
  }

  int Port() const { return port_; }
  pid_t Pid() const { return pid_; }
  // Flags added to the command line at the next Start.
  std::vector<std::string> extraArgs;
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Log() const { return ReadAll(dir_ / "server.log"); }

 private:
  fs::path dir_;
  std::string postgres_;
  int requestedPort_ = 0;
  bool dieWithStarter_ = true;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A throw-away PostgreSQL cluster in a temporary folder, listening on a free loopback port.
// PostgreSQL refuses to run as root; then the cluster runs as "nobody".
class PostgresCluster {
 public:
  explicit PostgresCluster(fs::path dir) : dir_(std::move(dir)) {}
  ~PostgresCluster() { Stop(); }

  static std::string BinDir() {
    for (const char* v : {"17", "16", "15", "14", "13"}) {
      fs::path bin = fs::path("/usr/lib/postgresql") / v / "bin";
      if (fs::exists(bin / "initdb")) return bin.string();
    }
    return "";
  }

  bool Start(std::string& why) {
    std::string bin = BinDir();
    if (bin.empty()) return why = "no PostgreSQL server installed (scripts/install-deps brings it)", false;
    user_ = ::geteuid() == 0 ? "nobody" : "";
    fs::create_directories(dir_);
    if (!user_.empty()) {
      passwd* pw = ::getpwnam(user_.c_str());
      if (!pw) return why = "no user nobody to run PostgreSQL as", false;
      // The folder and the ones above it must be reachable by that user.
      ::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid);
      ::chmod(dir_.c_str(), 0700);
      ::chmod(dir_.parent_path().c_str(), 0755);
    }
    port_ = FreeLoopbackPort();
    fs::path data = dir_ / "data";
    std::string log = (dir_ / "initdb.log").string();
    if (WaitExit(Spawn({bin + "/initdb", "-D", data.string(), "-U", "kotamoto", "--auth=trust", "-E", "UTF8",
                        "--no-sync"},
                       user_, log)) != 0)
      return why = "initdb failed: " + ReadAll(log), false;
    std::string options = "-c listen_addresses=127.0.0.1 -c port=" + std::to_string(port_) +
                          " -c unix_socket_directories=" + dir_.string() + " -c fsync=off -c max_connections=200";
    log = (dir_ / "server.log").string();
    if (WaitExit(Spawn({bin + "/pg_ctl", "-D", data.string(), "-o", options, "-l", log, "-w", "-t", "30", "start"},
                       user_, (dir_ / "pg_ctl.log").string())) != 0)
      return why = "pg_ctl start failed: " + ReadAll(dir_ / "pg_ctl.log") + ReadAll(log), false;
    started_ = true;
    return true;
  }

  void Stop() {
    if (!started_) return;
    WaitExit(Spawn({BinDir() + "/pg_ctl", "-D", (dir_ / "data").string(), "-m", "immediate", "-w", "stop"}, user_,
                   (dir_ / "pg_ctl.log").string()));
    started_ = false;
  }

  std::string Url() const { return "postgresql://kotamoto@127.0.0.1:" + std::to_string(port_) + "/postgres"; }

 private:
  fs::path dir_;
  std::string user_;
  int port_ = 0;
  bool started_ = false;
};

}  // namespace km::test
