/*
 * Converts between code page 437 bytes and Unicode, and folds case within the code page. Bytes
 * become glyphs by direct table lookup, and whole strings are built from those glyphs as UTF-8.
 * The other way, a sorted reverse table made from the same glyph tables is searched, then a short
 * list of look-alikes. The typed variant narrows that result so that a glyph cannot act as a
 * control key. Both derived tables are built on first use and only read afterwards.
 */
#include "platform/base/cp437.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace quill::cp437 {

namespace {

// The tables keep eight entries a row, as the code page is charted.
// clang-format off
// Glyphs of the bytes 0..31.
constexpr std::array<char32_t, 32> low_glyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr char32_t house = 0x2302;  // byte 127

// Glyphs of the bytes 128..255.
constexpr std::array<char32_t, 128> high_glyphs = {
    // 0x80
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 0x90
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    // 0xA0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    // 0xD0
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    // 0xF0
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

// Characters people type for a glyph that looks the same.
constexpr std::pair<char32_t, std::uint8_t> look_alikes[] = {
    {0x03B2, 0xE1},  // Greek beta for the sharp s
    {0x03BC, 0xE6},  // Greek mu for the micro sign
    {0x2126, 0xEA},  // ohm sign
    {0x2205, 0xED},  // empty set for phi
    {0x220A, 0xEE},  // small element of for epsilon
};

// The glyph tables turned round: (character, byte) pairs sorted by character, so that from_unicode
// can use a binary search.
struct Reverse {
  std::array<std::pair<char32_t, std::uint8_t>, 160> entries{};
  Reverse() {
    std::size_t n = 0;
    // Byte 0 is left out because its glyph is the blank, which belongs to byte 32.
    for (std::size_t i = 1; i < 32; ++i) entries[n++] = {low_glyphs[i], std::uint8_t(i)};
    entries[n++] = {house, 127};
    for (std::size_t i = 0; i < 128; ++i) entries[n++] = {high_glyphs[i], std::uint8_t(128 + i)};
    std::sort(entries.begin(), entries.begin() + long(n));
  }
  // Must agree with what the constructor fills in: bytes 1..31, byte 127 and bytes 128..255, 160
  // in all, the length of the array.
  std::size_t size() const { return 31 + 1 + 128; }
};

const Reverse& reverse_table() {
  static const Reverse table;
  return table;
}

// Expects a real character; from_code_point turns away surrogates and values above 0x10FFFF before
// calling. The arrow 0x2192, for one, takes the three-byte branch and becomes E2 86 92.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Upper-case letters above ASCII and their lower case.
constexpr std::pair<std::uint8_t, std::uint8_t> accented_pairs[] = {
    {0x80, 0x87},  // C cedilla
    {0x9A, 0x81},  // U diaeresis
    {0x90, 0x82},  // E acute
    {0x8E, 0x84},  // A diaeresis
    {0x8F, 0x86},  // A ring
    {0x92, 0x91},  // AE
    {0x99, 0x94},  // O diaeresis
    {0xA5, 0xA4},  // N tilde
};

struct CaseTable {
  std::array<std::uint8_t, 256> lower{};
  CaseTable() {
    // Every byte starts as its own lower case and the letters are then overwritten, so
    // is_upper_case need only ask whether the entry differs from the byte.
    for (std::size_t b = 0; b < 256; ++b) lower[b] = std::uint8_t(b);
    for (std::size_t b = 'A'; b <= 'Z'; ++b) lower[b] = std::uint8_t(b - 'A' + 'a');
    for (const auto& [upper, small] : accented_pairs) lower[upper] = small;
  }
};

const CaseTable& case_table() {
  static const CaseTable table;
  return table;
}

}  // namespace

std::uint8_t lower_case(std::uint8_t byte) { return case_table().lower[byte]; }

bool is_upper_case(std::uint8_t byte) { return case_table().lower[byte] != byte; }

char32_t to_unicode(std::uint8_t byte) {
  if (byte < 32) return low_glyphs[byte];
  // Has to come before the ASCII test below, which would return 127 unchanged.
  if (byte == 127) return house;
  if (byte < 128) return byte;
  return high_glyphs[byte - 128u];
}

std::optional<std::uint8_t> from_unicode(char32_t c) {
  // Printable ASCII skips the search. Control characters and 0x7F have no entry in the table, so
  // they get no byte here; from_typed_unicode passes them through itself.
  if (c >= 0x20 && c < 0x7F) return std::uint8_t(c);
  const auto& table = reverse_table();
  const auto end = table.entries.begin() + long(table.size());
  // Byte 0 sorts before any real entry for c, so the search lands on that entry if there is one:
  // 0x00E9 finds byte 0x82.
  const auto at =
      std::lower_bound(table.entries.begin(), end, std::pair<char32_t, std::uint8_t>{c, 0});
  if (at != end && at->first == c) return at->second;
  for (const auto& [alike, byte] : look_alikes)
    if (alike == c) return byte;
  return std::nullopt;
}

bool typed_symbol(std::uint8_t byte) {
  // Bytes from 128 up give false as well, which is why from_typed_unicode tests for them
  // separately.
  if (byte == 0 || (byte >= 32 && byte != 127)) return false;
  return byte != '\n' && byte != '\t' && byte != '\r' && byte != 27;
}

std::optional<std::uint8_t> from_typed_unicode(char32_t c) {
  if (c < 0x80) return std::uint8_t(c);
  const auto byte = from_unicode(c);
  // The glyph 0x263A gives byte 1 and is taken; 0x25D9 gives byte 10, a line feed, and is refused.
  if (byte && (*byte >= 0x80 || typed_symbol(*byte))) return byte;
  return std::nullopt;
}

void Cp437Text::note(char32_t c, std::string_view to) {
  // Counted before the checks below, so the total stays exact when the character is a repeat or
  // the examples are full.
  ++replaced;
  if (examples.size() >= most_examples) return;
  for (const Replacement& r : examples)
    if (r.from == c) return;
  examples.push_back({c, std::string(to)});
}

std::string examples_utf8(const std::vector<Replacement>& examples) {
  std::string out;
  for (const Replacement& r : examples) {
    if (!out.empty()) out += ' ';
    if (r.from == 0)
      out += "\\x00";
    else
      append_utf8(out, r.from);
    append_utf8(out, 0x2192);  // an arrow
    // The replacement is held in code page bytes, so it needs converting, unlike the character
    // before it.
    out += line_to_utf8(r.to);
  }
  return out;
}

Cp437Text from_code_point(char32_t c, bool keep_symbols) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {  // no character
    Cp437Text none;
    none.bytes = "?";
    // U+FFFD is recorded in place of c, which has no valid UTF-8 form for examples_utf8 to print.
    none.note(0xFFFD, "?");
    return none;
  }
  // Going through from_utf8 gives a single character the same replacements as running text.
  std::string utf8;
  append_utf8(utf8, c);
  return from_utf8(utf8, keep_symbols);
}

std::string to_utf8(std::string_view bytes) {
  std::string out;
  // Only a starting size: a glyph takes up to three bytes in UTF-8.
  out.reserve(bytes.size());
  for (const char b : bytes) {
    if (b == '\t' || b == '\n')
      out += b;
    else
      append_utf8(out, to_unicode(std::uint8_t(b)));
  }
  return out;
}

void append_line_utf8(std::string& out, std::string_view bytes) {
  // Runs of printable ASCII, most names, are their own UTF-8.
  std::size_t from = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = std::uint8_t(bytes[i]);
    // Printable bytes are only passed over here; the run from "from" up to i is copied in one
    // piece when another byte ends it. For "a", 0x82, "b" that copies "a", adds C3 A9 and moves
    // "from" to 2.
    if (b >= 0x20 && b < 0x7F) continue;
    out.append(bytes.data() + from, i - from);
    append_utf8(out, to_unicode(b));
    from = i + 1;
  }
  // The run still open at the end, "b" in that example; it is empty when the last byte was
  // converted.
  out.append(bytes.data() + from, bytes.size() - from);
}

std::string line_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_line_utf8(out, bytes);
  return out;
}

}  // namespace quill::cp437
