// The whole citation pass keeps the fractional pass's temp2.dbf and patent
// lists only while what they came from is unchanged; whatever changes in
// between, its sums are those of a pass that did all the work again.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "app/citation_testing.h"

namespace app {
namespace {

class CitationMemoTest : public PassTest {
 protected:
  static ino_t inode(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  static ino_t inode(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
  }
  // The file system stamps a change with a clock that ticks coarsely:
  // waits until a change made now gets a status-change time other than
  // path's.
  static void wait_for_next_tick(const std::string& path) {
    struct stat was = {};
    ASSERT_EQ(::stat(path.c_str(), &was), 0);
    for (struct stat now = was;
         now.st_ctim.tv_sec == was.st_ctim.tv_sec && now.st_ctim.tv_nsec == was.st_ctim.tv_nsec;) {
      std::FILE* f = std::fopen("tick", "w");
      ASSERT_NE(f, nullptr);
      std::fclose(f);
      ASSERT_EQ(::stat("tick", &now), 0);
    }
  }

  // Rewrites the address table in place, keeping its inode and size, and
  // puts its modification time back, as a tool that restores it would.
  static void rewrite_keeping_size_and_time(const std::vector<Address>& rows) {
    struct stat was = {};
    ASSERT_EQ(::stat("inv.dbf", &was), 0);
    wait_for_next_tick("inv.dbf");
    write_addresses("inv.dbf", rows);
    struct stat now = {};
    ASSERT_EQ(::stat("inv.dbf", &now), 0);
    ASSERT_EQ(now.st_ino, was.st_ino);
    ASSERT_EQ(now.st_size, was.st_size);
    const struct timespec times[2] = {was.st_atim, was.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, "inv.dbf", times, 0), 0);
  }
};

TEST_F(CitationMemoTest, WholePassKeepsOnlyWhatIsUnchanged) {
  struct Case {
    const char* what;
    std::function<void()> between;  // after the fractional pass
    bool temp2_kept;
    const char* lyon_itc;
    const char* oslo_itc;
    std::vector<int> boxes;
  };
  const Case cases[] = {
      {"nothing changed", [] {}, true, "14.000", "10.000", {}},
      {"address table rewritten",
       [] { write_addresses("inv.dbf", {{"P2", "Oslo", "", "NO"}}); },
       false, "0.000", "4.000", {}},
      {"address table rewritten in place, size and modification time put back",
       [] { rewrite_keeping_size_and_time({{"P2", "Lyon", "", "FR"}, {"P1", "Oslo", "", "NO"}, {"P2", "Lyon", "", "FR"}}); },
       false, "8.000", "10.000", {}},
      {"an error box in between",
       [] { platform::raise(platform::kFieldOverflow, "numeric overflow", "geo.zscore"); },
       false, "14.000", "10.000", {platform::kFieldOverflow}},
      {"temp2.dbf replaced",
       [] {
         write_addresses("temp2.new", {{"P1", "Oslo, NO", "", ""}});
         ASSERT_EQ(std::rename("temp2.new", "temp2.dbf"), 0);
       },
       false, "14.000", "10.000", {}},
      // Same patents in other records: the records found before would now
      // give Oslo the times cited of P2.
      {"ti.dbf patents in other records",
       [] { write_ti({{"P2", "4", "1", "1"}, {"P1", "10", "2", "1"}}); },
       true, "14.000", "10.000", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run_.db.close_all();
    box_.seen.clear();
    set_vperc(50);  // k = 1: P1 is top-cited
    write_ti({{"P1", "10", "2", "1"}, {"P2", "4", "1", "1"}});
    write_addresses("inv.dbf", {{"P1", "Lyon", "", "FR"}, {"P1", "Oslo", "", "NO"}, {"P2", "Lyon", "", "FR"}});
    write_geo({{{"word", "Lyon, FR"}}, {{"word", "Oslo, NO"}}});

    mark_top_cited(run_, kFractionalPass);
    count_citations(run_, kFractionalPass);
    // An open descriptor keeps the fractional pass's file, and its inode,
    // alive (a second name would change its status-change time).
    const int kept = ::open("temp2.dbf", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(kept, 0);
    c.between();
    mark_top_cited(run_, kWholePass);
    count_citations(run_, kWholePass);
    run_.db.close_all();

    EXPECT_EQ(inode("temp2.dbf") == inode(kept), c.temp2_kept);
    ::close(kept);
    EXPECT_EQ(field("geo.dbf", 0, "itc"), c.lyon_itc);
    EXPECT_EQ(field("geo.dbf", 1, "itc"), c.oslo_itc);
    EXPECT_EQ(field("geo.dbf", 0, "tc"), "9.000");  // 10 / 2 + 4 / 1
    EXPECT_EQ(box_.codes(), c.boxes);
    // Kept or made again, temp2.dbf holds the keys of the address table.
    EXPECT_EQ(field("temp2.dbf", 0, "city"), c.lyon_itc == std::string("0.000") ? "Oslo, NO" : "Lyon, FR");
  }
}

// A key too long for city shows its error box in each pass: the whole pass
// does not take over work that was made with an error.
TEST_F(CitationMemoTest, KeyErrorsShowInBothPasses) {
  write_ti({{"P1", "10", "1", "1"}});
  write_addresses("inv.dbf", {{"P1", "Rotterdam", "ZH", "NETHERLAND"}}, 12);
  write_geo({{{"word", "Rotterdam ZH"}}});
  mark_top_cited(run_, kFractionalPass);
  count_citations(run_, kFractionalPass);
  mark_top_cited(run_, kWholePass);
  count_citations(run_, kWholePass);
  EXPECT_EQ(box_.codes(), (std::vector<int>{platform::kFieldOverflow, platform::kFieldOverflow}));
  run_.db.close_all();
  EXPECT_EQ(field("temp2.dbf", 0, "city"), "Rotterdam ZH");
  EXPECT_EQ(field("geo.dbf", 0, "itc"), "10.000");
}

// A sum too wide for its field names the place's address rows, also when
// the whole pass took them from the fractional pass.
TEST_F(CitationMemoTest, OverflowNamesTheRowsTakenOver) {
  write_ti({{"P1", "999999", "2", "1"}});
  write_addresses("inv.dbf", {{"P1", "Lyon", "", "FR"}, {"P1", "Lyon", "", "FR"}});
  write_geo({{{"word", "Lyon, FR"}}});
  mark_top_cited(run_, kFractionalPass);
  count_citations(run_, kFractionalPass);
  EXPECT_TRUE(box_.codes().empty());  // 999999.000 fits tc
  mark_top_cited(run_, kWholePass);
  count_citations(run_, kWholePass);  // itc 1999998 does not
  ASSERT_EQ(box_.codes(), std::vector<int>{platform::kFieldOverflow});
  EXPECT_NE(box_.messages()[0].find("from 2 address rows of inv.dbf"), std::string::npos) << box_.messages()[0];
}

}  // namespace
}  // namespace app
