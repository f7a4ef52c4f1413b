#include "note_import_all.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "import_names.hpp"
#include "note_export_all.hpp"
#include "note_input.hpp"
#include "note_versions.hpp"
#include "platform/base/cp437.hpp"
#include "platform/base/fatal.hpp"
#include "platform/base/visible_text.hpp"

namespace quill {

namespace {

// A file of the folder by its bare name: a regular file, never reached
// through a link or out of the folder. Nothing, with the reason in why,
// when it cannot be read whole within the limit.
std::optional<std::string> read_folder_file(const std::string& folder, const std::string& file,
                                            std::string& why) {
  if (file.empty() || file.find('/') != std::string::npos || file == "." || file == "..") {
    why = "not a file name of the folder";
    return std::nullopt;
  }
  const std::string path = folder + "/" + file;
  // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer. The type is then
  // asked of the open descriptor, not of the path, so the file judged is the one that is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  std::optional<std::string> bytes;
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
  } else {
    // A failed read is caught here so that it becomes a reason like the others and the descriptor
    // is still closed.
    try {
      bytes = read_at_most(fd, note_text_limit, path);
      if (!bytes) why = "longer than 64 MiB, the most a note can hold";
    } catch (const PlatformError& e) {
      why = e.what();
    }
  }
  ::close(fd);
  return bytes;
}

// The manifest's notes: one line a note, FILE, a tab, NAME.
std::vector<FolderNote> manifest_notes(const std::string& text, std::vector<std::string>& problems) {
  std::vector<FolderNote> notes;
  std::size_t line_number = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    // A last line without a line feed still counts: for "a.txt", a tab and "A", end is 7, and at
    // becomes 8, which ends the loop.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    // Counted before blank and "#" lines are skipped, so a reported number matches the line in the
    // file.
    ++line_number;
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      problems.push_back(std::string(manifest_file_name) + " line " +
                         std::to_string(line_number) + ": no tab between file and name");
      continue;
    }
    FolderNote note;
    note.file = line.substr(0, tab);
    note.given = line.substr(tab + 1);
    notes.push_back(std::move(note));
  }
  return notes;
}

// The *.txt and *.md files of a folder without a manifest, in file-name
// order; every other entry of the folder is named in notices as skipped.
std::vector<FolderNote> plain_notes(const std::string& folder, std::vector<std::string>& problems,
                                    std::vector<std::string>& notices) {
  std::vector<FolderNote> notes;
  std::vector<std::string> skipped;
  std::error_code failed;
  for (std::filesystem::directory_iterator it(folder, failed), end; !failed && it != end;
       it.increment(failed)) {
    const std::string file = it->path().filename().string();
    std::error_code unreadable;
    std::string stem;
    if (file.size() > 4 && file.ends_with(".txt")) stem = file.substr(0, file.size() - 4);
    else if (file.size() > 3 && file.ends_with(".md")) stem = file.substr(0, file.size() - 3);
    const char* why = nullptr;
    if (it->is_symlink(unreadable)) why = "a symbolic link";
    else if (it->is_directory(unreadable)) why = "a folder; files in subfolders are not imported";
    else if (!it->is_regular_file(unreadable)) why = "not a regular file";
    else if (stem.empty()) why = "not a .txt or .md file";
    if (why) {
      skipped.push_back("skipped " + quoted_text(file) + " (" + why + ")");
      continue;
    }
    notes.push_back(FolderNote{file, stem, {}, false});
  }
  if (failed) problems.push_back(visible_text(folder) + ": " + failed.message());
  std::sort(notes.begin(), notes.end(),
            [](const FolderNote& a, const FolderNote& b) { return a.file < b.file; });
  std::sort(skipped.begin(), skipped.end());
  notices.insert(notices.end(), skipped.begin(), skipped.end());
  return notes;
}

