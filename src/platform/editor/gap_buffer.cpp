/*
 * Stores text as two runs of bytes with unused space, the gap, between them. Positions given by
 * callers count text bytes only; front() and back() are the runs on either side. An edit first
 * brings the gap to its position, so insert fills the gap from its start and erase widens it at
 * its end. Searches read the two runs in place and add front().size() to whatever they find in the
 * second one.
 */
#include "platform/editor/gap_buffer.hpp"

#include <algorithm>
#include <cstring>

#include "platform/base/cp437.hpp"

namespace quill {

namespace {
constexpr std::size_t min_gap = 4096;
}

GapBuffer::GapBuffer(std::string_view text) {
  // The gap starts out before the whole text, so the first edit near the end moves nearly all
  // bytes once.
  bytes_.resize(text.size() + min_gap);
  std::copy(text.begin(), text.end(), bytes_.begin() + std::ptrdiff_t(min_gap));
  gap_start_ = 0;
  gap_end_ = min_gap;
}

void GapBuffer::move_gap(std::size_t pos) {
  if (pos < gap_start_) {
    const std::size_t n = gap_start_ - pos;
    // The bytes between pos and the gap go to the gap's far end. Source and target overlap when n
    // exceeds the gap's size, hence memmove.
    std::memmove(bytes_.data() + gap_end_ - n, bytes_.data() + pos, n);
    gap_start_ -= n;
    gap_end_ -= n;
  } else if (pos > gap_start_) {
    const std::size_t n = pos - gap_start_;
    std::memmove(bytes_.data() + gap_start_, bytes_.data() + gap_end_, n);
    gap_start_ += n;
    gap_end_ += n;
  }
}

// Grows the gap to at least `needed` bytes. The new gap is proportional to
// the text, so a long run of insertions reallocates only now and then.
void GapBuffer::reserve_gap(std::size_t needed) {
  const std::size_t gap = gap_end_ - gap_start_;
  if (gap >= needed) return;
  // A text of 80000 bytes that needs 10 more gets a gap of 10000; below 32768 bytes min_gap is the
  // larger share.
  const std::size_t new_gap = std::max({needed, min_gap, size() / 8});
  std::vector<char> grown(size() + new_gap);
  std::copy(bytes_.begin(), bytes_.begin() + std::ptrdiff_t(gap_start_), grown.begin());
  const std::size_t tail = bytes_.size() - gap_end_;
  std::copy(bytes_.end() - std::ptrdiff_t(tail), bytes_.end(), grown.end() - std::ptrdiff_t(tail));
  bytes_ = std::move(grown);
  // gap_start_ stays as it was, so a gap already moved into place is still there after growing.
  gap_end_ = gap_start_ + new_gap;
}

// text must not view this buffer's own bytes: they may be moved or freed before the copy. A pos
// past the end appends.
void GapBuffer::insert(std::size_t pos, std::string_view text) {
  if (text.empty()) return;
  pos = std::min(pos, size());
  move_gap(pos);
  reserve_gap(text.size());
  std::copy(text.begin(), text.end(), bytes_.begin() + std::ptrdiff_t(gap_start_));
  gap_start_ += text.size();
}

void GapBuffer::erase(std::size_t pos, std::size_t count) {
  pos = std::min(pos, size());
  // Comparing with size() - pos avoids the sum pos + count, which could overflow; npos as count
  // erases to the end.
  count = std::min(count, size() - pos);
  if (count == 0) return;
  move_gap(pos);
  // The erased bytes are not cleared, they just become part of the gap.
  gap_end_ += count;
}

std::string GapBuffer::substr(std::size_t pos, std::size_t count) const {
  pos = std::min(pos, size());
  count = std::min(count, size() - pos);
  std::string out;
  out.reserve(count);
  const std::string_view f = front(), b = back();
  if (pos < f.size()) out.append(f.substr(pos, count));
  if (out.size() < count) {
    // With 10 bytes in front, pos 8 and count 5, the first part gave 2 bytes, so the rest starts
    // at 8 + 2 - 10 = 0 in back.
    const std::size_t from = pos + out.size() - f.size();
    out.append(b.substr(from, count - out.size()));
  }
  return out;
}

std::size_t GapBuffer::find_byte(std::size_t from, char c) const {
  const std::string_view f = front(), b = back();
  if (from < f.size()) {
    const auto at = f.find(c, from);
    if (at != npos) return at;
    from = f.size();
  }
  const auto at = b.find(c, from - f.size());
  return at == npos ? npos : at + f.size();
}

std::size_t GapBuffer::rfind_byte(std::size_t before, char c) const {
  if (before == 0) return npos;
  before = std::min(before, size());
  const std::string_view f = front(), b = back();
  if (before > f.size()) {
    // The run after the gap is searched first, since any hit there lies later than all of front.
    const auto at = b.substr(0, before - f.size()).rfind(c);
    if (at != npos) return at + f.size();
    before = f.size();
  }
  return f.substr(0, before).rfind(c);
}

std::size_t GapBuffer::count_byte(std::size_t from, std::size_t to, char c) const {
  to = std::min(to, size());
  if (from >= to) return 0;
  const std::string_view f = front(), b = back();
  std::size_t n = 0;
  if (from < f.size()) {
    const std::string_view part = f.substr(from, std::min(to, f.size()) - from);
    n += std::size_t(std::count(part.begin(), part.end(), c));
  }
  if (to > f.size()) {
    const std::size_t lo = std::max(from, f.size()) - f.size();
    const std::string_view part = b.substr(lo, to - f.size() - lo);
    n += std::size_t(std::count(part.begin(), part.end(), c));
  }
  return n;
}

std::size_t GapBuffer::find(std::string_view needle, std::size_t from) const {
  if (needle.empty()) return from <= size() ? from : npos;
  // Past this check size() - from is at least the needle's length, so the subtraction cannot wrap.
  if (from >= size() || needle.size() > size() - from) return npos;
  const std::string_view f = front(), b = back();
  // Wholly before the gap.
  if (from < f.size()) {
    const auto at = f.find(needle, from);
    if (at != npos) return at;
  }
  // Straddling the gap: starts among the last needle.size()-1 bytes before it.
  const std::size_t span_lo =
      std::max(from, f.size() >= needle.size() - 1 ? f.size() - (needle.size() - 1) : 0);
  // With 10 bytes in front and a needle of 4, the starts 7, 8 and 9 are tried. They come after
  // every match wholly in front and before any in back, so the first hit is the earliest.
  for (std::size_t p = span_lo; p < f.size(); ++p) {
    if (p + needle.size() > size()) break;
    bool same = true;
    for (std::size_t i = 0; i < needle.size() && same; ++i) same = at(p + i) == needle[i];
    if (same) return p;
  }
  // Wholly after the gap.
  const std::size_t lo = std::max(from, f.size()) - f.size();
  const auto at = b.find(needle, lo);
  return at == npos ? npos : at + f.size();
}

std::size_t GapBuffer::find_any_case(std::string_view needle, std::size_t from) const {
  if (needle.empty()) return from <= size() ? from : npos;
  if (from >= size() || needle.size() > size() - from) return npos;
  const auto lower = [](char c) { return char(cp437::lower_case(std::uint8_t(c))); };
  const std::size_t last = size() - needle.size();
  // at() steps over the gap by itself, so a match across it needs no case of its own here.
  for (std::size_t p = from; p <= last; ++p) {
    if (lower(at(p)) != needle[0]) continue;
    std::size_t i = 1;
    while (i < needle.size() && lower(at(p + i)) == needle[i]) ++i;
    if (i == needle.size()) return p;
  }
  return npos;
}

}  // namespace quill
