// The parts of the command line that follow the shell's habits: --store
// FILE before any option, --search with several words and the options
// grep users reach for, and --list ending each name with a NUL byte.
//
//   --store FILE OPTION...    OPTION works on FILE instead of the default store
//   --search WORD... [--fuzzy] [--names] [--ignore-case | -i] [--null | -0]
//   --list [--null | -0]
//
// --null is grep's long name for a NUL after each file name; -0 is the
// letter find's -print0 and xargs -0 pair with. (-z is left out: grep and
// sort take it for NUL-ended lines of input and output, which this is not.)
#pragma once

#include <functional>
#include <iosfwd>
#include <string_view>
#include <vector>

#include "command_line.hpp"
#include "note_store.hpp"

namespace quill {

// For a command line that starts with --store: FILE, then the rest parsed
// by parse_rest, with FILE as the store of its request. --store alone, with
// an empty FILE, without an option after it, or given twice is a wrong
// command line; --help and --version after it are answered as usual.
CommandLine parse_store_prefix(
    const std::vector<std::string_view>& args,
    const std::function<CommandLine(const std::vector<std::string_view>&)>& parse_rest);

// --search and its arguments (args[0] is "--search"). The first WORD is
// taken as it is, whatever it looks like, and may be empty, as at the
// search prompt; more words follow it, then the options in any order, each
// once. A later argument that begins with "-" (but is not "-" alone) is an
// option: one this list does not know is a wrong command line, and so is a
// word after an option.
CommandLine parse_search_arguments(const std::vector<std::string_view>& args);

// --list and its arguments (args[0] is "--list"): nothing, or --null.
CommandLine parse_list_arguments(const std::vector<std::string_view>& args);

// Runs a --search request on an open store: 0 when a note matched, 1 when
// none did, as grep's. A word that holds a blank is told on err, since it
// can never match exactly.
int run_search_request(NoteStore& store, const StoreRequest& request, std::ostream& out,
                       std::ostream& err);

}  // namespace quill
