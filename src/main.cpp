// Program entry: reads the platform settings, then either runs one
// command-line option on the note store or attaches the terminal and runs
// the program; the one place where the program ends.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.hpp"
#include "note_database.hpp"
#include "platform/base/fatal.hpp"
#include "platform/base/process_policy.hpp"
#include "platform/base/settings.hpp"
#include "platform/base/write_signals.hpp"
#include "platform/storage/record_db.hpp"
#include "platform/terminal/terminal.hpp"
#include "runo.hpp"

int main(int argc, char** argv) {
  // Before anything can write: a failed write is an error, never a signal.
  quill::install_process_policy();
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const quill::CommandLine line = quill::parse_command_line(args);
  switch (line.kind) {
    case quill::CommandLine::Kind::help: std::fputs(quill::help_text().c_str(), stdout); return 0;
    case quill::CommandLine::Kind::version:
      std::printf("quillery %s\n", quill::program_version);
      return 0;
    case quill::CommandLine::Kind::wrong:
      std::fprintf(stderr, "quillery: %s\n", line.problem.c_str());
      std::fputs(quill::usage_text().c_str(), stderr);
      return 2;
    case quill::CommandLine::Kind::screens:
    case quill::CommandLine::Kind::request: break;
  }

  // A write holds text that is nowhere else yet: from here to its end the
  // signals that ask for an end only note themselves (write_signals.hpp),
  // and the write answers them where nothing is half done.
  std::optional<quill::write_signals::WriteHold> hold;
  if (line.kind == quill::CommandLine::Kind::request && quill::request_writes(line.request.command))
    hold.emplace();
  // The status, once no signal can come any more: a signal the write did
  // not answer itself still ends the run with 128 + the signal.
  const auto ending = [&hold](int status) {
    if (!hold) return status;
    const int sig = quill::write_signals::block_until_exit();
    if (sig == 0 || status == 128 + sig) return status;
    std::fprintf(stderr, "quillery: %s\n", quill::write_signals::ended_by(sig).c_str());
    return 128 + sig;
  };

  quill::PlatformSettings settings;
  std::string database_path;
  try {
    settings = quill::read_settings_file(quill::settings_file_path());
    settings.store_file = line.store_file;
    if (line.kind == quill::CommandLine::Kind::request)
      return ending(quill::run_store_request_here(line.request, settings));
    database_path = quill::locate_note_database(settings);
  } catch (const quill::PlatformError& e) {
    quill::report_platform_error(e.code(), e.what());
    // A search answers as grep does: 1 is "nothing found", trouble is 2.
    const bool search = line.kind == quill::CommandLine::Kind::request &&
                        line.request.command == quill::StoreCommand::search;
    return ending(search ? 2 : 1);
  }

  return quill::run_on_terminal(settings, [&](quill::Console& console) {
    quill::RecordDatabase dba;
    quill::start_program(console, dba, database_path, settings);
  });
}
