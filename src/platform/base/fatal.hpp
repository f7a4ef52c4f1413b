// How the platform ends the program.
//
// A misuse of a service or a failure of the machine (a window off the screen,
// a damaged database, a full disk) is a PlatformError carrying its error
// number, raised through fatal_error. It ends the program in one of two
// places, both printing "quillery: error NNNN: message" and ending with
// status 1: run_on_terminal (platform/terminal) while the screens run, once
// it has restored the terminal and rescued the editor's unsaved text; main for
// everything before or without the screens (runo.sys, finding the database,
// the command line). Three kinds of code below them catch one and go on:
// RecordDatabase's destructor (a last commit that failed was rolled back, so
// the file is as at the last flush), the command line's checks and reads that report it
// as what they found (store_problems, a file that cannot be imported,
// --rescued without a database folder), and the command line's writes,
// which add where the refused text was kept and throw it again. A
// deliberate end (exit_program, the interruption exit) is a ProgramExit
// with its status.
#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace quill {

namespace error {
// Screen and window services.
inline constexpr int window_off_screen = 1000;  // or framed and under 3x3
inline constexpr int outside_window = 1001;
inline constexpr int no_such_window = 1005;
inline constexpr int bad_window_number = 1015;  // not 1..127
inline constexpr int too_many_windows = 1016;
inline constexpr int bad_place_window = 1017;
inline constexpr int nothing_to_close = 5101;
inline constexpr int string_too_long = 2008;
// Database and file services.
inline constexpr int cannot_open_database = 1020;
inline constexpr int not_a_database = 1021;
inline constexpr int no_such_index = 1022;
inline constexpr int bad_parameters = 1023;
inline constexpr int absent_entry = 1024;
inline constexpr int disk_full = 1025;
inline constexpr int io_error = 1026;
inline constexpr int cannot_create_file = 1027;
inline constexpr int database_in_use = 1028;
inline constexpr int damaged_reference = 1029;
inline constexpr int bad_settings = 1030;
inline constexpr int shell_failed = 1031;
}  // namespace error

// A NUL in the message is kept as the four characters "\x00": the message
// travels as a C string and would end there.
std::string message_without_nul(const std::string& message);

// How many PlatformErrors this process has raised, caught or not: a store
// that met one while it was open is not vouched for when it is closed.
inline std::atomic<std::uint64_t> platform_errors_raised{0};

class PlatformError : public std::runtime_error {
 public:
  PlatformError(int code, const std::string& message)
      : std::runtime_error(message_without_nul(message)), code_(code) {
    platform_errors_raised.fetch_add(1, std::memory_order_relaxed);
  }
  int code() const { return code_; }

 private:
  int code_;
};

// Thrown to end the program on purpose; main turns it into the exit status.
struct ProgramExit {
  int status = 0;
  std::string message;        // printed on standard error when not empty
  bool keep_unsaved = false;  // the editor's unsaved text is rescued first
};

// A scripted or redirected input has no more keys: the run is over.
struct InputExhausted {};

[[noreturn]] void fatal_error(int code, const std::string& message);
// Ends the program with status 0; a message is printed on standard error
// once the terminal is restored.
[[noreturn]] void exit_program(std::string message = {});

// What to do about a damaged database, said wherever one is found.
inline const std::string damaged_database_advice =
    "quillery --salvage DIR saves every note it can still read into DIR, or restore a backup "
    "of the database";

}  // namespace quill
