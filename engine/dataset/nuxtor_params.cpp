/*
 * Keeps named, typed parameter values and makes parameters of one name in a list behave as a
 * single one. A parameter's setters write through ParamRef, which finds the first parameter of
 * that name in the list and caches it; renaming, adding or removing parameters must therefore drop
 * the caches with ForgetReferences. A typed setter fixes the type and hands over to SetValue,
 * which derives the null and bound flags. AnsiValue is the way out to Windows-1252, used for
 * native buffers, streams and BLOB bytes. The list methods look up by name and copy, set or
 * compare whole lists.
 */
#include "engine/dataset/nuxtor_params.h"

#include <fstream>
#include <iterator>

#include "engine/dataset/ansi_text.h"
#include "engine/dataset/dataset_errors.h"
#include "engine/dataset/db_defs.h"
#include "engine/dataset/field_classes.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/streams.h"
#include "engine/storage/locale_collation.h"

namespace nuxtor {

namespace {

// Parameter names compared without regard to case, letters of the code
// page (Ñ, É) included.
bool SameParamName(std::string_view a, std::string_view b) {
  // Plain ASCII names, the usual case, compare without a conversion.
  auto ascii = [](std::string_view text) {
    for (char c : text)
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
  };
  if (ascii(a) && ascii(b)) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (UpperCaseChar(a[i]) != UpperCaseChar(b[i])) return false;
    return true;
  }
  // UpperCaseChar works on single bytes, so names with other letters are compared in Windows-1252:
  // ñ is two bytes in UTF-8 but the one byte 0xF1 here, which pairs with Ñ at 0xD1.
  const std::string left = Utf8ToAnsi(a);
  const std::string right = Utf8ToAnsi(b);
  if (left.size() != right.size()) return false;
  for (size_t i = 0; i < left.size(); ++i)
    if (UpperCaseChar(left[i]) != UpperCaseChar(right[i])) return false;
  return true;
}

// The type a parameter without one takes from its first value.
TFieldType TypeOfVariant(const Variant& value) {
  // Currency values give ftBCD and not ftCurrency, so they reach the native buffer as decimals and
  // not as a double. Byte arrays, nulls and arrays give no type; a parameter left that way is
  // refused by GetNativeBuffer.
  switch (value.VarType()) {
    case varSmallint:
      return ftSmallint;
    case varInteger:
      return ftInteger;
    case varDouble:
      return ftFloat;
    case varCurrency:
      return ftBCD;
    case varDate:
      return ftDateTime;
    case varString:
      return ftString;
    case varBoolean:
      return ftBoolean;
    case varWord:
      return ftWord;
    case varInt64:
      return ftLargeint;
    default:
      return ftUnknown;
  }
}

// Types whose stream image is text rather than bytes.
bool IsTextType(TFieldType type) {
  return type == ftString || type == ftFixedChar || type == ftWideString || type == ftMemo || type == ftFmtMemo ||
         type == ftGuid;
}

}  // namespace

// ---- TNUXTORParam ------------------------------------------------------------

int32_t TNUXTORParam::Index() const { return FCollection ? FCollection->IndexOf(this) : -1; }

// A new name can join the parameter to another or part it from one, for itself and for the rest of
// the list, so all caches are dropped. The value stays where it was: a parameter that stops
// sharing shows its own again.
void TNUXTORParam::SetName(std::string_view value) {
  FName = std::string(value);
  if (FCollection) FCollection->ForgetReferences();
}

// Falls back to the parameter itself when it has no list or is not found there. The cached pointer
// owns nothing and would dangle after a deletion, hence the resets.
TNUXTORParam& TNUXTORParam::ParamRef() const {
  if (FParamRef == nullptr) {
    TNUXTORParam* found = FCollection ? FCollection->FindParam(FName) : nullptr;
    FParamRef = found ? found : const_cast<TNUXTORParam*>(this);
  }
  return *FParamRef;
}

void TNUXTORParam::SetDataType(TFieldType value) {
  TNUXTORParam& ref = ParamRef();
  ref.FDataType = value;
  ref.FData = Variant();
  ref.FNull = true;
}

// An empty value unbinds the parameter, while an explicit null leaves it bound and null. The type
// is inferred only when there is none, so an ftInteger parameter given text stays ftInteger.
void TNUXTORParam::SetValue(const Variant& value) {
  TNUXTORParam& ref = ParamRef();
  ref.FBound = !value.IsEmpty();
  ref.FNull = value.IsClear();
  if (ref.FDataType == ftUnknown) ref.FDataType = TypeOfVariant(value);
  ref.FData = value;
}

