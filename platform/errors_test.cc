/*
 * Tests RunError's message format, how the live ErrorNotes are added to a raised error's detail,
 * and raise's three paths: ignored by the box, aborted by the box, and no box installed.
 * RecordingBox(true) ignores, RecordingBox(false) aborts, and its seen list holds the errors shown
 * to it.
 */
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "tests/recording_box.h"

namespace platform {
namespace {

using testing_box::BoxGuard;
using testing_box::RecordingBox;

TEST(RunError, Message) {
  struct {
    RunError e;
    const char* want;
  } cases[] = {
      {{307, "undefined variable", "v4"}, "Error 307: undefined variable (v4)"},
      {{322, "No database opened", ""}, "Error 322: No database opened"},
      {{205, "numeric field overflow", "geo.dbf"}, "Error 205: numeric field overflow (geo.dbf)"},
      {{0, "", ""}, "Error 0: "},
      {{1013, "cannot create table", "temp.dbf", "Permission denied"},
       "Error 1013: cannot create table (temp.dbf): Permission denied"},
      {read_error("geo.txt", EIO), "Error 101: file read error (geo.txt): Input/output error"},
  };
  // An empty subject adds no parentheses and an empty detail no colon, so code 0 with empty text
  // gives "Error 0: ".
  for (const auto& c : cases) EXPECT_EQ(c.e.message(), c.want);
}

// Trace: the first raise sees the empty note (skipped), the function note and the text note,
// innermost first; the second comes after the inner block ended, so only the outer note is left;
// the third comes with no note alive.
TEST(Raise, NotesAddToTheDetailInnermostFirst) {
  RecordingBox box(true);
  BoxGuard guard(&box);
  {
    ErrorNote source("from words.dbf fwordcount");
    {
      static const std::string place = "Antwerp, BE (record 12)";
      // The text is made from the pointed-to string only when raise asks for it; the string is
      // static, so it outlives the note.
      ErrorNote record([](const void* p) { return *static_cast<const std::string*>(p); }, &place);
      ErrorNote empty("");
      raise(kFieldOverflow, "numeric overflow", "geo.wordcount");
    }
    raise(kFieldOverflow, "numeric overflow", "geo.patcount");
  }
  raise(kNoTable, "No database opened");
  ASSERT_EQ(box.seen.size(), 3u);
  EXPECT_EQ(box.seen[0].message(),
            "Error 205: numeric overflow (geo.wordcount): Antwerp, BE (record 12), from words.dbf fwordcount");
  EXPECT_EQ(box.seen[1].message(), "Error 205: numeric overflow (geo.patcount): from words.dbf fwordcount");
  EXPECT_EQ(box.seen[2].message(), "Error 322: No database opened");
}

TEST(Raise, NotesGoWithAnAbortedRun) {
  RecordingBox box(false);
  BoxGuard guard(&box);
  try {
    ErrorNote note("from geo2.txt line 3");
    raise(kFieldOverflow, "numeric overflow", "geo2.latit");
    FAIL() << "raise returned";
  } catch (const AbortRun& a) {
    EXPECT_EQ(a.error.detail, "from geo2.txt line 3");
  }
  // The note was unlinked while the throw unwound the try block, so a later error carries no
  // detail from it.
  RecordingBox later(true);
  BoxGuard again(&later);
  raise(kNoTable, "No database opened");
  ASSERT_EQ(later.seen.size(), 1u);
  EXPECT_EQ(later.seen[0].detail, "");
}

TEST(Raise, WithoutBoxAborts) {
  ASSERT_EQ(error_box(), nullptr);
  try {
    raise(kNoTable, "No database opened");
    FAIL() << "raise returned";
  } catch (const AbortRun& a) {
    EXPECT_EQ(a.error.code, 322);
    EXPECT_EQ(a.error.text, "No database opened");
    EXPECT_EQ(a.error.subject, "");
  }
}

TEST(Raise, IgnoredReturns) {
  RecordingBox box(true);
  BoxGuard guard(&box);
  EXPECT_EQ(error_box(), &box);
  EXPECT_NO_THROW(raise(kFieldOverflow, "numeric field overflow", "zscore"));
  ASSERT_EQ(box.seen.size(), 1u);
  EXPECT_EQ(box.seen[0].code, 205);
  EXPECT_EQ(box.seen[0].subject, "zscore");
}

TEST(Raise, AbortedThrowsTheError) {
  RecordingBox box(false);
  BoxGuard guard(&box);
  RunError e{kWriteError, "write error", "geo.dbf"};
  try {
    raise(e);
    FAIL() << "raise returned";
  } catch (const AbortRun& a) {
    EXPECT_EQ(a.error.code, 1013);
    EXPECT_EQ(a.error.message(), "Error 1013: write error (geo.dbf)");
  }
  EXPECT_EQ(box.seen.size(), 1u);
}

// Removing the box brings back the no-box rule: the error aborts without the old box seeing it.
TEST(Raise, BoxCanBeRemoved) {
  RecordingBox box(true);
  set_error_box(&box);
  set_error_box(nullptr);
  EXPECT_THROW(raise(kTypeMismatch, "data type mismatch"), AbortRun);
  EXPECT_TRUE(box.seen.empty());
}

}  // namespace
}  // namespace platform
