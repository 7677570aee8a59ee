// The command line: quorvex takes no arguments. Asked for help it prints a
// short usage on standard output; any other argument is a mistake, answered
// with the usage on standard error. Either way nothing else happens: the
// folder is not looked at.
#pragma once

namespace app {

// -1 when there are no arguments and the run goes on; else the exit code
// (0 for -h or --help, 2 for anything else), the usage printed.
int answer_arguments(int argc, const char* const* argv);

}  // namespace app
