// A corpus of real text: the documentation this machine already holds
// (plain and gzipped files under /usr/share/doc, the licence texts under
// /usr/share/common-licenses) and manual pages rendered as plain text, cut
// at line ends into notes of 100 bytes to 20 KB. The files are taken in
// sorted order and the cuts drawn from a seeded stream, so the same machine
// gives the same corpus every time; another machine, with other packages,
// gives other texts. When the texts run out the cutting starts over from the
// first, so any number of notes can be made.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "corpus.hpp"

namespace quill::bench {

class RealTextCorpus {
 public:
  static constexpr std::size_t smallest_note = 100, largest_note = 20000;
  // Manual pages are slow to render (a tenth of a second each); this many
  // are rendered, on all cores.
  static constexpr std::size_t manual_pages = 3000;

  explicit RealTextCorpus(std::uint64_t seed) : random_(seed) {
    std::vector<std::string> files = text_files("/usr/share/doc");
    for (auto& f : text_files("/usr/share/common-licenses")) files.push_back(std::move(f));
    for (const auto& path : files) add_source(read_text_file(path));
    for (auto& page : rendered_manual_pages()) add_source(std::move(page));
  }

  bool empty() const { return texts_.empty(); }
  std::uint64_t source_bytes() const { return source_bytes_; }
  std::size_t source_count() const { return texts_.size(); }

  // The next note: a piece of the sources from a line start to a line end
  // (or the end of a source), its length drawn between the bounds with a
  // chance falling as the length grows (uniform in its logarithm).
  std::string text() {
    const double low = std::log(double(smallest_note)), high = std::log(double(largest_note));
    const double unit = double(random_.below(1u << 30)) / double(1u << 30);
    const auto wanted = std::size_t(std::exp(low + (high - low) * unit));
    std::string out;
    while (out.size() < wanted) {
      const std::string& source = texts_[source_];
      if (at_ >= source.size()) {
        next_source();
        if (out.size() >= smallest_note) break;  // a note ends with its source
        continue;
      }
      const std::size_t room = std::min(wanted - out.size(), largest_note - out.size());
      std::size_t end = std::min(source.size(), at_ + room);
      // Up to the end of the line the piece reaches into, within the bound.
      if (end < source.size()) {
        const std::size_t line_end = source.find('\n', end);
        const std::size_t limit = at_ + (largest_note - out.size());
        if (line_end != std::string::npos && line_end < limit)
          end = line_end + 1;
        else if (const std::size_t back = source.rfind('\n', end); back != std::string::npos &&
                                                                   back >= at_)
          end = back + 1;
      }
      out.append(source, at_, end - at_);
      at_ = end;
      if (at_ >= source.size()) next_source();
    }
    if (out.empty() || out.back() != '\n') out += '\n';
    return out;
  }

 private:
  void next_source() {
    at_ = 0;
    source_ = (source_ + 1) % texts_.size();
  }

  // Text only: no NUL byte, and few control bytes other than white space
  // (which leaves out pictures, fonts and other binary files).
  static bool looks_like_text(std::string_view bytes) {
    if (bytes.size() < smallest_note) return false;
    std::size_t odd = 0;
    for (const unsigned char c : bytes) {
      if (c == 0) return false;
      if (c < 32 && c != '\n' && c != '\t' && c != '\r' && c != '\f') ++odd;
    }
    return odd * 100 < bytes.size();
  }

  void add_source(std::string text) {
    if (!looks_like_text(text)) return;
    source_bytes_ += text.size();
    texts_.push_back(std::move(text));
  }

  // Regular files, not links (a package's link to another's file would
  // give the same text twice), in sorted order.
  static std::vector<std::string> text_files(const char* folder) {
    std::vector<std::string> files;
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
      if (it->is_symlink(error) || !it->is_regular_file(error)) continue;
      files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  static std::string command_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[65536];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
      ::pclose(pipe);
    }
    return out;
  }

  static std::string quoted(const std::string& path) {
    std::string out = "'";
    for (const char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }

  static std::string read_text_file(const std::string& path) {
    if (path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0)
      return command_output("gzip -dc " + quoted(path) + " 2>/dev/null");
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // English manual pages of sections 1 to 8, rendered 80 columns wide as
  // plain text, in sorted order of their files.
  static std::vector<std::string> rendered_manual_pages() {
    std::vector<std::string> pages;
    for (char section = '1'; section <= '8'; ++section) {
      const std::string folder = std::string("/usr/share/man/man") + section;
      struct stat st {};
      if (::stat(folder.c_str(), &st) != 0) continue;
      for (auto& f : text_files(folder.c_str())) pages.push_back(std::move(f));
    }
    // Taken evenly across the sorted list, so every section has its share.
    std::vector<std::string> chosen;
    const std::size_t step = std::max<std::size_t>(1, pages.size() / manual_pages);
    for (std::size_t i = 0; i < pages.size() && chosen.size() < manual_pages; i += step)
      chosen.push_back(pages[i]);
    std::vector<std::string> rendered(chosen.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < cores; ++t)
      threads.emplace_back([&] {
        for (std::size_t i; (i = next++) < chosen.size();)
          rendered[i] = command_output("MANWIDTH=80 man -l -P cat " + quoted(chosen[i]) +
                                       " 2>/dev/null");
      });
    for (auto& thread : threads) thread.join();
    return rendered;
  }

  CorpusRandom random_;
  std::vector<std::string> texts_;
  std::uint64_t source_bytes_ = 0;
  std::size_t source_ = 0, at_ = 0;
};

}  // namespace quill::bench
