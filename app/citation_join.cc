#include "app/citation_join.h"

#include <cstring>

#include "platform/field_codec.h"
#include "platform/interrupt.h"
#include "platform/text.h"

namespace app {

using platform::Number;

TiColumns::TiColumns(platform::Engine& db, const std::string& tc, const std::string& count) {
  ok_ = column(db, tc, &tc_) && (count == tc || column(db, count, &count_));
  if (!ok_) return;
  if (count == tc) count_ = {{}, tc_.dec, tc_.len};
  marked_.assign(static_cast<size_t>(db.lastrec()) + 1, 0);
  for (long r = 1; r <= db.lastrec(); ++r) marked_[r] = db.deleted_in(r);
}

bool TiColumns::column(platform::Engine& db, const std::string& name, Column* c) {
  int fi = db.field_pos(name);
  if (fi < 0 || (db.field_def(fi).type != 'N' && db.field_def(fi).type != 'F')) return false;
  c->dec = db.field_def(fi).dec;
  c->len = db.field_def(fi).len;
  c->values.assign(static_cast<size_t>(db.lastrec()) + 1, 0.0);
  for (long r = 1; r <= db.lastrec(); ++r) c->values[r] = platform::read_numeric(db.stored_in(r, fi));
  return true;
}

void TiColumns::add(const CitationPass& pass, uint32_t rec, PlaceSums& s) const {
  // The fields as num() reads them: the value with the field's decimals
  // and width; the same arithmetic as a read per row.
  Number tc(tc_.values[rec], tc_.dec, tc_.len);
  Number count(count_.values.empty() ? tc_.values[rec] : count_.values[rec], count_.dec, count_.len);
  if (pass.fractional) {
    s.vtc = s.vtc + tc / count;  // a count of 0 gives 0
    if (marked_[rec]) s.vobserved = s.vobserved + Number(1) / count;
  } else {
    s.vtc = s.vtc + tc;
    if (marked_[rec]) s.vobserved = s.vobserved + Number(1);
  }
}

namespace {

bool character_field(platform::Engine& db, const char* name) {
  int fi = db.field_pos(name);
  return fi >= 0 && db.field_def(fi).type == 'C';
}

// Whether any byte of s is below the blank: eight at a time, as one word.
bool has_control_byte(std::string_view s) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  size_t i = 0;
  for (uint64_t w; i + 8 <= s.size(); i += 8) {
    std::memcpy(&w, s.data() + i, 8);
    // A byte below 32 (or of 128 and up, checked below) sets its high bit.
    if (((w - 0x20 * kOnes) & ~w & kHigh) != 0) break;
  }
  for (; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) < 32) return true;
  }
  return false;
}

}  // namespace

size_t CitationJoin::slot(std::string_view name, uint64_t hash) const {
  uint32_t tag = static_cast<uint32_t>(hash >> 32);
  return table_.find(hash, [&](const Slot& s) { return s.tag == tag && names_[s.id - 1] == name; });
}

uint32_t CitationJoin::group(std::string_view name) const {
  if (table_.empty()) return kNone;
  const Slot& s = table_[slot(name, platform::Order::hash(name))];
  return s.id != 0 ? s.id - 1 : kNone;
}

uint32_t CitationJoin::add(std::string_view name) {
  uint64_t h = platform::Order::hash(name);
  if (table_.empty()) table_.reset(1024);
  size_t i = slot(name, h);
  if (table_[i].id != 0) return table_[i].id - 1;
  uint32_t g = static_cast<uint32_t>(names_.size());
  names_.emplace_back(name);
  hashes_.push_back(h);
  if (names_.size() * 2 > table_.size()) {
    // Grown: every group placed again.
    table_.reset(names_.size() * 2);
    for (uint32_t k = 0; k < names_.size(); ++k) {
      table_[table_.find(hashes_[k], [](const Slot&) { return false; })] =
          Slot{k + 1, static_cast<uint32_t>(hashes_[k] >> 32)};
    }
  } else {
    table_[i] = Slot{g + 1, static_cast<uint32_t>(h >> 32)};
  }
  return g;
}

