// A helper for the end-to-end tests: fills a note store, or prints a note.
//
//   note_store_tool add STORE NAME TEXT [NAME TEXT ...]
//   note_store_tool show STORE NAME      the text, byte for byte; status 1 when absent
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "note_store.hpp"
#include "platform/base/fatal.hpp"
#include "platform/storage/record_db.hpp"

int main(int argc, char** argv) {
  if (argc < 4 || (std::strcmp(argv[1], "add") != 0 && std::strcmp(argv[1], "show") != 0)) {
    std::cerr << "usage: note_store_tool add STORE NAME TEXT [NAME TEXT ...] | show STORE NAME\n";
    return 2;
  }
  try {
    quill::RecordDatabase dba;
    quill::NoteStore store{dba, quill::open_note_store(dba, argv[2])};
    int status = 0;
    if (std::strcmp(argv[1], "add") == 0) {
      for (int i = 3; i + 1 < argc; i += 2) quill::add_note(store, argv[i], argv[i + 1]);
    } else if (const auto ref = quill::find_note(store, argv[3])) {
      const std::string text = quill::read_note_text(store, *ref);
      std::fwrite(text.data(), 1, text.size(), stdout);
    } else {
      status = 1;
    }
    quill::close_note_store(store);
    return status;
  } catch (const quill::PlatformError& e) {
    std::cerr << "note_store_tool: error " << e.code() << ": " << e.what() << "\n";
    return 1;
  }
}
