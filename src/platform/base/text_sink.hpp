// What text output away from the screen needs from the rest of the platform:
// a destination for the bytes, and a way to take the terminal out of screen
// mode while they go to the program's own standard output or error. The
// console implements both sides; storage sees only these interfaces.
#pragma once

#include <functional>
#include <string_view>

namespace quill {

// Where write_text goes while output is directed away from the screen.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void write(std::string_view bytes) = 0;
};

class TerminalSuspender {
 public:
  virtual ~TerminalSuspender() = default;
  // Runs f with the terminal out of screen mode.
  virtual void with_terminal_suspended(const std::function<void()>& f) = 0;
};

}  // namespace quill
