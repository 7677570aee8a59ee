#include "platform/kept_stderr.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "platform/files.h"

namespace platform {

namespace {

// Both -1 unless kept; a sudden ending may read them at any moment.
volatile std::sig_atomic_t g_saved = -1;  // the real standard error
volatile std::sig_atomic_t g_kept = -1;   // the unnamed file

void copy_all(int from, int to) {
  char buf[4096];
  off_t at = 0;
  for (;;) {
    ssize_t n = ::pread(from, buf, sizeof buf, at);
    if (n <= 0) return;
    at += n;
    // Nowhere left to say it.
    if (write_all(to, buf, static_cast<size_t>(n)) != static_cast<size_t>(n)) return;
  }
}

}  // namespace

bool keep_stderr() {
  if (g_kept >= 0) return true;
  int kept = ::memfd_create("quorvex-stderr", MFD_CLOEXEC);
  if (kept < 0) return false;
  int saved = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  std::fflush(stderr);
  if (saved < 0 || ::dup2(kept, 2) < 0) {
    if (saved >= 0) ::close(saved);
    ::close(kept);
    return false;
  }
  g_saved = saved;
  g_kept = kept;
  return true;
}

void give_back_stderr() {
  const int kept = g_kept, saved = g_saved;
  if (kept < 0) return;
  g_kept = -1;
  g_saved = -1;
  ::dup2(saved, 2);
  ::close(saved);
  copy_all(kept, 2);
  ::close(kept);
}

}  // namespace platform
