// Order: the sorted-key index of one work area. It knows the key of every
// record (1..size()) and the records in key order, and answers the searches
// the engine makes in that order. It owns its keys, positions and lookup
// tables; it knows nothing of tables, filters or work areas, so it is tested
// against a plain model of sorted (key, record) pairs.
//
// Keys are either texts of a fixed width (a shorter key is padded with
// blanks, a longer one cut, a number becomes its number text) or numbers
// rounded to the order's decimals (anything else keys as 0).
//
// Invariants, true between any two calls (check() verifies them):
//   1. recs_ holds every record 1..size() once, sorted by key (texts by
//      unsigned bytes, numbers by value), equal keys by record number.
//   2. pos_of_ is the inverse of recs_: recs_[pos_of_[r - 1]] == r.
//   3. A text order holds width_ bytes per record in tkeys_;
//      pfx_[r - 1] is the first 8 of them as a number that sorts like them,
//      and pfx_at_[p] == pfx_[recs_[p] - 1].
//   4. A numeric order's keys are rounded to dec_ decimals.
//   5. When not stale, sample_ holds pfx_at_ at every kSample-th position.
//   6. When not empty, first_ maps every distinct text key to the record
//      at its first position; any key change empties it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "platform/value.h"

namespace platform {

// An open-addressing table of linear probing over a power-of-two number of
// slots. A Slot is empty while its first member `id` is 0; the caller
// decides what else a slot holds and when two keys are the same.
template <class Slot>
class ProbeTable {
 public:
  // Room for n keys at most half full; every slot empty.
  void reset(size_t n) {
    size_t cap = 16;
    while (cap < n * 2) cap <<= 1;
    slots_.assign(cap, Slot{});
  }
  void clear() { slots_.clear(); }
  bool empty() const { return slots_.empty(); }
  size_t size() const { return slots_.size(); }
  // The slot holding the key with this hash that same() accepts, or the
  // empty slot it would take.
  template <class Same>
  size_t find(uint64_t hash, Same same) const {
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      if (slots_[i].id == 0 || same(slots_[i])) return i;
    }
  }
  Slot& operator[](size_t i) { return slots_[i]; }
  const Slot& operator[](size_t i) const { return slots_[i]; }
  void prefetch(uint64_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }

 private:
  std::vector<Slot> slots_;
};

class Order {
 public:
  static Order text(int width);
  static Order numeric(int dec);

  long size() const { return static_cast<long>(recs_.size()); }

  // Keys of records 1..n from key_of(rec), then the whole order at once.
  template <class KeyOf>
  void build(long n, KeyOf key_of) {
    clear(n);
    for (long r = 1; r <= n; ++r) store_key(r, key_of(r));
    sort_all();
  }
  // The same for a text order whose keys are stored texts: key_of(rec)
  // gives a record's key bytes, taken as they are (padded or cut to the
  // width), without a Value per record.
  template <class TextOf>
  void build_texts(long n, TextOf text_of) {
    clear(n);
    for (long r = 1; r <= n; ++r) store_text(r, text_of(r));
    sort_all();
  }
  // The same for a numeric order whose keys number_of(rec) gives as numbers,
  // without a Value per record.
  template <class NumberOf>
  void build_numbers(long n, NumberOf number_of) {
    clear(n);
    for (long r = 1; r <= n; ++r) store_number(r, number_of(r));
    sort_all();
  }
  // Record rec (size() + 1 for a new one) takes this key and its place.
  void update(long rec, const Value& key);

  long record_at(long pos) const { return recs_[pos]; }
  long position_of(long rec) const { return pos_of_[rec - 1]; }

  // A search for one value. A text of the full key width is a whole-key
  // search; a shorter text compares only its own bytes (a prefix search).
  // pos is the first matching position, rec its record (0: no match);
  // matches(p) says whether a later position still matches. A Search
  // reads v and the order: it is good while both stay unchanged.
  class Search {
   public:
    long pos = 0;
    long rec = 0;
    bool whole = false;  // found through the whole-key table
    bool matches(long p) const;

