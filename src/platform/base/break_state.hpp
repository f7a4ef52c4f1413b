// Ctrl-Break (SIGINT) bookkeeping shared by the console and the terminal's
// signal handlers. Only async-signal-safe operations are used.
#pragma once

namespace quill::break_state {

void note_break();  // called from the SIGINT handler
bool break_pending();
void clear_break();
void set_checking(bool on);
bool checking();

}  // namespace quill::break_state
