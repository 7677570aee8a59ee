// The co-occurrence matrix as the phases that read it see it (coocc.txt,
// network.txt and paj.txt): its rows as text, and the link from a place to
// its row and column through words.dbf. coocc.dbf is in area 1, words.dbf in
// area 2 and geo.dbf in area 3 while these are used.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/run.h"

namespace app {

// A column of the matrix: the field that the name of field n finds in the
// current area (as a read by that name would), resolved once per table.
struct MatrixColumn {
  std::string name;
  int pos = -1;  // -1: the name finds no field and is read by name
  bool numeric = false;
  int dec = 0;
  int offset = 0, len = 0;  // the field's bytes within the record
};
std::vector<MatrixColumn> matrix_columns(Run& run);

// The values of the current record of the current area in these columns,
// each with its field's own width and decimals and without blanks, each
// followed by sep, into line (its buffer reused row after row). A cell
// stored as exactly that text is copied as stored. With positive, the
// numeric fields' cells above 0 are added to it: (field position, value as
// num_at reads it).
void matrix_row(Run& run, const std::vector<MatrixColumn>& columns, char sep, std::string* line,
                std::vector<std::pair<int, double>>* positive = nullptr);

// The matrix column of the place that geo.dbf (area 3) stands on: varname of
// the words.dbf record (area 2) that the relation found, "" when it found
// none.
std::string column_name(Run& run);

// The matrix row named by a column name ("v12" is row 12); 0 for "".
long row_number(const std::string& column);

// True when row is a record of coocc.dbf (area 1).
bool in_matrix(Run& run, long row);

}  // namespace app
