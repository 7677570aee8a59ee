/*
 * Checks paj.txt, which write_pajek builds after write_network. It holds a *Vertices line with the
 * matrix's row count, one vertex line per qualifying place, then *Matrix with one line of cells
 * per row. The fixture's write sets vsize and runs both phases in the driver's order, and each
 * test releases the capture with set_file("") before reading the file. The vertex factor in the
 * expected lines is ln(1 + the place's patents) to two decimals: 10 patents give ln 11 ≈ 2.40, 1
 * gives 0.69 and none gives 0.00.
 */
#include "app/cooccurrence_testing.h"
#include "app/phases.h"
#include "platform/errors.h"

#include <cstdio>
#include <fstream>
#include <functional>

namespace {

using cooccurrence_testing::Matrix;
using cooccurrence_testing::Place;
using cooccurrence_testing::square;
using phase_env::read_file;
using platform::Number;
using platform::Value;

class Pajek : public phase_env::PhaseEnv {
 protected:
  // network.txt first, as the driver runs them: it names the matrix columns.
  void write(double vsize) {
    run_.vars.set("vsize", Value(Number(vsize)));
    // write_network returns false without coocc.dbf, so each test must have written coocc.dbf
    // before calling this.
    ASSERT_TRUE(app::write_network(run_));
    app::write_pajek(run_);
  }
};

TEST_F(Pajek, SpringfieldVertex) {
  cooccurrence_testing::write_words({"Albany, US", "Boston, US", "Springfield, US"});
  cooccurrence_testing::write_coocc(square(3, {{1, 2, "1"}, {2, 1, "1"}, {2, 3, "2"}, {3, 2, "2"}}));
  cooccurrence_testing::write_geo({{"Albany, US", "1", "1", "4"},
                                   {"Boston, US", "2", "2", "2"},
                                   {"Springfield, US", "3", "3", "10"}});
  write(5);
  // The length check pins every blank of the line, including the two before x_fact.
  const std::string vertex = "3 \"Springfield, US\" 0.0 0.0 0.0  x_fact 2.40 y_fact 2.40";
  EXPECT_EQ(vertex.size(), 56u);
  EXPECT_TRUE(box_.codes().empty());

  // Capture is off, but paj.txt stays the capture file for the closing step,
  // which puts it in place.
  EXPECT_FALSE(run_.out.capturing());
  // write_pajek leaves area 1 selected, with coocc as its alias.
  EXPECT_EQ(run_.db.selected(), 1);
  EXPECT_EQ(run_.db.alias(), "coocc");
  // Each line() writes an LF before its text, so "more" follows the last matrix row directly, with
  // no empty line between them.
  run_.out.set_capture(true);
  run_.out.line("more");
  run_.out.set_file("");
  EXPECT_EQ(read_file("paj.txt"), "\n*Vertices 3\n" + vertex + "\n*Matrix \n0 1 0 \n1 0 2 \n0 2 0 \nmore");
}

TEST_F(Pajek, Files) {
  struct Case {
    const char* what;
    std::vector<Place> geo;
    std::vector<std::string> words;
    Matrix coocc;
    double vsize;
    std::string want;
  };
  // *Vertices gives the matrix's row count even when no vertex line follows, and 0 for a matrix
  // without records. A vertex is numbered by its name's position in the words table and listed in
  // that order, not in geo order. A name gets no vertex if it is outside the words, past the last
  // matrix row or below vsize. A name listed twice uses its first geo row: C, CC shows 2.40 (ln
  // 11), not ln 21. Names go in unescaped, and cells take the matrix's decimals.
  const Case cases[] = {
      {"no place with enough patents",
       {{"A", "1", "1", "4"}, {"B", "2", "2", "0"}},
       {"A", "B"},
       square(2, {{1, 2, "1"}, {2, 1, "1"}}),
       5,
       "\n*Vertices 2\n*Matrix \n0 1 \n1 0 "},
      {"a matrix without records",
       {{"A", "1", "1", "10"}, {"B", "2", "2", "10"}},
       {"A", "B"},
       [] {
         Matrix m;
         m.fields = 2;
         return m;
       }(),
       5,
       "\n*Vertices 0\n*Matrix "},
      {"vsize 0 takes places without patents",
       {{"A", "1", "1", ""}, {"B", "2", "2", "1"}},
       {"A", "B"},
       square(2, {}),
       0,
       "\n*Vertices 2"
       "\n1 \"A\" 0.0 0.0 0.0  x_fact 0.00 y_fact 0.00"
       "\n2 \"B\" 0.0 0.0 0.0  x_fact 0.69 y_fact 0.69"
       "\n*Matrix \n0 0 \n0 0 "},
      {"a double quote in the name, decimals of the field",
       {{"Say \"Hi\", US", "1", "1", "5"}, {"B, BB", "2", "2", "5"}},
       {"Say \"Hi\", US", "B, BB"},
       [] {
         Matrix m = square(2, {{1, 2, "3"}, {2, 1, "0.25"}});
         m.dec = 2;
         return m;
       }(),
       5,
       "\n*Vertices 2"
       "\n1 \"Say \"Hi\", US\" 0.0 0.0 0.0  x_fact 1.79 y_fact 1.79"
       "\n2 \"B, BB\" 0.0 0.0 0.0  x_fact 1.79 y_fact 1.79"
       "\n*Matrix \n0.00 3.00 \n0.25 0.00 "},
      {"numbered by matrix row, ascending: no row, a row past the matrix, a name twice",
       {{"C, CC", "1", "1", "10"},
        {"Zed, ZZ", "2", "2", "10"},
        {"A, AA", "3", "3", "10"},
        {"D, DD", "4", "4", "10"},
        {"C, CC", "5", "5", "20"},
        {"B, BB", "6", "6", "3"}},
       {"A, AA", "B, BB", "C, CC", "D, DD"},
       square(3, {}),
       5,
       "\n*Vertices 3"
       "\n1 \"A, AA\" 0.0 0.0 0.0  x_fact 2.40 y_fact 2.40"
       "\n3 \"C, CC\" 0.0 0.0 0.0  x_fact 2.40 y_fact 2.40"
       "\n*Matrix \n0 0 0 \n0 0 0 \n0 0 0 "},
  };
  // Each case writes all three tables anew and runs both phases on them.
  for (const Case& c : cases) {
    cooccurrence_testing::write_geo(c.geo);
    cooccurrence_testing::write_words(c.words);
    cooccurrence_testing::write_coocc(c.coocc);
    write(c.vsize);
    run_.db.close_all();
    run_.out.set_file("");
    EXPECT_EQ(read_file("paj.txt"), c.want) << c.what;
  }
  // No case raises an error box.
  EXPECT_TRUE(box_.codes().empty());
}

}  // namespace

