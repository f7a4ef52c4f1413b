// The fixed screen layout of the program's menus and popups: the numbers of
// the windows they use and the attributes of those windows and menus. They
// never change during a run and nothing configures them. The editor's own
// windows and colours are the editor's (platform/editor); the program's file
// names are the application's (the help file in note_editing.hpp, the
// database in note_database.hpp, runo.sys in platform/base/settings.hpp).
#pragma once

namespace quill {

// Windows. 1, 20 and 28 stay open for the whole run, 83 until QUIT; a popup
// opens and closes window 81 within one call.
inline constexpr int main_window = 1;
inline constexpr int exit_window = 5;     // the blank screen QUIT leaves behind
inline constexpr int shadow_window = 20;  // moved behind whichever popup is open
inline constexpr int title_window = 28;
inline constexpr int popup_window = 81;   // the one popup: a menu or a prompt
inline constexpr int status_window = 83;  // the last screen row

// Attributes (high nibble background, low nibble foreground).
inline constexpr int main_window_attr = 0x70;  // black on light grey
inline constexpr int main_frame_attr = 0x71;
inline constexpr int shadow_attr = 0x00;
inline constexpr int menu_attr = 0x1E;          // yellow on blue: menus, prompt text
inline constexpr int prompt_frame_attr = 0x19;  // light blue on blue: prompt frame
inline constexpr int title_box_attr = 0x19;
inline constexpr int title_frame_attr = 0x1E;
inline constexpr int confirm_attr = 0x4E;  // yellow on red: delete confirmation
inline constexpr int status_attr = 0x0E;   // yellow on black
inline constexpr int border_colour = 9;    // light blue

// Every menu goes through centred_menu with at most this many rows.
inline constexpr int menu_rows = 20;

}  // namespace quill
