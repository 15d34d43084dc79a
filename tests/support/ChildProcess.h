#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>

namespace qi::test {

// The user and group "nobody": no special rights anywhere.
inline constexpr uid_t kUnprivilegedUid = 65534;
inline constexpr gid_t kUnprivilegedGid = 65534;

// Runs body in a forked child and returns its exit code: 0 when it ran without a test failure.
// The child's failures are printed as usual, with their file and line. A child that dies by a
// signal gives 128 + the signal number.
inline int RunInChild(const std::function<void()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed: " << errno;
    return -1;
  }
  if (pid == 0) {
    body();
    std::fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Permission checks do not apply to root, so the paths that depend on them run as "nobody" when
// the tests run as root (as CI does). Hand the files the body needs to that user first
// (HandToUnprivileged). Without root the body runs as the current user, in a child all the same.
inline int RunUnprivileged(const std::function<void()>& body) {
  return RunInChild([&] {
    if (geteuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedGid) != 0 || setuid(kUnprivilegedUid) != 0) {
        ADD_FAILURE() << "cannot drop to an unprivileged user: errno " << errno;
        return;
      }
    }
    body();
  });
}

// Gives a folder and everything in it to the unprivileged user, when running as root.
inline void HandToUnprivileged(const std::filesystem::path& folder) {
  if (geteuid() != 0) return;
  auto give = [](const std::filesystem::path& p) {
    ASSERT_EQ(lchown(p.c_str(), kUnprivilegedUid, kUnprivilegedGid), 0) << p;
  };
  give(folder);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) give(entry.path());
}

}  // namespace qi::test
