// How signals end a run.
//
// Ending signals: every signal that would end the process by default and
// can be caught, apart from the ones below: Ctrl-C, Ctrl-\ (SIGQUIT),
// SIGTERM, SIGHUP, a closed output pipe (SIGPIPE), the timers (SIGALRM,
// SIGVTALRM, SIGPROF), SIGUSR1, SIGUSR2, a CPU time limit (SIGXCPU),
// SIGSTKFLT, SIGPWR, SIGIO and the real-time signals. The handler only
// records the signal; the run notices it at its next table move, line of
// output or key, and unwinds with Interrupted so that every table is closed
// and the terminal restored before it ends with 128 + the signal.
//
// A file size limit (SIGXFSZ) is ignored: the write then fails with EFBIG
// and is reported as a full disk is.
//
// Sudden endings, from which the run cannot unwind; each runs the sudden-end
// hooks (async-signal-safe: the marks that must not outlive the run, the
// terminal), once, on an alternate signal stack, so that a stack overflow
// still runs them:
//  - Tables are read through mappings of their files. Should another
//    program cut a table short while it is open, reading past the new end
//    raises SIGBUS, as does a read error on a mapped page (a failing disk);
//    the handler says so on standard error and ends with exit code 2. Every table is sound at that moment (see platform/dbf.h).
//  - A crash (SIGSEGV, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP; an uncaught
//    exception ends in abort) then ends the process as it would have ended
//    without us: the disposition found at installation is put back (in the
//    sanitizer build the sanitizer's, which prints its report) and the
//    signal takes its course.
#pragma once

namespace platform {

struct Interrupted {
  int signal = 0;
};

// Installs the handlers above (once; later calls do nothing).
void install_interrupt_handlers();
int pending_signal();     // 0 when none arrived
void check_interrupt();   // throws Interrupted when a signal arrived

// Adds a hook for the sudden endings, run in the order added. It must be
// async-signal-safe and do nothing when it has nothing to do.
void at_sudden_end(void (*hook)());

}  // namespace platform
