// The console: the screen model, the keyboard and the DOS-like services the
// program calls, in one object handed to every part of the program.
//
// Keys come in one way: read_event gives the next event whole, a keystroke
// (a character, or code 0 with the key's scan code), a paste with its text,
// or the mouse on a cell of the screen. Whoever reads decides what of it
// counts; a reader that takes only part (one character of a paste) puts the
// rest back with unread. Before it waits, the screen is shown on the
// terminal. While the terminal hides the screen (too small), keys are read
// and dropped. Text output can be directed to a file (direct_output) and back
// to the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/text_sink.hpp"
#include "platform/keys/keyboard.hpp"
#include "platform/screen/screen.hpp"
#include "platform/screen/terminal_port.hpp"

namespace quill {

// The processor registers of a software interrupt: AX BX CX DX SI DI DS ES.
struct reg {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0;
  bool operator==(const reg&) const = default;
};

class Console : public TerminalSuspender {
 public:
  Console(Screen& screen, Keyboard& keyboard, TerminalPort* terminal = nullptr);

  Screen& screen() { return screen_; }
  TerminalPort* terminal() { return terminal_; }

  // Keyboard. The next event, nothing only when a scripted or redirected
  // input has run out.
  std::optional<KeyEvent> read_event();
  // The part of an event a reader did not take: the next read_event gives
  // it before anything else the keyboard has.
  void unread(KeyEvent rest) { unread_ = std::move(rest); }
  bool key_waiting();
  // Shows the screen now, if a terminal is attached.
  void present();

  // Text output to the screen, or to the sink set by direct_output.
  void write_text(std::string_view text);
  void write_real(double value);
  void new_line();
  void direct_output(TextSink* sink) { sink_ = sink; }  // nullptr: the screen

  void set_break_checking(bool on);
  // "" starts an interactive shell, the one chosen_shell names.
  void run_dos_command(std::string_view command);
  reg call_interrupt(int number, const reg& in);
  int border_colour() const { return border_colour_; }

  // Runs f with the terminal out of screen mode (for output to stdout).
  void with_terminal_suspended(const std::function<void()>& f) override;

 private:
  void check_break();
  std::optional<KeyEvent> next_keystroke();
  bool screen_hidden() const { return terminal_ != nullptr && terminal_->screen_hidden(); }

  Screen& screen_;
  Keyboard& keyboard_;
  TerminalPort* terminal_;
  TextSink* sink_ = nullptr;
  std::optional<KeyEvent> unread_;
  int border_colour_ = 0;
};

}  // namespace quill
