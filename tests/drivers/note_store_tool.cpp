// A helper for the end-to-end tests: fills a note store, or prints a note.
//
//   note_store_tool add STORE NAME TEXT [NAME TEXT ...]
//   note_store_tool add-input STORE NAME  the text from standard input, of any
//                                        length (the command line's options
//                                        refuse what the editor cannot take)
//   note_store_tool show STORE NAME      the text, byte for byte; status 1 when absent
//   note_store_tool unlink STORE NAME    deletes the note's text but leaves its
//                                        index entry, as damage would
//   note_store_tool delete STORE NAME    deletes the note, name and text, as
//                                        the screens' delete does
//   note_store_tool dump STORE           every text in chain order, one line
//                                        each: the hex of each name that
//                                        refers to it, then the hex of the text
//   note_store_tool cut-short STORE      changes every text and ends in the middle
//                                        of the change, after part of it reached
//                                        the file: a journal to play back is left
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <string_view>

#include "note_store.hpp"
#include "platform/base/fatal.hpp"
#include "platform/base/process_policy.hpp"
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

// A cache this small spills the change into the file before any commit;
// the program then ends with the change under way, as if killed.
int cut_short(const char* path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 1;
  const char* change =
      "PRAGMA journal_mode = TRUNCATE; PRAGMA cache_size = 2; BEGIN;"
      "UPDATE records SET text = 'cut short';"
      "CREATE TABLE cut_short(x);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
      " INSERT INTO cut_short SELECT randomblob(4000) FROM n;";
  if (sqlite3_exec(db, change, nullptr, nullptr, nullptr) != SQLITE_OK) return 1;
  ::_exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  quill::install_process_policy();
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "cut-short" && argc == 3) return cut_short(argv[2]);
  const bool known =
      command == "add" || command == "add-input" || command == "show" || command == "unlink" ||
      command == "delete";
  if ((argc < 4 || !known) && !(argc == 3 && command == "dump")) {
    std::cerr << "usage: note_store_tool add STORE NAME TEXT [NAME TEXT ...]"
                 " | add-input STORE NAME | show STORE NAME | unlink STORE NAME | delete STORE NAME"
                 " | dump STORE"
                 " | cut-short STORE\n";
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
    } else if (command == "add-input") {
      std::string text;
      char buffer[1 << 16];
      while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0)
        text.append(buffer, std::size_t(std::cin.gcount()));
      quill::add_note(store, argv[3], text);
    } else if (const auto ref = quill::find_note(store, argv[3]); !ref) {
      status = 1;
    } else if (command == "delete") {
      quill::remove_note(store, argv[3]);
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
