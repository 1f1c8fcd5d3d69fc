#pragma once
// The byte encoding of Tandro messages: little-endian integers, IEEE-754 32-bit floats and short
// texts (a u8 length, then the bytes). Reading never goes past the end of the buffer: a read that
// would sets the reader's failed flag and returns zeros, so a decoder checks ok() once at the end.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tandro {

class Writer {
 public:
  void u8(std::uint8_t v) { buf_.push_back(v); }
  void u16(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v));
    u8(static_cast<std::uint8_t>(v >> 8));
  }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
  }
  void f32(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, 4);
    u32(b);
  }
  // Texts longer than 255 bytes are cut (callers check lengths first; the reader checks again).
  void str(std::string_view s) {
    const std::size_t n = s.size() > 255 ? 255 : s.size();
    u8(static_cast<std::uint8_t>(n));
    bytes(s.data(), n);
  }
  void bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    buf_.insert(buf_.end(), b, b + n);
  }
  const std::vector<std::uint8_t>& data() const { return buf_; }
  std::vector<std::uint8_t>& data() { return buf_; }
  std::size_t size() const { return buf_.size(); }
  void clear() { buf_.clear(); }

 private:
  std::vector<std::uint8_t> buf_;
};

class Reader {
 public:
  Reader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  std::uint8_t u8() {
    if (!need(1)) return 0;
    return p_[at_++];
  }
  std::uint16_t u16() {
    const std::uint16_t lo = u8();
    return static_cast<std::uint16_t>(lo | (u8() << 8));
  }
  std::uint32_t u32() {
    const std::uint32_t lo = u16();
    return lo | (static_cast<std::uint32_t>(u16()) << 16);
  }
  float f32() {
    const std::uint32_t b = u32();
    float v;
    std::memcpy(&v, &b, 4);
    return v;
  }
  std::string str() {
    const std::size_t n = u8();
    if (!need(n)) return {};
    std::string s(reinterpret_cast<const char*>(p_ + at_), n);
    at_ += n;
    return s;
  }
  // A view of the next n bytes (empty and failed when fewer remain).
  const std::uint8_t* bytes(std::size_t n) {
    if (!need(n)) return nullptr;
    const std::uint8_t* b = p_ + at_;
    at_ += n;
    return b;
  }
  std::size_t remaining() const { return n_ - at_; }
  bool ok() const { return !failed_; }
  // Everything read, nothing left over, nothing past the end.
  bool done() const { return !failed_ && at_ == n_; }
  void fail() { failed_ = true; }

 private:
  bool need(std::size_t k) {
    if (failed_ || n_ - at_ < k) {
      failed_ = true;
      return false;
    }
    return true;
  }
  const std::uint8_t* p_;
  std::size_t n_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

}  // namespace tandro
