// The two citation passes are twins: one piece of code per phase, run with
// the fields, files and conditions of the fractional or the whole pass.
#pragma once

#include <string>

#include "app/run.h"

namespace app {

struct CitationPass {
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

// "inv" for inventors when v3s begins with it, else "ass" for applicants.
std::string address_table(Run& run);

void mark_top_cited(Run& run, const CitationPass& pass);   // temp2.dbf, place keys, marks in ti.dbf
void count_citations(Run& run, const CitationPass& pass);  // tc, observed, expected per place
void run_ztest(Run& run, const CitationPass& pass);        // z values; untestable places marked
void write_ztest_map(Run& run, const CitationPass& pass);  // ztest.txt / iztest.txt

}  // namespace app
