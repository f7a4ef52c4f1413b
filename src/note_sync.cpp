#include "note_sync.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "note_export_all.hpp"
#include "note_input.hpp"
#include "note_store.hpp"
#include "note_sync_merge.hpp"
#include "note_versions.hpp"
#include "platform/base/cp437.hpp"
#include "platform/base/git_command.hpp"
#include "platform/base/visible_text.hpp"
#include "platform/base/whole_file.hpp"
#include "platform/storage/change_log.hpp"

namespace quill {

namespace {

// The store's mark of the commit it was last synced to.
constexpr std::string_view synced_mark = "sync commit";
// Where a tree is built before it gets its commit.
const std::string scratch_ref = "refs/quillery/scratch";
// How the sync's scratch files in the git folder begin.
constexpr std::string_view scratch_prefix = "quillery-scratch-";
const std::string manifest_path(manifest_file_name);

// A step that failed: the sync stops there, and says why.
struct SyncStop {
  std::string message;
};

using Text = std::optional<std::string>;  // a note's text as stored, or no note

// --- Git -----------------------------------------------------------------

class Git {
 public:
  explicit Git(const std::string& folder) : command_(folder) {}
  GitCommand& command() { return command_; }
  const GitCommand& command() const { return command_; }

  GitResult run(const std::vector<std::string>& args, std::string_view input = {},
                GitCommand::Reach reach = GitCommand::Reach::local,
                const std::vector<std::string>& environment = {}) const {
    return command_.run(args, input, reach, environment);
  }
  std::string must(const std::vector<std::string>& args, const std::string& what,
                   std::string_view input = {},
                   GitCommand::Reach reach = GitCommand::Reach::local,
                   const std::vector<std::string>& environment = {}) const {
    GitResult result = run(args, input, reach, environment);
    if (!result.ok()) throw SyncStop{what + ": " + git_reason(result)};
    return std::move(result.out);
  }
  // The commit a name stands for, or nothing.
  std::optional<std::string> commit_of(const std::string& spec) const {
    GitResult result = run({"rev-parse", "--verify", "--quiet", spec + "^{commit}"});
    if (!result.ok()) return std::nullopt;
    return trimmed(result.out);
  }
  // A commit's tree, from the commit's own first line: peeling it with
  // rev-parse would read the tree as well, and check it (a flat tree of
  // 100,000 notes is 7 MB).
  std::string tree_of(const std::optional<std::string>& commit) {
    if (!commit) return empty_tree();
    auto& tree = trees_[*commit];
    if (tree.empty()) {
      const std::string header = must({"cat-file", "commit", *commit}, "reading a commit");
      if (header.starts_with("tree ")) tree = header.substr(5, header.find('\n') - 5);
      if (tree.empty()) throw SyncStop{"reading a commit: " + *commit + " names no tree"};
    }
    return tree;
  }
  std::string empty_tree() {
    if (empty_tree_.empty())
      empty_tree_ = trimmed(must({"hash-object", "-t", "tree", "--stdin"}, "git hash-object"));
    return empty_tree_;
  }
  bool is_ancestor(const std::string& a, const std::string& b) const {
    return run({"merge-base", "--is-ancestor", a, b}).ok();
  }
  std::optional<std::string> merge_base(const std::string& a, const std::string& b) const {
    GitResult result = run({"merge-base", a, b});
    if (!result.ok()) return std::nullopt;
    return trimmed(result.out);
  }

  static std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }

  // The work tree's git folder and index file (absolute), and the commit
  // whose tree the index holds as it is, when the sync knows it: a tree
  // made from that commit by a few changes is made from a copy of the
  // index, which is the tree already listed.
  std::string git_folder;
  std::string index_file;
  std::optional<std::string> index_commit;

 private:
  GitCommand command_;
  std::string empty_tree_;
  std::map<std::string, std::string> trees_;  // commit -> its tree
};

// The contents of objects given as "ID" or "TREE:PATH", each nothing when
// there is none, through one cat-file.
std::vector<Text> object_contents(const Git& git, const std::vector<std::string>& specs) {
  std::vector<Text> contents(specs.size());
  if (specs.empty()) return contents;
  std::string input;
  for (const std::string& spec : specs) input += spec + "\n";
  const std::string out = git.must({"cat-file", "--batch"}, "reading the folder's history", input);
  std::size_t at = 0;
  for (std::size_t i = 0; i < specs.size() && at < out.size(); ++i) {
    const std::size_t end = out.find('\n', at);
    if (end == std::string::npos) break;
    const std::string_view head(out.data() + at, end - at);
    at = end + 1;
    if (head.ends_with(" missing") || head.ends_with(" ambiguous")) continue;
    const std::size_t space = head.rfind(' ');
    const std::size_t size = std::size_t(std::strtoull(std::string(head.substr(space + 1)).c_str(), nullptr, 10));
    contents[i] = out.substr(at, size);
    at += size + 1;
  }
  return contents;
}

// One top-level entry of a tree as ls-tree lists it.
struct Listed {
  std::string mode;
  std::string type;
  std::string id;
};

// Some top-level paths of a tree, each listed when the tree has it: one
// ls-tree reads the tree once (cat-file reads it again for each "TREE:PATH"
// it looks up). A few paths are given to ls-tree to match; for many, the
// whole listing is read (matching each entry against each path would cost
// more than reading it all).
std::map<std::string, Listed> tree_entries(const Git& git, const std::string& tree,
                                           const std::vector<std::string>& paths) {
  std::map<std::string, Listed> found;
  if (paths.empty()) return found;
  constexpr std::size_t few_paths = 64;
  std::vector<std::string> args = {"--literal-pathspecs", "ls-tree", "-z", "--full-tree", tree};
  if (paths.size() <= few_paths) {
    args.push_back("--");
    args.insert(args.end(), paths.begin(), paths.end());
  }
  const std::set<std::string> wanted(paths.begin(), paths.end());
  const GitResult listed = git.run(args);
  if (!listed.ok()) {
    // A tree git cannot list (one a power loss took): each path looked up
    // by itself, missing when it cannot be read.
    std::string input;
    for (const std::string& path : paths) input += tree + ":" + path + "\n";
    const std::string out = git.must({"cat-file", "--batch-check=%(objectname) %(objecttype)"},
                                     "reading the folder's history", input);
    std::size_t at = 0;
    for (const std::string& path : paths) {
      if (at >= out.size()) break;
      std::size_t end = out.find('\n', at);
      if (end == std::string::npos) end = out.size();
      const std::string line = out.substr(at, end - at);
      at = end + 1;
      const std::size_t space = line.find(' ');
      if (space != std::string::npos && !line.ends_with(" missing") && !line.ends_with(" ambiguous"))
        found[path] = Listed{"", line.substr(space + 1), line.substr(0, space)};
    }
    return found;
  }
  const std::string& out = listed.out;
  // "MODE TYPE ID<TAB>PATH", NUL-ended.
  for (std::size_t at = 0; at < out.size();) {
    std::size_t end = out.find('\0', at);
    if (end == std::string::npos) end = out.size();
    const std::string_view line(out.data() + at, end - at);
    at = end + 1;
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    const std::string path(line.substr(tab + 1));
    if (!wanted.contains(path)) continue;
    const std::string_view head = line.substr(0, tab);
    const std::size_t first = head.find(' '), second = head.find(' ', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) continue;
    found[path] = Listed{std::string(head.substr(0, first)),
                         std::string(head.substr(first + 1, second - first - 1)),
                         std::string(head.substr(second + 1))};
  }
  return found;
}

// The object IDs of "TREE:PATH" specs (top-level paths), each nothing when
// there is no blob there; one ls-tree for each tree named.
std::vector<Text> object_ids(const Git& git, const std::vector<std::string>& specs) {
  std::vector<Text> ids(specs.size());
  std::map<std::string, std::vector<std::size_t>> of_tree;
  for (std::size_t i = 0; i < specs.size(); ++i) of_tree[specs[i].substr(0, specs[i].find(':'))].push_back(i);
  for (const auto& [tree, indexes] : of_tree) {
    std::vector<std::string> paths;
    for (const std::size_t i : indexes) paths.push_back(specs[i].substr(tree.size() + 1));
    const auto found = tree_entries(git, tree, paths);
    for (std::size_t k = 0; k < indexes.size(); ++k)
      if (const auto it = found.find(paths[k]); it != found.end() && it->second.type == "blob")
        ids[indexes[k]] = it->second.id;
  }
  return ids;
}

// One entry of a tree's top level.
struct Entry {
  std::string mode;
  std::string id;
  bool operator==(const Entry&) const = default;
};
using MaybeEntry = std::optional<Entry>;

// The top-level paths that differ between two trees, each with its entry
// on either side.
using TreeChanges = std::map<std::string, std::pair<MaybeEntry, MaybeEntry>>;

TreeChanges diff_trees(const Git& git, const std::string& from, const std::string& to) {
  TreeChanges changes;
  if (from == to) return changes;
  const std::string out =
      git.must({"diff-tree", "-z", "--no-renames", "--no-commit-id", from, to}, "comparing trees");
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t head_end = out.find('\0', at);
    if (head_end == std::string::npos) break;
    const std::string head = out.substr(at, head_end - at);
    const std::size_t path_end = out.find('\0', head_end + 1);
    if (path_end == std::string::npos) break;
    const std::string path = out.substr(head_end + 1, path_end - head_end - 1);
    at = path_end + 1;
    // ":MODE MODE ID ID STATUS"
    if (head.size() < 2 || head[0] != ':') continue;
    std::vector<std::string> fields;
    std::size_t f = 1;
    while (f <= head.size()) {
      std::size_t space = head.find(' ', f);
      if (space == std::string::npos) space = head.size();
      fields.push_back(head.substr(f, space - f));
      f = space + 1;
    }
    if (fields.size() < 5) continue;
    const auto side = [](const std::string& mode, const std::string& id) -> MaybeEntry {
      if (mode == "000000") return std::nullopt;
      return Entry{mode, id};
    };
    changes[path] = {side(fields[0], fields[2]), side(fields[1], fields[3])};
  }
  return changes;
}

