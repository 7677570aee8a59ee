#include "platform/engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "platform/errors.h"
#include "platform/field_codec.h"
#include "platform/text.h"
#include "tests/file_size_limit.h"
#include "tests/recording_box.h"
#include "tests/temp_folder.h"

namespace platform {
namespace {

using testing_box::RecordingBox;

// A minimal DBF writer of the tests' own, so that a fault in the engine's
// writer cannot hide in the fixtures.
struct Col {
  const char* name;
  char type;
  int len;
  int dec;
};

std::string dbf_bytes(const std::vector<Col>& cols, const std::vector<std::vector<std::string>>& rows,
                      const std::vector<bool>& deleted = {}) {
  int reclen = 1;
  for (auto& c : cols) reclen += c.len;
  int hlen = 32 + 32 * static_cast<int>(cols.size()) + 1;
  std::string h(32, '\0');
  h[0] = 0x03;
  h[1] = 126;
  h[2] = 1;
  h[3] = 1;
  unsigned n = rows.size();
  h[4] = n & 0xFF;
  h[5] = (n >> 8) & 0xFF;
  h[6] = (n >> 16) & 0xFF;
  h[8] = hlen & 0xFF;
  h[9] = (hlen >> 8) & 0xFF;
  h[10] = reclen & 0xFF;
  h[11] = (reclen >> 8) & 0xFF;
  for (auto& c : cols) {
    std::string d(32, '\0');
    for (size_t i = 0; c.name[i] && i < 10; ++i) d[i] = c.name[i];
    d[11] = c.type;
    d[16] = static_cast<char>(c.len);
    d[17] = static_cast<char>(c.dec);
    h += d;
  }
  h += '\x0d';
  for (size_t r = 0; r < rows.size(); ++r) {
    h += (r < deleted.size() && deleted[r]) ? '*' : ' ';
    for (size_t i = 0; i < cols.size(); ++i) {
      std::string v = i < rows[r].size() ? rows[r][i] : std::string();
      if (cols[i].type == 'N') v.insert(0, std::max(0, cols[i].len - static_cast<int>(v.size())), ' ');
      v.resize(cols[i].len, ' ');
      h += v;
    }
  }
  h += '\x1a';
  return h;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { set_error_box(&box_); }
  void TearDown() override { set_error_box(nullptr); }

  testing_folder::TempFolder folder_{"engine_test", testing_folder::TempFolder::kEnter};
  RecordingBox box_{true};
  MemVars vars_;
  Engine db_{vars_};
};

const std::vector<Col> kPlaces = {{"WORD", 'C', 12, 0}, {"COUNT", 'N', 7, 3}};

TEST_F(EngineTest, NumericFieldsReadByTheDigitRule) {
  write_file("t.dbf", dbf_bytes({{"Z", 'N', 7, 3}}, {{"1.960"}, {""}, {"-0.120"}, {"12"}}));
  db_.use("t");
  ASSERT_TRUE(db_.used());
  Number z = db_.num("z");
  EXPECT_EQ(z.v, 1.9600000000000002);
  EXPECT_GT(z.v, 1.96);
  EXPECT_EQ(z.width, 7);
  EXPECT_EQ(z.dec, 3);
  db_.skip();
  EXPECT_EQ(db_.num("z").v, 0.0);
  db_.skip();
  EXPECT_NEAR(db_.num("z").v, -0.12, 1e-15);
  db_.skip();
  EXPECT_EQ(db_.num("z").v, 12.0);
  db_.skip();
  EXPECT_TRUE(db_.eof());
  EXPECT_EQ(db_.recno(), 5);
  EXPECT_EQ(db_.num("z").v, 0.0);  // fields read blank at end of file
}

TEST_F(EngineTest, FieldWritesRoundAndAlign) {
  write_file("t.dbf", dbf_bytes({{"LAT", 'N', 10, 5}, {"P", 'N', 7, 3}, {"W", 'C', 5, 0}}, {{"", "", ""}}));
  db_.use("t");
  db_.put("lat", Number(52.3702157, 7));
  db_.put("p", Number(0.0625, 4));
  db_.put("w", Value("ab"));
  std::string img = read_file("t.dbf");
  size_t rec = 32 + 3 * 32 + 1;
  EXPECT_EQ(img.substr(rec, 1 + 10 + 7 + 5), "   52.37022  0.063ab   ");
  EXPECT_TRUE(box_.codes().empty());
}

TEST_F(EngineTest, OverflowGoesThroughTheErrorBox) {
  write_file("t.dbf", dbf_bytes({{"P", 'N', 7, 3}, {"W", 'C', 4, 0}}, {{"1.000", "x"}}));
  db_.use("t");
  db_.put("p", Number(1250.0));  // 1250.000 needs 8 places
  ASSERT_EQ(box_.codes(), std::vector<int>{kFieldOverflow});
  EXPECT_EQ(db_.num("p").v, 0.0);  // ignored: blank
  db_.put("w", Value("abcd   "));  // only blanks cut: no box
  EXPECT_EQ(box_.codes().size(), 1u);
  db_.put("w", Value("abcdef"));
  EXPECT_EQ(box_.codes().size(), 2u);
  EXPECT_EQ(db_.text("w"), "abcd");
  db_.put("nosuch", Value(Number(1)));
  EXPECT_EQ(box_.codes().back(), kNoSuchField);
}

TEST_F(EngineTest, AbortUnwindsWithTheError) {
  RecordingBox abort_box(false);
  set_error_box(&abort_box);
  write_file("t.dbf", dbf_bytes({{"P", 'N', 3, 0}}, {{"1"}}));
  db_.use("t");
  try {
    db_.put("p", Number(5000));
    FAIL() << "no abort";
  } catch (const AbortRun& a) {
    EXPECT_EQ(a.error.code, kFieldOverflow);
    EXPECT_NE(a.error.message().find("t.p"), std::string::npos);
  }
}

TEST_F(EngineTest, EmptyAreaRaisesNoDatabase) {
  db_.select(2);
  EXPECT_TRUE(db_.eof());
  EXPECT_EQ(db_.lastrec(), 0);
  EXPECT_FALSE(db_.found());
  EXPECT_FALSE(db_.deleted());
  db_.go_top();
  db_.skip();
  db_.eval([] {});
  EXPECT_EQ(box_.codes(), (std::vector<int>{kNoTable, kNoTable, kNoTable}));
  db_.put("x", Value(Number(1)));
  EXPECT_EQ(box_.codes().back(), kNoSuchField);
}

// The box for an empty area names the table that was asked for there, so the
// user learns which file is missing; a bad field name names its table.
TEST_F(EngineTest, ErrorMessagesNameTheTable) {
  write_file("t.dbf", dbf_bytes({{"P", 'N', 3, 0}}, {{"1"}}));
  struct Case {
    const char* what;
    std::function<void()> op;
    int code;
    const char* want;
  };
  std::vector<Case> cases = {
      {"missing table", [&] { db_.select(3); db_.use("ti"); db_.eval([] {}); }, kNoTable,
       "Error 322: No database opened (process records in work area 3 (ti.dbf not opened))"},
      {"never opened", [&] { db_.close_all(); db_.select(2); db_.go_top(); }, kNoTable,
       "Error 322: No database opened (go top in work area 2)"},
      {"write to a missing table", [&] { db_.select(2); db_.use("words"); db_.put("x", Value(Number(1))); },
       kNoSuchField, "Error 306: cannot find that field (x in work area 2 (words.dbf not opened))"},
      {"empty field name", [&] { db_.select(1); db_.use("t"); db_.put("", Value(Number(1))); },
       kNoSuchField, "Error 306: cannot find that field (an empty field name in t.dbf)"},
      {"text field read as a number", [&] {
         write_file("c.dbf", dbf_bytes({{"NR", 'C', 4, 0}}, {{"ab"}}));
         db_.select(1);
         db_.use("c");
         db_.num("nr");
       },
       kTypeMismatch, "Error 201: data type mismatch (c.nr)"},
      {"text field read from another area", [&] { db_.select(2); db_.num_in(1, "NR"); }, kTypeMismatch,
       "Error 201: data type mismatch (c.nr)"},
      // A write that fails names the record, and the place where the table has one.
      {"number too wide, table without a place", [&] { db_.select(1); db_.use("t"); db_.put("p", Value(Number(1000))); },
       kFieldOverflow, "Error 205: numeric overflow (t.p): record 1"},
      {"number too wide, the place's name", [&] {
         write_file("w.dbf", dbf_bytes({{"WORD", 'C', 10, 0}, {"N", 'N', 3, 0}}, {{"Paris", "1"}, {"Lyon", "2"}}));
         db_.select(1);
         db_.use("w");
         db_.go_to(2);
         db_.put("n", Value(Number(1000)));
       },
       kFieldOverflow, "Error 205: numeric overflow (w.n): Lyon (record 2)"},
      {"text too wide, an address's city", [&] {
         write_file("a.dbf", dbf_bytes({{"CITY", 'C', 6, 0}}, {{" Bonn"}}));
         db_.select(1);
         db_.use("a");
         db_.put("city", Value("Bonn NW, DE"));
       },
       kFieldOverflow, "Error 205: character overflow (a.city): Bonn (record 1)"},
      // A table that cannot be made says why.
      {"structure table in a missing folder", [&] { db_.create_structure("nofolder/temp"); }, kWriteError,
       "Error 1013: cannot create table (nofolder/temp.dbf): No such file or directory"},
      {"copy into a missing folder", [&] { db_.select(1); db_.use("t"); db_.copy_to("nofolder/temp2"); },
       kWriteError, "Error 1013: cannot create table (nofolder/temp2.dbf): No such file or directory"},
  };
  for (const auto& c : cases) {
    box_.seen.clear();
    c.op();
    ASSERT_EQ(box_.codes(), std::vector<int>{c.code}) << c.what;
    EXPECT_EQ(box_.messages()[0], c.want) << c.what;
  }
}

TEST_F(EngineTest, MissingTableLeavesAreaEmptySilently) {
  db_.use("nothere");
  EXPECT_FALSE(db_.used());
  EXPECT_TRUE(box_.codes().empty());
}

TEST_F(EngineTest, AreasByNumberLetterAndAlias) {
  write_file("geo.dbf", dbf_bytes(kPlaces, {{"a", "1"}}));
  write_file("words.dbf", dbf_bytes(kPlaces, {{"b", "2"}, {"c", "3"}}));
  db_.select("1");
  db_.use("geo");
  db_.select("b");
  EXPECT_EQ(db_.selected(), 2);
  db_.use("words");
  db_.select("geo");
  EXPECT_EQ(db_.selected(), 1);
  EXPECT_EQ(db_.lastrec(), 1);
  EXPECT_EQ(db_.text_in(2, "word"), "b           ");
  EXPECT_EQ(db_.num_in(2, "count").v, 2.0);
}

TEST_F(EngineTest, NamesReadFieldsBeforeVariables) {
  write_file("t.dbf", dbf_bytes({{"V1", 'N', 3, 0}}, {{"7"}}));
  vars_.set("v1", Value(Number(99)));
  vars_.set("other", Value(Number(5)));
  db_.use("t");
  EXPECT_EQ(db_.num("V1").v, 7.0);
  EXPECT_EQ(db_.num("other").v, 5.0);
  RecordingBox abort_box(false);
  set_error_box(&abort_box);
  EXPECT_THROW(db_.get("undefined"), AbortRun);
  EXPECT_EQ(abort_box.codes(), std::vector<int>{kUndefinedVariable});
}

// Every way the engine runs something in another area gives the selection
// back when it throws: reads, keys and filters alike.
TEST_F(EngineTest, SelectionComesBackWhenACallableThrows) {
  write_file("t.dbf", dbf_bytes(kPlaces, {{"a", "1"}, {"b", "5"}}));
  db_.select(2);
  db_.use("t");
  db_.create_index([&] { return db_.get("word"); }, "w");
  db_.select(1);
  db_.use("t");
  RecordingBox abort_box(false);
  set_error_box(&abort_box);
  EXPECT_THROW(db_.num_in(2, "nosuch"), AbortRun);
  EXPECT_EQ(db_.selected(), 1);
  // A relation key that fails while the parent moves.
  EXPECT_THROW(db_.set_relation(2, []() -> Value { throw AbortRun{}; }), AbortRun);
  EXPECT_EQ(db_.selected(), 1);
  db_.clear_relation();
  // A filter of area 2 that fails while a relation from area 1 searches.
  db_.select(2);
  db_.set_filter([]() -> bool { throw AbortRun{}; }, "");
  db_.select(1);
  EXPECT_THROW(db_.set_relation(2, [&] { return db_.get("word"); }), AbortRun);
  EXPECT_EQ(db_.selected(), 1);
  {
    AreaScope in(db_, 3);
    EXPECT_EQ(db_.selected(), 3);
  }
  EXPECT_EQ(db_.selected(), 1);
}

TEST_F(EngineTest, FilterSkipAndGoTo) {
  write_file("t.dbf", dbf_bytes(kPlaces, {{"a", "1"}, {"b", "5"}, {"c", "2"}, {"d", "7"}}));
  db_.use("t");
  db_.set_filter([&] { return db_.num("count").v >= 5; }, "count >= 5");
  db_.go_top();
  EXPECT_EQ(db_.recno(), 2);
  db_.skip();
  EXPECT_EQ(db_.recno(), 4);
  db_.skip(-1);
  EXPECT_EQ(db_.recno(), 2);
  db_.skip(-1);  // back from the first visible: stays, begin of file
  EXPECT_EQ(db_.recno(), 2);
  EXPECT_TRUE(db_.bof());
  db_.skip(2);
  EXPECT_TRUE(db_.eof());
  EXPECT_EQ(db_.recno(), 5);
  db_.skip(-1);  // back from end of file: the last visible record
  EXPECT_EQ(db_.recno(), 4);
  db_.go_to(3);  // the filter does not apply
  EXPECT_EQ(db_.recno(), 3);
  EXPECT_FALSE(db_.eof());
  db_.go_to(0);
  EXPECT_TRUE(db_.eof());
  db_.go_to(9);
  EXPECT_TRUE(db_.eof());
}

TEST_F(EngineTest, EvalVisitsVisibleRecordsMeetingTheCondition) {
  write_file("t.dbf", dbf_bytes(kPlaces, {{"a", "1"}, {"b", "5"}, {"c", "2"}, {"d", "7"}}, {false, true}));
  db_.use("t");
  int all = 0, big = 0;
  db_.eval([&] { ++all; });
  db_.eval([&] { ++big; }, [&] { return db_.num("count").v > 1.5; });
  EXPECT_EQ(all, 4);  // the deleted record stays visible
  EXPECT_EQ(big, 3);
  EXPECT_TRUE(db_.eof());
  db_.eval([&] { db_.recall(); });
  db_.go_to(2);
  EXPECT_FALSE(db_.deleted());
  db_.del();
  EXPECT_TRUE(db_.deleted());
  std::string img = read_file("t.dbf");
  EXPECT_EQ(img[32 + 2 * 32 + 1 + 20], '*');  // on disk at once
}

TEST_F(EngineTest, TextIndexOrdersByBytesWithTiesByRecordAndSeeksPrefixes) {
  write_file("w.dbf", dbf_bytes(kPlaces, {{"Paris, FR", "1"},
                                          {"Paris", "2"},
                                          {"Amsterdam", "3"},
                                          {"Paris", "4"},
                                          {"paris", "5"},
                                          {"Parisian", "6"}}));
  db_.use("w");
  // Keyed by the field's stored text, the order is the one of the key
  // expression.
  db_.create_index("word", "word");
  std::vector<long> by_field;
  for (db_.go_top(); !db_.eof(); db_.skip()) by_field.push_back(db_.recno());
  db_.create_index([&] { return db_.get("word"); }, "word");
  std::vector<long> order;
  for (db_.go_top(); !db_.eof(); db_.skip()) order.push_back(db_.recno());
  EXPECT_EQ(order, (std::vector<long>{3, 2, 4, 1, 6, 5}));
  EXPECT_EQ(by_field, order);
  struct Case {
    const char* key;
    bool found;
    long rec;
  } cases[] = {
      {"Paris", true, 2},     {"Paris,", true, 1},  {"Pari", true, 2}, {"Parisi", true, 6},
      {"Rome", false, 7},     {"", true, 3},        {"PARIS", false, 7},
      {"Paris, FR   and more", true, 1},  // longer than the key: compared over its width
      {"Paris, FR and more", false, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(db_.seek(Value(c.key)), c.found) << c.key;
    EXPECT_EQ(db_.found(), c.found) << c.key;
    EXPECT_EQ(db_.recno(), c.rec) << c.key;
  }
  std::ifstream idx("word.idx");
  EXPECT_TRUE(idx.good());
}

// Many records over a few thousand keys, in random order, with keys that
// share their first 8 and first 16 bytes: the walk must match a plain
// stable sort, and a whole-key search must land on each key's first record.
TEST_F(EngineTest, LargeTextIndexMatchesAStableSortAndFindsEveryKey) {
  // Records in random order, or in one or three stretches already in key
  // order (a table kept by its key: merged, not sorted).
  for (std::pair<int, int> shape : {std::pair{12, 0}, {24, 0}, {12, 1}, {24, 3}}) {
    const int width = shape.first, stretches = shape.second;
    std::mt19937 rng(width);
    std::vector<std::string> keys;
    for (int k = 0; k < 3000; ++k) {
      std::string key = (k % 3 == 0 ? "Springfield, US" : k % 3 == 1 ? "Spring" : "S") + std::to_string(k * 7919 % 3001);
      key.resize(width, ' ');
      keys.push_back(key);
    }
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < 20000; ++r) rows.push_back({keys[rng() % keys.size()], "1"});
    for (int i = 0; i < stretches; ++i) {
      std::sort(rows.begin() + rows.size() * i / stretches, rows.begin() + rows.size() * (i + 1) / stretches);
    }
    write_file("w.dbf", dbf_bytes({{"WORD", 'C', width, 0}, {"COUNT", 'N', 7, 3}}, rows));
    db_.use("w");
    db_.create_index([&] { return db_.get("word"); }, "word");

    std::vector<long> want(rows.size());
    for (size_t i = 0; i < want.size(); ++i) want[i] = static_cast<long>(i) + 1;
    std::stable_sort(want.begin(), want.end(),
                     [&](long a, long b) { return rows[a - 1][0] < rows[b - 1][0]; });
    std::vector<long> got;
    for (db_.go_top(); !db_.eof(); db_.skip()) got.push_back(db_.recno());
    ASSERT_EQ(got, want) << "width " << width;

    std::map<std::string, long> first;
    for (size_t i = rows.size(); i-- > 0;) first[rows[i][0]] = static_cast<long>(i) + 1;
    for (const auto& [key, rec] : first) {
      ASSERT_TRUE(db_.seek(Value(key))) << key;
      ASSERT_EQ(db_.recno(), rec) << key;
    }
    std::string absent = "Spring9999";
    absent.resize(width, ' ');
    EXPECT_FALSE(db_.seek(Value(absent)));

    // Prefix searches find the first key beginning with the text, before
    // and after keys change and records are appended (which move records
    // in the order).
    auto check_prefix_searches = [&](const char* when) {
      std::vector<long> all(rows.size());
      for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<long>(i) + 1;
      std::stable_sort(all.begin(), all.end(), [&](long a, long b) { return rows[a - 1][0] < rows[b - 1][0]; });
      std::vector<long> walked;
      for (db_.go_top(); !db_.eof(); db_.skip()) walked.push_back(db_.recno());
      ASSERT_EQ(walked, all) << "width " << width << " " << when;
      for (const auto& key : keys) {
        std::string t = trim(key);
        auto it = std::lower_bound(all.begin(), all.end(), t,
                                   [&](long r, const std::string& x) { return rows[r - 1][0] < x; });
        bool found = it != all.end() && rows[*it - 1][0].compare(0, t.size(), t) == 0;
        ASSERT_EQ(db_.seek(Value(t)), found) << t << " " << when;
        if (found) {
          ASSERT_EQ(db_.recno(), *it) << t << " width " << width << " " << when;
        }
      }
    };
    check_prefix_searches("as built");
    for (int i = 0; i < 2000; ++i) {
      db_.go_to(static_cast<long>(rng() % rows.size()) + 1);
      std::string key = keys[rng() % keys.size()];
      db_.put("word", Value(key));
      rows[db_.recno() - 1][0] = key;
      if (i % 4 == 0) {
        db_.append_blank();
        key = keys[rng() % keys.size()];
        db_.put("word", Value(key));
        rows.push_back({key, ""});
      }
    }
    check_prefix_searches("after changes");
    db_.close_all();
  }
}

// Searching a list of keys must land exactly where one search per key
// lands, with absent keys at the end of file, and leave the area on the
// last key's record.
TEST_F(EngineTest, SeekEachLandsWhereEachSeekLands) {
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < 500; ++r) rows.push_back({"P" + std::to_string(r % 170), std::to_string(r)});
  write_file("ti.dbf", dbf_bytes({{"NR", 'C', 6, 0}, {"TC", 'N', 5, 0}}, rows));
  db_.select(3);
  db_.use("ti");
  db_.create_index([&] { return db_.get("nr"); }, "nr");
  std::vector<Value> keys;
  std::vector<long> want;
  for (int i = 0; i < 300; ++i) {
    int k = (i * 37) % 200;  // 170 and over are absent
    std::string key = "P" + std::to_string(k);
    key.resize(6, ' ');
    keys.push_back(Value(key));
    want.push_back(k < 170 ? k + 1 : 501);
  }
  keys.push_back(Value("P1"));  // shorter than the key: a prefix search
  want.push_back(2);
  std::vector<long> got;
  std::vector<bool> found;
  db_.select(1);
  db_.select(3);
  db_.seek_each(keys, [&] {
    got.push_back(db_.recno());
    found.push_back(db_.found());
    db_.select(1);  // the action may select another area
  });
  EXPECT_EQ(got, want);
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(found[i], want[i] != 501) << i;
  db_.select(3);
  EXPECT_EQ(db_.recno(), 2);
}

// find_each answers where a seek would land, key by key, and leaves the
// pointer alone: with a filter (each match judged in turn), without one
// (whole keys, prefixes, keys wider than the order) and on a numeric order.
TEST_F(EngineTest, FindEachAnswersWhereEachSeekLands) {
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < 400; ++r) rows.push_back({"P" + std::to_string(r % 130), std::to_string(r % 7)});
  write_file("ti.dbf", dbf_bytes({{"NR", 'C', 6, 0}, {"TC", 'N', 5, 0}}, rows));
  std::vector<std::string> texts;
  for (int i = 0; i < 200; ++i) {
    std::string key = "P" + std::to_string((i * 37) % 150);  // 130 and over are absent
    if (i % 3 == 0) key.resize(6, ' ');                       // whole keys, else prefixes
    if (i % 11 == 0) key += "+tail";                          // wider than the key: cut
    texts.push_back(key);
  }
  struct Case {
    const char* what;
    std::function<void()> set_up;
  };
  const Case cases[] = {
      {"text order", [&] { db_.create_index("nr", "nr"); }},
      {"text order with a filter",
       [&] {
         db_.create_index("nr", "nr");
         db_.set_filter([&] { return db_.num("tc") > Number(2); }, "tc > 2");
       }},
      {"numeric order", [&] { db_.create_index([&] { return db_.get("tc"); }, "tc"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db_.select(3);
    db_.use("ti");
    c.set_up();
    db_.go_to(17);
    std::vector<uint32_t> from_views, from_values, want;
    std::vector<std::string_view> views(texts.begin(), texts.end());
    std::vector<Value> values;
    for (const std::string& t : texts) values.push_back(Value(t));
    db_.find_each(views, &from_views);
    db_.find_each(values, &from_values);
    EXPECT_EQ(db_.recno(), 17);  // unmoved
    for (const std::string& t : texts) {
      db_.seek(Value(t));
      want.push_back(db_.found() ? static_cast<uint32_t>(db_.recno()) : 0);
    }
    EXPECT_EQ(from_views, want);
    EXPECT_EQ(from_values, want);
  }
  EXPECT_TRUE(box_.codes().empty());
}

// skip_while leaves the area as skipping record by record would: the same
// records offered, the pointer on the first refused (or at the end), with
// and without a filter, and when the callable writes the key of the
// record it is given.
TEST_F(EngineTest, SkipWhileWalksAsSkipsDo) {
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < 300; ++r) rows.push_back({"K" + std::to_string(r % 40), std::to_string(r % 9)});
  const std::string table = dbf_bytes({{"KEY", 'C', 8, 0}, {"N", 'N', 3, 0}}, rows);
  struct Walk {
    std::vector<long> offered;
    long recno;
    bool eof, bof;
  };
  auto walk = [&](bool by_skips, bool filtered, long start, long stop_after, bool write) {
    db_.close_area();
    write_file("t.dbf", table);
    db_.use("t");
    db_.create_index("key", "key");
    if (filtered) db_.set_filter([&] { return db_.num("n") != Number(4); }, "n # 4");
    db_.go_to(start);
    Walk w;
    auto more = [&](long rec) {
      if (static_cast<long>(w.offered.size()) == stop_after) return false;
      w.offered.push_back(rec);
      if (write) db_.put("key", Value("Z" + std::to_string(rec)));  // moves it to the end
      return true;
    };
    if (by_skips) {
      while (!db_.eof() && more(db_.recno())) db_.skip();
    } else {
      db_.skip_while(more);
    }
    w.recno = db_.recno();
    w.eof = db_.eof();
    w.bof = db_.bof();
    return w;
  };
  for (bool filtered : {false, true}) {
    for (long stop_after : {0L, 1L, 25L, 1000L}) {
      for (bool write : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "filtered " << filtered << ", stop after " << stop_after
                                          << ", write " << write);
        Walk a = walk(true, filtered, 5, stop_after, write);
        Walk b = walk(false, filtered, 5, stop_after, write);
        EXPECT_EQ(b.offered, a.offered);
        EXPECT_EQ(b.recno, a.recno);
        EXPECT_EQ(b.eof, a.eof);
        EXPECT_EQ(b.bof, a.bof);
      }
    }
  }
}

TEST_F(EngineTest, NumericIndexDescendsWithNegatedKeyTiesByRecord) {
  write_file("ti.dbf", dbf_bytes({{"NR", 'C', 4, 0}, {"TC", 'N', 5, 0}},
                                 {{"a", "7"}, {"b", "9"}, {"c", "7"}, {"d", "0"}, {"e", "8"}}));
  db_.use("ti");
  db_.create_index([&] { return Value(-db_.num("tc")); }, "tc");
  std::vector<long> order;
  for (db_.go_top(); !db_.eof(); db_.skip()) order.push_back(db_.recno());
  EXPECT_EQ(order, (std::vector<long>{2, 5, 1, 3, 4}));
  EXPECT_TRUE(db_.seek(Value(Number(-7))));
  EXPECT_EQ(db_.recno(), 1);
  EXPECT_FALSE(db_.seek(Value(Number(-6))));
  EXPECT_TRUE(db_.eof());

  // Two stretches already in key order are merged, ties by record.
  write_file("ti.dbf", dbf_bytes({{"NR", 'C', 4, 0}, {"TC", 'N', 5, 0}},
                                 {{"a", "9"}, {"b", "8"}, {"c", "7"}, {"d", "7"}, {"e", "9"}, {"f", "7"}, {"g", "0"}}));
  db_.use("ti");
  db_.create_index([&] { return Value(-db_.num("tc")); }, "tc");
  order.clear();
  for (db_.go_top(); !db_.eof(); db_.skip()) order.push_back(db_.recno());
  EXPECT_EQ(order, (std::vector<long>{1, 5, 2, 3, 4, 6, 7}));
}

TEST_F(EngineTest, NumericKeysEqualWithinHalfAUnitOfTheLastDecimal) {
  write_file("t.dbf", dbf_bytes({{"W", 'N', 10, 5}}, {{"2.00000"}, {"1.00000"}, {"2.00000"}}));
  db_.use("t");
  db_.create_index([&] { return Value(-db_.num("w")); }, "wc");
  std::vector<long> order;
  for (db_.go_top(); !db_.eof(); db_.skip()) order.push_back(db_.recno());
  EXPECT_EQ(order, (std::vector<long>{1, 3, 2}));
  EXPECT_TRUE(db_.seek(Value(Number(-1.000004, 6))));
  EXPECT_EQ(db_.recno(), 2);
}

TEST_F(EngineTest, CreateIndexHonoursFilterOnlyWhenGoingTop) {
  write_file("t.dbf", dbf_bytes(kPlaces, {{"c", "1"}, {"b", "9"}, {"a", "2"}}));
  db_.use("t");
  db_.set_filter([&] { return db_.num("count").v >= 2; }, "count >= 2");
  db_.create_index([&] { return db_.get("word"); }, "w");
  EXPECT_EQ(db_.recno(), 3);
  db_.skip();
  EXPECT_EQ(db_.recno(), 2);
  db_.skip();
  EXPECT_TRUE(db_.eof());
}

TEST_F(EngineTest, RelationPositionsTheChildOnEveryParentMove) {
  write_file("words.dbf", dbf_bytes({{"WORD", 'C', 6, 0}, {"VARNAME", 'C', 4, 0}},
                                    {{"Lyon", "v1"}, {"Nice", "v2"}, {"Lyonne", "v3"}}));
  write_file("geo.dbf", dbf_bytes({{"WORD", 'C', 8, 0}}, {{"Nice"}, {"Lyon"}, {"Paris"}}));
  db_.select(2);
  db_.use("words");
  db_.create_index([&] { return db_.get("word"); }, "word3");
  db_.select(3);
  db_.use("geo");
  db_.set_relation(2, [&] { return db_.get("word"); });
  EXPECT_EQ(db_.text_in(2, "varname"), "v2  ");
  db_.skip();
  EXPECT_EQ(db_.text_in(2, "varname"), "v1  ");
  db_.skip();
  EXPECT_EQ(db_.text_in(2, "varname"), "    ");  // no match: child at end of file
  db_.skip();
  EXPECT_TRUE(db_.eof());
  db_.select(2);
  EXPECT_TRUE(db_.eof());
}

TEST_F(EngineTest, StructureTableCreatesTables) {
  db_.create_structure("temp");
  struct Row {
    const char* name;
    const char* type;
    int len;
    int dec;
  } rows[] = {{"latit", "n", 10, 5}, {"word", "c", 80, -1}, {"patcount", "n", 6, -1}};
  for (auto& r : rows) {
    db_.append_blank();
    db_.put("field_name", Value(r.name));
    db_.put("field_type", Value(r.type));
    db_.put("field_len", Value(Number(r.len)));
    if (r.dec >= 0) db_.put("field_dec", Value(Number(r.dec)));
  }
  EXPECT_EQ(db_.lastrec(), 3);
  db_.create_from("geo", "temp");
  ASSERT_TRUE(db_.used());
  EXPECT_EQ(db_.alias(), "geo");
  EXPECT_EQ(db_.fcount(), 3);
  EXPECT_EQ(db_.field_name(1), "latit");
  EXPECT_EQ(db_.field_name(3), "patcount");
  EXPECT_EQ(db_.field_name(4), "");
  std::string img = read_file("geo.dbf");
  ASSERT_EQ(img.size(), 32u + 3 * 32 + 1 + 1);
  EXPECT_EQ(img.substr(32, 6), std::string("LATIT\0", 6));
  EXPECT_EQ(img[32 + 11], 'N');
  EXPECT_EQ(img[32 + 16], 10);
  EXPECT_EQ(img[32 + 17], 5);
  EXPECT_EQ(img[64 + 11], 'C');
  EXPECT_EQ(img[64 + 16], 80);
  EXPECT_EQ(img[96 + 16], 6);
  EXPECT_EQ(img[96 + 17], 0);
  EXPECT_EQ(img.back(), '\x1a');
}

TEST_F(EngineTest, AppendFromCopiesCommonFieldsAndMarks) {
  write_file("src.dbf", dbf_bytes({{"WORD", 'C', 5, 0}, {"LAT", 'N', 9, 6}, {"XTRA", 'C', 2, 0}},
                                  {{"ab", "1.2345678"}, {"cd", "-2.5"}}, {false, true}));
  write_file("dst.dbf", dbf_bytes({{"LAT", 'N', 8, 2}, {"WORD", 'C', 3, 0}, {"MORE", 'N', 3, 0}}, {}));
  db_.use("dst");
  db_.append_from("src");
  EXPECT_EQ(db_.lastrec(), 2);
  std::string img = read_file("dst.dbf");
  size_t rec = 32 + 3 * 32 + 1;
  EXPECT_EQ(img.substr(rec, 15), "     1.23ab    ");
  EXPECT_EQ(img.substr(rec + 15, 15), "*   -2.50cd    ");
}

// Each common field of each record is copied as decoding it from the source
// and encoding it into the target gives, errors in the same order: the
// texts of the same width and the numbers that fit, copied without a
// Value, and the cut texts, overflows and mismatches alike.
TEST_F(EngineTest, AppendFromAsTheFieldCodecCopies) {
  const std::vector<Col> src_cols = {{"A", 'C', 5, 0},  {"B", 'C', 5, 0},  {"N1", 'N', 9, 6}, {"N2", 'N', 9, 6},
                                     {"N3", 'N', 9, 6}, {"T", 'C', 4, 0},  {"N4", 'N', 6, 0}, {"N5", 'F', 8, 3},
                                     {"L", 'L', 1, 0}};
  const std::vector<Col> dst_cols = {{"N5", 'N', 6, 1}, {"B", 'C', 3, 0},  {"A", 'C', 5, 0}, {"N1", 'N', 8, 2},
                                     {"N2", 'N', 3, 0}, {"N3", 'C', 4, 0}, {"T", 'N', 4, 0}, {"N4", 'N', 6, 0},
                                     {"L", 'L', 1, 0},  {"ONLY", 'N', 3, 0}};
  const std::vector<std::vector<std::string>> rows = {
      {"ab", "abcde", "1.2345678", "123.5", "", "7", "12", "1.250", "T"},
      {"Lyon", "xy  z", "-2.5", "   ", "1.5", "x", "-0", "-0.050", "n"},
      {"", "ab   ", "", "999.4", "-0.000001", "", "999999", "99999.99", ""},
      {"12345", "", "1.5      ", "-999.5", "2", "1234", "     ", "-1234.5", "?"},
  };
  write_file("src.dbf", dbf_bytes(src_cols, rows, {false, true, false, false}));
  write_file("dst.dbf", dbf_bytes(dst_cols, {}));

  // The model: the codec field by field, in the source's field order.
  std::unique_ptr<DbfFile> src, dst;
  ASSERT_TRUE(DbfFile::open("src.dbf", &src).ok());
  ASSERT_TRUE(DbfFile::open("dst.dbf", &dst).ok());
  std::string want;
  for (long r = 1; r <= src->count(); ++r) {
    std::string rec = dst->blank_record();
    for (size_t i = 0; i < src->fields().size(); ++i) {
      int j = dst->field_index(src->fields()[i].name);
      if (j < 0) continue;
      const FieldDef& tf = dst->fields()[j];
      std::string alias = "dst";
      auto bytes = encode_field(tf, decode_field(src->fields()[i], src->field_bytes(r, i), false), FieldName{alias, tf});
      if (bytes) rec.replace(tf.offset, tf.len, *bytes);
    }
    if (src->deleted(r)) rec[0] = '*';
    want += rec;
  }
  const std::vector<RunError> model_boxes = box_.seen;
  box_.seen.clear();
  src.reset();
  dst.reset();

  db_.use("dst");
  db_.append_from("src");
  std::string img = read_file("dst.dbf");
  size_t first = 32 + 32 * dst_cols.size() + 1;
  EXPECT_EQ(img.substr(first, want.size()), want);
  ASSERT_EQ(box_.seen.size(), model_boxes.size());
  for (size_t k = 0; k < model_boxes.size(); ++k) EXPECT_EQ(box_.seen[k].message(), model_boxes[k].message()) << k;
  // The cases the copy must cover: cut texts, overflows and mismatches.
  EXPECT_EQ(box_.codes(), (std::vector<int>{
                             kFieldOverflow, kTypeMismatch, kTypeMismatch,  // abcde cut; n3, t
                             kFieldOverflow, kTypeMismatch, kTypeMismatch,  // xy  z cut; n3, t
                             kTypeMismatch, kTypeMismatch, kFieldOverflow,  // n3, t; 100000.0
                             kFieldOverflow, kTypeMismatch, kTypeMismatch,  // -1000; n3, t
                             kFieldOverflow}));                             // -1234.5
}

// A missing table is no failure where a table is opened, and a file open
// error where one is read from; a structure that cannot be laid out names
// the structure table.
TEST_F(EngineTest, MissingTablesAndBadStructuresInTheBox) {
  write_file("dst.dbf", dbf_bytes({{"WORD", 'C', 3, 0}}, {}));
  db_.use("nothere");
  EXPECT_FALSE(db_.used());
  EXPECT_TRUE(box_.seen.empty());
  db_.use("dst");
  db_.append_from("nothere");
  ASSERT_EQ(box_.seen.size(), 1u);
  EXPECT_EQ(box_.seen[0].message(), "Error 101: file open error (nothere.dbf)");
  write_file("st.dbf", dbf_bytes({{"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 1, 0},
                                  {"FIELD_LEN", 'N', 3, 0}, {"FIELD_DEC", 'N', 4, 0}},
                                 {{"BAD", "N", "300", "0"}}));
  db_.create_from("made", "st");
  ASSERT_EQ(box_.seen.size(), 2u);
  EXPECT_EQ(box_.seen[1].code, kCorruptTable);
  EXPECT_EQ(box_.seen[1].subject, "st.dbf");
  EXPECT_FALSE(std::ifstream("made.dbf").good());
}

TEST_F(EngineTest, PackRemovesMarkedRecordsAndRenumbers) {
  write_file("t.dbf", dbf_bytes(kPlaces, {{"a", "1"}, {"b", "2"}, {"c", "3"}}, {true, false, true}));
  db_.use("t");
  db_.pack();
  EXPECT_EQ(db_.lastrec(), 1);
  EXPECT_EQ(db_.recno(), 1);
  EXPECT_EQ(db_.text("word"), "b           ");
  EXPECT_EQ(read_file("t.dbf").size(), 32u + 64 + 1 + 20 + 1);
}

TEST_F(EngineTest, CopyToWritesTheSameStructureAndRecords) {
  std::string src = dbf_bytes({{"NR", 'C', 4, 0}, {"CITY", 'C', 6, 0}}, {{"1", "Lyon"}, {"2", "Nice"}}, {false, true});
  write_file("inv.dbf", src);
  db_.use("inv");
  db_.copy_to("temp2");
  std::string out = read_file("temp2.dbf");
  ASSERT_EQ(out.size(), src.size());
  EXPECT_EQ(out.substr(4), src.substr(4));  // all but the date bytes
}

// A source whose deletion flag is damaged reads as not deleted; its copies
// say so with a blank rather than carrying the bad byte on.
TEST_F(EngineTest, CopiesWriteDamagedDeletionFlagsAsBlank) {
  std::string src = dbf_bytes({{"NR", 'C', 4, 0}}, {{"1"}, {"2"}, {"3"}}, {false, true, false});
  const size_t first = 32 + 32 + 1;
  src[first] = static_cast<char>(0xFA);
  write_file("inv.dbf", src);
  db_.use("inv");
  EXPECT_FALSE(db_.deleted());
  db_.copy_to("temp2");
  std::string out = read_file("temp2.dbf");
  ASSERT_EQ(out.size(), src.size());
  EXPECT_EQ(out[first], ' ');
  EXPECT_EQ(out[first + 5], '*');
  EXPECT_EQ(out.substr(first + 1), src.substr(first + 1));

  write_file("t.dbf", dbf_bytes({{"NR", 'C', 4, 0}}, {}));
  db_.use("t");
  db_.append_from("inv");
  std::string appended = read_file("t.dbf");
  EXPECT_EQ(appended.substr(first, 15), std::string(" 1   *2    3   "));
}

// Records present at open and records appended since live apart in memory;
// reads, changes and copies must treat them as one table.
TEST_F(EngineTest, ChangesAndCopiesSpanOpenedAndAppendedRecords) {
  write_file("t.dbf", dbf_bytes(kPlaces, {{"a", "1"}, {"b", "2"}}));
  write_file("e.dbf", dbf_bytes(kPlaces, {}));
  for (const char* name : {"t", "e"}) {
    db_.use(name);
    long had = db_.lastrec();
    for (const char* w : {"x", "y"}) {
      db_.append_blank();
      db_.put("word", Value(w));
    }
    db_.go_to(had + 1);
    db_.put("count", Value(Number(7)));
    db_.del();
    if (had > 0) {
      db_.go_to(1);
      db_.put("word", Value("A"));
    }
    db_.copy_to("c");
    db_.use("c");
    std::string got;
    for (db_.go_top(); !db_.eof(); db_.skip()) {
      got += (db_.deleted() ? "*" : "") + trim(db_.text("word")) + str(db_.num("count")) + " ";
    }
    EXPECT_EQ(got, had > 0 ? "A  1.000 b  2.000 *x  7.000 y  0.000 " : "*x  7.000 y  0.000 ")
        << name;
    std::string img = read_file("c.dbf");
    EXPECT_EQ(img.size(), 32u + 64 + 1 + (had + 2) * 20 + 1) << name;
  }
}

// The same table open in two areas: a change made in one is read in the
// other at once.
TEST_F(EngineTest, TwoAreasOnOneTableSeeEachOthersChanges) {
  write_file("t.dbf", dbf_bytes(kPlaces, {{"a", "1"}, {"b", "2"}}));
  db_.select(1);
  db_.use("t");
  db_.select(2);
  db_.use("t");
  db_.go_to(2);
  db_.put("word", Value("changed"));
  db_.del();
  db_.select(1);
  db_.go_to(2);
  EXPECT_EQ(trim(db_.text("word")), "changed");
  EXPECT_TRUE(db_.deleted());
}

// A writer that pads its records past the last field: the fields read
// right, and a copy keeps only the fields.
TEST_F(EngineTest, PaddedRecordsReadAndCopyByTheirFields) {
  std::string img = dbf_bytes({{"NR", 'C', 3, 0}}, {{"ab"}, {"cd"}});
  // Widen each record by two bytes after the field.
  std::string padded = img.substr(0, 65);
  padded[10] = 6;
  padded += std::string(" ab xy cd xy\x1a");
  write_file("p.dbf", padded);
  db_.use("p");
  ASSERT_EQ(db_.lastrec(), 2);
  db_.go_to(2);
  EXPECT_EQ(db_.text("nr"), "cd ");
  db_.copy_to("q");
  EXPECT_EQ(read_file("q.dbf").substr(4), img.substr(4));
}

TEST_F(EngineTest, AppendedRecordIsOnDiskWithEndMark) {
  write_file("t.dbf", dbf_bytes(kPlaces, {{"a", "1"}}));
  db_.use("t");
  db_.append_blank();
  db_.put("word", Value("zz"));
  std::string img = read_file("t.dbf");
  EXPECT_EQ(static_cast<unsigned char>(img[4]), 2);
  EXPECT_EQ(img.size(), 32u + 64 + 1 + 2 * 20 + 1);
  EXPECT_EQ(img.back(), '\x1a');
  EXPECT_EQ(img.substr(32 + 64 + 1 + 20, 3), " zz");
}

// Reads and writes by position give what the same by name gives, errors
// included.
TEST_F(EngineTest, FieldsByPositionAsByName) {
  write_file("t.dbf", dbf_bytes({{"W", 'C', 4, 0}, {"Z", 'N', 7, 3}}, {{"ab", "1.960"}, {"cd", ""}}));
  db_.use("t");
  int w = db_.field_pos("w"), z = db_.field_pos("Z");
  EXPECT_EQ(w, 0);
  EXPECT_EQ(z, 1);
  EXPECT_EQ(db_.field_pos("nope"), -1);
  EXPECT_EQ(db_.stored(w), "ab  ");
  EXPECT_EQ(db_.get_at(w).text(), db_.text("w"));
  EXPECT_EQ(db_.num_at(z).v, db_.num("z").v);
  EXPECT_EQ(db_.num_at(z).dec, 3);
  EXPECT_EQ(db_.stored_in(2, w), "cd  ");
  EXPECT_EQ(db_.record_bytes(), " ab    1.960");
  EXPECT_EQ(db_.field_def(z).offset, 5);

  db_.put_text_at(w, "xyz");
  EXPECT_EQ(read_file("t.dbf").substr(32 + 64 + 1, 12), " xyz   1.960");
  db_.put_text_at(w, "toolong");  // too wide: the error box, then cut
  EXPECT_EQ(box_.codes(), std::vector<int>{kFieldOverflow});
  EXPECT_EQ(db_.stored(w), "tool");
  EXPECT_EQ(db_.num_at(w).v, 0.0);  // a text read as a number: error 201
  EXPECT_EQ(box_.codes(), (std::vector<int>{kFieldOverflow, kTypeMismatch}));

  db_.go_to(3);
  EXPECT_EQ(db_.stored(w), "    ");
  EXPECT_EQ(db_.num_at(z).v, 0.0);
  EXPECT_EQ(db_.record_bytes(), "");

  // An order keyed by the field follows a write by position.
  db_.create_index("w", "w");
  db_.go_to(2);
  db_.put_text_at(w, "aa");
  db_.go_top();
  EXPECT_EQ(db_.recno(), 2);
}

TEST_F(EngineTest, HeldAppendsReachTheFileTogether) {
  const std::string before = dbf_bytes(kPlaces, {{"a", "1"}});
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "written by closing" : "written when asked");
    write_file("t.dbf", before);
    db_.use("t");
    db_.hold_appends();
    for (const char* w : {"x", "y"}) {
      db_.append_blank();
      db_.put("word", Value(w));
    }
    EXPECT_EQ(db_.lastrec(), 3);
    EXPECT_EQ(read_file("t.dbf"), before);  // nothing yet, the count included
    if (closed) {
      db_.close_area();
    } else {
      db_.write_held_appends();
    }
    std::string img = read_file("t.dbf");
    EXPECT_EQ(static_cast<unsigned char>(img[4]), 3);
    ASSERT_EQ(img.size(), 32u + 64 + 1 + 3 * 20 + 1);
    EXPECT_EQ(img.back(), '\x1a');
    EXPECT_EQ(img.substr(32 + 64 + 1 + 20, 2), " x");
    EXPECT_EQ(img.substr(32 + 64 + 1 + 40, 2), " y");
    db_.close_area();
  }
}

