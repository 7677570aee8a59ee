/*
 * Checks count_smaller against a direct quadratic count, and rank_percentiles against the text
 * stored in geo.dbf. The fixture builds geo.dbf from each place's wordcount, patcount and iwordc,
 * then ranks it with a given vsize. It reads percentile and iperc back as stored field text, 7
 * wide with 3 decimals, blank where a place was not ranked. A place's rank is 100 times the number
 * of passing places with a strictly smaller count, divided by the number of passing places.
 */
#include "app/percentiles.h"

#include <random>

#include "app/phases.h"
#include "tests/phase_env.h"

namespace {

using dbf_fixture::num;

// The reference compares each value with every value and counts those strictly smaller.
std::vector<long> quadratic(const std::vector<double>& v) {
  std::vector<long> out;
  for (double a : v) {
    long n = 0;
    for (double b : v) n += b < a;
    out.push_back(n);
  }
  return out;
}

TEST(CountSmaller, MatchesDirectCountWithManyTies) {
  std::mt19937 gen(20260101);
  for (int round = 0; round < 50; ++round) {
    // Sizes from 0 include the empty set, and 13 values in halves from 0 to 6 make many ties.
    std::uniform_int_distribution<int> size(0, 300), small(0, 12);
    std::vector<double> v(size(gen));
    for (double& x : v) x = small(gen) * 0.5;  // few distinct values
    EXPECT_EQ(app::count_smaller(v), quadratic(v)) << "round " << round;
  }
  // 30 has three values below it, and the two 20s do not count each other.
  EXPECT_EQ(app::count_smaller({10, 20, 20, 30}), (std::vector<long>{0, 1, 1, 3}));
}

class Percentiles : public phase_env::PhaseEnv {
 protected:
  struct Place {
    double wordcount;
    long patcount;
    long iwordc;
  };
  // geo.dbf holding these places, open in area 1 at end of file.
  void open_geo(const std::vector<Place>& places) {
    dbf_fixture::Table g = phase_env::geo_table();
    for (const Place& p : places) {
      phase_env::add_geo_row(g, "1.00000", "2.00000", "Place", num(p.wordcount, 10, 5), std::to_string(p.patcount),
                             "", std::to_string(p.iwordc));
    }
    g.write("geo.dbf");
    run_.db.select(1);
    run_.db.use("geo");
    run_.db.go_to(0);
  }
  // percentile and iperc as stored.
  std::vector<std::pair<std::string, std::string>> ranks() {
    run_.db.close_all();
    dbf_fixture::Read r = dbf_fixture::read("geo.dbf");
    EXPECT_TRUE(r.ok) << r.error;
    std::vector<std::pair<std::string, std::string>> out;
    for (size_t i = 0; i < r.count; ++i) out.emplace_back(r.field(i, "percentile"), r.field(i, "iperc"));
    return out;
  }
  void rank(double vsize) {
    run_.vars.set("vsize", platform::Value(platform::Number(vsize)));
    app::rank_percentiles(run_);
  }
};

TEST_F(Percentiles, Examples) {
  using Ranks = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* what;
    std::vector<Place> places;
    double vsize;
    Ranks want;
  };
  // With 10, 20, 20, 30 over four places, each 20 has one value below: 100 × 1 / 4 = 25.000. The
  // iwordc values 4, 3, 2, 1 reverse the order. Three distinct values give 100 × 2 / 3 = 66.667. A
  // place under vsize stays blank and is left out of n, so 30 ranks 50.000 of two.
  const Case cases[] = {
      {"one place", {{3, 5, 3}}, 5, {{"  0.000", "  0.000"}}},
      {"10, 20, 20, 30",
       {{10, 5, 4}, {20, 5, 3}, {20, 5, 2}, {30, 5, 1}},
       5,
       {{"  0.000", " 75.000"}, {" 25.000", " 50.000"}, {" 25.000", " 25.000"}, {" 75.000", "  0.000"}}},
      {"three distinct",
       {{1, 9, 1}, {2, 9, 2}, {3, 9, 3}},
       5,
       {{"  0.000", "  0.000"}, {" 33.333", " 33.333"}, {" 66.667", " 66.667"}}},
      {"all equal", {{4, 9, 4}, {4, 9, 4}, {4, 9, 4}}, 5, Ranks(3, {"  0.000", "  0.000"})},
      {"below vsize is neither ranked nor counted",
       {{10, 5, 10}, {1, 4, 1}, {30, 6, 30}},
       5,
       {{"  0.000", "  0.000"}, {"       ", "       "}, {" 50.000", " 50.000"}}},
      {"vsize 0 ranks the places not found",
       {{0, 0, 0}, {2, 1, 2}},
       0,
       {{"  0.000", "  0.000"}, {" 50.000", " 50.000"}}},
      {"no place passes", {{1, 1, 1}}, 5, {{"       ", "       "}}},
  };
  for (const Case& c : cases) {
    open_geo(c.places);
    rank(c.vsize);
    EXPECT_TRUE(run_.db.eof()) << c.what;
    EXPECT_EQ(ranks(), c.want) << c.what;
  }
  EXPECT_TRUE(box_.codes().empty());
}

