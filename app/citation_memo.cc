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

void CitationMemo::add_place(long rec, std::string_view name, const std::vector<uint32_t>& patents) {
  if (rec != static_cast<long>(patents_start_.size())) return;
  patents_.insert(patents_.end(), patents.begin(), patents.end());
  patents_start_.push_back(patents_.size());
  names_.append(name);
  names_start_.push_back(names_.size());
}

bool CitationMemo::place(long rec, std::string_view name, const uint32_t** begin, const uint32_t** end) const {
  if (rec < 1 || static_cast<size_t>(rec) >= patents_start_.size()) return false;
  size_t i = static_cast<size_t>(rec - 1);
  if (std::string_view(names_).substr(names_start_[i], names_start_[i + 1] - names_start_[i]) != name) {
    return false;
  }
  *begin = patents_.data() + patents_start_[i];
  *end = patents_.data() + patents_start_[i + 1];
  return true;
}

}  // namespace app
