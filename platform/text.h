// Text operations of the run, on raw bytes: positions count from 1 and
// comparisons are by unsigned bytes. Only the blank (32) is trimmed.
#pragma once

#include <string>
#include <string_view>

#include "platform/number.h"

namespace platform {

std::string ltrim(const std::string& s);
std::string trim(const std::string& s);  // trailing blanks
std::string trim(std::string&& s);       // the same, reusing s
std::string_view trim_view(std::string_view s);  // the same, without a copy
size_t leading_blanks(std::string_view s);       // how many blanks s begins with
std::string alltrim(const std::string& s);
std::string ltrim(const Number& n);  // str(n) first
std::string trim(const Number& n);

std::string substr(const std::string& s, long i, long n = -1);  // n < 0: to the end when omitted
long at(const std::string& needle, const std::string& s);  // 0 when absent
std::string strtran(const std::string& s, const std::string& from, const std::string& to);
std::string lower(const std::string& s);
int asc(const std::string& s);
std::string chr(int code);
std::string space(long n);
long len(const std::string& s);
Number val(const std::string& s);

// "=" with exact comparison off: the right text is a prefix of the left one.
bool text_eq(const std::string& left, const std::string& right);
// "==": same length, same bytes.
bool text_exact(const std::string& left, const std::string& right);

}  // namespace platform
