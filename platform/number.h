// Number: the run's numeric value. A double that carries a display width
// (or none) and a count of decimals. Arithmetic never rounds the double; the
// decimals only matter when the number is printed (str) or stored in a field.
#pragma once

#include <string>

namespace platform {

struct Number {
  static constexpr int kNoWidth = -1;

  double v = 0.0;
  int width = kNoWidth;  // a field's width when read from a field
  int dec = 0;

  Number() = default;
  Number(double value, int decimals = 0, int w = kNoWidth) : v(value), width(w), dec(decimals) {}
};

// Sums and differences take the larger decimals, products the sum, quotients
// the decimals setting (2). Results never carry a width. Division by zero is 0.
Number operator+(const Number& a, const Number& b);
Number operator-(const Number& a, const Number& b);
Number operator*(const Number& a, const Number& b);
Number operator/(const Number& a, const Number& b);
Number operator-(const Number& a);  // keeps decimals and width

inline bool operator==(const Number& a, const Number& b) { return a.v == b.v; }
inline bool operator!=(const Number& a, const Number& b) { return a.v != b.v; }
inline bool operator<(const Number& a, const Number& b) { return a.v < b.v; }
inline bool operator<=(const Number& a, const Number& b) { return a.v <= b.v; }
inline bool operator>(const Number& a, const Number& b) { return a.v > b.v; }
inline bool operator>=(const Number& a, const Number& b) { return a.v >= b.v; }

Number num_abs(const Number& n);        // keeps decimals
Number num_log(const Number& n);        // natural log; n <= 0 gives 0; 2 decimals
Number num_sqrt(const Number& n);       // n < 0 gives 0; 2 decimals
Number num_round(const Number& n, int d);  // d decimals (at least 0)

// The rounding rule: scale by 10^d, add one unit away from zero when the
// fractional part of the magnitude exceeds 0.4999999999999999, cut the
// fraction, scale back. Negative d rounds to tens, hundreds, ...
double round_half_away(double x, int d);

// Number text. One argument: the value's width (10 if none) and decimals; a
// longer text is returned whole. With w: w columns (more than 500 count as
// 500), 0 decimals unless d is given; a text wider than w is w asterisks.
// -0 prints as 0.
std::string str(const Number& n);
std::string str(const Number& n, int w);
std::string str(const Number& n, int w, int d);

// The same texts without building them, for the hot paths; where the common
// form does not apply they fall back to str(), which stays the rule.
// str(n, w, d) with v for n written into out[0, w); false, out undefined,
// unless 1 <= w <= 500, 0 <= d <= 15, |v| * 10^d is below 10^15 and the
// text fits: a caller then takes str()'s path, asterisks and all.
bool str_into(double v, int w, int d, char* out);
// str(n) and str(n, w, d) without their leading blanks, appended to to.
void append_str(std::string& to, const Number& n);
void append_str(std::string& to, const Number& n, int w, int d);

}  // namespace platform
