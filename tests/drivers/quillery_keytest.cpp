// A small program on the real terminal layer for the end-to-end tests: it
// opens a few overlapping framed windows and shows every keystroke it reads
// as "key #N: <codes> <name>", until the end key.
//
//   quillery_keytest [--events] [--break-on] [--end KEY] [--do KEY ACTION]...
//   quillery_keytest --windows [--end KEY]
//
// KEY is a key name as in key_names without brackets ("c-q", "f2", "x").
// --events reads whole events (Shift flag, pastes) instead of read_char.
// Actions: shell (an interactive shell), command:TEXT (a shell command),
// exit:N, fatal:N, throw, segv, abort, break-on, break-off, border:N (the
// border colour through the video BIOS call), rescue:TEXT (the
// text becomes unsaved editor text, rescued on hang-up or SIGTERM).
// In --windows mode the keys are: o opens the next window, c closes the
// current one, s brings window 2 to the front, p moves the current window.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/fatal.hpp"
#include "platform/base/process_policy.hpp"
#include "platform/base/rescue.hpp"
#include "platform/base/settings.hpp"
#include "platform/keys/key_names.hpp"
#include "platform/screen/console.hpp"
#include "platform/terminal/terminal.hpp"
#include "tools/tdoms.hpp"

namespace {

using quill::Console;
using quill::KeyEvent;

struct Options {
  bool events = false;
  bool break_on = false;
  bool windows = false;
  std::string end = "c-q";
  std::vector<std::pair<std::string, std::string>> actions;  // key name, action
};

KeyEvent key_or_die(const std::string& name) {
  if (name.size() == 1) return KeyEvent::character(std::uint8_t(name[0]));
  auto key = quill::key_from_name(name);
  if (!key) throw std::invalid_argument("unknown key name: " + name);
  return *key;
}

bool same_key(const KeyEvent& a, const KeyEvent& b) { return a.ch == b.ch && a.scan == b.scan; }

void open_key_windows(Console& console) {
  auto& s = console.screen();
  s.open_window(1, 0x17, 0x1F, " Quillery key test ", 0, 0, 24, 80);
  s.open_window_styled(2, 0x70, 0x74, " Last key ", 2, 3, 3, 44, true, quill::title_centred,
                       quill::double_frame);
  s.open_window_styled(3, 0x4F, 0x4E, " Glyphs ", 2, 48, 6, 30, true, 2,
                       quill::FrameChars{'+', '+', '+', '+', '-', '|'});
  s.write_text(
      "\x01\x02\x03\x04 \x82\x81\x84 \xB0\xB1\xB2\xDB \xE0\xE1\xE3\xE4\n\xC9\xCD\xBB \xDA\xC4\xBF");
  s.open_window(4, 0x1E, 0x19, " Keys ", 6, 3, 17, 50);
  s.open_window(83, 0x0E, 0, "", 24, 0, 1, 80);
  s.write_text(" Keys are shown as they are decoded");
  s.select_window(4);
}

void show_key(Console& console, int count, const KeyEvent& key, bool shift_known) {
  std::string codes;
  if (key.kind == KeyEvent::Kind::paste) {
    codes = "paste " + std::to_string(key.text.size()) + " " + key.text;
  } else {
    codes = std::to_string(key.ch);
    if (key.ch == 0) codes += " " + std::to_string(key.scan);
    if (shift_known && key.shift) codes += " shift";
    codes += "  " + quill::key_name(key);
  }
  const std::string line = "key #" + std::to_string(count) + ": " + codes;
  auto& s = console.screen();
  s.select_window(2);
  s.write_field(0, 0, 42, line);
  s.select_window(4);
  s.write_text(line.substr(0, 47));
  s.new_line();
}

// A keystroke as the program reads them: read_char, or whole events.
std::optional<KeyEvent> read_key(Console& console, bool events) {
  if (events) return console.read_event();
  const auto c = quill::read_char(console);
  if (!c) return std::nullopt;
  if (*c != 0) return KeyEvent::character(*c);
  const auto code = quill::read_char(console);
  if (!code) return std::nullopt;
  return KeyEvent::extended(*code);
}

void run_action(Console& console, const std::string& action) {
  const auto arg = [&](std::string_view prefix) { return action.substr(prefix.size()); };
  if (action == "shell")
    console.run_dos_command("");
  else if (action.starts_with("command:"))
    console.run_dos_command(arg("command:"));
  else if (action.starts_with("exit:"))
    throw quill::ProgramExit{std::stoi(arg("exit:")), {}};
  else if (action.starts_with("fatal:"))
    quill::fatal_error(std::stoi(arg("fatal:")), "test failure on request");
  else if (action == "throw")
    throw std::runtime_error("test exception on request");
  else if (action == "segv")
    std::raise(SIGSEGV);
  else if (action == "abort")
    std::abort();
  else if (action.starts_with("border:"))
    console.call_interrupt(0x10, quill::reg{0x0B00, std::uint16_t(std::stoi(arg("border:")))});
  else if (action == "break-on")
    console.set_break_checking(true);
  else if (action == "break-off")
    console.set_break_checking(false);
  else if (action.starts_with("rescue:")) {
    const std::string text = arg("rescue:");
    quill::set_rescue_source([text] {
      return std::optional<quill::RescueText>({"keytest", text});
    });
  } else {
    throw std::invalid_argument("unknown action: " + action);
  }
}

void key_test(Console& console, const Options& options) {
  console.set_break_checking(options.break_on);
  open_key_windows(console);
  const KeyEvent end = key_or_die(options.end);
  std::vector<std::pair<KeyEvent, std::string>> actions;
  for (const auto& [name, action] : options.actions) actions.emplace_back(key_or_die(name), action);
  for (int count = 1;; ++count) {
    const auto key = read_key(console, options.events);
    if (!key) throw quill::InputExhausted{};
    show_key(console, count, *key, options.events);
    if (key->kind == KeyEvent::Kind::key && same_key(*key, end)) quill::exit_program();
    for (const auto& [trigger, action] : actions)
      if (key->kind == KeyEvent::Kind::key && same_key(*key, trigger)) run_action(console, action);
  }
}

// Windows over windows: frames, titles, colours, closing and moving.
void window_test(Console& console, const Options& options) {
  console.set_break_checking(false);
  auto& s = console.screen();
  s.open_window(1, 0x1E, 0x1F, " Back ", 0, 0, 25, 80);
  for (int r = 0; r < 23; ++r) {
    s.set_cursor(r, 0);
    s.write_text(std::string(78, char('a' + r % 26)));
  }
  struct Spec {
    int number, attr, frame;
    const char* title;
    int row, col, height, width;
    quill::FrameChars chars;
    int title_pos;
  };
  const Spec specs[] = {
      {2, 0x70, 0x71, " Two ", 3, 5, 10, 30, quill::single_frame, quill::title_centred},
      {3, 0x4E, 0x4F, " Three ", 6, 20, 9, 34, quill::double_frame, 1},
      {4, 0x2F, 0, "", 12, 40, 5, 20, quill::single_frame, quill::title_centred},
  };
  std::size_t opened = 0;
  const auto open_next = [&] {
    if (opened >= std::size(specs)) return;
    const Spec& w = specs[opened++];
    s.open_window_styled(w.number, w.attr, w.frame, w.title, w.row, w.col, w.height, w.width, true,
                         w.title_pos, w.chars);
    s.write_text("window " + std::to_string(w.number));
  };
  for (int i = 0; i < 3; ++i) open_next();
  const KeyEvent end = key_or_die(options.end);
  for (;;) {
    const auto key = read_key(console, false);
    if (!key) throw quill::InputExhausted{};
    if (same_key(*key, end)) quill::exit_program();
    if (key->is_char('o')) open_next();
    if (key->is_char('c') && opened > 0) {
      s.close_window();
      --opened;
    }
    if (key->is_char('s') && s.is_open(2)) s.select_window(2);
    if (key->is_char('p') && s.current_window() != 1) s.place_window(14, 2, 8, 24);
  }
}

}  // namespace

int main(int argc, char** argv) {
  quill::install_process_policy();
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--events")
      options.events = true;
    else if (arg == "--break-on")
      options.break_on = true;
    else if (arg == "--windows")
      options.windows = true;
    else if (arg == "--end" && i + 1 < argc)
      options.end = argv[++i];
    else if (arg == "--do" && i + 2 < argc) {
      options.actions.emplace_back(argv[i + 1], argv[i + 2]);
      i += 2;
    } else {
      std::fprintf(
          stderr,
          "usage: %s [--windows] [--events] [--break-on] [--end KEY] [--do KEY ACTION]...\n",
          argv[0]);
      return 2;
    }
  }
  quill::set_rescue_folder(".");
  return quill::run_on_terminal(quill::PlatformSettings{}, [&](Console& console) {
    if (options.windows)
      window_test(console, options);
    else
      key_test(console, options);
  });
}
