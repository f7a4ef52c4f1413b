#include "note_commands.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <unordered_map>
#include <utility>

#include "note_input.hpp"
#include "note_versions.hpp"
#include "platform/base/cp437.hpp"
#include "platform/base/fatal.hpp"

namespace quill {

namespace {

std::string quoted_list(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ", ") + quoted_name(name);
  return out;
}

// What the check knows of each reference: whether it is a text of the
// chain, and how many names point at it (0, 1, or 2 for two or more). The
// marks lie in blocks of 65,536 references, each made when a reference in
// it is first marked, so a store whose references count up from 1 needs
// about a byte a note, and nothing here grows with the texts' length.
class ReferenceMarks {
 public:
  static constexpr std::uint8_t text_mark = 1;
  static constexpr std::uint8_t one_name = 2;
  static constexpr std::uint8_t names_mask = 6;

  void mark_text(std::int64_t ref) { at(ref) |= text_mark; }
  void count_name(std::int64_t ref) {
    std::uint8_t& marks = at(ref);
    if ((marks & names_mask) != names_mask - one_name) marks = std::uint8_t(marks + one_name);
  }
  std::uint8_t marks(std::int64_t ref) const {
    const auto block = blocks_.find(block_of(ref));
    return block == blocks_.end() ? 0 : block->second[offset_of(ref)];
  }
  static bool is_text(std::uint8_t marks) { return marks & text_mark; }
  static int names(std::uint8_t marks) { return (marks & names_mask) / one_name; }

  // visit(ref, marks) for every marked reference, smallest first.
  template <class Visit>
  void for_each(Visit&& visit) const {
    std::vector<std::int64_t> keys;
    keys.reserve(blocks_.size());
    for (const auto& [key, block] : blocks_) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    for (const std::int64_t key : keys) {
      const std::uint8_t* block = blocks_.at(key).get();
      for (std::size_t i = 0; i < block_size; ++i)
        if (block[i]) visit(key * std::int64_t(block_size) + std::int64_t(i), block[i]);
    }
  }

 private:
  static constexpr std::size_t block_size = 65536;
  static std::int64_t block_of(std::int64_t ref) {
    return ref >= 0 ? ref / std::int64_t(block_size)
                    : -((-(ref + 1)) / std::int64_t(block_size)) - 1;
  }
  static std::size_t offset_of(std::int64_t ref) {
    return std::size_t(ref - block_of(ref) * std::int64_t(block_size));
  }
  std::uint8_t& at(std::int64_t ref) {
    auto& block = blocks_[block_of(ref)];
    if (!block) block = std::make_unique<std::uint8_t[]>(block_size);  // zeroed
    return block[offset_of(ref)];
  }

  std::unordered_map<std::int64_t, std::unique_ptr<std::uint8_t[]>> blocks_;
};

// Names and texts against each other: what the index says and what the
// chain holds. The chain's references come from its order index and the
// names stream past in index order, so only the marks above stay in memory
// (and whatever is wrong, to be told).
void check_names_and_texts(NoteStore& store, std::vector<std::string>& problems) {
  ReferenceMarks marks;
  store.dba.visit_chain_refs(text_chain, [&](std::int64_t ref) { marks.mark_text(ref); });

  std::vector<std::pair<std::int64_t, std::string>> no_text;  // by reference, later
  std::vector<std::string> given_twice;
  std::string previous;
  int run = 0;  // entries with the name `previous` so far
  const auto end_run = [&] {
    if (run > 1)
      given_twice.push_back("name " + quoted_name(previous) + " is given to " +
                            std::to_string(run) + " texts");
  };
  bool several_names = false;
  store.dba.visit_keys(store.note_index, [&](std::string_view name, std::int64_t ref) {
    if (name.size() > std::size_t(note_name_length))
      problems.push_back("name " + quoted_name(name) + " is longer than " +
                         std::to_string(note_name_length) + " bytes");
    // Equal names stand together in the index.
    if (run > 0 && name == previous) {
      ++run;
    } else {
      end_run();
      previous.assign(name);
      run = 1;
    }
    marks.count_name(ref);
    const std::uint8_t now = marks.marks(ref);
    if (!ReferenceMarks::is_text(now)) no_text.emplace_back(ref, std::string(name));
    several_names |= ReferenceMarks::names(now) > 1;
  });
  end_run();

  std::stable_sort(no_text.begin(), no_text.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [ref, name] : no_text)
    problems.push_back("name " + quoted_name(name) + " points at record " + std::to_string(ref) +
                       ", which is no text of " + std::string(text_chain));

  // The names of a text named more than once, gathered in a second pass
  // over the index for those texts alone.
  std::map<std::int64_t, std::vector<std::string>> names_of_text;
  if (several_names) {
    store.dba.visit_keys(store.note_index, [&](std::string_view name, std::int64_t ref) {
      const std::uint8_t m = marks.marks(ref);
      if (ReferenceMarks::is_text(m) && ReferenceMarks::names(m) > 1)
        names_of_text[ref].emplace_back(name);
    });
  }
  marks.for_each([&](std::int64_t ref, std::uint8_t m) {
    if (!ReferenceMarks::is_text(m)) return;
    if (ReferenceMarks::names(m) == 0) {
      problems.push_back("text record " + std::to_string(ref) + " has no name");
    } else if (ReferenceMarks::names(m) > 1) {
      const auto& names = names_of_text[ref];
      problems.push_back("text record " + std::to_string(ref) + " has " +
                         std::to_string(names.size()) + " names: " + quoted_list(names));
    }
  });
  for (auto& line : given_twice) problems.push_back(std::move(line));
}

}  // namespace

