// Two-proportion z-test of each place's observed against its expected number
// of top-cited patents, both samples of size n.
#include "app/field.h"
#include "app/phases.h"

#include "platform/number.h"

namespace app {

using platform::Number;
using platform::Value;

void run_ztest(Run& run, const CitationPass& pass) {
  platform::Engine& db = run.db;
  const Number zero(0), one(1), two(2);
  db.go_top();
  // Fields by position, with the same reads, writes and errors as by name.
  Field count(db, pass.count), observed(db, pass.observed), expected(db, pass.expected);
  const int zscore = db.field_pos(pass.zscore);
  while (!db.eof()) {
    Number n = count.num();
    if (!(n > zero)) {
      db.del();  // not found among the places: nothing to test
      db.skip();
      continue;
    }
    Number p1 = observed.num() / n;
    Number p2 = expected.num() / n;
    // Evaluated in this grouping on purpose: the rounding of each step
    // decides whether p comes out exactly 0 or 1.
    Number p = (p1 * n + p2 * n) / (two * n);
    if (p >= one || p == zero) {
      run.screen.clear();
      if (!db.deleted()) db.del();
      db.skip();
      continue;
    }
    // A negative p (a negative percentile level) gives sqrt 0 and z 0.
    Number z = (p1 - p2) / platform::num_sqrt(p * (one - p) * (two / n));
    if (zscore >= 0) {
      db.put_at(zscore, Value(z));
    } else {
      db.put(pass.zscore, Value(z));
    }
    db.skip();
  }
}

}  // namespace app
