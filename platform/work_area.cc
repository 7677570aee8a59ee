/*
 * Opens and empties an area, maps record numbers to positions in the controlling order, prefetches
 * records ahead of walks in key order, and sets the order, filter and relation.
 */
#include "platform/work_area.h"

#include <utility>

namespace platform {

// close() comes first, so no order, filter or relation of the old table outlives it.
void WorkArea::open(std::unique_ptr<DbfFile> t, std::string alias) {
  close();
  t_ = std::move(t);
  alias_ = std::move(alias);
  if (count() > 0) {
    at(1);
  } else {
    at_eof();
  }
}

// A fresh WorkArea with the same number releases the table, and eof_ goes back to true.
void WorkArea::close() { *this = WorkArea(number_); }

// The alias, the pointer, the filter and the relation stay; only the order is cleared.
void WorkArea::reopen(std::unique_ptr<DbfFile> t) {
  t_ = std::move(t);
  clear_order();
}

// Without an order, record 5 is position 4.
long WorkArea::pos_of(long rec) const {
  if (!order_) return rec - 1;
  // The one navigation left is tried first: the record-to-position table
  // is a random access into a large array.
  if (last_pos_ >= 0 && last_pos_ < order_->size() && order_->record_at(last_pos_) == rec) return last_pos_;
  return order_->position_of(rec);
}

void WorkArea::landed(long pos, int dir, bool jumped) {
  last_pos_ = pos;
  if (!order_) return;
  // On a plain step only k = 8 is fetched, since the nearer ones were asked for by earlier steps.
  // After a jump, k runs from 1 to 8. Both stop at either end of the order.
  for (long k = jumped ? 1 : kPrefetch; k <= kPrefetch; ++k) {
    long ahead = pos + dir * k;
    if (ahead < 0 || ahead >= order_->size()) return;
    prefetch_record(*t_, order_->record_at(ahead));
  }
}

void WorkArea::set_order(Order o, KeyExpr key, std::string name) {
  order_ = std::move(o);
  order_key_ = std::move(key);
  order_name_ = std::move(name);
}

void WorkArea::clear_order() {
  order_.reset();
  order_key_ = nullptr;
  order_name_.clear();
}

void WorkArea::set_filter(Condition c, std::string text) {
  filter_ = std::move(c);
  filter_text_ = std::move(text);
}

void WorkArea::set_relation(int child, KeyExpr key) {
  child_ = child;
  child_key_ = std::move(key);
}

}  // namespace platform
