#include "platform/interrupt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/engine.h"
#include "platform/memvars.h"
#include "tests/temp_folder.h"

namespace platform {
namespace {

// A table cut short by another program while it is open: reading a record
// past the new end stops the run with a message instead of a crash.
TEST(BusError, TableCutShortWhileOpenStopsWithAMessage) {
  testing_folder::TempFolder folder("interrupt_test");
  std::string path = folder.path("t.dbf");
  // One C(10) field, 2000 records: the records span several pages.
  std::string img(32, '\0');
  img[0] = 0x03;
  img[4] = static_cast<char>(2000 & 0xFF);
  img[5] = static_cast<char>(2000 >> 8);
  img[8] = 65;
  img[10] = 11;
  std::string field(32, '\0');
  field.replace(0, 4, "WORD");
  field[11] = 'C';
  field[16] = 10;
  img += field + "\x0d";
  for (int r = 0; r < 2000; ++r) img += " record    ";
  img += "\x1a";
  std::ofstream(path, std::ios::binary) << img;

  EXPECT_EXIT(
      {
        install_interrupt_handlers();
        MemVars vars;
        Engine db(vars);
        db.use(path);
        if (truncate(path.c_str(), 100) != 0) std::exit(3);
        db.go_to(2000);
        std::string w = db.text("word");
        std::exit(w.empty() ? 4 : 5);
      },
      ::testing::ExitedWithCode(2), "cut short by another program");
}

}  // namespace
}  // namespace platform
