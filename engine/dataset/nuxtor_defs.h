// The field and index definitions through which a table component describes
// the structure it creates or alters (TNUXTORFieldDefs, TNUXTORIndexDefs),
// with what the engine stores beyond the platform's definitions, and the
// translation between the engine's field definitions and the field types.
//
// Texts are UTF-8. Errors are EDatabaseError with the platform's texts, led
// by the dataset's name where a dataset is known; a definition left
// half-built by a failing Add or Insert is freed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/dataset/db_defs.h"

namespace nuxtor {

struct TFieldDefinition;

// Engine data type (0-23) -> field type; engine types from 24 on have none
// (ftUnknown).
extern const TFieldType DataTypeMap[24];
// Engine subtype of a BLOB field (22-36, index subtype - 22) -> field type.
extern const TFieldType BlobTypeMap[15];
// Field type -> engine data type (0 where the engine has none).
extern const uint8_t FldTypeMap[kFieldTypeCount];
// Field type -> engine subtype (0 for most types).
extern const uint16_t FldSubTypeMap[kFieldTypeCount];

// Raises "Invalid field size" unless `size` fits the type: 1 to 512 for
// ftString, ftFixedChar, ftWideString, ftGuid, ftBytes, ftVarBytes; 0 to 32
// for ftBCD; 0 for every other type. The whole value is checked.
void CheckTypeSize(TFieldType data_type, int32_t size);

// The field type and size of an engine field definition and its other
// properties (texts as UTF-8). Strings, bytes and var-bytes take their
// length as size (subtype 31 makes ftFixedChar, 50 ftGuid); BCD its
// decimals; integer subtype 29 is ftAutoInc, float subtype 21 ftCurrency,
// BLOB subtypes 22-36 map through BlobTypeMap.
void DecodeFieldDefinition(const TFieldDefinition& definition, int32_t& field_no, std::string& name,
                           TFieldType& data_type, int32_t& size, bool& required, std::string& default_value,
                           std::string& min_value, std::string& max_value, std::string& description,
                           TFieldCharCase& char_case, uint8_t& compression);

class TNUXTORFieldDef : public TNamedItem {
 public:
  // An empty definition of `collection` (which may be null).
  explicit TNUXTORFieldDef(TDefCollection* collection = nullptr) : TNamedItem(collection) {}
  // Checks the size for the type first (CheckTypeSize), then stores every
  // value as given; `required` adds faRequired.
  TNUXTORFieldDef(TDefCollection* collection, std::string_view name, TFieldType data_type, int32_t size,
                  bool required, std::string_view default_value, std::string_view min_value,
                  std::string_view max_value, std::string_view description, TFieldCharCase char_case,
                  uint8_t compression, int32_t field_no);
  std::string ClassName() const override { return "TNUXTORFieldDef"; }

  int32_t FieldNo() const { return FFieldNo; }
  void SetFieldNo(int32_t value);
  TFieldType DataType() const { return FDataType; }
  // Stores the type and its default size (TypeSizes).
  void SetDataType(TFieldType value);
  int32_t Size() const { return FSize; }
  // Stores the size, then checks it for the type (unless the type is
  // ftUnknown or the size 0): a bad size raises after it was stored.
  void SetSize(int32_t value);
  TFieldAttributes Attributes() const { return FAttributes; }
  void SetAttributes(TFieldAttributes value);
  bool Required() const { return FAttributes.Contains(faRequired); }
  void SetRequired(bool value);
  const std::string& DefaultValue() const { return FDefaultValue; }
  void SetDefaultValue(std::string_view value);
  const std::string& MinValue() const { return FMinValue; }
  void SetMinValue(std::string_view value);
  const std::string& MaxValue() const { return FMaxValue; }
  void SetMaxValue(std::string_view value);
  const std::string& Description() const { return FDescription; }
  void SetDescription(std::string_view value);
  TFieldCharCase CharCase() const { return FCharCase; }
  void SetCharCase(TFieldCharCase value);
  // Compression level of a BLOB field (0 none).
  uint8_t Compression() const { return FCompression; }
  void SetCompression(uint8_t value);

