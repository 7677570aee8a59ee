#include "platform/interrupt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/clear_marks.h"
#include "platform/engine.h"
#include "platform/memvars.h"
#include "tests/temp_folder.h"

namespace platform {
namespace {

// One C(10) field, n records, the ones in marked marked deleted.
std::string table_image(int n, int marked = 0) {
  std::string img(32, '\0');
  img[0] = 0x03;
  img[4] = static_cast<char>(n & 0xFF);
  img[5] = static_cast<char>(n >> 8);
  img[8] = 65;
  img[10] = 11;
  std::string field(32, '\0');
  field.replace(0, 4, "WORD");
  field[11] = 'C';
  field[16] = 10;
  img += field + "\x0d";
  for (int r = 0; r < n; ++r) img += (r < marked ? "*" : " ") + std::string("record    ");
  return img + "\x1a";
}

// Reads record 2000 of t.dbf after cutting the file short under it.
void read_past_the_cut(const std::string& path) {
  install_interrupt_handlers();
  MemVars vars;
  Engine db(vars);
  db.use(path);
  if (truncate(path.c_str(), 100) != 0) std::exit(3);
  db.go_to(2000);
  std::string w = db.text("word");
  std::exit(w.empty() ? 4 : 5);
}

// A table cut short by another program while it is open: reading a record
// past the new end stops the run with a message instead of a crash.
TEST(BusError, TableCutShortWhileOpenStopsWithAMessage) {
  testing_folder::TempFolder folder("interrupt_test");
  std::string path = folder.path("t.dbf");
  // 2000 records: they span several pages.
  std::ofstream(path, std::ios::binary) << table_image(2000);
  EXPECT_EXIT(read_past_the_cut(path), ::testing::ExitedWithCode(2), "cut short by another program");
}

// On that ending the sudden-end hooks still run: the marks named for
// clearing are gone, and the message comes after them.
TEST(BusError, SuddenEndRunsTheHooksFirst) {
  testing_folder::TempFolder folder("interrupt_test");
  std::string path = folder.path("t.dbf"), ti = folder.path("ti.dbf");
  std::ofstream(path, std::ios::binary) << table_image(2000);
  std::ofstream(ti, std::ios::binary) << table_image(5, 3);
  EXPECT_EXIT(
      {
        clear_marks_at_end(ti.c_str());
        at_sudden_end(+[] {
          clear_marks_now();
          ssize_t n = ::write(2, "hook ran\n", 9);
          (void)n;
        });
        read_past_the_cut(path);
      },
      ::testing::ExitedWithCode(2), "hook ran\nquorvex: a table file was cut short");
  std::ifstream in(ti, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), table_image(5, 0));
}

}  // namespace
}  // namespace platform
