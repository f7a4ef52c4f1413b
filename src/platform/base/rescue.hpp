// Unsaved text rescue. While the editor holds a changed text, and while a
// saved text is on its way to the database, a source for that text is
// registered here. When the program ends without having stored it (a
// hang-up, a request to stop, a failed save, an internal error), the place
// that ends the program calls write_rescue_file, so the text lands in a new
// file of its own.
//
// A rescue is written on the normal flow of the program, never inside a
// signal handler (the handlers only set flags), so the source may read the
// editor's buffer and the writer may allocate. When an exception unwinds
// past a RescueGuard, the guard keeps a copy of its text first: the copy is
// what write_rescue_file writes once the exception has reached main.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

struct RescueText {
  std::string name;  // the note's name, used in the file name
  std::string text;  // the whole text as the editor holds it
  // The editor's texts and names are code page 437 bytes, and a rescue file
  // holds them as UTF-8, as --print writes them, so that the text goes back
  // into the store byte for byte. Text read from outside is UTF-8 already
  // and is kept exactly as it came.
  bool utf8 = false;
  // The text was to go at the end of the note's (an --append that did not
  // get in), so that putting it back adds it rather than replacing the note.
  bool adds = false;
};

using RescueSource = std::function<std::optional<RescueText>()>;

// Rescue files are named <prefix><note name>-<yyyymmdd-hhmmss>[-N].txt,
// the name in UTF-8 with every character but letters, digits, '-', '_' and
// those outside ASCII as '_'. A text larger than the file size limit
// (RLIMIT_FSIZE) lets is kept in pieces that each fit, named
// <prefix><note name>-<yyyymmdd-hhmmss>[-N]-part<K>of<COUNT>.txt (K as wide
// as COUNT, so that they sort in order); the pieces in order are the text.
// When the file name cannot hold the note's exact name
// (rescue_file_name_holds), a name file ".<prefix><note name>-<time>[-N].name"
// beside it, owner-only as the rescue, keeps it: a first line "quillery
// rescue name 1", a line "size<TAB><bytes of the whole text>", for a text
// to add at the end of its note a line "adds", then "name<TAB>" and the
// name in UTF-8 to the end of the file. A rescue of a text to add always
// has one.
inline constexpr std::string_view rescue_file_prefix = "quillery-rescue-";
inline constexpr std::size_t most_rescue_pieces = 1000;

// The part of a rescue file's name that stands for the note's name.
std::string rescue_file_name_part(const std::string& utf8_name);
// Whether that part is the exact name: nothing in it was made '_' or cut
// (a name with a '_' of its own, which stands for other characters too,
// or 60 bytes or more, is never taken as exact).
bool rescue_file_name_holds(const std::string& utf8_name);

// What a rescue file's name tells.
struct RescueFileName {
  std::string folder;  // the folder it is in ("." for a bare name)
  std::string base;    // "<prefix><note name>-<time>[-N]", without the piece and ".txt"
  std::string note_name;  // the note's name as the file name shows it
  std::string time;       // "yyyy-mm-dd hh:mm:ss"
  int piece = 0;       // which piece, from 1; 0 for a rescue in one file
  int pieces = 0;      // how many pieces; 0 for a rescue in one file
};
// Nothing for a path whose last part is no rescue file's name.
std::optional<RescueFileName> parse_rescue_file_name(const std::string& path);
// The path of one piece of the rescue (the whole file's for one in one file).
std::string rescue_piece_path(const RescueFileName& name, int piece);
// The path of the name file that may stand beside the rescue.
std::string rescue_name_file_path(const RescueFileName& name);
// A name file's contents, and the name they give for a text of that many
// bytes (nothing when they are not a name file's, or are for another size).
struct RescueNameFile {
  std::string name;   // UTF-8
  bool adds = false;  // the text goes at the end of the note's
};
std::string rescue_name_file_text(const std::string& utf8_name, std::size_t text_size,
                                  bool adds = false);
std::optional<RescueNameFile> rescue_name_from_file_text(std::string_view contents,
                                                         std::size_t text_size);
// The name a rescue's name file keeps, when there is one of ours (a regular
// file of this user) that belongs to a text of text_size bytes.
std::optional<RescueNameFile> read_rescue_name_file(const RescueFileName& name,
                                                   std::size_t text_size);

// The folder rescue files go to first (the database's folder); empty: the
// current directory.
void set_rescue_folder(std::string host_folder);
const std::string& rescue_folder();

// Registers the source of unsaved text; an empty function clears it.
void set_rescue_source(RescueSource source);

// Keeps a source registered for the lifetime of a scope, and puts back the
// one registered before it. When the scope is left by an exception, the
// source's text (if it gives one) is kept for write_rescue_file.
class RescueGuard {
 public:
  explicit RescueGuard(RescueSource source);
  ~RescueGuard();
  RescueGuard(const RescueGuard&) = delete;
  RescueGuard& operator=(const RescueGuard&) = delete;

 private:
  RescueSource previous_;
  int exceptions_;
};

// What became of one rescue.
struct RescueOutcome {
  bool had_text = false;              // there was a changed text to keep
  std::optional<std::string> path;    // the file that holds it now (its first piece)
  std::vector<std::string> pieces;    // every piece in order, when it took more than one
  std::vector<std::string> refusals;  // "<folder>: <reason>" for each place that failed
};

// The folders a rescue tries, in this order and each once: the database's
// folder, the current directory, then $TMPDIR (or /tmp when it is unset or
// empty). Empty entries are left out.
std::vector<std::string> rescue_places(const std::string& database_folder,
                                       const std::string& current_folder,
                                       const char* temp_folder_setting);

// Writes the text to a new owner-only file in the first place that takes it
// whole. In each place the text goes to a hidden temporary file first,
// which is synced and then linked under its final name, so a rescue file is
// never empty or cut short; no existing file or link is ever followed or
// replaced. Never throws.
RescueOutcome write_rescue_text(const RescueText& rescued, const std::vector<std::string>& places,
                                std::time_t when);

// Writes the text kept by a guard that an exception passed, or else the
// registered source's text, to the usual places. The kept copy is used up.
// Nothing is written when there is no changed text. Never throws.
RescueOutcome write_rescue_file();

// One sentence for standard error about the outcome: where the text is, or
// that it could not be kept and why; empty when there was nothing to keep.
std::string rescue_report(const RescueOutcome& outcome);

// How many rescued texts wait in the folder (a rescue in pieces counts once).
std::size_t count_rescue_files(const std::string& folder);

// One rescue file waiting, as its name tells.
struct RescueFile {
  std::string path;
  std::string note_name;  // the exact name its name file keeps, else as in the file name
  std::string time;       // "yyyy-mm-dd hh:mm:ss"
  std::uintmax_t size = 0;
  int piece = 0;   // for a piece: which, from 1
  int pieces = 0;  // for a piece: how many
};
// The rescue files in the folder (each piece on its own), oldest first.
std::vector<RescueFile> list_rescue_files(const std::string& folder);

}  // namespace quill
