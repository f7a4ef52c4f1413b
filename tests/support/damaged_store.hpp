// A store for damage tests, and the pages to damage in it: enough notes for
// every table and index to have inner pages, three texts long enough for
// overflow pages (two of them deleted again, so that the file has a free
// list), and one page of each kind as SQLite's page statistics tell them.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "note_store.hpp"
#include "platform/storage/record_db.hpp"

namespace quill::testing {

inline std::string read_file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string damage_note_name(int i) { return "note " + std::to_string(i); }

// The notes go in with one flush, which makes the same file as one flush
// per note, only faster.
inline void make_damage_store(const std::string& path) {
  RecordDatabase db;
  NoteStore store{db, open_note_store(db, path)};
  const auto put = [&](const std::string& name, const std::string& text) {
    db.insert_key(store.note_index, name, db.append_to_chain(text_chain, text));
  };
  for (int i = 0; i < 2500; ++i)
    put(damage_note_name(i), "text of note " + std::to_string(i) + std::string(90, '.'));
  for (const char* name : {"long a", "long b", "long c"}) put(name, std::string(80000, name[5]));
  db.flush_database();
  remove_note(store, "long a");
  remove_note(store, "long c");
  close_note_store(store);
}

struct PageKind {
  std::string what;  // "TABLE-OR-INDEX PAGETYPE", or "free list trunk"
  std::int64_t page = 0;
};

// The last page of each kind, and the first trunk page of the free list.
inline std::vector<PageKind> page_kinds(const std::string& path) {
  std::vector<PageKind> kinds;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return kinds;
  }
  sqlite3_stmt* query = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT name || ' ' || pagetype, max(pageno) FROM dbstat"
                         " WHERE pageno > 1 GROUP BY name, pagetype ORDER BY 1",
                         -1, &query, nullptr) == SQLITE_OK) {
    while (sqlite3_step(query) == SQLITE_ROW)
      kinds.push_back({reinterpret_cast<const char*>(sqlite3_column_text(query, 0)),
                       sqlite3_column_int64(query, 1)});
  }
  sqlite3_finalize(query);
  sqlite3_close(db);
  const std::string header = read_file_bytes(path).substr(0, 100);
  std::int64_t trunk = 0;
  for (int i = 32; i < 36; ++i) trunk = (trunk << 8) | std::uint8_t(header[std::size_t(i)]);
  if (trunk != 0) kinds.push_back({"free list trunk", trunk});
  return kinds;
}

inline std::int64_t page_size_of(const std::string& bytes) {
  const std::int64_t size = (std::uint8_t(bytes[16]) << 8) | std::uint8_t(bytes[17]);
  return size == 1 ? 65536 : size;
}

// The same bytes every run, none of them the page's own.
inline std::string garbage(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 0x51ed270b;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    c = char(state >> 24);
  }
  return bytes;
}

// The file's bytes with one page overwritten by garbage.
inline std::string with_page_damaged(std::string bytes, std::int64_t page) {
  const std::int64_t size = page_size_of(bytes);
  bytes.replace(std::size_t((page - 1) * size), std::size_t(size), garbage(std::size_t(size)));
  return bytes;
}

}  // namespace quill::testing
