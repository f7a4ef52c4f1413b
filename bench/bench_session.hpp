// What the benchmarks share: the corpus files named by the environment, the
// program's windows on a headless screen, and peak memory of a process.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/screen/screen.hpp"
#include "tools/status.hpp"

namespace quill::bench {

// QUILLERY_BENCH_STORE: the corpus store; QUILLERY_BENCH_TEXT: its texts in
// one plain file. Empty when unset.
inline std::string corpus_store_path() {
  const char* path = std::getenv("QUILLERY_BENCH_STORE");
  return path ? path : "";
}
inline std::string corpus_text_path() {
  const char* path = std::getenv("QUILLERY_BENCH_TEXT");
  return path ? path : "";
}

// The windows the running program always has: status line, shadow window
// and main window, the main window current.
inline void open_program_windows(Screen& screen) {
  show_status_line(screen, 14, " Use cursor keys and <Enter>");
  screen.open_window(20, 0, 0, "", 10, 10, 1, 1);
  screen.open_window_styled(1, 0x70, 0x71, "", 0, 0, 24, 80, true, title_centred, double_frame);
}

// Peak resident memory of a process in KB, from /proc (VmHWM); -1 when
// unreadable.
inline long peak_rss_kb(const std::string& pid = "self") {
  std::ifstream status("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

}  // namespace quill::bench
