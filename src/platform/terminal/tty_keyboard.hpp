// The keyboard of a real terminal: bytes read from a file descriptor with
// read(2) and poll(2), decoded into PC keystrokes.
//
// The wait wakes for signals too: a resize redraws the screen, a signal
// that asks for an end (SIGHUP, SIGTERM and the others terminal_signals
// lists; the end of a terminal's input is a hang-up) ends the program with
// the editor's unsaved text to be kept, and a Ctrl-Break while break
// checking is on makes next_event give nothing, so that the console ends the
// program. Input from a file simply ends.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/keys/key_decoder.hpp"
#include "platform/keys/keyboard.hpp"

namespace quill {

// How long unfinished bytes wait for more. A key after a lone Esc within
// `escape` makes it Alt; a '[' (or 'O') after it within `sequence` more
// still starts a sequence, and only then is a lone Esc delivered as Esc.
// The rest of a sequence begun waits `sequence`. An open paste waits for its
// end marker however long the line stalls, and ends without it only after
// `paste` with no byte at all.
struct KeyWaits {
  std::chrono::milliseconds escape{50};
  std::chrono::milliseconds sequence{200};
  std::chrono::milliseconds paste{KeyDecoder::default_paste_limit};
};

class TtyKeyboard : public Keyboard {
 public:
  using Waits = KeyWaits;

  struct Hooks {
    std::function<void()> resized = {};  // the terminal changed size
    std::function<void()> hung_up = {};  // the terminal has gone, before the end
    std::function<void()> stop = {};     // SIGTSTP: give the terminal back, stop, take it again
  };

  TtyKeyboard(int fd, TerminalKeys keys, bool is_terminal, Hooks hooks, Waits waits = {});

  // Whether the terminal was asked for mouse reports. Without, a report it
  // sends all the same (a mode another program left on) goes unused.
  void take_mouse_reports(bool on) { mouse_ = on; }

  std::optional<KeyEvent> next_event() override;
  bool event_waiting() override;

 private:
  enum class Read : std::uint8_t { data, nothing, ended };
  Read read_available();
  void act_on_signals();
  [[noreturn]] void end_program(int status, const std::string& why);
  std::optional<KeyEvent> deliver(KeyEvent event);
  std::optional<KeyEvent> decoded(bool idle = false);

  int fd_;
  KeyDecoder decoder_;
  bool is_terminal_;
  Hooks hooks_;
  Waits waits_;
  bool ended_ = false;
  bool mouse_ = false;
  std::optional<KeyEvent> ready_;
};

}  // namespace quill
