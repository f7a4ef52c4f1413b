// How the whole process answers the signals that a failed write would send.
//
// A write past the file size limit (SIGXFSZ) or into a pipe whose reader
// has gone (SIGPIPE) must fail with an error (EFBIG, EPIPE) that the writer
// turns into its error number, never end the program with a note half
// saved, a copy half written or the terminal left in screen mode. This
// holds on every road through the program, the screens and the command
// line alike, so main sets it before anything else. Child processes get
// both signals back at their defaults (see child_process.hpp).
#pragma once

namespace quill {

// Ignores SIGPIPE and SIGXFSZ for the rest of the process's life.
void install_process_policy();

}  // namespace quill
