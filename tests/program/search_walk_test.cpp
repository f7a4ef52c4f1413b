// Whole searches over a generated store of a few thousand notes, with
// deletions, replaced texts and notes added after them: the notes the SEARCH
// workflow shows, in their order and with their repeats, must be exactly
// what the plain token rules give over every text in the order it was made;
// the command line's --search walk reports the same notes, line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "note_search.hpp"
#include "note_store.hpp"
#include "search_words.hpp"
#include "platform/base/cp437.hpp"
#include "platform/base/fatal.hpp"
#include "platform/editor/editor_state.hpp"
#include "platform/keys/keyboard.hpp"
#include "platform/screen/console.hpp"
#include "platform/screen/screen.hpp"
#include "program/plain_token_rules.hpp"
#include "program/search_run.hpp"
#include "tools/status.hpp"
#include "word_search.hpp"

namespace quill {
namespace {

// Note texts that start with "#<number>", the only '#' in them, then words
// near the ones searched for, numbers, punctuation, accented letters and now
// and then a text long enough to spill over several database pages.
class NoteTexts {
 public:
  explicit NoteTexts(unsigned seed) : random_(seed) {}

  std::string text(int number) {
    static const std::vector<std::string> words{
        "note",      "node",    "nose", "not",    "notify", "Note",  "notes",  "tone",
        "walk",      "walks",   "talk", "wall",   "x_1",    "don't", "e-mail", "3.5kg",
        "3,5",       "1e-3",    "1e+3", "40000",  "32767",  "the",   "a",      "of",
        "\x82t\x82", "caf\x82", "_tmp", "(walk)", "stone",  "nodes", "mote",   "Walk"};
    std::string out = "#" + std::to_string(number);
    const std::size_t length =
        random_() % 40 == 0 ? 20000 + random_() % 30000 : 50 + random_() % 400;
    while (out.size() < length) {
      out += random_() % 9 == 0 ? "\n" : " ";
      out += words[random_() % words.size()];
      if (random_() % 7 == 0) out += ".,;:!?-"[random_() % 7];
    }
    return out;
  }

 private:
  std::mt19937 random_;
};

class SearchWalk : public testing::SearchDesk {
 protected:
  void SetUp() override {
    SearchDesk::SetUp();

    // Built with one durable flush at the end instead of one per note.
    NoteTexts texts(4711);
    std::vector<RecordRef> refs;
    const auto add = [&](int number) {
      chain_order_.push_back(texts.text(number));
      refs.push_back(dba_.append_to_chain(text_chain, chain_order_.back()));
      dba_.insert_key(store_.note_index, "n" + std::to_string(number), refs.back());
    };
    int number = 0;
    for (; number < 3000; ++number) add(number);
    for (int gone = 5; gone < 3000; gone += 13) {
      dba_.delete_key(store_.note_index, "n" + std::to_string(gone), refs[std::size_t(gone)]);
      dba_.delete_record(text_chain, refs[std::size_t(gone)]);
      chain_order_[std::size_t(gone)].clear();
    }
    for (int changed = 7; changed < 3000; changed += 29)
      if (changed % 13 != 5) {
        chain_order_[std::size_t(changed)] = texts.text(10000 + changed);
        dba_.replace_record(refs[std::size_t(changed)], chain_order_[std::size_t(changed)]);
      }
    for (; number < 3300; ++number) add(number);
    dba_.flush_database();
    ASSERT_TRUE(dba_.check_index_invariant(name_index));
  }

  // The numbers of the notes a search should show: every text in the order
  // the test made them, split by the plain rules.
  std::vector<int> expected(const std::string& word, int style) const {
    std::vector<int> shown;
    const int threshold = 3 * int(word.size() / 4);
    for (const auto& text : chain_order_) {
      if (text.empty()) continue;  // deleted
      const int number = std::stoi(text.substr(1));
      const auto tokens = plain_rules::tokens_by_the_rules(text);
      if (style == 1) {
        if (std::find(tokens.begin(), tokens.end(), word) != tokens.end()) shown.push_back(number);
      } else {
        for (const auto& token : tokens)
          if (plain_rules::agreements_by_the_rules(word, token) == threshold)
            shown.push_back(number);
      }
    }
    return shown;
  }

