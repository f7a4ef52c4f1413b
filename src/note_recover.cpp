/*
 * Puts the text of a rescue back into its note and then removes the rescue's files. The files and
 * the note's name are gathered first, then name and text are converted and checked, one write
 * stores the result, and only after that are the files unlinked. A refusal before the write
 * returns 1 with the rescue in place, and a signal gives 128 plus its number. A PlatformError from
 * the store is thrown on with the rescue's path added.
 */
#include "note_recover.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include "note_input.hpp"
#include "note_store.hpp"
#include "note_versions.hpp"
#include "platform/base/cp437.hpp"
#include "platform/base/fatal.hpp"
#include "platform/base/rescue.hpp"
#include "platform/base/visible_text.hpp"
#include "platform/base/whole_file.hpp"
#include "platform/base/write_signals.hpp"

namespace quill {

namespace {

// One file of the rescue, added to text; false with why when it is not one
// of ours or cannot be read.
bool read_rescue_file(const std::string& path, std::size_t limit, std::string& text,
                      std::string& why) {
  const std::string shown = visible_text(path);
  // O_NOFOLLOW makes a link fail with ELOOP, which gets its own message below, and O_NONBLOCK
  // keeps the open from waiting on a pipe without a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = errno == ELOOP ? shown + " is a link, not a rescue file"
                         : shown + ": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  bool ours = false;
  // The open descriptor is examined rather than the path, so the file that is judged is the one
  // that is read.
  if (::fstat(fd, &info) != 0)
    why = shown + ": " + std::strerror(errno);
  else if (!S_ISREG(info.st_mode))
    why = shown + " is not a regular file, so no rescue file";
  else if (info.st_uid != ::geteuid())
    why = shown + " belongs to another user, so it is no rescue file of yours";
  else
    ours = true;
  if (!ours) {
    ::close(fd);
    return false;
  }
  // All pieces share one limit: with a limit of 10 and 7 bytes gathered, the next piece may bring
  // 3. The min keeps the unsigned difference from wrapping.
  BoundedRead read = read_within(fd, limit - std::min(limit, text.size()));
  ::close(fd);
  if (read.error != 0) {
    why = shown + ": " + std::strerror(read.error);
    return false;
  }
  if (read.over_limit) {
    why = "the rescue holds more than a note can (64 MiB)";
    return false;
  }
  text += read.bytes;
  return true;
}

}  // namespace

std::optional<RescueToRecover> read_rescue(const std::string& path, std::size_t limit,
                                           std::string& why) {
  const std::optional<RescueFileName> name = parse_rescue_file_name(path);
  if (!name) {
    why = visible_text(path) + " is not a rescue file (rescue files are named " +
          std::string(rescue_file_prefix) + "NAME-TIME.txt)";
    return std::nullopt;
  }
  RescueToRecover rescue;
  if (name->pieces == 0) {
    rescue.files.push_back(path);
  } else {
    // Pieces count from 1 and are all looked for before one is read, so a gap is reported by its
    // number. The order of this list is also the order in which the texts are joined.
    for (int piece = 1; piece <= name->pieces; ++piece) {
      const std::string piece_path = rescue_piece_path(*name, piece);
      struct stat info {};
      if (::lstat(piece_path.c_str(), &info) != 0) {
        why = "piece " + std::to_string(piece) + " of the " + std::to_string(name->pieces) +
              " of this rescue is missing (" + visible_text(piece_path) + ")";
        return std::nullopt;
      }
      rescue.files.push_back(piece_path);
    }
  }
  for (const std::string& file : rescue.files)
    if (!read_rescue_file(file, limit, rescue.text, why)) return std::nullopt;
  if (rescue.text.empty()) {
    why = visible_text(path) + " is empty, so no rescue file (they are never empty)";
    return std::nullopt;
  }

  // The length of the joined text is handed over, so this has to come after the reading.
  if (auto exact = read_rescue_name_file(*name, rescue.text.size())) {
    rescue.note_name = std::move(exact->name);
    rescue.adds = exact->adds;
    rescue.name_file = rescue_name_file_path(*name);
  } else {
    // A rescue leaves out the name file only when its file name holds the
    // exact name; without one, a name that may have lost characters is
    // said to be a guess.
    rescue.note_name = name->note_name;
    rescue.name_exact = rescue_file_name_holds(name->note_name);
  }
  return rescue;
}

std::vector<std::string> remove_rescue(const RescueToRecover& rescue) {
  std::vector<std::string> failures;
  std::vector<std::string> files = rescue.files;
  if (!rescue.name_file.empty()) files.push_back(rescue.name_file);
  // A file that is already gone counts as removed. Other failures are collected and the loop goes
  // on, so one stubborn piece does not keep the rest.
  for (const std::string& file : files)
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
      failures.push_back(visible_text(file) + ": " + std::strerror(errno));
  if (!files.empty()) sync_folder(folder_of(files.front()));
  return failures;
}

// store_path is called only once the rescue has been read and checked, so an earlier refusal does
// not touch the store.
int recover_rescue(const std::string& path, const std::function<std::string()>& store_path,
                   const HistoryLimits& history, std::ostream& out, std::ostream& err) {
  const std::string shown = visible_text(path);
  // A rescue of the screens holds at most the editor's limit as UTF-8, up
  // to three bytes for each of its bytes.
  std::string why;
  const std::optional<RescueToRecover> rescue = read_rescue(path, 3 * note_text_limit + 3, why);
  if (!rescue) {
    err << "quillery: " << why << "; nothing was changed\n";
    return 1;
  }
  // Used only before begin_write, which is what lets it say that nothing was changed. SIGTERM, 15,
  // gives 143.
  const auto stopped_before = [&](int sig) {
    err << "quillery: " << write_signals::ended_by(sig)
        << " before the text was stored; nothing was changed, and the rescue stays in " << shown
        << "\n";
    return 128 + sig;
  };
  if (const int sig = write_signals::received(); sig != 0) return stopped_before(sig);

  if (rescue->note_name.empty()) {
    err << "quillery: the rescue " << shown
        << " keeps no note name (quillery --import NAME < FILE stores it under one); nothing was "
           "changed\n";
    return 1;
  }
  const StoredName name = stored_name(rescue->note_name);
  if (!rescue->name_exact)
    err << "quillery: no name file beside the rescue keeps its note's exact name; the name "
        << quoted_text(rescue->note_name) << " is taken from the file name\n";
  // Only a cut name is refused; one that was merely transliterated goes on, with the notice below.
  if (const auto refusal = cut_name_refusal(rescue->note_name, name)) {
    err << "quillery: " << *refusal << " (quillery --replace NAME < " << shown
        << " stores the text under another name); nothing was changed\n";
    return 1;
  }
  if (name.differs()) err << "quillery: " << stored_name_notice(rescue->note_name, name) << "\n";
  const StoredText text = stored_text(rescue->text);
  // The limit given to read_rescue allows for UTF-8, so the real one is checked here after
  // conversion: 192 MiB of three-byte characters can come down to 64 MiB and fit.
  if (text.bytes.size() > note_text_limit) {
    err << "quillery: the text of " << shown
        << " is longer than 64 MiB, the most a note can hold; nothing was changed\n";
    return 1;
  }

  const std::string shown_name = quoted_text(cp437::line_to_utf8(name.bytes));
  // Both are declared outside the try because the closing message needs them once the store is
  // closed.
  bool made = false;
  SaveOutcome outcome;
  try {
    RecordDatabase dba;
    NoteStore store{dba, open_note_store(dba, store_path()), history};
    // A signal may have come while the store was opened. This is the last point at which one stops
    // the work; later ones are only reported at the end.
    if (const int sig = write_signals::received(); sig != 0) {
      close_note_store(store);
      return stopped_before(sig);
    }
    // The note is read inside the write that stores the rescue, so that a
    // text another writer stores meanwhile is the one it goes on.
    store.dba.begin_write();
    // Nothing here means that there is no such note, which is kept apart from a note whose text is
    // empty.
    std::optional<std::string> current;
    if (const auto ref = find_note(store, name.bytes)) current = read_note_text(store, *ref);
    made = !current.has_value();
    if (rescue->adds) {
      // The rescue of an --append that did not get in: it goes at the end of
      // the note as the append would have put it.
      std::string whole = current.value_or(std::string());
      // The added text starts on a line of its own: "a" and "b" give "a\nb", "a\n" and "b" give
      // the same, and an empty note gets no leading line feed.
      if (!whole.empty() && whole.back() != '\n') whole += '\n';
      whole += text.bytes;
      // Each part can fit while the sum does not: 40 MiB and 30 MiB are refused.
      if (whole.size() > note_text_limit) {
        // Nothing was altered since begin_write, so the note stays as it was when the store is
        // closed.
        store.dba.flush_database();
        close_note_store(store);
        err << "quillery: the note " << quoted_text(cp437::line_to_utf8(name.bytes))
            << " would grow beyond 64 MiB, the most a note can hold; nothing was changed\n";
        return 1;
      }
      outcome = save_note_text(store, name.bytes, current, whole, VersionEvent::appended);
    } else {
      // Here the rescue is the whole text and takes the place of what the note held.
      outcome = save_note_text(store, name.bytes, current, text.bytes, VersionEvent::restored);
    }
    close_note_store(store);
  } catch (const PlatformError& e) {
    // The code is kept and only the message grows, so the user learns that the text is not lost.
    throw PlatformError(e.code(), std::string(e.what()) + "; the rescue stays in " + shown);
  }
  // The name's bytes that were not UTF-8 are left out, as its notice has named them. With 2
  // replaced and 1 of them not UTF-8 in the name, and 5 and 3 in the text, 6 and 3 are passed,
  // which reports 3 bytes and 3 characters.
  for (const std::string& line : replacement_report(name.replaced - name.not_utf8 + text.replaced,
                                                    text.not_utf8, text.examples))
    err << "quillery: " << line << "\n";

  // The store has the text: the rescue can go.
  const std::vector<std::string> failures = remove_rescue(*rescue);
  const std::string files = rescue->files.size() > 1
                                ? "its " + std::to_string(rescue->files.size()) + " pieces"
                                : "the rescue file";
  // The order of the cases matters: a note that did not exist is said to be made even when the
  // rescue came from an append.
  out << "the note " << shown_name
      << (made              ? " was made with the text of " + shown
          : !outcome.stored ? " held the text of " + shown + " already"
          : rescue->adds    ? " has the text of " + shown + " added at its end"
                            : " holds the text of " + shown + " now")
      << "; " << files << (failures.empty() ? " removed" : " not removed") << "\n";
  // Files that could not be removed give 1 although the text is stored.
  int status = 0;
  for (const std::string& failure : failures) {
    err << "quillery: the rescue could not be removed: " << failure << "\n";
    status = 1;
  }
  // A signal outranks that status, and the message says that the text did get in.
  if (const int sig = write_signals::received(); sig != 0) {
    err << "quillery: " << write_signals::ended_by(sig) << " once the text was stored in the note "
        << shown_name << "\n";
    return 128 + sig;
  }
  return status;
}

}  // namespace quill
