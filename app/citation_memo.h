// CitationMemo: what the whole citation pass takes over from the fractional
// pass instead of making it again. Both passes copy the address table to
// temp2.dbf, write the same place keys, build the same index "city" on them
// and search the same patents for each place; only the top-cited marks and
// the sums differ.
//
// The rule. The whole pass keeps temp2.dbf (left open in work area 2), its
// keys and its index file when
//   1. no error has been raised since the fractional pass began,
//   2. the address table is the file that was copied (same device, inode,
//      size, modification time and status-change time: a table rewritten
//      in place with its size and modification time put back still has a
//      new status-change time), and
//   3. temp2.dbf is the file the fractional pass left (the same five).
// It keeps the fractional pass's join (citation_join.h: each address row's
// place and ti.dbf record) for a place when besides
//   4. ti.dbf holds the same patent numbers (nr) in the same records, and
//   5. the join holds the place's name (it named a place of geo.dbf then).
// Otherwise it does the work again. It keeps an order of ti.dbf (on tc, on
// nr) instead of building it again when besides rule 1
//   6. ti.dbf's field the order was built on has the same definition and,
//      record by record, the same stored bytes.
//
// The run owns one memo; the fractional pass fills it, the whole pass reads
// it and then lets go of what it held.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/citation_join.h"
#include "platform/engine.h"
#include "platform/files.h"

namespace app {

class CitationMemo {
 public:
  // The fractional pass, before it copies the address table.
  void begin_fractional(const std::string& source);
  // The fractional pass, once temp2.dbf holds its keys; only after
  // begin_fractional.
  void tables_made();
  // True when the whole pass may keep temp2.dbf, its keys and its index
  // (rules 1 to 3).
  bool tables_unchanged() const;

  // The fractional pass, right after building an order of ti.dbf (open in
  // the current area) on this field: what the order was built on. Then,
  // once the area is done with it, the order itself.
  void note_order(platform::Engine& db, const std::string& field);
  void keep_order(const std::string& field, platform::Order o);
  // The whole pass: the order kept for this field, given up, when rules 1
  // and 6 hold for ti.dbf as the current area holds it now; else empty.
  std::optional<platform::Order> kept_order(platform::Engine& db, const std::string& field);
  // How many kept orders the whole pass took since the fractional pass
  // began (for tests).
  int orders_taken() const { return orders_taken_; }

  // The patent numbers of ti.dbf, record by record, as the fractional pass
  // searched them (each nr field's stored bytes, back to back).
  void set_patent_numbers(std::string nr);
  const std::string& patent_numbers() const { return *patent_numbers_; }

  // After the whole pass: what it took over goes, the counts stay.
  void release();

  // The fractional pass's join; null before it made one.
  void set_join(std::shared_ptr<const CitationJoin> join) { join_ = std::move(join); }
  const CitationJoin* join() const { return join_.get(); }

 private:
  long errors_ = 0;
  std::string source_;
  platform::FileStamp source_stamp_;
  platform::FileStamp temp2_stamp_;
  // Shared with the nr order's image when the two are the same bytes.
  std::shared_ptr<const std::string> patent_numbers_ = std::make_shared<const std::string>();
  std::shared_ptr<const CitationJoin> join_;
  struct KeptOrder {
    platform::FieldDef def;
    std::shared_ptr<const std::string> bytes;  // the field of every record, back to back
    std::optional<platform::Order> order;
  };
  std::unordered_map<std::string, KeptOrder> orders_;
  int orders_taken_ = 0;
};

}  // namespace app
