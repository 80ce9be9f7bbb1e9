// Records per second through a prepared five-term filter: the cost of
// evaluating a typical cursor filter record by record, without the storage
// layer (the records are in memory).
#include <benchmark/benchmark.h>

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
#include "engine/storage/error_codes.h"

namespace {

using namespace nuxtor;

// Builds a million fixed-layout records in one buffer and runs a prepared filter over them. The
// filter text is parsed, verified against the table's fields and rebuilt into an evaluation tree
// once, before the timed loop starts. The loop then hands each record's address to the evaluator,
// together with the table and a field-reading callback, and picks the result out of the root
// token. Record contents depend only on the record index, so the match count is the same in every
// pass.
constexpr size_t kRecordCount = 1000000;

// Records laid out one after the other: a null byte and the value per field.
class TBenchTable final : public TExpressionRecordSource {
 public:
  TBenchTable() {
    Add("Nombre", dtString, 31, 0);
    Add("Cantidad", dtInteger, 4, 0);
    Add("Precio", dtBCD, 34, 2);
    Add("Activo", dtBoolean, 2, 0);
    Add("Fecha", dtDate, 4, 0);
    // The buffer can be sized only after the Add calls, because they grow FRecordSize. Sizes 31,
    // 4, 34, 2 and 4 plus a null byte each make 80 bytes, so the records take 80 MB.
    FRecords.assign(kRecordCount * FRecordSize, 0);
    const char* const names[] = {"Ana", "Alberto", "Bruno", "Carmen", "Andrea", "Diego"};
    for (size_t i = 0; i < kRecordCount; ++i) {
      uint8_t* record = Record(i);
      // A non-zero leading byte marks a field as holding a value; without this the zero-filled
      // buffer would read as null in every field.
      for (const TFieldDefinition& field : FFields) record[field.Offset] = 1;
      std::strcpy(reinterpret_cast<char*>(record + FFields[0].Offset + 1), names[i % 6]);
      WriteI32({record + FFields[1].Offset + 1, 4}, 0, static_cast<int32_t>(i % 50));
      WriteTBCD({record + FFields[2].Offset + 1, kBCDSize}, 0, CurrToTBCD(static_cast<int64_t>(i % 1000) * 10000, 2));
      // Activo is 0 when i is a multiple of 3. Ana falls on i % 6 == 0 and so is never active; of
      // the names with A only Alberto and Andrea can pass the filter.
      WriteU16({record + FFields[3].Offset + 1, 2}, 0, i % 3 != 0);
      WriteI32({record + FFields[4].Offset + 1, 4}, 0, 737000 + static_cast<int32_t>(i % 2000));
    }
  }

  uint8_t* Record(size_t index) { return FRecords.data() + index * FRecordSize; }

  int32_t GetFieldCount() const override { return static_cast<int32_t>(FFields.size()); }
  const TFieldDefinition& GetFieldDefinition(int32_t number) const override {
    return FFields[static_cast<size_t>(number - 1)];
  }
  // Returns true for null, yet copies the bytes either way, so `value` must have room for DataSize
  // bytes even when the field is null.
  bool GetField(int32_t number, const uint8_t* record, uint8_t* value) const override {
    const TFieldDefinition& field = GetFieldDefinition(number);
    std::memcpy(value, record + field.Offset + 1, field.DataSize);
    return record[field.Offset] == 0;
  }
  bool GetBlob(int32_t, const uint8_t*, std::vector<uint8_t>& contents) const override {
    contents.clear();
    return true;
  }
  uint32_t GetLocaleID() const override { return 0; }

 private:
  void Add(const char* name, uint8_t type, uint16_t size, uint8_t decimals) {
    TFieldDefinition field;
    field.FieldNum = static_cast<uint16_t>(FFields.size() + 1);
    field.FieldName = name;
    field.DataType = type;
    field.DataSize = size;
    field.DataDecimals = decimals;
    // The record size so far is the new field's offset: Nombre lands at 0, Cantidad at 32, Precio
    // at 37.
    field.Offset = static_cast<uint16_t>(FRecordSize);
    FRecordSize += 1 + size;
    FFields.push_back(field);
  }

  std::vector<TFieldDefinition> FFields;
  size_t FRecordSize = 0;
  std::vector<uint8_t> FRecords;
};

void BM_FiveTermFilter(benchmark::State& state) {
  // Static, so repeated calls of this function by the benchmark library share one build of the
  // records.
  static TBenchTable table;
  const std::string text =
      "Cantidad > 10 AND Precio < 500 AND Nombre LIKE 'A%' AND Activo AND Fecha >= '2019-01-01'";
  TExpressionParser parser;
  parser.ErrorCode = NUXTOR_INVALIDFILTER;
  parser.ErrorContext = "filter expression";
  parser.SetExpression(text, 1, 1);
  parser.NextToken();
  TExpTokenTree tree(parser.ParseExpression1(pmAllowExtPredicates));
  TExpressionVerifier verifier;
  verifier.ErrorCode = NUXTOR_INVALIDFILTER;
  verifier.ErrorContext = "filter expression";
  verifier.SetFieldCallback(&table, ResolveRecordField);
  verifier.VerifyFilterExpression(tree.get());
  TExpTokenTree filter(BuildNextFilterExpression(tree.get(), &table, ReadRecordField, 0, false, false));

  size_t matches = 0;
  for (auto _ : state) {
    // Restarted in each pass, so the reported counter is the matches of one pass and not their sum
    // over the iterations.
    matches = 0;
    for (size_t i = 0; i < kRecordCount; ++i) {
      EvaluateExpressionToken(filter.get(), table.Record(i), &table, ReadRecordField, 0);
      matches += filter->Value()[0] != 0;
    }
    benchmark::DoNotOptimize(matches);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecordCount));
  state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_FiveTermFilter)->Unit(benchmark::kMillisecond);

}  // namespace