// Many held appends are written in pieces of a few megabytes, each piece
// counted once it is in the file.
TEST_F(EngineTest, ManyHeldAppendsAreWrittenInPieces) {
  write_file("w.dbf", dbf_bytes({{"A", 'C', 250, 0}, {"B", 'C', 250, 0}, {"C", 'C', 250, 0}, {"D", 'C', 249, 0}}, {}));
  db_.use("w");
  db_.hold_appends();
  const long n = 9000;  // 1,000-byte records: 9 MB
  for (long r = 1; r <= n; ++r) {
    db_.append_blank();
    db_.put("a", Value(std::to_string(r)));
  }
  auto counted = [] {
    std::string img = read_file("w.dbf");
    long c = 0;
    for (int k = 3; k >= 0; --k) c = c * 256 + static_cast<unsigned char>(img[4 + k]);
    EXPECT_EQ(img.size(), 32u + 4 * 32 + 1 + static_cast<size_t>(c) * 1000 + 1);
    EXPECT_EQ(img.back(), '\x1a');
    return c;
  };
  long first_piece = counted();
  EXPECT_GT(first_piece, 0);
  EXPECT_LT(first_piece, n);
  db_.write_held_appends();
  EXPECT_EQ(counted(), n);
  db_.go_to(n);
  EXPECT_EQ(trim(db_.text("a")), std::to_string(n));
  db_.go_to(first_piece);
  EXPECT_EQ(trim(db_.text("a")), std::to_string(first_piece));
  EXPECT_TRUE(box_.codes().empty());
}

