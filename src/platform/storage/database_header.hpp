// A look at the first bytes of a would-be database file before SQLite is let
// near it. SQLite reports a foreign file only at the first statement and may
// write to a file it accepts, so a file that is not one of ours is recognised
// here, from its header alone, and left untouched.
//
// The header of an SQLite file (big-endian fields): bytes 0..15 the text
// "SQLite format 3" and a NUL; 16..17 the page size (1 means 65536); 18 and
// 19 the write and read format versions (1 rollback journal, 2 write-ahead
// log); 24..27 the change counter; 28..31 the page count, valid when bytes
// 92..95 repeat the change counter; 60..63 the user version (our schema
// version); 68..71 the application id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quill {

inline constexpr std::uint32_t quillery_application_id = 0x51554C4C;  // "QULL"
inline constexpr std::uint32_t quillery_schema_version = 1;

// Why the file at path cannot be one of our databases, or nothing when its
// header looks right. Does not look at an empty file.
std::optional<std::string> foreign_file_reason(const std::string& path);

// The same judgement on header bytes already read and the file's size.
std::optional<std::string> header_problem(const std::string& header, std::uint64_t file_size);

}  // namespace quill
