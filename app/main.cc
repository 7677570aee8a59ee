// The program: runs quorvex once on a curses screen when standard input is a
// terminal (drawn on /dev/tty when standard output is not one, which still
// gets the lines), else in plain mode (keys from standard input, line
// output on standard output, the error box on standard error). An aborted
// error box ends with exit code 2, a signal with 128 + its number (141 for
// a closed output pipe); every table is closed, the top-cited marks are
// cleared once set, and the terminal given back on every way out. A crash
// clears the marks and gives the terminal back through the sudden-end hooks
// (platform/interrupt.h), then ends the process as it would have.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "app/run.h"
#include "app/usage.h"
#include "platform/clear_marks.h"
#include "platform/curses_keys.h"
#include "platform/curses_screen.h"
#include "platform/errorbox.h"
#include "platform/errorbox_curses.h"
#include "platform/errorbox_plain.h"
#include "platform/errors.h"
#include "platform/interrupt.h"
#include "platform/output_stream.h"
#include "platform/plain_screen.h"
#include "platform/startup.h"
#include "platform/stdin_keys.h"

namespace {

constexpr int kAborted = 2;
constexpr int kInternalError = 1;
// ti.dbf's marks, words.dbf's varname, coocc.dbf's diagonal.
const char* const kChangedInPlace[] = {"ti.dbf", "words.dbf", "coocc.dbf"};

struct Ending {
  int code = 0;
  std::string note;  // for standard error once the terminal is given back
};

Ending interrupted(int sig) {
  if (sig == SIGPIPE) return {128 + sig, "quorvex: the output pipe was closed; stopped"};
  return {128 + sig, "quorvex: interrupted"};
}

void close_tables(app::Run& run) {
  try {
    run.db.close_all();
  } catch (...) {
    // Closing only drops the tables; nothing is left to report.
  }
}

Ending run_once(platform::Screen& screen, platform::KeySource& keys, platform::ErrorBox& box) {
  Ending end;
  app::Run run(screen, keys);
  platform::set_error_box(&box);
  try {
    end.code = app::quorvex(run);
  } catch (const platform::AbortRun& a) {
    end = {kAborted, "quorvex: ended after " + a.error.message()};
  } catch (const platform::Interrupted& i) {
    end = interrupted(i.signal);
  } catch (const std::exception& e) {
    end = {kInternalError, std::string("quorvex: ") + e.what()};
  }
  close_tables(run);
  if (end.code != 0) platform::clear_marks_now();  // as the normal end leaves ti.dbf
  platform::set_error_box(nullptr);
  return end;
}

void clear_marks_hook() { platform::clear_marks_now(); }

}  // namespace

int main(int argc, char** argv) {
  platform::open_missing_std_fds();
  if (int code = app::answer_arguments(argc, argv); code >= 0) return code;
  platform::install_interrupt_handlers();
  // Sudden-end hook order: the marks first, then the terminal (curses mode
  // adds its hook when it begins), as on the ways out that unwind. Giving
  // the terminal back can block (its output stopped by Ctrl-S, kept standard
  // error copied into a full pipe nobody reads) until a SIGKILL ends the
  // process; the marks must be gone by then. The SIGBUS ending's message and
  // a sanitizer's report come after both, on the standard error given back.
  platform::at_sudden_end(clear_marks_hook);
  platform::FolderLock lock;
  if (lock.take() == platform::FolderLock::Result::Busy) {
    std::cerr << "quorvex: another quorvex is working in this folder; stopped" << std::endl;
    return kAborted;
  }
  // Another folder may reach the same tables through links: those the run
  // changes in place are locked as files too, before anything is touched.
  platform::FileLocks tables;
  for (const char* table : kChangedInPlace) {
    if (tables.take(table) == platform::FileLocks::Result::Busy) {
      std::cerr << "quorvex: another quorvex is working on " << table << "; stopped" << std::endl;
      return kAborted;
    }
  }
  Ending end;
  bool plain = true;
  // The lines of the run; a write that fails is reported and ends with 3.
  platform::OutputStream lines(STDOUT_FILENO, "standard output");
  // "quorvex > run.log" on a terminal: the dialogue is drawn on the terminal
  // itself, and the lines of the run still reach standard output.
  std::unique_ptr<FILE, int (*)(FILE*)> tty(nullptr, &std::fclose);
  FILE* draw_on = nullptr;
  if (isatty(0) && isatty(1)) {
    draw_on = stdout;
  } else if (isatty(0)) {
    tty.reset(std::fopen("/dev/tty", "we"));
    draw_on = tty.get();
  }
  if (draw_on != nullptr) {
    platform::CursesTerminal term(draw_on);
    if (term.ok()) {
      plain = false;
      platform::CursesScreen screen(tty ? &lines : nullptr);
      platform::CursesKeys keys(screen);
      platform::CursesErrorBoxView view(screen);
      platform::KeyedErrorBox box(keys, view);
      end = run_once(screen, keys, box);
    } else {
      const char* t = std::getenv("TERM");
      std::cerr << "quorvex: cannot use the terminal (TERM=" << (t ? t : "") << "); going on without the screen"
                << std::endl;
    }
  }
  if (plain) {
    platform::PlainScreen screen(lines);
    platform::StdinKeys keys(0);
    platform::PlainErrorBoxView view(std::cerr);
    platform::KeyedErrorBox box(keys, view);
    end = run_once(screen, keys, box);
    // The error box has written its message there already.
    if (end.code == kAborted) end.note.clear();
  }
  lines.flush();
  // The last lines can meet the closed pipe only now, after a complete run.
  if (end.code == 0 && platform::pending_signal() == SIGPIPE) end = interrupted(SIGPIPE);
  if (!end.note.empty()) std::cerr << end.note << std::endl;
  // A run that went on past an output it could not write whole ends with 3.
  if (end.code == 0 && platform::write_failed()) end.code = 3;
  return end.code;
}
