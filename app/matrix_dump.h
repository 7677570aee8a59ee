// MatrixDump: coocc.txt as the dump of coocc.dbf left it, for paj.txt.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace app {

// What paj.txt's matrix takes over from coocc.txt instead of formatting
// coocc.dbf again: coocc.txt's lines are the matrix rows, cells joined by
// commas; paj.txt's are the same cells, each followed by a blank. It takes
// them when
//   1. no error has been raised since coocc.txt was written,
//   2. coocc.dbf is the file that was dumped (the same device, inode, size,
//      modification and status-change time),
//   3. coocc.txt is the file written then (the same five, and the size of
//      the rows written), and
//   4. every column of the matrix is a field (a cell read by another name
//      could read a memory variable that has changed since).
// The network walk takes the cells it tests from the dump instead of reading
// them down coocc.dbf's columns when rules 1 and 2 hold: the numeric cells
// above 0, field by field, as num_at reads them (the others are 0). There
// are few of them; past kMaxCells none are kept.
//
// prepare_cooccurrence notes the dump; write_network and write_pajek read
// it.
struct MatrixDump {
  static constexpr size_t kMaxCells = 1 << 18;
  bool made = false;
  long errors = 0;
  long rows = 0;
  platform::FileStamp table, text;
  bool cells_kept = false;
  // By field position: (record, value) of the cells above 0, by record.
  std::vector<std::vector<std::pair<long, double>>> positive;
};

}  // namespace app
