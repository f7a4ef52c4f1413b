// What the editor does with its caller's answer to a save, with F10 storing
// through the caller, with the hook each key passes, and what it gives back
// of a text left with Esc or Alt-X.
#include <gtest/gtest.h>

#include "editor_harness.hpp"

namespace quill::testing {
namespace {

// F10 stores through save: a text the caller could not store keeps the
// editor open with its cursor and its changed mark; once stored, F10 ends.
TEST(SaveAnswers, F10StaysUntilTheCallerCouldStore) {
  EditorHarness h;
  std::vector<std::string> offered;
  SaveResult answer = SaveResult::not_stored;
  EditRequest r = request_for("one two", 3);
  r.save = [&](const std::string& text) {
    offered.push_back(text);
    return answer;
  };
  r.saves_on_f10 = true;
  std::string header_refused;
  h.keys.type("X<f10>").then([&] {
    header_refused = h.header();
    answer = SaveResult::stored;
  });
  const EditResult result = h.edit(r, "Y<f10>");
  EXPECT_EQ(offered, (std::vector<std::string>{"oneX two", "oneXY two"}));
  EXPECT_NE(header_refused.find("notes  Not saved"), std::string::npos) << header_refused;
  EXPECT_NE(header_refused.find("Ln 1 Col 5"), std::string::npos) << header_refused;
  EXPECT_EQ(header_refused.substr(75), " * ");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.new_text, "oneXY two");
  EXPECT_EQ(result.end_pos, 5u);
  EXPECT_FALSE(result.dropped);
}

// A new note still empty: nothing to store, and F10 ends the editor as ever.
TEST(SaveAnswers, F10EndsWhenThereIsNothingToStore) {
  EditorHarness h;
  int saves = 0;
  EditRequest r = request_for("");
  r.save = [&](const std::string&) { return ++saves, SaveResult::empty; };
  r.saves_on_f10 = true;
  const EditResult result = h.edit(r, "<f10>");
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(result.status, 0);
}

// Without saves_on_f10, F10 leaves the storing to the caller.
TEST(SaveAnswers, F10WithoutSavesOnF10CallsNoSave) {
  EditorHarness h;
  int saves = 0;
  EditRequest r = request_for("a");
  r.save = [&](const std::string&) { return ++saves, SaveResult::not_stored; };
  const EditResult result = h.edit(r, "b<f10>");
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.new_text, "ba");
}

TEST(SaveAnswers, F2NotStoredKeepsTheTextChanged) {
  EditorHarness h;
  EditRequest r = request_for("a");
  r.save = [](const std::string&) { return SaveResult::not_stored; };
  std::string header;
  h.keys.type("b<f2>").then([&] { header = h.header(); });
  const EditResult result = h.edit(r, "<esc>");
  EXPECT_NE(header.find("notes  Not saved"), std::string::npos) << header;
  EXPECT_EQ(header.substr(75), " * ");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.new_text, "a");
  EXPECT_EQ(result.dropped, std::optional<std::string>("ba"));
}

TEST(SaveAnswers, EachKeyPassesTheHookBeforeItIsHandled) {
  EditorHarness h;
  EditRequest r = request_for("");
  std::vector<std::string> seen;
  EditorHarness* harness = &h;
  r.on_key = [&] { seen.push_back(harness->text_row(0).substr(0, 3)); };
  (void)h.edit(r, "ab<f10>");
  EXPECT_EQ(seen, (std::vector<std::string>{"   ", "a  ", "ab "}));
}

// What Esc (or Alt-X) throws away comes back as dropped: the text as the
// editor held it, when it differed from the one last stored or given.
struct DroppedCase {
  const char* what;
  const char* keys;
  std::optional<std::string> dropped;
};

TEST(SaveAnswers, TheTextLeftWithEscOrAltXIsGivenBack) {
  const DroppedCase cases[] = {
      {"unchanged", "<end><esc>", std::nullopt},
      {"changed", "X<esc>", "Xtext"},
      {"changed and stopped", "X<a-x>", "Xtext"},
      {"changed after F2", "X<f2>Y<esc>", "XYtext"},
      {"nothing since F2", "X<f2><esc>", std::nullopt},
      {"changed and undone", "X<c-z><esc>", std::nullopt},
      {"left with F10", "X<f10>", std::nullopt},
  };
  for (const DroppedCase& c : cases) {
    SCOPED_TRACE(c.what);
    EditorHarness h;
    EditRequest r = request_for("text");
    r.save = [](const std::string&) { return SaveResult::stored; };
    r.offers_stop = true;
    EXPECT_EQ(h.edit(r, c.keys).dropped, c.dropped);
  }
}

TEST(SaveAnswers, AViewOnlyEditorDropsNothing) {
  EditorHarness h;
  EditRequest r = request_for("text");
  r.edit_mode = 0;
  EXPECT_FALSE(h.edit(r, "X<esc>").dropped);
}

}  // namespace
}  // namespace quill::testing
