// A text notation for keystrokes, for scripts and for showing keys:
// plain characters stand for themselves, named keys are written in angle
// brackets: <cr> <esc> <tab> <s-tab> <bs> <c-bs> <ins> <del> <c-del> <home>
// <end> <pgup> <pgdn> <up> <down> <left> <right>, with the prefixes c- (Ctrl),
// s- (Shift) and a- (Alt) where the PC has such a key (<c-left>, <s-f3>,
// <a-x>, <c-pgdn>); <f1> to <f12>; <c-a> to <c-z> for control characters;
// <lt> for "<"; <x82> for the byte 0x82; <0:133> for 0 followed by scan code 133.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys/keyboard.hpp"

namespace quill {

std::optional<KeyEvent> key_from_name(std::string_view name);  // name without brackets
std::string key_name(const KeyEvent& event);                   // "<c-left>", "a"
// Parses a whole script; an unknown name is a programming error and throws
// std::invalid_argument.
std::vector<KeyEvent> parse_keys(std::string_view keys);

}  // namespace quill