// A bulk append whose write fails, the failure ignored in the box, leaves
// no hold behind: the appends after it reach the file at once.
TEST_F(EngineTest, AFailedAppendFromLeavesLaterAppendsUnheld) {
  const std::vector<Col> wide = {{"A", 'C', 250, 0}, {"B", 'C', 250, 0}, {"C", 'C', 250, 0}, {"D", 'C', 249, 0}};
  std::vector<std::vector<std::string>> rows(9000, std::vector<std::string>{"x"});  // 9 MB: past one piece
  write_file("src.dbf", dbf_bytes(wide, rows));
  const std::string empty = dbf_bytes(wide, {});
  write_file("w.dbf", empty);
  db_.use("w");
  {
    testing_limits::FileSizeLimit limit(empty.size() + 1000);
    db_.append_from("src");
  }
  EXPECT_EQ(box_.codes(), std::vector<int>{kWriteError});
  EXPECT_EQ(db_.lastrec(), 0);
  EXPECT_EQ(read_file("w.dbf"), empty);
  db_.append_blank();
  db_.put("a", Value("late"));
  std::string img = read_file("w.dbf");
  EXPECT_EQ(static_cast<unsigned char>(img[4]), 1);
  ASSERT_EQ(img.size(), empty.size() + 1000);
  EXPECT_EQ(img.substr(empty.size() - 1, 5), " late");
  EXPECT_EQ(img.back(), '\x1a');
}

