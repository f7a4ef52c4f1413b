#include "note_search.hpp"

#include <algorithm>
#include <optional>
#include <ostream>
#include <unordered_map>

#include "platform/base/cp437.hpp"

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

SearchRule::SearchRule(std::string word, SearchStyle style)
    : word_(std::move(word)), style_(style), counter_(word_) {}

int SearchRule::passes(std::string_view text) const {
  if (style_ == SearchStyle::exact) return word_in_text(text, word_) ? 1 : 0;
  return counter_.passes(text);
}

RecordTest SearchRule::record_test() const {
  return [this](std::string_view text) { return passes(text); };
}

std::string search_word_from_utf8(std::string_view utf8) {
  std::string taken;
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\n' || b == '\r') break;
    if (b < 0x20 || b == 0x7F) continue;
    taken += c;
  }
  std::string word = cp437::from_utf8(taken, /*keep_symbols=*/false).bytes;
  if (word.size() > longest_search_word) word.resize(longest_search_word);
  return word;
}

std::size_t search_store(NoteStore& store, const SearchRule& rule, SearchReport report,
                         std::ostream& out) {
  NamesOfTexts names(store);
  std::size_t matched = 0;
  std::string lines;
  walk_notes(store.dba, rule.record_test(), [&](const ChainRecord& record) {
    ++matched;
    const std::string name = cp437::line_to_utf8(names.name_of(record.ref));
    if (report == SearchReport::names) {
      out << name << '\n';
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
      if (rule.passes(line.substr(0, within)) > 0) {
        lines += name;
        lines += ':';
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

}  // namespace quill
