// The help popup of F1: the help file in a scrollable window over the
// editor. The file is looked for in the current directory, then where it is
// installed beside the running program (<program folder>/../share/quillery),
// then in the program's own folder (a build tree keeps its copy there),
// under its own name or in lower case; when none has it, the popup says so
// and lists the folders.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quill {

class Console;

inline constexpr int help_window_number = 91;

// The folders searched, in order, for a help file given without a folder:
// ".", then the two folders found from the running program's own path.
std::vector<std::string> help_search_folders();
// The path of the help file, or nothing when no folder has it.
std::optional<std::string> find_help_file(const std::string& name);
// The lines of a help file (line feeds removed, carriage returns dropped).
std::vector<std::string> read_help_lines(const std::string& path);

// Shows the popup until Esc (or F1, F10, Enter) and closes it again.
void show_help(Console& console, const std::string& help_file);

}  // namespace quill
