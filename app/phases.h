// The phases of the run, in the order the driver calls them. Each takes the
// run whole and leaves the work areas, the current area and the capture as
// the next phase expects them.
#pragma once

#include "app/run.h"

namespace app {

void normalise_geo(Run& run);          // geo.txt to geo2.txt
void prepare_cooccurrence(Run& run);   // coocc.dbf diagonal and coocc.txt; nothing without coocc.dbf
void create_work_tables(Run& run);     // temp.dbf, geo2.dbf, geo.dbf and the import
void clean_work_table(Run& run);       // header line, unlocated places, ", Israel"
void join_places(Run& run);            // counts from words.dbf
void rank_percentiles(Run& run);       // percentile and iperc
void write_percentile_maps(Run& run);  // patents.txt, then ipatents.txt
// network.txt; false (and nothing done) without coocc.dbf, so that the
// Pajek file is skipped by the same test.
bool write_network(Run& run);
void write_pajek(Run& run);            // paj.txt

}  // namespace app
