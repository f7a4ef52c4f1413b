// A soak of the whole program: it runs headless over a long stream of
// random keystrokes that reach every workflow, one program run after another
// on the same database. Each run happens in a child process; after every
// keystroke the child checks that every index entry refers to a live text
// and each text has exactly one entry, and notes a digest of every stored
// text. Some runs are cut off at a random keystroke, as by a power cut; some
// end when their keys run out, some by QUIT. The parent then opens the file
// again: it must hold exactly what the child last saw. Within a run, QUIT
// ends one program start and the next begins on the same file.
//
// The typed characters never include '.', '/', '\\' or ':' and none of the
// letters d, m and p, so an export can only name a plain file in the current
// folder (never a device, never a path outside it). The DOS shell is never
// started: the terminal stand-in only counts how often it was asked for.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/base/fatal.hpp"
#include "platform/keys/key_names.hpp"
#include "platform/keys/keyboard.hpp"
#include "platform/screen/console.hpp"
#include "platform/screen/screen.hpp"
#include "platform/storage/record_db.hpp"
#include "runo.hpp"
#include "support/screen_rows.hpp"

namespace quill::testing {

struct SoakFigures {
  long keystrokes = 0;
  long checks = 0;  // index invariant checks that passed
  int runs = 0;
  int cut_off = 0;          // runs ended abruptly at a random keystroke
  int quit = 0;             // program starts ended by QUIT (the run goes on)
  int ran_out = 0;          // runs whose keys ran out
  int numbered_errors = 0;  // runs the program ended with a platform error
  int shell_requests = 0;   // DOS SHELL chosen (counted, never run)
  int notes_at_end = 0;
  int export_files = 0;  // files the exports made in the soak's folder
  int notes_lost = 0;    // runs after which the file differed from the last check
  std::vector<std::string> failures;
};

// A digest of every record of every chain, in chain order.
inline std::uint64_t database_digest(RecordDatabase& db, int* records = nullptr) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](std::string_view bytes) {
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xff) * 1099511628211ull;
  };
  int count = 0;
  auto chains = db.list_chains();
  while (auto name = chains.next()) {
    mix(*name);
    auto walk = db.list_chain_records(*name);
    if (!walk) continue;
    while (auto record = walk->next()) {
      mix(record->text);
      ++count;
    }
  }
  if (records) *records = count;
  return h;
}

class KeyStream {
 public:
  explicit KeyStream(std::uint64_t seed) : random_(seed) {}

  KeyEvent next() {
    if (!planned_.empty()) {
      KeyEvent k = planned_.front();
      planned_.erase(planned_.begin());
      return k;
    }
    namespace sc = scan;
    const int roll = int(random_() % 100);
    if (roll < 3) {
      plan_workflow();
      return next();
    }
    if (roll < 12) return KeyEvent::character(13);  // Enter
    if (roll < 18) return KeyEvent::character(27);  // Esc
    if (roll < 30) return KeyEvent::extended(random_() % 2 ? sc::down : sc::up);
    if (roll < 34) return KeyEvent::extended(sc::fkey(10));
    if (roll < 62) return KeyEvent::character(safe_character());
    if (roll < 64) return KeyEvent::pasted(safe_text(1 + random_() % 300));
    static const KeyEvent others[] = {
        KeyEvent::extended(sc::left),
        KeyEvent::extended(sc::right),
        KeyEvent::extended(sc::home),
        KeyEvent::extended(sc::end),
        KeyEvent::extended(sc::pgup),
        KeyEvent::extended(sc::pgdn),
        KeyEvent::extended(sc::del),
        KeyEvent::character(8),
        KeyEvent::character(127),
        KeyEvent::character(9),
        KeyEvent::extended(sc::ins),
        KeyEvent::extended(sc::ctrl_left),
        KeyEvent::extended(sc::ctrl_right),
        KeyEvent::extended(sc::ctrl_home),
        KeyEvent::extended(sc::ctrl_end),
        KeyEvent::extended(sc::ctrl_pgup),
        KeyEvent::extended(sc::ctrl_pgdn),
        KeyEvent::extended(sc::fkey(1)),
        KeyEvent::extended(sc::fkey(7)),
        KeyEvent::extended(sc::fkey(8)),
        KeyEvent::extended(sc::fkey(3)),
        KeyEvent::extended(sc::left, true),
        KeyEvent::extended(sc::right, true),
        KeyEvent::extended(sc::down, true),
        KeyEvent::character(10),
        KeyEvent::character(1),
        KeyEvent::extended(sc::alt_backspace),
        KeyEvent::extended(sc::shift_tab),
    };
    return others[random_() % (sizeof others / sizeof others[0])];
  }

  std::uint64_t below(std::uint64_t n) { return random_() % n; }

 private:
  // Now and then the keys go back to the main menu and start one workflow
  // the way a user would, so that every one of them is reached often; the
  // random keys then carry on from inside it. DOS SHELL is never planned.
  void plan_workflow() {
    auto type = [this](std::string_view keys) {
      for (const KeyEvent& k : parse_keys(keys)) planned_.push_back(k);
    };
    auto word = [this] {
      std::string w;
      for (std::size_t n = 1 + random_() % 8; n > 0; --n) w += char(safe_character());
      return w;
    };
    for (int i = 0; i < 6; ++i) type("<esc>");
    switch (random_() % 6) {
      case 0: type("<cr>" + word() + "<cr>" + safe_text(random_() % 200) + "<f10>"); break;  // edit
      case 1: type("<cr><cr>"); break;  // pick from the list
      case 2: type("<down><cr>" + word() + (random_() % 2 ? "<cr><cr>" : "<cr><down><cr>")); break;
      case 3: type("<down><down><down><cr><cr>"); break;                              // statistics
      case 4: type("<down><down><down><cr><down><cr><cr>" + word() + "<cr>"); break;  // export
      case 5: type("<down><down><down><cr><down><down><cr><cr>"); break;  // delete, then Yes or No
    }
  }

