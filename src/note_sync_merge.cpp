/*
 * Turns stored note names into work tree file names and back, and settles how a note's three
 * versions merge. Decoding re-encodes its result and refuses a file whose name differs, so each
 * accepted file maps to one note. No state is kept between calls.
 */
#include "note_sync_merge.hpp"

#include "note_input.hpp"
#include "note_store.hpp"
#include "platform/base/cp437.hpp"

namespace quill {

// Escaping % itself keeps names apart: "a/b" gives "a%2Fb.txt", "a%2Fb" gives "a%252Fb.txt", and a
// bare % is left for the empty name.
std::string sync_file_name(std::string_view stored_name) {
  const std::string utf8 = cp437::line_to_utf8(stored_name);
  if (utf8.empty()) return "%.txt";
  std::string file;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c == '%') file += "%25";
    else if (c == '/') file += "%2F";
    else if (c == '.' && i == 0) file += "%2E";
    else file += c;
  }
  return file + ".txt";
}

std::optional<std::string> sync_file_note(std::string_view file) {
  if (!file.ends_with(".txt")) return std::nullopt;
  const std::string_view stem = file.substr(0, file.size() - 4);
  if (stem == "%") return std::string();
  std::string utf8;
  for (std::size_t i = 0; i < stem.size(); ++i) {
    if (stem[i] != '%') {
      utf8 += stem[i];
      continue;
    }
    // A % ending the stem yields an empty code, which is refused below.
    const std::string_view code = stem.substr(i + 1, 2);
    if (code == "25") utf8 += '%';
    else if (code == "2F") utf8 += '/';
    else if (code == "2E") utf8 += '.';
    else return std::nullopt;
    i += 2;
  }
  // "a%2Eb.txt" decodes to "a.b", which encodes as "a.b.txt", so it is refused.
  const StoredName name = stored_name(utf8);
  // Only the file the name would be given is that name's.
  if (name.differs() || sync_file_name(name.bytes) != file) return std::nullopt;
  return name.bytes;
}

NoteMergeRule merge_note(const NoteSide& base, const NoteSide& ours, const NoteSide& theirs) {
  // Catches deletes on both sides, so below at most one side is missing.
  if (ours == theirs) return NoteMergeRule::same;
  if (ours == base) return NoteMergeRule::take_theirs;
  if (theirs == base) return NoteMergeRule::take_ours;
  // Both changed it: a delete gives way to a change.
  if (!ours) return NoteMergeRule::take_theirs;
  if (!theirs) return NoteMergeRule::take_ours;
  return NoteMergeRule::conflict;
}

std::string conflict_copy_name(std::string_view name,
                               const std::function<bool(std::string_view)>& taken) {
  for (int number = 1;; ++number) {
    std::string suffix(conflict_marker);
    if (number > 1) suffix += std::to_string(number);
    // The name is cut, never the suffix, so numbered tries stay distinct.
    const std::size_t room = std::size_t(note_name_length) - suffix.size();
    std::string copy(name.substr(0, std::min(room, name.size())));
    copy += suffix;
    if (!taken(copy)) return copy;
  }
}

}  // namespace quill
