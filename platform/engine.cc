/*
 * Runs table commands over kAreas work areas, each holding one DbfFile, with current_ choosing the
 * area that every unqualified call acts on. Navigation moves an area's record pointer along its
 * order or the natural sequence, uses land() or visible_from() to pass over records its filter
 * hides, and ends in moved(), which checks for an interrupt, lets the table release pages and
 * repositions a related child area by seeking the parent's key. Field reads and writes go through
 * field_codec, and a write also updates the area's order. Indexes are built into an Order and
 * written to an .idx file. Bulk operations hold appends (append_from) or rewrite the whole table
 * and reopen it (pack).
 */
#include "platform/engine.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <type_traits>

#include "platform/field_codec.h"
#include "platform/interrupt.h"
#include "platform/number.h"
#include "platform/order.h"
#include "platform/text.h"

namespace platform {

namespace {

// Adds ext only when the last path component has no dot: "data/geo" gives "data/geo.dbf" and
// "geo.v2" stays as it is, while "a.b/geo" gives "a.b/geo.dbf" because its dot comes before the
// slash.
std::string with_ext(const std::string& name, const char* ext) {
  size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return name;
  return name + ext;
}

// The alias is the last path component without its extension, in lower case: "Data/Geo.DBF" gives
// "geo".
std::string base_alias(const std::string& name) {
  std::string b = name;
  size_t slash = b.rfind('/');
  if (slash != std::string::npos) b = b.substr(slash + 1);
  size_t dot = b.rfind('.');
  if (dot != std::string::npos) b = b.substr(0, dot);
  return lower(b);
}

}  // namespace

Engine::Engine(MemVars& vars) : vars_(vars) {
  for (int i = 1; i <= kAreas; ++i) areas_.push_back(std::make_unique<WorkArea>(i));
}

Engine::~Engine() = default;

// "skip in work area 3 (ti.dbf not opened)": the table the run meant to use
// there is what the user can act on.
std::string Engine::empty_area(const std::string& what) const {
  std::string s = what + " in work area " + std::to_string(current_);
  // wanted() is the path that use() could not open, set when the open failed.
  if (!cur().wanted().empty()) s += " (" + cur().wanted() + " not opened)";
  return s;
}

// Returns true on success. A missing result returns false without raising, and any other failure
// is raised and then returns false, so callers stop in both cases.
bool Engine::done(const Status& s) {
  if (s.ok()) return true;
  if (!s.is_missing()) raise(s.error());
  return false;
}

bool Engine::need_table(const char* op) {
  if (cur().used()) return true;
  raise(kNoTable, "No database opened", empty_area(op));
  return false;
}

// A number outside 1..kAreas is ignored and the selection stays where it was.
void Engine::select(int n) {
  if (n >= 1 && n <= kAreas) current_ = n;
}

void Engine::select(const std::string& name) {
  std::string a = lower(alltrim(name));
  // The digits 1 to 3 and the letters a to c are read as area numbers before any alias is
  // compared. An unknown name leaves the selection unchanged.
  if (a.size() == 1 && a[0] >= '1' && a[0] <= '3') return select(a[0] - '0');
  if (a.size() == 1 && a[0] >= 'a' && a[0] <= 'c') return select(a[0] - 'a' + 1);
  for (int i = 1; i <= kAreas; ++i) {
    if (area(i).used() && area(i).alias() == a) return select(i);
  }
}

bool Engine::used() const { return cur().used(); }
std::string Engine::alias() const { return cur().alias(); }

void Engine::close_area() {
  // Relations in other areas that lead to this one are cleared, so no area goes on seeking into a
  // closed child.
  cur().close();
  for (auto& other : areas_) {
    if (other->child() == current_) other->clear_relation();
  }
}

void Engine::close_all() {
  for (auto& a : areas_) a->close();
  current_ = 1;
}

void Engine::use(const std::string& name) {
  // The area is closed first, so an open that fails leaves it empty, with the wanted path kept for
  // the messages of empty_area().
  close_area();
  std::string path = with_ext(name, ".dbf");
  std::unique_ptr<DbfFile> t;
  if (!done(DbfFile::open(path, &t))) {
    // Reached both when the table is missing and after a failure that done() has already raised.
    cur().set_wanted(path);  // a missing table is not reported
    return;
  }
  cur().open(std::move(t), base_alias(name));
}

bool Engine::table_exists(const std::string& name) const {
  struct stat st;
  // Only a successful stat counts. A path that exists but cannot be read still counts as present.
  return ::stat(with_ext(name, ".dbf").c_str(), &st) == 0;  // as DbfFile::open tells a missing table
}

// --- navigation -----------------------------------------------------------

bool Engine::cond_in(int n, const Condition& c) {
  // The condition is evaluated under an AreaScope for area n, so it reads that area's fields.
  AreaScope in(*this, n);
  return c();
}

Value Engine::eval_in(int n, const KeyExpr& key) {
  AreaScope in(*this, n);
  return key();
}

void Engine::moved(WorkArea& a) {
  // Runs after every pointer move. When the area has a related child, that child follows: it goes
  // to end of file when the parent is at end of file, else it seeks the child key as evaluated in
  // the parent area.
  check_interrupt();
  if (a.used()) a.table().mind_memory();
  if (!a.child()) return;
  WorkArea& child = area(a.child());
  if (!child.used()) return;
  if (a.eof()) {
    child.at_eof();
    child.set_found(false);
    return;
  }
  Value v = eval_in(a.number(), a.child_key());
  AreaScope in(*this, a.child());
  seek(v);
}

// p is a position in the area's sequence, mapped to a record by nth(). The walk goes in steps of
// dir until a record passes the filter, and jump is true only for the first landing. It returns
// false after running off either end, with the pointer left on the last record tried, so callers
// set end of file themselves.
bool Engine::land(WorkArea& a, long p, int dir, bool jump) {
  for (; p >= 0 && p < a.count(); p += dir, jump = false) {
    a.at(a.nth(p));
    a.landed(p, dir, jump);
    if (!a.filter() || cond_in(a.number(), a.filter())) return true;
  }
  return false;
}

void Engine::go_top() {
  if (!need_table("go top")) return;
  WorkArea& a = cur();
  a.set_bof(false);
  // With no visible record the pointer ends at end of file.
  if (!land(a, 0, +1, true)) a.at_eof();
  moved(a);
}

void Engine::go_bottom() {
  if (!need_table("go bottom")) return;
  WorkArea& a = cur();
  a.set_bof(false);
  if (!land(a, a.count() - 1, -1, true)) a.at_eof();
  moved(a);
}

void Engine::skip(long n) {
  if (!need_table("skip")) return;
  WorkArea& a = cur();
  a.set_bof(false);
  // Each forward step starts at the position after the current record and stops early once end of
  // file is reached.
  for (; n > 0 && !a.eof(); --n) {
    if (!land(a, a.pos_of(a.recno()) + 1, +1, false)) a.at_eof();
  }
  for (; n < 0; ++n) {
    long start = a.recno();
    bool from_eof = a.eof();
    // Stepping back from end of file starts at the last position, which counts as a jump.
    long p = from_eof ? a.count() - 1 : a.pos_of(a.recno()) - 1;
    if (!land(a, p, -1, from_eof)) {
      // Back from the first visible record it stays there (at the end of
      // file when nothing is visible).
      if (from_eof) {
        a.at_eof();
      } else {
        a.at(start);
      }
      a.set_bof(true);
      break;
    }
  }
  moved(a);
}

void Engine::go_to(long rec) {
  if (!need_table("go to")) return;
  WorkArea& a = cur();
  a.set_bof(false);
  // Only the range is checked: a record the filter hides can still be reached this way, and
  // numbers out of range go to end of file.
  if (rec < 1 || rec > a.count()) {
    a.at_eof();
  } else {
    a.at(rec);
  }
  moved(a);
}

// With no table open, the area reports end of file, not at beginning, and record 0.
bool Engine::eof() const { return cur().used() ? cur().eof() : true; }
bool Engine::bof() const { return cur().used() ? cur().bof() : false; }
long Engine::recno() const { return cur().used() ? cur().recno() : 0; }
long Engine::lastrec() const { return cur().count(); }
int Engine::fcount() const { return cur().used() ? static_cast<int>(cur().table().fields().size()) : 0; }

std::string Engine::field_name(int pos) const {
  // pos is 1-based, and anything out of range, or no table, gives an empty name.
  if (!cur().used() || pos < 1 || pos > fcount()) return "";
  return lower(cur().table().fields()[pos - 1].name);
}

bool Engine::is_field(const std::string& name) const { return field_pos(name) >= 0; }

// --- fields ----------------------------------------------------------------

Value Engine::get(const std::string& name) {
  int fi = field_pos(name);
  // A field of the current area shadows a memory variable of the same name.
  return fi >= 0 ? get_at(fi) : vars_.get(name);
}

// A name as an error names it: "geo.word" when it is a field of the current
// area, else the variable's own name.
std::string Engine::read_name(const std::string& name) const {
  int fi = field_pos(name);
  return fi < 0 ? name : cur().alias() + "." + lower(cur().table().fields()[fi].name);
}

Number Engine::num(const std::string& name) {
  Value v = get(name);
  if (v.is_number()) return v.number();
  // A nil value gives 0 without an error. Any other value that is not a number raises and also
  // gives 0.
  if (!v.is_nil()) raise(kTypeMismatch, "data type mismatch", read_name(name));
  return Number(0);
}

Number Engine::var_num(const std::string& name) {
  Value v = vars_.get(name);
  if (v.is_number()) return v.number();
  if (!v.is_nil()) raise(kTypeMismatch, "data type mismatch", name);
  return Number(0);
}

std::string Engine::text(const std::string& name) {
  Value v = get(name);
  // Any value that is not text gives an empty string. The text is moved out of the local Value.
  return v.is_text() ? std::move(std::get<std::string>(v.v)) : std::string();
}

Value Engine::get_in(int n, const std::string& name) {
  AreaScope in(*this, n);
  return get(name);
}

Number Engine::num_in(int n, const std::string& name) {
  AreaScope in(*this, n);
  return num(name);
}

std::string Engine::text_in(int n, const std::string& name) {
  AreaScope in(*this, n);
  return text(name);
}

// "Antwerp, BE (record 12)": the place, where the table has one, and the
// record, so that an error points at the user's data.
std::string Engine::record_note(const void* area) {
  // The area comes as void* because this is the callback of an ErrorNote. The place is taken from
  // a "word" field, else a "city" field, and is left out when neither exists or it is blank.
  const WorkArea& in = *static_cast<const WorkArea*>(area);
  int name = in.table().field_index("word");
  if (name < 0) name = in.table().field_index("city");
  std::string place = name < 0 ? "" : alltrim(std::string(in.table().field_bytes(in.recno(), name)));
  std::string rec = "record " + std::to_string(in.recno());
  return place.empty() ? rec : place + " (" + rec + ")";
}

void Engine::put(const std::string& name, const Value& v) {
  int fi = field_pos(name);
  if (fi < 0) {
    std::string field = name.empty() ? "an empty field name" : name;
    // The error names the table's path when an area is open, else the empty area and the table
    // wanted there.
    raise(kNoSuchField, "cannot find that field",
          used() ? field + " in " + cur().table().path() : empty_area(field));
    return;
  }
  put_at(fi, v);
}

void Engine::put_at(int fi, const Value& v) {
  WorkArea& a = cur();
  // At end of file nothing is written and nothing is raised.
  if (a.eof()) return;  // no record to write into
  // Errors raised while the value is encoded and written carry record_note for this area.
  ErrorNote where(record_note, &a);
  const FieldDef& f = a.table().fields()[fi];
  // A number that fits its numeric field is written without a text built.
  char number[kFastNumberWidth];
  std::optional<std::string> encoded;
  std::string_view bytes;
  // The fast path fills number with exactly f.len bytes when the value fits the numeric field.
  // Otherwise encode_field builds the bytes, and nullopt leaves the record unchanged.
  if (encode_number_into(f, v, number)) {
    bytes = std::string_view(number, static_cast<size_t>(f.len));
  } else {
    encoded = encode_field(f, v, FieldName{a.alias(), f});
    if (!encoded) return;
    bytes = *encoded;
  }
  if (!done(a.table().write_field(a.recno(), fi, bytes))) return;
  // Keep the order true to the new key of this record.
  if (a.order()) a.order()->update(a.recno(), eval_in(current_, a.order_key()));
}

bool Engine::deleted() const {
  const WorkArea& a = cur();
  // False without a table or at end of file, so the flag of a blank record is never read.
  return a.used() && !a.eof() && a.table().deleted(a.recno());
}

void Engine::del() {
  if (!need_table("delete")) return;
  WorkArea& a = cur();
  // At end of file there is no record to mark, and nothing is raised.
  if (a.eof()) return;
  done(a.table().set_deleted(a.recno(), true));
}

void Engine::recall() {
  if (!need_table("recall")) return;
  WorkArea& a = cur();
  if (a.eof()) return;
  done(a.table().set_deleted(a.recno(), false));
}

// --- filters, processing ------------------------------------------------

void Engine::set_filter(Condition cond, std::string text) {
  if (!need_table("set filter")) return;
  cur().set_filter(std::move(cond), std::move(text));
}

void Engine::clear_filter() { cur().clear_filter(); }

void Engine::eval(const Action& action, const Condition& cond) {
  if (!need_table("process records")) return;
  // self is kept because the action may select another area. select(self) after each action brings
  // the area back, so that skip(1) on the filtered path inside skip_while() steps this area and
  // not another.
  int self = current_;
  go_top();
  // Record after record as skip(1) moves, without its work where the area
  // has neither filter nor relation (skip_while).
  AreaScope in(*this, self);
  skip_while([&](long) {
    if (!cond || cond_in(self, cond)) {
      AreaScope on(*this, self);
      action();
    }
    select(self);
    return true;
  });
}

// --- indexes -------------------------------------------------------------

void Engine::create_index(const KeyExpr& key, const std::string& name) { build_index(key, name, -1); }

void Engine::create_index(const KeyExpr& key, const std::string& name,
                          const std::function<double(long)>& number_of) {
  build_index(key, name, -1, &number_of);
}

void Engine::create_index(const std::string& field, const std::string& name) {
  int fi = field_pos(field);
  // Only a character field gets build_index's stored_field, so the build reads its stored bytes.
  // Any other type, or an unknown name, calls get() for each record.
  bool text = fi >= 0 && cur().table().fields()[fi].type == 'C';
  build_index([this, field] { return get(field); }, name, text ? fi : -1);
}

// stored_field >= 0: the key is that character field's stored text, read
// without calling the key.
void Engine::build_index(const KeyExpr& key, const std::string& name, int stored_field,
                         const std::function<double(long)>* number_of) {
  if (!need_table("create index")) return;
  WorkArea& a = cur();
  // The old order is cleared first, so the positions below follow the natural record sequence.
  a.clear_order();
  // The key of the blank record gives the key's type and width.
  a.at_eof();
  Value blank = key();
  Order o = blank.is_number() ? Order::numeric(blank.number().dec)
                              : Order::text(blank.is_text() ? static_cast<int>(blank.text().size()) : 10);
  if (stored_field >= 0) {
    const DbfFile& t = a.table();
    o.build_texts(a.count(), [&t, stored_field](long r) { return t.field_bytes(r, stored_field); });
  } else if (number_of != nullptr && blank.is_number()) {
    o.build_numbers(a.count(), *number_of);
  } else {
    // The general build moves the pointer to each record in turn. set_index() then goes to the
    // top, so that move is not left behind.
    o.build(a.count(), [&](long r) {
      a.at(r);
      return key();
    });
  }
  set_index(std::move(o), key, name);
}

void Engine::set_index(Order o, const KeyExpr& key, const std::string& name) {
  // The order is set on the area whether or not its .idx file was written. A write failure is
  // raised by done().
  done(o.write_file(with_ext(name, ".idx")));
  cur().set_order(std::move(o), key, name);
  go_top();
}

std::optional<Order> Engine::take_order(const std::string& name) {
  WorkArea& a = cur();
  // Given up only when the area's order has this name. The order is moved out and the area is left
  // without one.
  if (!a.used() || !a.order() || a.order_name() != name) return std::nullopt;
  std::optional<Order> o(std::move(*a.order()));
  a.clear_order();
  return o;
}

void Engine::use_order(Order o, const KeyExpr& key, const std::string& name) {
  // Any current order is cleared before this one is installed under key and name.
  if (!need_table("create index")) return;
  cur().clear_order();
  set_index(std::move(o), key, name);
}

void Engine::clear_order() { cur().clear_order(); }

template <class Match>
bool Engine::visible_from(WorkArea& a, long p, Match match) {
  // Walks order positions from p while match holds. The first visible record sets found, and the
  // jump flag is true only at the starting position. found is not reset here, so callers clear it
  // first.
  const Order& o = *a.order();
  for (long from = p; p < o.size() && match(p); ++p) {
    a.at(o.record_at(p));
    a.landed(p, +1, p == from);
    if (!a.filter() || cond_in(a.number(), a.filter())) {
      a.set_found(true);
      return true;
    }
  }
  return false;
}

bool Engine::seek(const Value& v) {
  if (!need_table("seek")) return false;
  WorkArea& a = cur();
  a.set_bof(false);
  a.set_found(false);
  if (!a.order()) {
    raise(kNoTable, "no index in use", a.alias());
    return false;
  }
  // s.whole means the whole-key table answered, and then s.rec is the first matching record or 0
  // when no key matches. Otherwise the walk starts at s.pos.
  Order::Search s = a.order()->search(v);
  auto matches = [&s](long p) { return s.matches(p); };
  if (!s.whole) {
    visible_from(a, s.pos, matches);
  } else if (s.rec != 0) {
    // The whole-key table gave the record itself: no walk unless the
    // filter hides it.
    a.at(s.rec);
    a.set_last_pos(s.pos);
    if (!a.filter() || cond_in(a.number(), a.filter())) {
      a.set_found(true);
    } else {
      visible_from(a, s.pos + 1, matches);
    }
  }
  // A failed seek leaves the pointer at end of file, and moved() then sends any child there too.
  if (!a.found()) a.at_eof();
  moved(a);
  return a.found();
}

void Engine::prefetch_seek(const Value& v, bool deep) {
  WorkArea& a = cur();
  // Only text keys are prefetched. A shallow prefetch asks for the order's slot, and a deep one
  // looks up the first record of the key and asks for its bytes.
  if (!a.used() || !a.order() || !v.is_text()) return;
  if (!deep) {
    a.order()->prefetch_slot(v.text());
    return;
  }
  long rec = a.order()->peek_first(v.text());
  if (rec != 0) prefetch_record(a.table(), rec);
}

void Engine::seek_each(const std::vector<Value>& keys, const Action& action) {
  // A slot is asked for eight keys ahead; four keys ahead it is at hand
  // and the record it points to is asked for.
  constexpr size_t kSlotAhead = 8, kRecordAhead = 4;
  int self = current_;
  // With 20 keys, the slots of keys 0 to 7 are asked for before the loop. At i = 0 the slot of key
  // 8 and the record of key 4 are asked for, so each slot has been asked for four turns before its
  // record is.
  for (size_t i = 0; i < kSlotAhead && i < keys.size(); ++i) prefetch_seek(keys[i], false);
  for (size_t i = 0; i < keys.size(); ++i) {
    // The action may leave another area selected, so each seek starts from self again.
    select(self);
    if (i + kSlotAhead < keys.size()) prefetch_seek(keys[i + kSlotAhead], false);
    if (i + kRecordAhead < keys.size()) prefetch_seek(keys[i + kRecordAhead], true);
    seek(keys[i]);
    action();
  }
}

template <class Key>
long Engine::find(const Key& k) {
  if (!need_table("seek")) return 0;
  WorkArea& a = cur();
  if (!a.order()) {
    raise(kNoTable, "no index in use", a.alias());
    return 0;
  }
  check_interrupt();
  Order::Search s;
  if constexpr (std::is_same_v<Key, Value>) {
    s = a.order()->search(k);
  } else {
    s = a.order()->search_text(k);
  }
  // Unlike seek(), nothing moves, found is not set and moved() is not called. A record number is
  // returned, with 0 when nothing matches.
  if (!a.filter()) return s.rec;  // the first match, as seek lands on it
  // The filter reads the record it judges: the pointer visits the matches
  // and comes back.
  long was = a.recno();
  // The pointer visits matches only to evaluate the filter, then goes back to its record or to end
  // of file as before.
  bool at_end = a.eof();
  auto visible = [&](long rec) {
    a.at(rec);
    return cond_in(a.number(), a.filter());
  };
  long hit = 0;
  if (!s.whole) {
    for (long p = s.pos; p < a.order()->size() && s.matches(p) && hit == 0; ++p) {
      if (visible(a.order()->record_at(p))) hit = a.order()->record_at(p);
    }
  } else if (s.rec != 0) {
    if (visible(s.rec)) hit = s.rec;
    for (long p = s.pos + 1; hit == 0 && p < a.order()->size() && s.matches(p); ++p) {
      if (visible(a.order()->record_at(p))) hit = a.order()->record_at(p);
    }
  }
  if (at_end) {
    a.at_eof();
  } else {
    a.at(was);
  }
  return hit;
}

void Engine::find_each(const std::vector<Value>& keys, std::vector<uint32_t>* recs) {
  constexpr size_t kSlotAhead = 8;
  for (size_t i = 0; i < kSlotAhead && i < keys.size(); ++i) prefetch_seek(keys[i], false);
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i + kSlotAhead < keys.size()) prefetch_seek(keys[i + kSlotAhead], false);
    // Each key adds one entry, with 0 for no visible match, narrowed to 32 bits.
    recs->push_back(static_cast<uint32_t>(find(keys[i])));
  }
}