bool TNUXTORParam::IsNull() const {
  const TNUXTORParam& ref = ParamRef();
  return ref.FNull || ref.FData.IsClear();
}

void TNUXTORParam::Clear() {
  TNUXTORParam& ref = ParamRef();
  ref.FData = Variant();
  ref.FNull = true;
}

bool TNUXTORParam::AsBoolean() const { return IsNull() ? false : Value().AsBoolean(); }
void TNUXTORParam::SetAsBoolean(bool value) {
  ParamRef().FDataType = ftBoolean;
  SetValue(Variant(value));
}

double TNUXTORParam::AsFloat() const { return IsNull() ? 0.0 : Value().AsDouble(); }
void TNUXTORParam::SetAsFloat(double value) {
  ParamRef().FDataType = ftFloat;
  SetValue(Variant(value));
}

Currency TNUXTORParam::AsCurrency() const { return IsNull() ? Currency() : Value().AsCurrency(); }
void TNUXTORParam::SetAsCurrency(Currency value) {
  ParamRef().FDataType = ftCurrency;
  SetValue(Variant(value));
}

Currency TNUXTORParam::AsBCD() const { return AsCurrency(); }
void TNUXTORParam::SetAsBCD(Currency value) {
  ParamRef().FDataType = ftBCD;
  SetValue(Variant(value));
}

int32_t TNUXTORParam::AsInteger() const { return IsNull() ? 0 : Value().AsInteger(); }
void TNUXTORParam::SetAsInteger(int32_t value) {
  ParamRef().FDataType = ftInteger;
  SetValue(Variant(value));
}

int64_t TNUXTORParam::AsLargeInt() const { return IsNull() ? 0 : Value().AsInt64(); }
void TNUXTORParam::SetAsLargeInt(int64_t value) {
  ParamRef().FDataType = ftLargeint;
  SetValue(Variant(value));
}

uint16_t TNUXTORParam::AsWord() const { return IsNull() ? 0 : static_cast<uint16_t>(Value().AsInteger()); }
void TNUXTORParam::SetAsWord(uint16_t value) {
  ParamRef().FDataType = ftWord;
  SetValue(Variant::Word(value));
}

int16_t TNUXTORParam::AsSmallInt() const { return IsNull() ? 0 : static_cast<int16_t>(Value().AsInteger()); }
void TNUXTORParam::SetAsSmallInt(int16_t value) {
  ParamRef().FDataType = ftSmallint;
  SetValue(Variant::Smallint(value));
}

std::string TNUXTORParam::AsString() const { return IsNull() ? std::string() : Value().AsString(); }
void TNUXTORParam::SetAsString(std::string_view value) {
  ParamRef().FDataType = ftString;
  SetValue(Variant(std::string(value)));
}

TDateTime TNUXTORParam::AsDate() const { return IsNull() ? 0.0 : Value().AsDateTime(); }
void TNUXTORParam::SetAsDate(TDateTime value) {
  ParamRef().FDataType = ftDate;
  SetValue(Variant::Date(value));
}

TDateTime TNUXTORParam::AsTime() const { return AsDate(); }
void TNUXTORParam::SetAsTime(TDateTime value) {
  ParamRef().FDataType = ftTime;
  SetValue(Variant::Date(value));
}

TDateTime TNUXTORParam::AsDateTime() const { return AsDate(); }
void TNUXTORParam::SetAsDateTime(TDateTime value) {
  ParamRef().FDataType = ftDateTime;
  SetValue(Variant::Date(value));
}

std::string TNUXTORParam::AsMemo() const { return AsString(); }
void TNUXTORParam::SetAsMemo(std::string_view value) {
  ParamRef().FDataType = ftMemo;
  SetValue(Variant(std::string(value)));
}

std::vector<uint8_t> TNUXTORParam::AsBlob() const {
  if (IsNull()) return {};
  if (Value().VarType() == varBytes) return Value().AsBytes();
  const std::string text = AnsiValue();
  return std::vector<uint8_t>(text.begin(), text.end());
}
void TNUXTORParam::SetAsBlob(std::vector<uint8_t> value) {
  ParamRef().FDataType = ftBlob;
  SetValue(Variant::Bytes(std::move(value)));
}