bool is_note_mode(const std::string& mode) { return mode == "100644" || mode == "100755"; }

// --- The notes of a tree ---------------------------------------------------

struct Manifest {
  std::string text;
  std::map<std::string, std::string> name_of_file;  // stored names
  std::map<std::string, std::string> file_of_name;
};

Manifest parse_manifest(std::string text) {
  Manifest manifest;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    const std::string file(line.substr(0, tab));
    std::string name = stored_name(line.substr(tab + 1)).bytes;
    if (file.find('/') != std::string::npos || manifest.file_of_name.contains(name)) continue;
    manifest.name_of_file[file] = name;
    manifest.file_of_name[name] = file;
  }
  manifest.text = std::move(text);
  return manifest;
}

// The manifest text for a set of names, in name order.
std::string manifest_text(const std::set<std::string>& names) {
  std::string text = std::string(manifest_heading) + "\n";
  for (const std::string& name : names) text += manifest_line(sync_file_name(name), name);
  return text;
}

// A note as one tree has it.
struct NoteEntry {
  std::string path;
  std::string id;        // its text's identity: for a file from elsewhere, of the text as we write it
  bool foreign = false;  // a file no sync wrote (another tool's *.txt or *.md)
};
using MaybeNote = std::optional<NoteEntry>;

// A file's note name: from the manifest, from the file name a sync gives,
// or, for another tool's *.txt or *.md, from the file name less its
// extension; nothing for any other file.
struct FileNote {
  std::string name;
  bool foreign = false;
};
std::optional<FileNote> note_of_file(const Manifest& manifest, const std::string& path,
                                     const std::string& mode) {
  if (path == manifest_path || !is_note_mode(mode)) return std::nullopt;
  if (const auto it = manifest.name_of_file.find(path); it != manifest.name_of_file.end())
    return FileNote{it->second, false};
  if (auto name = sync_file_note(path)) return FileNote{std::move(*name), false};
  std::string_view stem;
  if (path.size() > 4 && path.ends_with(".txt")) stem = std::string_view(path).substr(0, path.size() - 4);
  else if (path.size() > 3 && path.ends_with(".md")) stem = std::string_view(path).substr(0, path.size() - 3);
  else return std::nullopt;
  if (path[0] == '.') return std::nullopt;  // hidden files are no notes
  return FileNote{stored_name(stem).bytes, true};
}

// One side of a sync: a commit (or nothing), its tree and manifest, which
// is looked up and read only when it is needed (a manifest of 100,000 notes
// is 4 MB, and finding it in the tree reads the tree).
class Sides;
struct Side {
  std::optional<std::string> commit;
  std::string tree;
  Sides* sides = nullptr;
  // The manifest's blob, empty when the tree has none.
  const std::string& manifest_id() const;
  const Manifest& manifest() const;
};

class Sides {
 public:
  explicit Sides(Git& git) : git_(git) {}
  const Side& side(const std::optional<std::string>& commit) {
    const std::string key = commit.value_or("");
    if (const auto it = sides_.find(key); it != sides_.end()) return it->second;
    Side side{commit, git_.tree_of(commit), this};
    return sides_.emplace(key, std::move(side)).first->second;
  }
  const std::string& manifest_id(const std::string& tree) {
    auto it = manifest_ids_.find(tree);
    if (it == manifest_ids_.end())
      it = manifest_ids_.emplace(tree, object_ids(git_, {tree + ":" + manifest_path})[0].value_or(""))
               .first;
    return it->second;
  }
  // A tree's manifest found by a look of the caller's own.
  void found_manifest(const std::string& tree, const std::string& id) { manifest_ids_[tree] = id; }
  const Manifest& manifest(const std::string& id) {
    auto it = manifests_.find(id);
    if (it == manifests_.end()) {
      std::string text;
      if (!id.empty()) text = object_contents(git_, {id})[0].value_or("");
      it = manifests_.emplace(id, parse_manifest(std::move(text))).first;
    }
    return it->second;
  }

 private:
  Git& git_;
  std::map<std::string, Side> sides_;
  std::map<std::string, std::string> manifest_ids_;  // tree -> its manifest's blob
  std::map<std::string, Manifest> manifests_;
};

const std::string& Side::manifest_id() const { return sides->manifest_id(tree); }
const Manifest& Side::manifest() const { return sides->manifest(manifest_id()); }

// The text as a sync writes it (UTF-8 with line feeds), of a file's bytes.
std::string written_form(std::string_view bytes) { return cp437::to_utf8(stored_text(bytes).bytes); }

// What changed between a base and a side, note by note: the names touched,
// and the files of other tools (which become notes) by name.
struct SideChanges {
  TreeChanges paths;
  std::set<std::string> names;
  std::map<std::string, std::vector<std::string>> foreign;  // name -> its other tools' files
};

SideChanges side_changes(const Git& git, const Side& base, const Side& side) {
  SideChanges changes;
  changes.paths = diff_trees(git, base.tree, side.tree);
  for (const auto& [path, entries] : changes.paths) {
    if (entries.first)
      if (auto note = note_of_file(base.manifest(), path, entries.first->mode))
        changes.names.insert(note->name);
    if (entries.second)
      if (auto note = note_of_file(side.manifest(), path, entries.second->mode)) {
        changes.names.insert(note->name);
        if (note->foreign) changes.foreign[note->name].push_back(path);
      }
  }
  // A manifest that names files otherwise touches those names too (the
  // two trees' manifests differ when the manifest is among the changes).
  if (changes.paths.contains(manifest_path)) {
    for (const auto& [file, name] : side.manifest().name_of_file) {
      const auto it = base.manifest().name_of_file.find(file);
      if (it == base.manifest().name_of_file.end() || it->second != name) changes.names.insert(name);
    }
    for (const auto& [file, name] : base.manifest().name_of_file) {
      const auto it = side.manifest().name_of_file.find(file);
      if (it == side.manifest().name_of_file.end() || it->second != name) changes.names.insert(name);
    }
  }
  return changes;
}

// Where each of some notes is in a side, and its text's identity. Another
// tool's file (found among the changes) stands for a name the side has no
// file of its own for; the rest of such files come back in extra, to be
// kept as conflict copies.
struct Located {
  std::map<std::string, NoteEntry> notes;
  std::vector<std::pair<std::string, NoteEntry>> extra;
};

