/*
 * Handles the commands on a note's earlier versions, from parsing the options to the exit status.
 * parse_history_options turns the arguments into a StoreRequest, and run_history_request sends it
 * down one of two paths: reads open an existing store for reading, writes open it with the history
 * limits from the settings. Both paths first check that the store's file exists, so none is
 * created for a name that cannot be in it. Results go to out, refusals and notices to err, and the
 * status is 0 or 1.
 */
#include "note_history_commands.hpp"

#include <charconv>
#include <ostream>
#include <string>

#include "note_database.hpp"
#include "note_input.hpp"
#include "note_store.hpp"
#include "note_versions.hpp"
#include "platform/base/cp437.hpp"
#include "platform/base/visible_text.hpp"
#include "platform/storage/record_db.hpp"

namespace quill {

namespace {

CommandLine wrong(std::string problem) { return wrong_command_line(std::move(problem)); }

// A version number: a whole number from 1 up, digits only.
std::optional<std::int64_t> version_number(std::string_view text) {
  // The digits check comes first because from_chars would accept a minus sign. It also reports
  // overflow, so "9223372036854775808" is refused, as is "0", while "007" gives 7.
  std::int64_t number = 0;
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (failed != std::errc() || end != text.data() + text.size() || number < 1) return std::nullopt;
  return number;
}

// NAME --version N after the option.
CommandLine parse_versioned(const std::vector<std::string_view>& args, StoreCommand command) {
  // The option's own word goes into the messages because --restore and --print share this parser.
  const std::string option(args[0]);
  if (args.size() != 4 || args[2] != "--version") return wrong(option + " takes NAME --version N");
  if (args[1].empty()) return wrong(option + ": the name is empty");
  const auto number = version_number(args[3]);
  if (!number)
    return wrong("--version takes a version number, as --history lists them (" +
                 visible_text(args[3]) + ")");
  CommandLine line;
  line.kind = CommandLine::Kind::request;
  line.request.command = command;
  line.request.argument = std::string(args[1]);
  // For the history command this field is what tells printing one version from listing them all.
  // For restore, write_history dereferences it without a check, so a restore request must carry
  // it.
  line.request.version = number;
  return line;
}

std::string shown(std::string_view stored) { return quoted_text(cp437::line_to_utf8(stored)); }

// The name as the store keeps it, with the notice for a name stored
// otherwise than given.
StoredName name_of(const std::string& given, std::ostream& err) {
  // A name stored otherwise than given only draws a notice here and the read goes on, whereas
  // write_history may refuse such a name.
  StoredName name = stored_name(given);
  if (name.differs()) err << "quillery: " << stored_name_notice(given, name) << "\n";
  return name;
}

// --- Reads --------------------------------------------------------------

int no_such_name(const StoredName& name, std::ostream& err) {
  err << "quillery: no note or earlier version is named " << shown(name.bytes) << "\n";
  return 1;
}

int show_history(NoteStore& store, const StoredName& name, std::ostream& out, std::ostream& err) {
  const std::vector<NoteVersion> history = note_history(store, name.bytes);
  // An empty history means that neither a note nor an earlier version has this name, since a note
  // without earlier versions is not reported as missing.
  if (history.empty()) return no_such_name(name, err);
  std::string lines;
  for (const NoteVersion& version : history)
    lines += std::to_string(version.number) + '\t' + version_time_text(version.time) + '\t' +
             std::to_string(version.size) + '\t' + std::string(version_event_name(version.event)) +
             '\n';
  out << lines;
  return 0;
}

int print_version(NoteStore& store, const StoredName& name, std::int64_t number, std::ostream& out,
                  std::ostream& err) {
  const auto text = note_version_text(store, name.bytes, number);
  // Only a missing version is an error; a version whose text is empty prints nothing and returns
  // 0. No line feed is added after the text.
  if (!text) {
    err << "quillery: " << shown(name.bytes) << " has no version " << number
        << " (--history NAME lists its versions)\n";
    return 1;
  }
  out << cp437::to_utf8(*text);
  return 0;
}

int list_deleted(NoteStore& store, std::ostream& out) {
  std::string lines;
  for (const DeletedNote& note : deleted_notes(store)) {
    cp437::append_line_utf8(lines, note.name);
    lines += '\t' + version_time_text(note.time) + '\n';
  }
  out << lines;
  return 0;
}

int read_history(const StoreRequest& request, const PlatformSettings& settings, std::ostream& out,
                 std::ostream& err) {
  const std::string path = note_database_host_path(settings);
  if (!RecordDatabase::file_exists(path)) {
    // Without a store there are no deleted notes, which gives the same empty output and status 0
    // as a store that has none.
    if (request.command == StoreCommand::deleted) return 0;
    // The argument is quoted as given, not through shown(), which expects the store's bytes.
    err << "quillery: no note is named " << quoted_text(request.argument)
        << " (no notes are stored yet)\n";
    return 1;
  }
  RecordDatabase dba;
  NoteStore store{dba, open_note_store_for_reading(dba, path)};
  int status = 0;
  if (request.command == StoreCommand::deleted) {
    status = list_deleted(store, out);
  } else {
    const StoredName name = name_of(request.argument, err);
    status = request.version ? print_version(store, name, *request.version, out, err)
                             : show_history(store, name, out, err);
  }
  close_note_store(store);
  return status;
}

// --- Writes -------------------------------------------------------------

int no_note(const StoredName& name, std::ostream& err) {
  err << "quillery: no note is named " << shown(name.bytes) << "\n";
  return 1;
}

int write_history(const StoreRequest& request, const PlatformSettings& settings, std::ostream& out,
                  std::ostream& err) {
  std::vector<StoredName> names;
  // The second name is set for rename and skipped when empty, so names holds one entry or two.
  // Each is checked before the store is opened, so a refusal of the new name also leaves
  // everything untouched. The first argument must not be empty, or names.front() below has nothing
  // to refer to.
  for (const std::string* given : {&request.argument, &request.second}) {
    if (given->empty()) continue;
    StoredName name = stored_name(*given);
    if (const auto refusal = cut_name_refusal(*given, name)) {
      err << "quillery: " << *refusal << "; nothing was changed\n";
      return 1;
    }
    if (name.differs()) err << "quillery: " << stored_name_notice(*given, name) << "\n";
    names.push_back(std::move(name));
  }
  // This refers into the vector, so nothing may be added to names from here on.
  const StoredName& name = names.front();
  // Nothing is made for a name that cannot be there.
  const std::string path = note_database_host_path(settings);
  // Forget works on earlier versions, which can outlast their note, so its message speaks of both.
  if (!RecordDatabase::file_exists(path))
    return request.command == StoreCommand::forget ? no_such_name(name, err) : no_note(name, err);
  RecordDatabase dba;
  NoteStore store{dba, open_note_store(dba, path), history_limits(settings)};
  int status = 0;
  switch (request.command) {
    // The one case that calls begin_write itself. When remove_note finds nothing, flush_database
    // follows here before the status becomes 1.
    case StoreCommand::delete_note:
      dba.begin_write();
      if (!remove_note(store, name.bytes)) {
        dba.flush_database();
        status = no_note(name, err);
      }
      break;
    case StoreCommand::rename:
      // With rename, names.back() is the new name; with a single name it would be the same entry
      // as names.front().
      switch (rename_note(store, name.bytes, names.back().bytes)) {
        case RenameOutcome::renamed: break;
        case RenameOutcome::missing: status = no_note(name, err); break;
        case RenameOutcome::taken:
          err << "quillery: a note is named " << shown(names.back().bytes)
              << " already; nothing was changed\n";
          status = 1;
          break;
      }
      break;
    case StoreCommand::restore:
      switch (restore_note_version(store, name.bytes, *request.version)) {
        case RestoreOutcome::restored: break;
        // Status stays 0, since the note already holds the text that was asked for.
        case RestoreOutcome::unchanged:
          err << "quillery: version " << *request.version << " is the text of " << shown(name.bytes)
              << " already; nothing was changed\n";
          break;
        case RestoreOutcome::missing:
          err << "quillery: " << shown(name.bytes) << " has no version " << *request.version
              << " (--history NAME lists its versions); nothing was changed\n";
          status = 1;
          break;
      }
      break;
    case StoreCommand::forget: {
      // Checked first so that an unknown name is an error and not a count of 0. The braces around
      // this case keep the jump to default from crossing the initialization of forgotten.
      if (note_history(store, name.bytes).empty()) {
        status = no_such_name(name, err);
        break;
      }
      const std::int64_t forgotten = forget_note_versions(store, name.bytes);
      out << "forgot " << forgotten << (forgotten == 1 ? " version" : " versions") << " of "
          << shown(name.bytes) << "\n";
      break;
    }
    default: break;
  }
  // Cases set status and break instead of returning, so that each outcome reaches this close.
  close_note_store(store);
  return status;
}

}  // namespace

// Nothing returned means the arguments are not for this parser, which differs from a command line
// that is wrong. "--print NAME" alone is passed over, but "--print NAME --version" is taken, so
// the missing number gets its own message.
std::optional<CommandLine> parse_history_options(const std::vector<std::string_view>& args) {
  if (args.empty()) return std::nullopt;
  if (args[0] == "--rename") {
    if (args.size() != 3) return wrong("--rename takes OLD NEW");
    if (args[1].empty() || args[2].empty()) return wrong("--rename: a name is empty");
    CommandLine line;
    line.kind = CommandLine::Kind::request;
    line.request.command = StoreCommand::rename;
    line.request.argument = std::string(args[1]);
    line.request.second = std::string(args[2]);
    return line;
  }
  if (args[0] == "--restore") return parse_versioned(args, StoreCommand::restore);
  if (args[0] == "--print" && args.size() >= 3 && args[2] == "--version")
    return parse_versioned(args, StoreCommand::history);
  return std::nullopt;
}

// Keep this list in step with the two paths below: a command that write_history's switch does not
// know would open and close the store and return 0.
bool is_history_request(const StoreRequest& request) {
  switch (request.command) {
    case StoreCommand::history:
    case StoreCommand::restore:
    case StoreCommand::deleted:
    case StoreCommand::forget:
    case StoreCommand::delete_note:
    case StoreCommand::rename: return true;
    default: return false;
  }
}

int run_history_request(const StoreRequest& request, const PlatformSettings& settings,
                        std::ostream& out, std::ostream& err) {
  if (request.command == StoreCommand::deleted || request.command == StoreCommand::history)
    return read_history(request, settings, out, err);
  return write_history(request, settings, out, err);
}

}  // namespace quill
