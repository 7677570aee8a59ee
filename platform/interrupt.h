// Ctrl-C and SIGTERM: the handler only records the signal; the run notices it
// at its next table move, line of output or key, and unwinds with Interrupted
// so that every table is closed and the terminal restored before it ends.
//
// Tables are read through mappings of their files. Should another program
// cut a table short while it is open, reading past the new end raises
// SIGBUS; the run then stops with a message and exit code 2. Every table
// is sound at that moment (see platform/dbf.h), so nothing more is done.
#pragma once

namespace platform {

struct Interrupted {
  int signal = 0;
};

void install_interrupt_handlers();
int pending_signal();     // 0 when none arrived
void check_interrupt();   // throws Interrupted when a signal arrived

}  // namespace platform
