#include "platform/order.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/number.h"

namespace platform {

namespace {

// Eight bytes at a time, multiplied and mixed: keys are short, and the
// tables use both the low bits (the slot) and the high ones (a tag).
uint64_t hash_key(std::string_view k) {
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  uint64_t h = k.size() * kMul;
  size_t i = 0;
  for (; i + 8 <= k.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, k.data() + i, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 32;
  }
  if (i < k.size()) {
    uint64_t w = 0;
    std::memcpy(&w, k.data() + i, k.size() - i);
    h = (h ^ w) * kMul;
  }
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 32);
}

// The first bytes of a key as a number that sorts like them.
uint64_t prefix(std::string_view k) {
  unsigned char b[8] = {};
  std::memcpy(b, k.data(), std::min<size_t>(k.size(), 8));
  uint64_t v;
  std::memcpy(&v, b, 8);
  // The first byte the highest.
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// The bits of prefix() that the first n bytes (at most 8) give.
uint64_t head_mask(size_t n) { return n == 0 ? 0 : ~uint64_t{0} << (8 * (8 - n)); }

constexpr size_t kHead = 12;  // FirstSlot's head

void head_of(std::string_view k, uint64_t* lo, uint32_t* hi) {
  char b[kHead] = {};
  std::memcpy(b, k.data(), std::min(k.size(), kHead));
  std::memcpy(lo, b, 8);
  std::memcpy(hi, b + 8, 4);
}

// The order-preserving bits of a double (-0 and 0 made equal).
uint64_t sort_bits(double d) {
  if (d == 0.0) d = 0.0;
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return (b >> 63) ? ~b : (b | (uint64_t{1} << 63));
}

}  // namespace

Order Order::text(int width) {
  Order o;
  o.width_ = width;
  return o;
}

Order Order::numeric(int dec) {
  Order o;
  o.numeric_ = true;
  o.dec_ = dec;
  return o;
}

void Order::clear(long n) {
  first_.clear();
  sample_stale_ = true;
  recs_.clear();
  pos_of_.clear();
  pfx_at_.clear();
  if (numeric_) {
    nkeys_.assign(n, 0.0);
  } else {
    tkeys_.assign(static_cast<size_t>(n) * width_, ' ');
    pfx_.assign(n, 0);
  }
}

void Order::store_number(long rec, double v) {
  if (nkeys_.size() < static_cast<size_t>(rec)) nkeys_.resize(rec, 0.0);
  nkeys_[rec - 1] = round_half_away(v, dec_);
}

void Order::store_key(long rec, const Value& v) {
  if (numeric_) return store_number(rec, v.is_number() ? v.number().v : 0.0);
  if (v.is_text()) return store_text(rec, v.text());
  store_text(rec, v.is_number() ? str(v.number()) : std::string());
}

void Order::store_text(long rec, std::string_view k) {
  k = k.substr(0, std::min<size_t>(k.size(), width_));
  if (tkeys_.size() < static_cast<size_t>(rec) * width_)
    tkeys_.resize(static_cast<size_t>(rec) * width_, ' ');
  char* at = tkeys_.data() + static_cast<size_t>(rec - 1) * width_;
  if (!k.empty()) std::memcpy(at, k.data(), k.size());
  std::memset(at + k.size(), ' ', width_ - k.size());
  if (pfx_.size() < static_cast<size_t>(rec)) pfx_.resize(rec, 0);
  pfx_[rec - 1] = prefix(std::string_view(at, width_));
}

void Order::update(long rec, const Value& key) {
  first_.clear();  // a build empties it once, in clear()
  store_key(rec, key);
  place(rec);
}

namespace {
// Beyond this many stretches in key order a sort is as quick as merging.
constexpr size_t kMaxStretches = 16;
}  // namespace

void Order::sort_all() {
  long n = numeric_ ? static_cast<long>(nkeys_.size()) : static_cast<long>(pfx_.size());
  recs_.resize(n);
  pos_of_.resize(n);
  std::vector<long> starts;
  if (ordered_stretches(kMaxStretches, &starts)) {
    merge_stretches(starts);
  } else if (numeric_) {
    sort_numeric();
  } else {
    sort_text();
  }
}

bool Order::ordered_stretches(size_t max, std::vector<long>* starts) const {
  long n = numeric_ ? static_cast<long>(nkeys_.size()) : static_cast<long>(pfx_.size());
  for (long r = 2; r <= n; ++r) {
    bool down = numeric_ ? sort_bits(nkeys_[r - 1]) < sort_bits(nkeys_[r - 2])
                         : (pfx_[r - 1] != pfx_[r - 2] ? pfx_[r - 1] < pfx_[r - 2]
                                                      : width_ > 8 && tkey(r).substr(8) < tkey(r - 1).substr(8));
    if (!down) continue;
    if (starts->size() == max) return false;
    starts->push_back(r);
  }
  return true;
}

void Order::merge_stretches(const std::vector<long>& starts) {
  long n = static_cast<long>(recs_.size());
  for (long p = 0; p < n; ++p) recs_[p] = static_cast<int32_t>(p + 1);
  // Each stretch merged into the ones before it; a merge keeps equal keys
  // in record order, as the earlier stretch holds the lower records.
  for (size_t i = 0; i < starts.size(); ++i) {
    long end = i + 1 < starts.size() ? starts[i + 1] - 1 : n;
    std::inplace_merge(recs_.begin(), recs_.begin() + (starts[i] - 1), recs_.begin() + end,
                       [this](long x, long y) { return less(x, y); });
  }
  if (!numeric_) pfx_at_.resize(n);
  for (long p = 0; p < n; ++p) {
    pos_of_[recs_[p] - 1] = static_cast<int32_t>(p);
    if (!numeric_) pfx_at_[p] = pfx_[recs_[p] - 1];
  }
}

void Order::sort_numeric() {
  // Sort (key bits, record) pairs: integer comparisons only.
  long n = size();
  std::vector<std::pair<uint64_t, long>> sorted(n);
  for (long r = 1; r <= n; ++r) sorted[r - 1] = {sort_bits(nkeys_[r - 1]), r};
  std::sort(sorted.begin(), sorted.end());
  for (long p = 0; p < n; ++p) {
    recs_[p] = sorted[p].second;
    pos_of_[sorted[p].second - 1] = p;
  }
}

void Order::sort_text() {
  // Keys repeat a lot (every address row of a place has the same one):
  // number the distinct keys, sort only those, then lay the records out by
  // the rank of their key, in record order within a rank. The distinct keys
  // are copied side by side and their table grows with them, so that the
  // pass over the records stays within the processor's caches.
  long n = size();
  size_t w = static_cast<size_t>(width_);
  std::vector<uint32_t> group(n);
  std::string dkeys;            // the distinct keys, w bytes each
  std::vector<uint64_t> dhash;  // and their hashes
  struct Slot {
    uint32_t id = 0;  // distinct key + 1; 0: empty
    uint32_t tag = 0;
  };
  ProbeTable<Slot> table;
  table.reset(512);
  for (long r = 1; r <= n; ++r) {
    std::string_view k = tkey(r);
    uint64_t h = hash_key(k);
    uint32_t tag = static_cast<uint32_t>(h >> 32);
    size_t i = table.find(h, [&](const Slot& s) {
      return s.tag == tag && std::string_view(dkeys.data() + (s.id - 1) * w, w) == k;
    });
    if (table[i].id == 0) {
      uint32_t id = static_cast<uint32_t>(dhash.size());
      dkeys.append(k);
      dhash.push_back(h);
      if (dhash.size() * 2 > table.size()) {
        table.reset(table.size());
        for (uint32_t d = 0; d < dhash.size(); ++d) {
          table[table.find(dhash[d], [](const Slot&) { return false; })] =
              Slot{d + 1, static_cast<uint32_t>(dhash[d] >> 32)};
        }
      } else {
        table[i] = Slot{id + 1, tag};
      }
      group[r - 1] = id;
    } else {
      group[r - 1] = table[i].id - 1;
    }
  }
  // Sort the distinct keys by their first 8 bytes, then the rest.
  size_t nd = dhash.size();
  std::vector<std::pair<uint64_t, uint32_t>> by_key(nd);
  for (uint32_t d = 0; d < nd; ++d) by_key[d] = {prefix(std::string_view(dkeys.data() + d * w, w)), d};
  std::sort(by_key.begin(), by_key.end(), [&dkeys, w](const auto& x, const auto& y) {
    if (x.first != y.first) return x.first < y.first;
    return w > 8 && std::string_view(dkeys.data() + x.second * w + 8, w - 8) <
                        std::string_view(dkeys.data() + y.second * w + 8, w - 8);
  });
  std::vector<long> start(nd + 1, 0);  // first position of each rank
  std::vector<uint32_t> rank(nd);
  for (size_t q = 0; q < nd; ++q) rank[by_key[q].second] = static_cast<uint32_t>(q);
  for (long r = 1; r <= n; ++r) group[r - 1] = rank[group[r - 1]];
  for (long r = 1; r <= n; ++r) ++start[group[r - 1] + 1];
  for (size_t q = 1; q < start.size(); ++q) start[q] += start[q - 1];
  // In record order: the reads and the position table go straight through
  // memory, only the writes by position scatter.
  pfx_at_.resize(n);
  for (long r = 1; r <= n; ++r) {
    long p = start[group[r - 1]]++;
    recs_[p] = r;
    pos_of_[r - 1] = p;
    pfx_at_[p] = pfx_[r - 1];
  }
}

bool Order::less(long x, long y) const {
  if (numeric_) {
    double a = nkeys_[x - 1], b = nkeys_[y - 1];
    return a < b || (a == b && x < y);
  }
  uint64_t a = pfx_[x - 1], b = pfx_[y - 1];
  if (a != b) return a < b;
  int c = width_ > 8 ? tkey(x).substr(8).compare(tkey(y).substr(8)) : 0;
  return c < 0 || (c == 0 && x < y);
}

// Moves rec (new, or with a changed key) to its place in the order.
void Order::place(long rec) {
  if (pos_of_.size() < static_cast<size_t>(rec)) pos_of_.resize(rec, -1);
  long old = pos_of_[rec - 1];
  if (old >= 0) recs_.erase(recs_.begin() + old);
  if (old >= 0 && !numeric_) pfx_at_.erase(pfx_at_.begin() + old);
  sample_stale_ = true;
  long q = std::lower_bound(recs_.begin(), recs_.end(), rec, [this](long x, long y) { return less(x, y); }) -
           recs_.begin();
  recs_.insert(recs_.begin() + q, rec);
  if (!numeric_) pfx_at_.insert(pfx_at_.begin() + q, pfx_[rec - 1]);
  long from = old >= 0 ? std::min(old, q) : q;
  for (long i = from; i < size(); ++i) pos_of_[recs_[i] - 1] = i;
}

// Compares the first m bytes of a key, given its first 8 as a number, with
// want (m bytes).
int Order::compare_prefix(uint64_t key_head, long rec, std::string_view want) const {
  size_t m = want.size();
  size_t head = std::min<size_t>(m, 8);
  uint64_t mask = head_mask(head);
  uint64_t a = key_head & mask, b = prefix(want.substr(0, head)) & mask;
  if (a != b) return a < b ? -1 : 1;
  if (m <= 8) return 0;
  return tkey(rec).substr(8, m - 8).compare(want.substr(8));
}

// The first position whose key's first bytes are not below want.
long Order::lower_bound_prefix(std::string_view want) {
  long n = size();
  if (sample_stale_) {
    sample_.clear();
    for (long p = 0; p < n; p += kSample) sample_.push_back(pfx_at_[p]);
    sample_stale_ = false;
  }
  // By the first 8 bytes alone: positions before a sample whose head is
  // below want's are below want, and a sample whose head is above want's
  // is above it.
  size_t head = std::min<size_t>(want.size(), 8);
  uint64_t mask = head_mask(head);
  uint64_t h = prefix(want.substr(0, head)) & mask;
  auto below = std::lower_bound(sample_.begin(), sample_.end(), h,
                                [mask](uint64_t x, uint64_t y) { return (x & mask) < y; });
  auto above =
      std::upper_bound(below, sample_.end(), h, [mask](uint64_t y, uint64_t x) { return y < (x & mask); });
  long lo = below == sample_.begin() ? 0 : ((below - sample_.begin()) - 1) * kSample;
  long hi = above == sample_.end() ? n : std::min(n, (above - sample_.begin()) * kSample);
  while (lo < hi) {
    long mid = lo + (hi - lo) / 2;
    if (compare_prefix(pfx_at_[mid], recs_[mid], want) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// The slot of key k: the one holding it, or the empty one it would take.
uint64_t Order::hash(std::string_view k) { return hash_key(k); }

size_t Order::first_slot(std::string_view k) const { return first_slot(k, hash_key(k)); }

size_t Order::first_slot(std::string_view k, uint64_t hash) const {
  uint64_t lo;
  uint32_t hi;
  head_of(k, &lo, &hi);
  return first_.find(hash, [&](const FirstSlot& s) {
    return s.head_lo == lo && s.head_hi == hi &&
           (width_ <= static_cast<int>(kHead) || tkey(s.id).substr(kHead) == k.substr(kHead));
  });
}

// In record order, so that the keys are read straight through; of equal
// keys the one first in the order stays.
void Order::build_first() {
  first_.reset(recs_.size());
  for (long r = 1; r <= size(); ++r) {
    std::string_view k = tkey(r);
    FirstSlot& s = first_[first_slot(k)];
    if (s.id == 0 || pos_of_[r - 1] < pos_of_[s.id - 1]) {
      s.id = static_cast<uint32_t>(r);
      head_of(k, &s.head_lo, &s.head_hi);
    }
  }
}

Order::Search Order::search(const Value& v) {
  Search s;
  s.o_ = this;
  if (numeric_) {
    s.num_ = round_half_away(v.is_number() ? v.number().v : 0.0, dec_);
    double k = s.num_;
    s.pos = std::lower_bound(recs_.begin(), recs_.end(), k,
                             [this](long r, double x) { return nkeys_[r - 1] < x; }) -
            recs_.begin();
    if (s.pos < size() && s.matches(s.pos)) s.rec = recs_[s.pos];
    return s;
  }
  if (v.is_text()) return search_text(v.text());
  number_text_ = v.is_number() ? str(v.number()) : std::string();
  return search_text(number_text_);
}

Order::Search Order::search_text(std::string_view text) {
  if (numeric_) return search(Value());  // a text keys as 0
  Search s;
  s.o_ = this;
  s.want_ = text.substr(0, std::min<size_t>(text.size(), width_));
  if (s.want_.size() == static_cast<size_t>(width_) && width_ > 0) {
    // A whole key: one hash lookup instead of a binary search.
    s.whole = true;
    if (first_.empty()) build_first();
    const FirstSlot& hit = first_[first_slot(s.want_)];
    s.rec = hit.id;
    s.pos = hit.id != 0 ? pos_of_[hit.id - 1] : 0;
    return s;
  }
  s.pos = lower_bound_prefix(s.want_);
  if (s.pos < size() && s.matches(s.pos)) s.rec = recs_[s.pos];
  return s;
}

bool Order::Search::matches(long p) const {
  const Order& o = *o_;
  if (o.numeric_) return o.nkeys_[o.recs_[p] - 1] == num_;
  if (whole) return o.tkey(o.recs_[p]) == want_;
  return o.compare_prefix(o.pfx_at_[p], o.recs_[p], want_) == 0;
}

void Order::prefetch_slot(std::string_view k) const {
  if (numeric_ || first_.empty() || width_ == 0 || k.size() < static_cast<size_t>(width_)) return;
  first_.prefetch(hash_key(k.substr(0, width_)));
}

long Order::peek_first(std::string_view k) const {
  if (numeric_ || first_.empty() || width_ == 0 || k.size() < static_cast<size_t>(width_)) return 0;
  return first_[first_slot(k.substr(0, width_))].id;
}

void Order::first_of_each(const std::vector<std::string_view>& keys, std::vector<uint32_t>* recs) {
  constexpr size_t kAhead = 8;
  if (first_.empty()) build_first();
  size_t w = static_cast<size_t>(width_);
  uint64_t ring[kAhead];
  auto ask = [&](size_t i) {
    ring[i % kAhead] = hash_key(keys[i].substr(0, w));
    first_.prefetch(ring[i % kAhead]);
  };
  for (size_t i = 0; i < kAhead && i < keys.size(); ++i) ask(i);
  for (size_t i = 0; i < keys.size(); ++i) {
    uint64_t h = ring[i % kAhead];
    if (i + kAhead < keys.size()) ask(i + kAhead);
    // A key repeated from the one before (the rows of one patent follow
    // each other) finds what it found.
    if (i > 0 && keys[i].substr(0, w) == keys[i - 1].substr(0, w)) {
      recs->push_back(recs->back());
      continue;
    }
    recs->push_back(first_[first_slot(keys[i].substr(0, w), h)].id);
  }
}

std::string Order::file_image() const {
  std::string body = "quorvex index " + std::string(numeric_ ? "numeric" : "text") + " width " +
                     std::to_string(width_) + " entries " + std::to_string(recs_.size()) + "\n";
  size_t at = body.size();
  body.resize(at + 4 * recs_.size());
  if constexpr (std::endian::native == std::endian::little) {
    // The records are held as 4-byte numbers already: copied whole.
    if (!recs_.empty()) std::memcpy(body.data() + at, recs_.data(), 4 * recs_.size());
    return body;
  }
  for (long r : recs_) {
    uint32_t v = static_cast<uint32_t>(r);
    for (int k = 0; k < 4; ++k) body[at++] = static_cast<char>((v >> (8 * k)) & 0xFF);
  }
  return body;
}

Status Order::write_file(const std::string& path) const {
  AtomicFile out(path);
  out.write(file_image());
  return out.commit() ? Status() : Status::failed(kWriteError, "cannot write index", path);
}

std::string Order::check() const {
  long n = size();
  if (static_cast<long>(pos_of_.size()) != n) return "1: positions and records differ in number";
  for (long p = 0; p < n; ++p) {
    long r = recs_[p];
    if (r < 1 || r > n) return "1: record " + std::to_string(r) + " out of range";
    if (pos_of_[r - 1] != p) return "2: record " + std::to_string(r) + " is not where its position says";
    if (p > 0 && !less(recs_[p - 1], r))
      return "1: positions " + std::to_string(p - 1) + " and " + std::to_string(p) + " out of order";
  }
  if (numeric_) {
    if (static_cast<long>(nkeys_.size()) != n) return "4: keys and records differ in number";
    for (double k : nkeys_) {
      if (round_half_away(k, dec_) != k) return "4: a key not rounded to its decimals";
    }
    return "";
  }
  if (tkeys_.size() != static_cast<size_t>(n) * width_ || static_cast<long>(pfx_.size()) != n ||
      static_cast<long>(pfx_at_.size()) != n) {
    return "3: keys and records differ in number";
  }
  for (long r = 1; r <= n; ++r) {
    if (pfx_[r - 1] != prefix(tkey(r))) return "3: head of record " + std::to_string(r) + " stale";
  }
  for (long p = 0; p < n; ++p) {
    if (pfx_at_[p] != pfx_[recs_[p] - 1]) return "3: head at position " + std::to_string(p) + " stale";
  }
  if (!sample_stale_) {
    if (static_cast<long>(sample_.size()) != (n + kSample - 1) / kSample) return "5: sample of wrong size";
    for (size_t i = 0; i < sample_.size(); ++i) {
      if (sample_[i] != pfx_at_[i * kSample]) return "5: sample stale";
    }
  }
  if (!first_.empty()) {
    for (long p = 0; p < n; ++p) {
      std::string_view k = tkey(recs_[p]);
      const FirstSlot& s = first_[first_slot(k)];
      if (s.id == 0) return "6: key at position " + std::to_string(p) + " missing";
      if (p == 0 || tkey(recs_[p - 1]) != k) {
        if (s.id != static_cast<uint32_t>(recs_[p])) {
          return "6: key at position " + std::to_string(p) + " points elsewhere";
        }
      }
    }
  }
  return "";
}

}  // namespace platform
