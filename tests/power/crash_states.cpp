/*
 * Works out which folder trees a power cut could leave on the disk, given the tree at the start
 * and a record of the file system calls made on it. read_fs_record turns the record into calls,
 * and Model plays them in order into changes, each stamped with the call that made it and the call
 * that made it durable. explore_crash_states then stops at each point, combines the durable
 * changes with various choices of the pending ones, and hands each new tree to the caller.
 * read_tree and write_tree carry trees between the disk and memory.
 */
#include "power/crash_states.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <unordered_set>

namespace quill::power {

namespace fs = std::filesystem;

namespace {

// The layout of one entry in the record (fs_recorder.c's entry_head).
struct EntryHead {
  // The head is copied out of the file as raw bytes, so field order and widths must match the
  // writer's exactly. The eight-byte fields fall on multiples of eight, which leaves no hidden
  // padding: 56 bytes in all.
  std::uint32_t op;
  std::int32_t fd;
  std::int32_t result;
  std::int32_t flags;
  std::int64_t offset;
  std::int64_t length;
  // These sizes count the bytes that follow the head: path, second path, then data.
  std::uint32_t path_size;
  std::uint32_t path2_size;
  std::uint64_t data_size;
  std::int32_t pid;
  // Rounds the head up to a multiple of eight, so that its size has no padding at the end.
  std::int32_t reserved;
};

// Larger than any call index, so a test such as synced_at < point fails for an unsynced change
// without a special case.
constexpr std::size_t never = std::numeric_limits<std::size_t>::max();

// What one change does to the tree, played in the order done.
struct Effect {
  // The kind decides which fields count: write and resize use the inode, the name kinds use the
  // path, and name uses both.
  enum Kind { write, resize, name, unname, make_folder, remove_folder } kind = write;
  int inode = -1;
  std::string path;  // relative to the root
  // Where a write begins, or for a resize the new size.
  std::int64_t offset = 0;
  std::string data;
};

// The unit that reaches the disk or is lost as a whole; the effects of one change are not split
// between states.
struct Change {
  std::vector<Effect> effects;
  bool names = false;             // a change of names, made durable by its folders' syncs
  std::set<int> folders;          // the folders whose sync it waits for
  int inode = -1;                 // for data: the file whose sync makes it durable
  std::size_t done_at = 0;        // index of the call that made it
  std::size_t synced_at = never;  // index of the call after which it lasts
};

// Which file each descriptor names, for each process of the run: a
// program and the children it runs may use the same numbers at once. A
// descriptor a child inherited was opened by its parent, so one the
// process never opened is looked up among the others' latest.
class Descriptors {
 public:
  // The pointer leads into one of the maps, so it must be read before the next set or erase.
  const int* find(int pid, int fd) const {
    if (const auto it = own_.find({pid, fd}); it != own_.end()) return &it->second;
    if (const auto it = latest_.find(fd); it != latest_.end()) return &it->second.inode;
    return nullptr;
  }
  void set(int pid, int fd, int inode) {
    own_[{pid, fd}] = inode;
    latest_[fd] = {pid, inode};
  }
  // The shared entry goes only if this process made it: a child closing a number must not take
  // away what its parent opened under it.
  void erase(int pid, int fd) {
    own_.erase({pid, fd});
    if (const auto it = latest_.find(fd); it != latest_.end() && it->second.pid == pid)
      latest_.erase(it);
  }

 private:
  struct Latest {
    int pid = 0;
    int inode = -1;
  };
  std::map<std::pair<int, int>, int> own_;
  std::map<int, Latest> latest_;
};

// An inode's number is its place in inodes_. Entries are not removed, so a file unlinked while
// open can still be written through its descriptor.
struct Inode {
  bool folder = false;
  // Kept up to date whether or not the data is durable, because appending writes need it.
  std::int64_t size = 0;  // as the program sees it
};

class Model {
 public:
  Model(const std::string& root, const TreeState& start)
      : root_(fs::path(root).lexically_normal()) {
    // The root gets an inode too, so that changes to names at the top level have a folder whose
    // sync they can wait for.
    folder_inode(".");
    for (const std::string& folder : start.folders) folder_inode(folder);
    for (const auto& [path, bytes] : start.files) {
      const int inode = new_inode(false);
      inodes_[std::size_t(inode)].size = std::int64_t(bytes.size());
      start_contents_[inode] = bytes;
      // The live name moves on as calls are played, while the starting one stays put as the base
      // for tree_of.
      names_[path] = inode;
      start_names_[path] = inode;
    }
  }