Located locate_notes(Git& git, const Side& side, const SideChanges* changes,
                     const std::set<std::string>& names) {
  Located located;
  std::vector<std::string> specs, spec_names, spec_paths;
  for (const std::string& name : names) {
    const auto listed = side.manifest().file_of_name.find(name);
    const std::string path =
        listed != side.manifest().file_of_name.end() ? listed->second : sync_file_name(name);
    if (changes) {
      const auto changed = changes->paths.find(path);
      if (changed != changes->paths.end()) {
        if (changed->second.second && is_note_mode(changed->second.second->mode))
          located.notes[name] = NoteEntry{path, changed->second.second->id, false};
        continue;
      }
    }
    specs.push_back(side.tree + ":" + path);
    spec_names.push_back(name);
    spec_paths.push_back(path);
  }
  const auto ids = object_ids(git, specs);
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (ids[i]) located.notes[spec_names[i]] = NoteEntry{spec_paths[i], *ids[i], false};
  if (!changes) return located;
  // Other tools' files: their texts as a sync writes them.
  std::vector<std::pair<std::string, NoteEntry>> foreign;
  std::vector<std::string> foreign_ids;
  for (const auto& [name, paths] : changes->foreign) {
    if (!names.contains(name)) continue;
    for (const std::string& path : paths) {
      foreign.push_back({name, NoteEntry{path, changes->paths.at(path).second->id, true}});
      foreign_ids.push_back(foreign.back().second.id);
    }
  }
  const auto contents = object_contents(git, foreign_ids);
  for (std::size_t i = 0; i < foreign.size(); ++i) {
    const std::string text = written_form(contents[i].value_or(""));
    foreign[i].second.id = Git::trimmed(
        git.must({"hash-object", "-w", "--stdin"}, "storing a text in the folder", text));
    auto& [name, entry] = foreign[i];
    if (!located.notes.contains(name)) located.notes[name] = entry;
    else if (located.notes[name].id != entry.id) located.extra.push_back(foreign[i]);
  }
  return located;
}

// --- Building commits --------------------------------------------------------

// A path as git fast-import reads it: in double quotes, C style.
std::string quoted_path(std::string_view path) {
  std::string quoted = "\"";
  for (const unsigned char c : path) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += char(c);
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      const char digits[] = {'\\', char('0' + (c >> 6)), char('0' + ((c >> 3) & 7)),
                             char('0' + (c & 7)), 0};
      quoted += digits;
    } else {
      quoted += char(c);
    }
  }
  return quoted + "\"";
}

// Scratch files of one sync in the git folder, named for its process: a
// git step of a sync that was killed runs on to its end (its own process
// group), and must never write into the next sync's files.
std::string scratch_file(const Git& git, std::string_view what) {
  std::string folder = git.git_folder;
  if (folder.empty())
    folder = Git::trimmed(git.must({"rev-parse", "--absolute-git-dir"}, "finding the git folder"));
  return folder + "/" + std::string(scratch_prefix) + std::string(what) + "-" + std::to_string(::getpid());
}

// The changes of one tree from another. The texts go to git fast-import as
// blobs. A few changes of the commit whose tree the work tree's index holds
// are made on a copy of that index (git update-index, then write-tree: the
// index is the tree's listing already, sorted); a few of another commit by
// fast-import itself; many by git mktree on the whole listing (fast-import
// looks a path up in a folder's entries one by one, which for a first sync
// of 100,000 notes in one folder is 100,000 times 100,000 steps).
class TreeEdit {
 public:
  void put_text(const std::string& path, std::string_view bytes) {
    const std::string mark = ":" + std::to_string(++marks_);
    blobs_ += "blob\nmark " + mark + "\ndata " + std::to_string(bytes.size()) + "\n";
    blobs_ += bytes;
    blobs_ += "\n";
    edits_.push_back({path, "100644", mark});
  }
  void put_object(const std::string& path, const Entry& entry) {
    if (!is_file_mode(entry.mode)) files_only_ = false;
    edits_.push_back({path, entry.mode, entry.id});
  }
  // file: the path is a file (a note's, the manifest), never a folder.
  void remove(const std::string& path, bool file = true) {
    if (!file) files_only_ = false;
    edits_.push_back({path, "", ""});
  }
  bool empty() const { return edits_.empty(); }

  // The paths the edit touches, each once, when they are files alone and
  // few: the paths in which its tree differs from the one it was made of.
  std::optional<std::vector<std::string>> file_paths() const {
    if (!files_only_ || edits_.size() > few_files) return std::nullopt;
    std::set<std::string> paths;
    for (const Edit& edit : edits_) paths.insert(edit.path);
    return std::vector<std::string>(paths.begin(), paths.end());
  }

  // The tree the edit makes of a commit's (of the empty tree without one).
  std::string tree(Git& git, const std::optional<std::string>& from) const {
    if (edits_.empty()) return git.tree_of(from);
    if (edits_.size() > few_edits) return tree_of_listing(git, from);
    if (from && from == git.index_commit && files_only_)
      if (auto tree = tree_of_index(git, git.tree_of(from))) return *tree;
    std::string input = blobs_;
    input += "commit " + scratch_ref + "\ncommitter quillery <quillery> 0 +0000\ndata 0\n";
    if (from) input += "from " + *from + "\n";
    for (const Edit& edit : edits_) {
      if (edit.mode.empty()) input += "D " + quoted_path(edit.path) + "\n";
      else input += "M " + edit.mode + " " + edit.object + " " + quoted_path(edit.path) + "\n";
    }
    input += "\ndone\n";
    git.must({"fast-import", "--quiet", "--force", "--done"}, "writing the notes into the folder",
             input);
    const std::string tree = git.tree_of(git.commit_of(scratch_ref));
    (void)git.run({"update-ref", "-d", scratch_ref});
    return tree;
  }

  static constexpr std::size_t few_files = 64;

 private:
  static constexpr std::size_t few_edits = 1000;
  struct Edit {
    std::string path;
    std::string mode;    // empty: removed
    std::string object;  // an ID, or a blob's mark (":N")
  };
  static bool is_file_mode(const std::string& mode) {
    return mode == "100644" || mode == "100755" || mode == "120000";
  }

