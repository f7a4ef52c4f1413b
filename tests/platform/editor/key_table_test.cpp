// The editor's key table against what the user is told: every key in it is
// named in the manual (docs/editor.md) and in the program's help (RUNO.HLP),
// and the table is a table: no key twice, and the keys written out below as
// the ones that edit, and only those, are refused in a view-only editor.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "editor_harness.hpp"
#include "platform/editor/editor_session.hpp"

namespace quill {
namespace {

std::string file_text(const std::string& relative) {
  std::ifstream in(std::string(QUILLERY_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Whether the key's name stands in the text as a name of its own: not as the
// tail of a longer one ("Left" in "Ctrl-Left") nor as the start of one.
bool names_key(const std::string& text, const std::string& name) {
  const auto part_of_name = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
  };
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const bool starts = at == 0 || !part_of_name(text[at - 1]);
    const std::size_t end = at + name.size();
    const bool ends = end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end]));
    if (starts && ends) return true;
  }
  return false;
}

TEST(EditorKeyTable, EveryKeyIsInTheManualAndTheHelp) {
  const std::string manual = file_text("docs/editor.md");
  const std::string help = file_text("data/RUNO.HLP");
  ASSERT_FALSE(manual.empty());
  ASSERT_FALSE(help.empty());
  for (const auto& binding : editor_key_table()) {
    EXPECT_TRUE(names_key(manual, binding.name)) << binding.name << " is not in docs/editor.md";
    EXPECT_TRUE(names_key(help, binding.name)) << binding.name << " is not in RUNO.HLP";
  }
}

TEST(EditorKeyTable, NoKeyTwiceAndNoNameTwice) {
  std::set<std::tuple<int, int, bool>> keys;
  std::set<std::string> names;
  for (const auto& b : editor_key_table()) {
    EXPECT_TRUE(keys.insert({b.key.ch, b.key.ch != 0 ? 0 : b.key.scan, b.key.shift}).second)
        << b.name;
    EXPECT_TRUE(names.insert(b.name).second) << b.name;
  }
}

// The keys that change the text, and so are refused in a view-only editor,
// and the keys that do not, written out by name. A key added to the table
// must be put in one of the two lists.
const std::set<std::string> keys_that_edit = {
    "Enter",    "Ctrl-J", "Tab",           "Shift-Tab", "Backspace", "Del",       "Ctrl-Backspace",
    "Ctrl-Del", "Ctrl-K", "Ctrl-X",        "Shift-Del", "Ctrl-V",    "Shift-Ins", "Ctrl-U",
    "Ctrl-R",   "Ctrl-Z", "Alt-Backspace", "Alt-U",     "Ctrl-Y",    "Alt-E",
};
const std::set<std::string> keys_that_do_not_edit = {
    "F10",       "Esc",       "F2",         "Ctrl-S",   "Alt-X",     "Left",      "Right",
    "Up",        "Down",      "Home",       "End",      "PgUp",      "PgDn",      "Ctrl-Home",
    "Ctrl-PgUp", "Ctrl-End",  "Ctrl-PgDn",  "Ctrl-Left", "Ctrl-Right", "Ctrl-Up", "Ctrl-Down",
    "Ctrl-G",    "Ins",       "F4",         "Ctrl-A",   "Ctrl-C",    "Ctrl-Ins",  "Ctrl-F",
    "Ctrl-W",    "F3",        "Ctrl-L",     "F1",       "F8",        "F7",
};

TEST(EditorKeyTable, EveryKeyIsListedAsEditingOrNot) {
  std::set<std::string> listed = keys_that_edit;
  listed.insert(keys_that_do_not_edit.begin(), keys_that_do_not_edit.end());
  std::set<std::string> in_table;
  for (const auto& b : editor_key_table()) {
    in_table.insert(b.name);
    EXPECT_EQ(b.edits, keys_that_edit.count(b.name) == 1) << b.name;
  }
  EXPECT_EQ(in_table, listed);
}

// Each key that edits leaves a view-only text as it was and says why; each
// key that does not edit is not refused. Esc and F10 end the editor, so they
// are not tried here.
TEST(EditorKeyTable, WhatEditsIsRefusedInAViewOnlyEditor) {
  for (const auto& b : editor_key_table()) {
    if (b.name == std::string("Esc") || b.name == std::string("F10")) continue;
    testing::EditorHarness h;
    EditRequest request = testing::request_for("one two\nthree", 4);
    request.edit_mode = 0;
    bool refused = false;
    h.keys
        .type("<c-a>")  // a selection, so that cut, copy and indent have one
        .press(b.key)
        .then([&] { refused = h.header().find("View only") != std::string::npos; })
        .type("<esc><esc><esc><f10>");
    const EditResult result = h.edit(request, "");
    EXPECT_EQ(refused, keys_that_edit.count(b.name) == 1) << b.name;
    EXPECT_EQ(result.new_text, "one two\nthree") << b.name;
  }
}

}  // namespace
}  // namespace quill
