#include "app/citation_memo.h"

#include <malloc.h>

#include "platform/errors.h"

namespace app {

namespace {
const char kTemp2[] = "temp2.dbf";
}  // namespace

void CitationMemo::begin_fractional(const std::string& source) {
  *this = CitationMemo();
  errors_ = platform::errors_raised();
  source_ = source;
  source_stamp_ = platform::file_stamp(source);
}

void CitationMemo::tables_made() { temp2_stamp_ = platform::file_stamp(kTemp2); }

bool CitationMemo::tables_unchanged() const {
  // Before tables_made no temp2.dbf stamp exists.
  return platform::errors_raised() == errors_ && source_stamp_.exists &&
         platform::file_stamp(source_) == source_stamp_ && temp2_stamp_.exists &&
         platform::file_stamp(kTemp2) == temp2_stamp_;
}

namespace {

// The field's definition and every record's bytes of it, as in the
// current area; false when the table has no such field.
bool field_image(platform::Engine& db, const std::string& field, platform::FieldDef* def, std::string* bytes) {
  int fi = db.field_pos(field);
  if (fi < 0) return false;
  *def = db.field_def(fi);
  *bytes = db.column(fi);
  return true;
}

// Whether the current area's field still has this definition and these
// bytes, compared where they lie.
bool same_image(platform::Engine& db, const std::string& field, const platform::FieldDef& def,
                std::string_view bytes) {
  int fi = db.field_pos(field);
  if (fi < 0) return false;
  const platform::FieldDef& now = db.field_def(fi);
  return now.type == def.type && now.len == def.len && now.dec == def.dec && db.column_is(fi, bytes);
}

}  // namespace

void CitationMemo::set_patent_numbers(std::string nr) {
  auto it = orders_.find("nr");
  if (it != orders_.end() && *it->second.bytes == nr) {
    patent_numbers_ = it->second.bytes;  // one copy of the same bytes
  } else {
    patent_numbers_ = std::make_shared<const std::string>(std::move(nr));
  }
}

void CitationMemo::release() {
  join_.reset();
  patent_numbers_ = std::make_shared<const std::string>();
  orders_.clear();
  // The join's many small pieces would otherwise stay with the process
  // until its end, under the network phase's peak.
  ::malloc_trim(0);
}

void CitationMemo::note_order(platform::Engine& db, const std::string& field) {
  KeptOrder k;
  std::string bytes;
  if (!field_image(db, field, &k.def, &bytes)) return;
  k.bytes = std::make_shared<const std::string>(std::move(bytes));
  orders_.insert_or_assign(field, std::move(k));
}

void CitationMemo::keep_order(const std::string& field, platform::Order o) {
  auto it = orders_.find(field);
  if (it != orders_.end()) it->second.order = std::move(o);
}

std::optional<platform::Order> CitationMemo::kept_order(platform::Engine& db, const std::string& field) {
  auto it = orders_.find(field);
  if (it == orders_.end()) return std::nullopt;
  KeptOrder k = std::move(it->second);
  orders_.erase(it);  // given up either way: a kept order is used once
  if (!k.order || platform::errors_raised() != errors_ || k.order->size() != db.lastrec() ||
      !same_image(db, field, k.def, *k.bytes)) {
    return std::nullopt;
  }
  ++orders_taken_;
  return std::move(k.order);
}

}  // namespace app