  void play(const std::vector<FsCall>& calls) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
      // Must be set before the call is played: new changes and syncs are stamped with it.
      index_ = i;
      play_one(calls[i]);
    }
  }

  const std::vector<Change>& changes() const { return changes_; }
  std::size_t calls_seen() const { return seen_.size(); }
  // The calls on the tree: only after these can a new state begin.
  const std::vector<std::size_t>& seen_calls() const { return seen_; }

  // Rebuilds a tree from the start state and the chosen changes alone, in the order given. The
  // live names and sizes are not used, so it can be asked for any mix of changes.
  TreeState tree_of(const std::vector<const Change*>& chosen) const {
    std::map<int, std::string> contents = start_contents_;
    std::map<std::string, int> names = start_names_;
    std::set<std::string> folders = start_folders_;
    for (const Change* change : chosen) {
      for (const Effect& e : change->effects) {
        switch (e.kind) {
          case Effect::write: {
            std::string& bytes = contents[e.inode];
            const std::size_t end = std::size_t(e.offset) + e.data.size();
            // A gap before the write reads as zeros. If an earlier write of 4 bytes was lost and 3
            // bytes at offset 4 were kept, the file has 7 bytes, the first four zero.
            if (bytes.size() < end) bytes.resize(end, '\0');
            std::memcpy(bytes.data() + e.offset, e.data.data(), e.data.size());
            break;
          }
          case Effect::resize: contents[e.inode].resize(std::size_t(e.offset), '\0'); break;
          // Naming over an existing path replaces the file that was there, as rename does.
          case Effect::name: names[e.path] = e.inode; break;
          case Effect::unname: names.erase(e.path); break;
          case Effect::make_folder: folders.insert(e.path); break;
          case Effect::remove_folder: folders.erase(e.path); break;
        }
      }
    }
    // A name whose folder never reached the disk cannot be reached.
    const auto reachable = [&folders](const std::string& path) {
      // For "a/b/f" this looks for "a/b" and then "a". A path at the top level has an empty parent
      // and so passes at once.
      for (fs::path up = fs::path(path).parent_path(); !up.empty(); up = up.parent_path())
        if (!folders.contains(up.string())) return false;
      return true;
    };
    TreeState tree;
    for (const std::string& folder : folders)
      if (reachable(folder)) tree.folders.insert(folder);
    // A file whose name survived without any data has no contents yet, and comes out empty.
    for (const auto& [path, inode] : names)
      if (reachable(path)) tree.files[path] = contents[inode];
    return tree;
  }

 private:
  int new_inode(bool folder) {
    inodes_.push_back(Inode{folder, 0});
    return int(inodes_.size() - 1);
  }

  int folder_inode(const std::string& path) {
    const int inode = new_inode(true);
    names_[path] = inode;
    // The root is left out because a TreeState lists what lies below it. Folders made during the
    // run take new_inode instead, so the starting set stays as it was.
    if (path != ".") start_folders_.insert(path);
    return inode;
  }

  // The path relative to the root, or nothing for a path outside it.
  std::optional<std::string> inside(const std::string& absolute) const {
    // The work is on the text of the path, without a look at the disk. With the root /t/r,
    // "/t/r/a/../b" gives "b", the root itself gives ".", and "/t/rx" gives nothing, since it
    // becomes "../rx".
    if (absolute.empty()) return std::nullopt;
    const fs::path path = fs::path(absolute).lexically_normal();
    const fs::path relative = path.lexically_relative(root_);
    if (relative.empty()) return std::nullopt;
    const std::string text = relative.string();
    // The slash is part of the test, so that a name inside the root that merely begins with two
    // dots is kept.
    if (text == ".." || text.starts_with("../")) return std::nullopt;
    // A folder may be given as "a/"; its name has to match the "a" stored in names_.
    if (text.size() > 1 && text.back() == '/') return text.substr(0, text.size() - 1);
    return text;
  }

