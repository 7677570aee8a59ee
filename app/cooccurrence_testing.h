// Shared by the network.txt and paj.txt tests: the three tables a walk
// reads, written by the independent DBF fixture.
#pragma once

#include <string>
#include <vector>

#include "tests/dbf_fixture.h"
#include "tests/phase_env.h"

namespace cooccurrence_testing {

struct Place {
  std::string word, latit, longit, patcount;
};

// One cell of coocc.dbf: record row, field v<col>, its field text.
struct Cell {
  int row, col;
  std::string text;
};

// A coocc.dbf of records x fields cells N(len, dec); the unnamed cells are 0.
struct Matrix {
  int records = 0, fields = 0;
  std::vector<Cell> cells;
  int len = 8, dec = 0;
};

inline void write_geo(const std::vector<Place>& places) {
  dbf_fixture::Table t = phase_env::geo_table();
  for (const Place& p : places) phase_env::add_geo_row(t, p.latit, p.longit, p.word, "", p.patcount);
  t.write("geo.dbf");
}

inline void write_words(const std::vector<std::string>& words, int varname_len = 6) {
  dbf_fixture::Table t({{"word", 'C', 80, 0}, {"varname", 'C', varname_len, 0}});
  for (const std::string& w : words) t.add({w, ""});
  t.write("words.dbf");
}

inline void write_coocc(const Matrix& m) {
  std::vector<dbf_fixture::Field> fields;
  for (int f = 1; f <= m.fields; ++f) fields.push_back({"v" + std::to_string(f), 'N', m.len, m.dec});
  dbf_fixture::Table t(fields);
  for (int r = 1; r <= m.records; ++r) {
    std::vector<std::string> row(m.fields, m.dec ? "0." + std::string(m.dec, '0') : "0");
    for (const Cell& c : m.cells) {
      if (c.row == r) row.at(c.col - 1) = c.text;
    }
    t.add(row);
  }
  t.write("coocc.dbf");
}

// A square matrix over the given words with the given cells.
inline Matrix square(int n, std::vector<Cell> cells) {
  Matrix m;
  m.records = m.fields = n;
  m.cells = std::move(cells);
  return m;
}

}  // namespace cooccurrence_testing