  // The number of the note on the screen, from its "#<number>".
  int note_on_screen() const {
    for (int row = 0; row < screen_rows; ++row) {
      const std::string text = screen_.row_text(row);
      if (const auto at = text.find('#'); at != std::string::npos)
        return std::atoi(text.c_str() + at + 1);
    }
    return -1;
  }

  // Runs the search with one Escape per expected match and gives the notes
  // it showed.
  std::vector<int> search(const std::string& word, int style, std::size_t matches) {
    ScriptedKeyboard keys;
    std::vector<int> seen;
    keys.type(word).type("<cr>");
    if (style == 2) keys.type("<down>");
    keys.type("<cr>");
    for (std::size_t i = 0; i < matches; ++i) {
      keys.then([&] { seen.push_back(note_on_screen()); });
      keys.type("<esc>");
    }
    run_search(keys);
    return seen;
  }

  // What --search prints: for each note in creation order, each line that
  // holds a token the word matches by the plain rules.
  std::string expected_lines(const std::string& word, int style) const {
    const int threshold = 3 * int(word.size() / 4);
    std::string out;
    for (const auto& text : chain_order_) {
      if (text.empty()) continue;
      const int number = std::stoi(text.substr(1)) % 10000;  // replaced ones count on
      std::istringstream lines(text);
      std::string line;
      for (int n = 1; std::getline(lines, line); ++n) {
        bool match = false;
        for (const auto& token : plain_rules::tokens_by_the_rules(line))
          match |= style == 1 ? token == word
                              : plain_rules::agreements_by_the_rules(word, token) == threshold;
        if (match)
          out += "n" + std::to_string(number) + ":" + std::to_string(n) + ":" +
                 cp437::to_utf8(line) + "\n";
      }
    }
    return out;
  }

  std::vector<std::string> chain_order_;  // every note's text in creation order, "" once deleted
};

TEST_F(SearchWalk, ExactShowsWhatThePlainRulesFind) {
  for (const std::string word : {"walks", "3", "40000", "e", "\x82t\x82", "1e-3", "absent"}) {
    SCOPED_TRACE(word);
    const auto wanted = expected(word, 1);
    EXPECT_EQ(search(word, 1, wanted.size()), wanted);
  }
  // The draw reaches both sides: words in many notes and in none.
  EXPECT_GT(expected("walks", 1).size(), 100u);
  EXPECT_TRUE(expected("absent", 1).empty());
}

TEST_F(SearchWalk, FuzzyShowsWhatThePlainRulesPass) {
  for (const std::string word : {"note", "walker", "3.5kgxyz", "stonewall"}) {
    SCOPED_TRACE(word);
    const auto wanted = expected(word, 2);
    EXPECT_EQ(search(word, 2, wanted.size()), wanted);
  }
  // Notes shown several times in a row occur, as the rules ask.
  const auto wanted = expected("note", 2);
  EXPECT_GT(wanted.size(), 1000u);
  EXPECT_NE(std::adjacent_find(wanted.begin(), wanted.end()), wanted.end());
}

TEST_F(SearchWalk, CommandLineSearchReportsTheNotesTheScreensShow) {
  struct Case {
    std::string word;
    int style;
  };
  for (const Case& c : {Case{"walks", 1}, Case{"e", 1}, Case{"\x82t\x82", 1}, Case{"absent", 1},
                        Case{"walker", 2}, Case{"stonewall", 2}}) {
    SCOPED_TRACE(c.word);
    const SearchWords rule({c.word}, c.style == 1 ? SearchStyle::exact : SearchStyle::fuzzy);
    // The names, once a note, in the order the screens show the notes.
    std::vector<int> shown = search(c.word, c.style, expected(c.word, c.style).size());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    std::string names;
    for (const int number : shown) names += "n" + std::to_string(number % 10000) + "\n";
    std::ostringstream out_names;
    EXPECT_EQ(search_store(store_, rule, SearchReport::names, out_names), shown.size());
    EXPECT_EQ(out_names.str(), names);
    // Each matching line once, numbered from 1, in UTF-8.
    std::ostringstream out_lines;
    EXPECT_EQ(search_store(store_, rule, SearchReport::lines, out_lines), shown.size());
    EXPECT_EQ(out_lines.str(), expected_lines(c.word, c.style));
  }
}

}  // namespace
}  // namespace quill