  static std::string parent_of(const std::string& relative) {
    const std::string up = fs::path(relative).parent_path().string();
    // The root's key is ".", so a top-level path needs that and not the empty parent.
    return up.empty() ? "." : up;
  }

  int inode_of(const std::string& relative) const {
    const auto it = names_.find(relative);
    return it == names_.end() ? -1 : it->second;
  }

  // The reference is good only until the next add, which may move the vector.
  Change& add(bool names) {
    changes_.push_back(Change{});
    Change& change = changes_.back();
    change.names = names;
    change.done_at = index_;
    return change;
  }

  // Takes the paths whose names change and waits for their parents. Two paths in one folder give a
  // single folder to wait for; a parent with no known inode is left out.
  Change& add_names(std::initializer_list<std::string> folders_of) {
    Change& change = add(true);
    for (const std::string& path : folders_of) {
      const int folder = inode_of(parent_of(path));
      if (folder >= 0) change.folders.insert(folder);
    }
    return change;
  }

  void seen_call() { seen_.push_back(index_); }

  // Data alone becomes durable here. A new file's name still waits for its folder, and a change
  // already synced keeps its earlier index.
  void synced_file(int inode) {
    for (Change& change : changes_)
      if (!change.names && change.inode == inode && change.synced_at == never)
        change.synced_at = index_;
  }

  // Strikes the folder off each waiting change and stamps the change once none is left. A rename
  // from folder a to folder b with a synced at call 6 and b at call 7 lasts from call 7. The erase
  // has an effect, so the tests before it must come first.
  void synced_folder(int inode) {
    for (Change& change : changes_)
      if (change.names && change.synced_at == never && change.folders.erase(inode) > 0 &&
          change.folders.empty())
        change.synced_at = index_;
  }

