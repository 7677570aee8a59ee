#include "platform/engine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/atomic_file.h"
#include "platform/interrupt.h"
#include "platform/number.h"
#include "platform/text.h"

namespace platform {

namespace {

std::string lower_copy(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string with_ext(const std::string& name, const char* ext) {
  size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return name;
  return name + ext;
}

std::string base_alias(const std::string& name) {
  std::string b = name;
  size_t slash = b.rfind('/');
  if (slash != std::string::npos) b = b.substr(slash + 1);
  size_t dot = b.rfind('.');
  if (dot != std::string::npos) b = b.substr(0, dot);
  return lower_copy(b);
}

// A numeric field's text read back: integer part plus the fraction digits,
// taken as one whole number, times 0.1 once per digit. This keeps the run's
// readings exact to the bit (1.960 reads as 1.9600000000000002).
double read_numeric(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    neg = s[i] == '-';
    ++i;
  }
  double whole = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') whole = whole * 10 + (s[i++] - '0');
  double frac = 0, d = 1;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      frac = frac * 10 + (s[i++] - '0');
      d *= 0.1;
    }
  }
  double v = whole + frac * d;
  return neg ? -v : v;
}

// Asks for every cache line of a record: one that straddles three lines
// would otherwise be fetched in part. Always inlined: as a call, the
// compiler takes it for a function without effects and drops it.
[[gnu::always_inline]] inline void prefetch_record(const DbfFile& t, long rec) {
  const char* r = t.record_ptr(rec);
  for (int off = 0; off < t.record_len(); off += 64) __builtin_prefetch(r + off);
  __builtin_prefetch(r + t.record_len() - 1);
}

}  // namespace

struct Engine::Area {
  std::unique_ptr<DbfFile> t;
  std::string alias;
  long recno = 0;
  bool eof = true;
  bool bof = false;
  bool found = false;
  std::string wanted;  // the table last asked for here, for messages when it is missing

  // Controlling order: record numbers in key order, each record's place in
  // it, and each record's key (fixed-width texts back to back, or numbers).
  struct Order {
    std::string name;
    KeyExpr key;
    bool numeric = false;
    int width = 0;
    int dec = 0;
    std::vector<char> tkeys;    // by record number - 1, width bytes each
    std::vector<uint64_t> pfx;  // the first 8 key bytes as one number, by record - 1
    std::vector<uint64_t> pfx_at;  // the same by position: a search reads one array
    // Every kSample-th of pfx_at, small enough to stay in the caches: a
    // search narrows to one stretch of positions here first. Rebuilt on the
    // first search after the order changes.
    static constexpr long kSample = 64;
    std::vector<uint64_t> pfx_sample;
    bool sample_stale = true;
    std::vector<double> nkeys;  // by record number - 1
    std::vector<long> recs;     // by position
    std::vector<long> pos_of;   // by record number - 1
    // Whole-key searches: an open-addressing table from each distinct text
    // key to its first position. Built on the first such search, dropped
    // whenever a key changes. A slot holds the key's first 16 bytes, so
    // that a search for a short key (a patent number) needs no second look
    // into the keys.
    struct Slot {
      uint32_t rec = 0;  // recs[pos], kept here to spare a lookup; 0: empty
      uint32_t pos = 0;
      uint64_t head[2] = {0, 0};
    };
    std::vector<Slot> first;

    static uint64_t hash(std::string_view k) { return std::hash<std::string_view>()(k); }
    static void head_of(std::string_view k, uint64_t* out) {
      char b[16] = {};
      std::memcpy(b, k.data(), std::min<size_t>(k.size(), sizeof b));
      std::memcpy(out, b, sizeof b);
    }
    // The slot of key k: the one holding it, or the empty one it would take.
    size_t slot_of(std::string_view k) const {
      uint64_t h[2];
      head_of(k, h);
      size_t mask = first.size() - 1;
      for (size_t i = hash(k) & mask;; i = (i + 1) & mask) {
        const Slot& s = first[i];
        if (s.rec == 0) return i;
        if (s.head[0] == h[0] && s.head[1] == h[1] && (width <= 16 || tkey(s.rec).substr(16) == k.substr(16))) {
          return i;
        }
      }
    }
    // In record order, so that the keys are read straight through; of
    // equal keys the one first in the order stays.
    void build_first() {
      size_t cap = 16;
      while (cap < recs.size() * 2) cap <<= 1;
      first.assign(cap, Slot{});
      for (size_t r = 1; r <= recs.size(); ++r) {
        std::string_view k = tkey(static_cast<long>(r));
        Slot& s = first[slot_of(k)];
        uint32_t q = static_cast<uint32_t>(pos_of[r - 1]);
        if (s.rec == 0 || q < s.pos) {
          s.rec = static_cast<uint32_t>(r);
          s.pos = q;
          head_of(k, s.head);
        }
      }
    }
    // The first position of key k and its record; rec 0 when absent.
    const Slot& find_first(std::string_view k) const { return first[slot_of(k)]; }

