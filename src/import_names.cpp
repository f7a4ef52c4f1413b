/*
 * Looks up, replaces and removes entries that pair a given name with a text's ref; ImportedNames
 * keeps one index handle for its lifetime, while forget_imported_names opens and closes its own.
 */
#include "import_names.hpp"

#include <string>
#include <utility>
#include <vector>

namespace quill {

namespace {

// A file's name less its extension fits in 255 bytes.
constexpr int given_name_length = 255;
constexpr int imported_names_order = 4;

}  // namespace

ImportedNames::ImportedNames(RecordDatabase& dba) : dba_(dba) {
  if (dba_.has_index(imported_names_index)) index_ = dba_.open_index(imported_names_index);
}

// The database may already be closed when this object goes; the handle is then left alone.
ImportedNames::~ImportedNames() {
  if (index_ && dba_.is_open()) dba_.close_index(*index_);
}

std::optional<RecordRef> ImportedNames::made_by(std::string_view given) {
  if (!index_) return std::nullopt;
  return dba_.find_key(*index_, given);
}

void ImportedNames::remember(std::string_view given, RecordRef ref) {
  if (!index_)
    index_ = dba_.create_index(imported_names_index, given_name_length, imported_names_order);
  // Keeps one ref per name: a differing entry goes before the new one, an equal one costs no
  // write.
  if (const auto before = dba_.find_key(*index_, given)) {
    if (*before == ref) return;
    dba_.delete_key(*index_, given, *before);
  }
  dba_.insert_key(*index_, given, ref);
}

void forget_imported_names(RecordDatabase& dba, RecordRef ref) {
  if (!dba.has_index(imported_names_index)) return;
  const int index = dba.open_index(imported_names_index);
  // The index is keyed by name, so finding a ref means visiting every entry; matches are gathered
  // first, so nothing is deleted mid-visit.
  std::vector<std::string> keys;
  dba.visit_keys(index, [&](std::string_view key, std::int64_t entry_ref) {
    if (entry_ref == std::int64_t(ref)) keys.emplace_back(key);
  });
  for (const std::string& key : keys) dba.delete_key(index, key, ref);
  dba.close_index(index);
}

}  // namespace quill
