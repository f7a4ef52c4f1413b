// Helpers for the storage and store tests: the temporary folder, whole-file
// reads, and checks on the platform's fatal errors.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/base/fatal.hpp"
#include "support/temp_folder.hpp"

namespace quill::testing {

inline std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The number of the fatal error f raised, or 0 when it returned.
inline int error_of(const std::function<void()>& f, std::string* message = nullptr) {
  try {
    f();
  } catch (const PlatformError& e) {
    if (message != nullptr) *message = e.what();
    return e.code();
  }
  return 0;
}

}  // namespace quill::testing