  // Calls that touch nothing in the tree return before seen_call, and so give no point of their
  // own.
  void play_one(const FsCall& call) {
    switch (call.op) {
      case FsCall::open: return opened(call);
      // The result may be a number that named a tracked file before. When the source is unknown,
      // that old meaning must be forgotten, or later writes would land in the wrong file.
      case FsCall::dup: {
        if (const int* inode = fds_.find(call.pid, call.fd))
          fds_.set(call.pid, call.result, *inode);
        else
          fds_.erase(call.pid, call.result);
        return;
      }
      case FsCall::close: fds_.erase(call.pid, call.fd); return;
      case FsCall::write:
      case FsCall::truncate: {
        const int* found = fds_.find(call.pid, call.fd);
        if (!found || inodes_[std::size_t(*found)].folder) return;
        seen_call();
        const int inode = *found;
        Change& change = add(false);
        change.inode = inode;
        Inode& file = inodes_[std::size_t(inode)];
        if (call.op == FsCall::write) {
          // A negative offset stands for the end of the file. With size 10, an append of 5 bytes
          // goes to 10 and makes the size 15; 3 bytes at offset 2 leave it at 10.
          const std::int64_t at = call.offset < 0 ? file.size : call.offset;
          change.effects.push_back({Effect::write, inode, "", at, call.data});
          file.size = std::max(file.size, at + std::int64_t(call.data.size()));
        } else {
          change.effects.push_back({Effect::resize, inode, "", call.length, ""});
          file.size = call.length;
        }
        return;
      }
      case FsCall::fsync: {
        const int* found = fds_.find(call.pid, call.fd);
        if (!found) return;
        const int inode = *found;
        seen_call();
        if (inodes_[std::size_t(inode)].folder)
          synced_folder(inode);
        else
          synced_file(inode);
        return;
      }
      case FsCall::syncfs:
        seen_call();
        // Everything still pending lasts from here, names as well as data, whatever folders were
        // awaited.
        for (Change& change : changes_)
          if (change.synced_at == never) change.synced_at = index_;
        return;
      case FsCall::rename:
      case FsCall::link: {
        const auto from = inside(call.path);
        const auto to = inside(call.path2);
        if (!from || !to) return;
        const int inode = inode_of(*from);
        // Only names of known files are followed; a folder as the source leaves the model
        // unchanged.
        if (inode < 0 || inodes_[std::size_t(inode)].folder) return;
        seen_call();
        // A rename alters both folders and needs both syncs, while a link alters only the folder
        // of its new name.
        Change& change = call.op == FsCall::rename ? add_names({*from, *to}) : add_names({*to});
        change.effects.push_back({Effect::name, inode, *to, 0, ""});
        names_[*to] = inode;
        if (call.op == FsCall::rename) {
          // The old name goes in the same change as the new one comes, so no state can show half a
          // rename.
          change.effects.push_back({Effect::unname, inode, *from, 0, ""});
          names_.erase(*from);
        }
        return;
      }
      case FsCall::unlink: {
        const auto path = inside(call.path);
        if (!path || inode_of(*path) < 0) return;
        seen_call();
        Change& change = add_names({*path});
        // The inode must be looked up before the name is erased from names_.
        change.effects.push_back({Effect::unname, inode_of(*path), *path, 0, ""});
        names_.erase(*path);
        return;
      }
      case FsCall::mkdir: {
        const auto path = inside(call.path);
        if (!path) return;
        seen_call();
        Change& change = add_names({*path});
        change.effects.push_back({Effect::make_folder, -1, *path, 0, ""});
        // The folder needs an inode, so that opening and syncing it later can make the names in it
        // durable.
        names_[*path] = new_inode(true);
        return;
      }
      case FsCall::rmdir: {
        const auto path = inside(call.path);
        if (!path) return;
        seen_call();
        Change& change = add_names({*path});
        change.effects.push_back({Effect::remove_folder, -1, *path, 0, ""});
        names_.erase(*path);
        return;
      }
    }
  }

  void opened(const FsCall& call) {
    const auto path = inside(call.path);
    if (!path) {
      // The number now belongs to something outside the tree, so what it named before must go.
      fds_.erase(call.pid, call.result);
      return;
    }
    int inode = inode_of(*path);
    if (inode < 0) {
      // O_TMPFILE has more than one bit and shares one with O_DIRECTORY, so the whole mask is
      // compared.
      if ((call.flags & O_CREAT) == 0 || (call.flags & O_TMPFILE) == O_TMPFILE) {
        fds_.erase(call.pid, call.result);
        return;
      }
      seen_call();
      // A new file is only a change of names; its bytes arrive by later writes, so the name can
      // survive without them.
      inode = new_inode(false);
      Change& change = add_names({*path});
      change.effects.push_back({Effect::name, inode, *path, 0, ""});
      names_[*path] = inode;
    } else if ((call.flags & O_TRUNC) != 0 && !inodes_[std::size_t(inode)].folder) {
      seen_call();
      // Emptying an existing file is a change of data that waits for the file's own sync. Until
      // then a state may have the old bytes or none.
      Change& change = add(false);
      change.inode = inode;
      change.effects.push_back({Effect::resize, inode, "", 0, ""});
      inodes_[std::size_t(inode)].size = 0;
    }
    // Folders get here too, which lets a later fsync on the descriptor be told as a folder's sync.
    fds_.set(call.pid, call.result, inode);
  }

  fs::path root_;
  std::vector<Inode> inodes_;
  // The names as the program sees them now, folders and the root included.
  std::map<std::string, int> names_;
  std::map<int, std::string> start_contents_;
  std::map<std::string, int> start_names_;
  std::set<std::string> start_folders_;
  Descriptors fds_;
  std::vector<Change> changes_;
  std::size_t index_ = 0;
  // Call indexes in rising order, one for each call that touched the tree.
  std::vector<std::size_t> seen_;
};