  // The texts stored as blobs, through one fast-import: their IDs by mark.
  std::map<std::string, std::string> store_blobs(Git& git) const {
    std::map<std::string, std::string> marked;
    if (marks_ == 0) return marked;
    const std::string path = scratch_file(git, "marks");
    git.must({"fast-import", "--quiet", "--done", "--export-marks=" + path},
             "writing the notes into the folder", blobs_ + "done\n");
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      char buffer[1 << 16];
      ssize_t got;
      while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, std::size_t(got));
      ::close(fd);
    }
    ::unlink(path.c_str());
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      const std::size_t space = line.find(' ');
      if (space != std::string::npos) marked[line.substr(0, space)] = line.substr(space + 1);
    }
    return marked;
  }

  std::string object_of(const Edit& edit, std::map<std::string, std::string>& marked) const {
    const std::string id = edit.object.starts_with(":") ? marked[edit.object] : edit.object;
    if (id.empty()) throw SyncStop{"writing the notes into the folder: a text was not stored"};
    return id;
  }

  // The tree from a copy of the work tree's index, which holds the tree
  // from_tree; nothing when git would not make it so (the caller then
  // makes it the other way). The copy is the sync's own: the index itself
  // is left as it is, and the work tree's files with it.
  std::optional<std::string> tree_of_index(Git& git, const std::string& from_tree) const {
    if (git.index_file.empty()) return std::nullopt;
    std::map<std::string, std::string> marked = store_blobs(git);
    const std::string copy = scratch_file(git, "index");
    std::error_code failed;
    std::filesystem::copy_file(git.index_file, copy, std::filesystem::copy_options::overwrite_existing,
                               failed);
    if (failed) {
      std::filesystem::remove(copy, failed);
      return std::nullopt;
    }
    // "MODE ID<TAB>PATH", NUL-ended; mode 0 removes the path.
    const std::string no_object(from_tree.size(), '0');
    std::string input;
    for (const Edit& edit : edits_) {
      input += edit.mode.empty() ? "0 " + no_object : edit.mode + " " + object_of(edit, marked);
      input += '\t';
      input += edit.path;
      input += '\0';
    }
    // The copy is scratch: only the objects written need reach the disk.
    const std::vector<std::string> environment = {"GIT_INDEX_FILE=" + copy};
    const GitResult updated = git.run({"-c", "core.fsync=objects", "update-index", "-z", "--index-info"},
                                      input, GitCommand::Reach::local, environment);
    std::optional<std::string> tree;
    if (updated.ok()) {
      const GitResult written = git.run({"-c", "core.fsync=objects", "write-tree"}, {},
                                        GitCommand::Reach::local, environment);
      if (written.ok()) tree = Git::trimmed(written.out);
    }
    std::filesystem::remove(copy, failed);
    return tree;
  }

  std::string tree_of_listing(Git& git, const std::optional<std::string>& from) const {
    std::map<std::string, std::string> marked = store_blobs(git);
    // The whole listing: "MODE TYPE ID<TAB>PATH", NUL-ended.
    std::map<std::string, std::string> listing;
    if (from) {
      const std::string out = git.must({"ls-tree", "-z", *from}, "reading a tree");
      for (std::size_t at = 0; at < out.size();) {
        std::size_t end = out.find('\0', at);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos) listing[line.substr(tab + 1)] = line.substr(0, tab);
      }
    }
    for (const Edit& edit : edits_) {
      if (edit.mode.empty()) {
        listing.erase(edit.path);
        continue;
      }
      const std::string id = object_of(edit, marked);
      const std::string type = edit.mode == "040000" ? "tree" : edit.mode == "160000" ? "commit" : "blob";
      listing[edit.path] = edit.mode + " " + type + " " + id;
    }
    std::string input;
    for (const auto& [path, entry] : listing) {
      input += entry;
      input += '\t';
      input += path;
      input += '\0';
    }
    return Git::trimmed(git.must({"mktree", "-z"}, "writing the notes into the folder", input));
  }

  std::string blobs_;
  std::size_t marks_ = 0;
  std::vector<Edit> edits_;
  bool files_only_ = true;
};

std::string host_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == 0) return "this machine";
  return name;
}

std::string make_commit(Git& git, const std::string& tree, const std::vector<std::string>& parents,
                        const std::string& message) {
  std::vector<std::string> args = {"commit-tree", tree};
  for (const std::string& parent : parents) {
    args.push_back("-p");
    args.push_back(parent);
  }
  args.push_back("-m");
  args.push_back(message);
  return Git::trimmed(git.must(args, "making a commit"));
}

// --- The three-way merge ---------------------------------------------------

struct Conflict {
  std::string name;
  std::string copy;
};

struct Merged {
  std::optional<std::string> commit;
  std::vector<Conflict> conflicts;
  // The files in which the commit's tree differs from ours', when the
  // merge knows them (see TreeEdit::file_paths); the merge's own commit
  // when it made one.
  std::optional<std::vector<std::string>> paths;
};

// Merges theirs into ours, note by note, from their common ancestor; the
// note keeps the other side's text and ours becomes a conflict copy, so
// that what is pushed first keeps its name. Files that are no notes follow
// the side that changed them (ours when both did). The result's files are
// all a sync's own, with a manifest in name order.
Merged merge_commits(Git& git, Sides& sides, const std::optional<std::string>& ours,
                     const std::optional<std::string>& theirs,
                     const std::vector<std::string>& store_names) {
  Merged merged{ours, {}, {}};
  if (!theirs || ours == theirs) return merged;
  if (ours && git.is_ancestor(*theirs, *ours)) return merged;
  const std::optional<std::string> base_commit = ours ? git.merge_base(*ours, *theirs) : std::nullopt;
  const Side& base = sides.side(base_commit);
  const Side& o = sides.side(ours);
  const Side& t = sides.side(theirs);
  const SideChanges ours_changed = side_changes(git, base, o);
  const SideChanges theirs_changed = side_changes(git, base, t);
  std::set<std::string> names = ours_changed.names;
  names.insert(theirs_changed.names.begin(), theirs_changed.names.end());

  const Located in_base = locate_notes(git, base, nullptr, names);
  const Located in_ours = locate_notes(git, o, &ours_changed, names);
  const Located in_theirs = locate_notes(git, t, &theirs_changed, names);
  const auto id_in = [&](const Located& located, const std::string& name) -> NoteSide {
    const auto it = located.notes.find(name);
    if (it == located.notes.end()) return std::nullopt;
    return it->second.id;
  };

  std::set<std::string> result_names;
  for (const auto& [name, file] : o.manifest().file_of_name) result_names.insert(name);
  std::set<std::string> allocated;
  const auto taken = [&](std::string_view name) {
    const std::string key(name);
    return std::binary_search(store_names.begin(), store_names.end(), key) || o.manifest().file_of_name.contains(key) ||
           t.manifest().file_of_name.contains(key) || names.contains(key) || allocated.contains(key);
  };
  TreeEdit edit;
  const auto place = [&](const std::string& name, const std::string& id) {
    edit.put_object(sync_file_name(name), Entry{"100644", id});
    result_names.insert(name);
  };
  const auto copy_of = [&](const std::string& name, const std::string& id) {
    const std::string copy = conflict_copy_name(name, taken);
    allocated.insert(copy);
    place(copy, id);
    merged.conflicts.push_back({name, copy});
  };

  for (const std::string& name : names) {
    const auto mine = in_ours.notes.find(name);
    const NoteSide b = id_in(in_base, name), mo = id_in(in_ours, name), th = id_in(in_theirs, name);
    NoteSide result = mo;
    std::optional<std::string> copy;
    switch (merge_note(b, mo, th)) {
      case NoteMergeRule::same:
      case NoteMergeRule::take_ours: break;
      case NoteMergeRule::take_theirs: result = th; break;
      case NoteMergeRule::conflict:
        result = th;
        copy = mo;
        break;
    }
    const bool mine_in_place = mine != in_ours.notes.end() && !mine->second.foreign &&
                               mine->second.path == sync_file_name(name);
    if (mine != in_ours.notes.end() && (!result || !mine_in_place)) {
      if (!mine->second.foreign || theirs_changed.paths.count(mine->second.path) == 0)
        edit.remove(mine->second.path);
    }
    if (result) {
      if (!mine_in_place || mine->second.id != *result) place(name, *result);
      result_names.insert(name);
    } else {
      result_names.erase(name);
    }
    if (copy) copy_of(name, *copy);
  }
  // Other tools' files that met a note of the same name are copies.
  for (const auto& [name, entry] : in_theirs.extra) copy_of(name, entry.id);
  for (const auto& [name, entry] : in_ours.extra) {
    copy_of(name, entry.id);
    edit.remove(entry.path);
  }
  // Other tools' files of theirs are in ours' tree when ours had them too.
  for (const auto& [name, paths] : theirs_changed.foreign)
    for (const std::string& path : paths) {
      const auto& entries = theirs_changed.paths.at(path);
      const auto in_o = ours_changed.paths.find(path);
      const bool in_ours_tree =
          in_o != ours_changed.paths.end() ? in_o->second.second.has_value() : entries.first.has_value();
      if (in_ours_tree) edit.remove(path);
    }
  // Files that are no notes.
  std::set<std::string> other_paths;
  for (const auto* changes : {&ours_changed, &theirs_changed})
    for (const auto& [path, entries] : changes->paths) {
      const MaybeEntry& any = entries.second ? entries.second : entries.first;
      if (path != manifest_path &&
          !note_of_file(changes == &ours_changed ? o.manifest() : t.manifest(), path, any->mode))
        other_paths.insert(path);
    }
  for (const std::string& path : other_paths) {
    const auto in_o = ours_changed.paths.find(path);
    const auto in_t = theirs_changed.paths.find(path);
    const MaybeEntry b = in_o != ours_changed.paths.end() ? in_o->second.first : in_t->second.first;
    const MaybeEntry mo = in_o != ours_changed.paths.end() ? in_o->second.second : b;
    const MaybeEntry th = in_t != theirs_changed.paths.end() ? in_t->second.second : b;
    if (mo == b && th != b) {
      if (th) edit.put_object(path, *th);
      else edit.remove(path, b && b->mode != "040000" && b->mode != "160000");
    }
  }
  const std::string manifest = manifest_text(result_names);
  if (manifest != o.manifest().text) edit.put_text(manifest_path, manifest);

  const std::string tree = edit.tree(git, ours);
  merged.paths = edit.file_paths();
  if (!ours || (base_commit && *base_commit == *ours)) {
    // Theirs holds all of ours: theirs as it is, or with its files made ours.
    merged.commit = tree == t.tree ? *theirs
                                   : make_commit(git, tree, {*theirs},
                                                 "Files from other tools made notes");
  } else {
    std::vector<std::string> parents;
    if (ours) parents.push_back(*ours);
    parents.push_back(*theirs);
    merged.commit = make_commit(git, tree, parents, "Notes merged on " + host_name());
  }
  return merged;
}

