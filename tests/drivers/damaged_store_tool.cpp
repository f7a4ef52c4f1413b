// A helper for the end-to-end tests of damaged stores.
//
//   damaged_store_tool make STORE         the damage tests' store (see
//                                         support/damaged_store.hpp)
//   damaged_store_tool pages STORE        one page of each kind: KIND, a tab, PAGE
//   damaged_store_tool damage STORE PAGE  overwrites that page with garbage
//   damaged_store_tool unname STORE NAME  removes the note's index entry but
//                                         leaves its text, as damage would
#include <cstdlib>
#include <iostream>
#include <string>

#include "note_store.hpp"
#include "platform/base/fatal.hpp"
#include "platform/storage/record_db.hpp"
#include "support/damaged_store.hpp"

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  const bool three = command == "make" || command == "pages";
  const bool four = command == "damage" || command == "unname";
  if (!((three && argc == 3) || (four && argc == 4))) {
    std::cerr << "usage: damaged_store_tool make STORE | pages STORE | damage STORE PAGE"
                 " | unname STORE NAME\n";
    return 2;
  }
  const std::string path = argv[2];
  try {
    if (command == "make") {
      quill::testing::make_damage_store(path);
    } else if (command == "pages") {
      for (const auto& kind : quill::testing::page_kinds(path))
        std::cout << kind.what << '\t' << kind.page << '\n';
    } else if (command == "damage") {
      const std::string bytes = quill::testing::read_file_bytes(path);
      quill::testing::write_file_bytes(
          path, quill::testing::with_page_damaged(bytes, std::atoll(argv[3])));
    } else {
      quill::RecordDatabase dba;
      quill::NoteStore store{dba, quill::open_note_store(dba, path)};
      const auto ref = quill::find_note(store, argv[3]);
      if (!ref) return 1;
      dba.delete_key(store.note_index, argv[3], *ref);
      dba.flush_database();
      quill::close_note_store(store);
    }
    return 0;
  } catch (const quill::PlatformError& e) {
    std::cerr << "damaged_store_tool: error " << e.code() << ": " << e.what() << "\n";
    return 1;
  }
}
