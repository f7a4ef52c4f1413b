/*
 * Turns the program's arguments into a CommandLine and carries out the store request it may hold,
 * without the screens. Parsing settles the command and its argument; run_store_request then picks
 * a handler, and what no other handler takes ends in read_store. The handlers return an exit
 * status: 0 for done, 1 for a refusal, 128 plus the number for a signal, while harder failures
 * travel as PlatformError. Text read from standard input is held by a rescue guard until its fate
 * is known. run_store_request_here ties all this to the real standard input and output and has the
 * last word on the status when output fails.
 */
#include "command_line.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <streambuf>

#include "note_commands.hpp"
#include "note_database.hpp"
#include "note_edit_command.hpp"
#include "note_export_all.hpp"
#include "note_history_commands.hpp"
#include "note_import_all.hpp"
#include "note_input.hpp"
#include "note_recover.hpp"
#include "note_salvage.hpp"
#include "note_search.hpp"
#include "note_sync.hpp"
#include "note_versions.hpp"
#include "platform/base/cp437.hpp"
#include "platform/base/fatal.hpp"
#include "platform/base/rescue.hpp"
#include "platform/base/visible_text.hpp"
#include "platform/base/whole_file.hpp"
#include "platform/base/write_signals.hpp"
#include "platform/storage/dos_paths.hpp"
#include "platform/storage/record_db.hpp"
#include "shell_options.hpp"

namespace quill {

namespace {

// One row for an option that takes either nothing or exactly one argument. parse_command_line
// derives the number of arguments it accepts from whether the argument text is empty, and compares
// that text with "NAME" to word the message for an empty argument.
struct OptionName {
  std::string_view name;
  StoreCommand command;
  std::string_view argument;  // what it takes, for the usage message; empty: nothing
};

// Searched after the options with parsers of their own, so a row counts only when none of those
// took the arguments first. A plain --print NAME gets here because parse_history_options gives
// nothing for it.
constexpr OptionName options[] = {
    {"--list", StoreCommand::list, ""},
    {"--print", StoreCommand::print, "NAME"},
    {"--import", StoreCommand::import, "NAME"},
    {"--replace", StoreCommand::replace, "NAME"},
    {"--append", StoreCommand::append, "NAME"},
    {"--edit", StoreCommand::edit, "NAME"},
    {"--export-all", StoreCommand::export_all, "DIR"},
    {"--import-all", StoreCommand::import_all, "DIR"},
    {"--backup", StoreCommand::backup, "FILE"},
    {"--check", StoreCommand::check, ""},
    {"--rescued", StoreCommand::rescued, ""},
    {"--salvage", StoreCommand::salvage, "DIR"},
    {"--history", StoreCommand::history, "NAME"},
    {"--deleted", StoreCommand::deleted, ""},
    {"--forget", StoreCommand::forget, "NAME"},
    {"--delete", StoreCommand::delete_note, "NAME"},
    {"--recover", StoreCommand::recover, "PATH"},
};

// The commands whose text comes from standard input. This is narrower than request_writes, which
// also counts deleting, renaming, restoring and the like. A command added here needs its own mode
// in write_from_input too, where whatever is neither import nor replace is taken as an append.
bool is_write(StoreCommand command) {
  return command == StoreCommand::import || command == StoreCommand::replace ||
         command == StoreCommand::append;
}

// Takes a name in its stored CP437 bytes and turns it into UTF-8 before quoting. A name as typed
// on the command line is UTF-8 already and goes to quoted_text directly.
std::string shown_stored(std::string_view bytes) { return quoted_text(cp437::line_to_utf8(bytes)); }

// What the name and the text lost on the way in. Only the text's
// replacements are named: the name is shown as it is stored.
void tell_replaced(const StoredName& name, const StoredText& text, std::ostream& err) {
  // A name that is not UTF-8 is told with the name.
  for (const std::string& line : replacement_report(name.replaced - name.not_utf8 + text.replaced,
                                                    text.not_utf8, text.examples))
    err << "quillery: " << line << "\n";
}

// The store for a write: made with its folders when it is not there.
std::string writable_store_path(const PlatformSettings& settings) {
  check_database_folder(note_database_path, settings);
  return locate_note_database(settings);
}

// --- Writes -------------------------------------------------------------

// What a write read from standard input, kept in a rescue file when it did
// not get into the store.
class KeptInput {
 public:
  // adds: the text was to go at the end of the note's (--append), which
  // --recover then does.
  KeptInput(const std::string& name_utf8, const std::string& input, bool adds)
      : guard_([&name_utf8, &input, adds] {
          // The name and the input are captured by reference, so both must outlive this object; in
          // write_from_input they are the request's argument and a local declared earlier. What is
          // handed over is the input as it was read, before stored_text converts it, so characters
          // the conversion replaces are still there.
          return std::optional<RescueText>(RescueText{name_utf8, input, /*utf8=*/true, adds});
        }) {}

