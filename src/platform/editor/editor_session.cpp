#include "platform/editor/editor_session.hpp"

#include <charconv>
#include <utility>

#include "platform/editor/editor_state.hpp"
#include "platform/editor/help_viewer.hpp"
#include "platform/screen/console.hpp"
#include "platform/base/fatal.hpp"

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

constexpr const char* too_long_notice = "Too long: the limit is 64 MiB";

}  // namespace

EditorSession::EditorSession(Console& console, const EditRequest& request, bool nested)
    : console_(console),
      help_file_(request.help_file),
      save_(request.save),
      nested_(nested),
      labels_{request.header1, request.header2, request.message, request.edit_mode == 0},
      geometry_(geometry_of(console.screen())),
      text_attr_(window_attr(console.screen())),
      core_(request.text, request.start_pos,
            options_of(request, geometry_, console.settings().tab_width)) {
  if (!request.find_text.empty()) editor_memory().last_search = request.find_text;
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

EditorOutcome EditorSession::handle(const KeyEvent& key) {
  notice_.clear();
  const bool was_cutting = cutting_lines_;
  cutting_lines_ = false;
  EditorOutcome outcome = EditorOutcome::going;
  if (key.kind == KeyEvent::Kind::paste) {
    if (view_only())
      refuse_in_view();
    else
      core_.insert_block(clean_paste(key.text));
  } else if (key.is_char(ctrl('k')) && core_.selection()) {
    if (view_only())
      refuse_in_view();
    else
      cut_block();
  } else if (key.is_char(ctrl('k'))) {
    cutting_lines_ = was_cutting;
    cut_line();
  } else if (!handle_movement(key) && !handle_editing(key)) {
    outcome = handle_command(key);
  }
  // Whatever asked for it, an edit past the size limit was not made.
  if (core_.take_refusal()) notice_ = too_long_notice;
  // Typed or pasted characters that code page 437 lacks went in as their
  // near equivalents, or as "?".
  else if (key.replaced > 0 && notice_.empty())
    notice_ = key.replaced == 1 ? "1 character replaced"
                                : std::to_string(key.replaced) + " characters replaced";
  core_.ensure_visible();
  return outcome;
}

bool EditorSession::handle_movement(const KeyEvent& key) {
  if (key.kind != KeyEvent::Kind::key || key.ch != 0) return false;
  const bool s = key.shift;
  switch (key.scan) {
    case scan::left: core_.move_left(s); break;
    case scan::right: core_.move_right(s); break;
    case scan::up: core_.move_up(s); break;
    case scan::down: core_.move_down(s); break;
    case scan::home: core_.line_home(s); break;
    case scan::end: core_.line_end(s); break;
    case scan::pgup: core_.page_up(s); break;
    case scan::pgdn: core_.page_down(s); break;
    case scan::ctrl_home: case scan::ctrl_pgup: core_.text_start(s); break;
    case scan::ctrl_end: case scan::ctrl_pgdn: core_.text_end(s); break;
    case scan::ctrl_left: core_.word_left(s); break;
    case scan::ctrl_right: core_.word_right(s); break;
    case scan::ctrl_up: core_.scroll_view(-1); break;
    case scan::ctrl_down: core_.scroll_view(1); break;
    default: return false;
  }
  return true;
}

// Keys that change the text. In view mode they are refused with a notice.
bool EditorSession::handle_editing(const KeyEvent& key) {
  if (key.kind != KeyEvent::Kind::key) return false;
  bool matched = false;
  auto run = [&](auto&& action) {
    matched = true;
    if (view_only())
      refuse_in_view();
    else
      action();
  };
  if (key.ch == 0) {
    if (key.scan == scan::del && key.shift) run([&] { cut_block(); });
    else if (key.scan == scan::del) run([&] { core_.delete_forward(); });
    else if (key.scan == scan::ins && key.shift) run([&] { paste_clipboard(); });
    else if (key.scan == scan::ctrl_del) run([&] { core_.delete_word_right(); });
    else if (key.scan == scan::alt_backspace || key.scan == scan::alt_of('u'))
      run([&] { core_.undo(); });
    else if (key.scan == scan::alt_of('e')) run([&] { core_.redo(); });
    else if (key.scan == scan::shift_tab) run([&] { core_.indent_lines(true); });
    return matched;
  }
  const std::uint8_t c = key.ch;
  if (c == 13 || c == 10) run([&] { core_.new_line(); });
  else if (c == 9) run([&] { if (!core_.indent_lines(false)) core_.type_char('\t'); });
  else if (c == 8) run([&] { core_.backspace(); });
  else if (c == 127) run([&] { core_.delete_word_left(); });
  else if (c == ctrl('x')) run([&] { cut_block(); });
  else if (c == ctrl('v') || c == ctrl('u')) run([&] { paste_clipboard(); });
  else if (c == ctrl('z')) run([&] { core_.undo(); });
  else if (c == ctrl('y')) run([&] { core_.redo(); });
  else if (c == ctrl('r')) run([&] { replace(); });
  else if (printable(c)) run([&] { core_.type_char(char(c)); });
  return matched;
}

EditorOutcome EditorSession::handle_command(const KeyEvent& key) {
  if (key.kind != KeyEvent::Kind::key) return EditorOutcome::going;
  if (key.ch == 0) {
    switch (key.scan) {
      case scan::fkey(10): return EditorOutcome::saved;
      case scan::fkey(2): save_and_go_on(); break;
      case scan::fkey(1): show_help(console_, help_file_); break;
      case scan::fkey(3): find(true); break;
      case scan::fkey(4): core_.toggle_marking(); break;
      case scan::fkey(7): if (!nested_) auxiliary_edit(!view_only()); break;
      case scan::fkey(8): if (!nested_) auxiliary_edit(false); break;
      case scan::ins: core_.toggle_insert_mode(); break;
      case scan::ctrl_ins: copy_block(); break;
      default: break;
    }
    return EditorOutcome::going;
  }
  switch (key.ch) {
    case 27: return EditorOutcome::abandoned;
    case ctrl('a'): core_.select_all(); break;
    case ctrl('c'): copy_block(); break;
    case ctrl('f'): case ctrl('w'): find(false); break;
    case ctrl('l'): find(true); break;
    case ctrl('g'): go_to_line(); break;
    default: break;
  }
  return EditorOutcome::going;
}

void EditorSession::refuse_in_view() { notice_ = "View only: the text cannot be changed"; }

// F2: the text is stored as F10 would store it, and the editor stays as it
// is, cursor, selection and undo history included.
void EditorSession::save_and_go_on() {
  if (!save_ || view_only()) return;
  std::string text = core_.text();
  if (!save_(text)) {
    notice_ = "Nothing saved: the text is empty";
    return;
  }
  core_.mark_saved();
  stored_text_ = std::move(text);
  notice_ = "Saved";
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
    if (key.kind == KeyEvent::Kind::paste) {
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
  std::string& last = editor_memory().last_search;
  if (!again || last.empty()) {
    auto typed = prompt("Find: ", last);
    if (!typed || typed->empty()) return;
    last = *typed;
  }
  // From a match of the same text, found before, the search goes on past it.
  std::size_t from = core_.cursor();
  if (const auto sel = core_.selection();
      sel && sel->first == from && sel->second - sel->first == last.size() &&
      core_.selected_text() == last)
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
  EditorMemory& memory = editor_memory();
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

void EditorSession::copy_block() {
  if (!core_.selection()) {
    notice_ = "No block selected";
    return;
  }
  editor_memory().clipboard = core_.selected_text();
  core_.clear_selection();
  notice_ = "Block copied";
}

void EditorSession::cut_block() {
  if (!core_.selection()) {
    notice_ = "No block selected";
    return;
  }
  editor_memory().clipboard = core_.selected_text();
  core_.delete_selection();
}

void EditorSession::paste_clipboard() {
  const std::string& clip = editor_memory().clipboard;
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
  std::string& clip = editor_memory().clipboard;
  clip = cutting_lines_ ? clip + removed : removed;
  cutting_lines_ = true;
}

// --- the auxiliary editor --------------------------------------------------

void EditorSession::auxiliary_edit(bool copy_back) {
  EditorMemory& memory = editor_memory();
  Screen& screen = console_.screen();
  screen.open_window(aux_window_number, aux_attr, aux_frame_attr, " Aux text ", 4, 6, 17, 68);
  EditRequest request;
  request.text = memory.aux_text;
  request.header2 = "Aux text";
  request.message = copy_back ? "F10 copies it in, Esc discards"
                              : "F10 keeps, Esc discards";
  request.help_file = help_file_;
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
