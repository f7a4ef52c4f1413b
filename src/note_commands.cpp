#include "note_commands.hpp"

#include <map>
#include <ostream>
#include <set>

#include "note_input.hpp"
#include "platform/base/cp437.hpp"
#include "platform/base/fatal.hpp"

namespace quill {

namespace {

std::string quoted(std::string_view name) { return "\"" + cp437::line_to_utf8(name) + "\""; }

std::string quoted_list(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ", ") + quoted(name);
  return out;
}

// Names and texts against each other: what the index says and what the
// chain holds.
void check_names_and_texts(NoteStore& store, std::vector<std::string>& problems) {
  std::map<RecordRef, std::vector<std::string>> names_of_text;
  std::map<std::string, int> texts_of_name;
  IndexWalk walk = walk_index(store);
  while (auto entry = walk.next()) {
    auto& [name, ref] = *entry;
    if (name.size() > std::size_t(note_name_length))
      problems.push_back("name " + quoted(name) + " is longer than " +
                         std::to_string(note_name_length) + " bytes");
    ++texts_of_name[name];
    names_of_text[ref].push_back(std::move(name));
  }
  std::set<RecordRef> texts;
  if (auto records = store.dba.list_chain_records(text_chain)) {
    while (auto record = records->next()) texts.insert(record->ref);
  }
  for (const auto& [ref, names] : names_of_text) {
    if (texts.contains(ref)) continue;
    for (const auto& name : names)
      problems.push_back("name " + quoted(name) + " points at record " + std::to_string(ref) +
                         ", which is no text of " + std::string(text_chain));
  }
  for (const RecordRef ref : texts) {
    const auto named = names_of_text.find(ref);
    if (named == names_of_text.end())
      problems.push_back("text record " + std::to_string(ref) + " has no name");
    else if (named->second.size() > 1)
      problems.push_back("text record " + std::to_string(ref) + " has " +
                         std::to_string(named->second.size()) +
                         " names: " + quoted_list(named->second));
  }
  for (const auto& [name, count] : texts_of_name) {
    if (count > 1)
      problems.push_back("name " + quoted(name) + " is given to " + std::to_string(count) +
                         " texts");
  }
}

}  // namespace

// The stream may be a pipe that is read slowly or not at all: the names and
// texts are read in one view first and written after it, so that a writer
// of the store never waits on the stream's reader.
void list_notes(NoteStore& store, std::ostream& out) {
  std::vector<std::string> names;
  {
    ReadView view(store.dba);
    names = collect_note_names(store);
  }
  for (const std::string& name : names) out << cp437::line_to_utf8(name) << '\n';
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
  const auto ref = find_note(store, name);
  if (!ref) {
    if (mode == WriteMode::replace) return WriteOutcome::missing;
    add_note(store, name, text);
    return WriteOutcome::added;
  }
  if (mode == WriteMode::create) return WriteOutcome::exists;
  std::string old = read_note_text(store, *ref);
  if (mode == WriteMode::replace) {
    if (old == text) return WriteOutcome::unchanged;
    old.clear();
    old.shrink_to_fit();
    replace_note_text(store, *ref, text);
    return WriteOutcome::replaced;
  }
  const bool needs_line_feed = !old.empty() && old.back() != '\n';
  if (old.size() + (needs_line_feed ? 1 : 0) + text.size() > note_text_limit)
    return WriteOutcome::too_long;
  if (needs_line_feed) old += '\n';
  old += text;
  replace_note_text(store, *ref, old);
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
    // look like damage.
    ReadView view(store.dba);
    check_names_and_texts(store, problems);
  } catch (const PlatformError& e) {
    problems.push_back("error " + std::to_string(e.code()) + ": " + e.what());
  }
  return problems;
}

}  // namespace quill
