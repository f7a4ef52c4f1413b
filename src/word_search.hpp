// The SEARCH workflow and its token rules: a text splits into names,
// numbers and single other bytes; a word matches a token exactly, or fuzzily
// when they agree in exactly fuzzy_threshold(word) positions.
#pragma once

#include <optional>
#include <string_view>

#include "platform/storage/record_db.hpp"

namespace quill {

class Console;

struct Token {
  std::string_view token;
  std::string_view rest;
};

std::optional<Token> next_token(std::string_view text);
std::optional<std::string_view> match_token(std::string_view text, std::string_view word);
bool word_in_text(std::string_view text, std::string_view word);
int match_count(std::string_view word, std::string_view token);
int fuzzy_threshold(std::string_view word);
bool fuzzy_token_match(std::string_view word, std::string_view token);

void search_notes(Console& console, RecordDatabase& dba);

}  // namespace quill