    std::string_view tkey(long rec) const {
      return std::string_view(tkeys.data() + static_cast<size_t>(rec - 1) * width, width);
    }
    bool less(long x, long y) const {
      if (numeric) {
        double a = nkeys[x - 1], b = nkeys[y - 1];
        return a < b || (a == b && x < y);
      }
      uint64_t a = pfx[x - 1], b = pfx[y - 1];
      if (a != b) return a < b;
      int c = width > 8 ? tkey(x).substr(8).compare(tkey(y).substr(8)) : 0;
      return c < 0 || (c == 0 && x < y);
    }
    // The first bytes of a key as a number that sorts like them.
    static uint64_t prefix(std::string_view k) {
      uint64_t v = 0;
      for (size_t i = 0; i < 8; ++i) v = (v << 8) | (i < k.size() ? static_cast<unsigned char>(k[i]) : 0u);
      return v;
    }
    // Compares the first m bytes of a key, given its first 8 as a number,
    // with want (m bytes).
    int compare_prefix(uint64_t key_head, long rec, std::string_view want) const {
      size_t m = want.size();
      size_t head = std::min<size_t>(m, 8);
      uint64_t mask = head == 0 ? 0 : ~uint64_t{0} << (8 * (8 - head));
      uint64_t a = key_head & mask, b = prefix(want.substr(0, head)) & mask;
      if (a != b) return a < b ? -1 : 1;
      if (m <= 8) return 0;
      return tkey(rec).substr(8, m - 8).compare(want.substr(8));
    }
    // The first position whose key's first bytes are not below want.
    long lower_bound_prefix(std::string_view want) {
      long n = static_cast<long>(recs.size());
      if (sample_stale) {
        pfx_sample.clear();
        for (long p = 0; p < n; p += kSample) pfx_sample.push_back(pfx_at[p]);
        sample_stale = false;
      }
      // By the first 8 bytes alone: positions before a sample whose head is
      // below want's are below want, and a sample whose head is above
      // want's is above it.
      size_t head = std::min<size_t>(want.size(), 8);
      uint64_t mask = head == 0 ? 0 : ~uint64_t{0} << (8 * (8 - head));
      uint64_t h = prefix(want.substr(0, head)) & mask;
      auto below = std::lower_bound(pfx_sample.begin(), pfx_sample.end(), h,
                                    [mask](uint64_t x, uint64_t y) { return (x & mask) < y; });
      auto above = std::upper_bound(below, pfx_sample.end(), h,
                                    [mask](uint64_t y, uint64_t x) { return y < (x & mask); });
      long lo = below == pfx_sample.begin() ? 0 : ((below - pfx_sample.begin()) - 1) * kSample;
      long hi = above == pfx_sample.end() ? n : std::min(n, (above - pfx_sample.begin()) * kSample);
      while (lo < hi) {
        long mid = lo + (hi - lo) / 2;
        if (compare_prefix(pfx_at[mid], recs[mid], want) < 0) {
          lo = mid + 1;
        } else {
          hi = mid;
        }
      }
      return lo;
    }
    void set_key(long rec, const Value& v) {
      first.clear();
      if (numeric) {
        if (nkeys.size() < static_cast<size_t>(rec)) nkeys.resize(rec, 0.0);
        nkeys[rec - 1] = round_half_away(v.is_number() ? v.number().v : 0.0, dec);
        return;
      }
      std::string s = v.is_text() ? v.text() : (v.is_number() ? str(v.number()) : std::string());
      s.resize(width, ' ');
      if (tkeys.size() < static_cast<size_t>(rec) * width) tkeys.resize(static_cast<size_t>(rec) * width, ' ');
      std::copy(s.begin(), s.end(), tkeys.begin() + static_cast<size_t>(rec - 1) * width);
      if (pfx.size() < static_cast<size_t>(rec)) pfx.resize(rec, 0);
      pfx[rec - 1] = prefix(s);
    }
    // Moves rec (new, or with a changed key) to its place in the order.
    void place(long rec) {
      if (pos_of.size() < static_cast<size_t>(rec)) pos_of.resize(rec, -1);
      long old = pos_of[rec - 1];
      if (old >= 0) recs.erase(recs.begin() + old);
      if (old >= 0 && !numeric) pfx_at.erase(pfx_at.begin() + old);
      sample_stale = true;
      long q = std::lower_bound(recs.begin(), recs.end(), rec,
                                [this](long x, long y) { return less(x, y); }) -
               recs.begin();
      recs.insert(recs.begin() + q, rec);
      if (!numeric) pfx_at.insert(pfx_at.begin() + q, pfx[rec - 1]);
      long from = old >= 0 ? std::min(old, q) : q;
      for (long i = from; i < static_cast<long>(recs.size()); ++i) pos_of[recs[i] - 1] = i;
    }
  };
  std::optional<Order> order;

