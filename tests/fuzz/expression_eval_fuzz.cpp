// Whatever text a user or a remote client sends as a filter must parse,
// check, prepare and evaluate against a record to a value or to an engine
// error, never a crash, a hang or a read outside a buffer. The record is
// generated from the input: one field of every type, each null or holding
// bytes taken from the input. With bit 0x10 of the first byte the rest is a
// packed tree instead of a text, evaluated without being checked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/sql/expression_evaluator.h"
#include "engine/sql/expression_parser.h"
#include "engine/sql/expression_record.h"
#include "engine/sql/expression_tokens.h"
#include "engine/sql/expression_verifier.h"
#include "engine/sql/filter_preparation.h"
#include "engine/storage/bcd.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/locale_collation.h"

namespace {

using namespace nuxtor;

struct TFuzzField {
  const char* name;
  uint8_t type;
  uint8_t sub_type;
  uint16_t size;
  uint8_t decimals;
};

constexpr TFuzzField kFields[] = {
    {"S", dtString, 0, 21, 0},     {"C", dtString, stFixedChar, 5, 0}, {"B", dtBoolean, 0, 2, 0},
    {"SI", dtSmallInt, 0, 2, 0},   {"I", dtInteger, 0, 4, 0},          {"W", dtWord, 0, 2, 0},
    {"L", dtLargeInt, 0, 8, 0},    {"F", dtFloat, 0, 8, 0},            {"M", dtBCD, 0, 34, 2},
    {"D", dtDate, 0, 4, 0},        {"T", dtTime, 0, 4, 0},             {"TS", dtTimestamp, 0, 8, 0},
    {"X", dtBytes, 0, 8, 0},       {"MEMO", dtBlob, stMemo, 4, 0},
};
constexpr int32_t kFieldCount = sizeof kFields / sizeof kFields[0];

// One record: per field a null byte and the value; the memo's contents
// are kept beside it.
class TFuzzRecord final : public TExpressionRecordSource {
 public:
  TFuzzRecord() {
    uint16_t offset = 0;
    for (int32_t i = 0; i < kFieldCount; ++i) {
      TFieldDefinition field;
      field.FieldNum = static_cast<uint16_t>(i + 1);
      field.FieldName = kFields[i].name;
      field.DataType = kFields[i].type;
      field.SubType = kFields[i].sub_type;
      field.DataSize = kFields[i].size;
      field.DataDecimals = kFields[i].decimals;
      field.Offset = offset;
      offset = static_cast<uint16_t>(offset + 1 + field.DataSize);
      FFields.push_back(field);
    }
    FRecord.assign(offset, 0);
  }

  // Values from the seed bytes: a null bit per field, and value bytes that
  // still make valid texts and decimals.
  void Fill(const uint8_t* seed, size_t size) {
    std::fill(FRecord.begin(), FRecord.end(), 0);
    auto byte = [&](size_t i) -> uint8_t { return size == 0 ? 0 : seed[i % size]; };
    for (int32_t i = 0; i < kFieldCount; ++i) {
      const TFieldDefinition& field = FFields[static_cast<size_t>(i)];
      if ((byte(static_cast<size_t>(i) / 8) >> (i % 8)) & 1) continue;  // null
      FRecord[field.Offset] = 1;
      const std::span<uint8_t> value(FRecord.data() + field.Offset + 1, field.DataSize);
      if (field.DataType == dtBCD) {
        int64_t money = 0;
        for (size_t k = 0; k < 8; ++k) money = (money << 8) | byte(2 + k);
        WriteTBCD(value, 0, CurrToTBCD(money, field.DataDecimals));
      } else if (field.DataType == dtString) {
        for (size_t k = 0; k + 1 < value.size(); ++k) value[k] = static_cast<uint8_t>('a' + byte(3 + k + i) % 26);
        value[byte(i) % value.size()] = 0;
      } else if (field.DataType != dtBlob) {
        for (size_t k = 0; k < value.size(); ++k) value[k] = byte(4 + k + static_cast<size_t>(i));
      }
    }
    FMemo.assign(reinterpret_cast<const char*>(seed), std::min<size_t>(size, 40));
  }

  const uint8_t* Record() const { return FRecord.data(); }

