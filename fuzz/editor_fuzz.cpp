// The full-screen editor under random keys and pastes. Three runs over the
// same keys, each from a fresh editor memory:
//   1. the keys, then F10: the edited text;
//   2. the keys, then Ctrl-Z more often than there were keys: the original;
//   3. as 2, then Ctrl-Y as often: the edited text of run 1 again (only
//      when the keys hold no undo or redo of their own, which would leave
//      steps to redo beyond the end of run 1).
// No run may crash or end before its F10, and each must end with status 0.
// In run 1, without line wrapping, the text rows on screen just before the
// F10 must be the text's lines as seen through one window onto them (one
// first line, one first column).
// The keys are the ones that edit, move, select and use the clipboard; keys
// that open a prompt, the help or the auxiliary editor are left out, so every
// key reaches the main editor.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/editor/edit_text.hpp"
#include "platform/editor/editor_state.hpp"
#include "platform/editor/text_document.hpp"
#include "platform/screen/console.hpp"
#include "platform/keys/keyboard.hpp"
#include "platform/screen/screen.hpp"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

using quill::KeyEvent;
namespace sc = quill::scan;

constexpr std::uint8_t ctrl(char c) { return std::uint8_t(c & 0x1f); }

const KeyEvent editing_keys[] = {
    KeyEvent::extended(sc::left),        KeyEvent::extended(sc::right),
    KeyEvent::extended(sc::up),          KeyEvent::extended(sc::down),
    KeyEvent::extended(sc::home),        KeyEvent::extended(sc::end),
    KeyEvent::extended(sc::pgup),        KeyEvent::extended(sc::pgdn),
    KeyEvent::extended(sc::ctrl_home),   KeyEvent::extended(sc::ctrl_end),
    KeyEvent::extended(sc::ctrl_left),   KeyEvent::extended(sc::ctrl_right),
    KeyEvent::extended(sc::left, true),  KeyEvent::extended(sc::right, true),
    KeyEvent::extended(sc::up, true),    KeyEvent::extended(sc::down, true),
    KeyEvent::extended(sc::end, true),   KeyEvent::extended(sc::ctrl_right, true),
    KeyEvent::extended(sc::del),         KeyEvent::extended(sc::del, true),
    KeyEvent::extended(sc::ins),         KeyEvent::extended(sc::ins, true),
    KeyEvent::extended(sc::ctrl_del),    KeyEvent::extended(sc::ctrl_ins),
    KeyEvent::extended(sc::fkey(4)),     KeyEvent::extended(sc::alt_backspace),
    KeyEvent::character(13),             KeyEvent::character(10),
    KeyEvent::character(9),              KeyEvent::character(8),
    KeyEvent::character(127),            KeyEvent::character(ctrl('x')),
    KeyEvent::character(ctrl('v')),      KeyEvent::character(ctrl('c')),
    KeyEvent::character(ctrl('k')),      KeyEvent::character(ctrl('a')),
    KeyEvent::character(ctrl('z')),      KeyEvent::character(ctrl('y')),
};
constexpr std::size_t editing_key_count = sizeof editing_keys / sizeof editing_keys[0];

struct Script {
  std::string initial;
  int wrap = 1, auto_indent = 1, insert = 1;
  std::vector<KeyEvent> keys;
};

Script script_of(const std::uint8_t* data, std::size_t size) {
  Script s;
  std::size_t at = 0;
  auto byte = [&] { return at < size ? data[at++] : std::uint8_t(0); };
  const std::uint8_t options = byte();
  s.wrap = options & 1;
  s.auto_indent = (options >> 1) & 1;
  s.insert = (options >> 2) & 1;
  const std::size_t initial_length = byte() * 4u;
  while (s.initial.size() < initial_length && at < size) {
    const std::uint8_t b = byte();
    s.initial += b % 16 == 0 ? '\n' : b < 32 ? ' ' : char(b);
  }
  while (at < size && s.keys.size() < 300) {
    const std::uint8_t b = byte();
    if (b < 2 * editing_key_count) {
      s.keys.push_back(editing_keys[b % editing_key_count]);
    } else if (b < 2 * editing_key_count + 8) {
      // A paste of the next few bytes, line ends and all.
      std::string text;
      for (std::size_t n = 1 + byte() % 40; n > 0 && at < size; --n) text += char(byte());
      s.keys.push_back(KeyEvent::pasted(text));
    } else {
      s.keys.push_back(KeyEvent::character(b));
    }
  }
  return s;
}

