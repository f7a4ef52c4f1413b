// The gap buffer: edits anywhere, and searches that must see through the gap.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/editor/gap_buffer.hpp"
#include "support/case_names.hpp"

namespace quill {
namespace {

// Puts the gap at `gap` by an empty-effect edit there.
GapBuffer with_gap_at(const std::string& text, std::size_t gap) {
  // The gap cannot be set directly, so the helper relies on an edit leaving it where the edit was
  // made. The text comes back unchanged, because the one byte put in is the one taken out. `gap`
  // may run from 0 to text.size().
  GapBuffer b(text);
  b.insert(gap, "#");
  b.erase(gap, 1);
  return b;
}

TEST(GapBuffer, EditsMatchAStringDoingTheSame) {
  std::mt19937 rng(7);
  std::string model = "start";
  GapBuffer buffer(model);
  for (int i = 0; i < 5000; ++i) {
    // The extra 1 lets edits land at the very end, and keeps the modulus above zero when the model
    // is empty.
    const std::size_t pos = rng() % (model.size() + 1);
    if (rng() % 3 == 0 && !model.empty()) {
      // The count may reach past the end. std::string::erase then removes only what is there, so
      // the buffer has to clamp in the same way.
      const std::size_t n = rng() % 5;
      model.erase(pos, n);
      buffer.erase(pos, n);
    } else {
      // Now and then a big piece, so the gap has to grow.
      const std::string piece(rng() % 50 == 0 ? 6000 : rng() % 4 + 1, char('a' + rng() % 26));
      model.insert(pos, piece);
      buffer.insert(pos, piece);
    }
    // Comparing sizes at each step stops the run at the first edit that goes wrong, not thousands
    // of edits later.
    ASSERT_EQ(buffer.size(), model.size());
  }
  EXPECT_EQ(buffer.text(), model);
  for (std::size_t p = 0; p < model.size(); p += 97) EXPECT_EQ(buffer.at(p), model[p]);
  EXPECT_EQ(buffer.substr(100, 50), model.substr(100, 50));
  // Asking for 10 bytes with 3 left must give just those 3.
  EXPECT_EQ(buffer.substr(model.size() - 3, 10), model.substr(model.size() - 3));
}

struct SearchCase {
  std::string text;
  std::size_t gap;
  std::string needle;
  std::size_t from;
  std::size_t expected;
};

class GapSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(GapSearch, FindsAcrossTheGap) {
  const auto& c = GetParam();
  EXPECT_EQ(with_gap_at(c.text, c.gap).find(c.needle, c.from), c.expected);
}

constexpr auto none = GapBuffer::npos;

// With the gap at 8 the text is stored as "hello wo" and "rld", so the match at 6 to 10 lies on
// both sides. Searching "abcabc" from 1 skips the match at 0 and gives 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, GapSearch,
    ::testing::Values(SearchCase{"hello world", 0, "world", 0, 6},
                      SearchCase{"hello world", 11, "world", 0, 6},
                      SearchCase{"hello world", 8, "world", 0, 6},  // gap inside the match
                      SearchCase{"hello world", 6, "world", 0, 6},  // gap at its start
                      SearchCase{"hello world", 7, "o w", 0, 4},    // gap after it starts
                      SearchCase{"abcabc", 4, "abc", 1, 3}, SearchCase{"abcabc", 2, "abc", 4, none},
                      SearchCase{"abc", 1, "abcd", 0, none}, SearchCase{"abc", 1, "c", 3, none},
                      SearchCase{"aaaa", 2, "aa", 1, 1}, SearchCase{"", 0, "a", 0, none}),
    [](const auto& info) {
      const auto& c = info.param;
      return test_cases::case_name(c.text) + "_gap_" + std::to_string(c.gap) + "_find_" +
             test_cases::case_name(c.needle) + "_from_" + std::to_string(c.from);
    });

TEST(GapBuffer, ByteSearchAndCountAroundTheGap) {
  const std::string text = "a\nbb\nccc\ndddd";
  for (std::size_t gap = 0; gap <= text.size(); ++gap) {
    const GapBuffer b = with_gap_at(text, gap);
    SCOPED_TRACE("gap at " + std::to_string(gap));
    EXPECT_EQ(b.find_byte(0, '\n'), 1u);
    EXPECT_EQ(b.find_byte(2, '\n'), 4u);
    EXPECT_EQ(b.find_byte(9, '\n'), none);
    // The backward search excludes its bound. The line feeds stand at 1, 4 and 8, so starting from
    // 8 finds 4, and starting from 1 finds nothing.
    EXPECT_EQ(b.rfind_byte(text.size(), '\n'), 8u);
    EXPECT_EQ(b.rfind_byte(8, '\n'), 4u);
    EXPECT_EQ(b.rfind_byte(1, '\n'), none);
    EXPECT_EQ(b.rfind_byte(0, '\n'), none);
    EXPECT_EQ(b.count_byte(0, text.size(), '\n'), 3u);
    // The range is half open: 2 to 8 holds only the line feed at 4, and 2 to 9 takes in the one at
    // 8 too.
    EXPECT_EQ(b.count_byte(2, 8, '\n'), 1u);
    EXPECT_EQ(b.count_byte(2, 9, '\n'), 2u);
    EXPECT_EQ(b.count_byte(5, 5, '\n'), 0u);
  }
}

}  // namespace
}  // namespace quill