void Engine::find_each(const std::vector<std::string_view>& keys, std::vector<uint32_t>* recs) {
  WorkArea& a = cur();
  // whole_keys() decides for the whole batch. A filter, or keys that are not whole, take the
  // slower way through find().
  if (a.used() && a.order() && !a.filter() && a.order()->whole_keys(keys)) {
    // Whole keys without a filter: each lands on the first record of its key.
    check_interrupt();
    a.order()->first_of_each(keys, recs);
    return;
  }
  constexpr size_t kSlotAhead = 8;
  // o is null when there is no table or order. The prefetch is then skipped, and find() raises the
  // error for each key.
  const Order* o = cur().used() ? cur().order() : nullptr;
  auto ask = [o](std::string_view k) {
    if (o != nullptr) o->prefetch_slot(k);
  };
  for (size_t i = 0; i < kSlotAhead && i < keys.size(); ++i) ask(keys[i]);
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i + kSlotAhead < keys.size()) ask(keys[i + kSlotAhead]);
    recs->push_back(static_cast<uint32_t>(find(keys[i])));
  }
}

void Engine::skip_while(const std::function<bool(long)>& more) {
  if (!need_table("skip")) return;
  WorkArea& a = cur();
  // The first call of more gets the current record, before any step. With a filter or a relation
  // every step is a full skip(1), so hidden records are passed over and children follow.
  if (a.filter() || a.child()) {
    while (!a.eof() && more(a.recno())) skip(1);
    return;
  }
  // What skip(1) does there: the next position, then moved() without a
  // relation to follow.
  while (!a.eof() && more(a.recno())) {
    a.set_bof(false);
    long p = a.pos_of(a.recno()) + 1;
    // Stepping past the last position leaves the pointer at end of file, which ends the loop.
    if (p < a.count()) {
      a.at(a.nth(p));
      a.landed(p, +1, false);
    } else {
      a.at_eof();
    }
    check_interrupt();
    a.table().mind_memory();
  }
}

