/*
 * Each lap writes the seconds since the previous lap, or since construction, as one flushed line
 * to the timing file opened for appending. With no file open, a lap only resets the time.
 */
#include "app/phase_clock.h"

#include <cstdlib>

namespace app {

PhaseClock::PhaseClock() : last_(std::chrono::steady_clock::now()) {
  const char* path = std::getenv("QUORVEX_TIMINGS");
  if (path && *path) out_ = std::fopen(path, "a");
}

PhaseClock::~PhaseClock() {
  if (out_) std::fclose(out_);
}

void PhaseClock::lap(const char* name) {
  auto now = std::chrono::steady_clock::now();
  if (out_) {
    std::fprintf(out_, "%s %.6f\n", name, std::chrono::duration<double>(now - last_).count());
    std::fflush(out_);
  }
  last_ = now;
}

void PhaseClock::lap(const char* pass, const char* step) { lap((std::string(pass) + " " + step).c_str()); }

}  // namespace app