  Condition filter;
  std::string filter_text;
  int rel_child = 0;
  KeyExpr rel_key;

  long count() const { return t ? t->count() : 0; }
  long nth(long pos) const { return order ? order->recs[pos] : pos + 1; }
  // The current record's position. The one navigation left is tried first:
  // the record-to-position table is a random access into a large array.
  long pos_of(long rec) const {
    if (!order) return rec - 1;
    if (last_pos >= 0 && static_cast<size_t>(last_pos) < order->recs.size() && order->recs[last_pos] == rec) {
      return last_pos;
    }
    return order->pos_of[rec - 1];
  }
  void at_eof() {
    recno = count() + 1;
    eof = true;
  }
  void at(long rec) {
    recno = rec;
    eof = false;
  }
  // Walks in key order visit records scattered over the table; asking for
  // the next few records early hides most of the memory latency. After a
  // jump (a search) none of them has been asked for yet.
  void landed(long pos, int dir, bool jumped) {
    last_pos = pos;
    if (!order) return;
    for (long k = jumped ? 1 : kPrefetch; k <= kPrefetch; ++k) {
      long ahead = pos + dir * k;
      if (ahead < 0 || static_cast<size_t>(ahead) >= order->recs.size()) return;
      prefetch_record(*t, order->recs[ahead]);
    }
  }
  static constexpr long kPrefetch = 8;
  long last_pos = -1;
};

Engine::Engine(MemVars& vars) : vars_(vars) {
  for (int i = 0; i < kAreas; ++i) areas_.push_back(std::make_unique<Area>());
}

Engine::~Engine() = default;

Engine::Area& Engine::area(int n) { return *areas_[n - 1]; }
Engine::Area& Engine::cur() { return *areas_[current_ - 1]; }
const Engine::Area& Engine::cur() const { return *areas_[current_ - 1]; }

// "skip in work area 3 (ti.dbf not opened)": the table the run meant to use
// there is what the user can act on.
std::string Engine::empty_area(const std::string& what) const {
  std::string s = what + " in work area " + std::to_string(current_);
  if (!cur().wanted.empty()) s += " (" + cur().wanted + " not opened)";
  return s;
}

bool Engine::need_table(const char* op) {
  if (cur().t) return true;
  raise(kNoTable, "No database opened", empty_area(op));
  return false;
}

void Engine::select(int n) {
  if (n >= 1 && n <= kAreas) current_ = n;
}

void Engine::select(const std::string& name) {
  std::string a = lower_copy(alltrim(name));
  if (a.size() == 1 && a[0] >= '1' && a[0] <= '3') return select(a[0] - '0');
  if (a.size() == 1 && a[0] >= 'a' && a[0] <= 'c') return select(a[0] - 'a' + 1);
  for (int i = 1; i <= kAreas; ++i) {
    if (area(i).t && area(i).alias == a) return select(i);
  }
}

bool Engine::used() const { return cur().t != nullptr; }
std::string Engine::alias() const { return cur().alias; }

void Engine::close_area() {
  Area& a = cur();
  a = Area();
  for (auto& other : areas_) {
    if (other->rel_child == current_) {
      other->rel_child = 0;
      other->rel_key = nullptr;
    }
  }
}

void Engine::close_all() {
  for (int i = 1; i <= kAreas; ++i) *areas_[i - 1] = Area();
  current_ = 1;
}

void Engine::use(const std::string& name) {
  close_area();
  std::string path = with_ext(name, ".dbf");
  RunError err;
  auto t = DbfFile::open(path, &err);
  if (!t) {
    cur().wanted = path;
    if (err.code != 0) raise(err);
    return;
  }
  Area& a = cur();
  a.t = std::move(t);
  a.alias = base_alias(name);
  if (a.count() > 0) {
    a.at(1);
  } else {
    a.at_eof();
  }
}

// --- navigation -----------------------------------------------------------

bool Engine::cond_in(int n, const Condition& c) {
  int saved = current_;
  current_ = n;
  bool r = c();
  current_ = saved;
  return r;
}

Value Engine::eval_in(int n, const KeyExpr& key) {
  int saved = current_;
  current_ = n;
  Value v = key();
  current_ = saved;
  return v;
}

namespace {
// True when record rec of the area passes its filter; the record is made
// current while the filter looks at it.
}  // namespace

void Engine::moved(Area& a) {
  check_interrupt();
  if (a.t) a.t->mind_memory();
  if (!a.rel_child) return;
  int self = 0;
  for (int i = 1; i <= kAreas; ++i) {
    if (areas_[i - 1].get() == &a) self = i;
  }
  Area& child = area(a.rel_child);
  if (!child.t) return;
  if (a.eof) {
    child.at_eof();
    child.found = false;
    return;
  }
  Value v = eval_in(self, a.rel_key);
  int saved = current_;
  current_ = a.rel_child;
  seek(v);
  current_ = saved;
}

bool Engine::land(Area& a, long p, int dir, bool jump) {
  for (; p >= 0 && p < a.count(); p += dir, jump = false) {
    a.at(a.nth(p));
    a.landed(p, dir, jump);
    if (!a.filter || cond_in(current_, a.filter)) return true;
  }
  return false;
}

void Engine::go_top() {
  if (!need_table("go top")) return;
  Area& a = cur();
  a.bof = false;
  if (!land(a, 0, +1, true)) a.at_eof();
  moved(a);
}

void Engine::go_bottom() {
  if (!need_table("go bottom")) return;
  Area& a = cur();
  a.bof = false;
  if (!land(a, a.count() - 1, -1, true)) a.at_eof();
  moved(a);
}

void Engine::skip(long n) {
  if (!need_table("skip")) return;
  Area& a = cur();
  a.bof = false;
  for (; n > 0 && !a.eof; --n) {
    if (!land(a, a.pos_of(a.recno) + 1, +1, false)) a.at_eof();
  }
  for (; n < 0; ++n) {
    long start = a.recno;
    bool from_eof = a.eof;
    long p = from_eof ? a.count() - 1 : a.pos_of(a.recno) - 1;
    if (!land(a, p, -1, from_eof)) {
      // Back from the first visible record it stays there (at the end of
      // file when nothing is visible).
      if (from_eof) {
        a.at_eof();
      } else {
        a.at(start);
      }
      a.bof = true;
      break;
    }
  }
  moved(a);
}

void Engine::go_to(long rec) {
  if (!need_table("go to")) return;
  Area& a = cur();
  a.bof = false;
  if (rec < 1 || rec > a.count()) {
    a.at_eof();
  } else {
    a.at(rec);
  }
  moved(a);
}

bool Engine::eof() const { return cur().t ? cur().eof : true; }
bool Engine::bof() const { return cur().t ? cur().bof : false; }
long Engine::recno() const { return cur().t ? cur().recno : 0; }
long Engine::lastrec() const { return cur().count(); }
int Engine::fcount() const { return cur().t ? static_cast<int>(cur().t->fields().size()) : 0; }

std::string Engine::field_name(int pos) const {
  if (!cur().t || pos < 1 || pos > fcount()) return "";
  return lower_copy(cur().t->fields()[pos - 1].name);
}

bool Engine::is_field(const std::string& name) const {
  return cur().t && cur().t->field_index(name) >= 0;
}

// --- fields ----------------------------------------------------------------

namespace {

Value field_value(const DbfFile& t, int fi, long recno, bool eof) {
  const FieldDef& f = t.fields()[fi];
  std::string_view raw = eof ? std::string_view() : t.field_bytes(recno, fi);
  switch (f.type) {
    case 'N':
    case 'F':
      return Value(Number(raw.empty() ? 0.0 : read_numeric(raw), f.dec, f.len));
    case 'L': {
      char c = raw.empty() ? ' ' : raw[0];
      return Value(c == 'T' || c == 't' || c == 'Y' || c == 'y');
    }
    default:
      if (eof) return Value(std::string(f.len, ' '));
      return Value(std::string(raw));
  }
}

}  // namespace

Value Engine::get(const std::string& name) {
  Area& a = cur();
  if (a.t) {
    int fi = a.t->field_index(name);
    if (fi >= 0) return field_value(*a.t, fi, a.recno, a.eof);
  }
  return vars_.get(name);
}

// A name as an error names it: "geo.word" when it is a field of the current
// area, else the variable's own name.
std::string Engine::read_name(const std::string& name) const {
  const Area& a = cur();
  int fi = a.t ? a.t->field_index(name) : -1;
  return fi < 0 ? name : a.alias + "." + lower_copy(a.t->fields()[fi].name);
}

Number Engine::num(const std::string& name) {
  Value v = get(name);
  if (v.is_number()) return v.number();
  if (!v.is_nil()) raise(kTypeMismatch, "data type mismatch", read_name(name));
  return Number(0);
}

std::string Engine::text(const std::string& name) {
  Value v = get(name);
  return v.is_text() ? std::move(std::get<std::string>(v.v)) : std::string();
}

Value Engine::get_in(int n, const std::string& name) {
  int saved = current_;
  current_ = n;
  Value v;
  try {
    v = get(name);
  } catch (...) {
    current_ = saved;
    throw;
  }
  current_ = saved;
  return v;
}

Number Engine::num_in(int n, const std::string& name) {
  Value v = get_in(n, name);
  if (v.is_number()) return v.number();
  if (!v.is_nil()) {
    int saved = current_;
    current_ = n;
    std::string where = read_name(name);
    current_ = saved;
    raise(kTypeMismatch, "data type mismatch", where);
  }
  return Number(0);
}

std::string Engine::text_in(int n, const std::string& name) {
  Value v = get_in(n, name);
  return v.is_text() ? std::move(std::get<std::string>(v.v)) : std::string();
}

namespace {

// The bytes a value is stored as in field f; nullopt when the write must not
// happen. Overflow and type errors go through the error box.
// "table.field", built only when an error names it.
struct FieldName {
  const std::string& alias;
  const FieldDef& f;
  std::string text() const { return alias + "." + lower_copy(f.name); }
};

std::optional<std::string> field_text(const FieldDef& f, const Value& v, const FieldName& where) {
  switch (f.type) {
    case 'N':
    case 'F': {
      if (!v.is_number()) {
        raise(kTypeMismatch, "data type mismatch", where.text());
        return std::nullopt;
      }
      std::string s = str(v.number(), f.len, f.dec);
      if (s.find('*') != std::string::npos) {
        raise(kFieldOverflow, "numeric overflow", where.text());
        return std::string(f.len, ' ');  // ignored: the field is left blank
      }
      return s;
    }
    case 'L':
      if (!v.is_logical()) {
        raise(kTypeMismatch, "data type mismatch", where.text());
        return std::nullopt;
      }
      return std::string(v.is_logical() && std::get<bool>(v.v) ? "T" : "F");
    default: {
      if (!v.is_text()) {
        raise(kTypeMismatch, "data type mismatch", where.text());
        return std::nullopt;
      }
      std::string s = v.text();
      if (static_cast<int>(s.size()) > f.len) {
        if (s.find_first_not_of(' ', f.len) != std::string::npos) {
          raise(kFieldOverflow, "character overflow", where.text());
        }
        s.resize(f.len);  // ignored, or only blanks lost: stored cut
      }
      s.resize(f.len, ' ');
      return s;
    }
  }
}

}  // namespace

void Engine::put(const std::string& name, const Value& v) {
  Area& a = cur();
  int fi = a.t ? a.t->field_index(name) : -1;
  if (fi < 0) {
    std::string field = name.empty() ? "an empty field name" : name;
    raise(kNoSuchField, "cannot find that field",
          a.t ? field + " in " + a.t->path() : empty_area(field));
    return;
  }
  if (a.eof) return;  // no record to write into
  // "Antwerp, BE (record 12)": the place, where the table has one, and the
  // record, so that an error points at the user's data.
  ErrorNote where(
      [](const void* p) {
        const Area& in = *static_cast<const Area*>(p);
        int name = in.t->field_index("word");
        if (name < 0) name = in.t->field_index("city");
        std::string place = name < 0 ? "" : alltrim(std::string(in.t->field_bytes(in.recno, name)));
        std::string rec = "record " + std::to_string(in.recno);
        return place.empty() ? rec : place + " (" + rec + ")";
      },
      &a);
  const FieldDef& f = a.t->fields()[fi];
  auto bytes = field_text(f, v, FieldName{a.alias, f});
  if (!bytes) return;
  if (!a.t->write_field(a.recno, fi, *bytes)) {
    raise(kWriteError, "write error", a.t->path());
    return;
  }
  if (a.order) {
    // Keep the order true to the new key of this record.
    a.order->set_key(a.recno, eval_in(current_, a.order->key));
    a.order->place(a.recno);
  }
}

bool Engine::deleted() const {
  const Area& a = cur();
  return a.t && !a.eof && a.t->deleted(a.recno);
}

void Engine::del() {
  if (!need_table("delete")) return;
  Area& a = cur();
  if (a.eof) return;
  if (!a.t->set_deleted(a.recno, true)) raise(kWriteError, "write error", a.t->path());
}

void Engine::recall() {
  if (!need_table("recall")) return;
  Area& a = cur();
  if (a.eof) return;
  if (!a.t->set_deleted(a.recno, false)) raise(kWriteError, "write error", a.t->path());
}

// --- filters, processing ------------------------------------------------

void Engine::set_filter(Condition cond, std::string text) {
  if (!need_table("set filter")) return;
  cur().filter = std::move(cond);
  cur().filter_text = std::move(text);
}

void Engine::clear_filter() {
  cur().filter = nullptr;
  cur().filter_text.clear();
}

void Engine::eval(const Action& action, const Condition& cond) {
  if (!need_table("process records")) return;
  int self = current_;
  go_top();
  while (!area(self).eof) {
    if (!cond || cond_in(self, cond)) {
      int saved = current_;
      current_ = self;
      action();
      current_ = saved;
    }
    int saved = current_;
    current_ = self;
    skip(1);
    current_ = saved;
  }
}

// --- indexes -------------------------------------------------------------

namespace {

// A small file of our own: a header line, then the record numbers in key
// order as 4-byte little-endian numbers. It is rebuilt on every run and only
// says what the order was; nothing reads it back.
bool write_index_file(const std::string& path, const Engine::Area::Order& o) {
  std::string body = "quorvex index " + std::string(o.numeric ? "numeric" : "text") + " width " +
                     std::to_string(o.width) + " entries " + std::to_string(o.recs.size()) + "\n";
  size_t at = body.size();
  body.resize(at + 4 * o.recs.size());
  for (long r : o.recs) {
    uint32_t v = static_cast<uint32_t>(r);
    for (int k = 0; k < 4; ++k) body[at++] = static_cast<char>((v >> (8 * k)) & 0xFF);
  }
  AtomicFile out(path);
  out.write(body);
  return out.commit();
}

}  // namespace

void Engine::create_index(const KeyExpr& key, const std::string& name) {
  if (!need_table("create index")) return;
  Area& a = cur();
  a.order.reset();
  Area::Order o;
  o.name = name;
  o.key = key;
  long n = a.count();

  // The key of the blank record gives the key's type and width.
  a.at_eof();
  Value blank = key();
  o.numeric = blank.is_number();
  if (o.numeric) {
    o.dec = blank.number().dec;
    o.nkeys.resize(n);
  } else {
    o.width = blank.is_text() ? static_cast<int>(blank.text().size()) : 10;
    o.tkeys.resize(static_cast<size_t>(n) * o.width, ' ');
    o.pfx.resize(n);
  }
  for (long r = 1; r <= n; ++r) {
    a.at(r);
    o.set_key(r, key());
  }
  o.recs.resize(n);
  if (o.numeric) {
    // Sort (key bits, record) pairs: integer comparisons only.
    std::vector<std::pair<uint64_t, long>> sorted(n);
    for (long r = 1; r <= n; ++r) {
      // The order-preserving bits of the double (-0 and 0 made equal).
      double d = o.nkeys[r - 1] == 0.0 ? 0.0 : o.nkeys[r - 1];
      uint64_t b;
      std::memcpy(&b, &d, sizeof b);
      sorted[r - 1] = {(b >> 63) ? ~b : (b | (uint64_t{1} << 63)), r};
    }
    std::sort(sorted.begin(), sorted.end());
    o.pos_of.resize(n);
    for (long p = 0; p < n; ++p) {
      o.recs[p] = sorted[p].second;
      o.pos_of[sorted[p].second - 1] = p;
    }
  } else {
    // Keys repeat a lot (every address row of a place has the same one):
    // number the distinct keys, sort only those, then lay the records out
    // by the rank of their key, in record order within a rank. The distinct
    // keys are copied side by side and their table grows with them, so
    // that the pass over the records stays within the processor's caches.
    size_t w = static_cast<size_t>(o.width);
    std::vector<uint32_t> group(n);
    std::string dkeys;            // the distinct keys, w bytes each
    std::vector<uint64_t> dhash;  // and their hashes
    struct DSlot {
      uint32_t id = 0;  // distinct key + 1; 0: empty
      uint32_t tag = 0;
    };
    std::vector<DSlot> slot(1024);
    auto insert = [&slot](uint64_t h, uint32_t id) {
      size_t mask = slot.size() - 1;
      size_t i = h & mask;
      while (slot[i].id != 0) i = (i + 1) & mask;
      slot[i] = DSlot{id + 1, static_cast<uint32_t>(h >> 32)};
    };
    for (long r = 1; r <= n; ++r) {
      std::string_view k = o.tkey(r);
      uint64_t h = Area::Order::hash(k);
      uint32_t tag = static_cast<uint32_t>(h >> 32);
      size_t mask = slot.size() - 1;
      size_t i = h & mask;
      while (slot[i].id != 0 &&
             !(slot[i].tag == tag && std::string_view(dkeys.data() + (slot[i].id - 1) * w, w) == k)) {
        i = (i + 1) & mask;
      }
      uint32_t id;
      if (slot[i].id != 0) {
        id = slot[i].id - 1;
      } else {
        id = static_cast<uint32_t>(dhash.size());
        dkeys.append(k);
        dhash.push_back(h);
        if (dhash.size() * 2 > slot.size()) {
          slot.assign(slot.size() * 2, DSlot{});
          for (uint32_t d = 0; d < dhash.size(); ++d) insert(dhash[d], d);
        } else {
          slot[i] = DSlot{id + 1, tag};
        }
      }
      group[r - 1] = id;
    }
    // Sort the distinct keys by their first 8 bytes, then the rest.
    size_t nd = dhash.size();
    std::vector<std::pair<uint64_t, uint32_t>> by_key(nd);
    for (uint32_t d = 0; d < nd; ++d) {
      by_key[d] = {Area::Order::prefix(std::string_view(dkeys.data() + d * w, w)), d};
    }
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
    // In record order: the reads and the position table go straight
    // through memory, only the writes by position scatter.
    o.pos_of.resize(n);
    o.pfx_at.resize(n);
    for (long r = 1; r <= n; ++r) {
      long p = start[group[r - 1]]++;
      o.recs[p] = r;
      o.pos_of[r - 1] = p;
      o.pfx_at[p] = o.pfx[r - 1];
    }
  }
  std::string path = with_ext(name, ".idx");
  if (!write_index_file(path, o)) raise(kWriteError, "cannot write index", path);
  a.order = std::move(o);
  go_top();
}

void Engine::clear_order() { cur().order.reset(); }

bool Engine::seek(const Value& v) {
  if (!need_table("seek")) return false;
  Area& a = cur();
  a.bof = false;
  a.found = false;
  if (!a.order) {
    raise(kNoTable, "no index in use", a.alias);
    return false;
  }
  const auto& o = *a.order;
  long n = static_cast<long>(o.recs.size());
  auto visible_from = [&](long p, auto matches) {
    for (long from = p; p < n && matches(p); ++p) {
      a.at(o.recs[p]);
      a.landed(p, +1, p == from);
      if (!a.filter || cond_in(current_, a.filter)) {
        a.found = true;
        return;
      }
    }
  };
  if (o.numeric) {
    double k = round_half_away(v.is_number() ? v.number().v : 0.0, o.dec);
    long p = std::lower_bound(o.recs.begin(), o.recs.end(), k,
                              [&o](long r, double x) { return o.nkeys[r - 1] < x; }) -
             o.recs.begin();
    visible_from(p, [&o, k](long q) { return o.nkeys[o.recs[q] - 1] == k; });
  } else {
    std::string other = v.is_text() ? std::string() : (v.is_number() ? str(v.number()) : std::string());
    std::string_view s = v.is_text() ? std::string_view(v.text()) : std::string_view(other);
    size_t m = std::min<size_t>(s.size(), o.width);
    std::string_view want = s.substr(0, m);
    if (m == static_cast<size_t>(o.width) && m > 0) {
      // A whole key: one hash lookup instead of a binary search.
      if (a.order->first.empty()) a.order->build_first();
      const auto& hit = o.find_first(want);
      if (hit.rec != 0) {
        a.at(hit.rec);
        a.last_pos = hit.pos;
        if (!a.filter || cond_in(current_, a.filter)) {
          a.found = true;
        } else {
          visible_from(hit.pos + 1, [&o, want](long q) { return o.tkey(o.recs[q]) == want; });
        }
      }
    } else {
      visible_from(a.order->lower_bound_prefix(want),
                   [&o, want](long q) { return o.compare_prefix(o.pfx_at[q], o.recs[q], want) == 0; });
    }
  }
  if (!a.found) a.at_eof();
  moved(a);
  return a.found;
}

void Engine::prefetch_seek(const Value& v, bool deep) {
  Area& a = cur();
  if (!a.t || !a.order || a.order->numeric || a.order->first.empty() || !v.is_text()) return;
  const auto& o = *a.order;
  std::string_view k(v.text());
  if (k.size() < static_cast<size_t>(o.width) || o.width == 0) return;
  k = k.substr(0, o.width);
  if (!deep) {
    __builtin_prefetch(&o.first[Area::Order::hash(k) & (o.first.size() - 1)]);
    return;
  }
  const auto& hit = o.find_first(k);
  if (hit.rec != 0) prefetch_record(*a.t, hit.rec);
}

void Engine::seek_each(const std::vector<Value>& keys, const Action& action) {
  // A slot is asked for eight keys ahead; four keys ahead it is at hand
  // and the record it points to is asked for.
  constexpr size_t kSlotAhead = 8, kRecordAhead = 4;
  int self = current_;
  for (size_t i = 0; i < kSlotAhead && i < keys.size(); ++i) prefetch_seek(keys[i], false);
  for (size_t i = 0; i < keys.size(); ++i) {
    current_ = self;
    if (i + kSlotAhead < keys.size()) prefetch_seek(keys[i + kSlotAhead], false);
    if (i + kRecordAhead < keys.size()) prefetch_seek(keys[i + kRecordAhead], true);
    seek(keys[i]);
    action();
  }
}

bool Engine::found() const { return cur().t && cur().found; }

void Engine::set_relation(int child, const KeyExpr& key) {
  if (!need_table("set relation")) return;
  Area& a = cur();
  a.rel_child = child;
  a.rel_key = key;
  moved(a);
}

void Engine::clear_relation() {
  cur().rel_child = 0;
  cur().rel_key = nullptr;
}

// --- table operations ------------------------------------------------------

void Engine::append_blank() {
  if (!need_table("append")) return;
  Area& a = cur();
  if (!a.t->append(a.t->blank_record())) {
    raise(kWriteError, "write error", a.t->path());
    return;
  }
  long rec = a.count();
  if (a.order) {
    a.at(rec);
    a.order->set_key(rec, eval_in(current_, a.order->key));
    a.order->place(rec);
  }
  a.bof = false;
  a.at(rec);
  moved(a);
}

namespace {

// A table that could not be made, with the system's reason ("Permission
// denied"), which is what the user can act on. Called right after the
// failure, while errno still holds it.
void raise_not_made(const char* text, const std::string& path) {
  int err = errno;
  raise(RunError{kWriteError, text, path, err != 0 ? std::strerror(err) : ""});
}

std::vector<FieldDef> structure_fields() {
  return {{"FIELD_NAME", 'C', 10, 0, 0},
          {"FIELD_TYPE", 'C', 1, 0, 0},
          {"FIELD_LEN", 'N', 3, 0, 0},
          {"FIELD_DEC", 'N', 4, 0, 0}};
}

}  // namespace

void Engine::create_structure(const std::string& name) {
  close_area();
  std::string path = with_ext(name, ".dbf");
  if (!DbfFile::create(path, structure_fields())) {
    raise_not_made("cannot create table", path);
    return;
  }
  use(name);
}

void Engine::create_from(const std::string& name, const std::string& structure) {
  use(structure);
  if (!cur().t) {
    raise(kFileOpenError, "file open error", with_ext(structure, ".dbf"));
    return;
  }
  std::vector<FieldDef> fields;
  const DbfFile& s = *cur().t;
  int fn = s.field_index("field_name"), ft = s.field_index("field_type");
  int fl = s.field_index("field_len"), fd = s.field_index("field_dec");
  for (long r = 1; r <= s.count(); ++r) {
    FieldDef f;
    f.name = fn >= 0 ? trim(std::string(s.field_bytes(r, fn))) : "";
    std::string type = ft >= 0 ? std::string(s.field_bytes(r, ft)) : "";
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(type.empty() ? 'C' : type[0])));
    int len = fl >= 0 ? static_cast<int>(read_numeric(s.field_bytes(r, fl))) : 0;
    int dec = fd >= 0 ? static_cast<int>(read_numeric(s.field_bytes(r, fd))) : 0;
    if (f.type == 'C') {
      f.len = len + 256 * dec;
      f.dec = 0;
    } else {
      f.len = len;
      f.dec = dec;
    }
    fields.push_back(f);
  }
  close_area();
  std::string path = with_ext(name, ".dbf");
  int record_len = 0;
  if (!DbfFile::lay_out(fields, &record_len)) {
    raise(kCorruptTable, "invalid table structure", with_ext(structure, ".dbf"));
    return;
  }
  if (!DbfFile::create(path, fields)) {
    raise_not_made("cannot create table", path);
    return;
  }
  use(name);
}

void Engine::append_from(const std::string& name) {
  if (!need_table("append from")) return;
  std::string path = with_ext(name, ".dbf");
  RunError err;
  auto src = DbfFile::open(path, &err);
  if (!src) {
    if (err.code == 0) err = RunError{kFileOpenError, "file open error", path};
    raise(err);
    return;
  }
  Area& a = cur();
  DbfFile& dst = *a.t;
  std::vector<std::pair<int, int>> common;  // source field, target field
  for (size_t i = 0; i < src->fields().size(); ++i) {
    int j = dst.field_index(src->fields()[i].name);
    if (j >= 0) common.emplace_back(static_cast<int>(i), j);
  }
  for (long r = 1; r <= src->count(); ++r) {
    check_interrupt();
    src->mind_memory();
    std::string rec = dst.blank_record();
    for (auto [i, j] : common) {
      const FieldDef& tf = dst.fields()[j];
      Value v = field_value(*src, i, r, false);
      auto bytes = field_text(tf, v, FieldName{a.alias, tf});
      if (bytes) rec.replace(tf.offset, tf.len, *bytes);
    }
    if (src->deleted(r)) rec[0] = '*';
    if (!dst.append(rec)) {
      raise(kWriteError, "write error", dst.path());
      return;
    }
  }
  a.order.reset();
  a.at_eof();
  if (a.count() > 0) a.at(a.count());
}

void Engine::pack() {
  if (!need_table("pack")) return;
  Area& a = cur();
  std::string kept;
  for (long r = 1; r <= a.count(); ++r) {
    a.t->mind_memory();
    if (!a.t->deleted(r)) kept.append(a.t->record(r));
  }
  std::string path = a.t->path();
  std::vector<FieldDef> fields = a.t->fields();
  if (!DbfFile::write_whole(path, fields, kept)) {
    raise_not_made("cannot rewrite table", path);
    return;
  }
  RunError err;
  auto t = DbfFile::open(path, &err);
  if (!t) {
    raise(err.code ? err : RunError{kFileOpenError, "file open error", path});
    close_area();
    return;
  }
  std::optional<Area::Order> old = std::move(a.order);
  a.t = std::move(t);
  a.order.reset();
  if (old) {
    create_index(old->key, old->name);
  } else {
    go_top();
  }
}

void Engine::copy_to(const std::string& name) {
  if (!need_table("copy")) return;
  Area& a = cur();
  std::string path = with_ext(name, ".dbf");
  if (!a.t->copy_whole(path)) {
    raise_not_made("cannot create table", path);
  }
}

}  // namespace platform
