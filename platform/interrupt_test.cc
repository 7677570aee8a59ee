#include "platform/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clear_marks.h"
#include "platform/engine.h"
#include "platform/memvars.h"
#include "tests/dbf_fixture.h"
#include "tests/temp_folder.h"

namespace platform {
namespace {

// One C(10) field, n records, the ones in marked marked deleted.
std::string table_image(int n, int marked = 0) {
  std::string img(32, '\0');
  img[0] = 0x03;
  img[4] = static_cast<char>(n & 0xFF);
  img[5] = static_cast<char>(n >> 8);
  img[8] = 65;
  img[10] = 11;
  std::string field(32, '\0');
  field.replace(0, 4, "WORD");
  field[11] = 'C';
  field[16] = 10;
  img += field + "\x0d";
  for (int r = 0; r < n; ++r) img += (r < marked ? "*" : " ") + std::string("record    ");
  return img + "\x1a";
}

// Reads record 2000 of t.dbf after cutting the file short under it.
void read_past_the_cut(const std::string& path) {
  install_interrupt_handlers();
  MemVars vars;
  Engine db(vars);
  db.use(path);
  if (truncate(path.c_str(), 100) != 0) std::exit(3);
  db.go_to(2000);
  std::string w = db.text("word");
  std::exit(w.empty() ? 4 : 5);
}

// A table cut short by another program while it is open: reading a record
// past the new end stops the run with a message instead of a crash.
TEST(BusError, TableCutShortWhileOpenStopsWithAMessage) {
  testing_folder::TempFolder folder("interrupt_test");
  std::string path = folder.path("t.dbf");
  // 2000 records: they span several pages.
  std::ofstream(path, std::ios::binary) << table_image(2000);
  EXPECT_EXIT(read_past_the_cut(path), ::testing::ExitedWithCode(2), "cut short by another program");
}

// On that ending the sudden-end hooks still run: the marks named for
// clearing are gone, and the message comes after them.
TEST(BusError, SuddenEndRunsTheHooksFirst) {
  testing_folder::TempFolder folder("interrupt_test");
  std::string path = folder.path("t.dbf"), ti = folder.path("ti.dbf");
  std::ofstream(path, std::ios::binary) << table_image(2000);
  std::ofstream(ti, std::ios::binary) << table_image(5, 3);
  EXPECT_EXIT(
      {
        clear_marks_at_end(ti.c_str());
        at_sudden_end(+[] {
          clear_marks_now();
          ssize_t n = ::write(2, "hook ran\n", 9);
          (void)n;
        });
        read_past_the_cut(path);
      },
      ::testing::ExitedWithCode(2), "hook ran\nquorvex: a table file was cut short");
  std::ifstream in(ti, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), table_image(5, 0));
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A ti-like table with the records marked as the letters say ('*' marked).
dbf_fixture::Table ti(const std::string& marks) {
  dbf_fixture::Table t({{"nr", 'C', 8, 0}, {"tc", 'N', 5, 0}});
  for (size_t i = 0; i < marks.size(); ++i) {
    t.add({"P" + std::to_string(i), dbf_fixture::num(double(i), 5, 0)}, marks[i] == '*');
  }
  return t;
}

// The hooks of the program: the marks first, then (standing in for the
// terminal) a line on standard error.
void clear_marks_hook() { clear_marks_now(); }
void say_hooks_ran() {
  ssize_t n = ::write(2, "hooks ran\n", 10);
  (void)n;
}

// Set up as the program is, the marks of path named; then crash.
void crash_after_marking(const std::string& path, void (*crash)()) {
  install_interrupt_handlers();
  at_sudden_end(clear_marks_hook);
  at_sudden_end(say_hooks_ran);
  clear_marks_at_end(path.c_str());
  crash();
  std::exit(0);
}

// The undefined-behaviour sanitizer would stop these before they fault.
[[gnu::noinline, gnu::no_sanitize("undefined")]] void write_through_null() {
  volatile int* volatile p = nullptr;
  *p = 1;
}
[[gnu::noinline, gnu::no_sanitize("undefined")]] void divide_by_zero() {
  volatile int seven = 7, zero = 0;
  volatile int q = seven / zero;
  (void)q;
}

volatile bool g_deeper = true;
[[gnu::noinline]] int dive(int depth) {
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  return g_deeper ? dive(depth + 1) + pad[0] : pad[0];
}
void overflow_the_stack() { dive(0); }

[[noreturn, gnu::noinline]] void throw_runtime_error() { throw std::runtime_error("nobody catches this"); }
void uncaught_exception() noexcept { throw_runtime_error(); }

// True when a handler other than the default takes sig in this process: the
// sanitizer's, in the sanitizer build.
bool sanitizer_takes(int sig) {
  struct sigaction sa = {};
  sigaction(sig, nullptr, &sa);
  if (sa.sa_flags & SA_SIGINFO) return sa.sa_sigaction != nullptr;
  return sa.sa_handler != SIG_DFL && sa.sa_handler != SIG_IGN;
}

// A crash after the marking began: the hooks clear the marks, and then the
// process ends as it would have without ours: killed by the signal, or by
// the sanitizer's handler, which reports after the hooks ran. A fault is
// reported where it happened (address 0 for the null write), not as a
// signal sent.
TEST(Crash, ClearsTheMarksThenEndsAsItWouldHave) {
  struct Case {
    const char* name;
    int sig;
    void (*crash)();
    const char* before;     // what standard error says before the hooks ran
    const char* sanitizer;  // what the sanitizer's report says, if it takes sig
  };
  const Case cases[] = {
      {"null write", SIGSEGV, write_through_null, "", "SEGV on unknown address 0x0+ "},
      {"stack overflow", SIGSEGV, overflow_the_stack, "", "stack-overflow"},
      {"division by zero", SIGFPE, divide_by_zero, "", "FPE"},
      {"SIGFPE by raise", SIGFPE, [] { ::raise(SIGFPE); }, "", "FPE"},
      {"trap instruction", SIGILL, [] { __builtin_trap(); }, "", ""},
      {"abort", SIGABRT, [] { std::abort(); }, "", ""},
      {"uncaught exception", SIGABRT, uncaught_exception, "terminate called.*nobody catches this.*", ""},
      {"SIGSYS by kill", SIGSYS, [] { kill(getpid(), SIGSYS); }, "", ""},
      {"SIGTRAP by raise", SIGTRAP, [] { ::raise(SIGTRAP); }, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_folder::TempFolder folder("interrupt_test");
    const std::string path = folder.path("ti.dbf");
    ASSERT_TRUE(ti("*-**-").write(path));
    const int sig = c.sig;
    const bool sanitizer = sanitizer_takes(sig);
    auto ended_as_before = [sig, sanitizer](int status) {
      if (sanitizer) return WIFEXITED(status) && WEXITSTATUS(status) != 0;
      return WIFSIGNALED(status) && WTERMSIG(status) == sig;
    };
    EXPECT_EXIT(
        crash_after_marking(path, c.crash), ended_as_before,
        std::string(c.before) + "hooks ran" + (sanitizer ? std::string(".*Sanitizer: ") + c.sanitizer : ""));
    EXPECT_EQ(slurp(path), ti("-----").bytes());
  }
}

// A crash signal ignored from the start ends nothing when sent: the run
// goes on, and its marks with it.
TEST(Crash, SignalIgnoredFromTheStartLeavesTheRunAlone) {
  testing_folder::TempFolder folder("interrupt_test");
  const std::string path = folder.path("ti.dbf");
  ASSERT_TRUE(ti("*-**-").write(path));
  EXPECT_EXIT(
      {
        signal(SIGTRAP, SIG_IGN);
        crash_after_marking(path, [] {
          ::raise(SIGTRAP);
          std::exit(7);
        });
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(slurp(path), ti("*-**-").bytes());
}

// Each signal that would end the process is recorded for the run to unwind
// by, and leaves the run alive; the ones that stop, continue or are ignored
// by default keep their disposition.
TEST(EndingSignals, EveryOneIsRecorded) {
  std::vector<int> ending = {SIGINT,    SIGQUIT, SIGTERM, SIGHUP,  SIGPIPE, SIGALRM,
                             SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2, SIGXCPU};
#ifdef SIGSTKFLT
  ending.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
  ending.push_back(SIGPWR);
#endif
#ifdef SIGIO
  ending.push_back(SIGIO);
#endif
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) ending.push_back(sig);
  for (int sig : ending) {
    SCOPED_TRACE(sig);
    EXPECT_EXIT(
        {
          install_interrupt_handlers();
          ::raise(sig);
          std::exit(pending_signal() == sig ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
  EXPECT_EXIT(
      {
        install_interrupt_handlers();
        for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGWINCH, SIGURG, SIGCONT}) {
          struct sigaction sa = {};
          sigaction(sig, nullptr, &sa);
          if ((sa.sa_flags & SA_SIGINFO) || sa.sa_handler != SIG_DFL) std::exit(sig);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform
