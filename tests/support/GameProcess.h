#pragma once
// The kotamoto executable run as its own process, its output read as it comes: for tests of what
// only a whole process shows (two games on one folder, a stop signal at a given moment).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace km::test {

class GameProcess {
 public:
  explicit GameProcess(const std::vector<std::string>& args) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      ::close(out[0]);
      std::vector<char*> argv{const_cast<char*>(KM_KOTAMOTO_BIN)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(KM_KOTAMOTO_BIN, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
  }
  ~GameProcess() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      Wait(30);
    }
    if (out_ >= 0) ::close(out_);
  }
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  const std::string& Output() const { return output_; }
  // The most memory the process held at once, once it has ended.
  long PeakKilobytes() const { return peakKilobytes_; }

  // Reads output until `text` has appeared; false when the process ended or `seconds` went by.
  bool WaitFor(const std::string& text, double seconds) {
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (output_.find(text) == std::string::npos) {
      if (!ReadSome(until)) return output_.find(text) != std::string::npos;
    }
    return true;
  }
  void Signal(int signal) { ::kill(pid_, signal); }
  // The exit status (128 + n for a death by signal n), or -1 when it did not end within `seconds`.
  int Wait(double seconds) {
    if (status_ >= 0) return status_;
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (ReadSome(until)) {}
    while (Clock::now() < until) {
      int status = 0;
      rusage usage {};
      if (::wait4(pid_, &status, WNOHANG, &usage) == pid_) {
        peakKilobytes_ = usage.ru_maxrss;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      ::usleep(10000);
    }
    return -1;
  }

 private:
  using Clock = std::chrono::steady_clock;
  // One read of output, waiting until `until`; false at the end of the output or of the time.
  bool ReadSome(Clock::time_point until) {
    if (out_ < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buf[4096];
    ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) {
      ::close(out_);
      out_ = -1;
      return false;
    }
    output_.append(buf, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int status_ = -1;
  long peakKilobytes_ = 0;
  std::string output_;
};

}  // namespace km::test
