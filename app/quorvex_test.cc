#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/errors.h"
#include "tests/dbf_fixture.h"
#include "tests/recording_box.h"
#include "tests/temp_folder.h"

namespace app {
namespace {

using platform::Key;
using platform::KeyEvent;

std::string row(const std::string& text) { return text + std::string(80 - text.size(), ' '); }
const std::string kBlank(80, ' ');

// The dialogue as it must stand before the first key, rows 0 to 24.
std::vector<std::string> dialogue_rows(const char* perc, const char* size) {
  std::vector<std::string> rows(25, kBlank);
  rows[5] = row(std::string("   Percentile level (for citations)?  ") + perc);
  rows[6] = row(std::string("   Minimum size of the sample/city?   ") + size);
  rows[10] = row("   *) expected samples smaller than 5 are not tested  ");
  rows[11] = row("   for significance (using the Z-test; in ztest.txt). ");
  rows[12] = row("   Patents.txt is coloured in terms of percentiles in ");
  rows[13] = row("   accordance to the numbers of patents. ");
  rows[15] = row("   If coocc.dbf is present (from vorlink.exe), the ");
  rows[16] = row("   network among inventors *or* applicants is saved in ");
  rows[17] = row("   network.txt. ");
  return rows;
}

std::vector<std::string> rows_of(const std::string& text) {
  std::vector<std::string> rows;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    rows.push_back(text.substr(start, nl == std::string::npos ? nl : nl - start));
    if (nl == std::string::npos) return rows;
    start = nl + 1;
  }
}

// A screen that keeps what it showed, and v3s, each time it is cleared.
class WatchedScreen : public platform::Screen {
 public:
  void clear() override {
    shown.push_back(text());
    if (vars != nullptr && vars->has("v3s")) v3s.push_back(vars->get("v3s"));
    Screen::clear();
  }
  platform::MemVars* vars = nullptr;
  std::vector<std::string> shown;
  std::vector<platform::Value> v3s;
};

// Keys that keep the screen as it stood when the first key was asked for.
class WatchedKeys : public platform::KeySource {
 public:
  WatchedKeys(const platform::Screen& s, std::vector<KeyEvent> keys) : screen_(s) {
    for (auto k : keys) keys_.push(k);
  }
  KeyEvent next() override {
    if (first_screen.empty()) first_screen = screen_.text();
    return keys_.next();
  }
  std::string first_screen;

 private:
  const platform::Screen& screen_;
  platform::ScriptedKeys keys_;
};

// Answers every error with ignore (or abort), noting its code and the screen.
class NotingBox : public testing_box::RecordingBox {
 public:
  NotingBox(const platform::Screen& s, bool ignore) : RecordingBox(ignore), screen_(s) {}
  bool ignore(const platform::RunError& e) override {
    screens.push_back(screen_.text());
    return RecordingBox::ignore(e);
  }
  std::vector<std::string> screens;

 private:
  const platform::Screen& screen_;
};

class QuorvexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The join's table; the address table and ti.dbf are missing.
    dbf_fixture::Table({{"word", 'C', 30, 0}, {"fwordcount", 'N', 12, 5}, {"patcount", 'N', 8, 0},
                        {"wordcount", 'N', 8, 0}})
        .write("words.dbf");
  }
  void TearDown() override { platform::set_error_box(nullptr); }

  // Runs quorvex with these keys; every error is ignored unless abort.
  int run(std::vector<KeyEvent> keys, bool abort = false) {
    keys_ = std::make_unique<WatchedKeys>(screen, std::move(keys));
    box_ = std::make_unique<NotingBox>(screen, !abort);
    platform::set_error_box(box_.get());
    app::Run r(screen, *keys_);
    screen.vars = &r.vars;
    int code = quorvex(r);
    still_set = r.vars.has("vperc") || r.vars.has("vsize") || r.vars.has("v3s");
    screen.vars = nullptr;
    return code;
  }

  testing_folder::TempFolder folder_{"quorvex-driver", testing_folder::TempFolder::kEnter};
  WatchedScreen screen;
  std::unique_ptr<WatchedKeys> keys_;
  std::unique_ptr<NotingBox> box_;
  bool still_set = false;
};

const KeyEvent kEnter{Key::Enter, 0};