// A held piece that cannot be written drops its records; an Ignore in the
// box leaves the pointer at the end, so the writes that follow reach no
// record that is not in the table.
TEST_F(EngineTest, AFailedHeldPieceLeavesThePointerAtTheEnd) {
  const std::vector<Col> wide = {{"A", 'C', 250, 0}, {"B", 'C', 250, 0}, {"C", 'C', 250, 0}, {"D", 'C', 249, 0}};
  const std::string empty = dbf_bytes(wide, {});
  write_file("w.dbf", empty);
  db_.use("w");
  db_.hold_appends();
  {
    testing_limits::FileSizeLimit limit(empty.size() + 1000);
    for (long r = 1; r <= 9000 && box_.codes().empty(); ++r) {
      db_.append_blank();
      db_.put("a", Value("x"));
    }
  }
  EXPECT_EQ(box_.codes(), std::vector<int>{kWriteError});
  EXPECT_EQ(db_.lastrec(), 0);
  EXPECT_TRUE(db_.eof());
  EXPECT_EQ(db_.recno(), 1);
  db_.put("a", Value("lost"));  // no record: nothing written, no box
  EXPECT_EQ(box_.codes(), std::vector<int>{kWriteError});
  db_.write_held_appends();
  EXPECT_EQ(read_file("w.dbf"), empty);
}

