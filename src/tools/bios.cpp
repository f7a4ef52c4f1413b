/*
 * Sets the screen border through the console's interrupt call.
 */
#include "tools/bios.hpp"

#include "platform/screen/console.hpp"

namespace quill {

void set_border_colour(Console& console, int colour) {
  reg in;
  in.ax = 0x0B00;
  // Colour must stay below 256, keeping BH 0.
  in.bx = static_cast<unsigned short>(colour);
  console.call_interrupt(0x10, in);
}

}  // namespace quill
