// A list of short strings kept end to end in one block: the list of names a
// menu shows, which may hold a million of them, without an allocation per
// name. Strings are added at the end and read by position.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

class TextList {
 public:
  TextList() = default;

  void push_back(std::string_view text) {
    bytes_ += text;
    ends_.push_back(bytes_.size());
    if (text.size() > longest_) longest_ = text.size();
  }
  // Room for count strings of bytes in all, so that adding them moves
  // nothing.
  void reserve(std::size_t count, std::size_t bytes) {
    ends_.reserve(count);
    bytes_.reserve(bytes);
  }
  void clear() {
    bytes_.clear();
    ends_.clear();
    longest_ = 0;
  }

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](std::size_t n) const {
    const std::size_t from = n == 0 ? 0 : ends_[n - 1];
    return std::string_view(bytes_).substr(from, ends_[n] - from);
  }
  std::string_view back() const { return (*this)[size() - 1]; }
  // The length of the longest string, kept as they are added.
  std::size_t longest() const { return longest_; }

  std::vector<std::string> to_vector() const {
    std::vector<std::string> texts;
    texts.reserve(size());
    for (std::size_t n = 0; n < size(); ++n) texts.emplace_back((*this)[n]);
    return texts;
  }

 private:
  std::string bytes_;
  std::vector<std::size_t> ends_;
  std::size_t longest_ = 0;
};

}  // namespace quill
