// Ctrl-C, Ctrl-\ (SIGQUIT), SIGTERM, SIGHUP and a closed output pipe
// (SIGPIPE): the handler only records the signal; the run notices it at its
// next table move, line of output or key, and unwinds with Interrupted so
// that every table is closed and the terminal restored before it ends.
//
// Tables are read through mappings of their files. Should another program
// cut a table short while it is open, reading past the new end raises
// SIGBUS, from which the run cannot unwind. The handler then runs the
// sudden-end hooks (each async-signal-safe: the marks that must not outlive
// the run, the terminal), says so on standard error and ends with exit code
// 2. Every table is sound at that moment (see platform/dbf.h).
#pragma once

namespace platform {

struct Interrupted {
  int signal = 0;
};

void install_interrupt_handlers();
int pending_signal();     // 0 when none arrived
void check_interrupt();   // throws Interrupted when a signal arrived

// Adds a hook for the SIGBUS ending, run in the order added. It must be
// async-signal-safe and do nothing when it has nothing to do.
void at_sudden_end(void (*hook)());

}  // namespace platform
