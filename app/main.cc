// The program: runs quorvex once on a curses screen when standard input and
// output are a terminal, else in plain mode (keys from standard input, line
// output on standard output, the error box on standard error). An aborted
// error box ends with exit code 2, a signal with 128 + its number; every
// table is closed and the terminal given back on every way out.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "app/run.h"
#include "platform/atomic_file.h"
#include "platform/curses_keys.h"
#include "platform/curses_screen.h"
#include "platform/errorbox.h"
#include "platform/errorbox_curses.h"
#include "platform/errorbox_plain.h"
#include "platform/errors.h"
#include "platform/interrupt.h"
#include "platform/plain_screen.h"
#include "platform/stdin_keys.h"

namespace {

constexpr int kAborted = 2;
constexpr int kInternalError = 1;

struct Ending {
  int code = 0;
  std::string note;  // for standard error once the terminal is given back
};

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
    end = {128 + i.signal, "quorvex: interrupted"};
  } catch (const std::exception& e) {
    end = {kInternalError, std::string("quorvex: ") + e.what()};
  }
  close_tables(run);
  platform::set_error_box(nullptr);
  return end;
}

}  // namespace

int main() {
  platform::install_interrupt_handlers();
  Ending end;
  bool plain = true;
  if (isatty(0) && isatty(1)) {
    platform::CursesTerminal term;
    if (term.ok()) {
      plain = false;
      platform::CursesScreen screen;
      platform::CursesKeys keys(screen);
      platform::CursesErrorBoxView view(screen);
      platform::KeyedErrorBox box(keys, view);
      end = run_once(screen, keys, box);
    }
  }
  if (plain) {
    platform::PlainScreen screen(std::cout);
    platform::StdinKeys keys(0);
    platform::PlainErrorBoxView view(std::cerr);
    platform::KeyedErrorBox box(keys, view);
    end = run_once(screen, keys, box);
    // The error box has written its message there already.
    if (end.code == kAborted) end.note.clear();
  }
  std::cout.flush();
  if (!end.note.empty()) std::cerr << end.note << std::endl;
  // A run that went on past an output it could not write whole ends with 3.
  if (end.code == 0 && platform::write_failed()) end.code = 3;
  return end.code;
}