TEST_F(EngineTest, MalformedTablesAreRejectedWithAMessage) {
  std::string good = dbf_bytes(kPlaces, {{"a", "1"}, {"b", "2"}});
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty file", ""});
  cases.push_back({"ten bytes", good.substr(0, 10)});
  {
    std::string b = good;
    b[0] = 0x02;
    cases.push_back({"unknown version", b});
  }
  {
    std::string b = good;
    b[4] = 50;
    cases.push_back({"count beyond the data", b});
  }
  {
    std::string b = good;
    b[8] = static_cast<char>(0xFF);
    b[9] = static_cast<char>(0xFF);
    cases.push_back({"header length beyond the file", b});
  }
  {
    std::string b = good;
    b[10] = 5;
    b[11] = 0;
    cases.push_back({"field past the record", b});
  }
  {
    std::string b = good;
    b[10] = 0;
    b[11] = 0;
    cases.push_back({"record length zero", b});
  }
  {
    std::string b = good;
    b[32 + 16] = 0;
    cases.push_back({"field of width 0", b});
  }
  {
    std::string b = good;
    b[32 + 11] = static_cast<char>(0xAF);
    cases.push_back({"unknown field type", b});
  }
  {
    std::string b = good;
    b[32 + 11] = 0;
    cases.push_back({"field type NUL", b});
  }
  cases.push_back({"truncated in the data", good.substr(0, good.size() - 15)});
  for (const auto& c : cases) {
    box_.seen.clear();
    write_file("bad.dbf", c.bytes);
    db_.use("bad");
    EXPECT_FALSE(db_.used()) << c.what;
    EXPECT_EQ(box_.codes(), std::vector<int>{kCorruptTable}) << c.what;
    EXPECT_NE(box_.messages().back().find("bad.dbf"), std::string::npos) << c.what;
  }
  mkdir("dir.dbf", 0755);
  box_.seen.clear();
  db_.use("dir");
  EXPECT_FALSE(db_.used());
  EXPECT_EQ(box_.codes(), std::vector<int>{kCorruptTable});
}