namespace {

// paj.txt's matrix is taken from coocc.txt only while both coocc.dbf and
// coocc.txt are the files of the dump: whatever changes in between, its
// lines are the table's cells as they are then.
TEST_F(Pajek, MatrixFromTheDumpOnlyWhileItStands) {
  struct Case {
    const char* what;
    std::function<void()> between;  // after coocc.txt, before paj.txt
    const char* matrix;
  };
  // Writes the bytes to a new file and renames it over the target, so the target is replaced by
  // another file rather than rewritten in place. A failing ASSERT here ends only the lambda.
  auto replace = [](const std::string& file, const std::string& bytes) {
    std::ofstream("replacement", std::ios::binary) << bytes;
    ASSERT_EQ(std::rename("replacement", file.c_str()), 0);
  };
  // Replacing coocc.txt or cutting it short after the dump leaves the matrix as dumped, and so
  // does an error box raised in between. Rewriting coocc.dbf makes the matrix follow the new
  // table's cells, the diagonal 4 included, because prepare_cooccurrence is not run again.
  const Case cases[] = {
      {"nothing changed", [] {}, "0 1 0 \n1 0 2 \n0 2 0 "},
      {"coocc.txt replaced, the same size",
       [&] { replace("coocc.txt", "7,7,7\n7,7,7\n7,7,7\n"); }, "0 1 0 \n1 0 2 \n0 2 0 "},
      {"coocc.txt cut short", [&] { replace("coocc.txt", "0,1,0\n"); }, "0 1 0 \n1 0 2 \n0 2 0 "},
      {"coocc.dbf replaced",
       [] { cooccurrence_testing::write_coocc(square(3, {{1, 2, "5"}, {2, 1, "5"}, {3, 3, "4"}})); },
       "0 5 0 \n5 0 0 \n0 0 4 "},
      {"an error box in between, coocc.txt replaced",
       [&] {
         platform::raise(platform::kFieldOverflow, "numeric overflow", "geo.zscore");
         replace("coocc.txt", "7,7,7\n7,7,7\n7,7,7\n");
       },
       "0 1 0 \n1 0 2 \n0 2 0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run_.db.close_all();
    cooccurrence_testing::write_words({"Albany, US", "Boston, US", "Springfield, US"});
    cooccurrence_testing::write_coocc(square(3, {{1, 2, "1"}, {2, 1, "1"}, {2, 3, "2"}, {3, 2, "2"}}));
    cooccurrence_testing::write_geo({{"Albany, US", "1", "1", "4"},
                                     {"Boston, US", "2", "2", "2"},
                                     {"Springfield, US", "3", "3", "10"}});
    app::prepare_cooccurrence(run_);
    // The dump holds one comma-separated line per matrix row.
    ASSERT_EQ(read_file("coocc.txt"), "0,1,0\n1,0,2\n0,2,0\n");
    c.between();
    run_.db.close_all();
    write(50);  // no vertex: only the matrix
    run_.out.set_file("");
    EXPECT_EQ(read_file("paj.txt"), std::string("\n*Vertices 3\n*Matrix \n") + c.matrix);
  }
}

}  // namespace
