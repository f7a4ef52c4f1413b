#include "platform/editor/editor_session.hpp"

#include <charconv>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/base/fatal.hpp"
#include "platform/base/terminal_clipboard.hpp"
#include "platform/editor/editor_state.hpp"
#include "platform/editor/help_viewer.hpp"
#include "platform/screen/console.hpp"

namespace quill {

namespace {

constexpr std::uint8_t ctrl(char c) { return std::uint8_t(c - 'a' + 1); }

constexpr int aux_attr = 0x30;        // black on cyan
constexpr int aux_frame_attr = 0x3F;  // white on cyan

EditorGeometry geometry_of(Screen& screen) {
  const ScreenRect in = screen.interior_rect();
  return editor_geometry(in.height, in.width);
}

// The window is blanked first so that its own attribute shows in every cell.
std::uint8_t window_attr(Screen& screen) {
  screen.clear_window();
  const ScreenRect in = screen.interior_rect();
  return screen.cell(in.row, in.col).attr;
}

EditorOptions options_of(const EditRequest& r, const EditorGeometry& g, int tab_width) {
  EditorOptions o;
  o.width = g.width;
  o.rows = g.text_rows;
  o.tab_width = tab_width;
  o.wrap = r.text_mode != 0;
  o.auto_indent = r.auto_indent != 0;
  o.insert_mode = r.insert_mode != 0;
  return o;
}

// Pasted text as the editor keeps it: line feeds only, no carriage returns
// (a CR LF pair is one line end) and no NUL bytes.
std::string clean_paste(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes)
    if (c != '\r' && c != '\0') out += c;
  return out;
}

bool printable(std::uint8_t c) { return c >= 32 && c != 127; }

// A character on the code page's screen: itself where the code page has a
// letter or sign for it, else its Unicode number.
std::string shown_character(char32_t c) {
  if (const auto byte = cp437::from_unicode(c); byte && *byte >= 0x80 && *byte != 0xFF)
    return std::string(1, char(*byte));
  char number[16];
  std::snprintf(number, sizeof number, "U+%04X", unsigned(c));
  return number;
}

constexpr char arrow = 26;  // the code page's right arrow

constexpr const char* too_long_notice = "Too long: the limit is 64 MiB";

}  // namespace

std::string replacement_notice(std::size_t replaced,
                               const std::vector<cp437::Replacement>& examples) {
  std::string notice = replaced == 1 ? std::string("1 character replaced")
                                     : std::to_string(replaced) + " characters replaced";
  for (std::size_t i = 0; i < examples.size(); ++i) {
    notice += i == 0 ? ": " : " ";
    notice += shown_character(examples[i].from) + arrow + examples[i].to;
  }
  return notice;
}

EditorSession::EditorSession(Console& console, const EditRequest& request, bool nested)
    : console_(console), help_file_(request.help_file), save_(request.save),
      saves_on_f10_(request.saves_on_f10), on_key_(request.on_key),
      offers_stop_(request.offers_stop),
      nested_(nested), labels_{request.header1, request.header2, request.message,
                               request.edit_mode == 0},
      geometry_(geometry_of(console.screen())), text_attr_(window_attr(console.screen())),
      memory_(request.memory ? *request.memory : own_memory_),
      core_(request.text, request.start_pos, options_of(request, geometry_, memory_.tab_width)) {
  if (!request.find_text.empty()) memory_.last_search = request.find_text;
  core_.centre_view();
}

void EditorSession::draw() {
  draw_editor(console_.screen(), geometry_, text_attr_, labels_, core_, notice_);
}

KeyEvent EditorSession::next_key() {
  auto key = console_.read_event();
  if (!key) throw InputExhausted{};
  return std::move(*key);
}

EditorOutcome EditorSession::run() {
  for (;;) {
    draw();
    const EditorOutcome outcome = handle(next_key());
    if (outcome != EditorOutcome::going) {
      draw();
      return outcome;
    }
  }
}

// --- the key table ----------------------------------------------------------

