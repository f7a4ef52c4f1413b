// A helper for the end-to-end tests: fills a note store, or prints a note.
//
//   note_store_tool add STORE NAME TEXT [NAME TEXT ...]
//   note_store_tool show STORE NAME      the text, byte for byte; status 1 when absent
//   note_store_tool unlink STORE NAME    deletes the note's text but leaves its
//                                        index entry, as damage would
//   note_store_tool dump STORE           every text in chain order, one line
//                                        each: the hex of each name that
//                                        refers to it, then the hex of the text
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <string_view>

#include "note_store.hpp"
#include "platform/base/fatal.hpp"
#include "platform/storage/record_db.hpp"

namespace {

std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out.empty() ? "-" : out;
}

// Two stores with the same dump hold the same names, the same texts byte for
// byte, in the same chain order.
void dump(quill::NoteStore& store) {
  std::multimap<quill::RecordRef, std::string> names;
  quill::IndexWalk walk = quill::walk_index(store);
  while (auto entry = walk.next()) names.emplace(entry->second, entry->first);
  if (auto records = store.dba.list_chain_records(quill::text_chain)) {
    while (auto record = records->next()) {
      const auto [first, last] = names.equal_range(record->ref);
      for (auto it = first; it != last; ++it) std::cout << hex(it->second) << ' ';
      std::cout << hex(record->text) << '\n';
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  const bool known = command == "add" || command == "show" || command == "unlink";
  if ((argc < 4 || !known) && !(argc == 3 && command == "dump")) {
    std::cerr << "usage: note_store_tool add STORE NAME TEXT [NAME TEXT ...]"
                 " | show STORE NAME | unlink STORE NAME | dump STORE\n";
    return 2;
  }
  try {
    quill::RecordDatabase dba;
    quill::NoteStore store{dba, quill::open_note_store(dba, argv[2])};
    int status = 0;
    if (command == "dump") {
      dump(store);
    } else if (command == "add") {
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
