/*
 * Exercises a text document on its own, without a view. Edits go in as replacements of a byte
 * range, and the tests read back the text, the cursor that undo and redo hand out, the line
 * numbers and what a listener was told. Short tests use hand-worked texts, then a random run
 * compares the document with a plain string after every step. The last test reads the document's
 * source files from disk and checks which headers they name.
 */
#include "platform/editor/text_document.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/base/fatal.hpp"
#include "platform/editor/edit_text.hpp"
#include "support/storage_test_support.hpp"

namespace quill {
namespace {

// Records what the document tells its listener.
struct Told {
  // The lengths are in bytes: pos is where the change begins, removed what went there, inserted
  // what came in.
  std::size_t pos, removed, inserted;
  bool newline;
  bool operator==(const Told&) const = default;
};
class RecordingListener : public TextListener {
 public:
  void text_changed(std::size_t pos, std::size_t removed, std::size_t inserted,
                    bool newline) override {
    told.push_back({pos, removed, inserted, newline});
  }
  // Kept in call order, so a missing, extra or swapped notice makes the comparison fail.
  std::vector<Told> told;
};

TEST(TextDocument, ReplaceChangesTheTextAndTellsTheListener) {
  TextDocument doc("one\ntwo");
  RecordingListener listener;
  doc.set_listener(&listener);
  // Position 3 is the line feed. It goes and five bytes come, none of them a line feed, yet the
  // listener hears true: a removed line feed counts as well as an inserted one.
  doc.replace(3, 1, " and ", ChangeKind::other, 3, 8);
  doc.replace(0, 0, "x", ChangeKind::typing, 0, 1);
  EXPECT_EQ(doc.text(), "xone and two");
  EXPECT_EQ(listener.told, (std::vector<Told>{{3, 1, 5, true}, {0, 0, 1, false}}));
  EXPECT_TRUE(doc.changed());
  // The listener is declared after the document and so destroyed before it; detaching it leaves
  // the document no pointer to a dead object.
  doc.set_listener(nullptr);
}

TEST(TextDocument, UndoAndRedoGiveTheCursorOfTheStep) {
  TextDocument doc("ab");
  // The last two arguments are the cursor before and after the change: undo answers 1, redo
  // answers 3.
  doc.replace(1, 0, "XY", ChangeKind::other, 1, 3);
  EXPECT_EQ(doc.undo(), std::optional<std::size_t>(1));
  EXPECT_EQ(doc.text(), "ab");
  EXPECT_FALSE(doc.changed());
  // 0 is a valid cursor position, so running out of steps needs an empty optional.
  EXPECT_EQ(doc.undo(), std::nullopt);
  EXPECT_EQ(doc.redo(), std::optional<std::size_t>(3));
  EXPECT_EQ(doc.text(), "aXYb");
  EXPECT_EQ(doc.redo(), std::nullopt);
}

TEST(TextDocument, LineNumbersFollowEveryChange) {
  TextDocument doc("a\nb\nc\nd");
  EXPECT_EQ(doc.line_number(6), 4u);   // the count now stands at 6
  doc.replace(0, 2, "", ChangeKind::other, 0, 0);        // a line feed before it goes
  EXPECT_EQ(doc.line_number(4), 3u);
  doc.replace(1, 0, "\n\n", ChangeKind::other, 1, 3);    // two come before it
  EXPECT_EQ(doc.line_number(6), 5u);
  doc.replace(2, 3, "", ChangeKind::other, 2, 2);        // a change across the count's place
  EXPECT_EQ(doc.text(), "b\n\nd");
  const std::string text = doc.text();
  // The end of the text is a position too, hence <= rather than <.
  for (std::size_t pos = 0; pos <= text.size(); ++pos)
    EXPECT_EQ(doc.line_number(pos),
              1 + std::size_t(std::count(text.begin(), text.begin() + long(pos), '\n')))
        << pos;
  doc.check_invariant();
}

TEST(TextDocument, RoomForRefusesPastTheLimitAndSaysSoOnce) {
  TextDocument doc("abc");
  EXPECT_TRUE(doc.room_for(0, max_edit_text - 3));
  EXPECT_FALSE(doc.take_refusal());
  EXPECT_FALSE(doc.room_for(0, max_edit_text - 2));
  // The three bytes to be removed count as free room, so a full-size replacement fits. This
  // success must not wipe out the refusal noted just before.
  EXPECT_TRUE(doc.room_for(3, max_edit_text));
  EXPECT_TRUE(doc.take_refusal());
  EXPECT_FALSE(doc.take_refusal());
}

TEST(TextDocument, TooLongTextOrChangeIsFatal) {
  EXPECT_EQ(testing::error_of([] { TextDocument doc(std::string(max_edit_text + 1, 'a')); }),
            error::string_too_long);
  TextDocument doc("");
  EXPECT_EQ(testing::error_of([&] {
              doc.replace(0, 0, std::string(max_edit_text + 1, 'a'), ChangeKind::other, 0, 1);
            }),
            error::string_too_long);
  // The length is checked before anything is altered, so the failed change leaves the document
  // empty as it was.
  EXPECT_EQ(doc.size(), 0u);
}

// Random changes, undos and redos against a plain string; the invariant and
// the line count hold after each one.
TEST(TextDocument, InvariantHoldsUnderRandomChanges) {
  // A fixed seed repeats the same run each time, so a failing step number can be reproduced.
  std::mt19937 random(16);
  TextDocument doc("first\nsecond\n");
  std::string mirror = doc.text();
  std::vector<std::string> done{mirror};
  std::size_t at = 0;  // done[at] is the text now
  const std::string pieces[] = {"", "x", "\n", "two\nlines", "\t"};
  for (int i = 0; i < 2000; ++i) {
    const int what = int(random() % 10);
    if (what == 0) {
      // The mirror moves back only if the document had a step to undo; otherwise both stay put.
      if (doc.undo()) mirror = done[--at];
    } else if (what == 1) {
      if (doc.redo()) mirror = done[++at];
    } else {
      const std::size_t pos = random() % (mirror.size() + 1);
      // Limits the removal to what is left after pos; at the very end of the text it is 0.
      const std::size_t count = std::min<std::size_t>(random() % 4, mirror.size() - pos);
      const std::string& with = pieces[random() % 5];
      // Closes the current undo step, so that each replacement is undone alone and matches one
      // entry in done.
      doc.seal_history();
      doc.replace(pos, count, with, ChangeKind::other, pos, pos + with.size());
      mirror.replace(pos, count, with);
      // A change after an undo discards what could have been redone: with at at 2 and five texts
      // held, the last two go.
      done.resize(at + 1);
      done.push_back(mirror);
      ++at;
    }
    ASSERT_EQ(doc.text(), mirror) << "step " << i;
    doc.check_invariant();
    const std::size_t probe = random() % (mirror.size() + 1);
    ASSERT_EQ(doc.line_number(probe),
              1 + std::size_t(std::count(mirror.begin(), mirror.begin() + long(probe), '\n')));
  }
}

// The document stands apart from the view: its files include no header of
// the layout, the viewport or the screen.
TEST(TextDocument, IncludesNoViewHeader) {
  // Matches only quoted includes, so standard headers in angle brackets are not checked.
  const std::regex include("#include \"([^\"]+)\"");
  const std::set<std::string> allowed{
      "platform/editor/text_document.hpp", "platform/editor/edit_history.hpp",
      "platform/editor/gap_buffer.hpp",    "platform/editor/edit_text.hpp",
      "platform/base/fatal.hpp"};
  for (const char* file : {"text_document.hpp", "text_document.cpp"}) {
    std::ifstream in(std::string(QUILLERY_SOURCE_DIR) + "/src/platform/editor/" + file);
    ASSERT_TRUE(in) << file;
    std::string line;
    int includes = 0;
    while (std::getline(in, line)) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      ++includes;
      EXPECT_TRUE(allowed.count(m[1].str())) << file << " includes " << m[1].str();
    }
    // Without this, a file in which the pattern matched nothing would pass unnoticed.
    EXPECT_GT(includes, 0) << file;
  }
}

}  // namespace
}  // namespace quill