bool Engine::found() const { return cur().used() && cur().found(); }

void Engine::set_relation(int child, const KeyExpr& key) {
  if (!need_table("set relation")) return;
  cur().set_relation(child, key);
  // moved() runs at once, so the child is placed for the parent's current record.
  moved(cur());
}

void Engine::clear_relation() { cur().clear_relation(); }

// --- table operations ------------------------------------------------------

void Engine::append_blank() {
  if (!need_table("append")) return;
  WorkArea& a = cur();
  if (!done(a.table().append(a.table().blank_record()))) {
    // A held piece that could not be written is dropped, the record the
    // pointer is on perhaps with it: no write may reach a record not there.
    if (a.recno() > a.count()) a.at_eof();
    return;
  }
  // The new record is always the last one. Its key goes into the order with the pointer already on
  // it, so the key reads the blank fields just written.
  long rec = a.count();
  if (a.order()) {
    a.at(rec);
    a.order()->update(rec, eval_in(current_, a.order_key()));
  }
  a.set_bof(false);
  a.at(rec);
  moved(a);
}

namespace {

std::vector<FieldDef> structure_fields() {
  // The four columns that create_from() reads back to define fields.
  return {{"FIELD_NAME", 'C', 10, 0, 0},
          {"FIELD_TYPE", 'C', 1, 0, 0},
          {"FIELD_LEN", 'N', 3, 0, 0},
          {"FIELD_DEC", 'N', 4, 0, 0}};
}

}  // namespace

