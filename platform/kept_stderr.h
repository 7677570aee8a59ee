// Standard error kept aside while the terminal screen is up. Whatever any
// code writes on descriptor 2 meanwhile ("cannot write ...") would be drawn
// over by the screen and lost; instead descriptor 2
// points at an unnamed file until give_back_stderr(), which points it back
// and copies what was kept onto it, in order.
//
// give_back_stderr() is async-signal-safe, so that the sudden endings
// (SIGBUS, a crash) can give standard error back too; a second call does
// nothing.
#pragma once

namespace platform {

// False when nothing could be set aside; standard error then stays as it is.
bool keep_stderr();
void give_back_stderr();

}  // namespace platform