// Bytes pass through untouched; anything else is turned into text and then Windows-1252, with an
// error for a character the code page lacks rather than a substitute. Null gives an empty string,
// so callers that must tell the two apart ask IsNull.
std::string TNUXTORParam::AnsiValue() const {
  if (IsNull()) return {};
  if (Value().VarType() == varBytes) {
    const std::vector<uint8_t> bytes = Value().AsBytes();
    return std::string(bytes.begin(), bytes.end());
  }
  const std::string text = Value().AsString();
  std::string ansi;
  if (!Utf8ToAnsiExact(text, ansi))
    DatabaseErrorFmt("Parameter '%s' holds text that Windows-1252 cannot hold", {FName},
                     FCollection ? FCollection->Owner() : nullptr);
  return ansi;
}

void TNUXTORParam::AssignFieldValue(const TField& field, const Variant& value) {
  TFieldType type = field.DataType();
  if (type == ftString) {
    if (const auto* string_field = dynamic_cast<const TStringField*>(&field); string_field && string_field->FixedChar())
      type = ftFixedChar;
  } else if (type == ftMemo && field.Size() > kMaxNativeStringLength) {
    type = ftString;
  }
  ParamRef().FDataType = type;
  if (value.IsNull())
    Clear();
  else
    SetValue(value);
  // Set last because SetValue unbinds on an empty value and Clear leaves the flag alone; a
  // parameter filled from a field counts as bound even when null.
  ParamRef().FBound = true;
}

void TNUXTORParam::AssignField(const TField& field) {
  AssignFieldValue(field, field.Value());
  SetName(field.FieldName());
}

void TNUXTORParam::Assign(const TNUXTORParam& source) {
  if (&source == this) return;
  TNUXTORParam& ref = ParamRef();
  ref.FDataType = source.DataType();
  // Fields are written directly and not through SetValue, so the source's bound flag is copied and
  // not derived anew. Null and never-set values stay distinct.
  if (source.IsNull()) {
    ref.FData = source.Value().IsEmpty() ? Variant() : Variant::Null();
    ref.FNull = true;
  } else {
    ref.FData = source.Value();
    ref.FNull = false;
  }
  ref.FBound = source.Bound();
  SetName(source.Name());
}

void TNUXTORParam::AssignTo(TField& field) const {
  if (IsNull())
    field.Clear();
  else
    field.SetValue(Value());
}

// Reads the whole stream whatever its position. Text types are converted from Windows-1252 to
// UTF-8, which SaveToStream reverses; an empty stream gives an empty value, not null.
void TNUXTORParam::LoadFromStream(TStream& stream, TFieldType blob_type) {
  ParamRef().FDataType = blob_type;
  stream.SetPosition(0);
  std::vector<uint8_t> bytes = stream.ReadAll();
  if (IsTextType(blob_type))
    SetValue(Variant(AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))));
  else
    SetValue(Variant::Bytes(std::move(bytes)));
}

void TNUXTORParam::SaveToStream(TStream& stream) const {
  const std::string image = AnsiValue();
  stream.WriteBuffer(image.data(), static_cast<int64_t>(image.size()));
}

// The file is read completely before the parameter is touched, so a file that cannot be read
// leaves type and value as they were.
void TNUXTORParam::LoadFromFile(const std::string& file_name, TFieldType blob_type) {
  std::ifstream file(file_name, std::ios::binary);
  if (!file) DatabaseErrorFmt("Cannot open file \"%s\"", {file_name});
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) DatabaseErrorFmt("Cannot open file \"%s\"", {file_name});
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  LoadFromStream(stream, blob_type);
}

// The image is built in memory first: opening truncates the file, so text that cannot be converted
// must raise its error while the old contents still exist.
void TNUXTORParam::SaveToFile(const std::string& file_name) const {
  TMemoryStream stream;
  SaveToStream(stream);
  std::ofstream file(file_name, std::ios::binary | std::ios::trunc);
  if (!file) DatabaseErrorFmt("Cannot create file \"%s\"", {file_name});
  file.write(reinterpret_cast<const char*>(stream.Memory().data()), static_cast<std::streamsize>(stream.Size()));
  file.close();
  if (!file) DatabaseErrorFmt("Cannot create file \"%s\"", {file_name});
}

// ---- TNUXTORParams -----------------------------------------------------------

int32_t TNUXTORParams::IndexOf(const TNUXTORParam* param) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == param) return static_cast<int32_t>(i);
  return -1;
}

