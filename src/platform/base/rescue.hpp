// Unsaved text rescue. While the editor holds a changed text it registers a
// source for it here; when the terminal hangs up or the program is told to
// terminate, the terminal layer calls write_rescue_file before it ends the
// program, so the text lands in a file beside the note database.
//
// The source is called on the normal flow of the program (the signal handler
// only sets a flag), so it may read the editor's buffer freely.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quill {

struct RescueText {
  std::string name;  // the note's name, used in the file name
  std::string text;  // the whole text as the editor holds it
};

using RescueSource = std::function<std::optional<RescueText>()>;

// The folder rescue files go to (the database's folder); empty: the
// current directory.
void set_rescue_folder(std::string host_folder);
const std::string& rescue_folder();

// Registers the source of unsaved text; an empty function clears it.
void set_rescue_source(RescueSource source);

// Keeps a source registered for the lifetime of a scope.
class RescueGuard {
 public:
  explicit RescueGuard(RescueSource source) { set_rescue_source(std::move(source)); }
  ~RescueGuard() { set_rescue_source({}); }
  RescueGuard(const RescueGuard&) = delete;
  RescueGuard& operator=(const RescueGuard&) = delete;
};

// Writes the registered source's text, when it gives one, to
// <folder>/quillery-rescue-<name>-<yyyymmdd-hhmmss>.txt with owner-only
// permissions (a new file, never an existing one overwritten). Returns the
// path written, or nothing when there was no text or the file could not be
// written. Never throws.
std::optional<std::string> write_rescue_file();

}  // namespace quill