// The table is built here, where the session's insides are at hand.
struct EditorKeyCommands {
  // A move: Shift held stretches the selection.
  template <void (EditorCore::*method)(bool)>
  static void move(EditorSession& s, const KeyEvent& k) {
    (s.core_.*method)(k.shift);
  }
  static const std::vector<EditorKeyBinding>& table();
};

const std::vector<EditorKeyBinding>& EditorKeyCommands::table() {
  using E = KeyEvent;
  using S = EditorSession;
  constexpr auto saved = EditorOutcome::saved;
  constexpr auto abandoned = EditorOutcome::abandoned;
  using C = EditorKeyCommands;
  using Core = EditorCore;
  static const std::vector<EditorKeyBinding> bindings = {
      // Leaving and saving.
      {E::extended(scan::fkey(10)), "F10", false, [](S&, const E&) {}, saved},
      {E::character(27), "Esc", false, [](S&, const E&) {}, abandoned},
      {E::extended(scan::fkey(2)), "F2", false, [](S& s, const E&) { s.save_and_go_on(); }},
      {E::character(ctrl('s')), "Ctrl-S", false, [](S& s, const E&) { s.save_and_go_on(); }},
      // Where the caller offers it: ends a run of editors, a search's.
      {E::extended(scan::alt_of('x')), "Alt-X", false, [](S&, const E&) {},
       EditorOutcome::stopped},
      // Moving; with Shift held, selecting.
      {E::extended(scan::left), "Left", false, &C::move<&Core::move_left>},
      {E::extended(scan::right), "Right", false, &C::move<&Core::move_right>},
      {E::extended(scan::up), "Up", false, &C::move<&Core::move_up>},
      {E::extended(scan::down), "Down", false, &C::move<&Core::move_down>},
      {E::extended(scan::home), "Home", false, &C::move<&Core::line_home>},
      {E::extended(scan::end), "End", false, &C::move<&Core::line_end>},
      {E::extended(scan::pgup), "PgUp", false, &C::move<&Core::page_up>},
      {E::extended(scan::pgdn), "PgDn", false, &C::move<&Core::page_down>},
      {E::extended(scan::ctrl_home), "Ctrl-Home", false, &C::move<&Core::text_start>},
      {E::extended(scan::ctrl_pgup), "Ctrl-PgUp", false, &C::move<&Core::text_start>},
      {E::extended(scan::ctrl_end), "Ctrl-End", false, &C::move<&Core::text_end>},
      {E::extended(scan::ctrl_pgdn), "Ctrl-PgDn", false, &C::move<&Core::text_end>},
      {E::extended(scan::ctrl_left), "Ctrl-Left", false, &C::move<&Core::word_left>},
      {E::extended(scan::ctrl_right), "Ctrl-Right", false, &C::move<&Core::word_right>},
      {E::extended(scan::ctrl_up), "Ctrl-Up", false, [](S& s, const E&) { s.core_.scroll_view(-1); }},
      {E::extended(scan::ctrl_down), "Ctrl-Down", false, [](S& s, const E&) { s.core_.scroll_view(1); }},
      {E::character(ctrl('g')), "Ctrl-G", false, [](S& s, const E&) { s.go_to_line(); }},
      // Typing and deleting.
      {E::extended(scan::ins), "Ins", false, [](S& s, const E&) { s.core_.toggle_insert_mode(); }},
      {E::character(13), "Enter", true, [](S& s, const E&) { s.core_.new_line(); }},
      {E::character(10), "Ctrl-J", true, [](S& s, const E&) { s.core_.new_line(); }},
      {E::character(9), "Tab", true,
       [](S& s, const E&) {
         if (!s.core_.indent_lines(false)) s.core_.type_char('\t');
       }},
      {E::extended(scan::shift_tab), "Shift-Tab", true,
       [](S& s, const E&) { s.core_.indent_lines(true); }},
      {E::character(8), "Backspace", true, [](S& s, const E&) { s.core_.backspace(); }},
      {E::extended(scan::del), "Del", true, [](S& s, const E&) { s.core_.delete_forward(); }},
      {E::character(127), "Ctrl-Backspace", true,
       [](S& s, const E&) { s.core_.delete_word_left(); }},
      {E::extended(scan::ctrl_del), "Ctrl-Del", true,
       [](S& s, const E&) { s.core_.delete_word_right(); }},
      // Over a selection the selection, else the line; a run of Ctrl-K adds
      // the lines to one cut.
      {E::character(ctrl('k')), "Ctrl-K", true,
       [](S& s, const E&) {
         if (s.core_.selection()) {
           s.cut_block();
         } else {
           s.cutting_lines_ = s.was_cutting_;
           s.cut_line();
         }
       }},
      // Blocks.
      {E::extended(scan::fkey(4)), "F4", false, [](S& s, const E&) { s.core_.toggle_marking(); }},
      {E::character(ctrl('a')), "Ctrl-A", false, [](S& s, const E&) { s.core_.select_all(); }},
      {E::character(ctrl('c')), "Ctrl-C", false, [](S& s, const E&) { s.copy_block(); }},
      {E::extended(scan::ctrl_ins), "Ctrl-Ins", false, [](S& s, const E&) { s.copy_block(); }},
      {E::character(ctrl('x')), "Ctrl-X", true, [](S& s, const E&) { s.cut_block(); }},
      {E::extended(scan::del, true), "Shift-Del", true, [](S& s, const E&) { s.cut_block(); }},
      {E::character(ctrl('v')), "Ctrl-V", true, [](S& s, const E&) { s.paste_clipboard(); }},
      {E::extended(scan::ins, true), "Shift-Ins", true, [](S& s, const E&) { s.paste_clipboard(); }},
      {E::character(ctrl('u')), "Ctrl-U", true, [](S& s, const E&) { s.paste_clipboard(); }},
      // Find and replace.
      {E::character(ctrl('f')), "Ctrl-F", false, [](S& s, const E&) { s.find(false); }},
      {E::character(ctrl('w')), "Ctrl-W", false, [](S& s, const E&) { s.find(false); }},
      {E::extended(scan::fkey(3)), "F3", false, [](S& s, const E&) { s.find(true); }},
      {E::character(ctrl('l')), "Ctrl-L", false, [](S& s, const E&) { s.find(true); }},
      {E::character(ctrl('r')), "Ctrl-R", true, [](S& s, const E&) { s.replace(); }},
      // Undo and redo.
      {E::character(ctrl('z')), "Ctrl-Z", true, [](S& s, const E&) { s.core_.undo(); }},
      {E::extended(scan::alt_backspace), "Alt-Backspace", true,
       [](S& s, const E&) { s.core_.undo(); }},
      {E::extended(scan::alt_of('u')), "Alt-U", true, [](S& s, const E&) { s.core_.undo(); }},
      {E::character(ctrl('y')), "Ctrl-Y", true, [](S& s, const E&) { s.core_.redo(); }},
      {E::extended(scan::alt_of('e')), "Alt-E", true, [](S& s, const E&) { s.core_.redo(); }},
      // Help and the aux text; a nested editor opens no aux text of its own.
      {E::extended(scan::fkey(1)), "F1", false,
       [](S& s, const E&) { show_help(s.console_, s.help_file_); }},
      {E::extended(scan::fkey(8)), "F8", false,
       [](S& s, const E&) {
         if (!s.nested_) s.auxiliary_edit(false);
       }},
      {E::extended(scan::fkey(7)), "F7", false,
       [](S& s, const E&) {
         if (!s.nested_) s.auxiliary_edit(!s.view_only());
       }},
  };
  return bindings;
}

