#include "command_line.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include "note_commands.hpp"
#include "note_database.hpp"
#include "note_export_all.hpp"
#include "platform/base/cp437.hpp"
#include "platform/base/fatal.hpp"
#include "platform/base/visible_text.hpp"
#include "platform/storage/dos_paths.hpp"
#include "platform/storage/record_db.hpp"

namespace quill {

namespace {

struct OptionName {
  std::string_view name;
  StoreCommand command;
  bool takes_argument;
};

constexpr OptionName options[] = {
    {"--list", StoreCommand::list, false},    {"--print", StoreCommand::print, true},
    {"--import", StoreCommand::import, true}, {"--export-all", StoreCommand::export_all, true},
    {"--backup", StoreCommand::backup, true}, {"--check", StoreCommand::check, false},
};

// Where the store is, as the screens would find it. Only --import may
// prepare the default drive's folders, since only it may create the store.
std::string store_path(const PlatformSettings& settings, bool may_create) {
  if (!may_create) return note_database_host_path(settings);
  check_database_folder(note_database_path, settings);
  return locate_note_database(settings);
}

// A name typed in UTF-8 as the store's bytes.
std::string name_from_utf8(std::string_view utf8) {
  return cp437::from_utf8(utf8, /*keep_symbols=*/true).bytes;
}

void tell_replaced(std::size_t replaced, std::ostream& err) {
  if (replaced == 0) return;
  err << "quillery: " << replaced
      << (replaced == 1 ? " character that code page 437 lacks was"
                        : " characters that code page 437 lacks were")
      << " replaced\n";
}

int import_from(const std::function<std::string()>& read_input, const std::string& name_utf8,
                const PlatformSettings& settings, std::ostream& err) {
  // The whole text is read before the store is opened, so that a slow
  // writer on the pipe never keeps the store locked.
  const std::string input = read_input();
  const cp437::Cp437Text text = cp437::from_utf8(input, /*keep_symbols=*/true);
  const cp437::Cp437Text name = cp437::from_utf8(name_utf8, /*keep_symbols=*/true);
  RecordDatabase dba;
  NoteStore store{dba, open_note_store(dba, store_path(settings, /*may_create=*/true))};
  const ImportOutcome outcome = import_note(store, name.bytes, text.bytes);
  close_note_store(store);
  if (outcome == ImportOutcome::nothing_to_add) {
    err << "quillery: the text is empty; no new note \"" << visible_text(name_utf8)
        << "\" was made\n";
    return 1;
  }
  tell_replaced(name.replaced + text.replaced, err);
  return 0;
}

}  // namespace

std::optional<StoreRequest> parse_store_request(const std::vector<std::string_view>& args) {
  if (args.empty()) return std::nullopt;
  for (const OptionName& option : options) {
    if (args[0] != option.name) continue;
    if (args.size() != (option.takes_argument ? 2u : 1u)) return std::nullopt;
    StoreRequest request{option.command, {}};
    if (option.takes_argument) {
      if (args[1].empty()) return std::nullopt;
      request.argument = std::string(args[1]);
    }
    return request;
  }
  return std::nullopt;
}

int run_store_request(const StoreRequest& request, const PlatformSettings& settings,
                      const std::function<std::string()>& read_input, std::ostream& out,
                      std::ostream& err) {
  if (request.command == StoreCommand::import)
    return import_from(read_input, request.argument, settings, err);

  RecordDatabase dba;
  NoteStore store{dba, open_note_store_for_reading(dba, store_path(settings, false))};
  int status = 0;
  switch (request.command) {
    case StoreCommand::list: list_notes(store, out); break;
    case StoreCommand::print:
      if (!print_note(store, name_from_utf8(request.argument), out)) {
        err << "quillery: no note is named \"" << visible_text(request.argument) << "\"\n";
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
    case StoreCommand::check: {
      const std::vector<std::string> problems = store_problems(store);
      for (const auto& problem : problems) out << visible_text(problem) << "\n";
      if (problems.empty()) out << "ok\n";
      status = problems.empty() ? 0 : 1;
      break;
    }
    case StoreCommand::import: break;
  }
  close_note_store(store);
  // Output that did not all arrive (a full disk, a closed pipe) is no success.
  errno = 0;
  if (!out.flush()) {
    const int failure = errno;
    fatal_error(failure == ENOSPC ? error::disk_full : error::io_error,
                std::string("standard output: ") +
                    (failure != 0 ? std::strerror(failure) : "write failed"));
  }
  return status;
}

std::string read_standard_input() {
  std::string input;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got == 0) return input;
    if (got < 0) {
      if (errno == EINTR) continue;
      fatal_error(error::io_error, std::string("standard input: ") + std::strerror(errno));
    }
    input.append(buffer, std::size_t(got));
  }
}

std::string usage_text() {
  return "Usage: quillery\n"
         "       quillery --list | --check\n"
         "       quillery --print NAME | --import NAME\n"
         "       quillery --export-all DIR | --backup FILE\n"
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
         "  --list             every note name, in sorted order, one a line\n"
         "  --print NAME       the note's text on standard output\n"
         "  --import NAME      standard input becomes the note's text; a new\n"
         "                     name makes a new note\n"
         "  --export-all DIR   every note as a file NAME.txt in DIR, which must\n"
         "                     be new or empty\n"
         "  --backup FILE      a consistent copy of the database in a new FILE\n"
         "  --check            checks the database without changing it\n"
         "  --help, --version  this text; the version\n"
         "\n"
         "Settings are read from runo.sys in the current directory, else from\n"
         "~/.config/quillery/runo.sys. See quillery(1).\n";
}

}  // namespace quill
