/*
 * Tests the error dialogue at three levels: ErrorChoice fed keys directly, KeyedErrorBox drawing
 * through a view that records each state, and PlainErrorBoxView writing to a string stream. Keys
 * come from ScriptedKeys. Where a test adds a 'z' after the answer, reading it back afterwards
 * shows that the box took no key past the one that ended the dialogue.
 */
#include "platform/errorbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "platform/errorbox_plain.h"

namespace platform {
namespace {

// Builds a character key event; k below builds a named key with no character.
KeyEvent ch(char c) { return {Key::Char, c}; }
KeyEvent k(Key key) { return {key, 0}; }

using Outcome = ErrorChoice::Outcome;

TEST(ErrorChoice, StartsOnAbortAndConfirmsOnNo) {
  ErrorChoice c;
  EXPECT_EQ(c.box(), ErrorChoice::Box::Error);
  EXPECT_EQ(c.selected(), 0);
  EXPECT_STREQ(ErrorChoice::label(c.box(), 0), "Abort");
  EXPECT_STREQ(ErrorChoice::label(c.box(), 1), "Ignore");
  EXPECT_EQ(c.feed(ch('i')), Outcome::Pending);
  EXPECT_EQ(c.box(), ErrorChoice::Box::Confirm);
  EXPECT_EQ(c.selected(), 1);
  EXPECT_STREQ(ErrorChoice::label(c.box(), 0), "Yes,ignore error");
  EXPECT_STREQ(ErrorChoice::label(c.box(), 1), "No,error message");
}

// Each case feeds its keys one at a time until the outcome is no longer Pending, so both the
// outcome and the number of keys taken are checked.
TEST(ErrorChoice, KeysToOutcome) {
  const struct {
    const char* what;
    std::vector<KeyEvent> keys;
    Outcome outcome;
    size_t used;  // keys taken until the outcome
  } cases[] = {
      {"Enter takes the preselected Abort", {k(Key::Enter)}, Outcome::Abort, 1},
      {"a", {ch('a')}, Outcome::Abort, 1},
      {"A", {ch('A')}, Outcome::Abort, 1},
      {"end of input", {k(Key::EndOfInput)}, Outcome::Abort, 1},
      {"i y", {ch('i'), ch('y')}, Outcome::Ignore, 2},
      {"I Y", {ch('I'), ch('Y')}, Outcome::Ignore, 2},
      {"Enter in the confirmation is No", {ch('i'), k(Key::Enter), k(Key::Enter)}, Outcome::Abort,
       3},
      {"No shows the box again", {ch('i'), ch('n'), ch('i'), ch('y')}, Outcome::Ignore, 4},
      {"N", {ch('i'), ch('N'), ch('a')}, Outcome::Abort, 3},
      {"Right selects Ignore, Left selects Yes",
       {k(Key::Right), k(Key::Enter), k(Key::Left), k(Key::Enter)}, Outcome::Ignore, 4},
      {"Tab goes round", {k(Key::Tab), k(Key::Tab), k(Key::Enter)}, Outcome::Abort, 3},
      {"Tab in both boxes", {k(Key::Tab), k(Key::Enter), k(Key::ShiftTab), k(Key::Enter)},
       Outcome::Ignore, 4},
      {"y means nothing in the first box", {ch('y'), ch('i'), ch('y')}, Outcome::Ignore, 3},
      {"a means nothing in the confirmation", {ch('i'), ch('a'), ch('y')}, Outcome::Ignore, 3},
      {"end of input in the confirmation", {ch('i'), k(Key::EndOfInput)}, Outcome::Abort, 2},
      {"Esc backs out of the confirmation", {ch('i'), k(Key::Esc), k(Key::Esc)}, Outcome::Abort, 3},
      {"other keys are ignored", {ch('x'), k(Key::PgDn), ch('i'), ch('7'), ch('y')},
       Outcome::Ignore, 5},
      {"a resize is not an answer", {k(Key::Resize), k(Key::Resize), k(Key::Enter)},
       Outcome::Abort, 3},
      {"a resize keeps Ignore selected", {k(Key::Right), k(Key::Resize), k(Key::Enter), ch('y')},
       Outcome::Ignore, 4},
      {"a resize keeps No preselected", {ch('i'), k(Key::Resize), k(Key::Enter), ch('i'), ch('y')},
       Outcome::Ignore, 5},
      {"a resize keeps Yes selected",
       {ch('i'), k(Key::Left), k(Key::Resize), k(Key::Resize), k(Key::Enter)}, Outcome::Ignore, 5},
  };
  // A fresh ErrorChoice for each case, so no box or selection carries over from the case before.
  for (const auto& c : cases) {
    ErrorChoice choice;
    Outcome got = Outcome::Pending;
    size_t used = 0;
    while (got == Outcome::Pending && used < c.keys.size()) got = choice.feed(c.keys[used++]);
    EXPECT_EQ(got, c.outcome) << c.what;
    EXPECT_EQ(used, c.used) << c.what;
  }
}

// Records every state it is asked to draw.
class RecordingView : public ErrorBoxView {
 public:
  // Records the error code, which box is open and the selected button, e.g. "322 confirm 1" for
  // the confirmation with No selected.
  void draw(const RunError& e, const ErrorChoice& c) override {
    drawn.push_back(std::to_string(e.code) + (c.box() == ErrorChoice::Box::Error ? " box " : " confirm ") +
                    std::to_string(c.selected()));
  }
  void close() override { ++closed; }
  std::vector<std::string> drawn;
  int closed = 0;
};

TEST(KeyedErrorBox, DrawsEachStateAndCloses) {
  // Trace: the opening draw shows box 0; i opens the confirmation with No preselected; n opens the
  // first box again with Abort preselected; Right selects Ignore; i confirms again; y ends it with
  // Ignore. The key that ends the dialogue draws nothing, so five keys read give five draws.
  ScriptedKeys keys({ch('i'), ch('n'), k(Key::Right), ch('i'), ch('y'), ch('z')});
  RecordingView view;
  KeyedErrorBox box(keys, view);
  EXPECT_TRUE(box.ignore(RunError{322, "No database opened", ""}));
  const std::vector<std::string> want = {"322 box 0", "322 confirm 1", "322 box 0", "322 box 1",
                                         "322 confirm 1"};
  EXPECT_EQ(view.drawn, want);
  EXPECT_EQ(view.closed, 1);
  EXPECT_EQ(keys.next().ch, 'z');  // nothing read past the answer
}

// A resize in either box draws the same state again and answers nothing:
// the run gets the answer it gets from the same keys without the resizes.
TEST(KeyedErrorBox, DrawsAgainOnResize) {
  // Both runs answer Ignore: Right and Enter open the confirmation with No preselected, Left
  // selects Yes, and Enter confirms.
  const std::vector<KeyEvent> answer = {k(Key::Right), k(Key::Enter), k(Key::Left), k(Key::Enter)};
  const std::vector<KeyEvent> resized = {k(Key::Resize), k(Key::Right), k(Key::Resize),
                                         k(Key::Enter),  k(Key::Resize), k(Key::Left),
                                         k(Key::Resize), k(Key::Enter)};
  RecordingView plain_view, resized_view;
  ScriptedKeys plain_keys({answer.begin(), answer.end()});
  ScriptedKeys resized_keys({resized.begin(), resized.end()});
  resized_keys.push(ch('z'));
  const RunError e{205, "numeric overflow", "geo.expected"};
  EXPECT_TRUE(KeyedErrorBox(plain_keys, plain_view).ignore(e));
  EXPECT_TRUE(KeyedErrorBox(resized_keys, resized_view).ignore(e));
  // Each Resize draws the state just drawn again, so each of the plain run's four states (box 0,
  // box 1, confirm 1, confirm 0) appears twice here.
  const std::vector<std::string> want = {"205 box 0",     "205 box 0",     "205 box 1",
                                         "205 box 1",     "205 confirm 1", "205 confirm 1",
                                         "205 confirm 0", "205 confirm 0"};
  EXPECT_EQ(resized_view.drawn, want);
  EXPECT_EQ(resized_view.closed, 1);
  EXPECT_EQ(resized_keys.next().ch, 'z');
}

// After Right and a Resize the scripted keys run out, and ignore returns false because nothing was
// confirmed.
TEST(KeyedErrorBox, ResizeThenEndOfInputAborts) {
  ScriptedKeys keys({k(Key::Right), k(Key::Resize)});
  RecordingView view;
  EXPECT_FALSE(KeyedErrorBox(keys, view).ignore(RunError{205, "numeric overflow", ""}));
  const std::vector<std::string> want = {"205 box 0", "205 box 1", "205 box 1"};
  EXPECT_EQ(view.drawn, want);
}

// With no scripted keys at all, the box still closes once and the answer is false.
TEST(KeyedErrorBox, AbortIsFalse) {
  ScriptedKeys keys;
  RecordingView view;
  KeyedErrorBox box(keys, view);
  EXPECT_FALSE(box.ignore(RunError{307, "undefined variable", "v4"}));
  EXPECT_EQ(view.closed, 1);
}

TEST(PlainErrorBoxView, WritesEachBoxOnce) {
  std::ostringstream out;
  // Right and Left move within the first box and write nothing; i writes the question; Left again
  // writes nothing; n writes the first box anew; a aborts without writing more.
  ScriptedKeys keys({k(Key::Right), k(Key::Left), ch('i'), k(Key::Left), ch('n'), ch('a')});
  PlainErrorBoxView view(out);
  KeyedErrorBox box(keys, view);
  EXPECT_FALSE(box.ignore(RunError{322, "No database opened", "ti"}));
  EXPECT_EQ(out.str(),
            "Error 322: No database opened (ti)\n"
            "a = Abort, i = Ignore (Enter: Abort)\n"
            "Ignore the error? y = Yes,ignore error, n = No,error message (Enter: No)\n"
            "Error 322: No database opened (ti)\n"
            "a = Abort, i = Ignore (Enter: Abort)\n");
}

// Without a terminal nothing is drawn over a screen: a resize (which only a
// terminal gives) writes nothing and answers nothing.
TEST(PlainErrorBoxView, ResizeWritesNothing) {
  // The same answer with and without resizes between the keys; the two streams must match byte for
  // byte.
  const std::vector<KeyEvent> answer = {ch('i'), ch('n'), ch('a')};
  std::ostringstream without, with;
  ScriptedKeys plain_keys({answer.begin(), answer.end()});
  ScriptedKeys resized_keys(
      {k(Key::Resize), ch('i'), k(Key::Resize), ch('n'), k(Key::Resize), ch('a')});
  PlainErrorBoxView plain_view(without), resized_view(with);
  const RunError e{322, "No database opened", "ti"};
  EXPECT_FALSE(KeyedErrorBox(plain_keys, plain_view).ignore(e));
  EXPECT_FALSE(KeyedErrorBox(resized_keys, resized_view).ignore(e));
  const std::string written = with.str();
  EXPECT_EQ(written, without.str());
  // Two lines for each of the two showings of the first box, and one for the question.
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 5);  // each box once
}

}  // namespace
}  // namespace platform