constexpr int text_rows = 21, text_cols = 78;  // the editor in the main window

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n') lines.emplace_back();
    else lines.back() += c;
  }
  return lines;
}

bool plain_text(const std::string& text) {
  for (unsigned char c : text)
    if ((c < 32 && c != '\n') || c == 127) return false;
  return true;
}

// Whether a row on screen shows the line from column left on.
bool row_shows(const std::string& row, const std::string* line, std::size_t left) {
  std::size_t n = 0;
  if (line && left < line->size()) {
    n = std::min<std::size_t>(line->size() - left, text_cols);
    if (row.compare(0, n, *line, left, n) != 0) return false;
  }
  return row.find_first_not_of(' ', n) == std::string::npos;
}

// Whether the rows shown are the lines from some first line and column on.
bool view_agrees(const std::vector<std::string>& shown, const std::string& text) {
  const auto lines = lines_of(text);
  std::size_t longest = 0;
  for (const auto& l : lines) longest = std::max(longest, l.size());
  for (std::size_t top = 0; top < lines.size(); ++top) {
    for (std::size_t left = 0; left <= longest; ++left) {
      bool all = true;
      for (int r = 0; r < text_rows && all; ++r) {
        const std::size_t line = top + std::size_t(r);
        all = row_shows(shown[std::size_t(r)], line < lines.size() ? &lines[line] : nullptr, left);
      }
      if (all) return true;
    }
  }
  return false;
}

quill::EditResult run(const Script& s, int undos, int redos,
                      std::vector<std::string>* shown = nullptr) {
  quill::EditorMemory memory;  // fresh for each run
  quill::Screen screen;
  quill::ScriptedKeyboard keyboard;
  quill::Console console(screen, keyboard);
  screen.open_window_styled(1, 0x70, 0x71, "", 0, 0, 24, 80, true, quill::title_centred,
                            quill::double_frame);
  for (const KeyEvent& k : s.keys) keyboard.press(k);
  for (int i = 0; i < undos; ++i) keyboard.press(KeyEvent::character(ctrl('z')));
  for (int i = 0; i < redos; ++i) keyboard.press(KeyEvent::character(ctrl('y')));
  if (shown) {
    keyboard.then([&screen, shown] {
      // Text rows: interior rows 1 to 21 of window 1, screen rows 2 to 22.
      for (int r = 0; r < text_rows; ++r) shown->push_back(screen.row_text(2 + r).substr(1, text_cols));
    });
  }
  keyboard.press(KeyEvent::extended(sc::fkey(10)));

  quill::EditRequest request;
  request.text = s.initial;
  request.header2 = "fuzz";
  request.help_file = "RUNO.HLP";
  request.memory = &memory;
  request.text_mode = s.wrap;
  request.auto_indent = s.auto_indent;
  request.insert_mode = s.insert;
  const quill::EditResult result = quill::edit_text(console, request);
  require(result.status == 0);
  require(keyboard.pending() == 0);
  require(result.end_pos <= result.new_text.size());
  return result;
}

}  // namespace

// Every change of the text is held to the document's invariant.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quill::TextDocument::check_every_change(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Script s = script_of(data, size);
  std::vector<std::string> shown;
  const quill::EditResult edited = run(s, 0, 0, &shown);
  if (!s.wrap && plain_text(edited.new_text)) require(view_agrees(shown, edited.new_text));
  const int steps = int(s.keys.size()) + 1;
  require(run(s, steps, 0).new_text == s.initial);
  bool own_history_keys = false;
  for (const KeyEvent& k : s.keys)
    own_history_keys = own_history_keys || k.is_char(ctrl('z')) || k.is_char(ctrl('y')) ||
                       k.is_extended(sc::alt_backspace);
  if (!own_history_keys) require(run(s, steps, steps).new_text == edited.new_text);
  return 0;
}
