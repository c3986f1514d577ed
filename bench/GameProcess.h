#pragma once
// Starts the game binary as a child process for a whole-run benchmark: its environment changed by
// `env` (NAME=VALUE, or NAME= to unset) and its output silenced unless KM_BENCH_VERBOSE is set.
// With `core` set, the child runs on that one processor only, as a phone's game thread would.
// Returns the child's pid (negative when it could not be started); the caller waits for it.
#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace km::bench {

inline pid_t SpawnGame(const char* binary, const std::vector<std::string>& args, const std::vector<std::string>& env,
                       int core = -1) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (core >= 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    sched_setaffinity(0, sizeof one, &one);
  }
  for (const std::string& e : env) {
    size_t eq = e.find('=');
    std::string name = e.substr(0, eq), value = eq == std::string::npos ? "" : e.substr(eq + 1);
    if (value.empty()) unsetenv(name.c_str());
    else setenv(name.c_str(), value.c_str(), 1);
  }
  if (!std::getenv("KM_BENCH_VERBOSE")) {
    if (FILE* devnull = std::fopen("/dev/null", "w")) {
      dup2(fileno(devnull), 1);
      dup2(fileno(devnull), 2);
    }
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(binary, argv.data());
  _exit(127);
}

}  // namespace km::bench
