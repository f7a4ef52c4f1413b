// The runo.sys reader under arbitrary file contents: it either gives
// settings that keep its promises or stops with error 1030, and nothing it
// reads can make a drive letter or a tab width that the rest of the platform
// would trip over.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/base/fatal.hpp"
#include "platform/base/settings.hpp"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const quill::PlatformSettings settings = quill::parse_settings(text, "runo.sys");
    require(settings.tab_width >= 1 && settings.tab_width <= 32);
    for (const auto& [letter, folder] : settings.drives) {
      require(letter >= 'A' && letter <= 'Z');
      require(!folder.empty());
    }
    // The same text read twice gives the same settings.
    const quill::PlatformSettings again = quill::parse_settings(text, "runo.sys");
    require(again.tab_width == settings.tab_width && again.drives == settings.drives);
  } catch (const quill::PlatformError& e) {
    require(e.code() == quill::error::bad_settings);
    require(std::string(e.what()).find("runo.sys, line ") == 0);
  }
  return 0;
}
