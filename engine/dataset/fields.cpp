/*
 * Carries what the field types have in common: membership in a dataset, lookup settings, null
 * tests, raw data access and default conversions that subclasses override. Reads and writes of a
 * value go through GetData and SetData to the dataset, except that Validate briefly redirects
 * reads to the proposed value. Settings that shape the layout are refused by CheckInactive while
 * the owning dataset is open. TFields keeps the ordered list behind name and number searches, and
 * CreateField turns a field definition into an attached field by way of FieldClass.
 */
#include "engine/dataset/fields.h"

#include <algorithm>

#include "engine/dataset/dataset.h"
#include "engine/dataset/db_defs.h"
#include "engine/dataset/field_classes.h"
#include <memory>

namespace nuxtor {

namespace {

// Compared from the end: a table's names of one length mostly share their
// prefix ("FD_PORCENTAJEUTILIDAD1" .. "6") and differ last.
bool SameName(std::string_view a, std::string_view b) {
  // The size test comes first because this form of std::equal takes no end for b and would read
  // past a shorter one. Only A to Z are folded; other bytes must match exactly.
  return a.size() == b.size() && std::equal(a.rbegin(), a.rend(), b.rbegin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

// -------------------------------------------------------------------- TField

TField::TField(TComponent* owner) : TComponent(owner) {}

TField::TField(TComponent* owner, TFieldType data_type, int32_t size)
    : TComponent(owner), FDataType(data_type), FSize(size) {}

// Leaves the dataset's list, which would otherwise keep a pointer to a destroyed field.
TField::~TField() {
  if (FDataSet != nullptr) FDataSet->RemoveField(this);
}

// Position in the dataset's field list, or -1 for a field without a dataset.
int32_t TField::Index() const { return FDataSet ? FDataSet->FFields.IndexOf(this) : -1; }

// A match that is this very field is no duplicate, so setting the current name again passes. The
// name is stored last, so a refusal leaves the old one in place.
void TField::SetFieldName(std::string_view value) {
  if (FDataSet != nullptr) {
    FDataSet->CheckInactive();
    TField* other = FDataSet->FindField(value);
    if (other != nullptr && other != this) DatabaseErrorFmt(kDuplicateFieldText, {value}, FDataSet);
  }
  FFieldName = std::string(value);
}

void TField::SetFieldKind(TFieldKind value) {
  if (FDataSet != nullptr) FDataSet->CheckInactive();
  FFieldKind = value;
}

void TField::SetSize(int32_t value) {
  if (FDataSet != nullptr) FDataSet->CheckInactive();
  // Virtual: each class decides which sizes it takes, and a refused value raises before FSize
  // changes.
  CheckSize(value);
  FSize = value;
}

// Default for types without a variable size: 0 is the one value accepted.
void TField::CheckSize(int32_t value) const {
  if (value != 0) throw EDatabaseError("Invalid field size");
}

// Moves the field between datasets; null detaches it. Every check precedes RemoveField, so an open
// dataset or a name already taken in the new one raises while the field still belongs to the old
// one. FDataSet is not assigned here but left to RemoveField and AddField.
void TField::SetDataSet(TDataSet* value) {
  if (value == FDataSet) return;
  if (FDataSet != nullptr) FDataSet->CheckInactive();
  if (value != nullptr) {
    value->CheckInactive();
    if (!FFieldName.empty() && value->FindField(FFieldName) != nullptr)
      DatabaseErrorFmt(kDuplicateFieldText, {FFieldName}, value);
  }
  if (FDataSet != nullptr) FDataSet->RemoveField(this);
  if (value != nullptr) value->AddField(this);
}

void TField::SetLookupDataSet(TDataSet* value) {
  if (value == FLookupDataSet) return;
  if (FDataSet != nullptr) FDataSet->CheckInactive();
  // The notification follows the pointer: dropped for the old dataset and requested for the new
  // one, so that Notification can reset FLookupDataSet when that dataset is destroyed.
  if (FLookupDataSet != nullptr) FLookupDataSet->RemoveFreeNotification(this);
  FLookupDataSet = value;
  if (value != nullptr) value->FreeNotification(this);
}

void TField::SetKeyFields(std::string_view value) {
  if (FDataSet != nullptr) FDataSet->CheckInactive();
  FKeyFields = std::string(value);
}

void TField::SetLookupKeyFields(std::string_view value) {
  if (FDataSet != nullptr) FDataSet->CheckInactive();
  FLookupKeyFields = std::string(value);
}

void TField::SetLookupResultField(std::string_view value) {
  if (FDataSet != nullptr) FDataSet->CheckInactive();
  FLookupResultField = std::string(value);
}

void TField::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == FLookupDataSet) FLookupDataSet = nullptr;
}

// Checks a lookup field's settings and opens the dataset it reads from. The field must already
// belong to a dataset, as FDataSet is used without a test. The FieldByName results are discarded;
// the calls are made because an unknown name raises.
void TField::BindLookup() {
  if (FLookupDataSet == nullptr || FKeyFields.empty() || FLookupKeyFields.empty() || FLookupResultField.empty())
    DatabaseErrorFmt("Lookup information for field '%s' is incomplete", {DisplayName()}, FDataSet);
  // A lookup into its own dataset would move the record being calculated.
  if (FLookupDataSet == FDataSet) DatabaseErrorFmt("Circular data links are not allowed", {}, FDataSet);
  for (const std::string& name : SplitNameList(FKeyFields)) FDataSet->FieldByName(name);
  FLookupDataSet->Open();
  for (const std::string& name : SplitNameList(FLookupKeyFields)) FLookupDataSet->FieldByName(name);
  FLookupDataSet->FieldByName(FLookupResultField);
}

// Gathers the key values from the current record and stores what the lookup returns. Without an
// open lookup dataset it returns early and leaves the field's value as it was.
void TField::CalcLookupValue() {
  if (FLookupDataSet == nullptr || !FLookupDataSet->Active()) return;
  const std::vector<std::string> names = SplitNameList(FKeyFields);
  std::vector<Variant> keys;
  keys.reserve(names.size());
  for (const std::string& name : names) keys.push_back(FDataSet->FieldByName(name)->AsVariant());
  // One key is passed bare, several as an array in FKeyFields order: a single 7 goes as 7, while 7
  // and "X" go as the array (7, "X").
  const Variant key = keys.size() == 1 ? keys.front() : Variant::Array(std::move(keys));
  SetAsVariant(FLookupDataSet->Lookup(FLookupKeyFields, key, FLookupResultField));
}

// The dataset's own answer counts for fkData fields only; other kinds stay writable, unless
// FReadOnly is set, even in a dataset that can't be modified.
bool TField::CanModify() const {
  if (FReadOnly || FDataSet == nullptr) return false;
  if (FFieldKind != fkData) return true;
  return FDataSet->CanModify();
}

// Returns false for null. A null buffer asks just that question; otherwise it must have room for
// DataSize() bytes.
bool TField::GetData(void* buffer) const {
  if (FDataSet == nullptr) return false;
  // While OnValidate runs, the field reads as the proposed value, not the stored one; a null
  // FValueBuffer means that null is being proposed.
  if (FValidating) {
    if (FValueBuffer == nullptr) return false;
    if (buffer != nullptr) std::copy_n(static_cast<const uint8_t*>(FValueBuffer), DataSize(),
                                       static_cast<uint8_t*>(buffer));
    return true;
  }
  return FDataSet->GetFieldData(this, buffer);
}

void TField::SetData(const void* buffer) {
  if (FDataSet == nullptr) DatabaseErrorFmt("Field '%s' has no dataset", {DisplayName()});
  FDataSet->SetFieldData(this, buffer);
}

bool TField::IsNull() const {
  // BLOBs have no native form to test, so empty contents count as null. The cast requires every
  // class whose IsBlob is true to derive from TBlobField.
  if (IsBlob()) return static_cast<const TBlobField*>(this)->BlobSize() == 0;
  return !GetData(nullptr);
}

// An empty result stands for null; otherwise it holds exactly DataSize() bytes.
std::vector<uint8_t> TField::ReadNative() const {
  std::vector<uint8_t> buffer(static_cast<size_t>(DataSize()));
  if (!GetData(buffer.data())) buffer.clear();
  return buffer;
}

// Lets the handler veto a value by raising. The buffer is borrowed for the call, so both members
// are reset on either way out; otherwise later reads would use a stale pointer. The exception then
// goes on to the caller.
void TField::Validate(const void* buffer) {
  if (!OnValidate) return;
  FValidating = true;
  FValueBuffer = buffer;
  try {
    OnValidate(*this);
  } catch (...) {
    FValidating = false;
    FValueBuffer = nullptr;
    throw;
  }
  FValidating = false;
  FValueBuffer = nullptr;
}

void TField::Change() {
  if (OnChange) OnChange(*this);
}

void TField::FocusControl() {
  if (FDataSet != nullptr) FDataSet->DataEvent(deFocusControl, reinterpret_cast<intptr_t>(this));
}

void TField::AccessError(std::string_view type_name) const {
  DatabaseErrorFmt(kFieldAccessText, {DisplayName(), type_name});
}

// The base accessors refuse, and a class overrides the conversions it supports. LargeInt falls
// back on Integer and Currency on Float, so TDateTimeField, which overrides only the Float pair,
// can also be read as Currency.
std::string TField::AsString() const { AccessError("String"); }
void TField::SetAsString(std::string_view) { AccessError("String"); }
int32_t TField::AsInteger() const { AccessError("Integer"); }
void TField::SetAsInteger(int32_t) { AccessError("Integer"); }
int64_t TField::AsLargeInt() const { return AsInteger(); }
void TField::SetAsLargeInt(int64_t value) {
  // Raises instead of truncating: 2147483648 is one above INT32_MAX and is refused.
  if (value < INT32_MIN || value > INT32_MAX) AccessError("LargeInt");
  SetAsInteger(static_cast<int32_t>(value));
}
double TField::AsFloat() const { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
Currency TField::AsCurrency() const { return Currency::FromDouble(AsFloat()); }
void TField::SetAsCurrency(Currency value) { SetAsFloat(value.ToDouble()); }
TDateTime TField::AsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTime(TDateTime) { AccessError("DateTime"); }
bool TField::AsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
std::vector<uint8_t> TField::AsBytes() const { AccessError("Bytes"); }
void TField::SetAsBytes(const std::vector<uint8_t>&) { AccessError("Bytes"); }
Variant TField::AsVariant() const { AccessError("Variant"); }

// The variant's type picks the setter, and the field's class then converts: an integer 5 given to
// a TStringField reaches SetAsInteger and is stored as "5". Empty and Null clear the field; arrays
// are refused.
void TField::SetAsVariant(const Variant& value) {
  switch (value.VarType()) {
    case varEmpty:
    case varNull:
      Clear();
      break;
    case varSmallint:
    case varInteger:
    case varWord:
      SetAsInteger(value.AsInteger());
      break;
    case varInt64:
      SetAsLargeInt(value.AsInt64());
      break;
    case varDouble:
      SetAsFloat(value.AsDouble());
      break;
    case varCurrency:
      SetAsCurrency(value.AsCurrency());
      break;
    case varDate:
      SetAsDateTime(value.AsDateTime());
      break;
    case varBoolean:
      SetAsBoolean(value.AsBoolean());
      break;
    case varString:
      SetAsString(value.AsString());
      break;
    case varBytes:
      SetAsBytes(value.AsBytes());
      break;
    case varArray:
      AccessError("Array");
  }
}

// A handler replaces the default text entirely and is called for null fields too. Its last
// argument is true here and false in Text, which lets it tell display from editing.
std::string TField::DisplayText() const {
  std::string text;
  if (OnGetText) {
    OnGetText(const_cast<TField&>(*this), text, true);
    return text;
  }
  return IsNull() ? std::string() : AsString();
}

std::string TField::Text() const {
  std::string text;
  if (OnGetText) {
    OnGetText(const_cast<TField&>(*this), text, false);
    return text;
  }
  return IsNull() ? std::string() : AsString();
}

void TField::SetText(std::string_view value) {
  // Empty text means null, even for string fields; storing an empty string takes SetAsString.
  if (value.empty()) Clear(); else SetAsString(value);
}

Variant TField::OldValue() const {
  if (FDataSet == nullptr) return Variant::Null();
  return FDataSet->GetStateFieldValue(dsOldValue, this);
}

Variant TField::NewValue() const {
  if (FDataSet == nullptr) return Variant::Null();
  return FDataSet->GetStateFieldValue(dsNewValue, this);
}

Variant TField::CurValue() const {
  if (FDataSet == nullptr) return Variant::Null();
  return FDataSet->GetStateFieldValue(dsCurValue, this);
}

// ------------------------------------------------------------------- TFields

TField* TFields::FindField(std::string_view name) const {
  // Linear scan, ignoring ASCII case; the first match in list order wins.
  for (TField* field : FList) {
    if (SameName(field->FieldName(), name)) return field;
  }
  return nullptr;
}

// For callers that need the field to exist: raises where FindField returns null.
TField* TFields::FieldByName(std::string_view name) const {
  TField* field = FindField(name);
  if (field == nullptr) DatabaseErrorFmt(kFieldNotFoundText, {name}, FDataSet);
  return field;
}

TField* TFields::FieldByNumber(int32_t field_no) const {
  for (TField* field : FList) {
    if (field->FieldNo() == field_no) return field;
  }
  return nullptr;
}

int32_t TFields::IndexOf(const TField* field) const {
  auto found = std::find(FList.begin(), FList.end(), field);
  return found == FList.end() ? -1 : static_cast<int32_t>(found - FList.begin());
}

void TFields::Add(TField* field) { FList.push_back(field); }

// The remaining fields keep their order, so those after the removed one move down an index. The
// field itself is not deleted.
void TFields::Remove(TField* field) { FList.erase(std::remove(FList.begin(), FList.end(), field), FList.end()); }

// ------------------------------------------------------------ Field classes

namespace {

// Gives each class a plain function of one common signature, since a constructor's address can't
// be taken. The caller owns the result.
template <typename Field>
TField* Make(TComponent* owner) {
  return new Field(owner);
}

}  // namespace

// Several types may share a class, so the class alone doesn't tell the exact type. Types without a
// class, such as ftCursor or ftADT, give null.
TFieldFactory FieldClass(TFieldType data_type) {
  switch (data_type) {
    case ftString:
    case ftFixedChar:
      return &Make<TStringField>;
    case ftSmallint:
      return &Make<TSmallintField>;
    case ftInteger:
      return &Make<TIntegerField>;
    case ftWord:
      return &Make<TWordField>;
    case ftBoolean:
      return &Make<TBooleanField>;
    case ftFloat:
      return &Make<TFloatField>;
    case ftCurrency:
      return &Make<TCurrencyField>;
    case ftBCD:
      return &Make<TBCDField>;
    case ftDate:
      return &Make<TDateField>;
    case ftTime:
      return &Make<TTimeField>;
    case ftDateTime:
      return &Make<TDateTimeField>;
    case ftBytes:
      return &Make<TBytesField>;
    case ftVarBytes:
      return &Make<TVarBytesField>;
    case ftAutoInc:
      return &Make<TAutoIncField>;
    case ftBlob:
    case ftTypedBinary:
      return &Make<TBlobField>;
    case ftMemo:
    case ftFmtMemo:
      return &Make<TMemoField>;
    case ftGraphic:
      return &Make<TGraphicField>;
    case ftWideString:
      return &Make<TWideStringField>;
    case ftLargeint:
      return &Make<TLargeintField>;
    case ftGuid:
      return &Make<TGuidField>;
    default:
      return nullptr;
  }
}

TField* CreateField(const TFieldDef& definition, TDataSet& dataset) {
  TFieldFactory factory = FieldClass(definition.DataType());
  if (factory == nullptr) DatabaseErrorFmt("Unknown field type for field '%s'", {definition.Name()}, &dataset);
  // Held here until the end, so that a raise in any later step frees the field, whose destructor
  // also takes it out of the dataset if already attached.
  std::unique_ptr<TField> field(factory(nullptr));
  // Only types with a meaningful size take it from the definition; the base CheckSize would raise
  // on a nonzero size for, say, an integer field.
  switch (definition.DataType()) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
    case ftBCD:
    case ftBytes:
    case ftVarBytes:
      field->SetSize(definition.Size());
      break;
    default:
      break;
  }
  if (definition.DataType() == ftFixedChar) static_cast<TStringField*>(field.get())->SetFixedChar(true);
  // The constructor sets the class's own type; this restores the exact one where a class is
  // shared, such as ftFmtMemo on a TMemoField.
  field->FDataType = definition.DataType();
  field->SetFieldName(definition.Name());
  field->SetRequired(definition.Required());
  field->SetReadOnly(definition.Attributes().Contains(faReadonly));
  // Comes after the name is set, because SetDataSet checks for duplicates only when the field has
  // one. The dataset must be closed.
  field->SetDataSet(&dataset);
  dataset.InsertComponent(field.get());
  return field.release();
}

}  // namespace nuxtor
