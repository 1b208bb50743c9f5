// The Windows console layer's keys: the CRT's codes as _getch gives them,
// made into the keys the dialogs read.
#include "console.h"
#include "console_keys_windows.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <ostream>
#include <vector>

namespace {

struct key_case {
  const char *what;
  std::vector<int> codes;  // as _getch gives them, in order
  std::vector<int> keys;   // the keys read from them, in order
};

void PrintTo(const key_case &c, std::ostream *os) { *os << c.what; }

class console_keys : public ::testing::TestWithParam<key_case> {};

TEST_P(console_keys, CodesMakeKeys) {
  const key_case &c = GetParam();
  size_t next = 0;
  int past_end = 0;
  // Past the given codes the console is at its end.
  auto next_code = [&]() -> int {
    if (next < c.codes.size()) return c.codes[next++];
    ++past_end;
    return EOF;
  };
  for (size_t k = 0; k < c.keys.size(); ++k)
    EXPECT_EQ(console_key_from(next_code), c.keys[k]) << "key " << k;
  EXPECT_EQ(next, c.codes.size()) << "codes left unread";
  EXPECT_EQ(past_end, 0) << "read past the codes";
}

constexpr int end = console_end_of_input;
constexpr int extended = console_extended_key;

INSTANTIATE_TEST_SUITE_P(
    crt, console_keys,
    ::testing::Values(
        key_case{"plain keys", {'1', 'd', ' ', 255}, {'1', 'd', ' ', 255}},
        key_case{"escape is a key of its own", {27, 27}, {27, 27}},
        key_case{"a cursor key is one key after 224", {224, 72, 'x'}, {extended, 'x'}},
        key_case{"a function key is one key after 0", {0, 59, '2'}, {extended, '2'}},
        // The second code of a pair may be a digit or ESC's code: it is
        // still part of the key, never a menu answer or ESC.
        key_case{"the second code is not a key", {224, '1', 0, 27, 'q'}, {extended, extended, 'q'}},
        key_case{"end of the console", {EOF}, {end}},
        key_case{"end of the console, 16-bit", {0xffff}, {end}},
        key_case{"end inside a pair", {224, EOF}, {end}},
        key_case{"end inside a pair, 16-bit", {0, 0xffff}, {end}}),
    [](const ::testing::TestParamInfo<key_case> &info) {
      std::string name;
      for (const char *p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

}  // namespace
