/*
 * Each test writes its bytes into a pipe, closes the write end and reads keys from the read end
 * through StdinKeys. name turns every KeyEvent into a short label, so that a whole run can be
 * compared as a vector of strings. Because the write end is already closed, poll sees end of input
 * once the bytes are used up, so a test ends at once instead of waiting.
 */
#include "platform/stdin_keys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// A Char shows its byte in quotes, as "'x'". A key that is not listed gives "?".
std::string name(const KeyEvent& k) {
  switch (k.key) {
    case Key::Char: return std::string("'") + k.ch + "'";
    case Key::Enter: return "Enter";
    case Key::Esc: return "Esc";
    case Key::Up: return "Up";
    case Key::Down: return "Down";
    case Key::Left: return "Left";
    case Key::Right: return "Right";
    case Key::Home: return "Home";
    case Key::End: return "End";
    case Key::Tab: return "Tab";
    case Key::ShiftTab: return "ShiftTab";
    case Key::PgUp: return "PgUp";
    case Key::PgDn: return "PgDn";
    case Key::CtrlW: return "CtrlW";
    case Key::Backspace: return "Backspace";
    case Key::Delete: return "Delete";
    case Key::Resize: return "Resize";
    case Key::EndOfInput: return "EOI";
  }
  return "?";
}

// The keys read from these bytes, up to and including the first EndOfInput.
std::vector<std::string> keys_of(const std::string& bytes) {
  // All bytes go into the pipe before any read. The loop stops at the first EOI, or after 64 keys
  // if EOI never comes.
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fds[1]);
  StdinKeys keys(fds[0]);
  std::vector<std::string> got;
  for (int i = 0; i < 64; ++i) {
    got.push_back(name(keys.next()));
    if (got.back() == "EOI") break;
  }
  close(fds[0]);
  return got;
}

using Names = std::vector<std::string>;

// Two of the cases, traced: in "\x1b\x1b[A" the second ESC is neither "[" nor "O", so it goes back
// into pending_ and the first gives Esc; the second then starts "[A", which is Up. In "\x1b[15~x"
// the params "15" with "~" match nothing, so that sequence is dropped and "x" follows.
TEST(StdinKeys, DecodesBytesAndSequences) {
  const struct {
    const char* bytes;
    Names keys;
  } cases[] = {
      {"", {"EOI"}},
      {"10\r3\r", {"'1'", "'0'", "Enter", "'3'", "Enter", "EOI"}},
      {"\r\n\n", {"Enter", "Enter", "EOI"}},             // CR LF is one Enter
      {"10\r\n3\r\n", {"'1'", "'0'", "Enter", "'3'", "Enter", "EOI"}},
      {"\n\r\r\r\n", {"Enter", "Enter", "Enter", "Enter", "EOI"}},  // lone ones count
      {"\r\x1b\n", {"Enter", "Esc", "Enter", "EOI"}},
      {"\x1b", {"Esc", "EOI"}},
      {"\x1bi", {"Esc", "'i'", "EOI"}},
      {"\x1b\x1b[A", {"Esc", "Up", "EOI"}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {"Up", "Down", "Right", "Left", "EOI"}},
      {"\x1bOA\x1bOD", {"Up", "Left", "EOI"}},
      {"\x1b[5~\x1b[6~", {"PgUp", "PgDn", "EOI"}},
      {"\x1b[Z", {"ShiftTab", "EOI"}},
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~", {"Home", "End", "Home", "End", "EOI"}},
      {"\x1b[3~", {"Delete", "EOI"}},
      {"\t\x7f\x08\x17", {"Tab", "Backspace", "Backspace", "CtrlW", "EOI"}},
      {"\x1b[15~x", {"'x'", "EOI"}},  // an unknown sequence is skipped
      {"\x1b[", {"EOI"}},             // cut short by the end of the input
      {"\x01-.,", {"'-'", "'.'", "','", "EOI"}},
  };
  for (const auto& c : cases) EXPECT_EQ(keys_of(c.bytes), c.keys) << "bytes: " << c.bytes;
}

// Once eof_ is set, byte() returns -1 without polling again, so every later next() gives
// EndOfInput.
TEST(StdinKeys, EndOfInputLastsForEver) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "y", 1), 1);
  close(fds[1]);
  StdinKeys keys(fds[0]);
  EXPECT_EQ(name(keys.next()), "'y'");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(name(keys.next()), "EOI");
  close(fds[0]);
}

}  // namespace
}  // namespace platform
