// The SEARCH workflow end to end on a headless screen: a real store in a
// temporary file, scripted keys, and a look at the screen each time the
// editor shows a match.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "note_store.hpp"
#include "platform/base/fatal.hpp"
#include "platform/editor/editor_state.hpp"
#include "platform/keys/keyboard.hpp"
#include "platform/screen/console.hpp"
#include "platform/screen/screen.hpp"
#include "program/search_run.hpp"
#include "support/screen_rows.hpp"
#include "tools/status.hpp"
#include "word_search.hpp"

namespace quill {
namespace {

struct Note {
  std::string name, text;
};

class SearchWorkflow : public testing::SearchDesk {
 protected:
  void add(const std::vector<Note>& notes) {
    for (const auto& n : notes) add_note(store_, n.name, n.text);
  }

  std::string screen_text() const {
    std::string all;
    for (int row = 0; row < screen_rows; ++row) all += screen_.row_text(row) + "\n";
    return all;
  }
  std::string status_text() const { return screen_.row_text(24); }

  // Which of the markers the screen shows now ("?" for none, "+" joined
  // when several).
  std::string shown(const std::vector<std::string>& markers) const {
    const std::string all = screen_text();
    std::string seen;
    for (const auto& m : markers)
      if (all.find(m) != std::string::npos) seen += (seen.empty() ? "" : "+") + m;
    return seen.empty() ? "?" : seen;
  }

  // Types the word, picks the style (1 exact, 2 fuzzy), then leaves the
  // editor with `leave` after each match, up to `expected_matches` times,
  // noting which marker each one shows. Gives the notes shown in order;
  // fails the test when the search asks for more or fewer keys.
  std::vector<std::string> search(const std::string& word, int style, int expected_matches,
                                  const std::vector<std::string>& markers,
                                  const std::string& in_editor = "<esc>") {
    ScriptedKeyboard keys;
    std::vector<std::string> seen;
    keys.type(word).type("<cr>");
    if (style == 2) keys.type("<down>");
    keys.type("<cr>");
    for (int i = 0; i < expected_matches; ++i) {
      keys.then([&] {
        seen.push_back(shown(markers));
        status_during_match_.push_back(status_text());
      });
      keys.type(in_editor);
    }
    run_search(keys);
    return seen;
  }