TEST_F(EngineTest, AcceptsCommonHeaderVariants) {
  std::string good = dbf_bytes(kPlaces, {{"a", "1"}, {"b", "2"}});
  struct Case {
    const char* what;
    std::string bytes;
    long count;
  };
  std::vector<Case> cases;
  cases.push_back({"no end mark", good.substr(0, good.size() - 1), 2});
  {
    std::string b = good;
    b[0] = static_cast<char>(0x83);
    cases.push_back({"memo flag", b, 2});
  }
  {
    std::string b = good;
    b[4] = 1;
    cases.push_back({"fewer records counted than stored", b, 1});
  }
  {
    // Header length with an extra byte after the terminator.
    std::string b = good;
    size_t hl = 32 + 64 + 1;
    b.insert(hl, 1, '\0');
    b[8] = static_cast<char>(hl + 1);
    cases.push_back({"extra header byte", b, 2});
  }
  for (const auto& c : cases) {
    box_.seen.clear();
    write_file("v.dbf", c.bytes);
    db_.use("v");
    ASSERT_TRUE(db_.used()) << c.what;
    EXPECT_EQ(db_.lastrec(), c.count) << c.what;
    EXPECT_EQ(db_.text("word"), "a           ") << c.what;
    EXPECT_TRUE(box_.codes().empty()) << c.what;
  }
}

