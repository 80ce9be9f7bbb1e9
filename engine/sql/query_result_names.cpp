// Result columns of a SELECT: expansion of "*", binding and typing, the
// naming rule, aggregate columns pointed at their hidden columns, the name
// lookups and the ORDER BY, GROUP BY and DISTINCT checks.
#include <algorithm>
#include <cctype>
#include <unordered_set>
#include <string>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/data_query.h"
#include "engine/sql/expression_parser.h"
#include "engine/sql/expression_tree_utilities.h"
#include "engine/sql/expression_verifier.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/storage/os_layer.h"

namespace nuxtor {

namespace {

// Also the index of the first column or item past the limit: with 1025 columns, element 1024
// exists and is the one the error points at.
constexpr size_t kMaxResultColumns = 1024;
constexpr size_t kMaxResultNameLength = 60;
constexpr int32_t kMaxStringResultSize = 513;  // 512 characters and the terminating zero
constexpr int32_t kMaxBytesResultSize = 512;

// Lookups compare through the OS layer's file name rule, while GetUniqueResultName compares the
// keys made by UpperName. A change to how names match has to consider both.
bool SameName(const std::string& a, const std::string& b) { return OSCompareFileNames(a, b) == 0; }

// Names compare without regard to case: the key of a name.
std::string UpperName(const std::string& name) {
  std::string upper = name;
  // The cast to unsigned char is required: std::toupper is undefined for a negative char other
  // than EOF, which a byte above 127 can be where char is signed.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Keeps the tail, not the head, so a cut name loses its beginning.
std::string LastCharacters(const std::string& text, size_t count) {
  return text.size() <= count ? text : text.substr(text.size() - count);
}

// Looks at the root of the tree only: SUM(x) qualifies, SUM(x) + 1 does not because its root is
// the addition. A null token gives false.
bool IsAggregateCall(const TExpToken* token) {
  return token != nullptr && token->TokenType == etFUNC && IsAggregateOperator(token->TokenOperator);
}

// The token an error is reported at. The field keeps ownership, and the result is null for a
// column without an expression.
TExpToken* PositionToken(TResultField& field) { return field.FExpressionTokens.get(); }

// Counts visible columns wherever they stand. Callers that use the count as an index also rely on
// the hidden columns coming last, which is where VerifyResultFields appends them.
size_t VisibleCount(const std::vector<std::unique_ptr<TResultField>>& fields) {
  return static_cast<size_t>(
      std::count_if(fields.begin(), fields.end(), [](const auto& field) { return !field->FIsHidden; }));
}

}  // namespace

// Makes room for the suffix by cutting the front of the base. A base of 58 characters with number
// 1 gives 58 + 2 = 60 and is kept whole; one of 59 loses its first character, so the result is
// again 60 long.
std::string TDataQuery::AppendUniqueFieldID(const std::string& base, const std::string& number) {
  const std::string suffix = "_" + number;
  if (base.size() + suffix.size() <= kMaxResultNameLength) return base + suffix;
  return LastCharacters(base, kMaxResultNameLength - suffix.size()) + suffix;
}

// Builds a base name, then makes it unique among the columns that stand before the given one. A
// name given with AS wins over the source name, and the source name over the generic text used
// when source_name is null. The result depends on list order, so columns have to be named from
// first to last.
std::string TDataQuery::GetUniqueResultName(const std::string* source_name, const std::string& as_name,
                                            const TResultField* column, TResultCalculation calculation) const {
  std::string base;
  if (!as_name.empty()) {
    // The given name is cut before the clash test, so two long names that differ only in their
    // first characters become equal here and the later one gets a suffix.
    base = LastCharacters(as_name, kMaxResultNameLength);
  } else if (source_name != nullptr) {
    const std::string& name = *source_name;
    switch (calculation) {
      case rcNone: base = name; break;
      case rcSum: base = "Sum Of " + name; break;
      case rcRunSum: base = "Running Sum Of " + name; break;
      case rcMin: base = "Min Of " + name; break;
      case rcMax: base = "Max Of " + name; break;
      case rcAvg: base = "Average Of " + name; break;
      case rcStdDev: base = "StdDev Of " + name; break;
      case rcCount: base = "Count Of " + name; break;
      case rcList: base = "List Of " + name; break;
      case rcStdDevSum: break;
    }
  } else {
    switch (calculation) {
      case rcNone: base = "Expression"; break;
      case rcSum: base = "Sum Of Expr"; break;
      case rcRunSum: base = "Running Sum Of Expr"; break;
      case rcMin: base = "Min Of Expr"; break;
      case rcMax: base = "Max Of Expr"; break;
      case rcAvg: base = "Average Of Expr"; break;
      case rcStdDev: base = "StdDev Of Expr"; break;
      case rcCount: base = "Count Of Expr"; break;
      case rcList: base = "List of Expr"; break;
      case rcStdDevSum: break;
    }
  }
  // The names already taken: RecordID, RecordHash and every earlier
  // column's. Raising k until the candidate is free gives the same name as
  // rescanning the columns after each clash, in one pass.
  std::unordered_set<std::string> taken{"RECORDID", "RECORDHASH"};
  // Stops at the column itself, found by address. The column must therefore already be in the
  // list; otherwise every name in it would count as taken.
  for (const auto& earlier : FResultFields) {
    if (earlier.get() == column) break;
    taken.insert(UpperName(earlier->FResultName));
  }
  std::string candidate = base;
  // The number is put on the base, not on the last candidate: a third column called Name tries
  // Name, Name_1 and then Name_2, not Name_1_2. The loop ends because the set is finite and each k
  // gives a different suffix.
  for (int32_t k = 1; taken.count(UpperName(candidate)) != 0; ++k)
    candidate = AppendUniqueFieldID(base, std::to_string(k));
  return candidate;
}

// Inserts one plain column for each field of the table that is not hidden, starting at position,
// and leaves position just behind the last one. The caller can so expand several tables in a row
// and go on with the column that followed the star.
void TDataQuery::AddAllResultFields(TSourceTable* table, int32_t& position, TResultField* star) {
  TDataCursor& cursor = *table->FDataCursor;
  // Field numbers start at 1 and count hidden fields too, so FFieldNum stays the table's own
  // number even when fields before it are skipped.
  for (int32_t number = 1; number <= cursor.GetFieldCount(); ++number) {
    const TFieldDefinition& definition = cursor.GetFieldDefinition(number);
    if (definition.Hidden) continue;
    auto field = std::make_unique<TResultField>(this);
    TResultField* column = field.get();
    column->FSourceTable = table;
    column->FAliasName = table->FAliasName;
    column->FFieldName = definition.FieldName;
    column->FFieldNum = static_cast<uint16_t>(number);
    // Provisional: columns behind the star shift with each insertion, and the binding step of
    // VerifyResultFields numbers the whole list again.
    column->FResultNum = static_cast<uint16_t>(position + 1);
    column->FExpressionLiteral = definition.FieldName;
    column->FDataType = definition.DataType;
    column->FSubType = definition.SubType;
    column->FDataSize = definition.DataSize;
    column->FDataDecimals = definition.DataDecimals;
    // The column gets the token tree that a field written out in the statement would have, because
    // the type step of VerifyResultFields reads types and sizes from tokens and passes over
    // columns that have none.
    auto* token = new TExpToken;
    token->TokenType = etFIELD;
    token->TokenOperator = eoFIELD;
    token->TokenLiteral = definition.FieldName;
    token->SourceObject = this;
    token->SourceAlias = table->FAliasName;
    token->FieldName = definition.FieldName;
    token->DataType = definition.DataType;
    token->SubType = definition.SubType;
    token->SetDataSize(definition.DataSize);
    token->DataDecimals = definition.DataDecimals;
    // The new token takes the place of the star in the statement text, so an error about an
    // expanded column points at the star.
    if (star != nullptr && star->FExpressionTokens) {
      token->Line = star->FExpressionTokens->Line;
      token->Column = star->FExpressionTokens->Column;
    }
    column->FExpressionTokens.reset(token);
    // The insertion comes before the naming because GetUniqueResultName looks for the column in
    // the list. The pointer taken earlier remains usable: the move transfers ownership and leaves
    // the object where it is.
    FResultFields.insert(FResultFields.begin() + position, std::move(field));
    column->FResultName = GetUniqueResultName(&definition.FieldName, definition.FieldName, column, rcNone);
    ++position;
  }
}

// Turns the parsed select list into bound, typed and named columns. The steps build on each other:
// expansion settles the list, typing needs the tokens, naming needs the final order, and aggregate
// expressions need the numbers and names of their hidden columns. ORDER BY, GROUP BY and the live
// result tests read what is set here.
void TDataQuery::VerifyResultFields() {
  TExpressionVerifier& verifier = Verifier();
  // 1. The hidden aggregate columns join the list, owned by it from now on.
  for (auto& hidden : FHiddenFieldStore) FResultFields.push_back(std::move(hidden));
  // The moves leave null pointers behind, so the store is emptied.
  FHiddenFieldStore.clear();

  // 2. "*" and "t.*".
  for (int32_t position = 0; position < static_cast<int32_t>(FResultFields.size());) {
    TResultField& field = *FResultFields[static_cast<size_t>(position)];
    // COUNT(*) also has the field name "*", but its calculation type is not rcNone, so it is kept
    // as one column.
    if (field.FFieldName != "*" || field.FCalculationType != rcNone) {
      ++position;
      continue;
    }
    if (!field.FAutoResultName && field.FResultExpressionTokens)
      verifier.GeneralError(field.FResultExpressionTokens.get(),
                            "Invalid use of column correlation name " + field.FResultName);
    // The star is taken out of the list but kept alive until the end of this pass, since its alias
    // and text position are still read. After the erase, position already names the next column,
    // so it is not advanced here.
    std::unique_ptr<TResultField> star = std::move(FResultFields[static_cast<size_t>(position)]);
    FResultFields.erase(FResultFields.begin() + position);
    if (!star->FAliasName.empty()) {
      uint16_t number = 0;
      // Asking for "*" resolves the alias alone; the field number stays 0 and is not used.
      TSourceTable* table = FindSourceTableForField(star->FAliasName, "*", number, true);
      if (table == nullptr) verifier.ExpectedTokenTypesError(star->FExpressionTokens.get(), 1u << etFIELD);
      AddAllResultFields(table, position, star.get());
    } else {
      std::vector<TSourceTable*> tables;
      for (const auto& table : FSourceTables) tables.push_back(table.get());
      // A bare star lists the tables by their output order, which may differ from their order in
      // FSourceTables. The sort works on a copy of the pointers, so the source list itself is
      // untouched, and tables that compare equal keep their places.
      std::stable_sort(tables.begin(), tables.end(),
                       [](const TSourceTable* a, const TSourceTable* b) { return CompareOutputOrders(a, b) < 0; });
      for (TSourceTable* table : tables) AddAllResultFields(table, position, star.get());
    }
  }

  // 3. The column limit.
  if (FResultFields.size() > kMaxResultColumns)
    verifier.GeneralError(PositionToken(*FResultFields[kMaxResultColumns]),
                          "Maximum number of columns (1024) exceeded");

  // 4. Types and sizes.
  FHasBlobFields = false;
  // Set before the first VerifyExpression call so that the verifier can ask this query about the
  // fields it meets.
  verifier.SetFieldCallback(this, VerifyExpressionFieldData);
  for (auto& column : FResultFields) {
    TResultField& field = *column;
    TExpToken* expression = field.FExpressionTokens.get();
    if (expression == nullptr) continue;
    verifier.VerifyExpression(expression, false, true);
    // For a column that is one aggregate, the F... data members describe the argument and the
    // FResult... members the value of the call, so the two can differ. For other columns both come
    // from the same token. COUNT(*) may have no argument token, in which case the call itself is
    // used for both.
    const bool single_aggregate = IsAggregateCall(expression) && !field.FIsAggregateExpression;
    const TExpToken* source = expression;
    if (single_aggregate && expression->GetArgumentExpToken(0) != nullptr) source = expression->GetArgumentExpToken(0);
    field.FDataType = source->DataType;
    field.FSubType = source->SubType;
    // Clamped before the narrowing: a size of 70000 cast straight to 16 bits would become 4464,
    // whereas here it becomes 513.
    field.FDataSize = static_cast<uint16_t>(std::clamp(source->DataSize, 0, kMaxStringResultSize));
    field.FDataDecimals = source->DataDecimals;
    field.FResultDataType = expression->DataType;
    field.FResultSubType = expression->SubType;
    field.FResultDataSize = static_cast<uint16_t>(std::clamp(expression->DataSize, 0, kMaxStringResultSize));
    field.FResultDataDecimals = expression->DataDecimals;
    if (field.FDataType == dtBlob || field.FResultDataType == dtBlob) {
      FHasBlobFields = true;
      if (field.FIsExpression) FHasBlobExpressions = true;
    } else if (field.FResultDataType == dtString) {
      // A string size counts the terminating zero, so 1 or less means that no length is known. The
      // column then gets the largest size, 513, rather than one that holds no characters.
      if (field.FResultDataSize <= 1) field.FResultDataSize = kMaxStringResultSize;
      if (field.FDataType == dtString && field.FDataSize <= 1) field.FDataSize = kMaxStringResultSize;
    } else if (field.FResultDataType == dtBytes || field.FResultDataType == dtVarBytes) {
      // The test reads the token's own size, because FResultDataSize has been clamped to 513 and
      // no longer shows how large the expression is. Bytes carry no terminating zero, hence the
      // limit of 512.
      if (expression->DataSize > kMaxBytesResultSize)
        verifier.GeneralError(expression, "Maximum field size (512) exceeded for column expression " +
                                              field.FExpressionLiteral);
      if (field.FResultDataSize == 0) field.FResultDataSize = kMaxBytesResultSize;
    } else if (expression->TokenType == etCONST && expression->IsNull && expression->DataType == dtUnknown) {
      verifier.GeneralError(expression, "Invalid column expression");
    }
  }

  // 5. Binding and naming.
  FContainsCalcFields = false;
  FContainsNonCalcFields = false;
  for (size_t i = 0; i < FResultFields.size(); ++i) {
    TResultField& field = *FResultFields[i];
    // Saved before the name is cleared below. An automatic name is dropped, so it is derived
    // afresh from the source field or the calculation.
    const std::string as_name = field.FAutoResultName ? std::string() : field.FResultName;
    // Result numbers start at 1 and equal the place in the list plus one. Other code goes back
    // from number to column by subtracting one, so the list must not be reordered after this step.
    field.FResultNum = static_cast<uint16_t>(i + 1);
    field.FResultName.clear();
    if (field.FCalculationType != rcNone) {
      FContainsCalcFields = true;
      if (field.FFieldName == "*" && field.FCalculationType == rcCount) {
        // COUNT(*) needs no particular field, yet the column is bound to the table's first field
        // so that it has a valid field number. Its name is made while the field name is still "*",
        // giving "Count Of *".
        field.FCountAll = true;
        TSourceTable* table = field.FAliasName.empty() ? GetMasterSourceTable() : FindSourceTable(field.FAliasName);
        if (table == nullptr) verifier.ExpectedTokenTypesError(PositionToken(field), 1u << etFIELD);
        field.FSourceTable = table;
        field.FAliasName = table->FAliasName;
        std::string first_name;
        table->FindFirstFieldName(field.FFieldNum, first_name);
        const std::string star = "*";
        field.FResultName = GetUniqueResultName(&star, as_name, &field, rcCount);
        field.FFieldName = first_name;
        continue;
      }
      uint16_t number = 0;
      // An expression has no single source field, so an empty name is passed. With stars allowed
      // this resolves to the table of the alias, or to the master table when there is none.
      TSourceTable* table = FindSourceTableForField(field.FAliasName, field.FIsExpression ? "" : field.FFieldName,
                                                    number, true);
      // The table is dereferenced right after this, so the code depends on the error call not
      // returning.
      if (table == nullptr) verifier.ExpectedTokenTypesError(PositionToken(field), 1u << etFIELD);
      field.FSourceTable = table;
      field.FAliasName = table->FAliasName;
      if (field.FIsExpression) {
        field.FResultName = GetUniqueResultName(nullptr, as_name, &field, field.FCalculationType);
      } else {
        field.FFieldNum = number;
        field.FResultName = GetUniqueResultName(&field.FFieldName, as_name, &field, field.FCalculationType);
      }
      continue;
    }
    TExpToken* expression = field.FExpressionTokens.get();
    // An expression counts as plain only if it uses fields outside aggregates. SUM(x) + 1 or a
    // constant beside COUNT(*) therefore needs no GROUP BY, while SUM(x) + y does.
    if (!field.FIsExpression || expression == nullptr || ContainsFieldsOutsideAggregates(expression))
      FContainsNonCalcFields = true;
    uint16_t number = 0;
    TSourceTable* table =
        FindSourceTableForField(field.FAliasName, field.FIsExpression ? "" : field.FFieldName, number, true);
    if (table == nullptr) verifier.ExpectedTokenTypesError(PositionToken(field), 1u << etFIELD);
    field.FSourceTable = table;
    field.FAliasName = table->FAliasName;
    if (field.FIsExpression) {
      field.FResultName = GetUniqueResultName(nullptr, as_name, &field, rcNone);
    } else {
      field.FFieldNum = number;
      const std::string source_name = field.FFieldName;
      // The field's own name is passed as if it were given with AS, which sends it through the
      // same cut to 60 characters.
      field.FResultName = GetUniqueResultName(&source_name, as_name.empty() ? source_name : as_name, &field, rcNone);
    }
  }

  // 6. Aggregate expressions read their hidden columns.
  if (FHasAggregateCalcs)
    for (auto& field : FResultFields)
      if (field->FIsAggregateExpression) VerifyAggregateResultFields(field->FExpressionTokens.get());

  // 7. Aggregates beside plain columns need GROUP BY.
  if (FContainsCalcFields && FContainsNonCalcFields && FGroupByFields.empty()) {
    // The condition above says that an aggregate exists; the loop finds the first one to place the
    // error at.
    for (auto& field : FResultFields)
      if (field->FCalculationType != rcNone || field->FIsAggregateExpression)
        verifier.GeneralError(PositionToken(*field),
                              "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing");
  }

  // 8. An IN sub-select yields one column.
  if (FSubSelectType == stSubSelect && VisibleCount(FResultFields) > 1)
    verifier.GeneralError(PositionToken(*FResultFields[1]),
                          "The number of columns in an IN sub-query cannot be more than 1");

  // 9. The partners of UNION, INTERSECT and EXCEPT.
  const size_t visible = VisibleCount(FResultFields);
  // Columns are matched by position, so each partner must have its own star expanded before the
  // counts mean anything.
  for (auto& merge : FMergeQueries) {
    const size_t partner_visible = VisibleCount(merge->FResultFields);
    if (partner_visible != visible && !merge->FResultFields.empty()) {
      // With 2 columns here and 3 in the partner the error points at the partner's third, the
      // first surplus one; with 3 here and 2 there it points at the partner's last.
      TResultField& at = partner_visible > visible ? *merge->FResultFields[visible]
                                                   : *merge->FResultFields[partner_visible - 1];
      verifier.GeneralError(PositionToken(at),
                            "The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT operation "
                            "must match");
    }
    // The ALL forms pass this test. The other three need whole rows compared, which BLOB columns
    // do not allow.
    if (FHasBlobFields && (merge->FMergeType == mtUnion || merge->FMergeType == mtIntersect ||
                           merge->FMergeType == mtExcept)) {
      for (auto& field : FResultFields)
        if (field->FResultDataType == dtBlob)
          verifier.GeneralError(PositionToken(*field),
                                "You cannot perform a UNION, INTERSECT, or EXCEPT operation without the ALL clause "
                                "on queries containing BLOB columns");
    }
    // Stops at the visible count, so hidden aggregate columns, which the partner need not have in
    // the same places, are not compared.
    for (size_t i = 0; i < visible && i < merge->FResultFields.size(); ++i) {
      const TExpToken* mine = FResultFields[i]->FExpressionTokens.get();
      const TExpToken* theirs = merge->FResultFields[i]->FExpressionTokens.get();
      if (mine == nullptr || theirs == nullptr) continue;
      verifier.CheckArgumentTypes(mine, theirs, true);
      if (mine->DataType == dtBlob || theirs->DataType == dtBlob) {
        verifier.CheckBlobTypes(mine, true);
        verifier.CheckBlobTypes(theirs, true);
      }
    }
  }
}

// Rewrites each aggregate call in the tree into a reference to the hidden column that holds its
// value: in SUM(x) + 1 the call becomes a field token and the addition stays. It has to run after
// the columns are numbered and named, since both are copied from the hidden column.
void TDataQuery::VerifyAggregateResultFields(TExpToken* expression) {
  if (expression == nullptr) return;
  if (IsAggregateCall(expression)) {
    // The cast is unchecked: the DataSource of an aggregate token must be a TResultField or null.
    auto* hidden = static_cast<TResultField*>(expression->DataSource);
    // The arguments were needed to compute the aggregate; a field token is a leaf, so the subtrees
    // are released before the list is cleared.
    for (TExpToken*& argument : expression->ArgumentExpTokens) FreeExpressionTokens(argument);
    expression->ArgumentExpTokens.clear();
    expression->TokenType = etFIELD;
    expression->TokenOperator = eoNOTDEFINED;
    expression->DataSource = nullptr;
    if (hidden != nullptr) {
      expression->FieldNumber = hidden->FResultNum;
      expression->FieldName = hidden->FResultName;
    }
    // The call has been replaced as a whole and has no children left to visit.
    return;
  }
  VerifyAggregateResultFields(expression->LeftExpToken);
  VerifyAggregateResultFields(expression->RightExpToken);
  for (TExpToken* argument : expression->ArgumentExpTokens) VerifyAggregateResultFields(argument);
}

// Returns the table that has the field and puts the field's number in number. Null means an
// unknown alias or field; a table with number 0 means that only the table was asked for.
TSourceTable* TDataQuery::FindSourceTableForField(const std::string& alias, const std::string& name,
                                                  uint16_t& number, bool star_allowed) const {
  number = 0;
  const bool star = name == "*" || (star_allowed && name.empty());
  if (!alias.empty()) {
    TSourceTable* table = FindSourceTable(alias);
    if (table == nullptr) return nullptr;
    if (star) return table;
    const int32_t found = table->FindField(name);
    if (found == 0) return nullptr;
    number = static_cast<uint16_t>(found);
    return table;
  }
  // Without an alias, a star or an empty name stands for the master table.
  if (star) return GetMasterSourceTable();
  // A name without an alias goes to the first table in the source list that has the field; later
  // tables are not asked.
  for (const auto& table : FSourceTables) {
    const int32_t found = table->FindField(name);
    if (found == 0) continue;
    number = static_cast<uint16_t>(found);
    return table.get();
  }
  return nullptr;
}

// Finds the first column that matches and returns its result number, leaving number unchanged when
// there is none. With an alias only the source field counts; without one the result name counts as
// well.
TResultField* TDataQuery::FindResultField(bool aggregates_allowed, const std::string& name, uint16_t& number,
                                          const std::string& alias) const {
  for (const auto& field : FResultFields) {
    const bool aggregate = field->FCalculationType != rcNone;
    bool match;
    // The aggregate restriction applies to the source field name, not to the result name. For
    // SUM(Price) AS Total with aggregates disallowed, Total is found but Price does not lead to
    // this column.
    if (!alias.empty())
      match = SameName(field->FAliasName, alias) && SameName(field->FFieldName, name) &&
              (!aggregate || aggregates_allowed);
    else
      match = (SameName(field->FFieldName, name) && (!aggregate || aggregates_allowed)) ||
              SameName(field->FResultName, name);
    if (match) {
      number = field->FResultNum;
      return field.get();
    }
  }
  return nullptr;
}

// Matches by the shape of the expression rather than by name, and returns the first equal column
// or null.
TResultField* TDataQuery::FindResultAggregateFieldForExpression(const TExpToken* expression) const {
  for (const auto& field : FResultFields)
    if (CompareExpressionTokens(field->FExpressionTokens.get(), expression)) return field.get();
  return nullptr;
}

namespace {

// The ORDER BY and GROUP BY rule, shared: items by number or by name.
template <typename Item>
void VerifyItems(TDataQuery& query, TExpressionVerifier& verifier, std::vector<std::unique_ptr<Item>>& items,
                 const std::string& clause) {
  if (items.size() > kMaxResultColumns)
    verifier.GeneralError(items[kMaxResultColumns]->FExpressionTokens.get(),
                          "Maximum number of " + clause + " columns (1024) exceeded");
  // Numbers are checked against the visible columns only, so an item cannot reach a hidden
  // aggregate column by its number.
  const size_t visible = VisibleCount(query.FResultFields);
  for (auto& item : items) {
    TExpToken* token = item->FExpressionTokens.get();
    // An item given by number already has it in FFieldNum; the test for 0 also keeps the
    // subtraction below from wrapping.
    if (item->FFieldName.empty() || (token != nullptr && token->TokenType == etCONST)) {
      if (item->FFieldNum < 1 || item->FFieldNum > visible) verifier.ExpectedExpressionError(token, "column number");
      if (query.FResultFields[item->FFieldNum - 1u]->FResultDataType == dtBlob)
        verifier.GeneralError(token, "Invalid " + clause + " BLOB column number");
      continue;
    }
    uint16_t number = 0;
    const TResultField* field = query.FindResultField(false, item->FFieldName, number, item->FAliasName);
    if (field == nullptr) verifier.ExpectedExpressionError(token, "column name");
    // From here on an item found by name looks like one given by number: FFieldNum is a result
    // column number, which CreateResultTable uses directly as a key field.
    item->FFieldNum = number;
    if (field->FResultDataType == dtBlob) verifier.GeneralError(token, "Invalid " + clause + " BLOB column name");
  }
}

}  // namespace

// Needs the numbers, names and types that VerifyResultFields sets, as do the GROUP BY and DISTINCT
// checks below.
void TDataQuery::VerifyOrderByFields() { VerifyItems(*this, Verifier(), FOrderByFields, "ORDER BY"); }

void TDataQuery::VerifyGroupByFields() { VerifyItems(*this, Verifier(), FGroupByFields, "GROUP BY"); }

void TDataQuery::VerifyDistinctFields() {
  TExpressionVerifier& verifier = Verifier();
  if (FResultFields.size() > kMaxResultColumns)
    verifier.GeneralError(PositionToken(*FResultFields[kMaxResultColumns]),
                          "Maximum number of DISTINCT columns (1024) exceeded");
  // Hidden columns are tested as well, not only those the statement lists.
  for (auto& field : FResultFields)
    if (field->FResultDataType == dtBlob) verifier.GeneralError(PositionToken(*field), "Invalid DISTINCT BLOB column");
}

// Reads the flags set in the binding step of VerifyResultFields, so it has a meaning only after
// that has run.
bool TDataQuery::CanReturnSingleRowResult() const {
  return !FResultFields.empty() && FContainsCalcFields && !FContainsNonCalcFields;
}

// Accepts one visible column over one source table: COUNT(*), or MIN or MAX of a plain field for
// which an index is available. MIN(x) + 1 is refused, because its visible column is an expression
// with calculation type rcNone.
bool TDataQuery::CanReturnSimpleFunctionResult() {
  if (!FSubQueries.empty() || FSourceTables.size() != 1 || VisibleCount(FResultFields) != 1) return false;
  // One visible column was established above, so the list is not empty and its first element is
  // that column.
  TResultField& field = *FResultFields.front();
  if (field.FCountAll) return true;
  if ((field.FCalculationType != rcMin && field.FCalculationType != rcMax) || field.FIsExpression) return false;
  TSourceTable& table = *FSourceTables.front();
  const uint16_t fields[1] = {field.FFieldNum};
  uint8_t position = 0;
  if (!table.FDataCursor->IndexAvailableForFields(1, fields, false, false, position)) return false;
  // Stored only on success; for COUNT(*) no index is chosen and the member keeps its former value.
  FSimpleFunctionIndexPos = position;
  return true;
}

}  // namespace nuxtor