void Engine::create_structure(const std::string& name) {
  // The current area is closed first and then holds the new empty table after use().
  close_area();
  if (!done(DbfFile::create(with_ext(name, ".dbf"), structure_fields()))) return;
  use(name);
}

void Engine::create_from(const std::string& name, const std::string& structure) {
  // The structure table replaces whatever the current area held, and it is closed again before the
  // new table is created.
  use(structure);
  if (!cur().used()) {
    raise(kFileOpenError, "file open error", with_ext(structure, ".dbf"));
    return;
  }
  std::vector<FieldDef> fields;
  const DbfFile& s = cur().table();
  int fn = s.field_index("field_name"), ft = s.field_index("field_type");
  int fl = s.field_index("field_len"), fd = s.field_index("field_dec");
  for (long r = 1; r <= s.count(); ++r) {
    FieldDef f;
    // A missing column gives an empty name, type 'C' or length 0.
    f.name = fn >= 0 ? trim(std::string(s.field_bytes(r, fn))) : "";
    std::string type = ft >= 0 ? std::string(s.field_bytes(r, ft)) : "";
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(type.empty() ? 'C' : type[0])));
    int len = fl >= 0 ? static_cast<int>(read_numeric(s.field_bytes(r, fl))) : 0;
    int dec = fd >= 0 ? static_cast<int>(read_numeric(s.field_bytes(r, fd))) : 0;
    if (f.type == 'C') {
      // A character field takes FIELD_DEC as a multiple of 256 in its length: FIELD_LEN 44 with
      // FIELD_DEC 1 gives 300, and its decimals become 0.
      f.len = len + 256 * dec;
      f.dec = 0;
    } else {
      f.len = len;
      f.dec = dec;
    }
    fields.push_back(f);
  }
  close_area();
  // lay_out() checks the fields and gives them offsets, and a field that cannot be stored is
  // reported with the structure file as its source.
  if (!done(DbfFile::lay_out(fields, with_ext(structure, ".dbf")))) return;
  if (!done(DbfFile::create(with_ext(name, ".dbf"), fields))) return;
  use(name);
}

