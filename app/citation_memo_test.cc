// The whole citation pass keeps the fractional pass's temp2.dbf and patent
// lists only while what they came from is unchanged; whatever changes in
// between, its sums are those of a pass that did all the work again.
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
    // A second name keeps the fractional pass's file, and its inode, alive.
    std::remove("temp2.keep");
    ASSERT_EQ(::link("temp2.dbf", "temp2.keep"), 0);
    c.between();
    mark_top_cited(run_, kWholePass);
    count_citations(run_, kWholePass);
    run_.db.close_all();

    EXPECT_EQ(inode("temp2.dbf") == inode("temp2.keep"), c.temp2_kept);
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