// --- The store's side --------------------------------------------------------

// What the store held for the sync: the commit it was last synced to, the
// changes its log named, and the texts of the notes they touch.
struct StoreState {
  std::optional<std::string> synced;
  bool whole = false;  // no sync before (or its commit is not in DIR): every note
  std::set<std::int64_t> logged_refs;
  std::set<std::string> logged_keys;
  std::map<std::string, Text> texts;  // the notes read, by stored name
  std::vector<std::string> names;     // every note's name, in index (byte) order
};

// Each name once, with its smallest reference, as find_note takes it.
std::map<std::string, RecordRef> names_with_refs(NoteStore& store) {
  std::map<std::string, RecordRef> named;
  store.dba.visit_keys(store.note_index, [&](std::string_view key, std::int64_t ref) {
    const auto [at, fresh] = named.emplace(std::string(key), RecordRef(ref));
    if (!fresh && RecordRef(ref) < at->second) at->second = RecordRef(ref);
  });
  return named;
}

StoreState read_store_state(const std::string& store_path, const Git& git) {
  StoreState state;
  RecordDatabase dba;
  NoteStore store{dba, open_note_store(dba, store_path)};
  if (!ChangeLog::started(dba)) {
    // From now on every change is logged, also those made while this
    // first sync reads.
    dba.begin_write();
    ChangeLog::start(dba);
    dba.flush_database();
  }
  {
    ReadView view(dba);
    state.synced = ChangeLog::mark(dba, synced_mark);
    const LoggedChanges logged = ChangeLog::read(dba, store.note_index);
    state.logged_refs.insert(logged.refs.begin(), logged.refs.end());
    state.logged_keys.insert(logged.keys.begin(), logged.keys.end());
  }
  if (state.synced && !git.commit_of(*state.synced)) state.synced.reset();
  state.whole = !state.synced;
  if (state.whole) {
    std::unordered_map<RecordRef, std::vector<std::string>> names_of_ref;
    for (const auto& [name, ref] : names_with_refs(store)) {
      names_of_ref[ref].push_back(name);
      state.names.push_back(name);
    }
    if (auto records = dba.list_chain_records(text_chain)) {
      while (auto record = records->next()) {
        const auto it = names_of_ref.find(record->ref);
        if (it == names_of_ref.end()) continue;
        for (const std::string& name : it->second) state.texts[name] = record->text;
      }
    }
  } else {
    ReadView view(dba);
    // The names of the records logged, from the index alone.
    std::set<std::string> touched = state.logged_keys;
    if (!state.logged_refs.empty())
      dba.visit_keys(store.note_index, [&](std::string_view key, std::int64_t ref) {
        if (state.logged_refs.contains(ref)) touched.insert(std::string(key));
      });
    state.names = collect_note_names(store);
    for (const std::string& name : touched) {
      const auto ref = find_note(store, name);
      state.texts[name] = ref ? Text(read_note_text(store, *ref)) : Text();
    }
  }
  close_note_store(store);
  return state;
}

// What one note becomes in the store.
struct Incoming {
  std::string name;
  Text before;  // the text the store's commit has
  Text after;   // the text the merge gives
};

struct Applied {
  std::size_t received = 0;
  std::vector<Conflict> conflicts;
};

// Stores what came in, as one write that also records the commit synced
// to and leaves in the log only what the store holds beyond that commit.
// A note the store changed after the sync read it keeps its text: what came
// in for it becomes a conflict copy. A copy this sync's merges made is
// stored as a conflict's text, every other note as a synced one.
Applied apply_to_store(const std::string& store_path, const HistoryLimits& history,
                       const StoreState& state,
                       const std::vector<Incoming>& incoming, const std::string& synced,
                       const Side& merged, const std::vector<Conflict>& merge_conflicts,
                       std::ostream& out) {
  std::set<std::string> copies;
  for (const Conflict& conflict : merge_conflicts) copies.insert(conflict.copy);
  Applied applied;
  RecordDatabase dba;
  NoteStore store{dba, open_note_store(dba, store_path), history};
  dba.begin_write();
  try {
    ChangeLog::start(dba);
    const LoggedChanges now = ChangeLog::read(dba, store.note_index);
    const auto current = [&](const std::string& name) -> Text {
      const auto ref = find_note(store, name);
      if (!ref) return std::nullopt;
      return read_note_text(store, *ref);
    };
    std::set<std::string> still_changed;
    std::map<std::string, Text> expected;  // the merged commit's text of the notes looked at
    for (const auto& [name, text] : state.texts)
      if (!state.whole) expected[name] = text;
    for (const Incoming& note : incoming) {
      expected[note.name] = note.after;
      const Text stored = current(note.name);
      if (stored == note.after) continue;
      if (stored == note.before) {
        const auto ref = find_note(store, note.name);
        // Each write keeps the text it replaces as a version (synced).
        if (!note.after) {
          unmake_note(store, note.name, *ref, VersionEvent::synced);
          out << "received: deleted " << quoted_name(note.name) << "\n";
        } else if (ref) {
          change_note_text(store, note.name, *ref, *note.after, VersionEvent::synced);
          out << "received: changed " << quoted_name(note.name) << "\n";
        } else {
          make_note(store, note.name, *note.after,
                    copies.contains(note.name) ? VersionEvent::conflict : VersionEvent::synced);
          out << "received: new " << quoted_name(note.name) << "\n";
        }
        ++applied.received;
        continue;
      }
      // Changed here meanwhile: that text stays, the other is kept beside it.
      if (!note.after) continue;
      const std::string copy = conflict_copy_name(note.name, [&](std::string_view name) {
        const std::string key(name);
        return merged.manifest().file_of_name.contains(key) || find_note(store, key).has_value();
      });
      make_note(store, copy, *note.after, VersionEvent::conflict);
      still_changed.insert(copy);
      applied.conflicts.push_back({note.name, copy});
    }
    // What the store holds beyond the merged commit stays in the log.
    for (const auto& [name, text] : expected)
      if (current(name) != text) still_changed.insert(name);
    ChangeLog::clear(dba);
    // Changes logged since the sync read the log stay logged. A first sync
    // read every note after it read the log, and keeps the whole log: a
    // note changed after its text was read may have been logged before.
    for (const std::int64_t ref : now.refs)
      if (state.whole || !state.logged_refs.contains(ref)) ChangeLog::note_ref(dba, ref);
    for (const std::string& key : now.keys)
      if (state.whole || !state.logged_keys.contains(key)) still_changed.insert(key);
    for (const std::string& name : still_changed) ChangeLog::note_key(dba, store.note_index, name);
    ChangeLog::set_mark(dba, synced_mark, synced);
  } catch (...) {
    dba.drop_changes();
    throw;
  }
  dba.flush_database();
  close_note_store(store);
  return applied;
}

// --- The folder ----------------------------------------------------------------

struct Place {
  std::string branch;         // the work tree's branch, "main"
  std::string remote;         // its remote, or empty
  std::string remote_branch;  // the branch there
  bool has_upstream = false;
};