namespace {

// Holds a table's appends for the length of a bulk append. The hold ends on
// every way out, so that a failure ignored in the error box does not leave
// the appends that come after it held until the table closes.
class HeldAppends {
 public:
  explicit HeldAppends(DbfFile& t) : t_(t) { t_.hold_appends(); }
  ~HeldAppends() { t_.write_held(); }  // a failed write dropped what it held
  HeldAppends(const HeldAppends&) = delete;
  HeldAppends& operator=(const HeldAppends&) = delete;
  // Writes what is held now and reports the result. The destructor still runs afterwards.
  Status write() { return t_.write_held(); }

 private:
  DbfFile& t_;
};

}  // namespace

void Engine::append_from(const std::string& name) {
  if (!need_table("append from")) return;
  std::unique_ptr<DbfFile> src;
  if (!done(DbfFile::open(with_ext(name, ".dbf"), &src).required())) return;
  WorkArea& a = cur();
  DbfFile& dst = a.table();
  std::vector<std::pair<int, int>> common;  // source field, target field
  for (size_t i = 0; i < src->fields().size(); ++i) {
    // Fields are matched by name. field_index() ignores case, and fields only in the source are
    // left out.
    int j = dst.field_index(src->fields()[i].name);
    if (j >= 0) common.emplace_back(static_cast<int>(i), j);
  }
  HeldAppends held(dst);  // every record in one write, at the end
  const std::string blank = dst.blank_record();
  std::string rec;
  char number[kFastNumberWidth];
  for (long r = 1; r <= src->count(); ++r) {
    check_interrupt();
    src->mind_memory();
    // Each record starts as the blank record, so target fields the source lacks stay blank.
    rec.assign(blank);
    for (auto [i, j] : common) {
      const FieldDef& sf = src->fields()[i];
      const FieldDef& tf = dst.fields()[j];
      std::string_view raw = src->field_bytes(r, i);
      // The common cases without a Value: a text into a text field of its
      // width is its bytes; a number into a numeric field it fits, its
      // digits. Everything else, errors included, goes the general way.
      if (sf.type == 'C' && tf.type == 'C' && sf.len == tf.len) {
        rec.replace(tf.offset, tf.len, raw);
        continue;
      }
      if ((sf.type == 'N' || sf.type == 'F') &&
          encode_number_into(tf, raw.empty() ? 0.0 : read_numeric(raw), number)) {
        rec.replace(tf.offset, tf.len, number, tf.len);
        continue;
      }
      // The general way decodes the source field to a Value and encodes it for the target. If
      // encoding fails, the blank bytes stay.
      Value v = decode_field(sf, raw, false);
      auto bytes = encode_field(tf, v, FieldName{a.alias(), tf});
      if (bytes) rec.replace(tf.offset, tf.len, *bytes);
    }
    // The source's deletion mark is carried over.
    if (src->deleted(r)) rec[0] = '*';
    // On a failed append the loop stops. held's destructor still writes or drops what it holds.
    if (!done(dst.append(rec))) return;
  }
  if (!done(held.write())) return;
  // The appended records were never added to the order, so the order is cleared. The pointer ends
  // on the last record, or at end of file for an empty table.
  a.clear_order();
  a.at_eof();
  if (a.count() > 0) a.at(a.count());
}

