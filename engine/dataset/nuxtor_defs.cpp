/*
 * Translates engine field definitions into platform field types and back through lookup tables,
 * and implements the editable field and index definitions a table component holds.
 * DecodeFieldDefinition picks a type from the engine type code, then refines it by subtype. The
 * collections create each item empty, own it, and fill it through its setters, whose order matters
 * because some setters overwrite or derive what others stored. Field numbers are handed out from a
 * high-water mark kept by the field collection, while index lookups first let the dataset refresh
 * the list. Assign and AssignTo copy between these definitions and the platform's own.
 */
#include "engine/dataset/nuxtor_defs.h"

#include <algorithm>
#include <iterator>

#include "engine/dataset/ansi_text.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/field_types.h"

namespace nuxtor {

// Default size that SetDataType stores for a type, indexed by TFieldType. A 0 means the type has
// no default size here. For example ftString gets 20, ftBCD 4 and ftGuid 38. The rows must stay in
// the enum's order, like those of the two other tables indexed by field type.
const uint16_t TypeSizes[kFieldTypeCount] = {
    0, 20, 0, 0, 0, 0, 0, 0, 4, 0,    // ftUnknown .. ftDate
    0, 0, 16, 16, 0, 0, 0, 0, 0, 0,   // ftTime .. ftParadoxOle
    0, 0, 0, 20, 20, 0, 0, 10, 0, 0,  // ftDBaseOle .. ftDataSet
    0, 0, 0, 0, 0, 38, 0, 0,          // ftOraBlob .. ftFMTBcd
};

// Several engine codes share one field type, so the way back is not exact: codes 6 and 13 both
// give ftInteger, but FldTypeMap returns 6 for it; 18 and 19 both give ftLargeint, which returns
// 18.
const TFieldType DataTypeMap[24] = {
    ftUnknown, ftString,  ftDate,    ftBlob,     ftBoolean, ftSmallint, ftInteger,  ftFloat,
    ftBCD,     ftBytes,   ftTime,    ftDateTime, ftWord,    ftInteger,  ftUnknown,  ftVarBytes,
    ftUnknown, ftUnknown, ftLargeint, ftLargeint, ftADT,    ftArray,    ftReference, ftDataSet,
};

// Indexed by subtype minus 22, so subtype 26 reads entry 4, ftGraphic, and subtype 36 reads entry
// 14, the last one. Resizing the table means moving kFirstBlobSubType or kLastBlobSubType with it.
const TFieldType BlobTypeMap[15] = {
    ftMemo, ftBlob, ftMemo, ftBlob, ftGraphic, ftBlob, ftBlob, ftBlob,  // 22 .. 29
    ftBlob, ftBlob, ftBlob, ftMemo, ftBlob,    ftBlob, ftBlob,          // 30 .. 36
};

// To be read together with FldSubTypeMap, since the engine code alone loses detail: ftFloat and
// ftCurrency both give 7, and only subtype 21 makes the second decode as ftCurrency again. Some
// types do not come back as themselves: ftWideString gives 1 with subtype 0, which decodes as
// ftString.
const uint8_t FldTypeMap[kFieldTypeCount] = {
    0,  1, 5,  6,  12, 4, 7, 7, 8,  2,  // ftUnknown .. ftDate
    10, 11, 9, 15, 6, 3, 3, 3, 3,  3,   // ftTime .. ftParadoxOle
    3,  3, 17, 1,  1, 18, 20, 21, 22, 23,  // ftDBaseOle .. ftDataSet
    3,  3, 0,  0,  0, 1, 0, 0,          // ftOraBlob .. ftFMTBcd
};

// The non-zero entries must agree with the subtype constants tested in DecodeFieldDefinition,
// otherwise a type mapped to the engine and back would change. ftGraphic gives 26, for instance,
// and BlobTypeMap turns 26 into ftGraphic again.
const uint16_t FldSubTypeMap[kFieldTypeCount] = {
    0, 0, 0, 0, 0, 0, 0, 21, 0, 0,   // ftUnknown .. ftDate
    0, 0, 0, 0, 29, 0, 22, 26, 22, 0,  // ftTime .. ftParadoxOle
    0, 0, 0, 31, 0, 0, 0, 0, 0, 0,   // ftDBaseOle .. ftDataSet
    0, 0, 0, 0, 0, 50, 0, 0,         // ftOraBlob .. ftFMTBcd
};

namespace {

// Engine type codes that need more than the plain DataTypeMap lookup, because their subtype or a
// length matters. Each must match its position in DataTypeMap.
constexpr uint8_t kEngineString = 1;
constexpr uint8_t kEngineBlob = 3;
constexpr uint8_t kEngineInteger = 6;
constexpr uint8_t kEngineFloat = 7;
constexpr uint8_t kEngineBCD = 8;
constexpr uint8_t kEngineBytes = 9;
constexpr uint8_t kEngineVarBytes = 15;
// A subtype has meaning only together with its engine type. Under a string 31 marks a fixed-length
// field, while under a BLOB the same 31 lies inside the 22 to 36 range and selects BlobTypeMap
// entry 9, ftBlob.
constexpr uint8_t kFixedCharSubType = 31;
constexpr uint8_t kGuidSubType = 50;
constexpr uint8_t kMoneySubType = 21;
constexpr uint8_t kFirstBlobSubType = 22;
constexpr uint8_t kLastBlobSubType = 36;

// The stored byte may hold a value outside the enum, so anything above fcUpperCase falls back to
// fcNoChange instead of being cast to an enumerator that does not exist. This relies on
// fcUpperCase being the highest value.
TFieldCharCase CharCaseOf(uint8_t stored) {
  return stored <= fcUpperCase ? static_cast<TFieldCharCase>(stored) : fcNoChange;
}

}  // namespace

// Limits are inclusive: ftString accepts 512 and raises on 0 or 513, ftBCD accepts 0, and
// ftInteger raises on anything but 0, even on its byte width of 4. The full field constructor
// checks through here before storing, SetSize only afterwards.
void CheckTypeSize(TFieldType data_type, int32_t size) {
  bool valid = false;
  switch (data_type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
    case ftBytes:
    case ftVarBytes:
      valid = size >= 1 && size <= 512;
      break;
    case ftBCD:
      valid = size >= 0 && size <= 32;
      break;
    default:
      valid = size == 0;
  }
  if (!valid) DatabaseError("Invalid field size");
}

// Every output is assigned on every path, so callers need not initialise them. The type comes from
// the table first and the switch then only overrides it, which leaves the table's answer in place
// for any subtype it does not recognise.
void DecodeFieldDefinition(const TFieldDefinition& definition, int32_t& field_no, std::string& name,
                           TFieldType& data_type, int32_t& size, bool& required, std::string& default_value,
                           std::string& min_value, std::string& max_value, std::string& description,
                           TFieldCharCase& char_case, uint8_t& compression) {
  field_no = definition.FieldNum;
  name = AnsiToUtf8(definition.FieldName);
  required = definition.Required;
  default_value = AnsiToUtf8(definition.Default);
  min_value = AnsiToUtf8(definition.Minimum);
  max_value = AnsiToUtf8(definition.Maximum);
  description = AnsiToUtf8(definition.Description);
  char_case = CharCaseOf(definition.CharCase);
  compression = definition.Compression;

  // The bound keeps an unknown engine code from reading past the table: code 23 gives ftDataSet,
  // code 24 gives ftUnknown.
  data_type = definition.DataType < std::size(DataTypeMap) ? DataTypeMap[definition.DataType] : ftUnknown;
  // Types outside the cases that set a size keep 0, the one size CheckTypeSize accepts for them.
  size = 0;
  switch (definition.DataType) {
    case kEngineString:
    case kEngineBytes:
    case kEngineVarBytes:
      size = definition.Length;
      if (definition.SubType == kFixedCharSubType) data_type = ftFixedChar;
      if (definition.SubType == kGuidSubType) data_type = ftGuid;
      break;
    case kEngineInteger:
      if (definition.SubType == kAutoIncSubType) data_type = ftAutoInc;
      break;
    case kEngineFloat:
      if (definition.SubType == kMoneySubType) data_type = ftCurrency;
      break;
    case kEngineBCD:
      // For BCD the size carries the number of decimals, not a byte length, which is why its valid
      // range starts at 0.
      size = definition.Decimals;
      break;
    case kEngineBlob:
      // The range test guards the table index. A BLOB whose subtype lies outside 22 to 36 keeps
      // ftBlob from DataTypeMap.
      if (definition.SubType >= kFirstBlobSubType && definition.SubType <= kLastBlobSubType)
        data_type = BlobTypeMap[definition.SubType - kFirstBlobSubType];
      break;
    default:
      break;
  }
}

// ---- Field definitions -----------------------------------------------------------------

TNUXTORFieldDef::TNUXTORFieldDef(TDefCollection* collection, std::string_view name, TFieldType data_type,
                                 int32_t size, bool required, std::string_view default_value,
                                 std::string_view min_value, std::string_view max_value,
                                 std::string_view description, TFieldCharCase char_case, uint8_t compression,
                                 int32_t field_no)
    : TNamedItem(collection) {
  // Runs before any member is stored, so a bad size makes construction fail. Unlike SetSize this
  // also refuses 0 for a string. The members below are written directly, without Changed and
  // without reporting the field number to the collection; AddOrInsert picks such numbers up by
  // scanning the items.
  CheckTypeSize(data_type, size);
  StoreName(name);
  FDataType = data_type;
  FSize = size;
  if (required) FAttributes.Include(faRequired);
  FDefaultValue = std::string(default_value);
  FMinValue = std::string(min_value);
  FMaxValue = std::string(max_value);
  FDescription = std::string(description);
  FCharCase = char_case;
  FCompression = compression;
  FFieldNo = field_no;
}

void TNUXTORFieldDef::SetFieldNo(int32_t value) {
  FFieldNo = value;
  // Raises the collection's high-water mark so later automatic numbers stay above this one. The
  // mark only grows here: renumbering a field from 7 to 2 leaves it at 7 and the next new field
  // gets 8. The cast gives null for a definition without a collection or in another kind of
  // collection, and then nothing is noted.
  if (auto* fields = dynamic_cast<TNUXTORFieldDefs*>(Collection())) fields->NoteFieldNo(value);
  Changed();
}

// Discards the current size, so a caller that wants its own size must call SetSize afterwards. The
// bound covers values beyond the TypeSizes table, which get size 0.
void TNUXTORFieldDef::SetDataType(TFieldType value) {
  FDataType = value;
  FSize = value < kFieldTypeCount ? TypeSizes[value] : 0;
  Changed();
}

void TNUXTORFieldDef::SetSize(int32_t value) {
  FSize = value;
  Changed();
  // With ftUnknown there is no rule to check against, and 0 stands for "no size given". The check
  // comes last, so on a failure the bad size is already stored and reported by Changed;
  // AddOrInsert copes by removing the whole item.
  if (FDataType != ftUnknown && value != 0) CheckTypeSize(FDataType, value);
}

// Replaces the whole set, faRequired included, so it also decides what Required returns.
// SetRequired touches that one attribute and leaves the others alone.
void TNUXTORFieldDef::SetAttributes(TFieldAttributes value) {
  FAttributes = value;
  Changed();
}

void TNUXTORFieldDef::SetRequired(bool value) {
  if (value) {
    FAttributes.Include(faRequired);
  } else {
    FAttributes.Exclude(faRequired);
  }
  Changed();
}

void TNUXTORFieldDef::SetDefaultValue(std::string_view value) {
  FDefaultValue = std::string(value);
  Changed();
}

void TNUXTORFieldDef::SetMinValue(std::string_view value) {
  FMinValue = std::string(value);
  Changed();
}

void TNUXTORFieldDef::SetMaxValue(std::string_view value) {
  FMaxValue = std::string(value);
  Changed();
}

void TNUXTORFieldDef::SetDescription(std::string_view value) {
  FDescription = std::string(value);
  Changed();
}

void TNUXTORFieldDef::SetCharCase(TFieldCharCase value) {
  FCharCase = value;
  Changed();
}

void TNUXTORFieldDef::SetCompression(uint8_t value) {
  FCompression = value;
  Changed();
}

// Copies through the setters, so the collection's number mark and change notices stay in step.
// From a platform definition the four texts, character case and compression keep their present
// values. A setter that raises leaves the values copied before it in place.
void TNUXTORFieldDef::Assign(const TNamedItem& source) {
  const auto* platform = dynamic_cast<const TFieldDef*>(&source);
  const auto* own = dynamic_cast<const TNUXTORFieldDef*>(&source);
  // Must not return: past this point one of the two pointers is taken to be non-null.
  if (platform == nullptr && own == nullptr) AssignError(source);
  if (Collection() != nullptr) Collection()->BeginUpdate();
  try {
    if (platform != nullptr) {
      SetFieldNo(platform->FieldNo());
      SetName(platform->Name());
      // Type before size, because SetDataType overwrites the size with the type's default.
      SetDataType(platform->DataType());
      SetSize(platform->Size());
      SetAttributes(platform->Attributes());
    } else {
      SetFieldNo(own->FieldNo());
      SetName(own->Name());
      SetDataType(own->DataType());
      SetSize(own->Size());
      SetAttributes(own->Attributes());
      SetDefaultValue(own->DefaultValue());
      SetMinValue(own->MinValue());
      SetMaxValue(own->MaxValue());
      SetDescription(own->Description());
      SetCharCase(own->CharCase());
      SetCompression(own->Compression());
    }
  } catch (...) {
    // Balances BeginUpdate before the error goes on, otherwise the collection would stay in its
    // updating state.
    if (Collection() != nullptr) Collection()->EndUpdate();
    throw;
  }
  if (Collection() != nullptr) Collection()->EndUpdate();
}

void TNUXTORFieldDef::AssignTo(TNamedItem& destination) const {
  auto* platform = dynamic_cast<TFieldDef*>(&destination);
  if (platform == nullptr) {
    DatabaseError("Cannot assign a " + ClassName() + " to a " + destination.ClassName());
  }
  platform->SetFieldNo(FFieldNo);
  platform->SetName(Name());
  platform->SetDataType(FDataType);
  platform->SetSize(FSize);
  // This class stores neither a precision nor an internal-calculated flag, so both are reset to
  // keep old values of the destination from surviving the copy.
  platform->SetPrecision(0);
  platform->SetAttributes(FAttributes);
  platform->SetInternalCalcField(false);
}

// Common path of all Add and Insert overloads. A negative `field_no` asks for an automatic number;
// 0 and above are taken as given, with no check for duplicates. The returned pointer is not
// owning, since the collection holds the item.
TNUXTORFieldDef* TNUXTORFieldDefs::AddOrInsert(int32_t insert_pos, int32_t field_no, std::string_view name,
                                               TFieldType data_type, int32_t size, bool required,
                                               std::string_view default_value, std::string_view min_value,
                                               std::string_view max_value, std::string_view description,
                                               TFieldCharCase char_case, uint8_t compression) {
  if (name.empty()) DatabaseError("Field name missing", DataSetComponent());
  // An empty collection starts numbering at 1 again. Otherwise the mark outlives deleted fields:
  // with fields 1, 2 and 3, deleting 3 and adding another gives 4, not 3.
  if (Count() == 0) FHighestFieldNo = 0;
  // Catches numbers that were never reported through SetFieldNo, such as those set by the full
  // constructor.
  for (int32_t i = 0; i < Count(); ++i) NoteFieldNo(Items(i)->FieldNo());
  const int32_t number = field_no >= 0 ? field_no : FHighestFieldNo + 1;
  BeginUpdate();
  auto* def = static_cast<TNUXTORFieldDef*>(InsertItem(std::make_unique<TNUXTORFieldDef>(this), insert_pos));
  try {
    def->SetFieldNo(number);
    def->SetName(name);
    def->SetDataType(data_type);
    // Replaces the default that SetDataType just stored, even when `size` is 0: an ftString added
    // without a size ends with 0, not 20.
    def->SetSize(size);
    def->SetRequired(required);
    def->SetDefaultValue(default_value);
    def->SetMinValue(min_value);
    def->SetMaxValue(max_value);
    def->SetDescription(description);
    def->SetCharCase(char_case);
    def->SetCompression(compression);
  } catch (...) {
    // Removes the half-filled item, but the number it took stays noted: if fields remain with a
    // mark of 3, a failed Add uses up 4 and the next one gets 5.
    RemoveItem(def);
    EndUpdate();
    throw;
  }
  EndUpdate();
  return def;
}

TNUXTORFieldDef* TNUXTORFieldDefs::Add(std::string_view name, TFieldType data_type, int32_t size, bool required,
                                       std::string_view default_value, std::string_view min_value,
                                       std::string_view max_value, std::string_view description,
                                       TFieldCharCase char_case, uint8_t compression) {
  // The first -1 is the position, meaning the end of the list, and the second asks for an
  // automatic field number.
  return AddOrInsert(-1, -1, name, data_type, size, required, default_value, min_value, max_value, description,
                     char_case, compression);
}

TNUXTORFieldDef* TNUXTORFieldDefs::Add(int32_t field_no, std::string_view name, TFieldType data_type, int32_t size,
                                       bool required, std::string_view default_value, std::string_view min_value,
                                       std::string_view max_value, std::string_view description,
                                       TFieldCharCase char_case, uint8_t compression) {
  return AddOrInsert(-1, field_no, name, data_type, size, required, default_value, min_value, max_value,
                     description, char_case, compression);
}

TNUXTORFieldDef* TNUXTORFieldDefs::Insert(int32_t insert_pos, std::string_view name, TFieldType data_type,
                                          int32_t size, bool required, std::string_view default_value,
                                          std::string_view min_value, std::string_view max_value,
                                          std::string_view description, TFieldCharCase char_case,
                                          uint8_t compression) {
  // A negative position is raised to 0, so it inserts at the front and is not confused with the -1
  // by which Add appends.
  return AddOrInsert(std::max(insert_pos, 0), -1, name, data_type, size, required, default_value, min_value,
                     max_value, description, char_case, compression);
}

TNUXTORFieldDef* TNUXTORFieldDefs::Insert(int32_t insert_pos, int32_t field_no, std::string_view name,
                                          TFieldType data_type, int32_t size, bool required,
                                          std::string_view default_value, std::string_view min_value,
                                          std::string_view max_value, std::string_view description,
                                          TFieldCharCase char_case, uint8_t compression) {
  return AddOrInsert(std::max(insert_pos, 0), field_no, name, data_type, size, required, default_value, min_value,
                     max_value, description, char_case, compression);
}

// Gives a blank item: no name, ftUnknown and field number 0. The name check and automatic
// numbering of Add do not apply, so the caller has to set these itself.
TNUXTORFieldDef* TNUXTORFieldDefs::AddFieldDef() {
  return static_cast<TNUXTORFieldDef*>(InsertItem(std::make_unique<TNUXTORFieldDef>(this), -1));
}

TNUXTORFieldDef* TNUXTORFieldDefs::InsertFieldDef(int32_t insert_pos) {
  return static_cast<TNUXTORFieldDef*>(
      InsertItem(std::make_unique<TNUXTORFieldDef>(this), std::max(insert_pos, 0)));
}

// Raises instead of returning null, so callers can use the result without a test. Items would be
// given a negative index if DatabaseError returned.
TNUXTORFieldDef* TNUXTORFieldDefs::Find(std::string_view name) const {
  const int32_t index = IndexOf(name);
  if (index < 0) DatabaseError("Field '" + std::string(name) + "' not found", DataSetComponent());
  return Items(index);
}

// Only the updated flag travels between the two collections; the items of this one are not touched
// here. Without a dataset the flag stays as it is.
void TNUXTORFieldDefs::Update() {
  if (DataSet() == nullptr) return;
  TFieldDefs& own = DataSet()->FieldDefs();
  own.SetUpdated(Updated());
  own.Update();
  SetUpdated(own.Updated());
}

// ---- Index definitions -----------------------------------------------------------------

TNUXTORIndexDef::TNUXTORIndexDef(TDefCollection* collection, std::string_view name, std::string_view fields,
                                 TIndexOptions options, std::string_view desc_fields,
                                 TIndexCompression compression, bool no_key_statistics)
    : TNamedItem(collection),
      FFieldExpression(fields),
      FDescFields(desc_fields),
      FOptions(options),
      FCompression(compression),
      FNoKeyStatistics(no_key_statistics) {
  StoreName(name);
}

std::string TNUXTORIndexDef::GetDisplayName() const {
  if (Name().empty() && FOptions.Contains(ixPrimary)) return "<Primary>";
  return Name();
}

// Returns by value because an expression index has no stored field list to refer to. Code that
// copies a definition must use FieldExpression instead, or the expression would be lost.
std::string TNUXTORIndexDef::Fields() const {
  return FOptions.Contains(ixExpression) ? std::string() : FFieldExpression;
}

void TNUXTORIndexDef::SetFields(std::string_view value) {
  // Equal text is still a change when the index holds an expression, because the same text then
  // turns from an expression into a field list.
  if (value == FFieldExpression && !FOptions.Contains(ixExpression)) return;
  FOptions.Exclude(ixExpression);
  FFieldExpression = std::string(value);
  Changed();
}

void TNUXTORIndexDef::SetDescFields(std::string_view value) {
  if (value == FDescFields) return;
  // Works one way only: an empty value clears the list but leaves ixDescending set.
  if (!value.empty()) FOptions.Include(ixDescending);
  FDescFields = std::string(value);
  Changed();
}

// Replaces the whole set, so a caller must include any option to be kept, such as the ixDescending
// that SetDescFields adds.
void TNUXTORIndexDef::SetOptions(TIndexOptions value) {
  if (value == FOptions) return;
  FOptions = value;
  // Needs the fields to be stored already: with fields "A;B" and no descending list, adding
  // ixDescending makes the list "A;B". A list that is already there is kept, and dropping
  // ixDescending later does not clear it.
  if (FOptions.Contains(ixDescending) && FDescFields.empty()) FDescFields = FFieldExpression;
  Changed();
}

void TNUXTORIndexDef::SetCompression(TIndexCompression value) {
  FCompression = value;
  Changed();
}

void TNUXTORIndexDef::SetNoKeyStatistics(bool value) {
  FNoKeyStatistics = value;
  Changed();
}

void TNUXTORIndexDef::Assign(const TNamedItem& source) {
  const auto* platform = dynamic_cast<const TIndexDef*>(&source);
  const auto* own = dynamic_cast<const TNUXTORIndexDef*>(&source);
  if (platform == nullptr && own == nullptr) AssignError(source);
  if (Collection() != nullptr) Collection()->BeginUpdate();
  if (platform != nullptr) {
    SetName(platform->Name());
    SetFields(platform->Expression());
    SetDescFields(platform->DescFields());
    SetOptions(platform->Options());
    // The platform definition carries neither of these two settings, so they return to their
    // defaults and do not keep what this item held before.
    SetCompression(icNone);
    SetNoKeyStatistics(false);
  } else {
    SetName(own->Name());
    SetFields(own->FieldExpression());
    SetDescFields(own->DescFields());
    // Has to follow SetFields, which clears ixExpression; copying the options afterwards makes an
    // expression index an expression index again.
    SetOptions(own->Options());
    SetCompression(own->Compression());
    SetNoKeyStatistics(own->NoKeyStatistics());
  }
  if (Collection() != nullptr) Collection()->EndUpdate();
}

void TNUXTORIndexDef::AssignTo(TNamedItem& destination) const {
  auto* platform = dynamic_cast<TIndexDef*>(&destination);
  if (platform == nullptr) {
    DatabaseError("Cannot assign a " + ClassName() + " to a " + destination.ClassName());
  }
  platform->SetName(Name());
  // Passes the stored text and not Fields(), which would be empty for an expression index.
  // Compression and the key statistics setting are not carried over.
  platform->SetFields(FFieldExpression);
  platform->SetDescFields(FDescFields);
  platform->SetOptions(FOptions);
}

TNUXTORIndexDef* TNUXTORIndexDefs::Add(std::string_view name, std::string_view fields, TIndexOptions options,
                                       std::string_view desc_fields, TIndexCompression compression,
                                       bool no_key_statistics) {
  // Checked before anything is created, so a duplicate name needs no clean-up.
  if (IndexOf(name) >= 0) DatabaseError("Duplicate index name '" + std::string(name) + "'", DataSetComponent());
  BeginUpdate();
  auto* def = static_cast<TNUXTORIndexDef*>(InsertItem(std::make_unique<TNUXTORIndexDef>(this), -1));
  try {
    def->SetName(name);
    def->SetFields(fields);
    def->SetDescFields(desc_fields);
    // SetOptions replaces the set, so without this line an index added with descending fields but
    // no ixDescending would keep the list and lose the option.
    if (def->Options().Contains(ixDescending)) options.Include(ixDescending);
    def->SetOptions(options);
    def->SetCompression(compression);
    def->SetNoKeyStatistics(no_key_statistics);
  } catch (...) {
    RemoveItem(def);
    EndUpdate();
    throw;
  }
  EndUpdate();
  return def;
}

// Adds an unnamed index with no fields, skipping the duplicate check that Add makes.
TNUXTORIndexDef* TNUXTORIndexDefs::AddIndexDef() {
  return static_cast<TNUXTORIndexDef*>(InsertItem(std::make_unique<TNUXTORIndexDef>(this), -1));
}

TNUXTORIndexDef* TNUXTORIndexDefs::Find(std::string_view name) const {
  const int32_t index = IndexOf(name);
  if (index < 0) DatabaseError("Index '" + std::string(name) + "' not found", DataSetComponent());
  return Items(index);
}

// Takes two passes over the collection in its own order, so among equally good indexes the earlier
// one wins. For "City", with "City;Zip" ahead of "City", the first pass skips the longer list and
// returns the second index. "Zip" finds neither, because the match must begin at the first field.
// The pointer belongs to the collection.
TNUXTORIndexDef* TNUXTORIndexDefs::GetIndexForFields(std::string_view fields, bool case_insensitive) {
  Update();
  const auto serves = [&](const TNUXTORIndexDef& def) {
    const TIndexOptions options = def.Options();
    if (options.Contains(ixDescending) || options.Contains(ixExpression)) return false;
    // Passing false does not demand a case-sensitive index: it accepts both kinds. Only true
    // narrows the choice.
    return !case_insensitive || options.Contains(ixCaseInsensitive);
  };
  // Exact field lists first, so that an index on just these fields wins
  // over one that merely starts with them.
  for (int32_t i = 0; i < Count(); ++i) {
    TNUXTORIndexDef* def = Items(i);
    if (serves(*def) && def->Fields().size() == fields.size() && FieldsLeadIndex(def->Fields(), fields)) return def;
  }
  for (int32_t i = 0; i < Count(); ++i) {
    TNUXTORIndexDef* def = Items(i);
    if (serves(*def) && FieldsLeadIndex(def->Fields(), fields)) return def;
  }
  return nullptr;
}

TNUXTORIndexDef* TNUXTORIndexDefs::FindIndexForFields(std::string_view fields) {
  TNUXTORIndexDef* def = GetIndexForFields(fields, false);
  if (def == nullptr) DatabaseError("No index for fields '" + std::string(fields) + "'", DataSetComponent());
  return def;
}

void TNUXTORIndexDefs::Update() {
  // Skips the dataset when the list is already current, so repeated lookups do not refill it each
  // time.
  if (Updated() || DataSet() == nullptr) return;
  DataSet()->UpdateIndexDefs();
  // Set only after the refill succeeded; if the dataset raises, this line is not reached.
  SetUpdated(true);
}

}  // namespace nuxtor
