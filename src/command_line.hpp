// The command line: without arguments the program runs its screens; the
// options below work on the same note store without them, for scripts and
// backups. Each finds the database as the screens do (runo.sys, the XDG data
// folder), holds it locked for as long as it runs, so that it is refused
// with error 1028 while the screens have the store open (and the other way
// round), and creates no database except --import.
//
//   --list              every note name in index order, one a line
//   --print NAME        the note's text
//   --import NAME       standard input as the note's text (new or replaced)
//   --export-all DIR    every note as a file in DIR (new or empty)
//   --backup FILE       a consistent copy of the database in a new FILE
//   --check             reads the store and reports "ok" or each problem
//
// Text on the command line, on standard input and on standard output is
// UTF-8; the store's code page 437 bytes go through the terminal's table.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/settings.hpp"

namespace quill {

enum class StoreCommand { list, print, import, export_all, backup, check };

struct StoreRequest {
  StoreCommand command = StoreCommand::list;
  std::string argument;  // NAME, DIR or FILE; empty for --list and --check
};

// The request the arguments (after the program's name) make; nothing when
// they are not exactly one of the options with its argument.
std::optional<StoreRequest> parse_store_request(const std::vector<std::string_view>& args);

// Runs the request: 0 when done, 1 when it failed (a name not found, a
// problem found by --check), with the reason on err. read_input gives the
// text --import stores; nothing else reads it. Platform errors (the store in
// use, a file that cannot be created) are thrown as everywhere.
int run_store_request(const StoreRequest& request, const PlatformSettings& settings,
                      const std::function<std::string()>& read_input, std::ostream& out,
                      std::ostream& err);

// All of standard input; a failed read is error 1026.
std::string read_standard_input();

// The text of --help, and the usage lines for a wrong command line.
std::string help_text();
std::string usage_text();

}  // namespace quill
