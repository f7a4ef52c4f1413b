// The video BIOS calls the program makes.
#pragma once

namespace quill {

class Console;

// Sets the border (overscan) colour through interrupt 10h, function 0Bh.
void set_border_colour(Console& console, int colour);

}  // namespace quill
