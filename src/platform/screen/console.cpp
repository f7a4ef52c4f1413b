#include "platform/screen/console.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/base/break_state.hpp"
#include "platform/base/fatal.hpp"

namespace quill {

Console::Console(Screen& screen, Keyboard& keyboard, TerminalPort* terminal,
                 PlatformSettings settings)
    : screen_(screen), keyboard_(keyboard), terminal_(terminal), settings_(std::move(settings)) {}

void Console::present() {
  if (terminal_ != nullptr) terminal_->present(screen_);
}

void Console::check_break() {
  if (break_state::checking() && break_state::break_pending())
    throw ProgramExit{130, "quillery: interrupted"};
}

// The next keystroke from the keyboard, the screen shown first if none is
// waiting. Keys the user types while the screen is hidden go unused.
std::optional<KeyEvent> Console::next_keystroke() {
  for (;;) {
    if (!keyboard_.event_waiting()) present();
    auto event = keyboard_.next_event();
    check_break();
    if (!event) return event;
    if (screen_hidden()) continue;
    if (event->kind == KeyEvent::Kind::mouse && terminal_ != nullptr) {
      const auto cell = terminal_->screen_cell(event->row, event->col);
      if (!cell) continue;  // beside the screen
      event->row = cell->first;
      event->col = cell->second;
    }
    return event;
  }
}

std::optional<std::uint8_t> Console::read_char() {
  last_pasted_ = false;
  if (pending_scan_) {
    const auto code = *pending_scan_;
    pending_scan_.reset();
    return code;
  }
  if (screen_hidden()) drop_paste();
  while (paste_at_ < paste_.size()) {
    const auto c = std::uint8_t(paste_[paste_at_++]);
    if (c == 0) continue;  // it would read as the start of an extended key
    last_pasted_ = true;
    return c == '\n' ? std::uint8_t(13) : c;
  }
  auto event = next_keystroke();
  while (event && event->kind == KeyEvent::Kind::mouse && !accept_mouse_) event = next_keystroke();
  if (!event) return std::nullopt;
  if (event->kind == KeyEvent::Kind::mouse) {
    mouse_ = *event;
    pending_scan_ = scan::mouse;
    return 0;
  }
  if (event->kind == KeyEvent::Kind::paste) {
    paste_ = std::move(event->text);
    paste_at_ = 0;
    return read_char();
  }
  if (event->ch == 0) pending_scan_ = event->scan;
  return event->ch;
}

void Console::drop_paste() {
  paste_ = std::string();  // a large paste gives its memory back
  paste_at_ = 0;
}

bool Console::key_waiting() {
  return pending_scan_.has_value() || paste_at_ < paste_.size() || keyboard_.event_waiting();
}

std::optional<KeyEvent> Console::read_event() {
  if (pending_scan_) {
    const auto code = *pending_scan_;
    pending_scan_.reset();
    return KeyEvent::extended(code);
  }
  if (screen_hidden()) drop_paste();
  if (paste_at_ < paste_.size()) {
    KeyEvent rest = KeyEvent::pasted(paste_.substr(paste_at_));
    paste_.clear();
    paste_at_ = 0;
    return rest;
  }
  return next_keystroke();
}

void Console::write_text(std::string_view text) {
  if (sink_ != nullptr)
    sink_->write(text);
  else
    screen_.write_text(text);
}

void Console::write_real(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  write_text(buffer);
}

void Console::new_line() { write_text("\n"); }

void Console::set_break_checking(bool on) {
  break_state::set_checking(on);
  check_break();
}

void Console::run_dos_command(std::string_view command) {
  std::string shell = "/bin/sh";
  if (const char* comspec = std::getenv("COMSPEC"); comspec != nullptr && *comspec != '\0')
    shell = comspec;
  else if (const char* sh = std::getenv("SHELL"); sh != nullptr && *sh != '\0')
    shell = sh;
  const std::string_view intro = command.empty() ? "\nType EXIT to return from DOS\n\n" : "";
  if (terminal_ != nullptr) terminal_->run_shell(intro, shell, command);
  screen_.select_window(screen_.current_window());  // everything is shown anew
}

void Console::exit_program(std::string message) { throw ProgramExit{0, std::move(message)}; }

reg Console::call_interrupt(int number, const reg& in) {
  // Video BIOS, function 0Bh with BH = 0: background and border colour in BL.
  if (number == 0x10 && (in.ax >> 8) == 0x0B && (in.bx >> 8) == 0) {
    border_colour_ = in.bx & 0x0F;
    if (terminal_ != nullptr) terminal_->set_border(border_colour_);
  }
  return in;
}

void Console::with_terminal_suspended(const std::function<void()>& f) {
  if (terminal_ != nullptr) terminal_->suspend();
  try {
    f();
  } catch (...) {
    if (terminal_ != nullptr) terminal_->resume();
    throw;
  }
  if (terminal_ != nullptr) terminal_->resume();
}

}  // namespace quill
