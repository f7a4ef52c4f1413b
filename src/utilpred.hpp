// Dialog helpers: the centred menu every menu goes through, the title box,
// the prompt-box shadow, and list operations on note names.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/text_list.hpp"

namespace quill {

class Console;

std::optional<int> centred_menu(Console& console, int max_rows, int attr, int frame_attr,
                                const std::vector<std::string>& items, const std::string& title);
std::optional<int> centred_menu(Console& console, int max_rows, int attr, int frame_attr,
                                const TextList& items, const std::string& title);
void show_title_screen(Console& console);
// The shadow of the prompt box: window 20 brought to the front at 11,11 3x61.
void place_prompt_shadow(Console& console);
// The prompt box: the shadow, then line_input at 10,10, width 58, 30/25.
std::optional<std::string> prompt_box(Console& console, const std::string& prompt);
// A message in window 81, centred with its shadow, until the user presses a
// key (a paste is no key here); the window current before is current again
// after. The status line asks for the key and is left so.
void message_box(Console& console, const std::string& title, const std::vector<std::string>& lines);

std::optional<std::string> nth_item(int index, const std::vector<std::string>& items);
std::optional<std::string> nth_item(int index, const TextList& items);
bool contains_string(const std::vector<std::string>& items, const std::string& text);
std::vector<std::string> remove_duplicates(const std::vector<std::string>& items);
// The same, taking the list over: the strings are moved, not copied.
std::vector<std::string> remove_duplicates(std::vector<std::string>&& items);

}  // namespace quill
