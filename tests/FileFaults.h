#pragma once

// Ways to make a file write meet what a user meets: a disk that fills up
// half-way and a user whom permission bits stop.

#include <csignal>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The user the tests drop to (nobody).
constexpr uid_t kUnprivilegedUser = 65534;

// While it lives, no file grows past bytes: a write past them fails with
// EFBIG ("File too large") as it would on a full disk.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) : savedSignal_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit small = saved_;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, savedSignal_);
  }
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
  rlimit saved_;
  void (*savedSignal_)(int);
};

// In a child: drops root, whom permission bits do not stop; an ordinary
// user stays who he is.
inline bool DropToUnprivilegedUser() {
  return geteuid() != 0 ||
         (setgroups(0, nullptr) == 0 && setgid(kUnprivilegedUser) == 0 && setuid(kUnprivilegedUser) == 0);
}

// What step returned, run in a child that has dropped root; "child failed"
// when it could not run.
inline std::string AsUnprivilegedUser(const std::function<std::string()> &step) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0)
    return "child failed";
  pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    if (!DropToUnprivilegedUser())
      _exit(2);
    std::string message = step();
    _exit(write(pipeFds[1], message.data(), message.size()) == static_cast<ssize_t>(message.size()) ? 0 : 3);
  }
  close(pipeFds[1]);
  std::string message;
  char chunk[256];
  for (ssize_t n; (n = read(pipeFds[0], chunk, sizeof chunk)) > 0;)
    message.append(chunk, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? message : "child failed";
}

// The number of a process that has ended, as a writer killed mid-write leaves it.
inline pid_t EndedProcess() {
  pid_t child = fork();
  if (child == 0)
    _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// The name a writing process gives its new bytes beside path.
inline std::string TemporaryNameOf(const std::string &path, pid_t writer) {
  return path + "." + std::to_string(writer) + ".tmp";
}

// The exit status of this test program started again as the unprivileged
// user, with its own arguments (a test filter) and an environment variable
// more: for steps that need the windows, which a forked copy of a running
// Qt application cannot be trusted with. -1 when it could not be started.
inline int RerunAsUnprivilegedUser(const std::vector<std::string> &arguments, const std::string &variable,
                                   const std::string &value) {
  pid_t child = fork();
  if (child == 0) {
    std::vector<char *> argv = {const_cast<char *>("unit_tests")};
    for (const std::string &argument : arguments)
      argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    if (DropToUnprivilegedUser() && setenv(variable.c_str(), value.c_str(), 1) == 0)
      execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