// The stream may be a pipe that is read slowly or not at all: the names and
// texts are read in one view first and written after it, so that a writer
// of the store never waits on the stream's reader.
void list_notes(NoteStore& store, std::ostream& out, char end) {
  std::string lines;
  {
    ReadView view(store.dba);
    store.dba.visit_keys(store.note_index, [&](std::string_view name) {
      cp437::append_line_utf8(lines, name);
      lines += end;
    });
  }
  out.write(lines.data(), std::streamsize(lines.size()));
}

bool print_note(NoteStore& store, std::string_view name, std::ostream& out) {
  std::string text;
  {
    ReadView view(store.dba);
    const auto ref = find_note(store, name);
    if (!ref) return false;
    text = read_note_text(store, *ref);
  }
  out << cp437::to_utf8(text);
  return true;
}

WriteOutcome write_note(NoteStore& store, WriteMode mode, std::string_view name,
                        std::string_view text) {
  // The note is looked at inside the write, so that no other writer makes,
  // changes or deletes it between the look and the change.
  store.dba.begin_write();
  const auto nothing_written = [&](WriteOutcome outcome) {
    store.dba.flush_database();
    return outcome;
  };
  const auto ref = find_note(store, name);
  if (!ref) {
    if (mode == WriteMode::replace) return nothing_written(WriteOutcome::missing);
    add_note(store, name, text,
             mode == WriteMode::create ? VersionEvent::imported : VersionEvent::appended);
    return WriteOutcome::added;
  }
  if (mode == WriteMode::create) return nothing_written(WriteOutcome::exists);
  std::string old = read_note_text(store, *ref);
  if (mode == WriteMode::replace) {
    if (old == text) return nothing_written(WriteOutcome::unchanged);
    old.clear();
    old.shrink_to_fit();
    replace_note_text(store, name, *ref, text, VersionEvent::replaced);
    return WriteOutcome::replaced;
  }
  const bool needs_line_feed = !old.empty() && old.back() != '\n';
  if (old.size() + (needs_line_feed ? 1 : 0) + text.size() > note_text_limit)
    return nothing_written(WriteOutcome::too_long);
  if (needs_line_feed) old += '\n';
  old += text;
  replace_note_text(store, name, *ref, old, VersionEvent::appended);
  return WriteOutcome::appended;
}

std::vector<std::string> store_problems(NoteStore& store) {
  std::vector<std::string> problems;
  // A file damaged badly enough stops SQLite's check or the walk; what was
  // found so far stands, with the reason it stopped.
  try {
    for (auto& line : store.dba.integrity_problems()) problems.push_back("SQLite: " + line);
  } catch (const PlatformError& e) {
    problems.push_back("error " + std::to_string(e.code()) + ": " + e.what());
  }
  try {
    // Names and texts as one commit left them, or a save meanwhile would
    // look like damage. A writer that waits meanwhile is let in, and the
    // walk starts again in a new view, a few times; then it holds the
    // store to its end.
    constexpr int restarts_for_writers = 3;
    for (int restarts = 0;; ++restarts) {
      std::vector<std::string> found;
      ReadView view(store.dba, restarts < restarts_for_writers ? ReadView::Gives::way_to_writers
                                                               : ReadView::Gives::never);
      check_names_and_texts(store, found);
      if (view.gave_way()) continue;
      problems.insert(problems.end(), found.begin(), found.end());
      break;
    }
  } catch (const PlatformError& e) {
    problems.push_back("error " + std::to_string(e.code()) + ": " + e.what());
  }
  return problems;
}

}  // namespace quill
