#include "app/citation_memo.h"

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

void CitationMemo::add_place(const std::string& name, std::vector<uint32_t> patents) {
  places_.emplace(name, std::move(patents));
}

const std::vector<uint32_t>* CitationMemo::place(const std::string& name) const {
  auto it = places_.find(name);
  return it == places_.end() ? nullptr : &it->second;
}

}  // namespace app
