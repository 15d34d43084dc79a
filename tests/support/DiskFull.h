#pragma once

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace qi::test {

// How a test makes the disk full. Both run inside a child process (RunInChild), so nothing of
// it outlives the test.
enum class TDiskFull {
  Tmpfs,     // a small tmpfs over the folder, filled to the last byte (needs mount rights)
  Injected,  // every write to a file fails with ENOSPC, as the kernel reports a full disk
};

namespace detail {

// A private mount namespace first, so the tmpfs is seen by this process alone.
inline bool MountSmallTmpfs(const std::filesystem::path& folder) {
  if (unshare(CLONE_NEWNS) != 0) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
}

// Writes until the file system refuses; true when it refused with ENOSPC.
inline bool FillUp(const std::filesystem::path& file) {
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::vector<char> block(4096, 'x');
  int error = 0;
  for (;;) {
    if (write(fd, block.data(), block.size()) < 0) {
      error = errno;
      break;
    }
  }
  // A partly filled last block may still take a byte or two.
  while (write(fd, "x", 1) == 1) {
  }
  close(fd);
  return error == ENOSPC;
}

// A seccomp filter that fails write, pwrite, writev and fallocate on every descriptor above
// stderr with ENOSPC; the test's own output still goes through.
inline bool InjectEnospc() {
  const unsigned kFail = SECCOMP_RET_ERRNO | (ENOSPC & SECCOMP_RET_DATA);
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 4, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pwrite64, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_writev, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fallocate, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, 2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, kFail),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace detail

// Makes the disk under folder full, in the calling (child) process. The files the test needs in
// the folder are made by prepare, before the disk fills. Tmpfs falls back to Injected where
// mounting is not allowed. Returns the way it was done, for the test's message.
template <typename Prepare>
std::string MakeDiskFull(TDiskFull how, const std::filesystem::path& folder, Prepare prepare) {
  if (how == TDiskFull::Tmpfs && detail::MountSmallTmpfs(folder)) {
    prepare();
    if (detail::FillUp(folder / "filler")) return "a full tmpfs";
    return "";
  }
  prepare();
  return detail::InjectEnospc() ? "injected ENOSPC" : "";
}

}  // namespace qi::test
