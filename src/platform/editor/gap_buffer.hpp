// The editor's text: a byte array with a movable gap at the place of the last
// edit, so that typing and deleting near the cursor cost the same whatever
// the size of the text. Reading never moves the gap.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

class GapBuffer {
 public:
  static constexpr std::size_t npos = std::string_view::npos;

  explicit GapBuffer(std::string_view text = {});

  std::size_t size() const { return bytes_.size() - (gap_end_ - gap_start_); }
  char at(std::size_t pos) const {
    return pos < gap_start_ ? bytes_[pos] : bytes_[pos + (gap_end_ - gap_start_)];
  }

  void insert(std::size_t pos, std::string_view text);
  void erase(std::size_t pos, std::size_t count);

  std::string substr(std::size_t pos, std::size_t count) const;
  std::string text() const { return substr(0, size()); }

  // The first position >= from holding c, or npos.
  std::size_t find_byte(std::size_t from, char c) const;
  // The last position < before holding c, or npos.
  std::size_t rfind_byte(std::size_t before, char c) const;
  // How many times c occurs in [from, to).
  std::size_t count_byte(std::size_t from, std::size_t to, char c) const;
  // The first occurrence of needle starting at or after from, or npos.
  std::size_t find(std::string_view needle, std::size_t from) const;
  // The same regardless of case: needle is in lower case (cp437::lower_case)
  // and matches its letters in either case.
  std::size_t find_any_case(std::string_view needle, std::size_t from) const;

  // Whether the gap lies inside the bytes (for invariant checks).
  bool consistent() const { return gap_start_ <= gap_end_ && gap_end_ <= bytes_.size(); }

 private:
  std::string_view front() const { return {bytes_.data(), gap_start_}; }
  std::string_view back() const { return {bytes_.data() + gap_end_, bytes_.size() - gap_end_}; }
  void move_gap(std::size_t pos);
  void reserve_gap(std::size_t needed);

  std::vector<char> bytes_;
  std::size_t gap_start_ = 0;
  std::size_t gap_end_ = 0;
};

}  // namespace quill
