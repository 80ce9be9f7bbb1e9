/*
 * Holds one node of an expression tree together with its value bytes, and hands that value to
 * custom functions in parameter form. DataSize states how long the value is while FValue is the
 * storage behind it, and the buffer may be larger than DataSize. The tree links are plain pointers
 * that are copied and replaced here but never freed. For a parameter, type, subtype, size and data
 * all follow one decision, so they must be read together.
 */
#include "engine/sql/exp_token.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/os_layer.h"

namespace nuxtor {

namespace {

// A BLOB handed to a custom function: its length at offset 0, a pointer to
// its bytes at offset 8 (pointer-aligned on 64-bit hosts).
constexpr int32_t kBlobParamSize = 16;

// Names are Windows-1252: "AÑO" and "año" are one name, as file names are.
bool EqualIgnoringCase(const std::string& a, const std::string& b) { return OSCompareFileNames(a, b) == 0; }

}  // namespace

TExpToken::TExpToken() { ResizeValueBuffer(kDefaultStringSize); }

// Existing bytes survive growth and new ones are zero. A request above kMinValueBufferSize but
// within the current size changes nothing, so the buffer can stay larger than asked.
void TExpToken::ResizeValueBuffer(int32_t new_size) {
  if (new_size <= 0) {
    // Swapping with an empty vector releases the memory, which clear() need not do.
    std::vector<uint8_t>().swap(FValue);
  } else if (new_size <= kMinValueBufferSize) {
    FValue.resize(kMinValueBufferSize, 0);
    FValue.shrink_to_fit();
  } else if (static_cast<size_t>(new_size) > FValue.size()) {
    FValue.resize(static_cast<size_t>(new_size), 0);
  }
}

void TExpToken::SetDataSize(int32_t value) {
  if (value != DataSize) ResizeValueBuffer(value);
  DataSize = value;
}

TExpToken* TExpToken::GetArgumentExpToken(int32_t index) const {
  if (index < 0 || index >= ArgumentCount()) return nullptr;
  return ArgumentExpTokens[static_cast<size_t>(index)];
}

void TExpToken::SetArgumentExpToken(int32_t index, TExpToken* token) {
  if (index < 0) return;
  // Skipped positions become null: setting index 3 in a list of one gives four slots, with 1 and 2
  // null.
  if (index >= ArgumentCount()) ArgumentExpTokens.resize(static_cast<size_t>(index) + 1, nullptr);
  ArgumentExpTokens[static_cast<size_t>(index)] = token;
}

void TExpToken::Copy(const TExpToken& source) {
  TokenLiteral = source.TokenLiteral;
  TokenType = source.TokenType;
  TokenOperator = source.TokenOperator;
  OptimizeLevel = source.OptimizeLevel;
  OptimizeCount = source.OptimizeCount;
  OptimizeCost = source.OptimizeCost;
  Level = source.Level;
  FieldName = source.FieldName;
  FieldNumber = source.FieldNumber;
  SourceAlias = source.SourceAlias;
  DataSource = source.DataSource;
  SourceObject = source.SourceObject;
  CopyValue(source);
  PartialLength = source.PartialLength;
  CaseInsensitive = source.CaseInsensitive;
  Descending = source.Descending;
  // The links are copied shallowly: both tokens then share the same operands, whose own upper
  // links are left as they were.
  UpperExpToken = source.UpperExpToken;
  LeftExpToken = source.LeftExpToken;
  RightExpToken = source.RightExpToken;
  ArgumentExpTokens = source.ArgumentExpTokens;
}

void TExpToken::CopyValue(const TExpToken& source) {
  // Sized from the source's buffer, not its DataSize, so the copy below always fits.
  ResizeValueBuffer(source.ValueBufferSize());
  if (!source.FValue.empty()) std::memcpy(FValue.data(), source.FValue.data(), source.FValue.size());
  IsNull = source.IsNull;
  InvalidValue = source.InvalidValue;
  DataType = source.DataType;
  SubType = source.SubType;
  DataSize = source.DataSize;
  DataDecimals = source.DataDecimals;
}

// Operands are not compared, so two operators of the same kind can match with different children.
bool TExpToken::Compare(const TExpToken& other) const {
  if (TokenType != other.TokenType || TokenOperator != other.TokenOperator) return false;
  // Column names and table aliases compare as the engine compares file names.
  if (!EqualIgnoringCase(FieldName, other.FieldName) || !EqualIgnoringCase(SourceAlias, other.SourceAlias))
    return false;
  if (PartialLength != other.PartialLength || CaseInsensitive != other.CaseInsensitive ||
      Descending != other.Descending || DataType != other.DataType || SubType != other.SubType ||
      DataSize != other.DataSize || DataDecimals != other.DataDecimals)
    return false;
  // Only constants are compared by value; other tokens match on their description alone.
  if (TokenType != etCONST) return true;
  if (IsNull != other.IsNull) return false;
  if (DataSize <= 0) return true;
  const size_t count = static_cast<size_t>(DataSize);
  if (FValue.size() < count || other.FValue.size() < count) return false;
  return std::memcmp(FValue.data(), other.FValue.data(), count) == 0;
}

// A string longer than kDefaultStringSize is passed as a memo BLOB; one of exactly that size stays
// a string.
uint8_t TExpToken::GetParamDataType() const {
  if (DataType == dtString && DataSize > kDefaultStringSize) return dtBlob;
  return DataType;
}

uint8_t TExpToken::GetParamSubType() const {
  if (DataType == dtString && DataSize > kDefaultStringSize) return stMemo;
  return SubType;
}

int32_t TExpToken::GetParamDataSize() const {
  if (GetParamDataType() == dtBlob) return kBlobParamSize;
  return DataSize;
}

// The destination needs room for GetParamDataSize() bytes. In the BLOB case it receives a pointer
// into FValue, valid only until that buffer is reallocated or the token destroyed.
void TExpToken::GetParamData(uint8_t* destination) const {
  if (GetParamDataType() == dtBlob) {
    // A memo's stored size counts its terminating zero; the function sees the text.
    const int32_t length = SubType == stMemo ? DataSize - 1 : DataSize;
    // Also zeroes the gap between the four-byte length and the pointer.
    std::memset(destination, 0, kBlobParamSize);
    std::memcpy(destination, &length, sizeof length);
    const uint8_t* bytes = FValue.data();
    std::memcpy(destination + 8, &bytes, sizeof bytes);
    return;
  }
  if (DataSize > 0) {
    const size_t count = std::min(static_cast<size_t>(DataSize), FValue.size());
    std::memcpy(destination, FValue.data(), count);
  }
}

int32_t TExpToken::GetTotalPackSize() const {
  // A literal of 5, a field name of 4 and a DataSize of 20 give 140; a negative DataSize adds
  // nothing.
  return 111 + static_cast<int32_t>(TokenLiteral.size()) + static_cast<int32_t>(FieldName.size()) +
         std::max<int32_t>(DataSize, 0);
}

}  // namespace nuxtor
