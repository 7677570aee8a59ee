#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/phases.h"
#include "platform/value.h"
#include "tests/phase_env.h"

namespace {

using phase_env::write_file;

class RequiredTables : public phase_env::PhaseEnv {
 protected:
  // words.dbf, inv.dbf, ass.dbf and ti.dbf, all present.
  void SetUp() override {
    PhaseEnv::SetUp();
    for (const char* t : {"words.dbf", "inv.dbf", "ass.dbf", "ti.dbf"}) {
      dbf_fixture::Table({{"nr", 'C', 8, 0}}).write(t);
    }
  }
  std::vector<std::string> raised(const std::string& v3s) {
    box_.seen.clear();
    run_.vars.set("v3s", platform::Value(v3s));
    app::check_required_tables(run_);
    return box_.messages();
  }
  static std::string missing(const std::string& table) {
    return "Error 101: file open error: " + table + ": no such table in this folder";
  }
  static std::set<std::string> listing() {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) {
      names.insert(e.path().filename().string() + " " +
                   std::to_string(e.is_regular_file() ? e.file_size() : 0));
    }
    return names;
  }
};

TEST_F(RequiredTables, EachMissingTableIsErrorOneOhOneNamingIt) {
  struct Case {
    const char* v3s;
    const char* removed;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"inv", "", {}},
      {"ass", "", {}},
      {"inv", "ti.dbf", {missing("ti.dbf")}},
      {"inv", "words.dbf", {missing("words.dbf")}},
      {"inv", "inv.dbf", {missing("inv.dbf")}},
      {"ass", "ass.dbf", {missing("ass.dbf")}},
      // Only the address table v3s chooses is needed.
      {"inv", "ass.dbf", {}},
      {"ass", "inv.dbf", {}},
      // Anything but "inv" chooses the applicants.
      {"", "ass.dbf", {missing("ass.dbf")}},
  };
  for (const Case& c : cases) {
    std::string kept = std::string(c.removed) + ".kept";
    if (*c.removed) {
      ASSERT_EQ(rename(c.removed, kept.c_str()), 0);
    }
    EXPECT_EQ(raised(c.v3s), c.want) << c.v3s << " without " << c.removed;
    if (*c.removed) {
      ASSERT_EQ(rename(kept.c_str(), c.removed), 0);
    }
  }
}

// Ignored, each missing one is named in the order the run needs them, and
// the look changes nothing in the folder.
TEST_F(RequiredTables, AllMissingAreNamedInTurnAndNothingIsWritten) {
  for (const char* t : {"words.dbf", "inv.dbf", "ti.dbf"}) ASSERT_EQ(unlink(t), 0);
  const auto before = listing();
  EXPECT_EQ(raised("inv"),
            (std::vector<std::string>{missing("words.dbf"), missing("inv.dbf"), missing("ti.dbf")}));
  EXPECT_EQ(listing(), before);
}

TEST_F(RequiredTables, AbortStopsAtTheFirstMissingTable) {
  ASSERT_EQ(unlink("ti.dbf"), 0);
  box_.answer_ignore = false;
  run_.vars.set("v3s", platform::Value("inv"));
  try {
    app::check_required_tables(run_);
    ADD_FAILURE() << "no abort";
  } catch (const platform::AbortRun& a) {
    EXPECT_EQ(a.error.message(), missing("ti.dbf"));
  }
}

// What the engine would open and then report itself is not missing: a
// directory, a damaged table, an empty file. A dangling symlink is missing.
TEST_F(RequiredTables, OnlyANameWithNothingThereIsMissing) {
  ASSERT_EQ(unlink("ti.dbf"), 0);
  ASSERT_EQ(mkdir("ti.dbf", 0755), 0);
  write_file("words.dbf", "not a table");
  write_file("inv.dbf", "");
  EXPECT_EQ(raised("inv"), std::vector<std::string>{});
  ASSERT_EQ(rmdir("ti.dbf"), 0);
  ASSERT_EQ(symlink("elsewhere/ti.dbf", "ti.dbf"), 0);
  EXPECT_EQ(raised("inv"), std::vector<std::string>{missing("ti.dbf")});
}

}  // namespace