const std::vector<EditorKeyBinding>& editor_key_table() { return EditorKeyCommands::table(); }

namespace {

// The binding of a key: the key as it is, else (for a key with Shift held
// that has no binding of its own, a movement key) the key without Shift. A
// character is known by its code alone, an extended key by its scan code.
const EditorKeyBinding* binding_of(const KeyEvent& key) {
  if (key.kind != KeyEvent::Kind::key) return nullptr;
  const auto& table = editor_key_table();
  const auto find = [&](bool shift) -> const EditorKeyBinding* {
    for (const auto& b : table)
      if (b.key.ch == key.ch && (key.ch != 0 || b.key.scan == key.scan) && b.key.shift == shift)
        return &b;
    return nullptr;
  };
  if (const auto* exact = find(key.shift)) return exact;
  return key.shift ? find(false) : nullptr;
}

}  // namespace

EditorOutcome EditorSession::handle(const KeyEvent& key) {
  if (on_key_) on_key_();
  notice_.clear();
  was_cutting_ = cutting_lines_;
  cutting_lines_ = false;
  EditorOutcome outcome = EditorOutcome::going;
  if (key.kind == KeyEvent::Kind::mouse) {
    handle_mouse(key);
  } else if (key.kind == KeyEvent::Kind::paste) {
    // A paste is typed text: it edits.
    if (view_only())
      refuse_in_view();
    else
      core_.insert_block(clean_paste(key.text));
  } else if (const EditorKeyBinding* binding = binding_of(key)) {
    if (binding->edits && view_only()) {
      refuse_in_view();
    } else {
      binding->run(*this, key);
      outcome = binding->ends;
      if (outcome == EditorOutcome::stopped && !offers_stop_) outcome = EditorOutcome::going;
      // F10 where the caller stores through save: a text it could not store
      // now stays in the editor.
      if (outcome == EditorOutcome::saved && saves_on_f10_ && save_ && !view_only() &&
          store_text() == SaveResult::not_stored)
        outcome = EditorOutcome::going;
    }
  } else if (key.ch != 0 && printable(key.ch)) {
    if (view_only())
      refuse_in_view();
    else
      core_.type_char(char(key.ch));
  }
  // Whatever asked for it, an edit past the size limit was not made.
  if (core_.take_refusal()) notice_ = too_long_notice;
  // Typed or pasted characters that code page 437 lacks went in as their
  // near equivalents, or as "?".
  else if (key.replaced > 0 && notice_.empty())
    notice_ = replacement_notice(key.replaced, key.replacements);
  core_.ensure_visible();
  return outcome;
}

