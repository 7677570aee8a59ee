// The phases of the run, in the order the driver calls them. Each takes the
// run whole and leaves the work areas, the current area and the capture as
// the next phase expects them. The four citation phases run twice, once per
// pass (citation_pass.h). The units: required_tables.cc, geo_normalise.cc,
// cooccurrence.cc, work_table.cc, join.cc, percentiles.cc,
// percentile_maps.cc, top_cited.cc, citations.cc, ztest.cc, ztest_maps.cc,
// network.cc and pajek.cc.
#pragma once

#include <string>

#include "app/citation_pass.h"
#include "app/run.h"

namespace app {

void check_required_tables(Run& run);  // words.dbf, the address table and ti.dbf are there
void normalise_geo(Run& run);          // geo.txt to geo2.txt
void prepare_cooccurrence(Run& run);   // coocc.dbf diagonal and coocc.txt; nothing without coocc.dbf
void create_work_tables(Run& run);     // temp.dbf, geo2.dbf, geo.dbf and the import
void clean_work_table(Run& run);       // header line, unlocated places, ", Israel"
void join_places(Run& run);            // counts from words.dbf
void rank_percentiles(Run& run);       // percentile and iperc
void write_percentile_maps(Run& run);  // patents.txt, then ipatents.txt
// "inv" for inventors when v3s begins with it, else "ass" for applicants.
std::string address_table(Run& run);
void mark_top_cited(Run& run, const CitationPass& pass);   // temp2.dbf, place keys, marks in ti.dbf
void count_citations(Run& run, const CitationPass& pass);  // tc, observed, expected per place
void run_ztest(Run& run, const CitationPass& pass);        // z values; untestable places marked
void write_ztest_map(Run& run, const CitationPass& pass);  // ztest.txt / iztest.txt
// network.txt; false (and nothing done) without coocc.dbf, so that the
// Pajek file is skipped by the same test.
bool write_network(Run& run);
void write_pajek(Run& run);            // paj.txt

}  // namespace app
