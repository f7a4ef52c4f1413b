// UTF-8 into code page 437. The table of near equivalents is glibc's: iconv
// with //TRANSLIT, run under the C.UTF-8 locale so that the result does not
// depend on the user's locale (the plain C locale's table knows no accents).
// Composition comes from libunistring, so that a letter followed by a
// combining accent finds the accented letter of 437.
#include "platform/base/cp437.hpp"

#include <iconv.h>
#include <locale.h>
#include <uninorm.h>
#include <unistr.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

namespace quill::cp437 {

namespace {

// Where glibc's table gives something other than what a reader of the text
// expects.
constexpr std::pair<char32_t, std::string_view> preferred[] = {
    {0x2014, "-"},   // em dash (glibc: "--")
    {0x201E, "\""},  // low double quote (glibc: ",,")
};

// 437 has a no-break space (255), but it looks like a blank and is none:
// typed or pasted, words would run together in a search. Only text that came
// out of the program keeps it.
constexpr char32_t no_break_space = 0x00A0;

locale_t transliteration_locale() {
  static const locale_t locale = [] {
    for (const char* name : {"C.UTF-8", "C.utf8"})
      if (const locale_t l = newlocale(LC_CTYPE_MASK, name, locale_t(nullptr))) return l;
    return locale_t(nullptr);
  }();
  return locale;
}

// One conversion descriptor for one call of from_utf8, opened on first use.
class Transliterator {
 public:
  Transliterator() = default;
  Transliterator(const Transliterator&) = delete;
  Transliterator& operator=(const Transliterator&) = delete;
  ~Transliterator() {
    if (open_ && descriptor_ != iconv_t(-1)) iconv_close(descriptor_);
  }

  // The near equivalent of c in code page 437; "?" when there is none.
  const std::string& near_equivalent(char32_t c) {
    const auto [at, added] = seen_.try_emplace(c);
    if (added) at->second = convert(c);
    return at->second;
  }

 private:
  std::string convert(char32_t c) {
    if (!open_) {
      descriptor_ = iconv_open("CP437//TRANSLIT", "UTF-32LE");
      open_ = true;
    }
    if (descriptor_ == iconv_t(-1)) return "?";
    const char in_bytes[4] = {char(c & 0xFF), char((c >> 8) & 0xFF), char((c >> 16) & 0xFF),
                              char((c >> 24) & 0xFF)};
    char* in = const_cast<char*>(in_bytes);
    std::size_t in_left = sizeof in_bytes;
    char out_bytes[32];
    char* out = out_bytes;
    std::size_t out_left = sizeof out_bytes;

    const locale_t locale = transliteration_locale();
    const locale_t before = locale ? uselocale(locale) : locale_t(nullptr);
    iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
    const std::size_t result = iconv(descriptor_, &in, &in_left, &out, &out_left);
    if (locale) uselocale(before);

    if (result == std::size_t(-1) || in_left != 0) return "?";
    std::string equivalent(out_bytes, std::size_t(out - out_bytes));
    // glibc's table only ever gives printable characters; should a control
    // byte come out all the same, it is no equivalent.
    for (const char b : equivalent)
      if (static_cast<unsigned char>(b) < 0x20 || b == 0x7F) return "?";
    return equivalent;
  }

  bool open_ = false;
  iconv_t descriptor_ = iconv_t(-1);
  std::unordered_map<char32_t, std::string> seen_;
};

bool plain_ascii(std::string_view text) {
  for (const char b : text)
    if (b == 0 || static_cast<unsigned char>(b) >= 0x80) return false;
  return true;
}

// The valid UTF-8 of text, each byte that is not part of a character as "?".
std::string valid_utf8(std::string_view text, std::size_t& invalid) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    ucs4_t c;
    const int length = u8_mbtoucr(&c, bytes + i, text.size() - i);
    if (length <= 0) {
      out += '?';
      ++invalid;
      ++i;
      continue;
    }
    out.append(text.substr(i, std::size_t(length)));
    i += std::size_t(length);
  }
  return out;
}

// text in composed form; text itself should libunistring fail (no memory).
std::string composed(const std::string& text) {
  std::size_t length = 0;
  const std::unique_ptr<std::uint8_t, decltype(&std::free)> nfc(
      u8_normalize(UNINORM_NFC, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                   nullptr, &length),
      &std::free);
  if (!nfc) return text;
  return std::string(reinterpret_cast<const char*>(nfc.get()), length);
}

// The code page's bytes for text when each of its characters has one of its
// own; nothing when one needs more (a replacement, or composing first).
// Such a text is in composed form already: no character of the code page
// composes with the one after it unless that is a combining mark, and a
// combining mark has no byte.
std::optional<std::string> own_bytes(std::string_view text, bool keep_symbols) {
  std::string bytes;
  bytes.reserve(text.size());
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    if (data[i] < 0x80 && data[i] != 0) {
      bytes += char(data[i++]);
      continue;
    }
    ucs4_t c;
    i += std::size_t(u8_mbtouc_unsafe(&c, data + i, text.size() - i));
    if (c == 0 || (c == no_break_space && !keep_symbols)) return std::nullopt;
    for (const auto& [from, to] : preferred)
      if (from == c) return std::nullopt;
    const auto byte = keep_symbols ? from_unicode(c) : from_typed_unicode(c);
    if (!byte) return std::nullopt;
    bytes += char(*byte);
  }
  return bytes;
}

}  // namespace

Cp437Text from_utf8(std::string_view utf8, bool keep_symbols) {
  if (plain_ascii(utf8)) return {std::string(utf8), 0};

  Cp437Text result;
  std::string text = valid_utf8(utf8, result.not_utf8);
  result.replaced = result.not_utf8;
  if (auto bytes = own_bytes(text, keep_symbols)) {
    result.bytes = std::move(*bytes);
    return result;
  }
  text = composed(text);
  result.bytes.reserve(text.size());
  Transliterator transliterator;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    ucs4_t c;
    i += std::size_t(u8_mbtouc_unsafe(&c, bytes + i, text.size() - i));
    if (c == 0) {
      result.bytes += '?';
      result.note(0, "?");
      continue;
    }
    if (c < 0x80) {
      result.bytes += char(c);
      continue;
    }
    const std::string_view* chosen = nullptr;
    for (const auto& [from, to] : preferred)
      if (from == c) chosen = &to;
    static constexpr std::string_view blank = " ";
    if (c == no_break_space && !keep_symbols) chosen = &blank;
    if (!chosen) {
      const auto byte = keep_symbols ? from_unicode(c) : from_typed_unicode(c);
      if (byte) {
        result.bytes += char(*byte);
        continue;
      }
    }
    const std::string_view equivalent =
        chosen ? *chosen : std::string_view(transliterator.near_equivalent(c));
    result.bytes += equivalent;
    result.note(c, equivalent);
  }
  return result;
}

}  // namespace quill::cp437