// Both containers are sorted, so equal trees give equal digests whatever order their changes came
// in.
std::uint64_t digest(const TreeState& tree) {
  std::uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](std::string_view bytes) {
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    // Marks the end of each piece with a value no byte can have, so "ab" then "c" differs from "a"
    // then "bc".
    h = (h ^ 0x1ff) * 1099511628211ull;
  };
  for (const std::string& folder : tree.folders) mix(folder);
  // Keeps a list of folders from running into the list of files.
  mix("--");
  for (const auto& [path, bytes] : tree.files) {
    mix(path);
    mix(bytes);
  }
  return h;
}

}  // namespace

// Gives nothing when the file cannot be opened or ends in the middle of an entry. An empty record
// is valid and has no calls.
std::optional<std::vector<FsCall>> read_fs_record(const std::string& record_path) {
  std::ifstream in(record_path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<FsCall> calls;
  std::size_t at = 0;
  while (at < bytes.size()) {
    EntryHead head{};
    if (bytes.size() - at < sizeof head) return std::nullopt;
    std::memcpy(&head, bytes.data() + at, sizeof head);
    at += sizeof head;
    // Widened before adding, since two 32-bit sizes could wrap round and pass the check below.
    const std::uint64_t rest = std::uint64_t(head.path_size) + head.path2_size + head.data_size;
    if (bytes.size() - at < rest) return std::nullopt;
    FsCall call;
    call.op = FsCall::Op(head.op);
    call.pid = head.pid;
    call.fd = head.fd;
    call.result = head.result;
    call.flags = head.flags;
    call.offset = head.offset;
    call.length = head.length;
    call.path.assign(bytes, at, head.path_size);
    at += head.path_size;
    call.path2.assign(bytes, at, head.path2_size);
    at += head.path2_size;
    call.data.assign(bytes, at, head.data_size);
    at += head.data_size;
    calls.push_back(std::move(call));
  }
  return calls;
}

TreeState read_tree(const std::string& root) {
  TreeState tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Paths are relative to the root, the same form Model uses as its keys.
    const std::string relative = fs::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      tree.folders.insert(relative);
    } else if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      tree.files[relative].assign(std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>());
    }
  }
  return tree;
}

