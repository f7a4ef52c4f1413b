/*
 * Runs a program in a scratch tree with its file calls recorded, then judges each state the disk
 * could hold had the power gone during that run. PowerLossCase::record must come first: it keeps
 * the tree and the notes from before and after the run, and leaves the record of calls. explore
 * then turns that record into states and hands them one by one to check_state, which writes each
 * to a folder and looks for contents that are neither the old nor the new. Stores are read by
 * read_store in a child process, so that a damaged one cannot bring down the test.
 */
#include "power/power_loss.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "note_export_all.hpp"
#include "note_store.hpp"
#include "platform/base/fatal.hpp"
#include "platform/storage/record_db.hpp"

namespace quill::power {

namespace fs = std::filesystem;

namespace {

// Lengths and bytes, so that any text passes through a file.
void put_text(std::string& out, const std::string& text) {
  // The text a:b becomes 3:a:b, where only the first colon ends the length.
  out += std::to_string(text.size()) + ":" + text;
}
// Expects at to stand on the first digit and moves it past the text only on success. For 3:a:b
// from 0 the colon is at 1, three bytes are left, the text is a:b and at becomes 5. A missing
// colon or too few bytes give nothing.
std::optional<std::string> take_text(const std::string& in, std::size_t& at) {
  const std::size_t colon = in.find(':', at);
  if (colon == std::string::npos) return std::nullopt;
  const std::size_t size = std::stoul(in.substr(at, colon - at));
  if (in.size() - colon - 1 < size) return std::nullopt;
  std::string text = in.substr(colon + 1, size);
  at = colon + 1 + size;
  return text;
}

bool is_hidden(const std::string& relative) {
  // Only the last name counts: a/.b is hidden, .a/b is not.
  return fs::path(relative).filename().string().starts_with(".");
}

std::string describe(const CrashState& state) { return "[" + state.how + "]"; }

std::string shown(const std::optional<std::string>& text) {
  if (!text) return "(absent)";
  if (text->size() > 60)
    return "\"" + text->substr(0, 60) + "...\" (" + std::to_string(text->size()) + " bytes)";
  return "\"" + *text + "\"";
}

// Keeps an absent entry apart from an empty text, so that comparing two results also compares
// whether the entry is there.
std::optional<std::string> find_in(const std::map<std::string, std::string>& m,
                                   const std::string& key) {
  const auto it = m.find(key);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

}  // namespace

ScratchFolder::ScratchFolder() {
  std::string pattern = (fs::temp_directory_path() / "quillery-power-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so the path is taken from pattern after
  // the call.
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // With an error code remove_all reports a failure there instead of throwing, which a destructor
  // must not do.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

// A file that cannot be opened gives an empty string; read_store relies on that when its child
// left no answer.
std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

StoreReading read_store(const std::string& database_path) {
  // The child's answer, beside nothing the program reads.
  const std::string answer =
      (fs::temp_directory_path() / ("quillery-power-reading-" + std::to_string(::getpid())))
          .string();
  // Output still in the buffers would be copied into the child and could come out twice.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  // The child must end in _exit and never return to the caller, where it would go on with the test
  // as a second copy and remove the parent's scratch folder.
  if (pid == 0) {
    std::string out;
    int status = 0;
    try {
      RecordDatabase dba;
      NoteStore store{dba, open_note_store(dba, database_path)};
      // Problems found here leave status at 0, so a store that is damaged but readable gives both
      // its problems and its notes.
      for (const std::string& problem : dba.integrity_problems()) {
        out += "P";
        put_text(out, problem);
      }
      IndexWalk walk = walk_index(store);
      std::vector<std::pair<std::string, RecordRef>> entries;
      while (auto entry = walk.next()) entries.emplace_back(entry->first, entry->second);
      for (const auto& [name, ref] : entries) {
        out += "N";
        put_text(out, name);
        put_text(out, read_note_text(store, ref));
      }
      close_note_store(store);
    } catch (const PlatformError& e) {
      // Notes already put into out stay there, but status 1 makes the parent drop them and keep
      // the problems.
      out += "P";
      put_text(out, "the store does not open: error " + std::to_string(e.code()) + ": " + e.what());
      status = 1;
    } catch (...) {
      out += "P";
      put_text(out, "the store does not open: an exception");
      status = 1;
    }
    // Written only at the end, so a child that crashed while reading leaves no file behind.
    if (FILE* f = std::fopen(answer.c_str(), "wb")) {
      std::fwrite(out.data(), 1, out.size(), f);
      std::fclose(f);
    }
    ::_exit(status);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  StoreReading reading;
  const std::string in = read_whole_file(answer);
  fs::remove(answer);
  Notes notes;
  bool opened = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!WIFEXITED(status)) reading.problems.push_back("reading the store crashed");
  // Each entry is a kind letter and its texts: P with one, N with a name and a text. N1:a2:hi is
  // the note a holding hi. The loop stops at an entry that is cut short.
  for (std::size_t at = 0; at < in.size();) {
    const char kind = in[at++];
    auto first = take_text(in, at);
    if (!first) break;
    if (kind == 'P') {
      reading.problems.push_back(*first);
    } else {
      auto text = take_text(in, at);
      if (!text) break;
      // emplace keeps the first text and refuses the second, which shows a name held twice in the
      // index.
      if (!notes.emplace(*first, *text).second)
        reading.problems.push_back("the name " + *first + " is there twice");
    }
  }
  // Without notes the caller knows the store could not be read; an empty set means it was read and
  // holds none.
  if (opened) reading.notes = std::move(notes);
  return reading;
}

void seed_store(const std::string& database_path, const Notes& notes) {
  fs::create_directories(fs::path(database_path).parent_path());
  // Closes each folder from the database's own up to, but not including, the one named data. That
  // name alone ends the loop, so database_path must lie below such a folder. For
  // data/quillery/D/runo/ql1.dat these are runo, D and quillery.
  for (fs::path up = fs::path(database_path).parent_path(); up.filename() != "data";
       up = up.parent_path())
    ::chmod(up.c_str(), 0700);
  RecordDatabase dba;
  NoteStore store{dba, open_note_store(dba, database_path)};
  for (const auto& [name, text] : notes) add_note(store, name, text);
  close_note_store(store);
}

std::string PowerLossReport::summary() const {
  std::ostringstream out;
  out << checked << " crash states checked (" << exploration.candidates << " built from "
      << exploration.calls << " file calls" << (exploration.capped ? ", capped" : "") << "), "
      << problem_count << " problems";
  return out.str();
}

PowerLossCase::PowerLossCase() {
  // These are the folders that place points the program to, made here so that they are already
  // there when record reads the tree.
  for (const char* folder : {"/data", "/home", "/tmp", "/work", "/config"})
    fs::create_directories(root() + folder);
  ::chmod(data_folder().c_str(), 0700);
}

// Gives the same layout under whichever folder is passed, so the recorded run and the check of a
// state find their files at the same relative paths. Only the recorded run gets a record file.
RunPlace PowerLossCase::place(const std::string& under, bool recorded) const {
  RunPlace place;
  place.folder = under + "/work";
  place.env = {{"XDG_DATA_HOME", under + "/data"},
               {"XDG_CONFIG_HOME", under + "/config"},
               {"HOME", under + "/home"},
               {"TMPDIR", under + "/tmp"},
               {"LANG", "C.UTF-8"},
               {"LC_ALL", "C.UTF-8"}};
  if (recorded) place.record = scratch_.path() + "/calls.record";
  return place;
}

void PowerLossCase::put_file(const std::string& relative, const std::string& bytes) const {
  const fs::path path = fs::path(work_folder()) / relative;
  fs::create_directories(path.parent_path());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

RunResult PowerLossCase::record(
    const std::function<RunResult(const RunPlace&, const std::string&)>& body) {
  // Kept for check_state, where a missing store is a loss only if there was one to lose or the run
  // is over.
  store_at_start_ = fs::exists(database());
  if (store_at_start_ && check_store) before_ = read_store(database()).notes.value_or(Notes{});
  // Read after the store was, so that anything opening the store changes on disk is already part
  // of the start.
  start_ = read_tree(root());
  const RunPlace run_place = place(root(), true);
  // The recorder appends, so calls left from an earlier run would be played before those of this
  // one.
  fs::remove(run_place.record);
  RunResult result = body(run_place, scratch_.path());
  // Taken before read_store opens the database again, so that it shows the files as the run left
  // them.
  final_ = read_tree(root());
  if (check_store && fs::exists(database()))
    after_ = read_store(database()).notes.value_or(Notes{});
  return result;
}

PowerLossReport PowerLossCase::explore(std::size_t limit) const {
  PowerLossReport report;
  // Asks place for the same path that record used, so record must have run before.
  const auto calls = read_fs_record(place(root(), true).record);
  if (!calls) {
    report.problems.push_back("the record of the run cannot be read");
    return report;
  }
  report.exploration = explore_crash_states(root(), start_, *calls, limit, power_loss_thorough(),
                                            [&](const CrashState& state) {
                                              std::vector<std::string> found;
                                              check_state(state, found);
                                              ++report.checked;
                                              // All problems are counted, but only the first 100
                                              // texts are kept.
                                              report.problem_count += found.size();
                                              for (std::string& problem : found)
                                                if (report.problems.size() < 100)
                                                  report.problems.push_back(std::move(problem));
                                            });
  return report;
}

void PowerLossCase::check_state(const CrashState& state, std::vector<std::string>& problems) const {
  const std::string state_root = scratch_.path() + "/state";
  // The same folder serves each state in turn; write_tree empties it first.
  write_tree(state_root, state.tree);
  const std::string where = describe(state);
  const std::string runo = "data/quillery/D/runo/";
  // The store's bytes may rightly differ from both the old and the new, so its files are judged by
  // reading the notes instead. The prefix test also takes in files whose names go on after
  // ql1.dat.
  const auto is_store_file = [&runo, this](const std::string& path) {
    return path.starts_with(runo + "ql1.dat") ||
           (!judged_by_extra_check.empty() && path.starts_with(judged_by_extra_check + "/"));
  };

  if (check_store) {
    const std::string database_copy = state_root + "/" + runo + "ql1.dat";
    if (!fs::exists(database_copy)) {
      if (store_at_start_ || state.after_run) problems.push_back(where + " the store is gone");
    } else {
      StoreReading reading = read_store(database_copy);
      for (const std::string& problem : reading.problems) problems.push_back(where + " " + problem);
      if (reading.notes) {
        // Names come from all three sets, so a note that was lost and one that neither side knew
        // are both looked at.
        std::set<std::string> names;
        for (const auto& note : before_) names.insert(note.first);
        for (const auto& note : after_) names.insert(note.first);
        for (const auto& note : *reading.notes) names.insert(note.first);
        for (const std::string& name : names) {
          const auto held = find_in(*reading.notes, name);
          const auto old_text = find_in(before_, name);
          const auto new_text = find_in(after_, name);
          // During the run a note may hold its old or its new text, and absent counts as a value:
          // a note added with text b may be absent or hold b, but not hold a. After the run only
          // the new one will do. Each note is judged by itself.
          if (state.after_run ? held != new_text : held != old_text && held != new_text)
            problems.push_back(where + " the note " + name + " holds " + shown(held) +
                               (state.after_run ? "" : ", not " + shown(old_text) + " nor") + " " +
                               shown(new_text));
        }
        // The program's own check runs on the copy too, and must both exit with 0 and print just
        // ok.
        RunResult check = run_program({quillery_program(), "--check"}, place(state_root, false), "",
                                      scratch_.path());
        if (!check.exited(0) || check.out != "ok\n")
          problems.push_back(where + " quillery --check (wait status " +
                             std::to_string(check.status) + ") says " + check.out + check.err);
      }
    }
  }

  for (const auto& [path, bytes] : state.tree.files) {
    if (is_hidden(path) || is_store_file(path)) continue;
    const auto before = find_in(start_.files, path);
    const auto after = find_in(final_.files, path);
    // A file the run made with hello has no old contents, so a state where it holds he matches
    // neither side and is a problem. Hidden files were passed over above.
    if (bytes != before && bytes != after)
      problems.push_back(where + " " + path + " holds " + shown(bytes) + ", not " + shown(before) +
                         " nor " + shown(after));
    if (fs::path(path).filename() == manifest_file_name) {
      std::istringstream lines(bytes);
      std::string line;
      while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        // A line names a file up to its first tab, or as a whole without one, relative to the
        // manifest's folder: a line starting with a.txt and a tab in out/ asks for out/a.txt.
        const std::string file =
            (fs::path(path).parent_path() / line.substr(0, line.find('\t'))).string();
        if (!state.tree.files.contains(file))
          problems.push_back(where + " the manifest " + path + " names " + file +
                             ", which is not there");
      }
    }
  }
  // The loop above walks the files the state has, so one that is missing shows only here.
  if (state.after_run) {
    for (const auto& [path, bytes] : final_.files)
      if (!is_hidden(path) && !is_store_file(path) && !state.tree.files.contains(path))
        problems.push_back(where + " " + path + " is gone, though the run had made it");
  }
  // Runs last, while the folder still stands. With check_store set, the store in it may have been
  // opened by then; state.tree still has the bytes as they were built.
  if (extra_check) extra_check(state_root, state, problems);
}

namespace {
std::size_t number_from(const char* name, std::size_t usual) {
  // A variable that is unset or empty gives the usual number.
  if (const char* given = std::getenv(name); given != nullptr && *given)
    return std::size_t(std::stoul(given));
  return usual;
}
}  // namespace

std::size_t power_loss_limit(std::size_t usual) {
  return number_from("QUILLERY_POWER_LIMIT", usual);
}
std::size_t power_loss_notes(std::size_t usual) {
  return number_from("QUILLERY_POWER_NOTES", usual);
}
// Off unless the variable holds a number other than 0.
bool power_loss_thorough() { return number_from("QUILLERY_POWER_THOROUGH", 0) != 0; }

}  // namespace quill::power