Place find_place(const Git& git) {
  Place place;
  const GitResult head = git.run({"symbolic-ref", "--short", "-q", "HEAD"});
  if (!head.ok())
    throw SyncStop{"the folder's HEAD is on no branch; check one out (git switch main)"};
  place.branch = Git::trimmed(head.out);
  const GitResult remote = git.run({"config", "--get", "branch." + place.branch + ".remote"});
  const GitResult merge = git.run({"config", "--get", "branch." + place.branch + ".merge"});
  if (remote.ok() && merge.ok()) {
    place.remote = Git::trimmed(remote.out);
    place.remote_branch = Git::trimmed(merge.out);
    if (place.remote_branch.starts_with("refs/heads/")) place.remote_branch.erase(0, 11);
    place.has_upstream = true;
    if (place.remote != ".") return place;
    place = Place{place.branch, {}, {}, false};
  }
  std::vector<std::string> remotes;
  const std::string listed = git.must({"remote"}, "listing the folder's remotes");
  for (std::size_t at = 0; at < listed.size();) {
    std::size_t end = listed.find('\n', at);
    if (end == std::string::npos) end = listed.size();
    if (end > at) remotes.push_back(listed.substr(at, end - at));
    at = end + 1;
  }
  if (std::find(remotes.begin(), remotes.end(), "origin") != remotes.end()) place.remote = "origin";
  else if (remotes.size() == 1) place.remote = remotes[0];
  place.remote_branch = place.branch;
  return place;
}

