/*
 * Drives GetList with scripted keys and checks both the bound variables and the 10-column field
 * text on the Screen grid. script() flattens Tok runs into key events. Dialogue binds two Numbers
 * to fields through lambdas that capture this. WatchingKeys records the field and cursor before
 * each key, so it also shows the states in between.
 */
#include "platform/getedit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// One step of a key script: a run of typed characters or a single key.
struct Tok {
  // Both constructors are implicit so a braced list can mix typed runs and keys. A typed Tok keeps
  // key Key::Char, which script() uses to tell it from a single key; an empty run pushes no event.
  Tok(const char* typed) : text(typed) {}
  Tok(Key k) : key(k) {}
  std::string text;
  Key key = Key::Char;
};

ScriptedKeys script(const std::vector<Tok>& toks) {
  ScriptedKeys keys;
  for (const Tok& t : toks) {
    if (t.key != Key::Char) {
      // A single key carries character 0, since only Key::Char events are read for their
      // character.
      keys.push({t.key, 0});
    } else {
      for (char c : t.text) keys.push({Key::Char, c});
    }
  }
  return keys;
}

// The two fields of the dialogue: columns 38 on rows 5 and 6.
struct Dialogue {
  Screen screen;
  Number perc{25};
  Number size{5};
  // Declared after screen and the two Numbers, so those are built before list takes its reference.
  // The lambdas capture this, so a copy of a Dialogue would still read and set the original's
  // members.
  GetList list{screen};

  Dialogue() {
    list.add({5, 38, [this] { return perc; }, [this](const Number& n) { perc = n; }});
    list.add({6, 38, [this] { return size; }, [this](const Number& n) { size = n; }});
  }
  std::string field(int row) const { return screen.row_text(row).substr(38, 10); }
};

TEST(GetList, ShowsValuesWhenAdded) {
  Dialogue d;
  EXPECT_EQ(d.field(5), "        25");
  EXPECT_EQ(d.field(6), "         5");
  // Columns 30-37 and 48 onwards stay blank: add writes only the field's own 10 columns of the
  // 80-wide row.
  EXPECT_EQ(d.screen.row_text(5).substr(30, 8), std::string(8, ' '));
  EXPECT_EQ(d.screen.row_text(5).substr(48), std::string(32, ' '));
}

TEST(GetList, KeysSetTheVariables) {
  const struct {
    const char* what;
    std::vector<Tok> keys;
    double perc, size;
    const char* perc_field;
    const char* size_field;
  } cases[] = {
      {"Enter twice keeps both", {Key::Enter, Key::Enter}, 25, 5, "        25", "         5"},
      {"new first, Esc in second", {"10", Key::Enter, Key::Esc}, 10, 5, "        10", "         5"},
      {"Esc in first undoes it", {"3", Key::Esc}, 25, 5, "        25", "         5"},
      {"zero in second", {Key::Enter, "0", Key::Enter}, 25, 0, "        25", "         0"},
      {"negative", {"-3", Key::Enter, Key::Enter}, -3, 5, "        -3", "         5"},
      {"PgDn commits the field", {"7", Key::PgDn}, 7, 5, "         7", "         5"},
      {"PgUp commits the field", {"7", Key::PgUp}, 7, 5, "         7", "         5"},
      {"Ctrl-W commits the field", {Key::Enter, "8", Key::CtrlW}, 25, 8, "        25", "         8"},
      {"end of input commits", {"7"}, 7, 5, "         7", "         5"},
      {"typed full goes on", {"1234567890", "2", Key::Enter}, 1234567890, 2, "1234567890",
       "         2"},
      {"Down and Up", {"7", Key::Down, "8", Key::Up, Key::Enter, Key::Enter}, 7, 8,
       "         7", "         8"},
      {"Tab and Shift-Tab", {Key::Tab, "8", Key::ShiftTab, "6", Key::Tab, Key::Enter}, 6, 8,
       "         6", "         8"},
      {"Up in the first stays", {Key::Up, "4", Key::Enter, Key::Enter}, 4, 5, "         4",
       "         5"},
      {"Down in the last stays", {Key::Enter, Key::Down, "3", Key::Enter}, 25, 3, "        25",
       "         3"},
      {"letters are ignored", {"x", Key::Enter, Key::Enter}, 25, 5, "        25", "         5"},
      {"a point in a whole field is ignored", {"1.5", Key::Enter, Key::Enter}, 15, 5,
       "        15", "         5"},
      {"Backspace", {"123", Key::Backspace, Key::Enter, Key::Enter}, 12, 5, "        12",
       "         5"},
      {"Left and Delete", {"123", Key::Left, Key::Left, Key::Delete, Key::Enter, Key::Enter}, 13,
       5, "        13", "         5"},
      {"Home types over", {"45", Key::Home, "7", Key::Enter, Key::Enter}, 75, 5, "        75",
       "         5"},
      {"End and Delete on the shown value", {Key::End, Key::Delete, Key::Enter, Key::Enter}, 2, 5,
       "         2", "         5"},
      {"moving alone changes nothing", {Key::Right, Key::Left, Key::Enter, Key::Enter}, 25, 5,
       "        25", "         5"},
      {"a resize neither types nor leaves", {Key::Resize, "1", Key::Resize, "2", Key::Enter,
       Key::Resize, Key::Enter}, 12, 5, "        12", "         5"},
  };
  for (const auto& c : cases) {
    Dialogue d;
    ScriptedKeys keys = script(c.keys);
    d.list.read(keys);
    EXPECT_EQ(d.perc.v, c.perc) << c.what;
    EXPECT_EQ(d.size.v, c.size) << c.what;
    // A field entered with no decimals writes its number back with none.
    EXPECT_EQ(d.perc.dec, 0) << c.what;
    EXPECT_EQ(d.field(5), c.perc_field) << c.what;
    EXPECT_EQ(d.field(6), c.size_field) << c.what;
  }
}

