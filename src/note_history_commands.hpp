// The command line's work on the earlier versions of notes, and the writes
// that name notes only (no text comes in):
//
//   --history NAME               VERSION, TIME, SIZE and EVENT of each version,
//                                oldest first, the current text last
//   --print NAME --version N     the text of version N, as --print writes a note
//   --restore NAME --version N   version N becomes the note's text (a deleted
//                                note comes back)
//   --deleted                    the deleted notes whose versions are kept
//   --forget NAME                erases the note's earlier versions
//   --delete NAME                deletes the note (its text stays a version)
//   --rename OLD NEW             the note and its versions under a new name
//
// The reads open the store read-only, beside the screens; each write is one
// write of the store. A write whose name would be cut to its first 20 bytes
// is refused, nothing changed.
#pragma once

#include <iosfwd>
#include <optional>
#include <string_view>
#include <vector>

#include "command_line.hpp"
#include "platform/base/settings.hpp"

namespace quill {

// The command lines of --rename, --restore and --print NAME --version N;
// nothing for any other (the option table has the rest).
std::optional<CommandLine> parse_history_options(const std::vector<std::string_view>& args);

// Whether the request is one of the options above.
bool is_history_request(const StoreRequest& request);

// Runs it: 0 when done, 1 when refused or nothing was found, with the
// reason on err.
int run_history_request(const StoreRequest& request, const PlatformSettings& settings,
                        std::ostream& out, std::ostream& err);

}  // namespace quill