  // From a TFieldDef: number, name, type, size and attributes; from a
  // TNUXTORFieldDef also the four texts, character case and compression.
  // Any other source raises the assignment error.
  void Assign(const TNamedItem& source);
  // Number, name, type, size, precision 0, attributes, not an internal
  // calculated field. Any other destination raises the assignment error.
  void AssignTo(TNamedItem& destination) const;

 private:
  int32_t FFieldNo = 0;
  int32_t FSize = 0;
  TFieldType FDataType = ftUnknown;
  TFieldAttributes FAttributes;
  std::string FDefaultValue;
  std::string FMinValue;
  std::string FMaxValue;
  std::string FDescription;
  TFieldCharCase FCharCase = fcNoChange;
  uint8_t FCompression = 0;
};

class TNUXTORFieldDefs : public TDefCollection {
 public:
  explicit TNUXTORFieldDefs(TDefsDataSet* dataset) : TDefCollection(dataset) {}

  // Raise "Field name missing" for an empty name. Otherwise the new item's
  // FieldNo, name, DataType, Size, Required, texts, CharCase and Compression
  // are set in that order (Size after DataType: no size gives 0); a setter
  // that raises leaves no item behind. Without a field number the item
  // takes one above every number the collection has held since it was
  // last empty: a kept number carries its field's data through AlterTable,
  // so a new field must never reuse one, not even a deleted field's.
  TNUXTORFieldDef* Add(std::string_view name, TFieldType data_type, int32_t size = 0, bool required = false,
                       std::string_view default_value = {}, std::string_view min_value = {},
                       std::string_view max_value = {}, std::string_view description = {},
                       TFieldCharCase char_case = fcNoChange, uint8_t compression = 0);
  TNUXTORFieldDef* Add(int32_t field_no, std::string_view name, TFieldType data_type, int32_t size = 0,
                       bool required = false, std::string_view default_value = {}, std::string_view min_value = {},
                       std::string_view max_value = {}, std::string_view description = {},
                       TFieldCharCase char_case = fcNoChange, uint8_t compression = 0);
  // The same at position `insert_pos`.
  TNUXTORFieldDef* Insert(int32_t insert_pos, std::string_view name, TFieldType data_type, int32_t size = 0,
                          bool required = false, std::string_view default_value = {},
                          std::string_view min_value = {}, std::string_view max_value = {},
                          std::string_view description = {}, TFieldCharCase char_case = fcNoChange,
                          uint8_t compression = 0);
  TNUXTORFieldDef* Insert(int32_t insert_pos, int32_t field_no, std::string_view name, TFieldType data_type,
                          int32_t size = 0, bool required = false, std::string_view default_value = {},
                          std::string_view min_value = {}, std::string_view max_value = {},
                          std::string_view description = {}, TFieldCharCase char_case = fcNoChange,
                          uint8_t compression = 0);
  TNUXTORFieldDef* AddFieldDef();
  TNUXTORFieldDef* InsertFieldDef(int32_t insert_pos);
  // REQUIRES: 0 <= index < Count().
  TNUXTORFieldDef* Items(int32_t index) const { return static_cast<TNUXTORFieldDef*>(ItemAt(index)); }
  // Replaces the definition at `index` with a copy of `value` (Assign).
  void SetItems(int32_t index, const TNamedItem& value) { Items(index)->Assign(value); }
  // The definition named `name`, else "Field '<name>' not found".
  TNUXTORFieldDef* Find(std::string_view name) const;
  // Hands the updated flag to the dataset's own field definitions, lets
  // them update from the dataset and takes their flag back.
  void Update();

