// What a save beside other writers says: every notice fits the status
// line, names the command that shows the other text as one shell word, and
// names who holds the store.
#include "save_notices.hpp"

#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(SaveNotices, ANameIsOneShellWord) {
  const std::pair<std::string, std::string> cases[] = {
      {"memo", "memo"},     {"2026-12-01_notes.v2", "2026-12-01_notes.v2"},
      {"a b", "'a b'"},     {"it's", "'it'\\''s'"},
      {"$HOME", "'$HOME'"}, {"caf\x82", "'caf\x82'"},
      {"", "''"},
  };
  for (const auto& [name, word] : cases) EXPECT_EQ(shell_word(name), word) << name;
}

// The longest wording that fits with the name, and never more than 80
// characters, however long the name's shell word grows.
TEST(SaveNotices, TheChangedElsewhereNoticeFitsTheStatusLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"memo", " Changed elsewhere while open: saved, other kept: quillery --history memo"},
      {"abcdefghijk",
       " Changed elsewhere while open: saved, other kept: quillery --history abcdefghijk"},
      {"abcdefghijkl", " Changed elsewhere while open, both kept: quillery --history abcdefghijkl"},
      {"a note with spaces 1",
       " Changed elsewhere, both kept: quillery --history 'a note with spaces 1'"},
  };
  for (const auto& [name, notice] : cases) EXPECT_EQ(changed_elsewhere_status(name), notice);
  const std::string quotes(20, '\'');
  const std::string cut = changed_elsewhere_status(quotes);
  EXPECT_EQ(cut.size(), 80u);
  EXPECT_TRUE(cut.starts_with(" Both kept: quillery --history '")) << cut;
}

TEST(SaveNotices, TheMessageForStandardErrorQuotesAndQuotesForTheShell) {
  EXPECT_EQ(changed_elsewhere_message("my note"),
            "the note \"my note\" was changed elsewhere while it was open in the editor; this "
            "text is stored and the other kept (quillery --history 'my note' shows both)");
}

TEST(SaveNotices, TheHeldNoticeNamesTheHolderCutToFit) {
  EXPECT_EQ(store_held_status("/d/ql1.dat: the database is in use by quillery (process 42)"),
            " Not saved: notes in use by quillery (process 42); F10 tries again");
  const std::string held = store_held_status(
      "/d/ql1.dat: the database is in use by quillery (process 4242: /usr/bin/quillery --check)");
  EXPECT_EQ(held,
            " Not saved: notes in use by quillery (process 4242: /usr/bin...; F10 tries again");
  EXPECT_EQ(held.size(), 80u);
  EXPECT_EQ(store_held_status("/d/ql1.dat: locked"),
            " Not saved: notes in use by another program; F10 tries again");
  // A holder's command line in UTF-8 is shown in the screen's own bytes.
  EXPECT_EQ(store_held_status("in use by caf\xc3\xa9 (process 7)"),
            " Not saved: notes in use by caf\x82 (process 7); F10 tries again");
}

}  // namespace
}  // namespace quill
