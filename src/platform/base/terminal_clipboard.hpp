// The terminal's own clipboard, reached through the OSC 52 control sequence
// that xterm introduced and most terminals (and tmux) now understand: the
// text goes base64-encoded inside "ESC ] 52 ; c ; ... BEL".
#pragma once

#include <string>
#include <string_view>

namespace quill {

// The bytes as base64 (RFC 4648, with padding).
std::string base64(std::string_view bytes);

// The sequence that puts a block of code page 437 text on the terminal's
// clipboard as UTF-8: each byte as its character, tabs and line feeds as
// themselves.
std::string clipboard_sequence(std::string_view cp437_block);

}  // namespace quill
