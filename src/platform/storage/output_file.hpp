// DOS text output files: a file created or emptied for writing, or one of the
// devices prn, lpt1 (the printer, through lp), com1 (the first serial port),
// stdout and stderr (the program's standard output and error). Text goes out
// byte for byte. A destination that cannot be created is fatal error 1027
// with the path and the system's reason.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/settings.hpp"
#include "platform/base/text_sink.hpp"

namespace quill {

class OutputFile : public TextSink {
 public:
  // Files are found through the settings' drive folders; output to stdout
  // or stderr goes out with the terminal suspended.
  OutputFile(const PlatformSettings& settings, TerminalSuspender& terminal);
  ~OutputFile() override;
  // Creates the file, or empties an existing one; a file still open is
  // closed first.
  void open_output_file(std::string_view dos_path);
  // Text for a file or for the standard output or error goes through
  // convert before it is written; the printer and the serial port still get
  // the bytes as they are.
  void convert_text_with(std::function<std::string(std::string_view)> convert);
  void write(std::string_view bytes) override;
  // Everything written is out (for the printer: lp has finished).
  void close_file();
  bool is_open() const { return impl_ != nullptr; }

 private:
  struct Impl;
  const PlatformSettings& settings_;
  TerminalSuspender& terminal_;
  std::function<std::string(std::string_view)> convert_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quill
