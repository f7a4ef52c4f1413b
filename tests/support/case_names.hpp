// Names for the cases of parameterised tests, so that the test log names a
// case one can find in its table: gtest takes letters, digits and '_' only,
// so a case's own words or data are spelt in those.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

namespace quill::test_cases {

// Letters and digits stay; a blank or '_' becomes '_'; the punctuation a
// table is likely to hold is spelt out ("don't" is "don_quote_t"); any other
// byte is its code ("_x09_" for a tab); runs of '_' shrink to one. The empty
// text is "empty". Two cases of one table that come out alike make gtest
// refuse the table at once, naming the name they share.
inline std::string case_name(std::string_view text) {
  if (text.empty()) return "empty";
  std::string name;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (std::isalnum(b) != 0 && b < 0x80) {
      name += c;
      continue;
    }
    switch (c) {
      case ' ':
      case '_': name += '_'; break;
      case '.': name += "_dot_"; break;
      case ',': name += "_comma_"; break;
      case ':': name += "_colon_"; break;
      case '\\': name += "_bs_"; break;
      case '/': name += "_slash_"; break;
      case '\'': name += "_quote_"; break;
      case '-': name += "_minus_"; break;
      case '+': name += "_plus_"; break;
      case '(': name += "_open_"; break;
      case ')': name += "_close_"; break;
      default: {
        char code[8];
        std::snprintf(code, sizeof code, "_x%02X_", b);
        name += code;
      }
    }
  }
  std::string shrunk;
  for (const char c : name)
    if (c != '_' || shrunk.empty() || shrunk.back() != '_') shrunk += c;
  return shrunk;
}

// The name generator for cases that carry their own `name`.
struct ByName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return case_name(info.param.name);
  }
};

// The name generator for cases that say what they do in `what`.
struct ByWhat {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return case_name(info.param.what);
  }
};

}  // namespace quill::test_cases