 private:
  friend class TNUXTORFieldDef;
  // The highest field number given to an item since the collection was
  // last empty.
  int32_t FHighestFieldNo = 0;
  void NoteFieldNo(int32_t value) { FHighestFieldNo = std::max(FHighestFieldNo, value); }
  TNUXTORFieldDef* AddOrInsert(int32_t insert_pos, int32_t field_no, std::string_view name, TFieldType data_type,
                               int32_t size, bool required, std::string_view default_value,
                               std::string_view min_value, std::string_view max_value,
                               std::string_view description, TFieldCharCase char_case, uint8_t compression);
};

class TNUXTORIndexDef : public TNamedItem {
 public:
  explicit TNUXTORIndexDef(TDefCollection* collection = nullptr) : TNamedItem(collection) {}
  // Stores every value as given, without the setters' rules.
  TNUXTORIndexDef(TDefCollection* collection, std::string_view name, std::string_view fields,
                  TIndexOptions options, std::string_view desc_fields, TIndexCompression compression,
                  bool no_key_statistics);
  std::string ClassName() const override { return "TNUXTORIndexDef"; }
  // The name; "<Primary>" for an unnamed primary index.
  std::string GetDisplayName() const override;

  // The field list or the expression, whatever is stored.
  const std::string& FieldExpression() const { return FFieldExpression; }
  // The field list; empty for an expression index.
  std::string Fields() const;
  // When `value` differs or this is an expression index: no longer an
  // expression index, `value` stored.
  void SetFields(std::string_view value);
  const std::string& DescFields() const { return FDescFields; }
  // A non-empty new value makes the index descending.
  void SetDescFields(std::string_view value);
  TIndexOptions Options() const { return FOptions; }
  // ixDescending without descending fields makes every field descending.
  void SetOptions(TIndexOptions value);
  TIndexCompression Compression() const { return FCompression; }
  void SetCompression(TIndexCompression value);
  bool NoKeyStatistics() const { return FNoKeyStatistics; }
  void SetNoKeyStatistics(bool value);

  // From a TIndexDef: name, fields, descending fields, options (no
  // compression, key statistics on); from a TNUXTORIndexDef all of it. Any
  // other source raises the assignment error.
  void Assign(const TNamedItem& source);
  // Name, fields, descending fields and options into a TIndexDef.
  void AssignTo(TNamedItem& destination) const;

 private:
  std::string FFieldExpression;
  std::string FDescFields;
  TIndexOptions FOptions;
  TIndexCompression FCompression = icNone;
  bool FNoKeyStatistics = false;
};

class TNUXTORIndexDefs : public TDefCollection {
 public:
  explicit TNUXTORIndexDefs(TDefsDataSet* dataset) : TDefCollection(dataset) {}

  // Raises "Duplicate index name '<name>'" when the name exists. Sets the
  // name, Fields, DescFields, then Options (plus ixDescending when the
  // descending fields made it so), Compression and NoKeyStatistics.
  TNUXTORIndexDef* Add(std::string_view name, std::string_view fields, TIndexOptions options,
                       std::string_view desc_fields = {}, TIndexCompression compression = icNone,
                       bool no_key_statistics = false);
  TNUXTORIndexDef* AddIndexDef();
  // REQUIRES: 0 <= index < Count().
  TNUXTORIndexDef* Items(int32_t index) const { return static_cast<TNUXTORIndexDef*>(ItemAt(index)); }
  // The definition named `name`, else "Index '<name>' not found".
  TNUXTORIndexDef* Find(std::string_view name) const;
  // After Update, the first index whose field list is `fields`, else the
  // first whose field list starts with `fields` and goes on with ";" (both
  // without regard to case). Descending and expression indexes never
  // serve, nor, when `case_insensitive`, indexes that respect case. Null
  // when none.
  TNUXTORIndexDef* GetIndexForFields(std::string_view fields, bool case_insensitive);
  // GetIndexForFields(fields, false), else "No index for fields '<fields>'".
  TNUXTORIndexDef* FindIndexForFields(std::string_view fields);
  // When not Updated and a dataset is known, the dataset refills the
  // definitions.
  void Update();
};

}  // namespace nuxtor