// Each of these keys returns from read before "1" is taken, so '1' is still the next key. Only Esc
// puts back 25; the others commit the typed 9.
TEST(GetList, EndingKeysLeaveTheRestUnread) {
  for (Key end : {Key::Esc, Key::PgDn, Key::PgUp, Key::CtrlW}) {
    Dialogue d;
    ScriptedKeys keys = script({"9", end, "1", Key::Enter});
    d.list.read(keys);
    KeyEvent after = keys.next();
    EXPECT_EQ(after.key, Key::Char);
    EXPECT_EQ(after.ch, '1');
    EXPECT_EQ(d.perc.v, end == Key::Esc ? 25 : 9);
  }
}

// The field "     12.50" is 10 wide with its point at index 7. For "3.75": '3' clears the field
// and lands at 0. '.' right-aligns "3" before the point, giving "      3.", and the cursor moves
// to 8. "75" then fills the decimals. For ".5", the whole part stays blank, so the value is 0.5.
TEST(GetList, Decimals) {
  const struct {
    std::vector<Tok> keys;
    double value;
    const char* field;
  } cases[] = {
      {{Key::Enter}, 12.5, "     12.50"},
      {{"3.75", Key::Enter}, 3.75, "      3.75"},
      {{"1,5", Key::Enter}, 1.5, "      1.50"},
      {{".5", Key::Enter}, 0.5, "      0.50"},
      {{"7", Key::Enter}, 7, "      7.00"},
      {{"8", Key::Esc}, 12.5, "     12.50"},
  };
  for (const auto& c : cases) {
    Screen screen;
    Number v(12.5, 2);
    GetList list(screen);
    list.add({5, 38, [&] { return v; }, [&](const Number& n) { v = n; }});
    EXPECT_EQ(screen.row_text(5).substr(38, 10), "     12.50");
    ScriptedKeys keys = script(c.keys);
    list.read(keys);
    EXPECT_DOUBLE_EQ(v.v, c.value) << c.field;
    // The value written back keeps the 2 decimals the field had when it was entered, even for a
    // typed whole 7.
    EXPECT_EQ(v.dec, 2) << c.field;
    EXPECT_EQ(screen.row_text(5).substr(38, 10), c.field);
  }
}

// Keys that look at the screen before each key is given.
class WatchingKeys : public KeySource {
 public:
  WatchingKeys(const Screen& s, ScriptedKeys k) : screen_(s), keys_(std::move(k)) {}
  KeyEvent next() override {
    // col() is only the cursor's column; after Enter leaves the first field, 38 is the column of
    // the second field on row 6.
    seen.push_back(screen_.row_text(5).substr(38, 10) + "@" + std::to_string(screen_.col()));
    return keys_.next();
  }
  std::vector<std::string> seen;

 private:
  const Screen& screen_;
  ScriptedKeys keys_;
};

TEST(GetList, TypingShowsTheTextFromTheLeft) {
  Dialogue d;
  WatchingKeys keys(d.screen, script({"10", Key::Backspace, Key::Enter, Key::Esc}));
  d.list.read(keys);
  // There is one entry per key. Backspace moves to 39 and blanks the '0'. Enter commits 1, shown
  // right-aligned, before the Esc in the second field.
  const std::vector<std::string> want = {
      "        25@38", "1         @39", "10        @40", "1         @39", "         1@38",
  };
  EXPECT_EQ(keys.seen, want);
}

TEST(GetList, ResizeShowsTheFieldAsItWas) {
  Dialogue d;
  WatchingKeys keys(d.screen,
                    script({"10", Key::Resize, Key::Backspace, Key::Resize, Key::Enter, Key::Esc}));
  d.list.read(keys);
  // Each Resize repeats the entry before it, showing the same text and cursor.
  const std::vector<std::string> want = {
      "        25@38", "1         @39", "10        @40", "10        @40",
      "1         @39", "1         @39", "         1@38",
  };
  EXPECT_EQ(keys.seen, want);
  EXPECT_EQ(d.perc.v, 1);
}

TEST(GetList, ClearEmptiesTheList) {
  Dialogue d;
  EXPECT_EQ(d.list.size(), 2u);
  d.list.clear();
  EXPECT_EQ(d.list.size(), 0u);
  // With no fields, read returns at once and takes no key, so '3' is still waiting and perc keeps
  // 25.
  ScriptedKeys keys = script({"3", Key::Enter});
  d.list.read(keys);
  EXPECT_EQ(d.perc.v, 25);
  EXPECT_EQ(keys.next().ch, '3');
}

}  // namespace
}  // namespace platform