  std::vector<KeyEvent> planned_;
  std::uint8_t safe_character() {
    static const std::string allowed =
        "abcefghijklnoqrstuvwxyzABCEFGHIJKLNOQRSTUVWXYZ0123456789 _-,'!\x82\x94";
    return std::uint8_t(allowed[random_() % allowed.size()]);
  }
  std::string safe_text(std::size_t length) {
    std::string s;
    while (s.size() < length) s += random_() % 12 == 0 ? '\n' : char(safe_character());
    return s;
  }

  std::mt19937_64 random_;
};

// What a child reports about its run.
struct RunReport {
  long keystrokes = 0;
  long checks = 0;
  int shells = 0;
  int ending = 0;  // 0 cut off, 2 keys ran out, 3 platform error, 4 check failed, 5 other
  int quits = 0;   // program starts ended by QUIT
  int error_code = 0;
  std::uint64_t digest = 0;
};

class SoakSession {
 public:
  // folder: an empty temporary folder; the database and exports go there.
  SoakSession(std::string folder, std::uint64_t seed)
      : folder_(std::move(folder)), database_(folder_ + "/ql1.dat"), keys_(seed) {}

  // One program run of up to max_keys keystrokes; cut off at a random one
  // when cut_off is set.
  void run(long max_keys, bool cut_off, SoakFigures& figures) {
    const long cut_at = cut_off ? long(keys_.below(std::uint64_t(max_keys))) + 1 : -1;
    std::vector<KeyEvent> keys;
    for (long i = 0; i < max_keys; ++i) keys.push_back(keys_.next());

    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      child(keys, cut_at, fds[1]);
      ::_exit(0);
    }
    ::close(fds[1]);
    RunReport report;
    const bool got = ::read(fds[0], &report, sizeof report) == ssize_t(sizeof report);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);

    ++figures.runs;
    const std::string run_name = "run " + std::to_string(figures.runs);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      figures.failures.push_back(run_name + ": the program crashed (status " +
                                 std::to_string(status) + ")");
      return;
    }
    figures.keystrokes += report.keystrokes;
    figures.checks += report.checks;
    figures.shell_requests += report.shells;
    figures.quit += report.quits;
    switch (report.ending) {
      case 0: ++figures.cut_off; break;
      case 2: ++figures.ran_out; break;
      case 3: ++figures.numbered_errors; break;
      case 4:
        figures.failures.push_back(run_name + ": index invariant broken after keystroke " +
                                   std::to_string(report.keystrokes));
        break;
      default: figures.failures.push_back(run_name + ": unexpected exception"); break;
    }
    if (report.ending == 3 && report.error_code != error::cannot_create_file)
      figures.failures.push_back(run_name + ": platform error " +
                                 std::to_string(report.error_code));

    // What is on disk now is what the program last showed it had.
    if (report.digest != 0) {
      RecordDatabase db;
      db.open_database(database_);
      if (!db.check_index_invariant("ndx"))
        figures.failures.push_back(run_name + ": index invariant broken on reopening");
      int records = 0;
      if (database_digest(db, &records) != report.digest) {
        ++figures.notes_lost;
        figures.failures.push_back(run_name + ": the file differs from the state last checked");
      }
      figures.notes_at_end = records;
    }
    figures.export_files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      if (!entry.path().filename().string().starts_with("ql1.dat")) ++figures.export_files;
  }

 private:
  void child(const std::vector<KeyEvent>& keys, long cut_at, int out) {
    RunReport report;
    if (::chdir(folder_.c_str()) != 0) std::abort();
    try {
      ScriptedKeyboard keyboard;
      RecordingPort port;
      // The database of the program start in progress; the checks look at it.
      RecordDatabase* current = nullptr;
      bool broken = false;
      auto check = [&] {
        if (current == nullptr || !current->is_open()) return;  // before the store is opened
        if (!current->check_index_invariant("ndx")) {
          broken = true;
          throw InputExhausted{};
        }
        ++report.checks;
        report.digest = database_digest(*current);
        report.shells = port.shells;
        if (report.keystrokes == cut_at) {
          report.ending = 0;
          (void)!::write(out, &report, sizeof report);
          ::_exit(0);  // cut off: nothing is closed
        }
      };
      for (const KeyEvent& key : keys) {
        keyboard.then(check);
        keyboard.press(key);
        keyboard.then([&] { ++report.keystrokes; });
      }
      keyboard.then(check);  // after the last keystroke has done its work

      // After QUIT the program starts again on the same file with the keys
      // that are left, until they run out.
      report.ending = 2;
      while (keyboard.pending() > 0 && report.ending == 2) {
        Screen screen;
        Console console(screen, keyboard, &port);
        RecordDatabase dba;
        current = &dba;
        try {
          start_program(console, dba, database_, PlatformSettings{});
        } catch (const InputExhausted&) {
          report.ending = broken ? 4 : 2;
          break;
        } catch (const ProgramExit&) {
          ++report.quits;
        }
        current = nullptr;
      }
      report.shells = port.shells;
    } catch (const PlatformError& e) {
      report.ending = 3;
      report.error_code = e.code();
    } catch (...) {
      report.ending = 5;
    }
    (void)!::write(out, &report, sizeof report);
  }

  std::string folder_;
  std::string database_;
  KeyStream keys_;
};

}  // namespace quill::testing
