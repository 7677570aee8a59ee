#include "platform/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>

namespace platform {

namespace {

volatile std::sig_atomic_t g_signal = 0;

constexpr int kMaxHooks = 4;
void (*g_hooks[kMaxHooks])() = {};
volatile std::sig_atomic_t g_hook_count = 0;
volatile std::sig_atomic_t g_hooks_ran = 0;

// The named ones; the real-time signals are added by range.
constexpr int kEndingSignals[] = {
    SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGALRM, SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2, SIGXCPU,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
};

constexpr int kCrashSignals[] = {SIGSEGV, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};
constexpr int kCrashCount = sizeof kCrashSignals / sizeof kCrashSignals[0];
// What each crash signal did before, put back when it comes.
struct sigaction g_before[kCrashCount];

// Whichever sudden ending comes first runs the hooks; a fault inside one of
// them must not run them again.
void run_hooks_once() {
  if (g_hooks_ran) return;
  g_hooks_ran = 1;
  for (int i = 0; i < g_hook_count; ++i) g_hooks[i]();
}

extern "C" void on_signal(int sig) {
  if (g_signal == 0) g_signal = sig;  // the first one tells why the run ended
}

extern "C" void on_bus_error(int) {
  run_hooks_once();
  // A read error on a mapped page (a failing disk) arrives the same way.
  static const char kMessage[] =
      "quorvex: a table file was cut short by another program, or could not be read, while open; stopped\n";
  ssize_t ignored = ::write(2, kMessage, sizeof kMessage - 1);
  (void)ignored;
  _exit(2);
}

extern "C" void on_crash(int sig, siginfo_t* info, void*) {
  // From here on the signal does what it did before: the default action, or
  // the sanitizer's handler.
  for (int i = 0; i < kCrashCount; ++i) {
    if (kCrashSignals[i] == sig) sigaction(sig, &g_before[i], nullptr);
  }
  run_hooks_once();
  // A fault of an instruction comes again when the instruction is retried
  // on return. Anything else (kill, raise, abort, a breakpoint, a refused
  // system call) is past its cause and is sent again; it is blocked until
  // the return.
  const bool retried = info->si_code > 0 && (sig == SIGSEGV || sig == SIGFPE || sig == SIGILL);
  if (!retried) ::raise(sig);
}

// The sanitizer build has an alternate stack already; it is kept, as its
// handler needs it for a stack overflow too.
void have_an_alternate_stack() {
  stack_t now = {};
  if (sigaltstack(nullptr, &now) == 0 && (now.ss_flags & SS_DISABLE) == 0) return;
  alignas(16) static char stack[1 << 16];
  stack_t ss = {};
  ss.ss_sp = stack;
  ss.ss_size = sizeof stack;
  sigaltstack(&ss, nullptr);
}

}  // namespace

void install_interrupt_handlers() {
  static bool installed = false;
  if (installed) return;  // a second call would take ours for the ones to put back
  installed = true;
  struct sigaction sa = {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a blocking read returns at once so that the key reader
  // can notice the signal. A write into a closed pipe fails with EPIPE
  // instead of killing the process unseen.
  sa.sa_flags = 0;
  for (int sig : kEndingSignals) sigaction(sig, &sa, nullptr);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaction(sig, &sa, nullptr);
  // Past a file size limit (ulimit -f) a write then fails with EFBIG and is
  // reported as a full disk is, instead of the run being killed unseen.
  signal(SIGXFSZ, SIG_IGN);

  have_an_alternate_stack();
  struct sigaction bus = {};
  bus.sa_handler = on_bus_error;
  sigfillset(&bus.sa_mask);
  bus.sa_flags = SA_ONSTACK;
  sigaction(SIGBUS, &bus, nullptr);
  struct sigaction crash = {};
  crash.sa_sigaction = on_crash;
  // Nothing else runs until the hooks are done; a fault inside them then
  // ends the process at once.
  sigfillset(&crash.sa_mask);
  crash.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (int i = 0; i < kCrashCount; ++i) {
    sigaction(kCrashSignals[i], nullptr, &g_before[i]);
    // One ignored from the start ends nothing when sent, so the run goes on
    // with its marks and its screen.
    if (g_before[i].sa_handler != SIG_IGN) sigaction(kCrashSignals[i], &crash, nullptr);
  }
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