// Stores each note of the folder, without flushing.
void store_each(NoteStore& store, const std::string& folder, const FolderContents& contents,
                ImportedNames& imported, ImportAllCounts& counts) {
  for (const FolderNote& note : contents.notes) {
    std::string why;
    const auto bytes = read_folder_file(folder, note.file, why);
    if (!bytes) fatal_error(error::io_error, folder + "/" + note.file + ": " + why);
    const std::string text = stored_text(*bytes).bytes;
    // A plain folder's file whose name is stored otherwise is known again
    // by the name it gives.
    const bool remembered = note.differs && !contents.has_manifest;
    if (const auto ref = find_note(store, note.name)) {
      if (remembered) imported.remember(note.given, *ref);
      if (read_note_text(store, *ref) == text) {
        ++counts.unchanged;
        continue;
      }
      change_note_text(store, note.name, *ref, text, VersionEvent::imported);
      ++counts.replaced;
    } else {
      const RecordRef added = make_note(store, note.name, text, VersionEvent::imported);
      if (remembered) imported.remember(note.given, added);
      ++counts.added;
    }
  }
}

}  // namespace

FolderContents read_folder_notes(const std::string& folder) {
  FolderContents contents;
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    contents.problems.push_back(visible_text(folder) + ": not a folder");
    return contents;
  }
  std::string why;
  const std::string manifest_path = folder + "/" + std::string(manifest_file_name);
  if (std::filesystem::exists(std::filesystem::symlink_status(manifest_path))) {
    contents.has_manifest = true;
    const auto manifest = read_folder_file(folder, std::string(manifest_file_name), why);
    if (!manifest) {
      contents.problems.push_back(std::string(manifest_file_name) + ": " + why);
      return contents;
    }
    contents.notes = manifest_notes(*manifest, contents.problems);
  } else {
    contents.notes = plain_notes(folder, contents.problems, contents.notices);
  }
  // The names as stored, and files that would give one name.
  std::map<std::string, std::string> file_of_name;
  for (FolderNote& note : contents.notes) {
    const StoredName name = stored_name(note.given);
    note.name = name.bytes;
    note.differs = name.differs();
    if (note.differs) contents.notices.push_back(note.file + ": " + stored_name_notice(note.given, name));
    const auto [at, fresh] = file_of_name.emplace(note.name, note.file);
    if (!fresh)
      contents.problems.push_back(quoted_text(at->second) + " and " + quoted_text(note.file) +
                                  " would both be the note " +
                                  quoted_text(cp437::line_to_utf8(note.name)));
  }
  return contents;
}

namespace {

// A name that had to be cut or transliterated and lands on a stored note:
// a plain folder's own note, made by this file's import before, is taken
// again; any other note is never written through a changed name.
void name_clashes(NoteStore& store, const FolderContents& contents, ImportedNames& imported,
                  std::vector<std::string>& problems) {
  for (const FolderNote& note : contents.notes) {
    if (!note.differs) continue;
    const auto there = find_note(store, note.name);
    if (!there) continue;
    if (!contents.has_manifest && imported.made_by(note.given) == there) continue;
    problems.push_back(quoted_text(note.file) + ": its name is stored as " +
                       quoted_text(cp437::line_to_utf8(note.name)) +
                       (contents.has_manifest
                            ? ", which names a note that is there already"
                            : ", which names a note that no file of this folder made"));
  }
}

}  // namespace

ImportAllCounts import_folder_notes(NoteStore& store, const std::string& folder,
                                    const FolderContents& contents,
                                    std::vector<std::string>& problems) {
  problems = contents.problems;
  ImportedNames imported(store.dba);
  // Every text is read and judged before anything is stored, so that a
  // refusal stores nothing; the store's texts are looked at likewise.
  for (const FolderNote& note : contents.notes) {
    std::string why;
    const auto bytes = read_folder_file(folder, note.file, why);
    if (!bytes) {
      problems.push_back(quoted_text(note.file) + ": " + why);
    } else if (stored_text(*bytes).bytes.size() > note_text_limit) {
      problems.push_back(quoted_text(note.file) + ": longer than 64 MiB, the most a note can hold");
    }
  }
  name_clashes(store, contents, imported, problems);
  ImportAllCounts counts;
  if (!problems.empty()) return counts;
  try {
    // What each note holds is looked at inside the write, as the write
    // finds it; so are the names again, which another writer may have
    // taken since they were judged.
    store.dba.begin_write();
    name_clashes(store, contents, imported, problems);
    if (!problems.empty()) {
      store.dba.drop_changes();
      return counts;
    }
    store_each(store, folder, contents, imported, counts);
  } catch (...) {
    // Nothing half done may reach the disk when the store is closed.
    store.dba.drop_changes();
    throw;
  }
  store.dba.flush_database();
  return counts;
}


}  // namespace quill