  // ", the text read is kept in PATH" or why it could not be.
  std::string keep() {
    // The call names no text: it can only come from what guard_ has registered, so this works only
    // while the guard is alive.
    const RescueOutcome outcome = write_rescue_file();
    return rescue_report(outcome);
  }

 private:
  RescueGuard guard_;
};

// The way out for a refusal once input has been read: it tells the reason, keeps the text and
// gives status 1. The caller must not have stored anything, since the message says so.
int refuse_write(KeptInput& kept, std::ostream& err, const std::string& why) {
  err << "quillery: " << why << "; nothing was changed (" << kept.keep() << ")\n";
  return 1;
}

// A signal that asked for an end before the text was stored: the text goes
// to a rescue file, and the status is the signal's.
int end_unstored(int sig, KeptInput& kept, std::ostream& err, const std::string& when) {
  err << "quillery: " << write_signals::ended_by(sig) << " " << when << "; nothing was stored ("
      << kept.keep() << ")\n";
  // The shell's convention for a program ended by a signal: SIGINT, 2, gives 130 and SIGTERM, 15,
  // gives 143.
  return 128 + sig;
}

// The order is: read, turn away empty input, set up the rescue, check the name, convert the text,
// open the store, write, close, report. Once kept exists, a way out that has not stored the text
// must go through refuse_write, end_unstored or the catch at the end, or the user is not told
// where the text went.
int write_from_input(const StoreRequest& request, const PlatformSettings& settings,
                     const InputReader& read_input, std::ostream& err) {
  const WriteMode mode = request.command == StoreCommand::import    ? WriteMode::create
                         : request.command == StoreCommand::replace ? WriteMode::replace
                                                                    : WriteMode::append;
  // The whole text is read before the store is opened, so that a slow
  // writer on the pipe never keeps the store locked. A signal that asks
  // for an end stops the reading with what came so far.
  const std::optional<std::string> input = read_input();
  // No value means the limit was passed. fatal_error must not return, as input is dereferenced
  // right after it.
  if (!input)
    fatal_error(error::string_too_long,
                "standard input holds more than 64 MiB, the most a note can hold; nothing was "
                "stored");
  // Asked once, directly after reading, and remembered: 0 means no signal. The answer decides both
  // how empty input is told and whether a text that did arrive may be only a part.
  const int read_signal = write_signals::received();
  if (input->empty()) {
    if (read_signal != 0) {
      err << "quillery: " << write_signals::ended_by(read_signal)
          << " while reading standard input, before anything came; nothing was stored\n";
      return 128 + read_signal;
    }
    // Refusing empty input keeps a command such as --replace NAME with nothing on the pipe from
    // blanking a note, for instance when the program before it failed.
    err << "quillery: standard input is empty; nothing was changed\n";
    return 1;
  }
  const std::string& name_utf8 = request.argument;
  const StoredName name = stored_name(name_utf8);

  // From here on, the text read is never lost: a refusal, a failure or a
  // signal keeps it in a rescue file and says where.
  KeptInput kept(name_utf8, *input, mode == WriteMode::append);
  // Its rescue goes beside the database when the database's folder is
  // there; nothing is made for it.
  try {
    // Called for its effect alone; the path is dropped here and asked for again when the store is
    // opened.
    note_database_host_path(settings);
  } catch (const PlatformError&) {
    // No folder for the database: the rescue goes on to the next place.
  }
  // Input cut short by a signal is put in a rescue file and never stored, as half a text would
  // otherwise replace or extend a note as if it were whole. The store has not been opened yet.
  if (read_signal != 0)
    return end_unstored(read_signal, kept, err,
                        "while reading standard input (" + std::to_string(input->size()) +
                            " bytes read)");
  // A name cut to the index's length could land on another note.
  if (const auto refusal = cut_name_refusal(name_utf8, name)) return refuse_write(kept, err, *refusal);
  // Told before the store is touched, so that later messages, which show the name as stored, can
  // be matched to what was typed.
  if (name.differs()) err << "quillery: " << stored_name_notice(name_utf8, name) << "\n";
  // From here a PlatformError from converting, opening or writing ends in the catch below, which
  // adds where the text was kept.
  try {
    // The limit is checked again on the converted bytes: the reader could only measure the input,
    // while the limit is on what the note holds.
    const StoredText text = stored_text(*input);
    if (text.bytes.size() > note_text_limit)
      return refuse_write(kept, err, "the text is longer than 64 MiB, the most a note can hold");
    // A replace needs a note that exists already, so it only asks for the path and makes no store;
    // a missing file is then refused as a missing note. Create and append may be the first write
    // ever and have the store made.
    std::string path = mode == WriteMode::replace ? note_database_host_path(settings)
                                                  : writable_store_path(settings);
    if (mode == WriteMode::replace && !RecordDatabase::file_exists(path))
      return refuse_write(kept, err, "no note is named " + shown_stored(name.bytes));
    RecordDatabase dba;
    NoteStore store{dba, open_note_store(dba, path), history_limits(settings)};
    // The last moment a signal stops the write before it begins; one that
    // comes during it lets it finish.
    if (const int sig = write_signals::received(); sig != 0) {
      close_note_store(store);
      return end_unstored(sig, kept, err, "before the write began");
    }
    const WriteOutcome outcome = write_note(store, mode, name.bytes, text.bytes);
    // Closed before the outcome is looked at, so each case below, refusal or success, leaves a
    // closed store behind.
    close_note_store(store);
    // The outcomes named here mean the text did not get in, so each one goes through refuse_write
    // and its rescue file. The default is success: a new kind of refusal needs its own case, or it
    // would be reported as stored.
    switch (outcome) {
      case WriteOutcome::exists:
        return refuse_write(kept, err,
                            "a note is named " + shown_stored(name.bytes) +
                                " already (--replace NAME replaces its text, --append NAME "
                                "adds to it)");
      case WriteOutcome::missing:
        return refuse_write(kept, err,
                            "no note is named " + shown_stored(name.bytes) +
                                " (--import NAME makes one)");
      case WriteOutcome::too_long:
        return refuse_write(kept, err,
                            "the note " + shown_stored(name.bytes) +
                                " would grow beyond 64 MiB, the most a note can hold");
      default: break;
    }
    // Replaced characters are told only after a successful write. In a refusal nothing was lost,
    // because the rescue file has the input unconverted.
    tell_replaced(name, text, err);
    // A signal that came during the write did not stop it. The text is in the note, so no rescue
    // file is made, but the status is still the signal's, so that a calling script sees the
    // interruption.
    if (const int sig = write_signals::received(); sig != 0) {
      err << "quillery: " << write_signals::ended_by(sig) << " once the text was stored in the note "
          << shown_stored(name.bytes) << "\n";
      return 128 + sig;
    }
    return 0;
  } catch (const PlatformError& e) {
    // The code stays the same and only the message grows. This works because kept is declared
    // outside the try block; inside it, it would be destroyed before the catch runs.
    throw PlatformError(e.code(), std::string(e.what()) + "; " + kept.keep());
  }
}

// --- A folder in ------------------------------------------------------

int refuse_folder(const std::vector<std::string>& problems, std::ostream& err) {
  // Serves both the problems found while reading the folder and those found while storing; in
  // either case the import as a whole is off.
  err << "quillery: nothing was imported:\n";
  for (const std::string& problem : problems) err << "  " << problem << "\n";
  return 1;
}

// The folder is read completely before the store is opened. Notices are told and the import goes
// on, while a single problem refuses everything. Signals are asked about three times: before the
// store is opened, once it is open, and after the notes are in.
int import_folder(const StoreRequest& request, const PlatformSettings& settings, std::ostream& out,
                  std::ostream& err) {
  const FolderContents contents = read_folder_notes(request.argument);
  for (const std::string& notice : contents.notices) err << "quillery: " << notice << "\n";
  if (!contents.problems.empty()) return refuse_folder(contents.problems, err);
  // The files stay where they are: a signal before the transaction stops
  // it whole, one during it lets it finish.
  const auto stopped = [&err](const char* when) {
    // The number is returned, with 0 for no signal, so that a caller can test and keep it in one
    // if condition.
    const int sig = write_signals::received();
    if (sig != 0) err << "quillery: " << write_signals::ended_by(sig) << " " << when << "\n";
    return sig;
  };
  // Asked before writable_store_path runs, so an import already given up does not make a store.
  if (const int sig = stopped("before the notes were stored; nothing was imported"))
    return 128 + sig;
  RecordDatabase dba;
  NoteStore store{dba, open_note_store(dba, writable_store_path(settings)), history_limits(settings)};
  // Catches a signal that came while the store was being opened, the last point at which the
  // import can still be dropped whole.
  if (const int sig = stopped("before the notes were stored; nothing was imported")) {
    close_note_store(store);
    return 128 + sig;
  }
  std::vector<std::string> problems;
  // Problems come back through the last parameter, and the counts mean something only when it
  // stays empty, which is why they are printed after that check.
  const ImportAllCounts counts = import_folder_notes(store, request.argument, contents, problems);
  close_note_store(store);
  if (!problems.empty()) return refuse_folder(problems, err);
  out << counts.added << " new, " << counts.replaced << " replaced, " << counts.unchanged
      << " unchanged\n";
  // The notes are stored and the counts printed by now; only the status tells of the signal.
  if (const int sig = stopped("once the notes were stored")) return 128 + sig;
  return 0;
}

// --- Reads --------------------------------------------------------------

void list_rescued(const PlatformSettings& settings, std::ostream& out) {
  // Stays empty when the folder cannot be found; rescue_places is still called and gives the other
  // places.
  std::string database_folder;
  try {
    database_folder = folder_of(note_database_host_path(settings));
  } catch (const PlatformError&) {
    // No database folder to look in; the other places still count.
  }
  // With an error code the call does not throw: if the current directory was removed, here is an
  // empty string and the listing goes on.
  std::error_code failed;
  const std::string here = std::filesystem::current_path(failed).string();
  for (const std::string& place : rescue_places(database_folder, here, std::getenv("TMPDIR")))
    for (const RescueFile& file : list_rescue_files(place))
      out << file.time << '\t' << file.size << '\t' << visible_text(file.note_name) << '\t'
          << visible_text(file.path) << '\n';
}

// The reading options on a machine where no note was ever stored: as on an
// empty store, and nothing is made.
int read_without_store(const StoreRequest& request, const std::string& path, std::ostream& out,
                       std::ostream& err) {
  // Options for which an empty store is a valid answer give 0: list, check and export_all, the
  // last without making DIR. Those that need something to be there give 1. A search takes the
  // default, and 1 is also its status for nothing found.
  switch (request.command) {
    case StoreCommand::list: return 0;
    case StoreCommand::print:
      err << "quillery: no note is named " << quoted_text(request.argument)
          << " (no notes are stored yet)\n";
      return 1;
    case StoreCommand::check:
      out << "no database yet (" << visible_text(path) << " is made when the first note is saved)\n";
      return 0;
    case StoreCommand::export_all:
      err << "quillery: no notes are stored yet; nothing was exported\n";
      return 0;
    case StoreCommand::backup:
      err << "quillery: no database yet at " << visible_text(path) << "; nothing to back up\n";
      return 1;
    case StoreCommand::salvage:
      err << "quillery: no database at " << visible_text(path) << "; nothing to salvage\n";
      return 1;
    default: return 1;
  }
}

// The file is looked for before anything is opened, so that reading does not bring a store into
// being. Cases set status instead of returning, so the one close at the end serves them all. A new
// reading command needs a case here, or it does nothing and ends with 0.
int read_store(const StoreRequest& request, const PlatformSettings& settings, std::ostream& out,
               std::ostream& err) {
  const std::string path = note_database_host_path(settings);
  if (!RecordDatabase::file_exists(path)) return read_without_store(request, path, out, err);
  // The salvage reads the damaged file itself, never through the store.
  if (request.command == StoreCommand::salvage) return salvage_store(path, request.argument, out);
  RecordDatabase dba;
  NoteStore store{dba, open_note_store_for_reading(dba, path)};
  int status = 0;
  switch (request.command) {
    case StoreCommand::list: list_notes(store, out, request.null_ends ? '\0' : '\n'); break;
    case StoreCommand::print:
      // The lookup uses the stored form of the name, while the message quotes it as it was typed.
      if (!print_note(store, stored_name(request.argument).bytes, out)) {
        err << "quillery: no note is named " << quoted_text(request.argument) << "\n";
        status = 1;
      }
      break;
    case StoreCommand::export_all: {
      const std::size_t written = export_all_notes(store, request.argument);
      out << written << (written == 1 ? " note" : " notes") << " exported to "
          << visible_text(request.argument) << "\n";
      break;
    }
    case StoreCommand::backup: dba.backup_database(request.argument); break;
    case StoreCommand::search: status = run_search_request(store, request, out, err); break;
    case StoreCommand::check: {
      // "ok" is printed only for an empty list. Otherwise each problem has its line, the advice
      // follows, and the status is 1, so a script need not read the output.
      const std::vector<std::string> problems = store_problems(store);
      for (const auto& problem : problems) out << visible_text(problem) << "\n";
      if (problems.empty()) out << "ok\n";
      else out << damaged_database_advice << "\n";
      status = problems.empty() ? 0 : 1;
      break;
    }
    default: break;
  }
  close_note_store(store);
  return status;
}

// Standard output written straight to its descriptor, keeping the first
// error, so that a full disk or a reader gone is known for what it is.
class DescriptorOutput : public std::streambuf {
 public:
  explicit DescriptorOutput(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
  // Sends out what is still buffered, but an error found here can no longer be asked for. Whoever
  // needs to know must flush and call error() before the object goes.
  ~DescriptorOutput() override { sync(); }
  // The errno value of the first failed write, 0 when there was none.
  int error() const { return error_; }

 protected:
  // Called when the buffer is full. sync empties it, so there is room for c afterwards. When c is
  // the end marker there is nothing to add, and not_eof turns it into a value that does not read
  // as failure.
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  // Resetting the pointers first is sound because setp leaves the bytes alone, and pending still
  // refers to them. After an error the buffered text is dropped and each further call returns -1,
  // which puts the stream in a failed state.
  int sync() override {
    const std::string_view pending(pbase(), std::size_t(pptr() - pbase()));
    setp(buffer_, buffer_ + sizeof buffer_);
    // Nothing more is written after a failure, so error_ keeps the first cause and no later text
    // lands behind a gap.
    if (error_ == 0 && !pending.empty()) error_ = write_all(fd_, pending);
    return error_ == 0 ? 0 : -1;
  }

 private:
  int fd_;
  int error_ = 0;
  // 65536 bytes inside the object itself, so a local DescriptorOutput takes that much stack.
  char buffer_[1 << 16];
};

}  // namespace

// Starts from a fresh CommandLine, so no half-filled request travels with the problem.
CommandLine wrong_command_line(std::string problem) {
  CommandLine line;
  line.kind = CommandLine::Kind::wrong;
  line.problem = std::move(problem);
  return line;
}

// The first argument alone decides which option this is. The special forms are tried first, then
// the table, and what is left is an error. No arguments at all gives the CommandLine as it is
// constructed.
CommandLine parse_command_line(const std::vector<std::string_view>& args) {
  CommandLine line;
  if (args.empty()) return line;
  // Passes this function along as the parser for the option that comes after the FILE.
  if (args[0] == "--store") return parse_store_prefix(args, parse_command_line);
  // Changes line and returns a copy of it. A request filled in earlier may still be there, so
  // callers must look at kind first.
  const auto wrong = [&line](std::string problem) {
    line.kind = CommandLine::Kind::wrong;
    line.problem = std::move(problem);
    return line;
  };
  const std::string_view first = args[0];
  if (first == "--help" || first == "-h" || first == "--version") {
    if (args.size() > 1)
      return wrong(std::string(first) + " takes no argument (" + visible_text(args[1]) + ")");
    line.kind = first == "--version" ? CommandLine::Kind::version : CommandLine::Kind::help;
    return line;
  }
  if (first == "--search") return parse_search_arguments(args);
  if (first == "--list") return parse_list_arguments(args);
  // Gives nothing for arguments it does not take. It has to come before the table, whose --print
  // row accepts exactly one argument and would refuse --print NAME --version 3.
  if (auto history = parse_history_options(args)) return *history;
  if (first == "--sync") {
    if (args.size() > 2) return wrong("--sync takes one DIR at most");
    // An absent DIR becomes an empty string in the request and later means the folder from the
    // settings. An empty DIR given outright is refused, so that an unset shell variable does not
    // quietly sync another folder.
    if (args.size() == 2 && args[1].empty()) return wrong("--sync: the DIR is empty");
    line.kind = CommandLine::Kind::request;
    line.request = {StoreCommand::sync, args.size() == 2 ? std::string(args[1]) : std::string()};
    return line;
  }
  for (const OptionName& option : options) {
    if (first != option.name) continue;
    // Counts the option itself: 1 for --check, 2 for --print NAME. When 1 is wanted and the size
    // differs there are at least two arguments, so args[1] in the message exists.
    const std::size_t wanted = option.argument.empty() ? 1 : 2;
    if (args.size() != wanted) {
      if (option.argument.empty())
        return wrong(std::string(option.name) + " takes no argument (" + visible_text(args[1]) +
                     ")");
      return wrong(std::string(option.name) + " takes one " + std::string(option.argument));
    }
    line.kind = CommandLine::Kind::request;
    line.request = {option.command, wanted == 2 ? std::string(args[1]) : std::string()};
    if (wanted == 2 && args[1].empty())
      return wrong(std::string(option.name) + ": the " +
                   (option.argument == "NAME" ? std::string("name") : std::string(option.argument)) +
                   " is empty");
    return line;
  }
  if (first.starts_with("-")) return wrong("unknown option " + visible_text(first));
  return wrong("unexpected argument " + visible_text(first) +
               " (the program takes options only; see --help)");
}

// A command not listed counts as not writing, so a new one that changes notes has to be added here
// by hand.
bool request_writes(StoreCommand command) {
  switch (command) {
    case StoreCommand::import:
    case StoreCommand::replace:
    case StoreCommand::append:
    case StoreCommand::import_all:
    case StoreCommand::recover:
    case StoreCommand::restore:
    case StoreCommand::forget:
    case StoreCommand::delete_note:
    case StoreCommand::rename: return true;
    default: return false;
  }
}

// The more specific handlers are asked first, since read_store at the end takes whatever remains.
// Streams and the reader come from the caller, so nothing here depends on the real standard input
// or output.
int run_store_request(const StoreRequest& request, const PlatformSettings& settings,
                      const InputReader& read_input, std::ostream& out, std::ostream& err) {
  if (is_write(request.command)) return write_from_input(request, settings, read_input, err);
  if (request.command == StoreCommand::edit)
    return edit_note_command(request.argument, settings, err);
  if (is_history_request(request)) return run_history_request(request, settings, out, err);
  // Recovery gets a function instead of a path, so the store is made only if recovery gets as far
  // as asking for it.
  if (request.command == StoreCommand::recover)
    return recover_rescue(request.argument, [&settings] { return writable_store_path(settings); },
                          history_limits(settings), out, err);
  if (request.command == StoreCommand::import_all)
    return import_folder(request, settings, out, err);
  if (request.command == StoreCommand::rescued) {
    list_rescued(settings, out);
    return 0;
  }
  if (request.command == StoreCommand::sync) {
    // A DIR on the command line wins over sync_folder. With neither, the request is refused before
    // a store is made.
    const std::string folder = request.argument.empty() ? settings.sync_folder : request.argument;
    if (folder.empty()) {
      err << "quillery: --sync needs a DIR, or sync_folder = DIR in runo.sys\n";
      return 1;
    }
    return sync_notes(writable_store_path(settings), folder, history_limits(settings), out, err);
  }
  return read_store(request, settings, out, err);
}

int run_store_request_here(const StoreRequest& request, const PlatformSettings& settings) {
  DescriptorOutput output(STDOUT_FILENO);
  std::ostream out(&output);
  // The wake descriptor lets a signal end a read that is waiting on a silent pipe;
  // write_from_input then finds the signal and the part that came.
  const InputReader read_input = [] {
    return read_at_most(STDIN_FILENO, note_text_limit, "standard input", write_signals::wake_fd());
  };
  const int status = run_store_request(request, settings, read_input, out, std::cerr);
  // Must come before the error is looked at: a short output may sit wholly in the buffer until
  // now, and a full disk would go unnoticed.
  out.flush();
  // 141 is 128 plus 13, SIGPIPE, the status a shell shows for a program ended by a closed pipe. A
  // reader that stops early, as in quillery --list | head -1, is thus no error worth a message.
  if (output.error() == EPIPE) return 141;
  // Any other failed write, such as a full disk, is raised even when the request itself gave 0,
  // because the output is incomplete.
  if (output.error() != 0) fail_write("standard output", output.error());
  return status;
}

// Kept by hand apart from the parsers, so a new option has to be added here and in help_text as
// well. help_text begins with this text.
std::string usage_text() {
  return "Usage: quillery\n"
         "       quillery --list [--null] | --check | --rescued\n"
         "       quillery --print NAME\n"
         "       quillery --import NAME | --replace NAME | --append NAME  < text\n"
         "       quillery --edit NAME\n"
         "       quillery --export-all DIR | --import-all DIR\n"
         "       quillery --backup FILE\n"
         "       quillery --search WORD... [--fuzzy] [--names] [--ignore-case] [--null]\n"
         "       quillery --salvage DIR\n"
         "       quillery --sync [DIR]\n"
         "       quillery --history NAME | --deleted | --forget NAME\n"
         "       quillery --print NAME --version N | --restore NAME --version N\n"
         "       quillery --delete NAME | --rename OLD NEW\n"
         "       quillery --store FILE OPTION...\n"
         "       quillery --recover PATH\n"
         "       quillery --help | --version\n";
}

std::string help_text() {
  return usage_text() +
         "\n"
         "Quillery keeps named notes in one database and lets you write, find,\n"
         "search, export and delete them from a text-mode main menu, which it\n"
         "shows when started without arguments. The options work on the same\n"
         "notes without the screens (text in and out is UTF-8):\n"
         "\n"
         "  --list             every note name, in sorted order, one a line;\n"
         "                     --null (-0) ends each with a NUL byte instead:\n"
         "                       quillery --list --null | xargs -0 -n1 quillery --print\n"
         "  --print NAME       the note's text on standard output\n"
         "  --import NAME      standard input becomes the text of a new note\n"
         "  --replace NAME     standard input replaces the text of a note\n"
         "  --append NAME      standard input goes at the end of a note (made\n"
         "                     when there is none)\n"
         "  --edit NAME        the note's text in $VISUAL, else $EDITOR, else vi;\n"
         "                     what the editor leaves is stored when it changed\n"
         "  --export-all DIR   every note as a file in DIR, which must be new or\n"
         "                     empty, with a manifest of the exact names\n"
         "  --import-all DIR   the notes of a folder (an export, or *.txt and\n"
         "                     *.md files) into the store, all or nothing; the\n"
         "                     same folder again changes only what changed:\n"
         "                       quillery --import-all ~/notes\n"
         "  --backup FILE      a consistent copy of the database in a new FILE\n"
         "  --check            checks the database without changing it\n"
         "  --rescued          the rescue files that wait: time, size, note, path\n"
         "  --search WORD...   NAME:LINE:TEXT for each line that holds a WORD as the\n"
         "                     SEARCH menu finds it, in the notes that hold every\n"
         "                     WORD; --fuzzy searches as its fuzzy style, --names\n"
         "                     gives each matching note's name once, --ignore-case\n"
         "                     (-i) lets a letter match in either case, --null (-0)\n"
         "                     ends each name with a NUL byte instead of \":\" (or of\n"
         "                     the line feed with --names). Exit status 0: found,\n"
         "                     1: none found, 2: trouble\n"
         "                       quillery --search alice budget -i --names\n"
         "  --salvage DIR      every text a damaged database still holds into DIR\n"
         "                     (new or empty), with a manifest for --import-all;\n"
         "                     the database is only read\n"
         "  --sync [DIR]       the notes and the git work tree DIR (else sync_folder\n"
         "                     of runo.sys) made the same both ways, through DIR's\n"
         "                     remote with every machine that syncs with it; a note\n"
         "                     changed on two sides keeps both texts\n"
         "  --history NAME     the note's versions, oldest first: VERSION TIME SIZE EVENT\n"
         "  --print NAME --version N    the text of version N of the note\n"
         "  --restore NAME --version N  version N is the text again (a deleted note too)\n"
         "  --deleted          the deleted notes whose versions are kept, with the time\n"
         "  --forget NAME      erases the note's earlier versions (all of a deleted note)\n"
         "  --delete NAME      deletes the note; its text is kept until forgotten\n"
         "  --rename OLD NEW   the note OLD, with its versions, is named NEW\n"
         "  --store FILE       before any other option: that option works on FILE (a\n"
         "                     backup, a copy) instead of the default store; FILE\n"
         "                     must be a Quillery store that is there:\n"
         "                       quillery --store notes-backup.dat --list\n"
         "  --recover PATH     a rescue file's text as its note's newest text (the\n"
         "                     note made when there is none), then the file goes\n"
         "  --help, --version  this text; the version\n"
         "\n"
         "Every option works while the screens run; writes take turns with them.\n"
         "Settings are read from runo.sys in the current directory, else from\n"
         "~/.config/quillery/runo.sys. See quillery(1).\n";
}

}  // namespace quill
