// The command line: without arguments the program runs its screens; the
// options below work on the same note store without them, for scripts and
// backups. Each finds the database as the screens do (runo.sys, the XDG data
// folder). Options that only read work while the screens run and see the
// notes as last saved; options that change notes work beside the screens
// too, each write taking its turn for its own transaction (error 1028 only
// when the store stays held past the write's wait). Only the writes ever
// create a database.
//
//   --list              every note name in index order, one a line
//   --print NAME        the note's text
//   --import NAME       standard input as the text of a new note
//   --replace NAME      standard input as the new text of a note
//   --append NAME       standard input at the end of a note (new or not)
//   --edit NAME         the note's text in the user's editor ($VISUAL,
//                       $EDITOR, vi), stored when it changed
//   --export-all DIR    every note as a file in DIR (new or empty), with a
//                       manifest
//   --import-all DIR    a folder of notes into the store
//   --backup FILE       a consistent copy of the database in a new FILE
//   --check             reads the store and reports "ok" or each problem
//   --rescued           the rescue files that wait, wherever they are
//   --search WORD [--fuzzy] [--names]
//                       the lines (or names) of the notes the screens'
//                       search finds; status 0, 1 or 2 as grep's
//   --salvage DIR       what a damaged store still holds, into DIR
//   --sync [DIR]        the store and the git work tree DIR (else runo.sys's
//                       sync_folder) kept the same both ways (note_sync.hpp)
//   --history NAME, --print NAME --version N, --restore NAME --version N,
//   --deleted, --forget NAME, --delete NAME, --rename OLD NEW
//                       a note's earlier versions, and the writes of
//                       note_history_commands.hpp
//   --recover PATH      a rescue file's text as its note's text; the file goes
//
// Text on the command line, on standard input and on standard output is
// UTF-8; the store's code page 437 bytes go through the terminal's table.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/settings.hpp"

namespace quill {

enum class StoreCommand {
  list,
  print,
  import,
  replace,
  append,
  edit,
  export_all,
  import_all,
  backup,
  check,
  rescued,
  search,
  salvage,
  sync,
  history,  // --history NAME (and --print NAME --version N, as print)
  restore,
  deleted,
  forget,
  delete_note,
  rename,
  recover,
};

struct StoreRequest {
  StoreCommand command = StoreCommand::list;
  std::string argument;  // NAME, DIR, FILE or WORD; empty for the options without one
                         // (and for --sync without its DIR)
  bool fuzzy = false;    // --search: the fuzzy style
  bool names = false;    // --search: the names of the matching notes only
  // --search: the words after the first (which is argument); a note matches
  // when it holds every word.
  std::vector<std::string> more_words = {};
  bool ignore_case = false;  // --search: a letter matches in either case
  bool null_ends = false;    // --search, --list: a NUL byte ends each name
  std::string second{};  // --rename: NEW
  std::optional<std::int64_t> version{};  // --print, --restore: --version N
};

// What the arguments (after the program's name) ask for.
struct CommandLine {
  enum class Kind { screens, help, version, request, wrong };
  Kind kind = Kind::screens;
  StoreRequest request;  // for Kind::request
  std::string problem;   // for Kind::wrong: what was wrong, for "quillery: <problem>"
  std::string store_file;  // --store FILE before the option: the store it works on
};
CommandLine parse_command_line(const std::vector<std::string_view>& args);
// A wrong command line, with what was wrong ("quillery: <problem>").
CommandLine wrong_command_line(std::string problem);

// Whether the command changes the store: main holds the signals that ask
// for an end while such a command runs (platform/base/write_signals.hpp).
bool request_writes(StoreCommand command);

// Standard input for the writes: everything, or nothing when it holds more
// than the editor's limit (64 MiB); no more than one byte past that is read.
using InputReader = std::function<std::optional<std::string>()>;

// Runs the request: 0 when done, 1 when it failed (a name not found or
// taken, an empty input, a problem found by --check), with the reason on
// err. read_input gives what the writes store; nothing else reads it.
// Platform errors (the store in use, a disk full) are thrown as everywhere;
// text read for a write that fails so is first kept in a rescue file, which
// the error's message names.
int run_store_request(const StoreRequest& request, const PlatformSettings& settings,
                      const InputReader& read_input, std::ostream& out, std::ostream& err);

// The same on the process's own standard input, output and error. Output
// that cannot be written is error 1025 or 1026; a reader of a pipe that went
// away ends the run quietly with status 141, as the pipe's signal would.
int run_store_request_here(const StoreRequest& request, const PlatformSettings& settings);

// The text of --help, and the usage lines for a wrong command line.
std::string help_text();
std::string usage_text();

}  // namespace quill