void Engine::pack() {
  if (!need_table("pack")) return;
  WorkArea& a = cur();
  std::string kept;
  // The kept records are gathered in memory as one image. mind_memory() keeps the pass over a
  // large table from holding every page it read.
  for (long r = 1; r <= a.count(); ++r) {
    a.table().mind_memory();
    if (!a.table().deleted(r)) kept.append(a.table().record(r));
  }
  std::string path = a.table().path();
  std::vector<FieldDef> fields = a.table().fields();
  if (!done(DbfFile::write_whole(path, fields, kept))) return;
  std::unique_ptr<DbfFile> t;
  // Should the rewritten table fail to open, the area is closed rather than left on the old
  // DbfFile.
  if (!done(DbfFile::open(path, &t).required())) {
    close_area();
    return;
  }
  bool had_order = a.order() != nullptr;
  KeyExpr key = a.order_key();
  std::string name = a.order_name();
  a.reopen(std::move(t));
  if (had_order) {
    // The order is rebuilt under the same key and name, which rewrites its .idx file and goes to
    // the top.
    create_index(key, name);
  } else {
    go_top();
  }
}

void Engine::copy_to(const std::string& name) {
  if (!need_table("copy")) return;
  done(cur().table().copy_whole(with_ext(name, ".dbf")));
}

