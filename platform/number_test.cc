#include "platform/number.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <cmath>
#include <limits>
#include <string>

namespace platform {
namespace {

struct RoundCase {
  double x;
  int d;
  double want;
};

TEST(RoundHalfAway, Table) {
  const RoundCase cases[] = {
      {52.3702157, 5, 52.37022},
      {0.0625, 3, 0.063},
      {-0.0625, 3, -0.063},
      {2.5, 0, 3.0},
      {-2.5, 0, -3.0},
      {3.5, 0, 4.0},
      {-3.5, 0, -4.0},
      {2.4, 0, 2.0},
      {-2.4, 0, -2.0},
      {2.6, 0, 3.0},
      {0.5, 0, 1.0},
      {-0.5, 0, -1.0},
      {1.25, 1, 1.3},
      {-1.25, 1, -1.3},
      {33.33333333, 3, 33.333},
      {66.66666667, 3, 66.667},
      {999.9995, 3, 1000.0},
      {7.5, 0, 8.0},          // vtop10 of 30 records at vperc 25
      {2.5, 0, 3.0},          // 10 records at vperc 25
      {0.7, 0, 1.0},          // 7 records at vperc 10
      {0.3, 0, 0.0},          // 3 records at vperc 10
      {1234.0, 2, 1234.0},
      {0.0, 3, 0.0},
      {1255.0, -1, 1260.0},   // negative d: tens
      {-1255.0, -1, -1260.0},
      {1249.0, -2, 1200.0},   // hundreds
      {1250.0, -2, 1300.0},
      {1e300, 5, 1e300},      // too large to scale: unchanged
      {4503599627370497.0, 0, 4503599627370497.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(round_half_away(c.x, c.d), c.want) << c.x << " at " << c.d;
  }
}

TEST(RoundHalfAway, BoundaryOfTheFraction) {
  // The literal 0.4999999999999999 itself does not exceed the threshold ...
  EXPECT_EQ(round_half_away(0.4999999999999999, 0), 0.0);
  EXPECT_EQ(round_half_away(-0.4999999999999999, 0), 0.0);
  EXPECT_EQ(round_half_away(10.4, 0), 10.0);
  // ... the largest double below 0.5 does.
  const double below_half = std::nextafter(0.5, 0.0);
  ASSERT_GT(below_half, 0.4999999999999999);
  EXPECT_EQ(round_half_away(below_half, 0), 1.0);
  EXPECT_EQ(round_half_away(-below_half, 0), -1.0);
  // A fraction just at the threshold when scaled stays down.
  EXPECT_EQ(round_half_away(0.49, 0), 0.0);
}

TEST(RoundHalfAway, NoNegativeZero) {
  const double cases[] = {-0.0001, -0.4, -0.0};
  for (double x : cases) {
    double r = round_half_away(x, x == -0.0001 ? 2 : 0);
    EXPECT_EQ(r, 0.0);
    EXPECT_FALSE(std::signbit(r)) << x;
  }
}

TEST(RoundHalfAway, NotFiniteUnchanged) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(round_half_away(inf, 2), inf);
  EXPECT_EQ(round_half_away(-inf, 2), -inf);
  EXPECT_TRUE(std::isnan(round_half_away(std::nan(""), 2)));
  EXPECT_EQ(round_half_away(1.5, 400), 1.5);
  EXPECT_EQ(round_half_away(1e200, -400), 0.0);
}

struct DecCase {
  const char* what;
  Number got;
  double v;
  int dec;
};

TEST(NumberOps, DecimalsRules) {
  const Number a(1.25, 2), b(3.5, 1), i(4, 0), f(12.5, 1, 6);
  const DecCase cases[] = {
      {"sum: larger", a + b, 4.75, 2},
      {"sum of wholes", i + i, 8, 0},
      {"difference: larger", b - a, 2.25, 2},
      {"product: sum", a * b, 4.375, 3},
      {"product of wholes", i * i, 16, 0},
      {"quotient: 2", i / Number(3), 4.0 / 3.0, 2},
      {"quotient of exact", Number(10, 0) / Number(4, 0), 2.5, 2},
      {"division by zero", a / Number(0), 0, 2},
      {"division of 0 by 0", Number(0) / Number(0), 0, 2},
      {"negation keeps", -a, -1.25, 2},
      {"abs keeps", num_abs(Number(-1.25, 2)), 1.25, 2},
      {"log: 2", num_log(Number(10)), std::log(10.0), 2},
      {"log of 0", num_log(Number(0)), 0, 2},
      {"log of negative", num_log(Number(-3, 1)), 0, 2},
      {"sqrt: 2", num_sqrt(Number(2)), std::sqrt(2.0), 2},
      {"sqrt of 0", num_sqrt(Number(0)), 0, 2},
      {"sqrt of negative", num_sqrt(Number(-4)), 0, 2},
      {"round: d", num_round(Number(2.345, 3), 2), 2.35, 2},
      {"round: 0", num_round(Number(2.5, 1), 0), 3, 0},
      {"round: negative d gives 0 decimals", num_round(Number(1255), -1), 1260, 0},
      {"field value in a sum", f + i, 16.5, 1},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(c.got.v, c.v) << c.what;
    EXPECT_EQ(c.got.dec, c.dec) << c.what;
  }
}

TEST(NumberOps, ArithmeticNeverRounds) {
  Number third = Number(1) / Number(3);
  EXPECT_EQ(third.v, 1.0 / 3.0);
  Number p = Number(0.1, 1) + Number(0.2, 1);
  EXPECT_EQ(p.v, 0.1 + 0.2);
}

TEST(NumberOps, Widths) {
  const Number f(12.5, 1, 6);
  EXPECT_EQ((f + f).width, Number::kNoWidth);
  EXPECT_EQ((f - f).width, Number::kNoWidth);
  EXPECT_EQ((f * f).width, Number::kNoWidth);
  EXPECT_EQ((f / f).width, Number::kNoWidth);
  EXPECT_EQ((-f).width, 6);  // negation keeps the width
  EXPECT_EQ(num_abs(f).width, Number::kNoWidth);
  EXPECT_EQ(num_round(f, 0).width, Number::kNoWidth);
  EXPECT_EQ(num_log(f).width, Number::kNoWidth);
  EXPECT_EQ(num_sqrt(f).width, Number::kNoWidth);
}

TEST(NumberOps, ProductDecimalsSaturate) {
  Number big(1.0, 400);
  EXPECT_EQ((big * big).dec, 500);
  Number huge(1.0, std::numeric_limits<int>::max());
  EXPECT_EQ((huge * huge).dec, 500);
}

TEST(NumberOps, Comparisons) {
  EXPECT_TRUE(Number(1.0, 0) == Number(1.0, 3));
  EXPECT_TRUE(Number(1.96) < Number(std::nextafter(1.96, 2.0)));
  EXPECT_TRUE(Number(2) >= Number(2));
  EXPECT_TRUE(Number(2) != Number(3));
}

struct StrCase {
  Number n;
  int args;  // 1, 2 or 3
  int w;
  int d;
  const char* want;
};

TEST(Str, Table) {
  const StrCase cases[] = {
      // One argument: own width (10 if none) and decimals.
      {Number(5), 1, 0, 0, "         5"},
      {Number(2.5, 1), 1, 0, 0, "       2.5"},
      {Number(1) / Number(3), 1, 0, 0, "      0.33"},
      {num_log(Number(11)), 1, 0, 0, "      2.40"},   // ln(10 + 1)
      {num_log(Number(2)), 1, 0, 0, "      0.69"},
      {num_log(Number(5)), 1, 0, 0, "      1.61"},
      {Number(52.3702157, 5, 10), 1, 0, 0, "  52.37022"},
      {Number(40, 0, 6), 1, 0, 0, "    40"},
      {Number(7.875, 3, 7), 1, 0, 0, "  7.875"},
      {Number(0.0625, 3), 1, 0, 0, "     0.063"},
      {Number(-2.5, 0), 1, 0, 0, "        -3"},
      {Number(-0.0001, 2), 1, 0, 0, "      0.00"},  // -0 prints as 0
      {Number(-0.0), 1, 0, 0, "         0"},
      {Number(-0.004, 2), 1, 0, 0, "      0.00"},
      {Number(-0.005, 2), 1, 0, 0, "     -0.01"},
      // A longer text is returned whole, never asterisks.
      {Number(12345678901.0, 0), 1, 0, 0, "12345678901"},
      {Number(123456.789, 3, 6), 1, 0, 0, "123456.789"},
      {Number(-123456789.25, 2), 1, 0, 0, "-123456789.25"},
      // A width below 1 counts as none.
      {Number(7, 0, 0), 1, 0, 0, "         7"},
      // Two arguments: width w, 0 decimals.
      {Number(2.5, 1), 2, 5, 0, "    3"},
      {Number(-2.5, 1), 2, 5, 0, "   -3"},
      {Number(2.4, 1), 2, 1, 0, "2"},
      {Number(123456), 2, 6, 0, "123456"},
      {Number(1234567), 2, 6, 0, "******"},
      {Number(-12345), 2, 5, 0, "*****"},
      {Number(-0.4), 2, 3, 0, "  0"},
      // Three arguments: width w, d decimals.
      {Number(7.875, 3), 3, 5, 1, "  7.9"},
      {Number(18.5, 1), 3, 5, 1, " 18.5"},
      {Number(999.94, 2), 3, 5, 1, "999.9"},
      {Number(999.95, 2), 3, 5, 1, "*****"},
      {Number(-99.94, 2), 3, 5, 1, "-99.9"},
      {Number(-99.95, 2), 3, 5, 1, "*****"},
      {Number(-0.0001), 3, 10, 2, "      0.00"},
      {Number(52.3702157), 3, 10, 5, "  52.37022"},
      {Number(1.5), 3, 3, 5, "***"},
      {Number(3.14159), 3, 6, -2, "     3"},  // negative d counts as 0
      // Widths below 1: nothing fits, no asterisks to give.
      {Number(5), 2, 0, 0, ""},
      {Number(5), 3, -3, 1, ""},
  };
  for (const auto& c : cases) {
    std::string got = c.args == 1 ? str(c.n) : c.args == 2 ? str(c.n, c.w) : str(c.n, c.w, c.d);
    EXPECT_EQ(got, c.want) << c.n.v << " args " << c.args << " w " << c.w << " d " << c.d;
  }
}

TEST(Str, WidthAbove500CountsAs500) {
  EXPECT_EQ(str(Number(1), 501), std::string(499, ' ') + "1");
  EXPECT_EQ(str(Number(1), 100000, 2), std::string(496, ' ') + "1.00");
  EXPECT_EQ(str(Number(1e300), 600), std::string(199, ' ') + str(Number(1e300)));
  EXPECT_EQ(str(Number(1e300), 600, 250), std::string(500, '*'));  // 552 characters
  EXPECT_EQ(str(Number(2, 0, 900)), std::string(499, ' ') + "2");
}

TEST(Str, HugeValuesAndNotFinite) {
  std::string s = str(Number(1e300));
  EXPECT_EQ(s.size(), 301u);
  EXPECT_EQ(s[0], '1');
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(str(Number(inf)), "**********");
  EXPECT_EQ(str(Number(-inf, 2, 6)), "******");
  EXPECT_EQ(str(Number(inf), 4, 1), "****");
}

TEST(Str, HugeDecimals) {
  std::string s = str(Number(0.5, 100000));
  EXPECT_EQ(s.size(), 502u);  // "0." and 500 decimals
  EXPECT_EQ(s.substr(0, 3), "0.5");
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Number text must equal printing the rounded double, for every magnitude and
// decimals the run uses; checked against printf on random values.
TEST(NumberTextRandom, AgreesWithPrintfOfTheRoundedValue) {
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> mag(-12.0, 12.0);
  for (int i = 0; i < 200000; ++i) {
    double x = std::pow(10.0, mag(rng)) * ((rng() & 1) ? -1 : 1);
    if (i % 7 == 0) x = std::round(x * 1000) / 1000;  // many exact halves and ties
    int d = static_cast<int>(rng() % 8);
    double r = round_half_away(x, d);
    if (r == 0.0) r = 0.0;
    char buf[600];
    std::snprintf(buf, sizeof buf, "%.*f", d, r);
    std::string want = buf;
    if (want[0] == '-' && want.find_first_not_of("-0.") == std::string::npos) want.erase(0, 1);
    std::string got = alltrim(str(Number(x, d), 40, d));
    if (want.size() > 40) continue;
    ASSERT_EQ(got, want) << x << " at " << d;
  }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// The values the fast texts are checked on: random doubles over many
// magnitudes, exact halves and values a hair either side of the rounding
// rule's threshold at every decimals, values at the edge of each width,
// zeros of both signs, huge values and values that are not finite.
std::vector<double> fast_text_values() {
  std::vector<double> v;
  std::mt19937_64 rng(20240607);
  std::uniform_real_distribution<double> mag(-20.0, 20.0);
  for (int i = 0; i < 6000; ++i) v.push_back(std::pow(10.0, mag(rng)) * ((rng() & 1) ? -1 : 1));
  for (int d = 0; d <= 16; ++d) {
    double scale = std::pow(10.0, d);
    for (double whole : {0.0, 1.0, 2.0, 7.0, 99.0, 12345.0, 999999.0, 123456789012.0}) {
      for (double frac : {0.5, 0.4999999999999999, 0.49999999999999994, 0.5000000000000001, 0.25, 0.75}) {
        v.push_back((whole + frac) / scale);
        v.push_back(-(whole + frac) / scale);
      }
    }
    for (int digits = 1; digits <= 20; ++digits) {
      double top = std::pow(10.0, digits);  // the first value needing one more digit
      for (double x : {top, top - 0.5, top - 1.0, std::nextafter(top - 0.5, 0.0), std::nextafter(top - 0.5, 1e300)}) {
        v.push_back(x / scale);
        v.push_back(-x / scale);
      }
    }
  }
  for (double x : {0.0, -0.0, 1e15, 1e15 - 1, 999999999999999.5, 4503599627370496.0, 1e300, -1e300, 5e-324,
                   std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()}) {
    v.push_back(x);
  }
  return v;
}

// The rounded value as printf prints it, right-aligned in w, asterisks when
// wider: what str(n, w, d) must give for a finite value.
std::string printed(double x, int w, int d) {
  double r = round_half_away(x, d);
  if (r == 0.0) r = 0.0;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", d, r);
  std::string s = buf;
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  if (static_cast<int>(s.size()) > w) return std::string(static_cast<size_t>(w), '*');
  return std::string(static_cast<size_t>(w) - s.size(), ' ') + s;
}

// Written into a buffer, str(n, w, d) is the same bytes as str() for every
// value it takes, and it takes every value within its limits that str()
// prints without asterisks; the rest is left to str().
TEST(StrInto, SameBytesAsStr) {
  for (double x : fast_text_values()) {
    for (int w = 1; w <= 20; ++w) {
      for (int d = 0; d <= 15; ++d) {
        std::string want = str(Number(x), w, d);
        if (std::isfinite(x)) {
          ASSERT_EQ(want, printed(x, w, d)) << x << " w " << w << " d " << d;
        }
        char out[24];
        std::memset(out, '#', sizeof out);
        bool fast = str_into(x, w, d, out);
        if (fast) {
          ASSERT_EQ(std::string(out, static_cast<size_t>(w)), want) << x << " w " << w << " d " << d;
          ASSERT_EQ(out[w], '#') << "wrote past the width";
        } else if (std::isfinite(x) && std::fabs(x * std::pow(10.0, d)) < 1e15) {
          ASSERT_NE(want.find('*'), std::string::npos) << x << " w " << w << " d " << d << " fits: " << want;
        }
      }
    }
  }
}

TEST(StrInto, OutsideItsLimitsLeavesItToStr) {
  char out[600];
  EXPECT_FALSE(str_into(1.5, 0, 0, out));     // no width
  EXPECT_FALSE(str_into(1.5, 501, 0, out));   // widths above 500 count as 500 in str()
  EXPECT_FALSE(str_into(1.5, 10, 16, out));   // decimals past the exact form
  EXPECT_FALSE(str_into(1.5, 10, -1, out));   // negative decimals
  EXPECT_FALSE(str_into(1e15, 20, 0, out));   // from 10^15 on: printf's digits
  EXPECT_FALSE(str_into(1234.5, 5, 1, out));  // too wide: asterisks are str()'s
  for (int w : {39, 40, 41, 60, 255, 500}) {  // wider than the digits' buffer
    for (double x : {1.5, -123456.789, 0.0}) {
      ASSERT_TRUE(str_into(x, w, 3, out));
      EXPECT_EQ(std::string(out, static_cast<size_t>(w)), str(Number(x), w, 3)) << w;
    }
  }
  EXPECT_TRUE(str_into(-0.0, 3, 1, out));
  EXPECT_EQ(std::string(out, 3), "0.0");
  EXPECT_TRUE(str_into(-0.04, 4, 1, out));   // rounds to zero: no sign
  EXPECT_EQ(std::string(out, 4), " 0.0");
  EXPECT_TRUE(str_into(-0.05, 4, 1, out));
  EXPECT_EQ(std::string(out, 4), "-0.1");
  EXPECT_TRUE(str_into(0.49999999999999994, 2, 0, out));  // past the threshold: up
  EXPECT_EQ(std::string(out, 2), " 1");
  EXPECT_TRUE(str_into(2.4999999999999996, 2, 0, out));   // short of it: down
  EXPECT_EQ(std::string(out, 2), " 2");
}

// Appended without their leading blanks, the texts of str(n) and
// str(n, w, d) are the same as str()'s without blanks either side,
// asterisks included.
TEST(AppendStr, SameTextAsStrTrimmed) {
  auto trimmed = [](const std::string& s) { return alltrim(s); };
  for (double x : fast_text_values()) {
    for (int d : {0, 1, 2, 3, 5, 9, 10, 15, 16, 40}) {
      for (int width : {Number::kNoWidth, 0, 1, 6, 10}) {
        Number n(x, d, width);
        std::string got = "<";
        append_str(got, n);
        ASSERT_EQ(got, "<" + trimmed(str(n))) << x << " d " << d << " width " << width;
      }
      for (int w : {-1, 0, 1, 5, 7, 10, 20, 501}) {
        Number n(x, 7);
        std::string got = "<";
        append_str(got, n, w, d);
        ASSERT_EQ(got, "<" + trimmed(str(n, w, d))) << x << " w " << w << " d " << d;
      }
    }
  }
}

}  // namespace
}  // namespace platform
