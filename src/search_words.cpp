#include "search_words.hpp"

#include <algorithm>
#include <optional>
#include <ostream>
#include <unordered_map>

#include "platform/base/cp437.hpp"
#include "platform/base/visible_text.hpp"

namespace quill {

namespace {

// The first name the index gives each text, read in one pass the first
// time a name is asked for, so a search that finds nothing never reads the
// index.
class NamesOfTexts {
 public:
  explicit NamesOfTexts(NoteStore& store) : store_(store) {}

  const std::string& name_of(RecordRef ref) {
    if (!names_) {
      names_.emplace();
      IndexWalk walk = walk_index(store_);
      while (auto entry = walk.next()) names_->try_emplace(entry->second, std::move(entry->first));
    }
    const auto found = names_->find(ref);
    return found == names_->end() ? no_name_ : found->second;
  }

 private:
  NoteStore& store_;
  std::optional<std::unordered_map<RecordRef, std::string>> names_;
  const std::string no_name_;
};

}  // namespace

SearchWords::SearchWords(const std::vector<std::string>& words, SearchStyle style,
                         LetterCase letters) {
  for (const std::string& word : words)
    rules_.push_back(std::make_unique<SearchRule>(word, style, letters));
}

int SearchWords::passes(std::string_view text) const {
  if (rules_.size() == 1) return rules_[0]->passes(text);
  for (const auto& rule : rules_)
    if (rule->passes(text) == 0) return 0;
  return 1;
}

bool SearchWords::any_passes(std::string_view line) const {
  return std::any_of(rules_.begin(), rules_.end(),
                     [line](const auto& rule) { return rule->passes(line) > 0; });
}

RecordTest SearchWords::record_test() const {
  // One word: the rule's own test, as the screens' walk runs it.
  if (rules_.size() == 1) return rules_[0]->record_test();
  return [this](std::string_view text) { return passes(text); };
}

std::size_t search_store(NoteStore& store, const SearchWords& words, SearchReport report,
                         std::ostream& out, NameEnd name_end) {
  NamesOfTexts names(store);
  std::size_t matched = 0;
  std::string lines;
  const char after_name = name_end == NameEnd::nul ? '\0' : ':';
  walk_notes(store.dba, words.record_test(), [&](const ChainRecord& record) {
    ++matched;
    const std::string name = cp437::line_to_utf8(names.name_of(record.ref));
    if (report == SearchReport::names) {
      out << name << (name_end == NameEnd::nul ? '\0' : '\n');
      return;
    }
    // Tokens never reach across a line feed, which is a blank, so each
    // line can be tested by itself; nothing after a byte 0 is searched.
    const std::string_view text = record.text;
    const std::size_t searched = text_before_end(text).size();
    lines.clear();
    std::size_t start = 0;
    for (std::size_t number = 1; start < text.size(); ++number) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      if (start > searched) break;
      const std::string_view line = text.substr(start, end - start);
      const std::size_t within = std::min(line.size(), searched - start);
      if (words.any_passes(line.substr(0, within))) {
        lines += name;
        lines += after_name;
        lines += std::to_string(number);
        lines += ':';
        lines += cp437::to_utf8(line);
        lines += '\n';
      }
      start = end + 1;
    }
    out << lines;
  });
  return matched;
}

std::string blank_in_word_notice(const std::string& word_utf8, const std::string& word) {
  if (word.find(' ') != std::string::npos)
    return "the word " + quoted_text(word_utf8) +
           " holds a blank, and no token does; give each word as an argument of its own";
  // "-" is a token of its own, so "-i" is two tokens: an option given first.
  if (word.size() > 1 && word[0] == '-')
    return "the word " + quoted_text(word_utf8) +
           " begins with \"-\", a token of its own, so no token equals it; the options go "
           "after the words";
  return {};
}

}  // namespace quill
