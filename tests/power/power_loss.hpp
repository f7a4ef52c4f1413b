// A crash-state exploration of one program run: a folder tree laid out as a
// user's machine (the database's folder, a home, a current directory, a
// temporary folder), a note store seeded in it, one recorded run, and then
// each state the disk may hold after a power loss during that run, written
// out and checked against what the user was promised:
// - the store opens (a journal left behind is played back), SQLite's
//   integrity check finds nothing and `quillery --check` says "ok";
// - each note holds its text from before the run or from after it, never
//   anything else, and after the run its text from after it;
// - every other file under a name the user sees (a rescue file, an export,
//   a backup, a manifest) holds its bytes from before or after the run, so
//   never empty or cut, and after the run every one of them is there;
// - a manifest names only files that are there.
// Hidden files (the writers' temporary files) may hold anything.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "power/crash_states.hpp"
#include "power/program_run.hpp"

namespace quill::power {

// A new folder under the system's temporary folder, removed with all it
// holds when done.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string read_whole_file(const std::string& path);

using Notes = std::map<std::string, std::string>;

// The notes of a store, or why it cannot be read: opened as the program
// opens it (in a child process, so that a platform error ends only that).
struct StoreReading {
  std::optional<Notes> notes;
  std::vector<std::string> problems;  // integrity problems or the error that stopped it
};
StoreReading read_store(const std::string& database_path);

// Adds the notes to the store at database_path (made when missing).
void seed_store(const std::string& database_path, const Notes& notes);

struct PowerLossReport {
  Exploration exploration;
  std::size_t checked = 0;            // crash states written out and checked
  std::vector<std::string> problems;  // each naming its crash state (the first 100)
  std::size_t problem_count = 0;
  std::string summary() const;
};

class PowerLossCase {
 public:
  PowerLossCase();

  const std::string& root() const { return root_.path(); }
  std::string data_folder() const { return root() + "/data"; }
  std::string database_folder() const { return data_folder() + "/quillery/D/runo"; }
  std::string database() const { return database_folder() + "/ql1.dat"; }
  std::string work_folder() const { return root() + "/work"; }
  // The place of a run under root (or under another root, for a crash state).
  RunPlace place(const std::string& under, bool recorded) const;

  void seed(const Notes& notes) { seed_store(database(), notes); }
  // A file of the run's input in the current directory.
  void put_file(const std::string& relative, const std::string& bytes) const;

  // Takes the tree as it is now as the start, then runs body once with the
  // recorder on.
  RunResult record(const std::function<RunResult(const RunPlace&, const std::string&)>& body);

  // Explores the recorded run and checks every crash state (up to limit;
  // thorough as QUILLERY_POWER_THOROUGH asks).
  PowerLossReport explore(std::size_t limit) const;

  // More checks of a crash state's tree, written out under state_root.
  std::function<void(const std::string& state_root, const CrashState&, std::vector<std::string>&)>
      extra_check;
  // The checks of files other than the store; without them, only the store
  // is checked (for the writer tests).
  bool check_store = true;
  // A folder (relative to the root, e.g. "work/notes") whose files another
  // program writes in place, so that only extra_check judges them.
  std::string judged_by_extra_check;

  const Notes& notes_before() const { return before_; }
  const Notes& notes_after() const { return after_; }
  const TreeState& tree_after() const { return final_; }

 private:
  void check_state(const CrashState& state, std::vector<std::string>& problems) const;

  ScratchFolder root_;
  ScratchFolder scratch_;
  TreeState start_;
  TreeState final_;
  Notes before_;
  Notes after_;
  bool store_at_start_ = false;
};

// For a longer run (scripts/soak.sh): QUILLERY_POWER_LIMIT raises the
// crash-state limit of a test, QUILLERY_POWER_NOTES the number of notes of
// the seeded stores, and QUILLERY_POWER_THOROUGH=1 builds more states from
// each point.
std::size_t power_loss_limit(std::size_t usual);
std::size_t power_loss_notes(std::size_t usual);
bool power_loss_thorough();

}  // namespace quill::power
