// Text from outside the program (a settings line, a path, a note's name, a
// terminal type) made safe to print on a terminal. Printable UTF-8 passes
// through unchanged; every control byte (0..31, 127), every C1 control
// (U+0080..U+009F) and every byte that is not part of a well-formed UTF-8
// sequence is shown as a visible escape "\xHH", so a message can never move
// the cursor, retitle the window or clear the screen.
#pragma once

#include <string>
#include <string_view>

namespace quill {

std::string visible_text(std::string_view bytes);
// The same in double quotes, as a message quotes a name or a path.
std::string quoted_text(std::string_view bytes);

}  // namespace quill
