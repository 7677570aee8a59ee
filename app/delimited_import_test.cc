/*
 * Checks the comma-delimited import at three levels: the line splitter and number reader alone,
 * append_delimited into a geo2.dbf from the independent DBF fixture, and a slower model that reads
 * byte by byte and writes each field by name, which must leave the same file bytes and boxes.
 * kGeo2 gives number texts 15 bytes and names 130. The random tests use fixed seeds, so any
 * failure repeats.
 */
#include "app/delimited_import.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <random>

#include "app/phases.h"
#include "platform/errors.h"
#include "tests/phase_env.h"

namespace {

using app::ImportField;
using phase_env::read_file;
using phase_env::write_file;
using Texts = std::vector<std::optional<std::string>>;

const std::vector<ImportField> kGeo2 = {{true, 10}, {true, 10}, {false, 80}};

TEST(DelimitedImport, PieceLimitOfTheGeo2Layout) {
  // Deletion mark 1, fields 15 + 15 + 130, then 2 * 3 and 1024 - 1: 1 + 160 + 6 + 1023 = 1190.
  EXPECT_EQ(app::import_piece_limit(kGeo2), 1190);
}

TEST(DelimitedImport, SplitsLineIntoFields) {
  const std::nullopt_t none = std::nullopt;
  struct Case {
    const char* line;
    Texts want;
  };
  // A numeric text keeps its blanks and quotes for delimited_number. Only a character field skips
  // leading blanks, and it honours a quote only as its first byte. "1,2" and "1,2," both leave the
  // name nullopt, because the scan stops once pos reaches the end, while ",,x" gives empty texts,
  // which are written.
  const Case cases[] = {
      {"52.3702157,4.8951679,\"Amsterdam, NL\"", {"52.3702157", "4.8951679", "Amsterdam, NL"}},
      {"52.3702157,4.8951679,Amsterdam, NL", {"52.3702157", "4.8951679", "Amsterdam"}},
      // The blank is skipped; the quote then belongs to the name.
      {"1,2, \"Amsterdam, NL\"", {"1", "2", "\"Amsterdam"}},
      {"1,2,\t  Delft", {"1", "2", "Delft"}},
      {"1,2,\"No closing quote, at all", {"1", "2", "No closing quote, at all"}},
      {"1,2,\"Quoted\" tail,more", {"1", "2", "Quoted"}},
      {"  -0.12,5,x", {"  -0.12", "5", "x"}},
      {"\"52.1\",4,x", {"\"52.1\"", "4", "x"}},
      {"1,2,a,b,c", {"1", "2", "a"}},
      {"1,2", {"1", "2", none}},
      {"1,2,", {"1", "2", none}},
      {"1", {"1", none, none}},
      {",,x", {"", "", "x"}},
      {"", {none, none, none}},
      // Numeric texts keep 15 bytes; the rest up to the comma is skipped.
      {"1234567890123456789,2,x", {"123456789012345", "2", "x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::parse_delimited_line(c.line, kGeo2), c.want) << c.line;
  }
}

TEST(DelimitedImport, NamesKeepAtMost130Bytes) {
  std::string name(200, 'n');
  Texts plain = app::parse_delimited_line("1,2," + name, kGeo2);
  Texts quoted = app::parse_delimited_line("1,2,\"" + name + "\"", kGeo2);
  // 80 bytes of field plus 50 of slack, whether quoted or not.
  EXPECT_EQ(*plain[2], std::string(130, 'n'));
  EXPECT_EQ(*quoted[2], std::string(130, 'n'));
}

TEST(DelimitedImport, NumberText) {
  struct Case {
    const char* text;
    double want;
  };
  // An exponent without digits is left out ("2e" is 2), a second point ends the number, and a
  // leading quote leaves no digits, so 0.
  const Case cases[] = {
      {"52.3702157", 52.3702157}, {"  -0.12", -0.12}, {" \t+3.5x", 3.5}, {"1e2", 100},
      {"1E-2", 0.01},             {"2e", 2},          {"1.2.3", 1.2},    {".5", 0.5},
      {"7.", 7},                  {"\"52.1\"", 0},    {"latitude", 0},   {"-", 0},
      {"", 0},                    {"-0", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(app::delimited_number(c.text).v, c.want) << c.text;
}

// The number's value is what from_chars gives for its digits, point and
// exponent, negated after: on random texts of every length and form.
TEST(DelimitedImport, NumberTextAsFromChars) {
  std::mt19937 rng(11);
  for (int n = 0; n < 200000; ++n) {
    std::string t;
    // A text is an optional blank or tab, an optional sign, 0 to 11 digits, usually a point, 0 to
    // 11 more digits, sometimes an exponent of 0 to 39, and sometimes a trailing comma or x.
    if (rng() % 4 == 0) t += " \t"[rng() % 2];
    if (rng() % 3 == 0) t += "+-"[rng() % 2];
    size_t body = t.size();
    for (int k = static_cast<int>(rng() % 12); k > 0; --k) t += static_cast<char>('0' + rng() % 10);
    if (rng() % 4) t += '.';
    for (int k = static_cast<int>(rng() % 12); k > 0; --k) t += static_cast<char>('0' + rng() % 10);
    if (rng() % 10 == 0) t += std::string("e") + (rng() % 2 ? "-" : "") + std::to_string(rng() % 40);
    if (rng() % 5 == 0) t += ",x"[rng() % 2];
    // The model: the number part through from_chars.
    const size_t start = body;  // past the blank and the sign
    size_t end = start;
    while (end < t.size() && (std::isdigit(static_cast<unsigned char>(t[end])) || t[end] == '.')) ++end;
    if (end < t.size() && t[end] == 'e') {
      size_t k = end + 1 + (end + 1 < t.size() && t[end + 1] == '-');
      if (k < t.size() && std::isdigit(static_cast<unsigned char>(t[k]))) {
        end = k;
        while (end < t.size() && std::isdigit(static_cast<unsigned char>(t[end]))) ++end;
      }
    }
    double want = 0.0;
    // On a span without digits, from_chars fails and leaves want at 0.0, matching the import's 0.
    std::from_chars(t.data() + start, t.data() + end, want, std::chars_format::general);
    if (start > 0 && t[start - 1] == '-' && want != 0.0) want = -want;
    double got = app::delimited_number(t).v;
    // Comparing the bits means "-0" must give a positive zero, and the 15-digit fast path must
    // round exactly as from_chars does.
    ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "'" << t << "' " << got << " " << want;
  }
}

class DelimitedAppend : public phase_env::PhaseEnv {
 protected:
  // geo2.dbf as an independent writer makes it, open in area 1.
  void open_geo2() {
    dbf_fixture::Table t({{"latit", 'N', 10, 5}, {"longit", 'N', 10, 5}, {"word", 'C', 80, 0}});
    t.write("geo2.dbf");
    run_.db.select(1);
    run_.db.use("geo2");
    ASSERT_TRUE(run_.db.used());
  }
  dbf_fixture::Read records() {
    run_.db.close_all();
    dbf_fixture::Read r = dbf_fixture::read("geo2.dbf");
    EXPECT_TRUE(r.ok) << r.error;
    return r;
  }
  // Character fields read back padded with blanks to 80 bytes.
  static std::string name(const std::string& s) { return s + std::string(80 - s.size(), ' '); }
};

TEST_F(DelimitedAppend, OneRecordPerLine) {
  // The header gives zeros and the name "name". The empty line and the lone 0x1A after the last LF
  // give blank records. Only trailing CRs are cut, so the CR inside the fourth line stays, and
  // "1,2" leaves the name blank.
  write_file("geo2.txt",
             "latitude,longitude,name\r\n"
             "52.3702157,4.8951679,\"Amsterdam, NL\"\r\n"
             "\r\n"
             "  -0.12,5,Lone CR\r inside\r\r\n"
             "1,2\r\n"
             "\x1a");
  open_geo2();
  app::append_delimited(run_, "geo2.txt");
  EXPECT_TRUE(box_.codes().empty());
  // Every record is in the file, and counted, before the import returns.
  EXPECT_EQ(dbf_fixture::read("geo2.dbf").count, 6u);
  dbf_fixture::Read r = records();
  ASSERT_EQ(r.count, 6u);
  const char* want[][3] = {
      {"   0.00000", "   0.00000", "name"},
      {"  52.37022", "   4.89517", "Amsterdam, NL"},
      {"          ", "          ", ""},
      {"  -0.12000", "   5.00000", "Lone CR\r inside"},
      {"   1.00000", "   2.00000", ""},
      {"          ", "          ", ""},
  };
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(r.field(i, "latit"), want[i][0]) << i;
    EXPECT_EQ(r.field(i, "longit"), want[i][1]) << i;
    EXPECT_EQ(r.field(i, "word"), name(want[i][2])) << i;
    EXPECT_FALSE(r.deleted[i]);
  }
}

TEST_F(DelimitedAppend, LinesEndingInCrAloneComeInPieces) {
  // One line of 2 * 1190 + 10 bytes: three pieces, each parsed as a line.
  std::string piece = "1,2," + std::string(1186, 'a');
  std::string text = piece;
  // Only LF ends a line, so each 1190-byte piece is its own line. The first piece's final CR is
  // cut, and the second piece's inner CR stays. Both names exceed 80 bytes, so each raises 205
  // and, ignored, is cut to 80.
  text.replace(text.size() - 1, 1, "\r");
  std::string second = "3,4,b\r" + std::string(1184, 'c');
  write_file("geo2.txt", text + second + "5,6,last\r");
  open_geo2();
  box_.answer_ignore = true;
  app::append_delimited(run_, "geo2.txt");
  dbf_fixture::Read r = records();
  ASSERT_EQ(r.count, 3u);
  EXPECT_EQ(r.field(0, "latit"), "   1.00000");
  EXPECT_EQ(r.field(0, "word"), std::string(80, 'a'));  // cut after the overflow box
  EXPECT_EQ(r.field(1, "latit"), "   3.00000");
  EXPECT_EQ(r.field(1, "word"), name("b\r" + std::string(78, 'c')));
  EXPECT_EQ(r.field(2, "latit"), "   5.00000");
  EXPECT_EQ(r.field(2, "word"), name("last"));
}

TEST_F(DelimitedAppend, LineOfExactlyThePieceLimitIsOneRecord) {
  // The line is exactly 1190 bytes. The reader takes the LF that follows a full piece, which keeps
  // it from reading as an empty line and a third, blank record.
  write_file("geo2.txt", "1,2,x" + std::string(1185, ' ') + "\n3,4,y\n");
  open_geo2();
  app::append_delimited(run_, "geo2.txt");
  EXPECT_EQ(records().count, 2u);
}

// A read error is no end of the file: error 101 with the system's reason;
// ignored, the import ends there. /proc/self/mem fails on its first read.
TEST_F(DelimitedAppend, ReadErrorIsError101) {
  ASSERT_EQ(symlink("/proc/self/mem", "geo2.txt"), 0);
  open_geo2();
  box_.answer_ignore = true;
  app::append_delimited(run_, "geo2.txt");
  ASSERT_EQ(box_.seen.size(), 1u);
  EXPECT_EQ(box_.seen[0].message(), "Error 101: file read error (geo2.txt): Input/output error");
  // Ignored at the first read, the error leaves no line to append.
  EXPECT_EQ(records().count, 0u);
}

TEST_F(DelimitedAppend, OverflowsShowTheBox) {
  struct Case {
    const char* what;
    std::string line;
    const char* latit;
    std::string word;
  };
  // N(10,5) holds at most 9999.99999. 9999.999996 rounds past it, and the 18-digit text keeps only
  // 15 bytes, still too wide. A failed number stays blank, and a long name is written cut to 80.
  const Case cases[] = {
      {"latitude too wide", "10000,5,Far", "          ", name("Far")},
      {"latitude rounding to 10000", "9999.999996,5,Far", "          ", name("Far")},
      {"latitude of 15 digits", "123456789012345678,5,Far", "          ", name("Far")},
      {"latitude at the largest", "9999.99999,5,Edge", "9999.99999", name("Edge")},
      {"name of 100 bytes", "1,5," + std::string(100, 'n'), "   1.00000", std::string(80, 'n')},
  };
  for (const Case& c : cases) {
    box_.seen.clear();
    write_file("geo2.txt", c.line + "\r\n");
    open_geo2();
    app::append_delimited(run_, "geo2.txt");
    dbf_fixture::Read r = records();
    ASSERT_EQ(r.count, 1u) << c.what;
    EXPECT_EQ(r.field(0, "latit"), c.latit) << c.what;
    EXPECT_EQ(r.field(0, "word"), c.word) << c.what;
    // Overflow cases are those with a blank latitude or a name of 80 n's; each expects one box
    // 205, and the rest expect none.
    bool overflow = std::string(c.latit) == "          " || c.word == std::string(80, 'n');
    EXPECT_EQ(box_.codes(), overflow ? std::vector<int>{205} : std::vector<int>{}) << c.what;
  }
  // The line of the text file, for the user to find.
  box_.seen.clear();
  write_file("geo2.txt", "latitude,longitude,name\r\n1,2,Near\r\n10000,5,Far\r\n");
  open_geo2();
  app::append_delimited(run_, "geo2.txt");
  // With the table empty at the start, record 3 comes from the third line, the header counting as
  // a line.
  EXPECT_EQ(box_.messages(), std::vector<std::string>{"Error 205: numeric overflow (geo2.latit): record 3, "
                                                    "from geo2.txt line 3"});
}

// The import as it was made before: the file read byte by byte into lines
// and pieces, each line split into texts, each field written by name. The
// import must store the same records and show the same boxes in the same
// order, on lines of every kind: pieces across the read blocks, quotes,
// exponents, overflows, fields of other kinds than the three of geo2.dbf.
class ImportModel : public DelimitedAppend {
 protected:
  // The reference splitter. An LF ends a line and is dropped. A line that reaches limit bytes ends
  // there, and an LF right after it is consumed with it. Bytes left without an LF form a last line
  // unless there are none.
  static std::vector<std::string> lines_of(const std::string& text, size_t limit) {
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
      std::string line;
      bool got = false;
      for (;;) {
        if (at == text.size()) {
          got = !line.empty();
          break;
        }
        char c = text[at];
        if (c == '\n') {
          ++at;
          got = true;
          break;
        }
        if (line.size() == limit) {
          got = true;
          break;
        }
        line += c;
        ++at;
      }
      if (!got) return out;
      out.push_back(line);
    }
  }

  static std::string note(const void* arg) { return "from geo2.txt line " + std::to_string(*static_cast<const long*>(arg)); }

  // Appends the text's lines to the table open now as the import did.
  void model_append(const std::string& text) {
    platform::Engine& db = run_.db;
    std::vector<ImportField> layout;
    std::vector<std::string> names;
    for (int i = 1; i <= db.fcount(); ++i) {
      names.push_back(db.field_name(i));
      platform::Value blank = db.get(names.back());
      ImportField f;
      f.numeric = blank.is_number();
      f.width = f.numeric ? blank.number().width : (blank.is_text() ? static_cast<int>(blank.text().size()) : 1);
      layout.push_back(f);
    }
    db.hold_appends();
    // The same piece limit as the import, so both split the text at the same bytes.
    for (std::string line : lines_of(text, static_cast<size_t>(app::import_piece_limit(layout)))) {
      size_t end = line.find_last_not_of("\r\n\x1a");
      line.resize(end == std::string::npos ? 0 : end + 1);
      auto texts = app::parse_delimited_line(line, layout);
      db.append_blank();
      long recno = db.recno();
      platform::ErrorNote where(note, &recno);
      for (size_t i = 0; i < layout.size(); ++i) {
        if (!texts[i]) continue;
        if (layout[i].numeric) {
          // This writes by name with a Value, while the import writes by position; the test
          // requires both to store and report alike.
          db.put(names[i], platform::Value(app::delimited_number(*texts[i])));
        } else {
          db.put(names[i], platform::Value(*texts[i]));
        }
      }
    }
    db.write_held_appends();
  }

  // Builds 300 lines of 0 to 6 fields from pieces covering quotes, blanks, exponents, overflowing
  // numbers, lone CRs and 0x1A. One field in 40 gets up to 2499 more bytes, enough to cross pieces
  // and read blocks.
  static std::string random_text(std::mt19937& rng, size_t limit) {
    const char* const pieces[] = {"52.3702157", "-0.12", "1e2", "  7", "\t3.5x", "10000", "9999.999996", "-99999.5",
                                  "123456789012345678", "\"Quoted, name\"", "\"open", "Plain", "T", "n", "", " ",
                                  ".5", "1.2.3", "\r", "\x1a", "abcdefghij"};
    std::string text;
    for (int line = 0; line < 300; ++line) {
      int fields = static_cast<int>(rng() % 7);
      for (int f = 0; f < fields; ++f) {
        if (f) text += ',';
        text += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
        if (rng() % 40 == 0) text += std::string(rng() % 2500, "nx "[rng() % 3]);  // pieces, blocks crossed
      }
      if (rng() % 12 == 0) {
        // A line of exactly the piece limit, or just past it, and now and
        // then one that ends where a read block ends.
        size_t start = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
        size_t len = text.size() - start;
        size_t to = limit + rng() % 3;
        // start - start % 4096 + 4096 is the next multiple of 4096, so the line ends there, or one
        // block further, and its LF begins a new 4096-byte read.
        if (rng() % 3 == 0) to = 4096 - start % 4096 + (rng() % 2 ? 0 : 4096);
        if (len < to) text += std::string(to - len, 'p');
      }
      text += rng() % 10 ? "\n" : "\r\n";
    }
    return text;
  }
};

TEST_F(ImportModel, SameRecordsAndBoxesAsFieldByFieldByName) {
  const std::vector<std::vector<dbf_fixture::Field>> tables = {
      {{"latit", 'N', 10, 5}, {"longit", 'N', 10, 5}, {"word", 'C', 80, 0}},
      {{"n", 'N', 6, 0}, {"flag", 'L', 1, 0}, {"c", 'C', 3, 0}, {"f", 'F', 8, 3}, {"word", 'C', 10, 0}},
  };
  std::mt19937 rng(4);
  for (int round = 0; round < 8; ++round) {
    const auto& fields = tables[static_cast<size_t>(round) % tables.size()];
    std::vector<ImportField> layout;
    // N and F count as numeric, giving the limit used to pad lines near the piece boundary.
    for (const auto& f : fields) layout.push_back({f.type == 'N' || f.type == 'F', f.len});
    const std::string text = random_text(rng, static_cast<size_t>(app::import_piece_limit(layout)));
    write_file("geo2.txt", text);
    std::vector<std::string> got_boxes, want_boxes;
    std::string got, want;
    for (bool model : {false, true}) {
      // Each pass starts from the same empty table, so the files can differ only through the
      // appends.
      dbf_fixture::Table(fields).write("geo2.dbf");
      run_.db.select(1);
      run_.db.use("geo2");
      box_.seen.clear();
      if (model) {
        model_append(text);
      } else {
        app::append_delimited(run_, "geo2.txt");
      }
      run_.db.close_all();
      (model ? want : got) = read_file("geo2.dbf").substr(4);  // all but the date
      (model ? want_boxes : got_boxes) = box_.messages();
    }
    EXPECT_EQ(got, want) << "round " << round;
    EXPECT_EQ(got_boxes, want_boxes) << "round " << round;
    // Each round must raise some box, or comparing them would prove nothing.
    EXPECT_FALSE(want_boxes.empty()) << "round " << round;
  }
}

TEST_F(DelimitedAppend, NameWithTrailingBlanksBeyondTheWidthIsCutQuietly) {
  write_file("geo2.txt", "1,5," + std::string(80, 'n') + std::string(20, ' ') + "\n");
  open_geo2();
  app::append_delimited(run_, "geo2.txt");
  EXPECT_TRUE(box_.codes().empty());
  EXPECT_EQ(records().field(0, "word"), std::string(80, 'n'));
}

TEST_F(DelimitedAppend, MissingFileIsError101) {
  open_geo2();
  app::append_delimited(run_, "geo2.txt");
  ASSERT_EQ(box_.codes(), std::vector<int>{101});
  EXPECT_EQ(box_.subjects()[0], "geo2.txt");
  EXPECT_EQ(records().count, 0u);
}

TEST_F(DelimitedAppend, AbortLeavesTheTableReadable) {
  write_file("geo2.txt", "1,2,Before\n1,5," + std::string(100, 'n') + "\n3,4,After\n");
  open_geo2();
  box_.answer_ignore = false;
  // Answering abort makes the 205 on the second line's name throw, so "After" is never read.
  EXPECT_THROW(app::append_delimited(run_, "geo2.txt"), platform::AbortRun);
  EXPECT_EQ(box_.codes(), std::vector<int>{205});
  dbf_fixture::Read r = records();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.count, 2u);  // the record being written stays, blank where it failed
  EXPECT_EQ(r.field(0, "word"), name("Before"));
}

}  // namespace
