// CitationJoin: temp2.dbf's address rows joined once to their place and to
// their ti.dbf record, so that a citation pass sums every place in one sweep
// over the rows instead of a search per place and per row. The fractional
// pass makes it; the whole pass takes it over under the memo's rule
// (citation_memo.h) or makes it again.
//
// What it stands for. A place's rows are the ones its search walks: the
// search for its name in temp2.dbf's city order lands on the first key that
// begins with the name, and the walk takes the rows whose key, without
// trailing blanks, is the name. So
//   1. a place's rows are every row whose key is its name padded with
//      blanks, in record order (the order keeps equal keys by record
//      number), unless
//   2. a key begins with the name, then blanks, then a byte below the blank:
//      it sorts before the padded name, the search lands on it and the walk
//      takes no row.
//   3. A row's ti.dbf record is the one a search for its patent number (nr
//      as stored) lands on in ti.dbf's controlling order; 0 when none.
//
// TiColumns is ti.dbf as one pass sums it: times cited, the inventors'
// (applicants') count and the top-cited mark of every record, read once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/citation_pass.h"
#include "platform/engine.h"
#include "platform/number.h"
#include "platform/order.h"

namespace app {

// A place's citation sums and its number of address rows.
struct PlaceSums {
  platform::Number vtc{0};
  platform::Number vobserved{0};
  size_t rows = 0;
};

class TiColumns {
 public:
  // From ti.dbf in the current area; ok() only when both fields are
  // numeric. Index 0 stands for a patent not found (the end of file), where
  // the numbers read 0 and no record is marked.
  TiColumns(platform::Engine& db, const std::string& tc, const std::string& count);
  bool ok() const { return ok_; }
  // Adds ti.dbf record rec to s as the pass counts it.
  void add(const CitationPass& pass, uint32_t rec, PlaceSums& s) const;

 private:
  struct Column {
    std::vector<double> values;
    int dec = 0, len = 0;
  };
  static bool column(platform::Engine& db, const std::string& name, Column* c);

  bool ok_ = false;
  Column tc_, count_;  // count_ without values: the count is tc_
  std::vector<char> marked_;
};

class CitationJoin {
 public:
  // Whether the areas hold the tables as the run lays them out: geo.dbf
  // (area 1) with a character word, temp2.dbf (area 2) with character
  // fields city and nr, without filter or relation, and ti.dbf (area 3)
  // with a controlling order and no filter. temp2.dbf's city order is not
  // needed: the join stands for it.
  static bool joinable(platform::Engine& db);
  // Joins the rows of the areas as they are now; only when joinable. The
  // current area is 1 again afterwards.
  void make(platform::Engine& db);

  // The sums of the place of this name (its name without trailing
  // blanks), in the order of its rows; false when the join does not know
  // the name (it was not in geo.dbf when the join was made).
  bool sums(const std::string& name, const std::vector<PlaceSums>& all, PlaceSums* out) const;
  // One pass over the rows: the sums of every place geo.dbf named.
  std::vector<PlaceSums> sum(const CitationPass& pass, const TiColumns& ti) const;

 private:
  static constexpr uint32_t kNone = ~uint32_t{0};
  // The group of a key without trailing blanks, kNone for a name no group
  // has; add makes one.
  uint32_t group(std::string_view name) const;
  uint32_t add(std::string_view name);
  size_t slot(std::string_view name, uint64_t hash) const;

  // Every key of temp2.dbf without trailing blanks, and every name of
  // geo.dbf: a group, found through a table of their hashes.
  struct Slot {
    uint32_t id = 0;  // group + 1; 0: empty
    uint32_t tag = 0;
  };
  std::vector<std::string> names_;  // by group
  std::vector<uint64_t> hashes_;    // by group
  platform::ProbeTable<Slot> table_;
  std::vector<char> named_;      // by group: a place of geo.dbf has the name
  std::vector<char> shadowed_;   // by group: a search for the name takes no row (2)
  std::vector<uint32_t> group_;  // by record - 1
  std::vector<uint32_t> ti_;     // by record - 1: 3, for the rows of named groups
};

}  // namespace app
