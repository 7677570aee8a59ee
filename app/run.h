// Run: what one run of quorvex works with. The driver owns it; every phase
// takes it whole and finds the work areas, the current area, the capture and
// the screen as the phase before it left them. The settings vperc, vsize and
// v3s are memory variables in vars.
#pragma once

#include "app/citation_memo.h"
#include "app/matrix_dump.h"
#include "platform/engine.h"
#include "platform/keys.h"
#include "platform/lineout.h"
#include "platform/memvars.h"
#include "platform/screen.h"

namespace app {

struct Run {
  Run(platform::Screen& s, platform::KeySource& k) : screen(s), keys(k), db(vars), out(s) {}

  platform::Screen& screen;
  platform::KeySource& keys;
  platform::MemVars vars;
  platform::Engine db;
  platform::LineOutput out;
  CitationMemo memo;  // filled by the fractional citation pass, read by the whole pass
  MatrixDump coocc;   // noted by the dump to coocc.txt, read by paj.txt's matrix
};

// The whole run, steps 1 to 21. Returns the exit code (0); an aborted error
// box unwinds with platform::AbortRun.
int quorvex(Run& run);

}  // namespace app
