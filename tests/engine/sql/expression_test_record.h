// A table of one in-memory record for expression tests: the record source
// that evaluation reads, with a record layout of its own (a null byte, then
// the value, per field), and the parse -> check -> evaluate round trip.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/sql/exp_token.h"
#include "engine/sql/expression_record.h"
#include "engine/sql/expression_tokens.h"

namespace nuxtor::testing_support {

struct TTestField {
  std::string Name;
  uint8_t DataType;
  uint8_t SubType = 0;
  uint16_t DataSize = 0;  // 0: the type's own size
  uint8_t Decimals = 0;
};

class TTestRecordSource final : public TExpressionRecordSource {
 public:
  explicit TTestRecordSource(const std::vector<TTestField>& fields, uint32_t locale_id = 0);

  int32_t GetFieldCount() const override { return static_cast<int32_t>(FFields.size()); }
  const TFieldDefinition& GetFieldDefinition(int32_t number) const override { return FFields.at(number - 1); }
  bool GetField(int32_t number, const uint8_t* record, uint8_t* value) const override;
  bool GetBlob(int32_t number, const uint8_t* record, std::vector<uint8_t>& contents) const override;
  uint32_t GetLocaleID() const override { return FLocaleID; }

  // A record with every field null.
  std::vector<uint8_t> NewRecord() const;
  void SetNull(std::vector<uint8_t>& record, const std::string& name) const;
  void SetInteger(std::vector<uint8_t>& record, const std::string& name, int64_t value) const;
  void SetFloat(std::vector<uint8_t>& record, const std::string& name, double value) const;
  // A BCD field from its money value (scaled by 10,000).
  void SetMoney(std::vector<uint8_t>& record, const std::string& name, int64_t money) const;
  void SetBoolean(std::vector<uint8_t>& record, const std::string& name, bool value) const;
  void SetText(std::vector<uint8_t>& record, const std::string& name, const std::string& text) const;
  // BLOB contents live in the source (one record's worth).
  void SetBlob(const std::string& name, const std::string& contents);

 private:
  const TFieldDefinition& Field(const std::string& name) const;
  uint8_t* Value(std::vector<uint8_t>& record, const std::string& name) const;

  std::vector<TFieldDefinition> FFields;
  int32_t FRecordSize = 0;
  uint32_t FLocaleID;
  std::map<int32_t, std::vector<uint8_t>> FBlobs;
};

// Parses (with extended predicates and aggregates) and checks `text`
// against `source`, without the "= TRUE" rewrite unless `as_filter`.
TExpTokenTree ParseAndVerify(const std::string& text, const TTestRecordSource& source, bool as_filter = false);

// The value of the token as test text: NULL, TRUE/FALSE, numbers, money
// without trailing zeros, texts as they are, dates and times in their text
// forms.
std::string ValueText(const TExpToken& token);

// Parse, check and evaluate `text` for `record`; the value as ValueText, or
// "error <code>: <message>" for an engine error.
std::string EvaluateText(const std::string& text, const TTestRecordSource& source, const std::vector<uint8_t>& record,
                         uint32_t locale_id = 0);

}  // namespace nuxtor::testing_support
