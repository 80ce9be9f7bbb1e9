// TField: one column of a dataset as the application sees it, and TFields,
// the dataset's ordered list of them.
//
// A field reads and writes its value in its dataset's record buffer of the
// current state (TDataSet::GetFieldData / SetFieldData) in the field's
// native form: the bytes the record source keeps for it (DataSize bytes).
// Above the field, text is UTF-8; the native form of text is Windows-1252.
// The classes per type (field_classes.h) convert between the two.
//
// Invariants:
//  1. A field is in its dataset's Fields() list exactly while DataSet()
//     is that dataset; freeing either side clears the other's reference.
//  2. The list of a dataset changes only while the dataset is closed.
//  3. While OnValidate runs, reading the field gives the value about to be
//     stored, not the one in the record.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dataset/component.h"
#include "engine/dataset/dataset_states.h"
#include "engine/dataset/field_type.h"
#include "engine/dataset/variant.h"

namespace nuxtor {

class TDataSet;
class TFieldDef;
class TStream;

class TField : public TComponent {
 public:
  using TFieldNotifyEvent = std::function<void(TField& sender)>;
  // Fills `text` for display (`display_text` true) or for editing.
  using TFieldGetTextEvent = std::function<void(TField& sender, std::string& text, bool display_text)>;

  explicit TField(TComponent* owner = nullptr);
  // Leaves the dataset (invariant 1).
  ~TField() override;

  virtual std::string ClassName() const = 0;

  // ---- Identity.
  const std::string& FieldName() const { return FFieldName; }
  // REQUIRES the dataset closed; a name already in the dataset raises
  // "Duplicate field name '%s'".
  void SetFieldName(std::string_view value);
  TFieldKind FieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind value);
  TFieldType DataType() const { return FDataType; }
  int32_t Size() const { return FSize; }
  // REQUIRES the dataset closed. Raises "Invalid field size" when the type
  // takes no size or the size does not fit it.
  virtual void SetSize(int32_t value);
  // The bytes of the native form.
  virtual int32_t DataSize() const = 0;
  // The record source's number of a stored field (from 1); -1 for fields
  // without a record column (calculated, lookup).
  int32_t FieldNo() const { return FFieldNo; }
  // Offset of the not-null byte in the calculated area (calculated, lookup
  // and internal-calculated fields).
  int32_t Offset() const { return FOffset; }
  // Position in the dataset's list, -1 outside one.
  int32_t Index() const;
  TDataSet* DataSet() const { return FDataSet; }
  // Leaves the former dataset's list and joins the new one's (invariant 2:
  // both must be closed, else "Cannot perform this operation on an open
  // dataset").
  void SetDataSet(TDataSet* value);

  const std::string& DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(std::string_view value) { FDisplayLabel = std::string(value); }
  // The display label, else the field name: what messages call the field.
  const std::string& DisplayName() const { return DisplayLabel(); }
  const std::string& Origin() const { return FOrigin; }
  void SetOrigin(std::string_view value) { FOrigin = std::string(value); }
  bool Required() const { return FRequired; }
  void SetRequired(bool value) { FRequired = value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool value) { FVisible = value; }
  bool Calculated() const { return FFieldKind == fkCalculated; }
  bool Lookup() const { return FFieldKind == fkLookup; }
  // Kept in the calculated area rather than in the record source.
  bool InCalcArea() const {
    return FFieldKind == fkCalculated || FFieldKind == fkLookup || FFieldKind == fkInternalCalc;
  }
  virtual bool IsBlob() const { return false; }
  // Not read-only, and the dataset can modify (or the field is calculated).
  bool CanModify() const;

  // ---- Value in the native form.
  // Copies the native form into `buffer` (DataSize bytes; may be null to
  // ask only); false when null or there is no record.
  bool GetData(void* buffer) const;
  // Stores the native form; null `buffer` makes the field null.
  void SetData(const void* buffer);
  bool IsNull() const;
  void Clear() { SetData(nullptr); }

