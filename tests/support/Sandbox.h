#pragma once

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace testsupport {

// Makes the calling process refuse openat2 with EPERM from now on, as the
// seccomp filters of sandboxes older than the call do; its children and
// the programs it runs inherit that. Returns false where the system allows
// no filter. Safe between fork and exec.
inline bool RefuseOpenat2() {
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                               filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Whether RefuseOpenat2 works here, tried in a child process.
inline bool CanRefuseOpenat2() {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    const bool refused = RefuseOpenat2() && ::syscall(SYS_openat2, -1, "", nullptr, 0) < 0 &&
                         errno == EPERM;
    ::_exit(refused ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Lowers the calling process's limit of open descriptors to `limit`, as
// `ulimit -n` does. Safe between fork and exec.
inline bool LimitDescriptors(rlim_t limit) {
  const struct rlimit wanted = {limit, limit};
  return ::setrlimit(RLIMIT_NOFILE, &wanted) == 0;
}

}  // namespace testsupport
