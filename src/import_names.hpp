// Which notes the files of a plain folder made, so that the same folder
// imported again finds its own notes behind names that had to be stored
// otherwise than the files give them (cut to 20 bytes, or with characters
// the code page lacks). The index "imported_names" of the store leads from
// such a name as the file gave it (UTF-8, the file name less its
// extension) to the text its import made; the index is made by the first
// import that needs it. A deleted note takes its entries with it.
#pragma once

#include <optional>
#include <string_view>

#include "note_store.hpp"

namespace quill {

inline constexpr std::string_view imported_names_index = "imported_names";

class ImportedNames {
 public:
  explicit ImportedNames(RecordDatabase& dba);
  ImportedNames(const ImportedNames&) = delete;
  ImportedNames& operator=(const ImportedNames&) = delete;
  ~ImportedNames();

  // The text the file of that given name made, when one did.
  std::optional<RecordRef> made_by(std::string_view given);
  // Notes that the file of that given name made the text at ref, in place
  // of what it made before. Part of the caller's write.
  void remember(std::string_view given, RecordRef ref);

 private:
  RecordDatabase& dba_;
  std::optional<int> index_;
};

// Takes away every entry that leads to the text at ref (the note is being
// deleted), within the caller's write; nothing when there is no such index.
void forget_imported_names(RecordDatabase& dba, RecordRef ref);

}  // namespace quill