// --- fields by position ------------------------------------------------------

int Engine::field_pos(const std::string& name) const { return cur().used() ? cur().table().field_index(name) : -1; }

std::string_view Engine::stored(int fi) const {
  // At end of file the view is blanks as wide as the field, taken from one string of 65535 spaces.
  static const std::string blanks(65535, ' ');
  const WorkArea& a = cur();
  if (a.eof()) return std::string_view(blanks).substr(0, a.table().fields()[fi].len);
  return a.table().field_bytes(a.recno(), fi);
}

// rec is not checked against count().
std::string_view Engine::stored_in(long rec, int fi) const { return cur().table().field_bytes(rec, fi); }

bool Engine::deleted_in(long rec) const { return cur().table().deleted(rec); }

std::string Engine::column(int fi) const {
  // The field's bytes from every record, back to back: a 6-byte field over 3 records gives 18
  // bytes.
  const DbfFile& t = cur().table();
  size_t len = static_cast<size_t>(t.fields()[fi].len), off = static_cast<size_t>(t.fields()[fi].offset);
  std::string out(static_cast<size_t>(t.count()) * len, ' ');
  char* to = out.data();
  for (long r = 1; r <= t.count(); ++r, to += len) std::memcpy(to, t.record_ptr(r) + off, len);
  return out;
}