TEST_F(Percentiles, SixOnesAndFourLarger) {
  // The six places with iwordc 1 rank 0. iwordc 5 has all six below it, giving 60.000 of ten, and
  // 11 has nine below, giving 90.000.
  std::vector<Place> p(6, {1, 5, 1});
  for (long i : {5, 7, 9, 11}) p.push_back({double(i), 5, i});
  open_geo(p);
  rank(5);
  auto r = ranks();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r[i].second, "  0.000");
  EXPECT_EQ(r[6].second, " 60.000");
  EXPECT_EQ(r[9].second, " 90.000");
}

TEST_F(Percentiles, HalfAwayFromZeroOnStoring) {
  // 1 of 1,600 below: 0.0625 is stored as 0.063.
  std::vector<Place> p = {{1, 5, 1}, {2, 5, 2}};
  p.resize(1600, {3, 5, 3});
  open_geo(p);
  rank(5);
  auto r = ranks();
  EXPECT_EQ(r[1].first, "  0.063");
  EXPECT_EQ(r[2].first, "  0.125");
  EXPECT_EQ(run_.vars.num("vreccount").v, 1600);
}

TEST_F(Percentiles, StoredRanksMatchDirectCount) {
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> count(0, 9), pat(0, 8);
  std::vector<Place> p;
  // Quarter counts from 0 to 2.25 and whole counts from 0 to 9 give many ties. Places with fewer
  // than 3 patents drop out.
  for (int i = 0; i < 400; ++i) p.push_back({count(gen) * 0.25, pat(gen), count(gen)});
  open_geo(p);
  rank(3);
  std::vector<double> wc, iwc;
  for (const Place& x : p) {
    if (x.patcount >= 3) wc.push_back(x.wordcount), iwc.push_back(double(x.iwordc));
  }
  std::vector<long> lo = quadratic(wc), ilo = quadratic(iwc);
  auto r = ranks();
  // k counts only the places that pass, and indexes the reference counts.
  size_t k = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i].patcount < 3) {
      EXPECT_EQ(r[i].first, "       ") << i;
      continue;
    }
    double n = double(wc.size());
    EXPECT_EQ(r[i].first, platform::str(platform::Number(100.0 * lo[k] / n), 7, 3)) << i;
    EXPECT_EQ(r[i].second, platform::str(platform::Number(100.0 * ilo[k] / n), 7, 3)) << i;
    ++k;
  }
}

TEST_F(Percentiles, LeavesFilterAndLastPlaceVariables) {
  // Patents 5, 5, 4, 6, 1 let records 1, 2 and 4 pass. The last is record 4: its wordcount 5 has
  // neither 10 nor 20 below it, and its iwordc 7 has 1 and 2 below.
  open_geo({{10, 5, 1}, {20, 5, 2}, {30, 4, 9}, {5, 6, 7}, {99, 1, 1}});
  rank(5);
  // The filter stays: from the top only the places with 5 or more patents.
  std::vector<long> seen;
  for (run_.db.go_top(); !run_.db.eof(); run_.db.skip()) seen.push_back(run_.db.recno());
  EXPECT_EQ(seen, (std::vector<long>{1, 2, 4}));
  EXPECT_EQ(run_.vars.num("vrecno").v, 4);
  EXPECT_EQ(run_.vars.num("vcount").v, 5);
  EXPECT_EQ(run_.vars.num("vicount").v, 7);
  EXPECT_EQ(run_.vars.num("vreccount").v, 3);
  EXPECT_EQ(run_.vars.num("vlower").v, 0);
  EXPECT_EQ(run_.vars.num("vilower").v, 2);
}

}  // namespace
