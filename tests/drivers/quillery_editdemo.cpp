// A small program that runs the full-screen editor on the real terminal for
// the end-to-end tests: the main window, edit_text over a file's text, and
// the result written to a file when the editor returns.
//
//   quillery_editdemo OUT [IN] [--view] [--plain] [--help-file NAME]
//
// OUT receives "status N\nend_pos N\n" followed by the new text. IN gives the
// text to start from (none: empty). --view opens it view only, --plain
// without wrapping. The tab width comes from runo.sys in the current folder.
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/process_policy.hpp"
#include "platform/base/settings.hpp"
#include "platform/editor/edit_text.hpp"
#include "platform/screen/console.hpp"
#include "platform/terminal/terminal.hpp"

int main(int argc, char** argv) {
  quill::install_process_policy();
  std::string out_path, in_path;
  quill::EditRequest request;
  request.header2 = "demo";
  request.help_file = "RUNO.HLP";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--view")
      request.edit_mode = 0;
    else if (arg == "--plain")
      request.text_mode = 0;
    else if (arg == "--help-file" && i + 1 < argc)
      request.help_file = argv[++i];
    else if (out_path.empty())
      out_path = arg;
    else
      in_path = arg;
  }
  if (out_path.empty()) return 2;
  if (!in_path.empty()) {
    std::ifstream in(in_path, std::ios::binary);
    request.text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const quill::PlatformSettings settings = quill::read_settings_file("runo.sys");
  quill::EditResult result;
  const int status = quill::run_on_terminal(settings, [&](quill::Console& console) {
    // As in the program, Ctrl-C is a key (the editor's copy), not a break.
    console.set_break_checking(false);
    console.screen().open_window(1, 0x70, 0x71, "", 0, 0, 24, 80);
    result = quill::edit_text(console, request);
  });
  std::ofstream out(out_path, std::ios::binary);
  out << "status " << result.status << "\nend_pos " << result.end_pos << "\n" << result.new_text;
  return status;
}