bool Engine::column_is(int fi, std::string_view bytes) const {
  const DbfFile& t = cur().table();
  size_t len = static_cast<size_t>(t.fields()[fi].len), off = static_cast<size_t>(t.fields()[fi].offset);
  // A string of another length, such as one taken before an append, never compares equal.
  if (bytes.size() != static_cast<size_t>(t.count()) * len) return false;
  const char* from = bytes.data();
  for (long r = 1; r <= t.count(); ++r, from += len) {
    if (std::memcmp(from, t.record_ptr(r) + off, len) != 0) return false;
  }
  return true;
}

void Engine::mind_memory() {
  if (cur().used()) cur().table().mind_memory();
}

bool Engine::has_order() const { return cur().used() && cur().order() != nullptr; }
bool Engine::has_filter() const { return cur().used() && cur().filter() != nullptr; }
bool Engine::has_relation() const { return cur().used() && cur().child() != 0; }

std::string_view Engine::record_bytes() const {
  const WorkArea& a = cur();
  return a.used() && !a.eof() ? a.table().record(a.recno()) : std::string_view();
}

const FieldDef& Engine::field_def(int fi) const { return cur().table().fields()[fi]; }

void Engine::prefetch(long rec, int fi) const {
  const WorkArea& a = cur();
  // Only record numbers inside the table are prefetched. The call is a hint and reads nothing.
  if (a.used() && rec >= 1 && rec <= a.count()) __builtin_prefetch(a.table().field_bytes(rec, fi).data());
}

Value Engine::get_at(int fi) {
  const WorkArea& a = cur();
  const FieldDef& f = a.table().fields()[fi];
  // At end of file decode_field is given empty bytes and told there is no record.
  return decode_field(f, a.eof() ? std::string_view() : a.table().field_bytes(a.recno(), fi), a.eof());
}

Number Engine::num_at(int fi) {
  const WorkArea& a = cur();
  const FieldDef& f = a.table().fields()[fi];
  // Numeric fields are read directly, with their decimals and width, and give 0 at end of file.
  if (f.type == 'N' || f.type == 'F') {
    return Number(a.eof() ? 0.0 : read_numeric(a.table().field_bytes(a.recno(), fi)), f.dec, f.len);
  }
  // Any other type goes through num(), which raises the type mismatch.
  return num(f.name);  // not a number: the error of num()
}

void Engine::put_text_at(int fi, std::string_view text) {
  WorkArea& a = cur();
  const FieldDef& f = a.table().fields()[fi];
  // Only text that fits a character field, in an area without an order, is written directly.
  // Everything else goes through put_at(), which encodes the value and updates the order.
  if (f.type != 'C' || text.size() > static_cast<size_t>(f.len) || a.order()) {
    return put_at(fi, Value(std::string(text)));
  }
  if (a.eof()) return;
  Status written = a.table().write_field(a.recno(), fi, text);
  if (!written.ok()) {
    // The ErrorNote is made only once a write has failed, so the successful path never builds one.
    ErrorNote where(record_note, &a);
    done(written);
  }
}

void Engine::hold_appends() {
  // With no table in use both calls do nothing.
  if (cur().used()) cur().table().hold_appends();
}

void Engine::write_held_appends() {
  if (cur().used()) done(cur().table().write_held());
}

}  // namespace platform
