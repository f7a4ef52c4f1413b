// A helper for the end-to-end tests: fills a note store, or prints a note.
//
//   note_store_tool add STORE NAME TEXT [NAME TEXT ...]
//   note_store_tool show STORE NAME      the text, byte for byte; status 1 when absent
//   note_store_tool unlink STORE NAME    deletes the note's text but leaves its
//                                        index entry, as damage would
#include <cstdio>
#include <iostream>
#include <string>

#include "note_store.hpp"
#include "platform/base/fatal.hpp"
#include "platform/storage/record_db.hpp"
#include "platform/base/process_policy.hpp"

int main(int argc, char** argv) {
  quill::install_process_policy();
  const std::string command = argc > 1 ? argv[1] : "";
  if (argc < 4 || (command != "add" && command != "show" && command != "unlink")) {
    std::cerr << "usage: note_store_tool add STORE NAME TEXT [NAME TEXT ...]"
                 " | show STORE NAME | unlink STORE NAME\n";
    return 2;
  }
  try {
    quill::RecordDatabase dba;
    quill::NoteStore store{dba, quill::open_note_store(dba, argv[2])};
    int status = 0;
    if (command == "add") {
      for (int i = 3; i + 1 < argc; i += 2) quill::add_note(store, argv[i], argv[i + 1]);
    } else if (const auto ref = quill::find_note(store, argv[3]); !ref) {
      status = 1;
    } else if (command == "unlink") {
      dba.delete_record(quill::text_chain, *ref);
      dba.flush_database();
    } else {
      const std::string text = quill::read_note_text(store, *ref);
      std::fwrite(text.data(), 1, text.size(), stdout);
    }
    quill::close_note_store(store);
    return status;
  } catch (const quill::PlatformError& e) {
    std::cerr << "note_store_tool: error " << e.code() << ": " << e.what() << "\n";
    return 1;
  }
}