  int32_t GetFieldCount() const override { return kFieldCount; }
  const TFieldDefinition& GetFieldDefinition(int32_t number) const override {
    return FFields[static_cast<size_t>(number - 1)];
  }
  bool GetField(int32_t number, const uint8_t* record, uint8_t* value) const override {
    const TFieldDefinition& field = GetFieldDefinition(number);
    std::memcpy(value, record + field.Offset + 1, field.DataSize);
    return record[field.Offset] == 0;
  }
  bool GetBlob(int32_t number, const uint8_t* record, std::vector<uint8_t>& contents) const override {
    contents.assign(FMemo.begin(), FMemo.end());
    return record[GetFieldDefinition(number).Offset] == 0;
  }
  uint32_t GetLocaleID() const override { return 0; }

 private:
  std::vector<TFieldDefinition> FFields;
  std::vector<uint8_t> FRecord;
  std::string FMemo;
};

void RequireEngineCode(const ENUXTOREngineError& error) {
  switch (error.ErrorCode) {
    case NUXTOR_INVALIDFILTER:
    case NUXTOR_SQLPARSE:
    case NUXTOR_SQLEXEC:
    case NUXTOR_UNSUPPORTED: return;
    default: std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // First byte: options; the next 16: the record; the rest: the text.
  if (size < 17) return 0;
  static bool locales_installed = (InstallLocaleServices(), true);
  (void)locales_installed;
  const uint8_t options = data[0];
  static TFuzzRecord source;
  source.Fill(data + 1, 16);
  const std::string text(reinterpret_cast<const char*>(data + 17), size - 17);
  const uint32_t locale = (options & 1) ? 3082 : 0;

  if (options & 0x10) {
    // A packed tree as a remote client may send it: unchecked types and
    // sizes must still give a value or an engine error.
    TExpToken* raw = nullptr;
    try {
      UnpackExpressionTokens(data + 17, size - 17, raw);
    } catch (const ENUXTOREngineError& error) {
      if (error.ErrorCode != NUXTOR_UNCOMPRESS) std::abort();
      return 0;
    }
    TExpTokenTree unpacked(raw);
    try {
      EvaluateExpressionToken(unpacked.get(), source.Record(), &source, ReadRecordField, locale);
      TExpTokenTree filter(BuildNextFilterExpression(unpacked.get(), &source, ReadRecordField, locale, false, false));
      if (filter) EvaluateExpressionToken(filter.get(), source.Record(), &source, ReadRecordField, locale);
    } catch (const ENUXTOREngineError& error) {
      RequireEngineCode(error);
    }
    return 0;
  }

  TExpressionParser parser;
  parser.ErrorCode = NUXTOR_INVALIDFILTER;
  parser.ErrorContext = "filter expression";
  TExpressionVerifier verifier;
  verifier.ErrorCode = NUXTOR_INVALIDFILTER;
  verifier.ErrorContext = "filter expression";
  verifier.SetFieldCallback(&source, ResolveRecordField);
  TExpTokenTree tree;
  try {
    parser.SetExpression(text, 1, 1);
    parser.NextToken();
    tree.reset(parser.ParseExpression1(pmAllowExtPredicates | pmAllowAggregates));
    verifier.VerifyExpression(tree.get(), (options & 2) != 0, true);
  } catch (const ENUXTOREngineError& error) {
    if (error.ErrorCode != NUXTOR_INVALIDFILTER) std::abort();
    return 0;
  }
  try {
    EvaluateExpressionToken(tree.get(), source.Record(), &source, ReadRecordField, locale);
    // Evaluating again must give the same null state (no stale buffers).
    const bool first_null = tree->IsNull;
    const bool random = text.find("RAND") != std::string::npos || text.find("rand") != std::string::npos ||
                        text.find("CURRENT") != std::string::npos || text.find("current") != std::string::npos;
    EvaluateExpressionToken(tree.get(), source.Record(), &source, ReadRecordField, locale);
    if (!random && first_null != tree->IsNull) std::abort();
  } catch (const ENUXTOREngineError& error) {
    RequireEngineCode(error);
  }
  try {
    TExpTokenTree filter(BuildNextFilterExpression(tree.get(), &source, ReadRecordField, locale, (options & 4) != 0,
                                                   (options & 8) != 0));
    if (filter) EvaluateExpressionToken(filter.get(), source.Record(), &source, ReadRecordField, locale);
  } catch (const ENUXTOREngineError& error) {
    RequireEngineCode(error);
  }
  return 0;
}
