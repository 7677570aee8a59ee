#include "platform/memvars.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/errors.h"

#include "tests/recording_box.h"

namespace platform {
namespace {

using testing_box::BoxGuard;
using testing_box::RecordingBox;

TEST(MemVarsKey, Table) {
  struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"vperc", "vperc"},         {"VPERC", "vperc"},         {"  VSize  ", "vsize"},
      {"abcdefghijKLM", "abcdefghij"}, {"abcdefghij", "abcdefghij"}, {"", ""},
      {"   ", ""},                {"Ä1", "\xC3\x84" "1"},     {"  a b ", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(MemVars::key(c.name), c.want) << c.name;
  EXPECT_EQ(MemVars::key("\xC3\x84" "1"), "\xC3\x84" "1");  // only A-Z are lowered
}

TEST(MemVars, CaseInsensitiveAndTenCharacters) {
  MemVars vars;
  vars.set("VPerc", Value(Number(25)));
  EXPECT_TRUE(vars.has("vperc"));
  EXPECT_TRUE(vars.has(" VPERC "));
  EXPECT_EQ(vars.num("vPeRc").v, 25);

  vars.set("longvariable1", Value("first"));
  EXPECT_TRUE(vars.has("longvariab"));
  EXPECT_TRUE(vars.has("LONGVARIABLE2"));
  EXPECT_EQ(vars.text("longvariabXYZ"), "first");
  vars.set("longvariable2", Value("second"));  // the same variable
  EXPECT_EQ(vars.text("longvariable1"), "second");
  EXPECT_FALSE(vars.has("longvari"));
}

TEST(MemVars, ValuesAndTypes) {
  MemVars vars;
  vars.set("v3s", Value("inv"));
  vars.set("vsize", Value(Number(5, 0, 10)));
  vars.set("flag", Value(true));
  EXPECT_TRUE(vars.get("v3s").is_text());
  EXPECT_EQ(vars.text("v3s"), "inv");
  EXPECT_EQ(vars.num("v3s").v, 0);       // a text reads as 0 for num
  EXPECT_EQ(vars.text("vsize"), "");     // a number reads as "" for text
  EXPECT_EQ(vars.num("vsize").width, 10);  // a field's width is kept
  EXPECT_EQ(vars.num("flag").v, 0);
  EXPECT_TRUE(vars.get("flag").is_logical());
  vars.set("v3s", Value(Number(3)));       // a new value may change the type
  EXPECT_EQ(vars.num("v3s").v, 3);
  vars.clear();
  EXPECT_FALSE(vars.has("v3s"));
  EXPECT_FALSE(vars.has("vsize"));
}

TEST(MemVars, UndefinedIgnoredReadsNil) {
  RecordingBox box(true);
  BoxGuard guard(&box);
  MemVars vars;
  Value v = vars.get("V4");
  EXPECT_TRUE(v.is_nil());
  ASSERT_EQ(box.seen.size(), 1u);
  EXPECT_EQ(box.seen[0].code, kUndefinedVariable);
  EXPECT_EQ(box.seen[0].text, "undefined variable");
  EXPECT_EQ(box.seen[0].subject, "V4");
  EXPECT_EQ(box.seen[0].message(), "Error 307: undefined variable (V4)");
  EXPECT_EQ(vars.num("v4").v, 0);
  EXPECT_EQ(vars.text("v4"), "");
  EXPECT_EQ(box.seen.size(), 3u);
  EXPECT_FALSE(vars.has("v4"));  // reading does not create it
}

TEST(MemVars, UndefinedAbortedThrows) {
  RecordingBox box(false);
  BoxGuard guard(&box);
  MemVars vars;
  try {
    vars.get("v4");
    FAIL() << "get returned";
  } catch (const AbortRun& a) {
    EXPECT_EQ(a.error.code, 307);
    EXPECT_EQ(a.error.message(), "Error 307: undefined variable (v4)");
  }
  EXPECT_THROW(vars.num("v4"), AbortRun);
  EXPECT_THROW(vars.text("v4"), AbortRun);
}

TEST(MemVars, UndefinedWithoutBoxThrows) {
  MemVars vars;
  EXPECT_THROW(vars.get("nothing"), AbortRun);
}

TEST(MemVars, HasRaisesNothing) {
  RecordingBox box(true);
  BoxGuard guard(&box);
  MemVars vars;
  EXPECT_FALSE(vars.has("v4"));
  EXPECT_TRUE(box.seen.empty());
}

// A reader that keeps what it read may trust it while changes() stands: it
// moves on every set (even of the same value) and clear, never on a read,
// and two sets of variables never share a count once either has changed.
TEST(MemVars, ChangesMoveOnEverySetAndClearOnly) {
  MemVars a;
  a.set("vsize", Value(Number(5)));
  uint64_t seen = a.changes();
  EXPECT_EQ(a.num("vsize").v, 5.0);
  EXPECT_TRUE(a.has("vsize"));
  EXPECT_EQ(a.changes(), seen);
  a.set("vsize", Value(Number(5)));
  EXPECT_NE(a.changes(), seen);
  seen = a.changes();
  a.set("other", Value("x"));
  EXPECT_NE(a.changes(), seen);
  seen = a.changes();
  a.clear();
  EXPECT_NE(a.changes(), seen);
  MemVars b = a;
  EXPECT_EQ(b.changes(), a.changes());
  b.set("vsize", Value(Number(1)));
  a.set("vsize", Value(Number(2)));
  EXPECT_NE(a.changes(), b.changes());
}

}  // namespace
}  // namespace platform
