// Writes the benchmark corpus: a note store with N notes, and the same texts
// one after another in a plain file for the command-line tools.
//
//   make_corpus --notes N --store PATH [--text PATH] [--seed S] [--corpus generated|real]
//
// --corpus real cuts the notes' texts from the documentation and manual
// pages this machine holds (real_text.hpp) instead of generating them; the
// names are the generated corpus's either way.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "corpus.hpp"
#include "real_text.hpp"
#include "note_store.hpp"
#include "platform/base/fatal.hpp"
#include "platform/storage/record_db.hpp"

namespace {

[[noreturn]] void usage() {
  std::cerr << "usage: make_corpus --notes N --store PATH [--text PATH] [--seed S]"
               " [--corpus generated|real]\n";
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  long notes = 100000;
  std::string store_path, text_path, kind = "generated";
  std::uint64_t seed = quill::bench::CorpusGenerator::default_seed;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) usage();
    const std::string value = argv[++i];
    if (arg == "--notes")
      notes = std::atol(value.c_str());
    else if (arg == "--store")
      store_path = value;
    else if (arg == "--text")
      text_path = value;
    else if (arg == "--corpus")
      kind = value;
    else if (arg == "--seed")
      seed = std::strtoull(value.c_str(), nullptr, 10);
    else
      usage();
  }
  if (store_path.empty() || notes < 0 || (kind != "generated" && kind != "real")) usage();
  if (quill::RecordDatabase::file_exists(store_path)) {
    std::cerr << "make_corpus: " << store_path << " exists already\n";
    return 1;
  }
  try {
    const auto started = std::chrono::steady_clock::now();
    quill::RecordDatabase dba;
    const int index = quill::open_note_store(dba, store_path);
    std::ofstream text_file;
    if (!text_path.empty()) text_file.open(text_path, std::ios::binary | std::ios::trunc);
    quill::bench::CorpusGenerator corpus(seed);
    std::unique_ptr<quill::bench::RealTextCorpus> real;
    if (kind == "real") {
      real = std::make_unique<quill::bench::RealTextCorpus>(seed);
      if (real->empty()) {
        std::cerr << "make_corpus: no documentation text found on this machine\n";
        return 1;
      }
      std::printf("real text: %zu sources, %.1f MB\n", real->source_count(),
                  double(real->source_bytes()) / 1e6);
    }
    std::uint64_t bytes = 0;
    // The same records and index entries add_note writes, committed in
    // batches instead of one durable commit per note.
    for (long n = 0; n < notes; ++n) {
      const std::string text = real ? real->text() : corpus.text();
      const quill::RecordRef ref = dba.append_to_chain(quill::text_chain, text);
      dba.insert_key(index, corpus.name(std::uint32_t(n)), ref);
      if (text_file.is_open()) text_file << text << '\n';
      bytes += text.size();
      if (n % 5000 == 4999) dba.flush_database();
    }
    dba.flush_database();
    if (text_file.is_open() && !text_file.flush()) {
      std::cerr << "make_corpus: cannot write " << text_path << "\n";
      return 1;
    }
    quill::NoteStore store{dba, index};
    quill::close_note_store(store);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%ld notes, %.1f MB of text, written in %.1f s\n", notes, double(bytes) / 1e6,
                seconds);
  } catch (const quill::PlatformError& e) {
    std::cerr << "make_corpus: platform error " << e.code() << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