  std::vector<std::string> status_during_match_;
};

using Shown = std::vector<std::string>;

TEST_F(SearchWorkflow, ExactShowsEachMatchingNoteOnceInStoreOrder) {
  add({{"first", "alpha: a note here"},
       {"second", "bravo: only Note and notes"},
       {"third", "charlie: note, note and note again"},
       {"fourth", "delta: nothing"},
       {"fifth", "echo: don't note"}});
  const Shown markers{"alpha", "bravo", "charlie", "delta", "echo"};
  EXPECT_EQ(search("note", 1, 3, markers), (Shown{"alpha", "charlie", "echo"}));
  for (const auto& status : status_during_match_)
    EXPECT_EQ(status.substr(0, 33), " Press F10 to view each match ...");
}

TEST_F(SearchWorkflow, ExactMatchesWholeTokensWithCase) {
  add({{"a", "alpha: don't"},
       {"b", "bravo: 3.5 kg"},
       {"c", "charlie: 3,5 kg"},
       {"d", "delta: Note"}});
  const Shown markers{"alpha", "bravo", "charlie", "delta"};
  EXPECT_EQ(search("don", 1, 1, markers), (Shown{"alpha"}));
  EXPECT_EQ(search("don't", 1, 0, markers), Shown{});
  EXPECT_EQ(search("3", 1, 1, markers), (Shown{"charlie"}));
  EXPECT_EQ(search("note", 1, 0, markers), Shown{});
  EXPECT_EQ(search(" kg", 1, 0, markers), Shown{});
  EXPECT_EQ(search("", 1, 0, markers), Shown{});
}

TEST_F(SearchWorkflow, FuzzyShowsANoteOnceForEveryPassingToken) {
  add({{"a", "alpha node and nose"},
       {"b", "bravo note notes"},
       {"c", "charlie tone"},
       {"d", "delta Note"}});
  const Shown markers{"alpha", "bravo", "charlie", "delta"};
  EXPECT_EQ(search("note", 2, 3, markers), (Shown{"alpha", "alpha", "delta"}));
}

TEST_F(SearchWorkflow, FuzzyEmptyWordShowsEveryTokenOfEveryNote) {
  add({{"a", "alpha, x"}, {"b", ""}, {"c", "  \n "}, {"d", "delta"}});
  const Shown markers{"alpha", "delta"};
  // alpha , x  then  delta
  EXPECT_EQ(search("", 2, 4, markers), (Shown{"alpha", "alpha", "alpha", "delta"}));
}

TEST_F(SearchWorkflow, WhatTheUserTypesInTheEditorIsThrownAway) {
  add({{"kept", "alpha note"}, {"other", "bravo note"}});
  const Shown markers{"alpha", "bravo"};
  EXPECT_EQ(search("note", 1, 2, markers, "XYZ<cr><f10>"), (Shown{"alpha", "bravo"}));
  EXPECT_EQ(search("note", 1, 2, markers, "<del><del><esc>"), (Shown{"alpha", "bravo"}));
  for (const auto& [name, text] :
       std::vector<Note>{{"kept", "alpha note"}, {"other", "bravo note"}}) {
    const auto ref = find_note(store_, name);
    ASSERT_TRUE(ref) << name;
    EXPECT_EQ(read_note_text(store_, *ref), text);
  }
}

// Alt-X in a match's editor ends the search there, in both styles and in
// the middle of one note's run of fuzzy matches; F10 and Esc go on.
TEST_F(SearchWorkflow, AltXEndsTheSearchAtTheMatchShown) {
  add({{"a", "alpha node and nose"}, {"b", "bravo note"}, {"c", "charlie note"}});
  const Shown markers{"alpha", "bravo", "charlie"};
  EXPECT_EQ(search("note", 1, 1, markers, "XY<a-x>"), (Shown{"bravo"}));
  EXPECT_EQ(search("note", 2, 1, markers, "<a-x>"), (Shown{"alpha"}));
  EXPECT_EQ(search("note", 1, 2, markers, "<f10>"), (Shown{"bravo", "charlie"}));
  const auto ref = find_note(store_, "b");
  ASSERT_TRUE(ref);
  EXPECT_EQ(read_note_text(store_, *ref), "bravo note");
}

// F2 and Ctrl-S in a match's editor store nothing and say so on the top row.
TEST_F(SearchWorkflow, SavingKeysSayThatChangesAreNotKept) {
  add({{"a", "alpha note"}});
  for (const char* save : {"<f2>", "<c-s>"}) {
    SCOPED_TRACE(save);
    ScriptedKeyboard keys;
    std::string header;
    keys.type("note<cr><cr>X").type(save).then([&] { header = screen_.row_text(1); });
    keys.type("<f10>");
    run_search(keys);
    EXPECT_NE(header.find("Changes here are not kept"), std::string::npos) << header;
    const auto ref = find_note(store_, "a");
    ASSERT_TRUE(ref);
    EXPECT_EQ(read_note_text(store_, *ref), "alpha note");
  }
}

TEST_F(SearchWorkflow, EscapeAtThePromptOrTheMenuSearchesNothing) {
  add({{"a", "alpha note"}});
  for (const std::string script : {"<esc>", "note<cr><esc>", "<cr><esc>"}) {
    ScriptedKeyboard keys(script);
    Console console(screen_, keys);
    search_notes(console, dba_, editor_);  // an editor would run out of keys and throw
    EXPECT_EQ(keys.pending(), 0u) << script;
    EXPECT_FALSE(screen_.is_open(81)) << script;
  }
}

TEST_F(SearchWorkflow, PromptMenuAndStatusTextsInTheirOrder) {
  add({{"a", "alpha"}});
  ScriptedKeyboard keys;
  std::string at_prompt, prompt_status, at_menu, menu_status;
  keys.then([&] {
    at_prompt = screen_text();
    prompt_status = status_text();
  });
  keys.type("alpha<cr>");
  keys.then([&] {
    at_menu = screen_text();
    menu_status = status_text();
  });
  keys.type("<down><cr>");
  Console console(screen_, keys);
  search_notes(console, dba_, editor_);  // "alpha" does not pass fuzzily against itself: no editor
  EXPECT_EQ(keys.pending(), 0u);
  EXPECT_NE(at_prompt.find("What word are you looking for? "), std::string::npos) << at_prompt;
  EXPECT_EQ(prompt_status.substr(0, 18), " F10 - Enter word ");
  EXPECT_NE(at_menu.find(" Search Style "), std::string::npos) << at_menu;
  EXPECT_NE(at_menu.find(" Exact match "), std::string::npos);
  EXPECT_NE(at_menu.find(" Fuzzy search "), std::string::npos);
  EXPECT_LT(at_menu.find(" Exact match "), at_menu.find(" Fuzzy search "));
  EXPECT_EQ(menu_status.substr(0, 27), " Use cursor keys & <Enter> ");
}

TEST_F(SearchWorkflow, WithoutAMatchTheStatusLineShowsTheSearchAndNoEditorRuns) {
  add({{"a", "alpha"}, {"b", "bravo"}});
  EXPECT_EQ(search("zulu", 1, 0, {}), Shown{});
  EXPECT_EQ(status_text().substr(0, 15), " Searching ... ");
  EXPECT_EQ(search("zuluzulu", 2, 0, {}), Shown{});
  EXPECT_EQ(status_text().substr(0, 15), " Searching ... ");
  EXPECT_EQ(screen_.current_window(), 1);
}

// The walk reads no key, so nothing else would bring the screen up to date
// on a terminal: the status line must be shown before the walk starts.
TEST_F(SearchWorkflow, TheSearchingStatusReachesTheTerminalBeforeTheWalk) {
  struct StatusPort : testing::RecordingPort {
    std::vector<std::string> shown;
    void present(const Screen& screen) override {
      shown.push_back(screen.row_text(24).substr(0, 16) + (screen.is_open(81) ? "|popup" : ""));
    }
  };
  add({{"a", "alpha"}});
  for (const std::string script : {"zulu<cr><cr>", "zuluzulu<cr><down><cr>"}) {
    StatusPort port;
    ScriptedKeyboard keys(script);
    Console console(screen_, keys, &port);
    search_notes(console, dba_, editor_);
    ASSERT_FALSE(port.shown.empty()) << script;
    EXPECT_EQ(port.shown.back(), " Searching ...  ") << script;
  }
}

TEST_F(SearchWorkflow, AnEmptyStoreShowsNothing) {
  EXPECT_EQ(search("note", 1, 0, {}), Shown{});
  EXPECT_EQ(search("", 2, 0, {}), Shown{});
}

// Records in any chain are searched, not only the notes' chain, in the
// order the database lists its chains.
TEST_F(SearchWorkflow, EveryChainOfTheDatabaseIsWalked) {
  add({{"a", "alpha note"}});
  dba_.append_to_chain("another_chain", "bravo note");
  dba_.flush_database();
  std::vector<std::string> chains;
  ChainList list = dba_.list_chains();
  while (auto name = list.next()) chains.push_back(*name);
  ASSERT_EQ(chains.size(), 2u);
  const Shown expected =
      chains[0] == "file_chain" ? Shown{"alpha", "bravo"} : Shown{"bravo", "alpha"};
  EXPECT_EQ(search("note", 1, 2, {"alpha", "bravo"}), expected);
}

}  // namespace
}  // namespace quill
