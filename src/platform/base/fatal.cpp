#include "platform/base/fatal.hpp"

namespace quill {

void fatal_error(int code, const std::string& message) { throw PlatformError(code, message); }

}  // namespace quill