// A click puts the cursor on the text clicked, a drag selects from there,
// the wheel scrolls by three rows. The header row and the frame do nothing.
void EditorSession::handle_mouse(const KeyEvent& key) {
  using Mouse = KeyEvent::Mouse;
  const ScreenRect in = console_.screen().interior_rect();
  const int row = key.row - in.row - geometry_.text_top;
  const int col = key.col - in.col;
  const bool on_text = row >= 0 && row < geometry_.text_rows && col >= 0 && col < geometry_.width;
  switch (key.mouse) {
    case Mouse::wheel_up: core_.scroll_view(-3); break;
    case Mouse::wheel_down: core_.scroll_view(3); break;
    case Mouse::press:
      dragging_ = on_text;
      if (on_text) core_.place_at_view_cell(row, col, false);
      break;
    case Mouse::drag:
      // Past the top or the bottom, the selection goes on into the text
      // beyond, and the view follows it.
      if (dragging_) core_.place_at_view_cell(row, std::min(col, geometry_.width - 1), true);
      break;
    case Mouse::release:
    case Mouse::none: dragging_ = false; break;
  }
}

void EditorSession::refuse_in_view() { notice_ = "View only: the text cannot be changed"; }

// F2 and Ctrl-S: the text is stored as F10 would store it, and the editor
// stays as it is, cursor, selection and undo history included.
void EditorSession::save_and_go_on() {
  if (view_only()) return;
  if (!save_) {
    // A search's match or the aux text: nothing of it goes into a note.
    notice_ = nested_       ? "Changes here are not kept in a note: F10 keeps the aux text"
              : offers_stop_ ? "Changes here are not kept: Alt-X ends the search"
                            : "Changes here are not kept";
    return;
  }
  (void)store_text();
}

