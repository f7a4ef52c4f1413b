#include "note_edit_command.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <utility>
#include <vector>

#include "note_database.hpp"
#include "note_input.hpp"
#include "note_store.hpp"
#include "note_versions.hpp"
#include "platform/base/child_process.hpp"
#include "platform/base/cp437.hpp"
#include "platform/base/fatal.hpp"
#include "platform/base/rescue.hpp"
#include "platform/base/visible_text.hpp"
#include "platform/base/whole_file.hpp"
#include "platform/storage/dos_paths.hpp"
#include "platform/storage/record_db.hpp"
#include "save_notices.hpp"

namespace quill {

namespace {

// The file the editor works on: made owner-only under a name of its own,
// removed when this goes unless it is kept.
class EditFile {
 public:
  EditFile(const std::string& folder, const std::string& name_utf8, const std::string& text) {
    std::string pattern = folder + "/quillery-edit-";
    for (const char c : name_utf8.substr(0, std::size_t(note_name_length))) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '_';
      pattern += plain ? c : '_';
    }
    pattern += "-XXXXXX.txt";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    const int fd = ::mkostemps(path.data(), 4, O_CLOEXEC);
    if (fd < 0)
      fatal_error(error::cannot_create_file,
                  pattern + ": cannot make the file to edit: " + std::strerror(errno));
    path_ = path.data();
    int failed = write_all(fd, text);
    if (::close(fd) != 0 && failed == 0) failed = errno;
    if (failed != 0) {
      ::unlink(path_.c_str());
      fail_write(path_, failed);
    }
  }
  ~EditFile() {
    if (!kept_) ::unlink(path_.c_str());
  }
  EditFile(const EditFile&) = delete;
  EditFile& operator=(const EditFile&) = delete;

  const std::string& path() const { return path_; }
  void keep() { kept_ = true; }

  // What the editor left; nothing when that is more than limit bytes. A
  // file that cannot be read is left where it is, and the error says so.
  std::optional<std::string> read(std::size_t limit) {
    try {
      const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
      if (fd < 0)
        fatal_error(error::io_error,
                    path_ + ": cannot read the edited text: " + std::strerror(errno));
      std::optional<std::string> text;
      try {
        text = read_at_most(fd, limit, path_);
      } catch (...) {
        ::close(fd);
        throw;
      }
      ::close(fd);
      return text;
    } catch (const PlatformError& e) {
      keep();
      throw PlatformError(e.code(), std::string(e.what()) + "; nothing was changed, and " + path_ +
                                        " is left as the editor left it");
    }
  }

 private:
  std::string path_;
  bool kept_ = false;
};

// While the editor has the terminal, the keys that interrupt (Ctrl-C,
// Ctrl-\) are the editor's, and a hang-up or a request to stop is passed
// on to it; the program notes the signal and ends after the editor.
volatile std::sig_atomic_t signal_seen = 0;
volatile pid_t editor_pid = -1;

extern "C" void pass_on_signal(int number) {
  signal_seen = number;
  if (editor_pid > 0) ::kill(editor_pid, number);
}

constexpr int passed_on_signals[] = {SIGHUP, SIGTERM, SIGUSR1, SIGXCPU};
constexpr int ignored_signals[] = {SIGINT, SIGQUIT};

class SignalsToTheEditor {
 public:
  SignalsToTheEditor() {
    struct sigaction pass {};
    pass.sa_handler = pass_on_signal;
    sigemptyset(&pass.sa_mask);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    std::size_t i = 0;
    for (const int number : passed_on_signals) ::sigaction(number, &pass, &previous_[i++]);
    for (const int number : ignored_signals) ::sigaction(number, &ignore, &previous_[i++]);
  }
  ~SignalsToTheEditor() {
    std::size_t i = 0;
    for (const int number : passed_on_signals) ::sigaction(number, &previous_[i++], nullptr);
    for (const int number : ignored_signals) ::sigaction(number, &previous_[i++], nullptr);
    editor_pid = -1;
  }
  SignalsToTheEditor(const SignalsToTheEditor&) = delete;
  SignalsToTheEditor& operator=(const SignalsToTheEditor&) = delete;

 private:
  struct sigaction previous_[std::size(passed_on_signals) + std::size(ignored_signals)]{};
};

// Runs the editor's command line on the file through the shell (the file
// as "$1", so no character of its path is the shell's); its wait status.
int run_editor(const std::string& editor, const std::string& path) {
  ChildCommand command;
  command.argv = {"/bin/sh", "-c", editor + " \"$1\"", "sh", path};
  command.search_path = false;
  command.reset_all_signals = true;
  const SignalsToTheEditor signals;
  signal_seen = 0;
  const StartedChild child = start_child(command);
  if (child.pid < 0)
    fatal_error(error::shell_failed, "cannot start the editor " + visible_text(editor) + ": " +
                                         std::strerror(child.error));
  editor_pid = child.pid;
  // A signal that came before the editor was known goes to it now.
  if (signal_seen != 0) ::kill(child.pid, signal_seen);
  const std::optional<int> status = wait_child(child.pid);
  if (!status) fatal_error(error::shell_failed, "the editor " + visible_text(editor) + " was lost");
  return *status;
}

// The edited text, kept in a rescue file when it does not get into the
// store.
class KeptEdit {
 public:
  KeptEdit(const std::string& name_utf8, const std::string& text)
      : guard_([&name_utf8, &text] {
          return std::optional<RescueText>(RescueText{name_utf8, text, /*utf8=*/true});
        }) {}
  std::string keep() { return rescue_report(write_rescue_file()); }