TEST_F(QuorvexTest, DialogueThenPleaseWaitThenHelpText) {
  EXPECT_EQ(run({kEnter, kEnter}), 0);
  EXPECT_EQ(rows_of(keys_->first_screen), dialogue_rows("        25", "         5"));
  // Cleared at step 1 and twice at step 8.
  ASSERT_EQ(screen.shown.size(), 3u);
  std::vector<std::string> waiting = dialogue_rows("        25", "         5");
  waiting[17] = row("   Please wait! ");
  EXPECT_EQ(rows_of(screen.shown[1]), waiting);
  std::vector<std::string> help = rows_of(screen.shown[2]);
  EXPECT_EQ(help[0], kBlank);
  EXPECT_NE(help[1], kBlank);
  EXPECT_NE(help[7].find("geo.txt"), std::string::npos);
  for (int r = 14; r < 25; ++r) EXPECT_EQ(help[r], kBlank) << r;
  // The help text is gone; only the phases' output lines follow it.
  for (const std::string& r : rows_of(screen.text())) EXPECT_EQ(r.find("geo.txt"), std::string::npos) << r;
}

TEST_F(QuorvexTest, WithoutVsaveV3sIsInv) {
  run({kEnter, kEnter});
  ASSERT_EQ(screen.v3s.size(), 2u);  // seen at both clears of step 8
  EXPECT_EQ(screen.v3s[0].text(), "inv");
  EXPECT_FALSE(still_set);  // released at the end
}

// Only words.dbf is there: the missing address table and ti.dbf are named
// on the screen of step 4, before geo.txt is looked at.
TEST_F(QuorvexTest, MissingTablesAreNamedBeforeAnythingIsWritten) {
  EXPECT_EQ(run({kEnter, kEnter}), 0);
  const std::vector<std::string> m = box_->messages();
  ASSERT_GE(m.size(), 3u);
  EXPECT_EQ(m[0], "Error 101: file open error: inv.dbf: no such table in this folder");
  EXPECT_EQ(m[1], "Error 101: file open error: ti.dbf: no such table in this folder");
  EXPECT_EQ(m[2], "Error 101: file open error (geo.txt)");
  EXPECT_NE(box_->screens[0].find("Please wait!"), std::string::npos);
  // Ignored, the run goes on as without the look: the citation passes need
  // ti.dbf too, and step 19's box comes last.
  EXPECT_EQ(box_->codes().back(), platform::kNoTable);
  EXPECT_THROW(run({kEnter, kEnter}, true), platform::AbortRun);
  EXPECT_EQ(box_->codes(), std::vector<int>{platform::kFileOpenError});
}

TEST_F(QuorvexTest, EmptyVsaveIsErrorThreeOhSevenOnABlankScreen) {
  std::ofstream("vsave.mem").close();
  EXPECT_EQ(run({kEnter, kEnter}), 0);
  ASSERT_GE(box_->codes().size(), 1u);
  EXPECT_EQ(box_->codes()[0], platform::kUndefinedVariable);
  EXPECT_EQ(rows_of(box_->screens[0]), std::vector<std::string>(25, kBlank));
  ASSERT_FALSE(screen.v3s.empty());
  EXPECT_TRUE(screen.v3s[0].is_text());
  EXPECT_EQ(screen.v3s[0].text(), "");
}

// A layout-1 entry: 32-byte header, then its data.
std::string entry(const char* name, char type, int b16, int b17, const std::string& data) {
  std::string h(32, '\0');
  std::memcpy(&h[0], name, std::strlen(name));
  h[11] = static_cast<char>(type | 0x80);
  h[16] = static_cast<char>(b16);
  h[17] = static_cast<char>(b17);
  return h + data;
}

TEST_F(QuorvexTest, VsaveGivesV3sAndVperc) {
  double ten = 10.0;
  std::string d(8, '\0');
  std::memcpy(&d[0], &ten, 8);  // little-endian on the machines this runs on
  std::ofstream("vsave.mem", std::ios::binary)
      << entry("V4", 'C', 4, 0, std::string("ASS\0", 4)) << entry("VPERC", 'N', 10, 0, d) << '\x1a';
  EXPECT_EQ(run({kEnter, kEnter}), 0);
  EXPECT_EQ(rows_of(keys_->first_screen), dialogue_rows("        10", "         5"));
  ASSERT_FALSE(screen.v3s.empty());
  EXPECT_EQ(screen.v3s[0].text(), "ass");
}

}  // namespace
}  // namespace app
