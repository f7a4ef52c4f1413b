// The SEARCH workflow: asks for a word and a search style, then walks the
// text of every note and opens the editor on each one that holds the word;
// Alt-X in that editor ends the search there.
// What a token is and when a word matches one: token_rules.hpp.
#pragma once

#include "platform/storage/record_db.hpp"

namespace quill {

class Console;
struct EditorMemory;

void search_notes(Console& console, RecordDatabase& dba, EditorMemory& editor);

}  // namespace quill