 private:
  RescueGuard guard_;
};

// The note's text as stored, nothing when there is no such note (or no
// store yet). The store is closed again at once.
std::optional<std::string> stored_text_of(const std::string& path, const std::string& name) {
  if (!RecordDatabase::file_exists(path)) return std::nullopt;
  RecordDatabase dba;
  NoteStore store{dba, open_note_store_for_reading(dba, path)};
  std::optional<std::string> text;
  {
    ReadView view(dba);
    if (const auto ref = find_note(store, name)) text = read_note_text(store, *ref);
  }
  close_note_store(store);
  return text;
}

}  // namespace

std::string chosen_editor(const char* visual, const char* editor) {
  if (visual != nullptr && *visual != '\0') return visual;
  if (editor != nullptr && *editor != '\0') return editor;
  return "vi";
}

std::string edit_folder(const char* temp_folder_setting) {
  if (temp_folder_setting != nullptr && *temp_folder_setting != '\0') return temp_folder_setting;
  return "/tmp";
}

std::optional<std::string> editor_failure(int wait_status) {
  if (WIFEXITED(wait_status)) {
    if (WEXITSTATUS(wait_status) == 0) return std::nullopt;
    return "ended with status " + std::to_string(WEXITSTATUS(wait_status));
  }
  if (WIFSIGNALED(wait_status))
    return "was ended by signal " + std::to_string(WTERMSIG(wait_status));
  return "ended in an unknown way";
}

int edit_note_command(const std::string& name_utf8, const PlatformSettings& settings,
                      std::ostream& err) {
  const StoredName name = stored_name(name_utf8);
  if (const auto refusal = cut_name_refusal(name_utf8, name)) {
    err << "quillery: " << *refusal << "; nothing was changed\n";
    return 1;
  }
  if (name.differs()) err << "quillery: " << stored_name_notice(name_utf8, name) << "\n";

  check_database_folder(note_database_path, settings);
  const std::string path = locate_note_database(settings);
  const std::optional<std::string> started_from = stored_text_of(path, name.bytes);
  const std::string given = started_from ? cp437::to_utf8(*started_from) : std::string();

  const std::string editor = chosen_editor(std::getenv("VISUAL"), std::getenv("EDITOR"));
  EditFile file(edit_folder(std::getenv("TMPDIR")), name_utf8, given);
  const int wait_status = run_editor(editor, file.path());

  // A text whose UTF-8 is over four times the limit is over it in any
  // case: it is not read into memory, and the file stays where it is.
  const std::optional<std::string> edited = file.read(4 * note_text_limit);
  if (!edited) {
    file.keep();
    err << "quillery: the text is longer than 64 MiB, the most a note can hold; nothing was "
           "changed (the edited text stays in "
        << visible_text(file.path()) << ")\n";
    return 1;
  }
  const bool changed = *edited != given;
  const std::string shown_editor = visible_text(editor);

  KeptEdit kept(name_utf8, *edited);
  const auto refuse = [&](const std::string& why) {
    err << "quillery: " << why << "; nothing was changed";
    if (changed) err << " (" << kept.keep() << ")";
    err << "\n";
    return 1;
  };
  if (signal_seen != 0) {
    const int number = signal_seen;
    (void)refuse("stopped by signal " + std::to_string(number) + " while the editor ran");
    return 128 + number;
  }
  if (const auto failure = editor_failure(wait_status))
    return refuse("the editor " + shown_editor + " " + *failure);
  if (!changed) return 0;

  const StoredText text = stored_text(*edited);
  if (text.bytes.size() > note_text_limit)
    return refuse("the text is longer than 64 MiB, the most a note can hold");
  SaveOutcome outcome;
  try {
    RecordDatabase dba;
    NoteStore store{dba, open_note_store(dba, path), history_limits(settings)};
    outcome = save_note_text(store, name.bytes, started_from, text.bytes, VersionEvent::saved);
    close_note_store(store);
  } catch (const PlatformError& e) {
    throw PlatformError(e.code(), std::string(e.what()) + "; " + kept.keep());
  }
  for (const std::string& line : replacement_report(text.replaced, text.not_utf8, text.examples))
    err << "quillery: " << line << "\n";
  const std::string shown_name = cp437::line_to_utf8(name.bytes);
  if (outcome.stored && outcome.changed_elsewhere)
    err << "quillery: " << changed_elsewhere_message(shown_name) << "\n";
  else if (outcome.changed_elsewhere && text.bytes.empty())
    err << "quillery: the note " << quoted_text(shown_name)
        << " was deleted while it was open in the editor; the empty text made no note\n";
  return 0;
}

}  // namespace quill
