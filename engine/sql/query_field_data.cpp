// The column callbacks of a query: binding column tokens to source tables
// and result columns while expressions are type-checked, and loading their
// values from the source tables' current rows while they are evaluated.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/data_query.h"
#include "engine/sql/expression_record.h"
#include "engine/sql/expression_tree_utilities.h"
#include "engine/sql/query_execute_support.h"
#include "engine/sql/source_table.h"

namespace nuxtor {

namespace {

// The query a column token belongs to: the one that parsed it.
TDataQuery* OwnerOf(void* client, const TExpToken* field) {
  // A token without a SourceObject belongs to the query passed as the callback's client.
  auto* owner = static_cast<TDataQuery*>(field->SourceObject);
  return owner != nullptr ? owner : static_cast<TDataQuery*>(client);
}

// Looks the column up by alias and name, then copies the table's definition into the token. On
// failure the token's binding and type are left as they were.
bool BindToTable(TDataQuery& query, TExpToken* field) {
  uint16_t number = 0;
  TSourceTable* table = query.FindSourceTableForField(field->SourceAlias, field->FieldName, number, false);
  // Field numbers start at 1, so 0 means that no field was found.
  if (table == nullptr || number == 0) return false;
  const TFieldDefinition& definition = table->FDataCursor->GetFieldDefinition(number);
  // EvaluateExpressionFieldData casts this pointer back to a TSourceTable, so the table has to
  // outlive the token's evaluation.
  field->DataSource = table;
  field->SourceAlias = table->FAliasName;
  field->FieldNumber = number;
  field->DataType = definition.DataType;
  field->SubType = definition.SubType;
  field->SetDataSize(definition.DataSize);
  field->DataDecimals = definition.DataDecimals;
  return true;
}

// The physical fields of a source table's records: a live result maps the
// cursor's logical fields onto its result columns, while conditions keep
// reading the table's own fields.
class TPhysicalRecordSource final : public TExpressionRecordSource {
 public:
  explicit TPhysicalRecordSource(TDataCursor& cursor) : FCursor(cursor) {}
  int32_t GetFieldCount() const override { return FCursor.GetPhysicalFieldCount(); }
  const TFieldDefinition& GetFieldDefinition(int32_t number) const override {
    return FCursor.GetPhysicalFieldDefinition(number);
  }
  bool GetField(int32_t number, const uint8_t* record, uint8_t* value) const override {
    bool blank = true;
    FCursor.GetPhysicalField(number, record, blank, value);
    return blank;
  }
  bool GetBlob(int32_t number, const uint8_t* record, std::vector<uint8_t>& contents) const override {
    return ReadSourceBlob(FCursor, number, record, contents);
  }
  uint32_t GetLocaleID() const override { return static_cast<uint32_t>(FCursor.GetLocaleID()); }

 private:
  TDataCursor& FCursor;
};

// The walk starts at the parent, so an aggregate is not inside itself. In SUM(a + b) > c, the
// token a climbs through the addition to SUM and gives true, while c meets only the comparison and
// gives false.
bool InsideAggregate(const TExpToken* token) {
  for (const TExpToken* up = token->UpperExpToken; up != nullptr; up = up->UpperExpToken)
    if (up->TokenType == etFUNC && IsAggregateOperator(up->TokenOperator)) return true;
  return false;
}

}  // namespace

bool TDataQuery::EvaluateExpressionFieldData(void* client, const uint8_t*, TExpToken* field) {
  auto* table = static_cast<TSourceTable*>(field->DataSource);
  // Without an open table and a record buffer the column reads as NULL. That is a valid value, not
  // a failure, hence true.
  if (table == nullptr || table->FDataCursor == nullptr || !table->FDataCursor->GetIsOpen() ||
      table->FCurRecordBuffer.empty()) {
    (void)client;
    field->IsNull = true;
    return true;
  }
  TPhysicalRecordSource source(*table->FDataCursor);
  return ReadRecordField(&source, table->FCurRecordBuffer.data(), field);
}

bool TDataQuery::VerifyExpressionFieldData(void* client, TExpToken* field) {
  return BindToTable(*OwnerOf(client, field), field);
}

bool TDataQuery::VerifyWhereExpressionFieldData(void* client, TExpToken* field) {
  TDataQuery* owner = OwnerOf(client, field);
  auto* query = static_cast<TDataQuery*>(client);
  // The token comes from a sub-select other than the query being checked, so it stands for that
  // sub-select's first result column.
  if (owner != query && owner->FSubSelectType == stSubSelect && !owner->FResultFields.empty()) {
    const TResultField& first = *owner->FResultFields.front();
    // A result that is not live has its own columns, so the token takes the result column's name,
    // number and type and is not bound to a source table.
    if (!owner->FLiveResult) {
      field->SourceAlias = first.FAliasName;
      field->FieldNumber = first.FResultNum;
      field->FieldName = first.FResultName;
      field->DataType = first.FResultDataType;
      field->SubType = first.FResultSubType;
      field->SetDataSize(first.FResultDataSize);
      field->DataDecimals = first.FResultDataDecimals;
      return true;
    }
    // A live result reads the source table itself, so the token takes the source field's name and
    // is bound below like any other column.
    field->FieldName = first.FFieldName;
  }
  return BindToTable(*owner, field);
}

bool TDataQuery::VerifyHavingExpressionFieldData(void* client, TExpToken* field) {
  // Only columns under an aggregate are bound to source tables. Others are accepted here unbound;
  // VerifyHavingExpressionResultFieldData is the callback that matches names to result columns.
  if (!InsideAggregate(field)) return true;
  return BindToTable(*OwnerOf(client, field), field);
}

bool TDataQuery::VerifyHavingExpressionResultFieldData(void* client, TExpToken* field) {
  auto* query = static_cast<TDataQuery*>(client);
  uint16_t number = 0;
  const TResultField* column = query->FindResultField(true, field->FieldName, number, field->SourceAlias);
  if (column == nullptr) return false;
  // The number is the one FindResultField gave for the result column, not a source field number.
  // DataSource is not set here, so the value has to be read from a result row.
  field->FieldNumber = number;
  field->SourceAlias = column->FAliasName;
  field->DataType = column->FResultDataType;
  field->SubType = column->FResultSubType;
  field->SetDataSize(column->FResultDataSize);
  field->DataDecimals = column->FResultDataDecimals;
  return true;
}

}  // namespace nuxtor
