#include "platform/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace platform {
namespace {

using std::string;

struct Case1 {
  string in;
  string want;
};

TEST(Trim, Text) {
  const Case1 l[] = {{"", ""}, {"   ", ""}, {"  a b  ", "a b  "}, {"\tx", "\tx"}, {"x", "x"}};
  for (const auto& c : l) EXPECT_EQ(ltrim(c.in), c.want) << "ltrim [" << c.in << "]";
  // Long runs of blanks are skipped eight at a time: runs of 7, 8, 9 and 16.
  const Case1 t[] = {{"", ""}, {"   ", ""}, {"  a b  ", "  a b"}, {"x\r\n", "x\r\n"}, {"x \t", "x \t"},
                     {string("x\0 ", 3), string("x\0", 2)}, {string(16, ' '), ""},
                     {"ab" + string(7, ' '), "ab"}, {"a" + string(8, ' '), "a"},
                     {"a b" + string(9, ' '), "a b"}, {"x" + string(7, ' ') + "y" + string(16, ' '), "x       y"}};
  for (const auto& c : t) {
    EXPECT_EQ(trim(c.in), c.want) << "trim [" << c.in << "]";
    EXPECT_EQ(trim_view(c.in), c.want) << "trim_view [" << c.in << "]";
  }
  const Case1 a[] = {{"", ""}, {"   ", ""}, {"  a b  ", "a b"}, {"\ta\t", "\ta\t"}};
  for (const auto& c : a) EXPECT_EQ(alltrim(c.in), c.want) << "alltrim [" << c.in << "]";
}

TEST(Trim, NumberUsesOneArgumentStr) {
  EXPECT_EQ(ltrim(Number(5)), "5");
  EXPECT_EQ(ltrim(num_log(Number(11))), "2.40");
  EXPECT_EQ(ltrim(Number(52.3702157, 5, 10)), "52.37022");
  EXPECT_EQ(trim(Number(5)), "         5");
  EXPECT_EQ(ltrim(Number(-0.0001, 2)), "0.00");
  EXPECT_EQ(ltrim(Number(12345678901.0)), "12345678901");  // never asterisks
}

struct SubstrCase {
  string s;
  long i;
  long n;
  string want;
};

// A word at a time, the last word overlapping: the same count as going byte
// by byte, for every length and every place of the first other byte
// (a digit, a tab, a NUL, a byte above 127), and for blanks alone.
TEST(LeadingBlanks, AsByteByByte) {
  auto by_bytes = [](std::string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return i;
  };
  for (size_t n = 0; n <= 40; ++n) {
    std::string all(n, ' ');
    EXPECT_EQ(leading_blanks(all), n);
    for (size_t at = 0; at < n; ++at) {
      for (char c : {'7', '\t', '\0', '\xA0', '-'}) {
        std::string s = all;
        s[at] = c;
        for (size_t k = at + 1; k < n; k += 3) s[k] = 'x';  // what follows does not count
        ASSERT_EQ(leading_blanks(s), by_bytes(s)) << n << " " << at;
        // A view into a longer text ends where it ends.
        std::string longer = s + "9999";
        ASSERT_EQ(leading_blanks(std::string_view(longer).substr(0, n)), by_bytes(s)) << n << " " << at;
      }
    }
    std::string blanks_then_more = all + "12";
    ASSERT_EQ(leading_blanks(std::string_view(blanks_then_more).substr(0, n)), n);
  }
}

// From the end a word at a time, the first word overlapping: the same
// length as going byte by byte, for every length and every place of the
// last other byte, and for blanks alone.
TEST(TrimmedLen, AsByteByByte) {
  auto by_bytes = [](std::string_view s) {
    size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return n;
  };
  for (size_t n = 0; n <= 40; ++n) {
    std::string all(n, ' ');
    EXPECT_EQ(trimmed_len(all), 0u);
    EXPECT_EQ(trim_view(all), "");
    for (size_t at = 0; at < n; ++at) {
      for (char c : {'7', '\t', '\0', '\xA0', 'a'}) {
        std::string s = all;
        s[at] = c;
        for (size_t k = at; k > 0; k -= std::min<size_t>(k, 3)) s[k - 1] = 'x';  // what comes before does not count
        ASSERT_EQ(trimmed_len(s), by_bytes(s)) << n << " " << at;
        std::string longer = "9999" + s;  // a view that begins inside a longer text
        ASSERT_EQ(trimmed_len(std::string_view(longer).substr(4)), by_bytes(s)) << n << " " << at;
        ASSERT_EQ(trim_view(s), std::string_view(s).substr(0, by_bytes(s)));
      }
    }
  }
}

TEST(Substr, Table) {
  const SubstrCase cases[] = {
      {"abcdef", 1, -1, "abcdef"}, {"abcdef", 3, -1, "cdef"}, {"abcdef", 3, 2, "cd"},
      {"abcdef", 6, 1, "f"},       {"abcdef", 6, 9, "f"},     {"abcdef", 7, -1, ""},
      {"abcdef", 7, 1, ""},        {"abcdef", 100, 3, ""},    {"abcdef", 2, 0, ""},
      {"abcdef", 0, 2, "ab"},      {"abcdef", -5, 3, "abc"},  {"", 1, 1, ""},
      {"", 1, -1, ""},             {"ab", 1, 1000000, "ab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(substr(c.s, c.i, c.n), c.want) << c.s << " " << c.i << " " << c.n;
  }
  EXPECT_EQ(substr("abcdef", 4), "def");  // n omitted: to the end
}

struct AtCase {
  string needle;
  string s;
  long want;
};

TEST(At, Table) {
  const AtCase cases[] = {
      {"c", "abcabc", 3}, {"abc", "abcabc", 1}, {"ca", "abcabc", 3}, {"x", "abc", 0},
      {"", "abc", 0},     {"", "", 0},          {"abcd", "abc", 0},  {",", "a,b", 2},
      {string("\0", 1), string("a\0b", 3), 2},
  };
  for (const auto& c : cases) EXPECT_EQ(at(c.needle, c.s), c.want) << c.needle << " in " << c.s;
}

struct StrtranCase {
  string s, from, to, want;
};

TEST(Strtran, Table) {
  const string cr = "\r", lf = "\n";
  const StrtranCase cases[] = {
      {"a,b,c", ",", ";", "a;b;c"},
      {"a\nb\n", lf, cr + lf, "a\r\nb\r\n"},
      {"a\r\nb", lf, cr + lf, "a\r\r\nb"},
      // No rescanning: the text made by a replacement is not searched again.
      {"\r\r", cr + cr, cr, "\r"},
      {"\r\r\r", cr + cr, cr, "\r\r"},
      {"\r\r\r\r", cr + cr, cr, "\r\r"},
      {"\r\r\r\r\r", cr + cr, cr, "\r\r\r"},
      {"aaa", "a", "aa", "aaaaaa"},
      {"aaaa", "aa", "a", "aa"},
      {"abab", "ab", "", ""},
      {"x\r\ny\nz", cr + lf, "", "xy\nz"},
      {"a\x1a" "b", "\x1a", "", "ab"},
      {"abc", "", "x", "abc"},
      {"", "a", "b", ""},
      {"abc", "abcd", "x", "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(strtran(c.s, c.from, c.to), c.want);
}

TEST(Strtran, GeoBufferSteps) {
  // The geocoder file rewrite: LF -> CR LF, then CR CR -> CR.
  string buffer = "a\r\nb\nc\r\r\nd";
  buffer = strtran(buffer, chr(10), chr(13) + chr(10));
  EXPECT_EQ(buffer, "a\r\r\nb\r\nc\r\r\r\nd");
  buffer = strtran(buffer, chr(13) + chr(13), chr(13));
  EXPECT_EQ(buffer, "a\r\nb\r\nc\r\r\nd");
}

TEST(Lower, OnlyAsciiLetters) {
  EXPECT_EQ(lower("AbC-XYZ 09 @[`{"), "abc-xyz 09 @[`{");
  EXPECT_EQ(lower("\xC4\xD6"), "\xC4\xD6");  // bytes above 127 unchanged
  EXPECT_EQ(lower("INV"), "inv");
  EXPECT_EQ(lower(""), "");
}

TEST(AscChr, Table) {
  EXPECT_EQ(asc(""), 0);
  EXPECT_EQ(asc("A"), 65);
  EXPECT_EQ(asc("\xFF"), 255);
  EXPECT_EQ(asc("\x80z"), 128);
  EXPECT_EQ(asc(string("\0a", 2)), 0);
  EXPECT_EQ(chr(10), "\n");
  EXPECT_EQ(chr(13), "\r");
  EXPECT_EQ(chr(26), "\x1a");
  EXPECT_EQ(chr(0), string(1, '\0'));
  EXPECT_EQ(chr(255), "\xFF");
  EXPECT_EQ(chr(256 + 65), "A");
  EXPECT_EQ(chr(-1), "\xFF");
  for (int i = 0; i < 256; ++i) EXPECT_EQ(asc(chr(i)), i);
}

TEST(SpaceLen, Table) {
  EXPECT_EQ(space(0), "");
  EXPECT_EQ(space(-3), "");
  EXPECT_EQ(space(3), "   ");
  EXPECT_EQ(space(512).size(), 512u);
  EXPECT_EQ(len(""), 0);
  EXPECT_EQ(len(string("a\0b", 3)), 3);
  EXPECT_EQ(len(space(100)), 100);
}

struct ValCase {
  string s;
  double v;
  int dec;
};

TEST(Val, Table) {
  const ValCase cases[] = {
      {"", 0, 0},
      {"abc", 0, 0},
      {"12", 12, 0},
      {"  12", 12, 0},
      {"12abc", 12, 0},
      {"52.3702157", 52.3702157, 7},
      {"  -3.25xyz", -3.25, 2},
      {"+4.5", 4.5, 1},
      {"1.2.3", 1.2, 1},
      {"5.", 5, 0},
      {".5", 0.5, 1},
      {"-.25", -0.25, 2},
      {"-", 0, 0},
      {".", 0, 0},
      {"-.", 0, 0},
      {"- 5", 0, 0},
      {"\t5", 0, 0},
      {"1 2", 1, 0},
      {"1e5", 1, 0},
      {"0.000", 0, 3},
      {"-0", 0, 0},
      {"007", 7, 0},
      {"51.44164,5.46972", 51.44164, 5},
  };
  for (const auto& c : cases) {
    Number n = val(c.s);
    EXPECT_EQ(n.v, c.v) << "[" << c.s << "]";
    EXPECT_EQ(n.dec, c.dec) << "[" << c.s << "]";
    EXPECT_EQ(n.width, Number::kNoWidth) << "[" << c.s << "]";
  }
  EXPECT_FALSE(std::signbit(val("-0").v));
  EXPECT_FALSE(std::signbit(val("-0.00").v));
}

TEST(Val, Extremes) {
  EXPECT_EQ(val(string(400, '9')).v, HUGE_VAL);
  EXPECT_EQ(val("-" + string(400, '9')).v, -HUGE_VAL);
  EXPECT_EQ(val("0." + string(400, '0') + "1").v, 0.0);
  EXPECT_EQ(val("0." + string(600, '1')).dec, 500);
}

struct EqCase {
  string left, right;
  bool eq, exact;
};

TEST(TextCompare, Table) {
  const EqCase cases[] = {
      {"abc", "abc", true, true},
      {"abcdef", "abc", true, false},  // the right text is a prefix
      {"abc", "abcdef", false, false},
      {"abc", "", true, false},        // an empty right text always matches
      {"", "", true, true},
      {"", "a", false, false},
      {"abc ", "abc", true, false},
      {"abc", "abc ", false, false},
      {"Abc", "abc", false, false},    // bytes, no case folding
      {"inv", "inv", true, true},
      {"\xE4x", "\xE4", true, false},
      {string("a\0b", 3), string("a\0", 2), true, false},
      {string("a\0b", 3), "a", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_eq(c.left, c.right), c.eq) << "[" << c.left << "] = [" << c.right << "]";
    EXPECT_EQ(text_exact(c.left, c.right), c.exact) << "[" << c.left << "] == [" << c.right << "]";
  }
}

}  // namespace
}  // namespace platform
