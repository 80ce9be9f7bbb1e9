// ShortString<N>: a text of at most N characters, the in-memory form of the
// length-prefixed single-byte fields of records ("short text, max N"). A
// longer text is cut to N characters when assigned, as the stored field can
// hold no more. The text itself is UTF-8; one character is one code point,
// which is one byte once encoded as Windows-1252.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/text_codec.h"

template <std::size_t N>
class ShortString {
  static_assert(N >= 1 && N <= 255, "a short text holds 1 to 255 characters");

 public:
  static constexpr std::size_t kCapacity = N;

  ShortString() = default;
  ShortString(std::string_view text) : text_(Cut(text)) {}
  ShortString(const std::string& text) : text_(Cut(text)) {}
  ShortString(const char* text) : text_(Cut(text)) {}

  ShortString& operator=(std::string_view text) {
    text_ = Cut(text);
    return *this;
  }
  ShortString& operator=(const std::string& text) { return *this = std::string_view(text); }
  ShortString& operator=(const char* text) { return *this = std::string_view(text); }

  const std::string& str() const { return text_; }
  operator const std::string&() const { return text_; }
  operator std::string_view() const { return text_; }
  bool empty() const { return text_.empty(); }
  const char* c_str() const { return text_.c_str(); }

  friend bool operator==(const ShortString& a, const ShortString& b) { return a.text_ == b.text_; }
  friend bool operator==(const ShortString& a, std::string_view b) { return a.text_ == b; }
  friend bool operator==(const ShortString& a, const std::string& b) { return a.text_ == b; }
  friend bool operator==(const ShortString& a, const char* b) { return a.text_ == b; }

 private:
  static std::string Cut(std::string_view text) { return Utf8Left(text, N); }

  std::string text_;
};

using Str40 = ShortString<40>;