TEST_F(EngineTest, IndependentReaderOpensEngineTables) {
  if (std::system("/usr/bin/python3 -c 'import dbfread' 2>/dev/null") != 0) GTEST_SKIP() << "python3-dbfread missing";
  db_.create_structure("temp");
  db_.append_blank();
  db_.put("field_name", Value("word"));
  db_.put("field_type", Value("c"));
  db_.put("field_len", Value(Number(80)));
  db_.append_blank();
  db_.put("field_name", Value("latit"));
  db_.put("field_type", Value("n"));
  db_.put("field_len", Value(Number(10)));
  db_.put("field_dec", Value(Number(5)));
  db_.create_from("geo", "temp");
  db_.append_blank();
  db_.put("word", Value("Eindhoven, Netherlands"));
  db_.put("latit", Value(Number(51.44164, 5)));
  db_.append_blank();
  db_.del();
  db_.pack();
  const char* script =
      "/usr/bin/python3 -c \"import dbfread,sys\n"
      "t=dbfread.DBF('geo.dbf')\n"
      "r=list(t)\n"
      "assert [f.name for f in t.fields]==['WORD','LATIT'], t.fields\n"
      "assert t.fields[1].length==10 and t.fields[1].decimal_count==5\n"
      "assert len(r)==1 and r[0]['WORD']=='Eindhoven, Netherlands' and r[0]['LATIT']==51.44164, r\n"
      "t2=list(dbfread.DBF('temp.dbf'))\n"
      "assert len(t2)==2 and t2[1]['FIELD_DEC']==5, t2\n\"";
  EXPECT_EQ(std::system(script), 0);
}

}  // namespace
}  // namespace platform
