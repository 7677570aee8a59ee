// WorkArea: one of the engine's numbered slots. It owns the table open
// there, the record pointer and its flags, the filter, the controlling
// order with its key, and the relation to a child area. It moves the
// pointer but runs no callables: the engine (engine.cc) evaluates keys and
// filters with the right area selected.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/dbf.h"
#include "platform/order.h"
#include "platform/value.h"

namespace platform {

// The small callables the engine runs: index and relation keys, filters and
// the conditions and actions of processing (engine.h says what they may do).
using Condition = std::function<bool()>;
using Action = std::function<void()>;
using KeyExpr = std::function<Value()>;

class WorkArea {
 public:
  explicit WorkArea(int number) : number_(number) {}

  int number() const { return number_; }

  // The table: open() puts the pointer on record 1 (end of file if empty);
  // close() empties the area: nothing of the old table stays.
  void open(std::unique_ptr<DbfFile> t, std::string alias);
  void close();
  // A table swapped in for the same file (after a pack); the order goes.
  void reopen(std::unique_ptr<DbfFile> t);
  bool used() const { return t_ != nullptr; }
  DbfFile& table() { return *t_; }
  const DbfFile& table() const { return *t_; }
  const std::string& alias() const { return alias_; }
  // The table last asked for here, for messages when it is missing.
  const std::string& wanted() const { return wanted_; }
  void set_wanted(std::string path) { wanted_ = std::move(path); }

  // The pointer. At end of file recno() is count() + 1.
  long count() const { return t_ ? t_->count() : 0; }
  long recno() const { return recno_; }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool found() const { return found_; }
  void set_bof(bool b) { bof_ = b; }
  void set_found(bool f) { found_ = f; }
  void at(long rec) {
    recno_ = rec;
    eof_ = false;
  }
  void at_eof() {
    recno_ = count() + 1;
    eof_ = true;
  }
  // Positions in the controlling order (record order without one).
  long nth(long pos) const { return order_ ? order_->record_at(pos) : pos + 1; }
  long pos_of(long rec) const;
  // After landing at pos going dir: walks in key order visit records
  // scattered over the table, so the next few are asked for early. After a
  // jump (a search) none of them has been asked for yet.
  void landed(long pos, int dir, bool jumped);
  void set_last_pos(long pos) { last_pos_ = pos; }

  // The controlling order, the key it was built on and its file name.
  Order* order() { return order_ ? &*order_ : nullptr; }
  const Order* order() const { return order_ ? &*order_ : nullptr; }
  const KeyExpr& order_key() const { return order_key_; }
  const std::string& order_name() const { return order_name_; }
  void set_order(Order o, KeyExpr key, std::string name);
  void clear_order();

  const Condition& filter() const { return filter_; }
  void set_filter(Condition c, std::string text);
  void clear_filter() { set_filter(nullptr, ""); }

  // The relation: after every move the child area is searched with key.
  int child() const { return child_; }
  const KeyExpr& child_key() const { return child_key_; }
  void set_relation(int child, KeyExpr key);
  void clear_relation() { set_relation(0, nullptr); }

 private:
  static constexpr long kPrefetch = 8;

  int number_;
  std::unique_ptr<DbfFile> t_;
  std::string alias_;
  std::string wanted_;
  long recno_ = 0;
  bool eof_ = true;
  bool bof_ = false;
  bool found_ = false;
  long last_pos_ = -1;  // the position last landed on, tried first by pos_of
  std::optional<Order> order_;
  KeyExpr order_key_;
  std::string order_name_;
  Condition filter_;
  std::string filter_text_;
  int child_ = 0;
  KeyExpr child_key_;
};

// Asks for every cache line of a record: one that straddles three lines
// would otherwise be fetched in part. Always inlined: as a call, the
// compiler takes it for a function without effects and drops it.
[[gnu::always_inline]] inline void prefetch_record(const DbfFile& t, long rec) {
  const char* r = t.record_ptr(rec);
  for (int off = 0; off < t.record_len(); off += 64) __builtin_prefetch(r + off);
  __builtin_prefetch(r + t.record_len() - 1);
}

}  // namespace platform