  // ---- Value as the application sees it. A field that has no such form
  // raises "Cannot access field '%s' as type %s". Null reads as "", 0,
  // False.
  virtual std::string AsString() const;
  virtual void SetAsString(std::string_view value);
  virtual int32_t AsInteger() const;
  virtual void SetAsInteger(int32_t value);
  virtual int64_t AsLargeInt() const;
  virtual void SetAsLargeInt(int64_t value);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double value);
  virtual Currency AsCurrency() const;
  virtual void SetAsCurrency(Currency value);
  virtual TDateTime AsDateTime() const;
  virtual void SetAsDateTime(TDateTime value);
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool value);
  virtual std::vector<uint8_t> AsBytes() const;
  virtual void SetAsBytes(const std::vector<uint8_t>& value);
  // Null for a null field; else the field's natural variant kind.
  virtual Variant AsVariant() const;
  // Null or unassigned clears the field; otherwise by the variant's kind.
  virtual void SetAsVariant(const Variant& value);
  Variant Value() const { return AsVariant(); }
  void SetValue(const Variant& value) { SetAsVariant(value); }

  // The value as shown (OnGetText with display_text true, else AsString)
  // and as edited (OnGetText with false, else AsString); "" when null.
  std::string DisplayText() const;
  std::string Text() const;
  // "" clears; else AsString.
  void SetText(std::string_view value);

  // The value before the current change, the value being stored, and the
  // value in the table (the record source gives none unless it keeps one).
  Variant OldValue() const;
  Variant NewValue() const;
  Variant CurValue() const;

  // ---- Lookup fields: the value of LookupResultField in the record of
  // LookupDataSet whose LookupKeyFields equal this dataset's KeyFields
  // (names separated by ";"), taken each time the calculated fields are.
  // Set while the dataset is closed; opening checks them and opens the
  // lookup dataset ("Lookup information for field '%s' is incomplete").
  TDataSet* LookupDataSet() const { return FLookupDataSet; }
  void SetLookupDataSet(TDataSet* value);
  const std::string& KeyFields() const { return FKeyFields; }
  void SetKeyFields(std::string_view value);
  const std::string& LookupKeyFields() const { return FLookupKeyFields; }
  void SetLookupKeyFields(std::string_view value);
  const std::string& LookupResultField() const { return FLookupResultField; }
  void SetLookupResultField(std::string_view value);

  // Runs OnValidate with `buffer` as the value to be stored (invariant 3).
  void Validate(const void* buffer);
  // Asks the views to put the focus on the field's control.
  void FocusControl();

  TFieldNotifyEvent OnValidate;
  TFieldNotifyEvent OnChange;
  TFieldGetTextEvent OnGetText;

 protected:
  TField(TComponent* owner, TFieldType data_type, int32_t size);
  // Forgets a lookup dataset that goes away.
  void Notification(TComponent* component, TOperation operation) override;
  [[noreturn]] void AccessError(std::string_view type_name) const;
  // Raises "Invalid field size" unless `value` suits the field's type.
  virtual void CheckSize(int32_t value) const;
  // The native form, empty when null (DataSize bytes otherwise).
  std::vector<uint8_t> ReadNative() const;

 private:
  friend class TDataSet;
  friend class TFields;
  friend TField* CreateField(const TFieldDef& definition, TDataSet& dataset);
  // Called by the dataset after the field's value was stored.
  void Change();
  // Opening: checks the lookup settings and opens the lookup dataset.
  void BindLookup();
  // In the calculation step: the lookup dataset's value for this record.
  void CalcLookupValue();

  TDataSet* FDataSet = nullptr;
  std::string FFieldName;
  std::string FDisplayLabel;
  std::string FOrigin;
  TFieldKind FFieldKind = fkData;
  TFieldType FDataType = ftUnknown;
  int32_t FSize = 0;
  int32_t FFieldNo = 0;
  int32_t FOffset = 0;
  bool FRequired = false;
  bool FReadOnly = false;
  bool FVisible = true;
  TDataSet* FLookupDataSet = nullptr;
  std::string FKeyFields;
  std::string FLookupKeyFields;
  std::string FLookupResultField;
  // While OnValidate runs: the value about to be stored (null pointer when
  // it is null).
  bool FValidating = false;
  const void* FValueBuffer = nullptr;
};

// The fields of a dataset, in order. Holds references; the fields belong to
// their owners (default fields to the dataset).
class TFields {
 public:
  explicit TFields(TDataSet* dataset) : FDataSet(dataset) {}
  TFields(const TFields&) = delete;
  TFields& operator=(const TFields&) = delete;

  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  // REQUIRES: 0 <= index < Count().
  TField* operator[](int32_t index) const { return FList[static_cast<size_t>(index)]; }
  // The field named `name` without regard to case, or null.
  TField* FindField(std::string_view name) const;
  // FindField, else "Field '%s' not found".
  TField* FieldByName(std::string_view name) const;
  // The stored field of record-source number `field_no`, or null.
  TField* FieldByNumber(int32_t field_no) const;
  int32_t IndexOf(const TField* field) const;
  auto begin() const { return FList.begin(); }
  auto end() const { return FList.end(); }

 private:
  friend class TField;
  friend class TDataSet;
  void Add(TField* field);
  void Remove(TField* field);

  TDataSet* FDataSet;
  std::vector<TField*> FList;
};

// The field class's constructor for a field type, or null when the type
// has no field class.
using TFieldFactory = TField* (*)(TComponent* owner);
TFieldFactory FieldClass(TFieldType data_type);

// A field for `definition`: its class, name, size, number and required
// flag; it joins `dataset`, which also owns it. Raises "Unknown field type"
// for a type without a class.
TField* CreateField(const TFieldDef& definition, TDataSet& dataset);

}  // namespace nuxtor