SaveResult EditorSession::store_text() {
  std::string text = core_.text();
  const SaveResult result = save_(text);
  switch (result) {
    case SaveResult::stored:
      core_.mark_saved();
      stored_text_ = std::move(text);
      notice_ = "Saved";
      break;
    case SaveResult::empty: notice_ = "Nothing saved: the text is empty"; break;
    case SaveResult::not_stored: notice_ = "Not saved"; break;
  }
  return result;
}

// --- header-row prompts ----------------------------------------------------

// The input starts with `input` (the last search, say); the first character
// typed or pasted replaces it, editing keys change it. Left, Right, Home and
// End move in it; Backspace and Del delete at the cursor.
std::optional<std::string> EditorSession::prompt(const std::string& label, std::string input) {
  Screen& screen = console_.screen();
  bool fresh = !input.empty();
  std::size_t at = input.size();
  for (;;) {
    draw_prompt(screen, geometry_, text_attr_, label, input, at);
    const KeyEvent key = next_key();
    const bool replaces = std::exchange(fresh, false);
    const auto put = [&](std::string_view text) {
      if (replaces) {
        input.clear();
        at = 0;
      }
      input.insert(at, text);
      at += text.size();
    };
    if (key.kind == KeyEvent::Kind::mouse) {
      handle_mouse(key);
    } else if (key.kind == KeyEvent::Kind::paste) {
      const std::string text = clean_paste(key.text);
      put(std::string_view(text).substr(0, text.find('\n')));
    } else if (key.is_char(13) || key.is_extended(scan::fkey(10))) {
      return input;
    } else if (key.is_char(27)) {
      return std::nullopt;
    } else if (key.is_char(8)) {
      if (at > 0) input.erase(--at, 1);
    } else if (key.is_char(127) || key.is_char(ctrl('u'))) {
      input.clear();
      at = 0;
    } else if (key.ch != 0 && printable(key.ch)) {
      const char c = char(key.ch);
      put(std::string_view(&c, 1));
    } else if (key.is_extended(scan::left)) {
      if (at > 0) --at;
    } else if (key.is_extended(scan::right)) {
      if (at < input.size()) ++at;
    } else if (key.is_extended(scan::home)) {
      at = 0;
    } else if (key.is_extended(scan::end)) {
      at = input.size();
    } else if (key.is_extended(scan::del)) {
      if (at < input.size()) input.erase(at, 1);
    } else {
      fresh = replaces;  // a key that does nothing here keeps the input whole
    }
  }
}

void EditorSession::find(bool again) {
  std::string& last = memory_.last_search;
  if (!again || last.empty()) {
    auto typed = prompt("Find: ", last);
    if (!typed || typed->empty()) return;
    last = *typed;
  }
  // From a match of the same text, found before, the search goes on past it.
  std::size_t from = core_.cursor();
  if (const auto sel = core_.selection(); sel && sel->first == from &&
                                          sel->second - sel->first == last.size() &&
                                          EditorCore::matches(last, core_.selected_text()))
    ++from;
  const FindResult r = again ? core_.find_next(last) : core_.find(last, from);
  if (r == FindResult::not_found)
    notice_ = "Not found: " + last;
  else if (r == FindResult::wrapped)
    notice_ = "Search went on from the start";
  if (r != FindResult::not_found) core_.centre_view();
}

