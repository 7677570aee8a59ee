// Ctrl-C and SIGTERM: the handler only records the signal; the run notices it
// at its next table move, line of output or key, and unwinds with Interrupted
// so that every table is closed and the terminal restored before it ends.
#pragma once

namespace platform {

struct Interrupted {
  int signal = 0;
};

void install_interrupt_handlers();
int pending_signal();     // 0 when none arrived
void check_interrupt();   // throws Interrupted when a signal arrived

}  // namespace platform