// The git identity: the user's own, else a fixed one for the sync.
void choose_identity(Git& git) {
  const auto set = [&](const char* key, std::initializer_list<const char*> variables) {
    for (const char* variable : variables)
      if (const char* value = std::getenv(variable); value && *value) return true;
    return git.run({"config", "--get", key}).ok();
  };
  if (!set("user.name", {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"}))
    git.command().add_setting("user.name=quillery");
  if (!set("user.email", {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL", "EMAIL"}))
    git.command().add_setting("user.email=quillery@localhost");
}

// Everything written in the folder so far (git's objects, refs and index,
// the work tree's files) on the disk: git syncs none of the work tree's
// files, and by default not every object.
void sync_to_disk(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw SyncStop{"opening the folder: " + std::string(std::strerror(errno))};
  const int failure = ::syncfs(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (failure != 0) throw SyncStop{"writing the folder to disk: " + std::string(std::strerror(failure))};
}

// A file of the git folder written whole and on the disk, or removed.
void put_durably(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool done = fd >= 0 && write_all(fd, bytes) == 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  done = done && ::rename(temporary.c_str(), path.c_str()) == 0;
  if (done) {
    const std::string parent = path.substr(0, path.rfind('/'));
    const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    done = dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0) ::close(dir);
  }
  if (!done) throw SyncStop{"writing " + visible_text(path) + ": " + std::strerror(errno)};
}

// The mark of a move of the work tree under way: while it is there, the
// work tree's files may be half written (git writes them in place), so they
// are no change of the user's; the next sync puts them back as the commit
// named in it.
std::string moving_mark(const std::string& git_folder) { return git_folder + "/quillery-moving"; }

// The files of the work tree that a move wrote, on the disk with the
// folder's entries: each file by itself when they are few, else the whole
// file system at once (one sync of a file each would take a second a
// thousand files).
void sync_written(const std::string& folder, const std::vector<std::string>& paths) {
  if (paths.size() > 64) return sync_to_disk(folder);
  for (const std::string& path : paths) {
    const int fd = ::open((folder + "/" + path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;  // removed, or a link
    const int failure = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (failure != 0) throw SyncStop{"writing " + visible_text(path) + " to disk: " + std::strerror(failure)};
  }
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int failure = dir >= 0 && ::fsync(dir) == 0 ? 0 : errno;
  if (dir >= 0) ::close(dir);
  if (failure != 0) throw SyncStop{"writing the folder to disk: " + std::string(std::strerror(failure))};
}

// Whether the work tree's files at some paths are as the index has them
// (each tracked file unchanged, each untracked path free): a file changed
// by hand while the sync ran stops a move that would write over it. Nothing
// when the paths are not the index's plain files alone (a folder of the
// same name, a sparse work tree's file): the caller moves the whole tree.
std::optional<bool> untouched(const Git& git, const std::vector<std::string>& paths) {
  if (paths.empty()) return true;
  const auto nul_ended = [](const std::string& out, const auto& each) {
    for (std::size_t at = 0; at < out.size();) {
      std::size_t end = out.find('\0', at);
      if (end == std::string::npos) end = out.size();
      each(std::string_view(out.data() + at, end - at));
      at = end + 1;
    }
  };
  // The files the index has (-t tags each: H as it is, S outside a sparse
  // work tree).
  std::vector<std::string> args = {"--literal-pathspecs", "ls-files", "-z", "-t", "-c", "--"};
  args.insert(args.end(), paths.begin(), paths.end());
  const std::set<std::string> asked(paths.begin(), paths.end());
  std::vector<std::string> tracked;
  bool plain = true;
  nul_ended(git.must(args, "reading the folder"), [&](std::string_view line) {
    const std::string path(line.size() > 2 ? line.substr(2) : std::string_view());
    if (line.size() < 3 || line.substr(0, 2) != "H " || !asked.contains(path)) plain = false;
    else tracked.push_back(path);
  });
  if (!plain) return std::nullopt;
  // Those of them changed in the work tree: git diff tells a changed file
  // from one only touched (diff-files does not), and looks at these files
  // alone (ls-files -m looks at every one).
  if (!tracked.empty()) {
    args = {"--no-optional-locks", "--literal-pathspecs", "diff", "--no-ext-diff", "--no-color",
            "--name-only", "-z", "--"};
    args.insert(args.end(), tracked.begin(), tracked.end());
    if (!git.must(args, "reading the folder").empty()) return false;
  }
  // The others must be free.
  const std::set<std::string> in_index(tracked.begin(), tracked.end());
  for (const std::string& path : paths) {
    struct stat info;
    if (!in_index.contains(path) && ::lstat((git.command().folder() + "/" + path).c_str(), &info) == 0)
      return false;
  }
  return true;
}

// The work tree and HEAD moved from one commit to the next; only the files
// that differ are written. paths, when given, are the files in which the
// two trees differ (or more), and the index holds from's tree: those files
// alone are written, and the trees are never compared or read whole. git's
// own files reach the disk as git writes them (core.fsync), the work
// tree's before the move is done.
void move_folder(Git& git, const std::string& git_folder, const std::optional<std::string>& from,
                 const std::string& to, const std::optional<std::vector<std::string>>& paths = {}) {
  if (from == to) return;
  bool by_paths = paths && from && git.index_commit == from && paths->size() <= TreeEdit::few_files;
  if (by_paths) {
    const std::optional<bool> as_indexed = untouched(git, *paths);
    if (as_indexed == false)
      throw SyncStop{"bringing the folder's files up to date: a file the sync writes was changed in "
                     "the folder meanwhile (the next sync takes the change)"};
    by_paths = as_indexed.has_value();
  }
  std::vector<std::string> written;
  std::string from_tree;
  if (by_paths) {
    written = *paths;
  } else {
    from_tree = git.tree_of(from);
    for (const auto& [path, entries] : diff_trees(git, from_tree, git.tree_of(to)))
      if (entries.second) written.push_back(path);
  }
  // The commit moved to is on the disk before the mark names it (git syncs
  // its files, not the folders that hold them).
  sync_to_disk(git.command().folder());
  put_durably(moving_mark(git_folder), to + "\n");
  git.index_commit.reset();
  if (by_paths) {
    std::string input;
    for (const std::string& path : written) input += path + '\0';
    const GitResult restored = written.empty()
        ? GitResult{}
        : git.run({"--literal-pathspecs", "restore", "--source=" + to, "--staged", "--worktree",
                   "--pathspec-from-file=-", "--pathspec-file-nul"},
                  input);
    // git would not: the whole work tree as the commit's, as after a cut.
    if (!restored.ok())
      git.must({"read-tree", "--reset", "-u", to}, "bringing the folder's files up to date");
  } else {
    git.must({"read-tree", "-m", "-u", from_tree, to}, "bringing the folder's files up to date");
  }
  git.must({"update-ref", "-m", "quillery sync", "HEAD", to, from ? *from : std::string()},
           "moving the folder's branch");
  sync_written(git.command().folder(), written);
  ::unlink(moving_mark(git_folder).c_str());
  git.index_commit = to;
}

// A move that a crash or a kill cut short, finished: the work tree's files
// and HEAD as the commit it was moving to.
void finish_cut_move(Git& git, const std::string& git_folder) {
  const int fd = ::open(moving_mark(git_folder).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char buffer[256] = {};
  const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  const std::string target = Git::trimmed(got > 0 ? std::string(buffer, std::size_t(got)) : "");
  // The move's own git steps were cut short with it: their locks of the
  // index and of the branch are no other program's (this sync holds the
  // folder's lock).
  ::unlink((git_folder + "/index.lock").c_str());
  ::unlink((git_folder + "/HEAD.lock").c_str());
  const GitResult branch = git.run({"symbolic-ref", "-q", "HEAD"});
  if (branch.ok()) ::unlink((git_folder + "/" + Git::trimmed(branch.out) + ".lock").c_str());
  const std::optional<std::string> commit = git.commit_of(target);
  if (commit) {
    git.must({"read-tree", "--reset", "-u", *commit}, "finishing a sync that was cut short");
    git.must({"update-ref", "-m", "quillery sync", "HEAD", *commit},
             "finishing a sync that was cut short");
  } else if (git.commit_of("HEAD")) {
    git.must({"read-tree", "--reset", "-u", "HEAD"}, "finishing a sync that was cut short");
  }
  // Else the commit and the branch were both lost with the power: what the
  // work tree holds is merged as the folder's own change, and the store,
  // which recorded no sync to that commit, sends its notes again.
  sync_to_disk(git.command().folder());
  ::unlink(moving_mark(git_folder).c_str());
}

// Changes made in the folder by hand or by another tool, committed as they
// are, so that the merge takes them like another machine's.
std::optional<std::string> commit_folder_changes(Git& git, const std::optional<std::string>& head) {
  // --no-optional-locks: a look that never writes the index, so that a
  // crash while it looks leaves no lock of git's behind.
  const std::string status = git.must(
      {"--no-optional-locks", "status", "--porcelain", "-z", "--untracked-files=all"},
      "reading the folder");
  if (status.empty()) return head;
  git.must({"add", "-A"}, "taking the folder's changes");
  git.must({"commit", "-q", "--no-verify", "-m", "Changes made in the folder"},
           "committing the folder's changes");
  return git.commit_of("HEAD");
}

// The notes that differ between two of a sync's commits, with both texts.
std::vector<Incoming> changed_notes(Git& git, Sides& sides, const std::optional<std::string>& from,
                                    const std::string& to) {
  std::vector<Incoming> notes;
  if (from == to) return notes;
  const Side& a = sides.side(from);
  const Side& b = sides.side(to);
  const SideChanges changes = side_changes(git, a, b);
  const Located before = locate_notes(git, a, nullptr, changes.names);
  const Located after = locate_notes(git, b, nullptr, changes.names);
  std::vector<std::string> ids;
  for (const std::string& name : changes.names) {
    const auto x = before.notes.find(name), y = after.notes.find(name);
    ids.push_back(x == before.notes.end() ? std::string("0") : x->second.id);
    ids.push_back(y == after.notes.end() ? std::string("0") : y->second.id);
  }
  const auto contents = object_contents(git, ids);
  std::size_t i = 0;
  for (const std::string& name : changes.names) {
    Incoming note{name, {}, {}};
    const auto x = before.notes.find(name), y = after.notes.find(name);
    if (x != before.notes.end()) note.before = stored_text(contents[i].value_or("")).bytes;
    if (y != after.notes.end()) note.after = stored_text(contents[i + 1].value_or("")).bytes;
    i += 2;
    if (note.after && note.after->size() > note_text_limit)
      throw SyncStop{"the note " + quoted_name(name) +
                     " in the folder is longer than 64 MiB, the most a note can hold"};
    if (note.before != note.after) notes.push_back(std::move(note));
  }
  return notes;
}

// The store's changes since its last sync as a commit on that sync's, or
// that commit itself when nothing changed.
struct StoreCommit {
  std::optional<std::string> commit;
  // The files in which its tree differs from the last sync's, when the
  // edit knows them (see TreeEdit::file_paths).
  std::optional<std::vector<std::string>> paths;
};

StoreCommit commit_store_changes(Git& git, Sides& sides, const StoreState& state, std::size_t& sent,
                                 std::ostream& out) {
  const Side& base = sides.side(state.synced);
  std::vector<std::string> names, paths;
  for (const auto& [name, text] : state.texts) {
    names.push_back(name);
    paths.push_back(sync_file_name(name));
  }
  // The texts the last sync left: their blobs and the manifest's found in
  // one look at the tree, then the texts by their IDs.
  std::vector<Text> before(names.size());
  if (!state.whole && !names.empty()) {
    std::vector<std::string> wanted = paths;
    wanted.push_back(manifest_path);
    const auto found = tree_entries(git, base.tree, wanted);
    const auto manifest = found.find(manifest_path);
    sides.found_manifest(base.tree, manifest != found.end() && manifest->second.type == "blob"
                                        ? manifest->second.id
                                        : std::string());
    std::vector<std::string> ids;
    std::vector<std::size_t> of_id;
    for (std::size_t i = 0; i < paths.size(); ++i)
      if (const auto it = found.find(paths[i]); it != found.end() && it->second.type == "blob") {
        ids.push_back(it->second.id);
        of_id.push_back(i);
      }
    const std::vector<Text> contents = object_contents(git, ids);
    for (std::size_t k = 0; k < ids.size(); ++k) before[of_id[k]] = contents[k];
  }
  std::set<std::string> added, removed;
  TreeEdit edit;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Text& text = state.texts.at(names[i]);
    const Text now = text ? Text(cp437::to_utf8(*text)) : Text();
    if (now == before[i]) continue;
    const std::string path = sync_file_name(names[i]);
    if (now) {
      edit.put_text(path, *now);
      if (!before[i]) added.insert(names[i]);
    } else {
      edit.remove(path);
      removed.insert(names[i]);
    }
    // A first sync sends every note; it names none of them.
    if (!state.whole)
      out << "sent: " << (!now ? "deleted " : before[i] ? "changed " : "new ")
          << quoted_name(names[i]) << "\n";
    ++sent;
  }
  if (edit.empty()) return {state.synced, std::vector<std::string>()};
  // The manifest changes only when notes come or go.
  if (!added.empty() || !removed.empty() || base.manifest_id().empty()) {
    std::set<std::string> result_names;
    for (const auto& [name, file] : base.manifest().file_of_name)
      if (!removed.contains(name)) result_names.insert(name);
    result_names.insert(added.begin(), added.end());
    const std::string manifest = manifest_text(result_names);
    if (manifest != base.manifest().text) edit.put_text(manifest_path, manifest);
  }
  const std::string tree = edit.tree(git, state.synced);
  std::vector<std::string> parents;
  if (state.synced) parents.push_back(*state.synced);
  return {make_commit(git, tree, parents, "Notes changed on " + host_name()), edit.file_paths()};
}

void tell_conflicts(const std::vector<Conflict>& conflicts, std::ostream& out) {
  for (const Conflict& conflict : conflicts)
    out << "conflict: " << quoted_name(conflict.name)
        << " was changed on both sides; the other text is now the note "
        << quoted_name(conflict.copy) << "\n";
}

// A fetch or a push. One cut short (a kill of the program's process group
// takes the git it runs with it) can leave the lock of a remote-tracking
// ref behind, which no one else writes while this sync holds the folder:
// after a moment's wait for a git of the user's own, the lock goes and the
// step is tried once more.
GitResult talk_to_remote(const Git& git, const std::string& git_folder,
                         const std::vector<std::string>& args) {
  GitResult result = git.run(args, {}, GitCommand::Reach::remote);
  // A git of a sync killed a moment ago may still be finishing its own
  // fetch or push: a little patience.
  for (int tries = 0; !result.ok() && result.err.find("cannot lock ref") != std::string::npos &&
                      result.err.find("Unable to create '") == std::string::npos && tries < 50;
       ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    result = git.run(args, {}, GitCommand::Reach::remote);
  }
  if (result.ok()) return result;
  const std::string marker = "Unable to create '";
  const std::size_t at = result.err.find(marker);
  if (at == std::string::npos) return result;
  const std::size_t end = result.err.find("'", at + marker.size());
  const std::string lock = result.err.substr(at + marker.size(), end - at - marker.size());
  if (!lock.starts_with(git_folder + "/refs/remotes/") || !lock.ends_with(".lock")) return result;
  for (int waited = 0; waited < 100 && ::access(lock.c_str(), F_OK) == 0; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::unlink(lock.c_str());
  return git.run(args, {}, GitCommand::Reach::remote);
}

// One sync at a time in a folder: a lock of our own in its git folder,
// held until the sync ends (and given up by the system if it is killed).
class FolderLock {
 public:
  explicit FolderLock(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {}
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  // Waits up to patience for a sync elsewhere to end.
  bool take(std::chrono::milliseconds patience) const {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (fd_ >= 0) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
      if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  int fd_;
};

int run_sync(const std::string& store_path, const std::string& folder,
             const HistoryLimits& history, std::ostream& out, std::ostream& err) {
  Git git(folder);
  const GitResult top = git.run({"rev-parse", "--show-toplevel"});
  std::error_code failed;
  if (!top.ok() || std::filesystem::canonical(Git::trimmed(top.out), failed) !=
                       std::filesystem::canonical(folder, failed)) {
    err << "quillery: " << visible_text(folder)
        << " is not the top of a git work tree (make one with git clone URL DIR, or git init "
           "DIR)\n";
    return 1;
  }
  const std::string git_folder =
      Git::trimmed(git.must({"rev-parse", "--absolute-git-dir"}, "finding the git folder"));
  git.git_folder = git_folder;
  const FolderLock lock(git_folder + "/quillery-sync.lock");
  if (!lock.take(std::chrono::seconds(30))) {
    err << "quillery: another sync with " << visible_text(folder)
        << " is under way; nothing was done\n";
    return 1;
  }
  // A sync killed part-way leaves its git step to finish on its own; the
  // next one waits a moment for it (git's own lock of the index).
  const std::string index_lock = git_folder + "/index.lock";
  for (int waited = 0; waited < 500 && ::access(index_lock.c_str(), F_OK) == 0; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Every object, ref and index git writes for the sync reaches the disk
  // before git goes on, so that a power loss never leaves an empty one.
  git.command().add_setting("core.fsync=all");
  // The sync's own refs are written by syncs alone, one at a time: a lock
  // of one that is there now was left by a sync cut short.
  for (const std::string& ref : {std::string(synced_ref), scratch_ref})
    ::unlink((git_folder + "/" + ref + ".lock").c_str());
  // git fast-import marks the pack it writes with a keep file until the
  // pack is whole; one left by a sync cut short would stop the next import
  // of the same objects. Keep files of anyone else stay.
  std::error_code unlisted;
  for (const auto& entry : std::filesystem::directory_iterator(git_folder + "/objects/pack", unlisted)) {
    if (entry.path().extension() != ".keep") continue;
    std::ifstream keep(entry.path());
    std::string first;
    std::getline(keep, first);
    if (first.starts_with("fast-import")) std::filesystem::remove(entry.path(), unlisted);
  }
  // Scratch files of syncs before (an index's copy, a list of marks).
  for (const auto& entry : std::filesystem::directory_iterator(git_folder, unlisted))
    if (entry.path().filename().string().starts_with(scratch_prefix))
      std::filesystem::remove(entry.path(), unlisted);
  git.index_file =
      Git::trimmed(git.must({"rev-parse", "--git-path", "index"}, "finding the git folder"));
  if (!git.index_file.starts_with("/")) git.index_file = folder + "/" + git.index_file;
  finish_cut_move(git, git_folder);
  choose_identity(git);
  Place place = find_place(git);
  Sides sides(git);

  // (1) The store's changes and the folder's own, committed.
  StoreState state = read_store_state(store_path, git);
  std::optional<std::string> head = commit_folder_changes(git, git.commit_of("HEAD"));
  git.index_commit = head;
  std::size_t sent = 0;
  const StoreCommit stored = commit_store_changes(git, sides, state, sent, out);
  const std::optional<std::string>& store_commit = stored.commit;
  if (state.whole && sent > 0) out << "sent: every note of the store (" << sent << ")\n";
  std::vector<Conflict> conflicts;
  Merged here = merge_commits(git, sides, store_commit, head, state.names);
  conflicts = here.conflicts;
  if (here.commit && here.commit != head) {
    // The store's commit itself, on the folder's as it was: the files it
    // changed are known.
    const bool on_head = here.commit == store_commit && head && head == state.synced;
    move_folder(git, git_folder, head, *here.commit, on_head ? stored.paths : std::nullopt);
    head = here.commit;
  }

  // (2) The remote's, merged.
  std::optional<std::string> remote_head;
  if (!place.remote.empty()) {
    const GitResult fetched = talk_to_remote(git, git_folder, {"fetch", "--quiet", place.remote});
    if (!fetched.ok())
      throw SyncStop{"fetching from " + visible_text(place.remote) + ": " + git_reason(fetched)};
    remote_head = git.commit_of("refs/remotes/" + place.remote + "/" + place.remote_branch);
    // A folder made with git init and a remote may name its branch
    // otherwise than the remote's one branch: that branch is the notes'.
    if (!remote_head && !place.has_upstream) {
      const std::string prefix = "refs/remotes/" + place.remote + "/";
      std::vector<std::string> branches;
      std::istringstream listed(git.must({"for-each-ref", "--format=%(refname)", prefix},
                                         "listing the remote's branches"));
      for (std::string ref; std::getline(listed, ref);)
        if (ref.starts_with(prefix) && ref != prefix + "HEAD") branches.push_back(ref.substr(prefix.size()));
      if (branches.size() == 1) {
        place.remote_branch = branches[0];
        remote_head = git.commit_of(prefix + place.remote_branch);
      }
    }
    Merged there = merge_commits(git, sides, head, remote_head, state.names);
    conflicts.insert(conflicts.end(), there.conflicts.begin(), there.conflicts.end());
    if (there.commit && there.commit != head) {
      move_folder(git, git_folder, head, *there.commit, there.paths);
      head = there.commit;
    }
  }
  tell_conflicts(conflicts, out);

  // (3) What came in, stored.
  Applied applied;
  if (head) {
    const std::vector<Incoming> incoming = changed_notes(git, sides, store_commit, *head);
    const bool log_left = !state.logged_keys.empty() || !state.logged_refs.empty();
    if (!incoming.empty() || log_left || state.synced != head) {
      applied = apply_to_store(store_path, history, state, incoming, *head, sides.side(head),
                               conflicts, out);
      tell_conflicts(applied.conflicts, out);
    }
    git.must({"update-ref", std::string(synced_ref), *head}, "recording the sync");
  }

  // (4) Pushed.
  if (!place.remote.empty() && head && head != remote_head) {
    std::vector<std::string> push = {"push", "--quiet"};
    if (!place.has_upstream) push.push_back("--set-upstream");
    push.push_back(place.remote);
    push.push_back("HEAD:refs/heads/" + place.remote_branch);
    const GitResult pushed = talk_to_remote(git, git_folder, push);
    if (!pushed.ok()) {
      err << "quillery: pushing to " << visible_text(place.remote) << " failed: "
          << git_reason(pushed) << "; the notes are committed in " << visible_text(folder)
          << " and the next sync pushes them\n";
      return 1;
    }
  }
  (void)git.run({"gc", "--auto", "--quiet"});
  out << sent << " sent, " << applied.received << " received, "
      << conflicts.size() + applied.conflicts.size()
      << (conflicts.size() + applied.conflicts.size() == 1 ? " conflict" : " conflicts") << "\n";
  return 0;
}

}  // namespace

int sync_notes(const std::string& store_path, const std::string& folder,
               const HistoryLimits& history, std::ostream& out, std::ostream& err) {
  try {
    return run_sync(store_path, folder, history, out, err);
  } catch (const SyncStop& stop) {
    err << "quillery: sync with " << visible_text(folder) << " stopped: " << stop.message
        << "; nothing after that step was done, and the next sync goes on from there\n";
    return 1;
  }
}

}  // namespace quill
