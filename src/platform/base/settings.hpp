// The platform's own settings, read before the program starts from the
// optional file runo.sys in the current directory or, when there is none
// there, in the user's configuration folder.
//
// The file holds lines "name = value"; "#" starts a comment line, and after
// a value a "#" with a blank before it starts a comment to the line's end
// ("mouse = on  # for the wheel"); blank lines are ignored, and so is a
// UTF-8 byte-order mark at the start. A file over 1 MB is refused unread.
// Known names:
//   drive_X = DIR     drive X: (any letter, either case) is the host folder
//                     DIR; a leading "~", and "$HOME" or "${HOME}" anywhere,
//                     stand for the home folder
//   tab_width = N     columns between the editor's tab stops (1..32, default 8)
//   mouse = on | off  whether the terminal reports the mouse (default off)
//   clipboard = on | off
//                     whether the editor's copy and cut also reach the
//                     terminal's clipboard through OSC 52 (default off)
//   export_encoding = cp437 | utf8
//                     how exported text is written to files and to the
//                     standard output and error: byte for byte (default), or
//                     each byte as its character in UTF-8
//   sync_folder = DIR the git work tree that "--sync" alone syncs with ("~"
//                     and "$HOME" as for a drive)
//   colours = pc | terminal
//                     the PC's sixteen colours as fixed colours where the
//                     terminal has 256 or direct colours (default), or the
//                     terminal's own sixteen palette slots, as its colour
//                     scheme shows them
//   history_days = N  a write of a note keeps its earlier versions of the
//                     last N days (0..100000, default 90) ...
//   history_versions = N
//                     ... and its last N earlier versions whatever their age
//                     (0..100000, default 50); the others go
// A malformed line or an unknown name is fatal error 1030 naming the file and
// the line. Nothing in the file can make the program run a command.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace quill {

enum class TextEncoding { cp437, utf8 };

// Which colours the PC's sixteen become on a terminal that can show more.
enum class ColourChoice { pc, terminal };

struct PlatformSettings {
  std::map<char, std::string> drives;  // upper-case drive letter -> host folder
  int tab_width = 8;
  TextEncoding export_encoding = TextEncoding::cp437;
  // Whether the terminal reports the mouse to the program. Off, the
  // terminal's own selection (copy and paste) works as always.
  bool mouse = false;
  // Whether copy and cut in the editor also put the block on the terminal's
  // clipboard (OSC 52). Off, nothing but the program's own clipboard holds it.
  bool clipboard = false;
  // The folder --sync uses when it is given none; empty when unset.
  std::string sync_folder;
  // The PC's own sixteen colours where the terminal can show them, whatever
  // its colour scheme; or the terminal's palette slots.
  ColourChoice colours = ColourChoice::pc;
  // How long a note's earlier versions are kept: a write of the note drops
  // those older than history_days that are not among its history_versions
  // newest.
  int history_days = 90;
  int history_versions = 50;
  // Where the settings came from, for messages: the file (empty for the
  // built-in defaults) and the line of each drive setting in it.
  std::string file;
  std::map<char, int> drive_lines;
  // The store this run works on when the command line names one (--store
  // FILE), instead of D:\runo\ql1.dat: never read from runo.sys.
  std::string store_file;
};

// The settings file to read: runo.sys in the current directory when there
// is one, else $XDG_CONFIG_HOME/quillery/runo.sys (XDG_CONFIG_HOME defaults
// to ~/.config and is ignored when it is not an absolute path).
std::string settings_file_path();
// The user's home folder: $HOME, else the password database's entry.
std::string home_folder();
// A folder as a drive setting writes it, with the home folder put in for a
// leading "~" (alone or before "/") and for each "$HOME" or "${HOME}".
std::string expand_home(std::string_view folder);

// The largest settings file read; a larger one is refused unread.
inline constexpr long long max_settings_size = 1 << 20;

// Reads the settings file at path; a missing file gives the defaults.
PlatformSettings read_settings_file(const std::string& path);
// Parses the text of a settings file; file_name is used in error messages.
PlatformSettings parse_settings(const std::string& text, const std::string& file_name);

}  // namespace quill
