// The tables no run can do without: words.dbf, the address table that v3s
// chooses and ti.dbf. Without one, every map would be wrong, and the run
// would find out only at the join or the first citation pass, after
// patents.txt, coocc.txt and coocc.dbf's diagonal had been rewritten. So
// they are looked for before anything is written, as geo.txt is: the error
// box names the missing one. Ignored, the run goes on as it would without
// the look (each later use of the table meets an empty work area).
#include <string>

#include "app/phases.h"
#include "platform/errors.h"

namespace app {

void check_required_tables(Run& run) {
  for (const std::string& name : {std::string("words"), address_table(run), std::string("ti")}) {
    if (run.db.table_exists(name)) continue;
    platform::raise(platform::RunError{platform::kFileOpenError, "file open error", "",
                                       name + ".dbf: no such table in this folder"});
  }
}

}  // namespace app