void write_tree(const std::string& root, const TreeState& tree) {
  // Whatever was under the root is deleted first, so that no file of the previous state is mixed
  // into this one.
  fs::remove_all(root);
  fs::create_directories(root);
  for (const std::string& folder : tree.folders) fs::create_directories(fs::path(root) / folder);
  // Files come after the folders, because opening a stream does not create the folder it writes
  // in.
  for (const auto& [path, bytes] : tree.files) {
    std::ofstream out(fs::path(root) / path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
  // The program wants its folders owner-only, as it makes them.
  for (const std::string& folder : tree.folders)
    fs::permissions(fs::path(root) / folder, fs::perms::owner_all, fs::perm_options::replace);
}

// visit runs during the search, once for each distinct tree up to the limit. Setting thorough adds
// the torn write, single changes and tails of the pending list.
Exploration explore_crash_states(const std::string& root, const TreeState& start,
                                 const std::vector<FsCall>& calls, std::size_t limit, bool thorough,
                                 const std::function<void(const CrashState&)>& visit) {
  Model model(root, start);
  model.play(calls);
  // The choices below hold pointers into this vector, so nothing more may be played on the model.
  const std::vector<Change>& changes = model.changes();

  Exploration found;
  found.calls = model.calls_seen();
  std::unordered_set<std::uint64_t> seen;
  const auto offer = [&](std::vector<const Change*> chosen, std::size_t point, std::string how,
                         bool after_run) {
    // Counts each combination tried, including those that turn out to be a tree already seen.
    ++found.candidates;
    TreeState tree = model.tree_of(chosen);
    if (!seen.insert(digest(tree)).second) return;
    // Only a new tree beyond the limit sets capped; a search that ends exactly at the limit counts
    // as complete.
    if (found.states >= limit) {
      found.capped = true;
      return;
    }
    ++found.states;
    visit(CrashState{std::move(tree), point, std::move(how), after_run});
  };

  // After the run: what it made durable, nothing else.
  {
    std::vector<const Change*> durable;
    for (const Change& change : changes)
      if (change.synced_at != never) durable.push_back(&change);
    // Offered before all others: if the same tree turns up later it is dropped as seen, and the
    // one visited has after_run set.
    offer(durable, calls.size(), "after the run, the durable changes alone", true);
  }
  // A point is the number of calls completed. Zero is the untouched start, and call index 4 gives
  // point 5.
  std::vector<std::size_t> points{0};
  for (std::size_t call : model.seen_calls()) points.push_back(call + 1);
  for (std::size_t point : points) {
    std::vector<const Change*> durable, pending;
    for (const Change& change : changes) {
      // A change made at call 3 and synced at call 7 is absent at point 3, pending at points 4 to
      // 7, and durable from point 8.
      if (change.done_at >= point) continue;
      (change.synced_at < point ? durable : pending).push_back(&change);
    }
    // Played in the order done: durable and pending changes interleaved.
    const auto with = [&](const std::vector<const Change*>& extra) {
      std::vector<const Change*> all = durable;
      all.insert(all.end(), extra.begin(), extra.end());
      std::sort(all.begin(), all.end());  // changes_ is one vector: address order is call order
      return all;
    };
    const std::string at = "power lost after call " + std::to_string(point) + ": ";
    offer(with({}), point, at + "no pending change", false);
    if (pending.empty()) continue;
    offer(with(pending), point, at + "every pending change", false);
    // Models changes reaching the disk in order. With three pending this tries the first one and
    // the first two; none and all three were offered above.
    for (std::size_t n = 1; n < pending.size(); ++n)
      offer(with({pending.begin(), pending.begin() + long(n)}), point,
            at + "the first " + std::to_string(n) + " of " + std::to_string(pending.size()) +
                " pending changes",
            false);
    if (thorough) {
      // The last pending write torn: its first half on the disk. Its place
      // among the others does not matter: no change to the same file can
      // be durable while it is pending.
      const Change* last = pending.back();
      // A write of one byte cannot be halved. Five bytes leave the first two.
      if (!last->names && last->effects.size() == 1 && last->effects[0].kind == Effect::write &&
          last->effects[0].data.size() > 1) {
        // A copy, since the recorded change must stay whole for the other choices. It lives until
        // offer has built and visited the tree.
        Change torn = *last;
        torn.effects[0].data.resize(torn.effects[0].data.size() / 2);
        // The torn copy is outside the vector, so its address says nothing of its order; it is
        // added after the sorting.
        std::vector<const Change*> chosen = with({pending.begin(), pending.end() - 1});
        chosen.push_back(&torn);
        offer(chosen, point, at + "every pending change, the last write torn in half", false);
      }
      // Each change by itself, and then each tail of the list: the disk may keep a later change
      // and lose an earlier one.
      for (std::size_t n = 0; n < pending.size(); ++n) {
        offer(with({pending[n]}), point,
              at + "pending change " + std::to_string(n + 1) + " of " +
                  std::to_string(pending.size()) + " alone",
              false);
        if (n > 0)
          offer(with({pending.begin() + long(n), pending.end()}), point,
                at + "the pending changes from " + std::to_string(n + 1) + " on", false);
      }
    }
    // Splits the pending changes by what makes them last, a folder's sync or a file's.
    std::vector<const Change*> names, data;
    for (const Change* change : pending) (change->names ? names : data).push_back(change);
    if (!names.empty() && !data.empty()) {
      // The classic case is a file written, then renamed without a sync: the new name is there but
      // the contents are empty or old.
      offer(with(names), point, at + "the pending names without their data", false);
      offer(with(data), point, at + "the pending data without the names", false);
    }
  }
  return found;
}

}  // namespace quill::power
