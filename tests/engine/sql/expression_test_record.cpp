/*
 * Gives expression tests an in-memory record and short helpers to run an expression against it. A
 * record is a flat byte vector in which each field takes one flag byte, 0 for null, followed by
 * its value; blob contents live in the source object instead. The setters fill such a record, and
 * EvaluateText then parses, verifies and evaluates a text over it and returns the result or the
 * error as a string. Field numbers and offsets are fixed in the constructor, so a record must be
 * used with the source that laid it out.
 */
#include "expression_test_record.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "engine/sql/expression_evaluator.h"
#include "engine/sql/expression_parser.h"
#include "engine/sql/expression_verifier.h"
#include "engine/sql/value_conversion.h"
#include "engine/storage/bcd.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"

namespace nuxtor::testing_support {

namespace {

// Answers 0 for types without a fixed width, such as strings; their definition has to state a
// DataSize.
uint16_t NativeSize(uint8_t type) {
  switch (type) {
    case dtBoolean: case dtSmallInt: case dtWord: return 2;
    case dtDate: case dtInteger: case dtTime: case dtBlob: return 4;
    case dtFloat: case dtTimestamp: case dtLargeInt: return 8;
    case dtBCD: return 34;
    default: return 0;
  }
}

}  // namespace

// Numbers fields from 1 and packs them without padding. An integer takes 1 + 4 = 5 bytes, so the
// next field starts 5 bytes later. Offsets are stored in 16 bits, so each field must start below
// 65536.
TTestRecordSource::TTestRecordSource(const std::vector<TTestField>& fields, uint32_t locale_id)
    : FLocaleID(locale_id) {
  uint16_t number = 1;
  for (const TTestField& field : fields) {
    TFieldDefinition definition;
    definition.FieldNum = number++;
    definition.FieldName = field.Name;
    definition.DataType = field.DataType;
    definition.SubType = field.SubType;
    definition.DataSize = field.DataSize != 0 ? field.DataSize : NativeSize(field.DataType);
    definition.DataDecimals = field.Decimals;
    definition.Offset = static_cast<uint16_t>(FRecordSize);
    FRecordSize += 1 + definition.DataSize;
    FFields.push_back(definition);
  }
}

// Returns true when the field is null, the reverse of the stored flag. The value is copied in
// either case, so the caller's buffer must always hold DataSize bytes.
bool TTestRecordSource::GetField(int32_t number, const uint8_t* record, uint8_t* value) const {
  const TFieldDefinition& field = GetFieldDefinition(number);
  std::memcpy(value, record + field.Offset + 1, field.DataSize);
  return record[field.Offset] == 0;
}

// Contents are looked up by field number, not by record, so all records of this source share them;
// only the null flag belongs to the record. A blob that was never set reads as empty.
bool TTestRecordSource::GetBlob(int32_t number, const uint8_t* record, std::vector<uint8_t>& contents) const {
  const TFieldDefinition& field = GetFieldDefinition(number);
  const auto found = FBlobs.find(number);
  contents = found == FBlobs.end() ? std::vector<uint8_t>() : found->second;
  return record[field.Offset] == 0;
}

// All flags are zero, so each field starts as null.
std::vector<uint8_t> TTestRecordSource::NewRecord() const { return std::vector<uint8_t>(FRecordSize, 0); }

const TFieldDefinition& TTestRecordSource::Field(const std::string& name) const {
  for (const TFieldDefinition& field : FFields)
    if (field.FieldName == name) return field;
  // This is not an engine error, so EvaluateText does not catch it and a misspelt name fails the
  // test loudly.
  throw std::invalid_argument("no field " + name);
}

// Asking for the address already marks the field as not null, so call this only when a value is
// about to be written. The pointer goes stale if the vector is resized.
uint8_t* TTestRecordSource::Value(std::vector<uint8_t>& record, const std::string& name) const {
  const TFieldDefinition& field = Field(name);
  record[field.Offset] = 1;
  return record.data() + field.Offset + 1;
}

void TTestRecordSource::SetNull(std::vector<uint8_t>& record, const std::string& name) const {
  const TFieldDefinition& field = Field(name);
  record[field.Offset] = 0;
  // Clearing the old value matters because GetField copies the bytes of null fields as well.
  std::memset(record.data() + field.Offset + 1, 0, field.DataSize);
}

// The field's size picks the width, and larger numbers lose their upper bits: 70000 in a 2-byte
// field is stored as 4464.
void TTestRecordSource::SetInteger(std::vector<uint8_t>& record, const std::string& name, int64_t value) const {
  const TFieldDefinition& field = Field(name);
  const std::span<uint8_t> bytes(Value(record, name), field.DataSize);
  if (field.DataSize == 2) WriteU16(bytes, 0, static_cast<uint16_t>(value));
  if (field.DataSize == 4) WriteI32(bytes, 0, static_cast<int32_t>(value));
  if (field.DataSize == 8) WriteI64(bytes, 0, value);
}

void TTestRecordSource::SetFloat(std::vector<uint8_t>& record, const std::string& name, double value) const {
  WriteDouble(std::span<uint8_t>(Value(record, name), 8), 0, value);
}

// The amount is in ten-thousandths, so 12345 stands for 1.2345.
void TTestRecordSource::SetMoney(std::vector<uint8_t>& record, const std::string& name, int64_t money) const {
  WriteTBCD(std::span<uint8_t>(Value(record, name), kBCDSize), 0, CurrToTBCD(money, Field(name).DataDecimals));
}

void TTestRecordSource::SetBoolean(std::vector<uint8_t>& record, const std::string& name, bool value) const {
  WriteU16(std::span<uint8_t>(Value(record, name), 2), 0, value ? 1 : 0);
}

void TTestRecordSource::SetText(std::vector<uint8_t>& record, const std::string& name, const std::string& text) const {
  const TFieldDefinition& field = Field(name);
  uint8_t* value = Value(record, name);
  std::memset(value, 0, field.DataSize);
  // DataSize includes the terminating zero and must be at least 1. With a size of 5, "abcdef" is
  // cut to "abcd", and the memset above supplies the terminator.
  std::memcpy(value, text.data(), std::min<size_t>(text.size(), field.DataSize - 1));
}

// Does not touch any null flag; a record shows the blob only after Value has marked that field.
void TTestRecordSource::SetBlob(const std::string& name, const std::string& contents) {
  for (const TFieldDefinition& field : FFields)
    if (field.FieldName == name) FBlobs[field.FieldNum] = std::vector<uint8_t>(contents.begin(), contents.end());
}

// Text left over after the expression is not checked. The verifier must run before evaluation
// because it resolves field names through the callback; the cast is needed as that callback takes
// a non-const source.
TExpTokenTree ParseAndVerify(const std::string& text, const TTestRecordSource& source, bool as_filter) {
  TExpressionParser parser;
  parser.ErrorCode = NUXTOR_INVALIDFILTER;
  parser.ErrorContext = "filter expression";
  parser.SetExpression(text, 1, 1);
  parser.NextToken();
  TExpTokenTree tree(parser.ParseExpression1(pmAllowExtPredicates | pmAllowAggregates | pmAllowAllFields));
  TExpressionVerifier verifier;
  verifier.ErrorCode = NUXTOR_INVALIDFILTER;
  verifier.ErrorContext = "filter expression";
  verifier.SetFieldCallback(const_cast<TTestRecordSource*>(&source), ResolveRecordField);
  verifier.VerifyExpression(tree.get(), as_filter, true);
  return tree;
}

std::string ValueText(const TExpToken& token) {
  if (token.IsNull) return "NULL";
  const std::span<const uint8_t> bytes(token.Value(), static_cast<size_t>(token.ValueBufferSize()));
  char text[64];
  switch (token.DataType) {
    case dtString:
    // The text ends at the first zero byte or at DataSize, whichever comes first. The max keeps a
    // negative size from turning into a huge unsigned length.
    case dtBlob: return std::string(reinterpret_cast<const char*>(token.Value()),
                                    strnlen(reinterpret_cast<const char*>(token.Value()), std::max(token.DataSize, 0)));
    case dtBoolean: return ReadU16(bytes, 0) ? "TRUE" : "FALSE";
    case dtSmallInt: return std::to_string(ReadI16(bytes, 0));
    case dtWord: return std::to_string(ReadU16(bytes, 0));
    case dtInteger: return std::to_string(ReadI32(bytes, 0));
    case dtLargeInt: return std::to_string(ReadI64(bytes, 0));
    case dtFloat:
      // Fifteen digits hide binary rounding, so 0.1 prints as 0.1.
      std::snprintf(text, sizeof text, "%.15g", ReadDouble(bytes, 0));
      return text;
    case dtBCD: {
      const int64_t money = TBCDToCurr(ReadTBCD(bytes, 0));
      // The sign is printed apart because the integer division would lose it: -5000 has a whole
      // part of 0 but must give "-0.5000".
      std::snprintf(text, sizeof text, "%s%" PRId64 ".%04" PRId64, money < 0 ? "-" : "", (money < 0 ? -money : money) / 10000,
                    (money < 0 ? -money : money) % 10000);
      std::string result = text;
      while (result.back() == '0') result.pop_back();
      // Trailing zeros go first, then a bare point: 12500 gives "1.2500" and then "1.25", while
      // 100000 gives "10.0000", "10." and "10". The point stops the loop from eating zeros of the
      // whole part.
      if (result.back() == '.') result.pop_back();
      return result;
    }
    case dtDate:
    case dtTime:
    case dtTimestamp: {
      std::vector<uint8_t> buffer(1024, 0);
      // ConvertExpression works in place, so the value moves to a buffer with room for the text.
      // Eight bytes cover a timestamp, the widest of the three.
      std::memcpy(buffer.data(), token.Value(), 8);
      if (!ConvertExpression(token.DataType, token.DataSize, 0, dtString, 513, 0, buffer)) return "bad date";
      return reinterpret_cast<const char*>(buffer.data());
    }
    default: return "type " + std::to_string(token.DataType);
  }
}

std::string EvaluateText(const std::string& text, const TTestRecordSource& source, const std::vector<uint8_t>& record,
                         uint32_t locale_id) {
  try {
    TExpTokenTree tree = ParseAndVerify(text, source);
    // The result is left in the root token, where ValueText reads it.
    EvaluateExpressionToken(tree.get(), record.data(), const_cast<TTestRecordSource*>(&source), ReadRecordField,
                            locale_id);
    return ValueText(*tree);
  } catch (const ENUXTOREngineError& error) {
    // Parse, verify and evaluation errors all end up here in one form, so a test can compare
    // failures as plain strings.
    return "error " + std::to_string(error.ErrorCode) + ": " + error.ErrorMessage;
  }
}

}  // namespace nuxtor::testing_support