// Asks at each match: Y replaces it, N skips it, A replaces it and all that
// follow, Esc stops. The whole run is one undo step.
void EditorSession::replace() {
  EditorMemory& memory = memory_;
  auto needle = prompt("Replace: ", memory.last_search);
  if (!needle || needle->empty()) return;
  memory.last_search = *needle;
  auto with = prompt("Replace \"" + *needle + "\" with: ", memory.last_replacement);
  if (!with) return;
  memory.last_replacement = *with;

  std::size_t replaced = 0;
  core_.open_group();
  std::size_t from = core_.cursor();
  for (;;) {
    if (core_.find(*needle, from, false) == FindResult::not_found) break;
    core_.centre_view();
    draw();
    draw_prompt(console_.screen(), geometry_, text_attr_,
                "Replace this? (Y)es (N)o (A)ll (Esc) stop ", "");
    const KeyEvent key = next_key();
    const std::uint8_t c = key.kind == KeyEvent::Kind::key ? key.ch : 0;
    if (c == 'y' || c == 'Y') {
      if (!core_.replace_selection(*with)) break;  // refused: the text would be too long
      ++replaced;
      from = core_.cursor();
    } else if (c == 'n' || c == 'N') {
      from = core_.cursor() + 1;
    } else if (c == 'a' || c == 'A') {
      core_.clear_selection();
      replaced += core_.replace_all(*needle, *with);
      break;
    } else if (c == 27) {
      break;
    }
  }
  core_.clear_selection();
  core_.close_group();
  notice_ = replaced == 1 ? "1 replaced" : std::to_string(replaced) + " replaced";
}

void EditorSession::go_to_line() {
  const auto typed = prompt("Go to line: ", "");
  if (!typed) return;
  std::size_t line = 0;
  const auto [end, ec] = std::from_chars(typed->data(), typed->data() + typed->size(), line);
  if (ec != std::errc() || end != typed->data() + typed->size() || line == 0) {
    if (!typed->empty()) notice_ = "Not a line number: " + *typed;
    return;
  }
  core_.go_to_line(line);
}

// --- blocks ----------------------------------------------------------------

// The selected block onto the clipboard; false, with a notice, when no
// block is selected.
bool EditorSession::take_block() {
  if (!core_.selection()) {
    notice_ = "No block selected";
    return false;
  }
  memory_.clipboard = core_.selected_text();
  share_clipboard();
  return true;
}

void EditorSession::copy_block() {
  if (!take_block()) return;
  core_.clear_selection();
  notice_ = "Block copied";
}

// With the clipboard setting on, the terminal's clipboard gets what the
// editor's clipboard now holds.
void EditorSession::share_clipboard() {
  if (!memory_.terminal_clipboard) return;
  if (TerminalPort* terminal = console_.terminal())
    terminal->send_control(clipboard_sequence(memory_.clipboard));
}

void EditorSession::cut_block() {
  if (take_block()) core_.delete_selection();
}

void EditorSession::paste_clipboard() {
  const std::string& clip = memory_.clipboard;
  if (clip.empty()) {
    notice_ = "The clipboard is empty";
    return;
  }
  core_.insert_block(clip);
}

// Ctrl-K cuts the cursor's line; Ctrl-K pressed again at once adds the next
// line to the clipboard, so a run of lines can be moved with one Ctrl-V.
// Over a selection, Ctrl-K cuts the selection instead (handle does that).
void EditorSession::cut_line() {
  if (view_only()) {
    refuse_in_view();
    return;
  }
  std::string removed = core_.delete_line();
  if (removed.empty()) return;
  std::string& clip = memory_.clipboard;
  clip = cutting_lines_ ? clip + removed : removed;
  cutting_lines_ = true;
  share_clipboard();
}

// --- the auxiliary editor --------------------------------------------------

void EditorSession::auxiliary_edit(bool copy_back) {
  EditorMemory& memory = memory_;
  Screen& screen = console_.screen();
  screen.open_window(aux_window_number, aux_attr, aux_frame_attr, " Aux text ", 4, 6, 17, 68);
  EditRequest request;
  request.text = memory.aux_text;
  request.header2 = "Aux text";
  request.message = copy_back ? "F10 copies it in, Esc discards" : "F10 keeps, Esc discards";
  request.help_file = help_file_;
  request.memory = &memory;
  std::string block;
  EditorOutcome outcome;
  {
    EditorSession aux(console_, request, true);
    outcome = aux.run();
    if (outcome == EditorOutcome::saved) {
      memory.aux_text = aux.core().text();
      block = aux.core().selection() ? aux.core().selected_text() : memory.aux_text;
    }
  }
  screen.close_window();
  if (copy_back && outcome == EditorOutcome::saved && !block.empty()) core_.insert_block(block);
}

}  // namespace quill
