// The states a disk may hold after a power loss during one run of a
// program. The run's file calls come from the preloaded recorder
// (fs_recorder.c); they are played against a model of one folder tree
// (files as inodes with contents, names in folders), starting from what the
// tree held before the run. At each point of the run, a change is durable
// once a sync covers it: the data of a file by an fsync or fdatasync of
// that file, a name made, changed or removed (a create, a link, a rename,
// an unlink, a mkdir) by an fsync of its folder, everything by a syncfs.
// What is not yet durable may reach the disk in any part: the states built
// take none of it, all of it, each prefix of it in the order it was done,
// the names alone and the data alone; a thorough exploration adds each
// pending change alone, each suffix of them, and all of them with the last
// write torn in half.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quill::power {

// One recorded call, as fs_recorder.c writes it.
struct FsCall {
  enum Op : std::uint32_t {
    open = 1,
    write = 2,
    truncate = 3,
    fsync = 4,
    syncfs = 5,
    rename = 6,
    link = 7,
    unlink = 8,
    mkdir = 9,
    close = 10,
    rmdir = 11,
    dup = 12,
  };
  Op op = open;
  int pid = 0;  // the process that made it
  int fd = -1;
  int result = 0;
  int flags = 0;
  std::int64_t offset = 0;
  std::int64_t length = 0;
  std::string path;
  std::string path2;
  std::string data;
};

// The calls of a record file; nothing when it cannot be read or is cut.
std::optional<std::vector<FsCall>> read_fs_record(const std::string& record_path);

// A folder tree's files: the relative path of each file to its bytes, and
// the relative paths of its folders.
struct TreeState {
  std::map<std::string, std::string> files;
  std::set<std::string> folders;
  bool operator==(const TreeState&) const = default;
};

// Reads the tree under root.
TreeState read_tree(const std::string& root);
// Makes root hold exactly the tree (root itself is emptied first).
void write_tree(const std::string& root, const TreeState& tree);

struct CrashState {
  TreeState tree;
  std::size_t point = 0;   // calls done before the power went
  std::string how;         // which of the pending changes reached the disk
  bool after_run = false;  // the run was over: only what it made durable
};

struct Exploration {
  std::size_t states = 0;      // distinct trees handed on
  std::size_t calls = 0;       // calls on files under the root
  std::size_t candidates = 0;  // states built before dropping repeats
  bool capped = false;         // more distinct states than the limit
};

// Hands each distinct state (up to limit) that the tree under root may hold
// after a power loss at any point of the recorded calls to visit, the state
// after the run first. start is the tree before the run; calls on paths
// outside root are passed over.
Exploration explore_crash_states(const std::string& root, const TreeState& start,
                                 const std::vector<FsCall>& calls, std::size_t limit, bool thorough,
                                 const std::function<void(const CrashState&)>& visit);

}  // namespace quill::power
