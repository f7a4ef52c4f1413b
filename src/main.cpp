// Program entry: reads the platform settings, attaches the terminal and runs
// the program; the one place where the program ends.
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/base/fatal.hpp"
#include "platform/base/settings.hpp"
#include "platform/storage/record_db.hpp"
#include "platform/terminal/terminal.hpp"
#include "runo.hpp"

namespace {

void print_help() {
  std::printf(
      "Usage: quillery\n"
      "       quillery --help | --version\n"
      "\n"
      "Quillery keeps named notes in one database and lets you write, find,\n"
      "search, export and delete them from a text-mode main menu.\n"
      "It takes no arguments; an optional file runo.sys in the current\n"
      "directory holds the platform settings. See quillery(1).\n");
}

void print_usage(const char* program) {
  std::fprintf(stderr,
               "%s: takes no arguments\n"
               "Usage: quillery\n"
               "       quillery --help | --version\n",
               program);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    print_help();
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("quillery %s\n", quill::program_version);
    return 0;
  }
  if (argc > 1) {
    print_usage("quillery");
    return 2;
  }

  quill::PlatformSettings settings;
  std::string database_path;
  try {
    settings = quill::read_settings_file(quill::settings_file_name);
    database_path = quill::locate_note_database(settings);
  } catch (const quill::PlatformError& e) {
    quill::report_platform_error(e.code(), e.what());
    return 1;
  }

  return quill::run_on_terminal(settings, [&](quill::Console& console) {
    quill::RecordDatabase dba;
    quill::start_program(console, dba, database_path);
  });
}
