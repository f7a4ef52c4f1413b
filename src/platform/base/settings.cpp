/*
 * Finds the settings file, reads it within limits and turns its text into a PlatformSettings.
 * settings_file_path picks the path, read_settings_file opens and checks that path, and
 * parse_settings then works on the bytes alone, without touching the descriptor. Folder values
 * pass through expand_home, which shares home_folder with the path search. Problems are reported
 * through fatal_error with error::bad_settings; a file that isn't there is no problem and leaves
 * the defaults.
 */
#include "platform/base/settings.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/base/fatal.hpp"
#include "platform/base/visible_text.hpp"
#include "platform/base/whole_file.hpp"

namespace quill {

namespace {

// The casts to unsigned char matter because std::isspace is undefined for negative values, which
// bytes above 127 would be where char is signed. Text that is all blanks gives an empty string,
// since both loops stop where b meets e.
std::string trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

constexpr const char* settings_file_name = "runo.sys";

// The line without a comment after its value: from a "#" that follows a
// blank ("a#b" stays whole, so a folder may hold one).
std::string without_comment(const std::string& line) {
  // Starts at 1 because each step looks at the byte before. A "#" in the first column is therefore
  // not cut here; parse_settings skips such a line by its first character.
  for (std::size_t i = 1; i < line.size(); ++i)
    if (line[i] == '#' && (line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
  return line;
}

// on or off, for the switches.
bool switch_value(const std::string& value, bool& to) {
  // The comma operator stores the switch and then returns true. For any other word, "On" included,
  // the target keeps its value and the caller reports the line.
  if (value == "on") return to = true, true;
  if (value == "off") return to = false, true;
  return false;
}

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

}  // namespace

std::string home_folder() {
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset, so "~/x" does not turn into "/x".
  if (home != nullptr && *home != '\0') return home;
  if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr)
    return user->pw_dir;
  return ".";
}

std::string settings_file_path() {
  struct stat st {};
  // lstat rather than stat, so that a dangling link here is still chosen and read_settings_file
  // reports it, instead of the search quietly moving on to the configuration folder.
  if (::lstat(settings_file_name, &st) == 0) return settings_file_name;
  // A relative XDG_CONFIG_HOME is to be ignored, as the XDG rules say.
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  const std::string base = (config_home != nullptr && config_home[0] == '/')
                               ? std::string(config_home)
                               : home_folder() + "/.config";
  return base + "/quillery/" + settings_file_name;
}

std::string expand_home(std::string_view folder) {
  std::string out;
  // Only the "~" is removed, so with a home of /home/u "~/docs" becomes "/home/u/docs". "~bob" is
  // left as it is.
  if (folder == "~" || folder.starts_with("~/")) {
    out = home_folder();
    folder.remove_prefix(1);
  }
  static constexpr std::string_view names[] = {"${HOME}", "$HOME"};
  // Consumes the input from the front and never scans what it has put out, so a home folder whose
  // own path holds "$HOME" cannot make it loop.
  while (!folder.empty()) {
    bool replaced = false;
    for (const std::string_view name : names) {
      if (!folder.starts_with(name)) continue;
      // "$HOMEWORK" is not "$HOME" followed by "WORK".
      const std::string_view rest = folder.substr(name.size());
      if (name == "$HOME" && !rest.empty() &&
          (std::isalnum(static_cast<unsigned char>(rest[0])) || rest[0] == '_'))
        continue;
      out += home_folder();
      folder = rest;
      replaced = true;
      break;
    }
    if (!replaced) {
      out += folder[0];
      folder.remove_prefix(1);
    }
  }
  return out;
}

PlatformSettings parse_settings(const std::string& text, const std::string& file_name) {
  PlatformSettings settings;
  settings.file = file_name;
  std::istringstream in(std::string(
      std::string_view(text).starts_with(byte_order_mark) ? text.substr(byte_order_mark.size())
                                                          : text));
  std::string line;
  // Counts blank and comment lines too, so that messages give the line an editor shows.
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    auto bad = [&](const std::string& why) {
      fatal_error(error::bad_settings, file_name + ", line " + std::to_string(number) + ": " + why);
    };
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string t = trim(without_comment(line));
    if (t.empty() || t[0] == '#') continue;
    // Splits at the first "=", so a folder may hold others: "drive_c = /a=b" gives "/a=b".
    const auto eq = t.find('=');
    if (eq == std::string::npos) bad("expected \"name = value\"");
    const std::string name = trim(t.substr(0, eq));
    const std::string value = trim(t.substr(eq + 1));
    if (name.size() == 7 && name.starts_with("drive_") &&
        std::isalpha(static_cast<unsigned char>(name[6]))) {
      if (value.empty()) bad("drive " + name.substr(6) + ": needs a folder");
      // Both cases share one key, so a later "drive_C" replaces an earlier "drive_c", its line
      // number included.
      const char letter = char(std::toupper(static_cast<unsigned char>(name[6])));
      settings.drives[letter] = expand_home(value);
      settings.drive_lines[letter] = number;
    } else if (name == "tab_width") {
      int width = 0;
      std::size_t used = 0;
      try {
        width = std::stoi(value, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      // stoi stops at the first character that is no digit: "8x" gives 8 with used at 1, and the
      // size check refuses it. Empty or overflowing values throw and arrive here with used at 0.
      if (used == 0 || used != value.size() || width < 1 || width > 32)
        bad("tab_width must be a whole number from 1 to 32");
      settings.tab_width = width;
    } else if (name == "history_days" || name == "history_versions") {
      int amount = 0;
      std::size_t used = 0;
      try {
        amount = std::stoi(value, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used == 0 || used != value.size() || amount < 0 || amount > 100000)
        bad(name + " must be a whole number from 0 to 100000");
      (name == "history_days" ? settings.history_days : settings.history_versions) = amount;
    } else if (name == "export_encoding") {
      if (value == "cp437")
        settings.export_encoding = TextEncoding::cp437;
      else if (value == "utf8")
        settings.export_encoding = TextEncoding::utf8;
      else
        bad("export_encoding must be cp437 or utf8");
    } else if (name == "colours") {
      if (value == "pc")
        settings.colours = ColourChoice::pc;
      else if (value == "terminal")
        settings.colours = ColourChoice::terminal;
      else
        bad("colours must be pc or terminal");
    } else if (name == "mouse") {
      if (!switch_value(value, settings.mouse)) bad("mouse must be on or off");
    } else if (name == "clipboard") {
      if (!switch_value(value, settings.clipboard)) bad("clipboard must be on or off");
    } else if (name == "sync_folder") {
      if (value.empty()) bad("sync_folder: needs a folder");
      settings.sync_folder = expand_home(value);
    } else {
      bad("unknown setting \"" + visible_text(name) + "\"");
    }
  }
  return settings;
}

PlatformSettings read_settings_file(const std::string& path) {
  const auto refuse = [&](const std::string& why) {
    fatal_error(error::bad_settings, path + ": " + why);
  };
  // Non-blocking, so that a pipe or a device under this name cannot hold
  // the program before it has even started; only a regular file is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, because the lstat below may overwrite errno.
    const int failure = errno;
    struct stat link {};
    // ENOENT has two causes. If lstat fails as well, nothing stands at the path and the defaults
    // apply; if it succeeds, a link is there whose target is missing, which is refused.
    if (failure == ENOENT && ::lstat(path.c_str(), &link) != 0) return {};
    refuse(failure == ENOENT ? "a link to a file that does not exist" : std::strerror(failure));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // close may change errno, so the reason is taken first.
    const int failure = errno;
    ::close(fd);
    refuse(std::strerror(failure));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    refuse(S_ISDIR(st.st_mode) ? "a folder, not a settings file" : "not a regular file");
  }
  const auto too_large = [&] {
    ::close(fd);
    refuse("larger than 1 MB, too large for a settings file");
  };
  if (st.st_size > max_settings_size) too_large();
  // The limit holds even should the file grow meanwhile.
  const BoundedRead read = read_within(fd, std::size_t(max_settings_size));
  if (read.error != 0) {
    ::close(fd);
    refuse(std::strerror(read.error));
  }
  if (read.over_limit) too_large();
  ::close(fd);
  return parse_settings(read.bytes, path);
}

}  // namespace quill
