/*
 * Turns failures and deliberate ends into exceptions, so destructors run on the way out, and
 * spells out NULs in messages.
 */
#include "platform/base/fatal.hpp"

#include <utility>

namespace quill {

std::string message_without_nul(const std::string& message) {
  if (message.find('\0') == std::string::npos) return message;
  std::string out;
  // Each NUL grows by three bytes, so the spare 8 covers two.
  out.reserve(message.size() + 8);
  for (const char c : message) {
    if (c == '\0')
      out += "\\x00";
    else
      out += c;
  }
  return out;
}

void fatal_error(int code, const std::string& message) { throw PlatformError(code, message); }

void exit_program(std::string message) { throw ProgramExit{0, std::move(message)}; }

}  // namespace quill
