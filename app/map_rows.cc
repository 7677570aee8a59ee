#include "app/map_rows.h"

#include "platform/text.h"

namespace app {

void filter_by_sample_size(platform::Engine& db) {
  int patcount = db.field_pos("patcount");
  bool vsize_field = db.field_pos("vsize") >= 0;
  db.set_filter(
      [&db, patcount, vsize_field] {
        platform::Number n = patcount >= 0 ? db.num_at(patcount) : db.num("patcount");
        return n >= (vsize_field ? db.num("vsize") : db.var_num("vsize"));
      },
      "patcount >=vsize");
}

void append_trimmed(std::string& line, std::string_view s) {
  s = platform::trim_view(s);
  size_t first = s.find_first_not_of(' ');
  if (first != std::string_view::npos) line.append(s.substr(first));
}

}  // namespace app