   private:
    friend class Order;
    const Order* o_ = nullptr;
    double num_ = 0;
    std::string_view want_;
  };
  Search search(const Value& v);
  // The same for a text value, without the Value.
  Search search_text(std::string_view text);

  // Ahead of a whole-key search for k: asks for its slot in the lookup
  // table, or (deep) returns the record that search would find first; 0
  // when the table is not built yet or k is no whole key.
  void prefetch_slot(std::string_view k) const;
  long peek_first(std::string_view k) const;
  // Of a text order: for each key of the full width (or longer, cut), the
  // record a whole-key search finds first (0: none), appended to recs. Each
  // key is hashed once, and its slot asked for a few keys ahead.
  void first_of_each(const std::vector<std::string_view>& keys, std::vector<uint32_t>* recs);
  // Whether this is a text order and every key is a whole key.
  bool whole_keys(const std::vector<std::string_view>& keys) const {
    if (numeric_ || width_ == 0) return false;
    for (std::string_view k : keys) {
      if (k.size() < static_cast<size_t>(width_)) return false;
    }
    return true;
  }
  static uint64_t hash(std::string_view k);  // the hash of the lookup tables

  // The index file: a header line, then the records in key order as 4-byte
  // little-endian numbers. It is rebuilt on every run and only says what
  // the order was; nothing reads it back.
  std::string file_image() const;
  Status write_file(const std::string& path) const;

  // "" when every invariant holds, else the first one broken.
  std::string check() const;

 private:
  struct FirstSlot {
    uint32_t id = 0;  // the record, kept here to spare a lookup; 0: empty
    // The key's first 12 bytes, zero-padded, as two numbers compared
    // without a call: short keys need no second look.
    uint32_t head_hi = 0;  // bytes 8 to 11
    uint64_t head_lo = 0;  // bytes 0 to 7
  };
  static constexpr long kSample = 64;

  void clear(long n);
  void store_key(long rec, const Value& v);
  void store_number(long rec, double v);
  void store_text(long rec, std::string_view k);
  void sort_all();
  void sort_text();
  void sort_numeric();
  // A table kept by its key, or appended to in a few batches each kept by
  // it, holds its records in a few stretches already in key order: the
  // order is then made by merging those stretches instead of sorting. The
  // first record of each stretch after the first; false when there are more
  // than max of them.
  bool ordered_stretches(size_t max, std::vector<long>* starts) const;
  void merge_stretches(const std::vector<long>& starts);
  void place(long rec);
  bool less(long x, long y) const;
  std::string_view tkey(long rec) const {
    return std::string_view(tkeys_.data() + static_cast<size_t>(rec - 1) * width_, width_);
  }
  int compare_prefix(uint64_t key_head, long rec, std::string_view want) const;
  long lower_bound_prefix(std::string_view want);
  size_t first_slot(std::string_view k) const;
  size_t first_slot(std::string_view k, uint64_t hash) const;
  void build_first();

  bool numeric_ = false;
  int width_ = 0;
  int dec_ = 0;
  std::vector<char> tkeys_;       // by record - 1, width_ bytes each
  std::vector<uint64_t> pfx_;     // by record - 1
  std::vector<uint64_t> pfx_at_;  // the same by position: a search reads one array
  std::vector<double> nkeys_;     // by record - 1
  // Records and positions in 32 bits: a table holds fewer than 2^31
  // records, and the two arrays are the largest of a big order.
  std::vector<int32_t> recs_;     // by position
  std::vector<int32_t> pos_of_;   // by record - 1
  // Every kSample-th of pfx_at_, small enough to stay in the caches: a
  // search narrows to one stretch of positions here first.
  std::vector<uint64_t> sample_;
  bool sample_stale_ = true;
  ProbeTable<FirstSlot> first_;
  std::string number_text_;  // a number searched for in a text order
};

}  // namespace platform
