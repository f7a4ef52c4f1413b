// The note store opening a damaged or foreign database file: whatever the
// bytes of the file, opening it and reading everything in it (the name
// index and the list of distinct names, every chain and record, walks with
// and without a test, the statistics) and then saving a note
// either works or stops with a numbered platform error. No crash, no hang,
// no other kind of exception, and after a save that worked the note is there.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "note_store.hpp"
#include "platform/base/fatal.hpp"
#include "platform/storage/record_db.hpp"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

const std::string& database_path() {
  static const std::string folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  static const std::string path =
      folder + "/quillery-db-file-fuzz-" + std::to_string(::getpid()) + ".dat";
  return path;
}

void remove_database() {
  for (const char* suffix : {"", "-journal"}) ::unlink((database_path() + suffix).c_str());
}

void read_everything(quill::NoteStore& store) {
  quill::RecordDatabase& db = store.dba;
  for (const std::string& name : quill::collect_note_names(store)) {
    if (const auto ref = quill::find_note(store, name)) (void)quill::read_note_text(store, *ref);
  }
  (void)quill::collect_distinct_note_names(store);
  auto chains = db.list_chains();
  while (auto name = chains.next()) {
    if (auto records = db.list_chain_records(*name)) {
      while (auto record = records->next()) (void)db.read_record(record->ref);
    }
    // A walk with a test, as a search makes it.
    if (auto records = db.list_chain_records(
            *name, [](std::string_view text) { return text.size() % 3 == 0 ? 1 : 0; })) {
      while (auto record = records->next()) (void)record->passes;
    }
  }
  (void)db.check_index_invariant("ndx");
  (void)db.database_statistics();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  remove_database();
  if (std::FILE* f = std::fopen(database_path().c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  try {
    quill::RecordDatabase db;
    quill::NoteStore store{db, quill::open_note_store(db, database_path())};
    read_everything(store);
    const bool there_before = quill::find_note(store, "fuzz note").has_value();
    quill::add_note(store, "fuzz note", "text of the fuzz note");
    const auto ref = quill::find_note(store, "fuzz note");
    require(ref.has_value());
    if (!there_before) require(quill::read_note_text(store, *ref) == "text of the fuzz note");
    read_everything(store);
  } catch (const quill::PlatformError&) {
    // A damaged file ends the program with its number.
  }
  remove_database();
  return 0;
}
