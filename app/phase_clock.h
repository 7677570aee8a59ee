// PhaseClock: the time each step of a run takes, for the benchmark. It writes
// "step seconds" lines to the file named by QUORVEX_TIMINGS and does nothing
// when that variable is not set, so a normal run prints nothing new.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace app {

class PhaseClock {
 public:
  PhaseClock();
  ~PhaseClock();
  PhaseClock(const PhaseClock&) = delete;
  PhaseClock& operator=(const PhaseClock&) = delete;

  // Records the time since the previous lap under this name.
  void lap(const char* name);
  // The same for a step of a citation pass: "fractional citations".
  void lap(const char* pass, const char* step);

 private:
  std::FILE* out_ = nullptr;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace app
