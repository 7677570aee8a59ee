#include "app/map_rows.h"

#include <cstdint>

#include "platform/field_codec.h"
#include "platform/memvars.h"
#include "platform/text.h"

namespace app {

namespace {

// The filter's test. patcount is read from its stored bytes where it is a
// numeric field (what num_at reads), else as num() reads it; then vsize.
// vsize is read every time it may have changed: a number it held is kept
// while the memory variables stand as they were when it was read (no set,
// no clear since), which reads what reading it again would. An undefined
// or non-numeric vsize is read, and reported, on every test.
class SampleSizeTest {
 public:
  explicit SampleSizeTest(platform::Engine& db)
      : db_(&db), patcount_(db.field_pos("patcount")), vsize_field_(db.field_pos("vsize") >= 0) {
    numeric_ = patcount_ >= 0 && (db.field_def(patcount_).type == 'N' || db.field_def(patcount_).type == 'F');
  }

  bool operator()() {
    double n = numeric_ ? platform::read_numeric(db_->stored(patcount_))
                        : (patcount_ >= 0 ? db_->num_at(patcount_) : db_->num("patcount")).v;
    return n >= vsize();
  }

 private:
  double vsize() {
    if (vsize_field_) return db_->num("vsize").v;
    const platform::MemVars& vars = db_->vars();
    if (vars.changes() != seen_ || !kept_) {
      kept_ = false;
      if (!vars.has("vsize")) return db_->var_num("vsize").v;
      platform::Value v = vars.get("vsize");
      if (!v.is_number()) return db_->var_num("vsize").v;
      vsize_ = v.number().v;
      seen_ = vars.changes();
      kept_ = true;
    }
    return vsize_;
  }

  platform::Engine* db_;
  int patcount_;
  bool vsize_field_;
  bool numeric_ = false;
  bool kept_ = false;
  uint64_t seen_ = 0;
  double vsize_ = 0;
};

}  // namespace

void filter_by_sample_size(platform::Engine& db) { db.set_filter(SampleSizeTest(db), "patcount >=vsize"); }

void semicolons_for_commas(std::string& s) {
  for (size_t k = s.find(','); k != std::string::npos; k = s.find(',', k + 1)) s[k] = ';';
}

void append_trimmed(std::string& line, std::string_view s) {
  s = platform::trim_view(s);
  size_t first = s.find_first_not_of(' ');
  if (first != std::string_view::npos) line.append(s.substr(first));
}

}  // namespace app
