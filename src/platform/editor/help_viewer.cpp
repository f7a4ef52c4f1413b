/*
 * Finds a help file, turns it into screen lines and lets the user scroll them in a popup.
 * show_help drives the rest: find_help_file turns the name into a path, read_help_lines loads the
 * whole file, and if no file is found a message listing the searched places stands in for the
 * text. Its loop draws one page starting at top, reads one event and adjusts top, the only
 * scrolling state. The window is closed both before a normal return and before InputExhausted is
 * thrown.
 */
#include "platform/editor/help_viewer.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/screen/console.hpp"
#include "platform/base/fatal.hpp"

#ifndef QUILLERY_DATA_DIR
// Used only when the build defines no folder of its own.
#define QUILLERY_DATA_DIR "/usr/local/share/quillery"
#endif

namespace quill {

namespace {

namespace fs = std::filesystem;

constexpr int text_attr = 0x1F;   // white on blue
constexpr int frame_attr = 0x1E;  // yellow on blue
constexpr int hint_attr = 0x30;   // black on cyan

std::string executable_folder() {
  char buffer[4096];
  // readlink adds no terminating zero, so the string is built from the returned length. On failure
  // the result is empty and the caller leaves this folder out.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return fs::path(std::string(buffer, std::size_t(n))).parent_path().string();
}

bool is_file(const fs::path& p) {
  std::error_code ec;
  // With an error code, a path that cannot be examined counts as no file instead of throwing.
  return fs::is_regular_file(p, ec);
}

std::string expand_tabs(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c == '\t')
      out.append(8 - out.size() % 8, ' ');
    else
      out += c;
  }
  return out;
}

}  // namespace

std::vector<std::string> help_search_folders() {
  std::vector<std::string> folders = {".", QUILLERY_DATA_DIR};
  // A program in /opt/q/bin looks in /opt/q/data; lexically_normal removes the ".." without asking
  // the disk.
  if (const std::string exe = executable_folder(); !exe.empty())
    folders.push_back((fs::path(exe) / ".." / "data").lexically_normal().string());
  return folders;
}

std::optional<std::string> find_help_file(const std::string& name) {
  if (name.empty()) return std::nullopt;
  const fs::path given(name);
  // A name with a folder in it is tried exactly as given, with no search and no lower-case
  // attempt.
  if (given.has_parent_path()) {
    if (is_file(given)) return name;
    return std::nullopt;
  }
  // DOS file names ignore case: RUNO.HLP may be runo.hlp on the disk.
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  for (const auto& folder : help_search_folders()) {
    // Both spellings are tried in one folder before the next, so an earlier folder wins even with
    // the lower-case name.
    for (const auto& candidate : {name, lower}) {
      const fs::path p = fs::path(folder) / candidate;
      if (is_file(p)) return p.string();
    }
  }
  return std::nullopt;
}

// A file that cannot be opened gives no lines rather than an error.
std::vector<std::string> read_help_lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> lines;
  std::string line;
  for (char c : bytes) {
    if (c == '\n') {
      lines.push_back(expand_tabs(line));
      line.clear();
    } else if (c != '\r' && c != '\0') {
      line += c;
    }
  }
  // Keeps a last line that has no line feed; a file ending in one gets no extra empty line.
  if (!line.empty()) lines.push_back(expand_tabs(line));
  return lines;
}

void show_help(Console& console, const std::string& help_file) {
  std::vector<std::string> lines;
  std::string title = " Help ";
  if (const auto path = find_help_file(help_file)) {
    lines = read_help_lines(*path);
    title = " Help: " + help_file + " ";
  } else {
    const std::string name = help_file.empty() ? std::string("(none)") : help_file;
    lines = {"", "  The help file " + name + " was not found.", "",
             "  It was looked for in:"};
    // The same split as in find_help_file, so the message names just the places that were tried.
    const fs::path given(help_file);
    if (given.has_parent_path())
      lines.push_back("    " + help_file);
    else
      for (const auto& folder : help_search_folders()) lines.push_back("    " + folder);
    lines.insert(lines.end(), {"", "  Press Esc to go back to the text."});
  }

  Screen& screen = console.screen();
  // Over the whole main window, its frame included: a popup inside the frame
  // rows would leave the main window's corners beside its own.
  screen.open_window(help_window_number, text_attr, frame_attr, title, 0, 0, 24, 80);
  const ScreenRect inner = screen.interior_rect();
  const int width = inner.width;
  const int page = inner.height - 1;  // the last row holds the key hint
  // The largest top that still fills the page: 100 lines on a page of 21 give 79, and a text
  // shorter than the page gives 0.
  const int last_top = std::max(0, int(lines.size()) - page);
  int top = 0;
  for (;;) {
    for (int i = 0; i < page; ++i) {
      const std::size_t n = std::size_t(top + i);
      screen.write_field(i, 0, width, n < lines.size() ? std::string_view(lines[n]) : "");
    }
    std::string hint = " Up Down PgUp PgDn Home End: scroll  Esc: back to the text";
    const std::string where = "Line " + std::to_string(lines.empty() ? 0 : top + 1) + " of " +
                              std::to_string(lines.size()) + " ";
    // At least one blank between the keys and the place; the keys give way.
    const std::size_t room = std::size_t(width) > where.size() + 1
                                 ? std::size_t(width) - where.size() - 1
                                 : 0;
    // On a narrow window the key names are cut from the right, then blanks push the place to the
    // right edge.
    if (hint.size() > room) hint.resize(room);
    hint.append(std::size_t(width) > hint.size() + where.size()
                    ? std::size_t(width) - hint.size() - where.size()
                    : 0,
                ' ');
    hint += where;
    screen.write_field(page, 0, width, hint);
    screen.paint_field(page, 0, width, hint_attr);
    screen.set_cursor(page, width - 1);

    const auto key = console.read_event();
    if (!key) {
      // Closed before the throw, so the popup does not stay open over the caller's window.
      screen.close_window();
      throw InputExhausted{};
    }
    if (key->kind != KeyEvent::Kind::key) continue;
    if (key->is_char(27) || key->is_char(13) || key->is_extended(scan::f1) ||
        key->is_extended(scan::fkey(10)))
      break;
    // Keys that carry a character do not scroll; the scan code is looked at only when ch is 0.
    if (key->ch != 0) continue;
    switch (key->scan) {
      case scan::up: top -= 1; break;
      case scan::down: top += 1; break;
      // One row less than a page, so a line seen before stays in view.
      case scan::pgup: top -= page - 1; break;
      case scan::pgdn: top += page - 1; break;
      case scan::home: case scan::ctrl_home: case scan::ctrl_pgup: top = 0; break;
      case scan::end: case scan::ctrl_end: case scan::ctrl_pgdn: top = last_top; break;
      default: break;
    }
    // The steps above may overshoot either end; this brings top back into range before the next
    // drawing.
    top = std::clamp(top, 0, last_top);
  }
  screen.close_window();
}

}  // namespace quill
