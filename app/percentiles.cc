// Percentile classes. Every place with at least vsize patents gets the share
// of those places whose count is strictly smaller than its own, once by the
// fractional count (percentile) and once by the whole count (iperc).
//
// The counts are sorted once and each place's smaller ones found by binary
// search, instead of three counting passes over the table per place; the
// stored ranks are the same.
#include "app/percentiles.h"

#include <algorithm>

#include "app/field.h"
#include "app/map_rows.h"
#include "app/phases.h"

namespace app {

using platform::Number;
using platform::Value;

std::vector<long> count_smaller(const std::vector<double>& values) {
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  std::vector<long> out;
  out.reserve(values.size());
  for (double v : values) out.push_back(std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin());
  return out;
}

void rank_percentiles(Run& run) {
  platform::Engine& db = run.db;
  filter_by_sample_size(db);

  struct Place {
    long recno;
    Number count, icount;  // as stored
  };
  std::vector<Place> places;
  std::vector<double> counts, icounts;
  Field wordcount(db, "wordcount"), iwordc(db, "iwordc");
  for (db.go_top(); !db.eof(); db.skip()) {
    places.push_back({db.recno(), wordcount.num(), iwordc.num()});
    counts.push_back(places.back().count.v);
    icounts.push_back(places.back().icount.v);
  }
  std::vector<long> lower = count_smaller(counts);
  std::vector<long> ilower = count_smaller(icounts);
  const Number n(static_cast<double>(places.size()));

  const int percentile = db.field_pos("percentile"), iperc = db.field_pos("iperc");
  auto put = [&db](int fi, const char* name, const Value& v) { fi >= 0 ? db.put_at(fi, v) : db.put(name, v); };
  for (size_t i = 0; i < places.size(); ++i) {
    db.go_to(places[i].recno);
    put(percentile, "percentile", Value(Number(100) * Number(lower[i]) / n));
    put(iperc, "iperc", Value(Number(100) * Number(ilower[i]) / n));
    db.skip();  // past the last place: end of file, where the walk ends
  }
  if (!places.empty()) {
    const Place& last = places.back();
    run.vars.set("vrecno", Value(Number(last.recno)));
    run.vars.set("vcount", Value(last.count));
    run.vars.set("vicount", Value(last.icount));
    run.vars.set("vreccount", Value(n));
    run.vars.set("vlower", Value(Number(lower.back())));
    run.vars.set("vilower", Value(Number(ilower.back())));
  }
}

}  // namespace app
