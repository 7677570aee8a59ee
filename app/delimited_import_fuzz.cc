// Arbitrary bytes as geo2.txt lines through the line parser: every field
// text must stay within its layout's bytes, and every number text must give
// a number.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/delimited_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<app::ImportField> layout = {{true, 10}, {true, 10}, {false, 80}};
  static const size_t limit = static_cast<size_t>(app::import_piece_limit(layout));
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    size_t lf = text.find('\n');
    std::string_view line = text.substr(0, std::min(lf, limit));
    text.remove_prefix(line.size() + (line.size() == lf ? 1 : 0));
    size_t end = line.find_last_not_of("\r\n\x1a");
    line = line.substr(0, end == std::string_view::npos ? 0 : end + 1);
    auto fields = app::parse_delimited_line(line, layout);
    if (fields.size() != layout.size()) std::abort();
    for (size_t i = 0; i < fields.size(); ++i) {
      if (!fields[i]) continue;
      if (fields[i]->size() > static_cast<size_t>(app::import_width(layout[i]))) std::abort();
      if (layout[i].numeric && std::isnan(app::delimited_number(*fields[i]).v)) std::abort();
    }
  }
  return 0;
}
