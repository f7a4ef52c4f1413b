#include "platform/base/fatal.hpp"

#include <utility>

namespace quill {

void fatal_error(int code, const std::string& message) { throw PlatformError(code, message); }

void exit_program(std::string message) { throw ProgramExit{0, std::move(message)}; }

}  // namespace quill
