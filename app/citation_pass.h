// The two citation passes are twins: one piece of code per phase, run with
// the fields, files and conditions of the fractional or the whole pass.
#pragma once

namespace app {

struct CitationPass {
  const char* name;        // "fractional" / "whole", as the phase times name it
  bool fractional;         // the fractional pass divides by the inventors/applicants count
  const char* count;       // sample size n and order of the z-test map: wordcount / iwordc
  const char* tc;          // citation sum: tc / itc
  const char* observed;    // observed / iobs
  const char* expected;    // expected / iexp
  const char* zscore;      // zscore / izscore
  const char* map_file;    // ztest.txt / iztest.txt
  const char* order_index; // wordcount / iwordc (index file of the map's order)
  int observed_decimals;   // 1 / 0 in the map's description
};

extern const CitationPass kFractionalPass;
extern const CitationPass kWholePass;

}  // namespace app
