/*
 * Moves integers, money and text between a token's raw value buffer and C++ types. The readers
 * answer zero or an empty view when the buffer holds too little, and the writers grow the buffer
 * before they store. No writer here assigns DataType or DataSize itself, so the caller keeps them
 * in step with the value, because TextValue and ZeroValue stop at DataSize.
 */
#include "engine/sql/expression_values.h"

#include <algorithm>
#include <string>

#include "engine/storage/bcd.h"
#include "engine/storage/engine_error.h"

namespace nuxtor::expression_values {

int64_t ReadIntegerValue(const TExpToken& token) {
  switch (token.DataType) {
    // The cast brings the sign back: the stored word 0xFFFF reads as -1 for a SmallInt and as
    // 65535 for a Word.
    case dtSmallInt: return static_cast<int16_t>(ReadWordValue(token));
    case dtWord: return ReadWordValue(token);
    case dtInteger: return ReadInt32Value(token);
    default: return ReadInt64Value(token);
  }
}

int64_t ReadMoneyValue(const TExpToken& token) {
  if (!Holds(token, static_cast<int32_t>(kBCDSize))) return 0;
  try {
    return TBCDToCurr(ReadTBCD(Bytes(token), 0));
  } catch (const ENUXTOREngineError&) {
    // A value no arithmetic produced (a clamped or damaged constant) counts as zero.
    return 0;
  }
}

void WriteIntegerValue(TExpToken& token, uint8_t type, int64_t value) {
  switch (type) {
    case dtSmallInt:
    case dtWord: WriteWordValue(token, static_cast<uint16_t>(value)); break;
    case dtInteger: WriteInt32Value(token, static_cast<int32_t>(value)); break;
    default: WriteInt64Value(token, value); break;
  }
}

void WriteMoneyValue(TExpToken& token, int64_t money, int32_t decimals) {
  Reserve(token, static_cast<int32_t>(kBCDSize));
  WriteTBCD(Bytes(token), 0, CurrToTBCD(money, std::clamp(decimals, 0, 32)));
}

std::string_view TextValue(const TExpToken& token) {
  // A negative data size counts as zero, and a size larger than the buffer is cut to the buffer.
  const int32_t limit = std::min(std::max(token.DataSize, 0), token.ValueBufferSize());
  const auto* text = reinterpret_cast<const char*>(token.Value());
  if (limit <= 0 || text == nullptr) return {};
  return std::string_view(text, strnlen(text, static_cast<size_t>(limit)));
}

void WriteTextValue(TExpToken& token, std::string_view text) {
  const auto* begin = reinterpret_cast<const char*>(token.Value());
  const bool own_bytes = begin != nullptr && text.data() >= begin && text.data() < begin + token.ValueBufferSize();
  if (own_bytes && token.ValueBufferSize() < static_cast<int32_t>(text.size()) + 1) {
    // Growing would move the bytes being copied.
    const std::string copy(text);
    // The copy lies outside the buffer, so the second call takes the plain path and recursion
    // stops there.
    WriteTextValue(token, copy);
    return;
  }
  Reserve(token, static_cast<int32_t>(text.size()) + 1);
  // Source and target may overlap when the text already lies in this buffer, so this has to be
  // memmove.
  if (!text.empty()) std::memmove(token.Value(), text.data(), text.size());
  token.Value()[text.size()] = 0;
}

void ZeroValue(TExpToken& token) {
  const int32_t count = std::min(std::max(token.DataSize, 0), token.ValueBufferSize());
  if (count > 0) std::memset(token.Value(), 0, static_cast<size_t>(count));
}

}  // namespace nuxtor::expression_values
