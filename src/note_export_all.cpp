#include "note_export_all.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/base/cp437.hpp"
#include "platform/base/fatal.hpp"
#include "platform/base/whole_file.hpp"

namespace quill {

namespace {

[[noreturn]] void cannot_create(const std::string& path, const std::string& reason) {
  fatal_error(error::cannot_create_file, path + ": " + reason);
}

// The folder to write into: made when missing, refused unless empty.
void prepare_folder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) return;
  if (errno != EEXIST) cannot_create(folder, std::strerror(errno));
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) cannot_create(folder, std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) cannot_create(folder, "not a folder");
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) cannot_create(folder, std::strerror(errno));
  bool empty = true;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      empty = false;
      break;
    }
  }
  ::closedir(listing);
  if (!empty)
    cannot_create(folder, "the folder holds files already; export into a new or empty one");
}

// Every file's data on the disk at once: one sync of the file system that
// holds the folder, where one fsync a file would take a second a thousand
// notes.
void sync_file_system(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail_write(folder, errno);
  const int failure = ::syncfs(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (failure != 0) fail_write(folder, failure);
}

struct NamedEntry {
  std::string name;  // as stored
  std::string file;  // in the folder
};

// The index's names with their files, by the reference of their text; file
// names are given in index order.
std::unordered_multimap<RecordRef, NamedEntry> named_texts(NoteStore& store) {
  std::unordered_multimap<RecordRef, NamedEntry> named;
  std::set<std::string> taken;
  IndexWalk walk = walk_index(store);
  while (auto entry = walk.next()) {
    const std::string utf8 = cp437::line_to_utf8(entry->first);
    std::string file;
    for (int number = 1; file.empty() || !taken.insert(file).second; ++number)
      file = export_file_name(utf8, number);
    named.emplace(entry->second, NamedEntry{std::move(entry->first), std::move(file)});
  }
  return named;
}

}  // namespace

std::string export_file_name(std::string_view utf8_name, int number) {
  std::string name(utf8_name);
  for (char& c : name)
    if (c == '/') c = '_';
  if (name.empty() || name[0] == '.') name.insert(name.begin(), '_');
  if (number > 1) name += "-" + std::to_string(number);
  return name + ".txt";
}

std::string manifest_line(std::string_view file, std::string_view stored_name) {
  return std::string(file) + "\t" + cp437::line_to_utf8(stored_name) + "\n";
}

namespace {

// Every note's file under its temporary name, and the manifest's text.
struct WrittenNotes {
  std::vector<std::unique_ptr<NewFile>> files;
  std::string manifest;
};

WrittenNotes write_note_files(NoteStore& store, const std::string& folder) {
  const auto named = named_texts(store);
  WrittenNotes written;
  written.manifest = std::string(manifest_heading) + "\n";
  if (auto records = store.dba.list_chain_records(text_chain)) {
    while (auto record = records->next()) {
      const auto [first, last] = named.equal_range(record->ref);
      for (auto it = first; it != last; ++it) {
        auto file = std::make_unique<NewFile>(folder + "/" + it->second.file);
        if (!file->ok()) cannot_create(file->final_path(), std::strerror(file->error()));
        if (!file->write(cp437::to_utf8(record->text)) || !file->close())
          fail_write(file->final_path(), file->error());
        written.manifest += manifest_line(it->second.file, it->second.name);
        written.files.push_back(std::move(file));
      }
    }
  }
  return written;
}

// How many walks a save in another program may cut short before the next
// walk keeps such saves waiting until it is done.
constexpr int walks_before_holding = 3;

}  // namespace

std::size_t export_all_notes(NoteStore& store, const std::string& folder) {
  prepare_folder(folder);
  // The names and the texts are read apart, a record at a time, so that a
  // program saving meanwhile is never kept waiting; a save in between
  // shows in the store's change counter, and the walk starts again (its
  // files thrown away) so that the files are the notes of one moment.
  WrittenNotes written;
  for (int walk = 1;; ++walk) {
    written = {};
    std::optional<ReadView> held;
    if (walk > walks_before_holding) held.emplace(store.dba);
    const std::uint64_t counter = store.dba.change_counter();
    written = write_note_files(store, folder);
    if (held || store.dba.change_counter() == counter) break;
  }
  std::vector<std::unique_ptr<NewFile>>& files = written.files;
  const std::string& manifest = written.manifest;
  sync_file_system(folder);
  for (auto& file : files)
    if (!file->place()) cannot_create(file->final_path(), std::strerror(file->error()));
  if (const int synced = sync_folder(folder); synced != 0) fail_write(folder, synced);
  NewFile list(folder + "/" + std::string(manifest_file_name));
  if (!list.ok()) cannot_create(list.final_path(), std::strerror(list.error()));
  if (!list.write(manifest) || !list.publish()) fail_write(list.final_path(), list.error());
  return files.size();
}

}  // namespace quill
