// Number arithmetic, rounding and Number text.
//
// Choices left open by the header, made here:
//   - Decimals never exceed kMaxDecimals (500, like widths): a product of
//     many decimals saturates instead of overflowing the int.
//   - str(n, w[, d]) with w < 1 gives "" (the text never fits, and w
//     asterisks are none); d < 0 counts as 0 (a text has no negative
//     decimals). In one-argument str a width below 1 counts as none (10) and
//     negative decimals as 0.
//   - A value that is not finite (an overflow such as 1e308 * 10) prints as
//     asterisks over the width; the operations here never make a NaN.
#include "platform/number.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

constexpr int kMaxDecimals = 500;
constexpr int kMaxWidth = 500;
constexpr int kDefaultWidth = 10;
constexpr int kQuotientDecimals = 2;  // the decimals setting
// 2^52: from here on a double holds no fraction.
constexpr double kNoFraction = 4503599627370496.0;

int clamp_dec(long d) { return static_cast<int>(std::clamp<long>(d, 0, kMaxDecimals)); }

// The value rounded half away from zero to d decimals (0 to 15) and printed
// with them, written backwards so that it ends at end (at most 33 bytes
// before it): where it begins. nullptr when |x| * 10^d is not below 10^15
// (or x is not finite): only below it is this known to be exactly what
// printing the rounded double gives. The rounding is round_half_away's.
//
// Why it is exact: the rounded whole number w is below 10^15; printing
// w / 10^d with d decimals picks the integer nearest (w / 10^d) * 10^d,
// which lies within w * 2^-53 < 0.12 of w, so the digits are w's.
char* digits_ending_at(char* end, double x, int d) {
  static const double kScale[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  double m = std::fabs(x * kScale[d]);
  if (!(m < 1e15)) return nullptr;
  double whole = std::floor(m);
  if (m - whole > 0.4999999999999999) whole += 1.0;
  // Two digits at a time from the right: the decimals, the point, then the
  // whole part, at least one digit ("0.05").
  static const char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  unsigned long long digits = static_cast<unsigned long long>(whole);
  char* p = end;
  int left = d;
  for (; left >= 2; left -= 2, digits /= 100) std::memcpy(p -= 2, kPairs + 2 * (digits % 100), 2);
  if (left == 1) {
    *--p = static_cast<char>('0' + digits % 10);
    digits /= 10;
  }
  if (d > 0) *--p = '.';
  for (; digits >= 100; digits /= 100) std::memcpy(p -= 2, kPairs + 2 * (digits % 100), 2);
  if (digits >= 10) {
    std::memcpy(p -= 2, kPairs + 2 * digits, 2);
  } else {
    *--p = static_cast<char>('0' + digits);
  }
  if (x < 0 && whole != 0.0) *--p = '-';
  return p;
}

constexpr int kDigitsRoom = 40;
constexpr int kMaxFastDecimals = 15;

// The value rounded half away from zero to d decimals and printed with them,
// without padding; "" when the value is not finite.
std::string plain_text(double x, int d) {
  if (!std::isfinite(x)) return std::string();
  d = std::clamp(d, 0, kMaxDecimals);
  if (d <= 9) {
    // The common case without printf.
    char buf[kDigitsRoom];
    char* end = buf + sizeof buf;
    if (char* p = digits_ending_at(end, x, d)) return std::string(p, end);
  }
  double r = round_half_away(x, d);
  if (r == 0.0) r = 0.0;  // -0 prints as 0
  // At most 309 digits before the point, the sign, the point, 500 decimals.
  char buf[1024];
  int n = std::snprintf(buf, sizeof buf, "%.*f", d, r);
  if (n < 0 || n >= static_cast<int>(sizeof buf)) return std::string();
  std::string s(buf, static_cast<size_t>(n));
  // A value that rounds to zero can still print as "-0.00" when the rounded
  // double is a tiny negative; print it without the sign.
  if (!s.empty() && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

std::string pad_left(const std::string& s, int w) {
  if (static_cast<int>(s.size()) >= w) return s;
  return std::string(static_cast<size_t>(w) - s.size(), ' ') + s;
}

}  // namespace

Number operator+(const Number& a, const Number& b) {
  return Number(a.v + b.v, std::max(a.dec, b.dec));
}

Number operator-(const Number& a, const Number& b) {
  return Number(a.v - b.v, std::max(a.dec, b.dec));
}

Number operator*(const Number& a, const Number& b) {
  return Number(a.v * b.v, clamp_dec(static_cast<long>(a.dec) + b.dec));
}

Number operator/(const Number& a, const Number& b) {
  if (b.v == 0.0) return Number(0.0, kQuotientDecimals);
  return Number(a.v / b.v, kQuotientDecimals);
}

Number operator-(const Number& a) { return Number(-a.v, a.dec, a.width); }

Number num_abs(const Number& n) { return Number(std::fabs(n.v), n.dec); }

Number num_log(const Number& n) {
  if (!(n.v > 0.0)) return Number(0.0, kQuotientDecimals);
  return Number(std::log(n.v), kQuotientDecimals);
}

Number num_sqrt(const Number& n) {
  if (!(n.v >= 0.0)) return Number(0.0, kQuotientDecimals);
  return Number(std::sqrt(n.v), kQuotientDecimals);  // sqrt(-0) is -0; prints as 0
}

Number num_round(const Number& n, int d) { return Number(round_half_away(n.v, d), clamp_dec(d)); }

double round_half_away(double x, int d) {
  if (!std::isfinite(x)) return x;
  // 10^d beyond the doubles: so far right of the point a double has nothing
  // left to round; so far left of it every double rounds to 0.
  if (d > 308) return x;
  if (d < -308) return 0.0;
  const double scale = std::pow(10.0, std::abs(d));
  const double s = d >= 0 ? x * scale : x / scale;
  if (!std::isfinite(s)) return x;  // too large to scale: no fraction to cut
  double m = std::fabs(s);
  if (m >= kNoFraction) return x;   // already whole at this scale
  double whole = std::floor(m);
  if (m - whole > 0.4999999999999999) whole += 1.0;
  if (whole == 0.0) return 0.0;     // no -0
  const double r = x < 0 ? -whole : whole;
  return d >= 0 ? r / scale : r * scale;
}

std::string str(const Number& n) {
  int w = n.width < 1 ? kDefaultWidth : std::min(n.width, kMaxWidth);
  int d = clamp_dec(n.dec);
  if (!std::isfinite(n.v)) return std::string(static_cast<size_t>(w), '*');
  return pad_left(plain_text(n.v, d), w);
}

std::string str(const Number& n, int w) { return str(n, w, 0); }

std::string str(const Number& n, int w, int d) {
  if (w < 1) return std::string();
  w = std::min(w, kMaxWidth);
  d = clamp_dec(d);
  std::string s = plain_text(n.v, d);
  if (s.empty() || static_cast<int>(s.size()) > w) return std::string(static_cast<size_t>(w), '*');
  return pad_left(s, w);
}

bool str_into(double v, int w, int d, char* out) {
  if (w < 1 || w > kMaxWidth || d < 0 || d > kMaxFastDecimals) return false;
  char buf[kDigitsRoom];
  std::memset(buf, ' ', sizeof buf);  // the padding of a width up to the buffer's
  char* end = buf + sizeof buf;
  char* p = digits_ending_at(end, v, d);
  if (p == nullptr || end - p > w) return false;
  if (w <= kDigitsRoom) {
    std::memcpy(out, end - w, static_cast<size_t>(w));
    return true;
  }
  size_t len = static_cast<size_t>(end - p);
  std::memset(out, ' ', static_cast<size_t>(w) - len);
  std::memcpy(out + (w - len), p, len);
  return true;
}

namespace {

void append_without_leading_blanks(std::string& to, const std::string& s) {
  size_t first = s.find_first_not_of(' ');
  if (first != std::string::npos) to.append(s, first, std::string::npos);
}

}  // namespace

void append_str(std::string& to, const Number& n) {
  int d = clamp_dec(n.dec);
  if (d <= kMaxFastDecimals) {
    char buf[kDigitsRoom];
    char* end = buf + sizeof buf;
    // str(n) pads a text shorter than its width and returns a longer one
    // whole: either way the digits are what is left without the blanks.
    if (char* p = digits_ending_at(end, n.v, d)) return void(to.append(p, end));
  }
  append_without_leading_blanks(to, str(n));
}

void append_str(std::string& to, const Number& n, int w, int d) {
  if (w >= 1 && w <= kMaxWidth && d >= 0 && d <= kMaxFastDecimals) {
    char buf[kDigitsRoom];
    char* end = buf + sizeof buf;
    char* p = digits_ending_at(end, n.v, d);
    if (p != nullptr && end - p <= w) return void(to.append(p, end));
  }
  append_without_leading_blanks(to, str(n, w, d));
}

}  // namespace platform
