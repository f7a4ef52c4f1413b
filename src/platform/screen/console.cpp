#include "platform/screen/console.hpp"

#include <cstdio>
#include <utility>

#include "platform/base/break_state.hpp"
#include "platform/base/dos_shell.hpp"
#include "platform/base/fatal.hpp"

namespace quill {

Console::Console(Screen& screen, Keyboard& keyboard, TerminalPort* terminal)
    : screen_(screen), keyboard_(keyboard), terminal_(terminal) {}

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

std::optional<KeyEvent> Console::read_event() {
  // The rest of a paste is keys like the others: hidden, it goes.
  if (unread_ && screen_hidden() && unread_->kind == KeyEvent::Kind::paste) unread_.reset();
  if (unread_) return std::exchange(unread_, std::nullopt);
  return next_keystroke();
}

bool Console::key_waiting() { return unread_.has_value() || keyboard_.event_waiting(); }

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
  const std::string shell = chosen_shell();
  const std::string_view intro = command.empty() ? "\nType EXIT to return from DOS\n\n" : "";
  if (terminal_ != nullptr) terminal_->run_shell(intro, shell, command);
  screen_.select_window(screen_.current_window());  // everything is shown anew
}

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
