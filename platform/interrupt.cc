#include "platform/interrupt.h"

#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace platform {

namespace {

volatile std::sig_atomic_t g_signal = 0;

constexpr int kMaxHooks = 4;
void (*g_hooks[kMaxHooks])() = {};
volatile std::sig_atomic_t g_hook_count = 0;

extern "C" void on_signal(int sig) {
  if (g_signal == 0) g_signal = sig;  // the first one tells why the run ended
}

extern "C" void on_bus_error(int) {
  for (int i = 0; i < g_hook_count; ++i) g_hooks[i]();
  static const char kMessage[] = "quorvex: a table file was cut short by another program while open; stopped\n";
  ssize_t ignored = ::write(2, kMessage, sizeof kMessage - 1);
  (void)ignored;
  _exit(2);
}

}  // namespace

void install_interrupt_handlers() {
  struct sigaction sa = {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a blocking read returns at once so that the key reader
  // can notice the signal. A write into a closed pipe fails with EPIPE
  // instead of killing the process unseen.
  sa.sa_flags = 0;
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(sig, &sa, nullptr);
  // Past a file size limit (ulimit -f) a write then fails with EFBIG and is
  // reported as a full disk is, instead of the run being killed unseen.
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction bus = {};
  bus.sa_handler = on_bus_error;
  sigemptyset(&bus.sa_mask);
  sigaction(SIGBUS, &bus, nullptr);
}

int pending_signal() { return g_signal; }

void check_interrupt() {
  if (g_signal != 0) throw Interrupted{g_signal};
}

void at_sudden_end(void (*hook)()) {
  for (int i = 0; i < g_hook_count; ++i) {
    if (g_hooks[i] == hook) return;
  }
  if (g_hook_count < kMaxHooks) {
    g_hooks[g_hook_count] = hook;
    g_hook_count = g_hook_count + 1;
  }
}

}  // namespace platform
