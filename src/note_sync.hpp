// --sync DIR: the store and a git work tree kept the same both ways, and
// through the work tree's remote every other machine that syncs with it.
//
// One sync: (1) the notes changed in the store since the last sync are
// committed into DIR (files in the export-all format, a manifest in name
// order, deleted notes as removed files), with whatever was changed in DIR
// by hand; (2) when DIR has a remote, it is fetched and merged; (3) what
// came in is stored; (4) the result is pushed. The merge is our own, note
// by note, from the three texts of each (the last synced commit, this side,
// the other side): git's text merge is never used, so no conflict marker
// is ever stored. See docs/sync.md.
#pragma once

#include <iosfwd>
#include <string>

#include "note_store.hpp"

namespace quill {

// The commit the store was last synced to is kept in the store (a mark of
// its change log) and in DIR under this ref.
inline constexpr std::string_view synced_ref = "refs/quillery/synced";

// Syncs the store at store_path (made when missing) with the work tree
// folder. One line per note changed on either side and a summary on out;
// 0 when done, 1 with the reason on err when a step failed: the store and
// DIR are then as the step before left them, and the next sync goes on
// from there. Platform errors of the store are thrown as everywhere.
// history: how long the versions its writes keep are kept (runo.sys).
int sync_notes(const std::string& store_path, const std::string& folder,
               const HistoryLimits& history, std::ostream& out, std::ostream& err);

}  // namespace quill
