// Turns the bytes a terminal sends into PC keystrokes.
//
// Pure: the decoder is fed bytes and told when no more came in time; it
// reads no clock and does no I/O. It knows the sequences of the xterm family
// (CSI and SS3 with modifiers, CSI u and "CSI 27;m;c~" as tmux's extended
// keys send them), VT220, rxvt and the Linux console, plus the terminal's own
// terminfo key strings, which win where they differ. Alt arrives as an Esc
// before the key; a lone Esc is only known to be Esc once nothing follows.
// UTF-8 becomes code page 437, with near equivalents for what it lacks; a
// bracketed paste becomes one paste event. A byte that is no UTF-8 is
// Latin-1, or Alt with a key where the terminal has a meta key that sets the
// eighth bit (xterm and mlterm by default); UTF-8 stays the character typed.
//
// Time matters mostly through what the keyboard tells: pause() when a short
// while passed without a byte, next(true) when a longer one did. A lone Esc
// that stood alone over a pause is no Alt any more, but a '[' (or an 'O'
// arriving with its final) after it still starts a sequence, so that a key
// or a paste marker cut after its Esc by a slow line is never taken for Esc
// and typed text.
//
// A bracketed paste is the one thing the decoder times itself, on the clock
// it is given: everything between the start and end markers is pasted text
// however long the line stalls inside it, so a paste ends without its end
// marker only once paste_limit has passed since the last byte (a terminal
// that lost the marker), or when the input has ended.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/cp437.hpp"
#include "platform/keys/keyboard.hpp"

namespace quill {

// The bytes a terminal sends for one key.
struct KeySequence {
  std::string bytes;
  KeyEvent event;
};

// Reads a terminfo string capability by its name ("kf1", "kLFT5"); nothing
// when the terminal has none.
using TerminfoLookup = std::function<std::optional<std::string>(const std::string& name)>;

// What a terminal's terminfo entry says about its keys.
struct TerminalKeys {
  std::vector<KeySequence> sequences;  // multi-byte key strings
  std::uint8_t backspace = 0x7F;       // the byte plain Backspace sends (kbs)
  // The terminal has a meta key (km): a byte with its eighth bit set that is
  // no UTF-8 where it stands is Alt with the key of the other seven bits,
  // rather than a Latin-1 character.
  bool meta_key = false;
};

TerminalKeys terminal_keys_from(const TerminfoLookup& lookup);

class KeyDecoder {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // How long an open paste waits for its end marker after its last byte.
  static constexpr std::chrono::milliseconds default_paste_limit{30000};
  // A press on the cell of the press before, this soon after it and with
  // only the mouse in between, is a double click.
  static constexpr std::chrono::milliseconds double_click_limit{500};

  // Without a clock the decoder reads the steady clock.
  explicit KeyDecoder(TerminalKeys keys = {}, Clock clock = {},
                      std::chrono::milliseconds paste_limit = default_paste_limit);

  void feed(std::string_view bytes);

  // The next keystroke the buffered bytes make. Nothing while they are only
  // the start of a longer sequence (a lone Esc, half a UTF-8 character, an
  // open paste) unless idle says no more bytes came in time: then they are
  // taken for what they are. An open paste is the exception: idle ends it
  // only once the paste limit has passed since its last byte, or after
  // end_of_input().
  std::optional<KeyEvent> next(bool idle = false);
  // No byte will come any more (the input has ended): an open paste ends
  // with what it holds at the next idle call.
  void end_of_input() { input_ended_ = true; }
  // How much longer an open paste waits for more bytes before idle ends it;
  // zero when it may end now.
  std::chrono::milliseconds paste_wait_left() const;

  // What the unfinished bytes wait for, and so which wait the keyboard
  // gives them before it tells the decoder that no more came.
  enum class Pending : std::uint8_t {
    nothing,   // nothing unfinished
    escape,    // a lone Esc: Alt with the next key, the start of a sequence, or Esc
    sequence,  // the rest of a sequence begun, or a sequence after a lone Esc
    paste,     // the rest of an open paste
  };
  Pending pending() const;
  // The short wait passed with no byte more (call it when pending() is escape).
  void pause();

  bool has_bytes() const { return !buffer_.empty() || in_paste_; }
  bool in_paste() const { return in_paste_; }

 private:
  std::optional<KeyEvent> continue_paste(bool idle);

  std::optional<KeyEvent> end_paste();
  std::optional<KeyEvent> next_decoded(bool idle);
  // Marks the second press of a double click, and remembers presses.
  KeyEvent timed(KeyEvent event);

  TerminalKeys keys_;
  Clock clock_;
  std::chrono::milliseconds paste_limit_;
  std::chrono::steady_clock::time_point last_byte_{};
  bool input_ended_ = false;
  std::string buffer_;
  bool in_paste_ = false;
  std::string paste_;       // raw bytes of the paste so far
  bool esc_alone_ = false;  // the buffer is one Esc that has stood alone over a pause
  bool bare_esc_ = false;   // the Esc at the front is known to be Esc
  // The Esc at the front stood alone over a pause, and the start of a
  // sequence came after it: the whole sequence is a key, anything less
  // leaves the Esc an Esc.
  bool esc_before_sequence_ = false;
  // The last press that may start a double click, and when it came.
  std::optional<KeyEvent> last_press_;
  std::chrono::steady_clock::time_point last_press_at_{};
};

// Pasted UTF-8 as code page 437: line ends become "\n", other control
// characters but tab are dropped, and a character 437 lacks becomes its near
// equivalent or "?" (counted in replaced).
cp437::Cp437Text pasted_text_to_cp437(std::string_view utf8);

}  // namespace quill
