#include "app/citation_memo.h"

#include "platform/errors.h"

namespace app {

namespace {
const char kTemp2[] = "temp2.dbf";
}  // namespace

void CitationMemo::begin_fractional(const std::string& source) {
  *this = CitationMemo();
  started_ = true;
  errors_ = platform::errors_raised();
  source_ = source;
  source_stamp_ = platform::file_stamp(source);
}

void CitationMemo::tables_made() {
  if (!started_) return;
  made_ = true;
  temp2_stamp_ = platform::file_stamp(kTemp2);
}

bool CitationMemo::tables_unchanged() const {
  return made_ && platform::errors_raised() == errors_ && source_stamp_.exists &&
         platform::file_stamp(source_) == source_stamp_ && temp2_stamp_.exists &&
         platform::file_stamp(kTemp2) == temp2_stamp_;
}

void CitationMemo::set_place(long rec, std::string_view name, std::vector<uint32_t> patents) {
  if (rec < 1) return;
  if (places_.size() < static_cast<size_t>(rec)) places_.resize(rec);
  Place& p = places_[rec - 1];
  p.known = true;
  p.name.assign(name);
  p.patents = std::move(patents);
}

const std::vector<uint32_t>* CitationMemo::place(long rec, std::string_view name) const {
  if (rec < 1 || static_cast<size_t>(rec) > places_.size()) return nullptr;
  const Place& p = places_[rec - 1];
  return p.known && p.name == name ? &p.patents : nullptr;
}

}  // namespace app