// Type and name are set on the fields directly, as SetDataType would act on an existing parameter
// of the same name and wipe its value. The list owns the result, whose address stays valid as the
// list grows.
TNUXTORParam* TNUXTORParams::CreateParam(TFieldType data_type, std::string_view name) {
  auto param = std::make_unique<TNUXTORParam>(this);
  param->FName = std::string(name);
  // A second parameter of a name shows the first one's type (invariant 1);
  // its own type shows again once it no longer shares.
  param->FDataType = data_type;
  TNUXTORParam* result = param.get();
  FItems.push_back(std::move(param));
  ForgetReferences();
  return result;
}

// The index must be that of an existing parameter. If the first of several namesakes goes, the
// next one takes over with its own type and value.
void TNUXTORParams::Delete(int32_t index) {
  FItems.erase(FItems.begin() + index);
  ForgetReferences();
}

void TNUXTORParams::Clear() {
  FItems.clear();
}

void TNUXTORParams::ForgetReferences() {
  for (const auto& item : FItems) item->FParamRef = nullptr;
}

TNUXTORParam* TNUXTORParams::FindParam(std::string_view name) const {
  for (const auto& item : FItems)
    if (SameParamName(item->FName, name)) return item.get();
  return nullptr;
}

TNUXTORParam* TNUXTORParams::ParamByName(std::string_view name) const {
  TNUXTORParam* param = FindParam(name);
  if (param == nullptr) DatabaseErrorFmt("Parameter '%s' not found", {name}, FOwner);
  return &param->ParamRef();
}

void TNUXTORParams::GetParamList(std::vector<TNUXTORParam*>& list, std::string_view names) const {
  for (const std::string& name : SplitNameList(names)) list.push_back(ParamByName(name));
}

Variant TNUXTORParams::ParamValues(std::string_view names) const {
  std::vector<TNUXTORParam*> list;
  GetParamList(list, names);
  if (list.size() == 1) return list.front()->Value();
  std::vector<Variant> values;
  values.reserve(list.size());
  for (const TNUXTORParam* param : list) values.push_back(param->Value());
  return Variant::Array(std::move(values));
}

// All names are resolved and the array's length tested before any value is set, so an error from
// these checks changes nothing. One name with an array takes element 0; elements beyond the names
// are ignored.
void TNUXTORParams::SetParamValues(std::string_view names, const Variant& value) {
  std::vector<TNUXTORParam*> list;
  GetParamList(list, names);
  if (list.size() == 1 && !value.IsArray()) {
    list.front()->SetValue(value);
    return;
  }
  if (!value.IsArray() || value.Items().size() < list.size())
    DatabaseErrorFmt("Parameter values do not match the names '%s'", {names}, FOwner);
  for (size_t i = 0; i < list.size(); ++i) list[i]->SetValue(value.Items()[i]);
}

// Matches by name and passes over names found in only one list. Assign also copies the name, so
// the target takes the source's letter case.
void TNUXTORParams::AssignValues(const TNUXTORParams& source) {
  for (const auto& item : source.FItems) {
    TNUXTORParam* target = FindParam(item->FName);
    if (target != nullptr && target != item.get()) target->Assign(*item);
  }
}

// Copies each entry's own fields, not those of the parameter it shares, so hidden types and values
// of namesakes survive. The new list is complete before the old one is released; pointers to the
// old parameters then dangle.
void TNUXTORParams::Assign(const TNUXTORParams& source) {
  if (&source == this) return;
  std::vector<std::unique_ptr<TNUXTORParam>> copies;
  copies.reserve(source.FItems.size());
  for (const auto& item : source.FItems) {
    auto copy = std::make_unique<TNUXTORParam>(this);
    copy->FName = item->FName;
    copy->FDataType = item->FDataType;
    copy->FData = item->FData;
    copy->FNull = item->FNull;
    copy->FBound = item->FBound;
    copies.push_back(std::move(copy));
  }
  FItems = std::move(copies);
  ForgetReferences();
}

// Order counts, and names compare exactly, unlike in lookups where case is ignored. Comparing the
// kind of value first makes integer 1 and double 1.0 unequal.
bool TNUXTORParams::IsEqual(const TNUXTORParams& other) const {
  if (Count() != other.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i) {
    const TNUXTORParam& mine = *Items(i);
    const TNUXTORParam& theirs = *other.Items(i);
    if (mine.Value().VarType() != theirs.Value().VarType()) return false;
    if (!mine.Value().IsEmpty() && !(mine.Value() == theirs.Value())) return false;
    if (Item(i)->Name() != other.Item(i)->Name()) return false;
    if (mine.DataType() != theirs.DataType() || mine.IsNull() != theirs.IsNull() || mine.Bound() != theirs.Bound())
      return false;
  }
  return true;
}

}  // namespace nuxtor