bool CitationJoin::joinable(platform::Engine& db) {
  platform::AreaScope keep(db, 1);
  bool ok = db.used() && character_field(db, "word");
  db.select(2);
  ok = ok && db.used() && !db.has_filter() && !db.has_relation() &&
       character_field(db, "city") && character_field(db, "nr");
  db.select(3);
  return ok && db.used() && db.has_order() && !db.has_filter();
}

void CitationJoin::make(platform::Engine& db) {
  *this = CitationJoin();
  // Every row's group, by its key without trailing blanks; and the names a
  // key shadows (rule 2), rare enough to be collected first.
  db.select(2);
  int city = db.field_pos("city"), nr = db.field_pos("nr");
  long rows = db.lastrec();
  group_.resize(static_cast<size_t>(rows));
  std::vector<std::string> shadows;
  std::string_view previous;
  for (long r = 1; r <= rows; ++r) {
    platform::check_interrupt();
    db.mind_memory();
    std::string_view key = db.stored_in(r, city);
    if (r > 1 && key == previous) {  // the rows of a place often follow each other
      group_[r - 1] = group_[r - 2];
      continue;
    }
    previous = key;
    if (has_control_byte(key)) {
      for (size_t i = 0; i < key.size(); ++i) {
        if (static_cast<unsigned char>(key[i]) < 32) shadows.emplace_back(platform::trim_view(key.substr(0, i)));
      }
    }
    group_[r - 1] = add(platform::trim_view(key));
  }
  // The names of geo.dbf's places; a name no key has is a group without
  // rows.
  db.select(1);
  int word = db.field_pos("word");
  std::vector<uint32_t> named;
  for (long r = 1; r <= db.lastrec(); ++r) {
    named.push_back(add(platform::trim_view(db.stored_in(r, word))));
  }
  named_.assign(names_.size(), 0);
  for (uint32_t g : named) named_[g] = 1;
  shadowed_.assign(names_.size(), 0);
  for (const std::string& s : shadows) {
    uint32_t g = group(s);
    if (g != kNone) shadowed_[g] = 1;
  }
  hashes_ = std::vector<uint64_t>();  // needed only while groups are added
  // The ti.dbf record of every row of a named group, searched a batch at a
  // time so that the searches' memory waits overlap.
  ti_.assign(static_cast<size_t>(rows), 0);
  constexpr long kBatch = 4096;
  std::vector<std::string_view> numbers;
  std::vector<long> at;
  std::vector<uint32_t> found;
  for (long from = 1; from <= rows; from += kBatch) {
    numbers.clear();
    at.clear();
    db.select(2);
    for (long r = from; r < from + kBatch && r <= rows; ++r) {
      uint32_t g = group_[r - 1];
      if (!named_[g] || shadowed_[g]) continue;
      numbers.push_back(db.stored_in(r, nr));  // the text an nr field reads as
      at.push_back(r);
    }
    db.select(3);
    found.clear();
    db.find_each(numbers, &found);
    for (size_t i = 0; i < at.size(); ++i) ti_[at[i] - 1] = found[i];
  }
  db.select(1);
}

bool CitationJoin::sums(const std::string& name, const std::vector<PlaceSums>& all, PlaceSums* out) const {
  uint32_t g = group(name);
  if (g == kNone || !named_[g]) return false;
  *out = shadowed_[g] ? PlaceSums() : all[g];
  return true;
}

std::vector<PlaceSums> CitationJoin::sum(const CitationPass& pass, const TiColumns& ti) const {
  std::vector<PlaceSums> all(names_.size());
  // In record order: each place's rows in the order its walk takes them.
  for (size_t r = 0; r < group_.size(); ++r) {
    uint32_t g = group_[r];
    if (!named_[g] || shadowed_[g]) continue;
    ti.add(pass, ti_[r], all[g]);
    ++all[g].rows;
  }
  return all;
}

}  // namespace app
