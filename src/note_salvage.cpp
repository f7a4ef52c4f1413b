#include "note_salvage.hpp"

#include <map>
#include <ostream>
#include <set>
#include <vector>

#include "note_export_all.hpp"
#include "note_store.hpp"
#include "platform/base/cp437.hpp"
#include "platform/base/visible_text.hpp"
#include "platform/storage/record_salvage.hpp"

namespace quill {

namespace {

// The copy of the damaged file read page by page, hidden in the folder.
constexpr std::string_view salvage_copy_name = ".quillery-salvage-copy.dat";

std::string what_to_do() { return "restore a backup of the database if there is one"; }

}  // namespace

int salvage_store(const std::string& store_path, const std::string& folder, std::ostream& out) {
  std::string why;
  const auto damaged = DamagedDatabase::open(store_path, why);
  if (!damaged) {
    out << "nothing could be read from " << visible_text(store_path) << " (" << why
        << "); nothing was saved: " << what_to_do() << "\n";
    return 1;
  }
  NoteFolderWriter writer(folder);
  const std::vector<SalvageEntry> entries = damaged->entries(name_index);
  std::map<RecordRef, std::vector<std::string>> names_of;
  std::set<std::string> names;
  for (const SalvageEntry& entry : entries) {
    names_of[entry.ref].push_back(entry.key);
    names.insert(entry.key);
  }
  std::vector<SalvageRecord> records = damaged->records();
  // Past a damaged inner page of the records table, only a look at every
  // page finds the records beneath it; a file the walk read whole needs
  // none. The copy that takes stays in the folder until the end.
  const std::string scratch = folder + "/" + std::string(salvage_copy_name);
  if (!damaged->problems().empty()) damaged->add_records_from_every_page(scratch, records);
  // Texts whose cells or overflow pages SQLite's check finds damaged read
  // back, but maybe not as they were.
  const std::vector<std::string> findings = damaged->check();
  const std::set<RecordRef> doubtful = damaged->records_in_findings(findings, scratch);

  std::size_t saved = 0, lost = 0, unnamed = 0;
  std::set<RecordRef> known;
  for (const SalvageRecord& record : records) {
    known.insert(record.ref);
    const auto named = names_of.find(record.ref);
    const std::optional<std::string> text = damaged->read_text(record.ref);
    if (!text) {
      ++lost;
      out << "lost: the text of record " << record.ref;
      if (named != names_of.end())
        for (const std::string& name : named->second) out << " " << quoted_name(name);
      out << " could not be read\n";
      continue;
    }
    if (named == names_of.end()) {
      // A name the index does not hold and a file not given out yet.
      std::string name, file;
      do {
        name = "unnamed-" + std::to_string(++unnamed);
        file = name + ".txt";
      } while (names.contains(name) || writer.taken(file));
      names.insert(name);
      writer.add(file, name, *text);
      ++saved;
      out << "saved the text of record " << record.ref << ", which has no name, as " << file
          << "\n";
      if (doubtful.contains(record.ref))
        out << "doubtful: record " << record.ref
            << ": SQLite finds its pages damaged, so its text may have come back wrong\n";
      continue;
    }
    for (const std::string& name : named->second) {
      const std::string file = writer.file_for(cp437::line_to_utf8(name));
      writer.add(file, name, *text);
      ++saved;
      out << "saved " << quoted_name(name) << " as " << visible_text(file) << "\n";
      if (doubtful.contains(record.ref))
        out << "doubtful: " << quoted_name(name) << " (record " << record.ref
            << "): SQLite finds its pages damaged, so its text may have come back wrong\n";
    }
  }
  for (const SalvageEntry& entry : entries) {
    if (known.contains(entry.ref)) continue;
    ++lost;
    out << "lost: " << quoted_name(entry.key) << " names record " << entry.ref
        << ", which could not be found\n";
  }
  for (const std::string& problem : damaged->problems()) out << "passed over: " << problem << "\n";
  for (const std::string& finding : findings) out << "SQLite: " << visible_text(finding) << "\n";
  writer.finish();

  out << saved << (saved == 1 ? " note" : " notes") << " saved to " << visible_text(folder);
  if (lost > 0) out << "; " << lost << (lost == 1 ? " text" : " texts") << " could not be read";
  out << "\n";
  const bool whole = lost == 0 && damaged->problems().empty() && findings.empty();
  if (!whole)
    out << "The damage may also have reached texts that read as whole; " << what_to_do()
        << ". With the damaged database moved away, quillery --import-all "
        << visible_text(folder) << " brings the saved notes into a new one.\n";
  return whole ? 0 : 1;
}

}  // namespace quill
