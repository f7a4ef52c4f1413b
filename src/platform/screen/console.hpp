// The console: the screen model, the keyboard and the DOS-like services the
// program calls, in one object handed to every part of the program.
//
// read_char delivers a keystroke as the PC did: a character, or 0 followed by
// the key's scan code; a paste comes as its characters, one by one, each
// marked as pasted; mouse events go unless a menu asks for them. Before it
// waits, the screen is shown on the terminal.
// While the terminal hides the screen (too small), keys are read and dropped.
// Text output can be directed to a file (direct_output) and back to the
// screen.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/settings.hpp"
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
  Console(Screen& screen, Keyboard& keyboard, TerminalPort* terminal = nullptr,
          PlatformSettings settings = {});

  Screen& screen() { return screen_; }
  const PlatformSettings& settings() const { return settings_; }
  TerminalPort* terminal() { return terminal_; }

  // Keyboard. read_char gives nothing only when a scripted or redirected
  // input has run out.
  std::optional<std::uint8_t> read_char();
  // Whether the character read_char gave last came from a paste.
  bool last_char_pasted() const { return last_pasted_; }
  // Throws away what is left of a paste being read as characters.
  void drop_paste();
  bool key_waiting();
  // Whole keystrokes for the editor: Shift state, pastes and the mouse kept.
  std::optional<KeyEvent> read_event();
  // Whether read_char hands on mouse events (as 0 and scan::mouse, the event
  // kept for take_mouse); otherwise it drops them. For menus.
  void accept_mouse(bool on) { accept_mouse_ = on; }
  bool accepts_mouse() const { return accept_mouse_; }
  std::optional<KeyEvent> take_mouse() { return std::exchange(mouse_, std::nullopt); }
  // Shows the screen now, if a terminal is attached.
  void present();

  // Text output to the screen, or to the sink set by direct_output.
  void write_text(std::string_view text);
  void write_real(double value);
  void new_line();
  void direct_output(TextSink* sink) { sink_ = sink; }  // nullptr: the screen

  void set_break_checking(bool on);
  // "" starts an interactive shell: COMSPEC, else SHELL, else /bin/sh.
  void run_dos_command(std::string_view command);
  // Ends the program with status 0; a message is printed on standard error
  // once the terminal is restored.
  [[noreturn]] void exit_program(std::string message = {});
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
  PlatformSettings settings_;
  TextSink* sink_ = nullptr;
  std::optional<std::uint8_t> pending_scan_;
  std::string paste_;  // the rest of a paste being read as characters
  std::size_t paste_at_ = 0;
  bool last_pasted_ = false;
  bool accept_mouse_ = false;
  std::optional<KeyEvent> mouse_;  // the mouse event read_char gave last
  int border_colour_ = 0;
};

}  // namespace quill
