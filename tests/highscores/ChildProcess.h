#pragma once

// Runs a piece of a test in a child process, so it can lose its privileges or be killed without
// taking the test binary with it.

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace qi::test {

// The user the child becomes when the tests run as root, who ignores file permissions.
constexpr uid_t kUnprivilegedId = 65534;

// Runs body in a child, as kUnprivilegedId when running as root, and returns what it returned.
// A child that could not drop root returns "cannot drop root".
inline std::string RunUnprivileged(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string out;
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
                             ::setuid(kUnprivilegedId) != 0 || ::geteuid() == 0)) {
      out = "cannot drop root";
    } else {
      out = body();
    }
    for (size_t at = 0; at < out.size();) {
      const ssize_t n = ::write(fds[1], out.data() + at, out.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string result;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (pid < 0) return "fork failed";
  return result;
}

}  // namespace qi::test
