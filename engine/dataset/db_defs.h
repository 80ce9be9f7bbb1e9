// The dataset layer's field and index definitions: named items kept in a
// collection that belongs to a dataset (TFieldDef/TFieldDefs,
// TIndexDef/TIndexDefs), and what the collections need of that dataset.
//
// Invariants:
//  1. A collection owns its items; an item knows its collection and its
//     position in it.
//  2. A change of an item signals the collection's update (OnUpdate and the
//     dataset's DefChanged) at once, or once at the outermost EndUpdate when
//     it happens between BeginUpdate and EndUpdate.
//
// Errors are EDatabaseError with the platform's texts; where a dataset is
// known its component name leads the message ("Clientes: ...").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dataset/field_type.h"

namespace nuxtor {

class TComponent;
class TDefCollection;
class TFieldDefs;

// Raises EDatabaseError with `message`, prefixed by "<name>: " when
// `component` is given and named.
[[noreturn]] void DatabaseError(const std::string& message, const TComponent* component = nullptr);

// What the definition collections need of the dataset they describe.
class TDefsDataSet {
 public:
  virtual ~TDefsDataSet() = default;
  // The dataset as a component (its name leads error messages).
  virtual const TComponent* DataSetComponent() const = 0;
  // The dataset's own field definitions.
  virtual TFieldDefs& FieldDefs() = 0;
  // Fills the dataset's field definitions from its table.
  virtual void InitFieldDefs() = 0;
  // Refills the index definitions from the table.
  virtual void UpdateIndexDefs() = 0;
  // A definition of `collection` changed.
  virtual void DefChanged(TDefCollection& collection) { (void)collection; }
};

class TNamedItem {
 public:
  explicit TNamedItem(TDefCollection* collection) : FCollection(collection) {}
  virtual ~TNamedItem() = default;
  TNamedItem(const TNamedItem&) = delete;
  TNamedItem& operator=(const TNamedItem&) = delete;

  virtual std::string ClassName() const = 0;
  const std::string& Name() const { return FName; }
  void SetName(std::string_view name);
  // The name, or what identifies an unnamed item.
  virtual std::string GetDisplayName() const { return FName; }
  TDefCollection* Collection() const { return FCollection; }
  // Position in the collection, -1 outside one.
  int32_t Index() const;

 protected:
  // Signals the collection's update (invariant 2).
  void Changed();
  // Stores the name without signalling (constructors that store directly).
  void StoreName(std::string_view name) { FName = std::string(name); }
  // Raises "Cannot assign a <source class> to a <this class>".
  [[noreturn]] void AssignError(const TNamedItem& source) const;

 private:
  friend class TDefCollection;
  TDefCollection* FCollection;
  std::string FName;
};

class TDefCollection {
 public:
  using TUpdateEvent = std::function<void(TDefCollection& collection)>;

  explicit TDefCollection(TDefsDataSet* dataset) : FDataSet(dataset) {}
  virtual ~TDefCollection() = default;
  TDefCollection(const TDefCollection&) = delete;
  TDefCollection& operator=(const TDefCollection&) = delete;

  TDefsDataSet* DataSet() const { return FDataSet; }
  const TComponent* DataSetComponent() const { return FDataSet ? FDataSet->DataSetComponent() : nullptr; }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // Position of the item named `name` (without regard to case), -1 when none.
  int32_t IndexOf(std::string_view name) const;
  void Clear();
  // Frees the item at `index`. REQUIRES: 0 <= index < Count().
  void Delete(int32_t index);

  // False while the definitions may not match the table.
  bool Updated() const { return FUpdated; }
  void SetUpdated(bool value) { FUpdated = value; }

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  TUpdateEvent OnUpdate;

 protected:
  // REQUIRES: 0 <= index < Count().
  TNamedItem* ItemAt(int32_t index) const { return FItems[static_cast<size_t>(index)].get(); }
  // Takes `item` at `position` (-1 or Count(): at the end).
  TNamedItem* InsertItem(std::unique_ptr<TNamedItem> item, int32_t position);
  // Frees `item` when it is in the collection.
  void RemoveItem(TNamedItem* item);

 private:
  friend class TNamedItem;
  void ItemChanged();

  TDefsDataSet* FDataSet;                          // the dataset described, or null
  std::vector<std::unique_ptr<TNamedItem>> FItems;  // invariant 1
  int32_t FUpdateCount = 0;
  bool FChangedDuringUpdate = false;
  bool FUpdated = false;
};

// The platform's field definition.
class TFieldDef : public TNamedItem {
 public:
  explicit TFieldDef(TDefCollection* collection = nullptr) : TNamedItem(collection) {}
  std::string ClassName() const override { return "TFieldDef"; }

  int32_t FieldNo() const { return FFieldNo; }
  void SetFieldNo(int32_t value) { FFieldNo = value; }
  TFieldType DataType() const { return FDataType; }
  // Stores the type with its default size (TypeSizes) and precision 0.
  void SetDataType(TFieldType value);
  int32_t Size() const { return FSize; }
  void SetSize(int32_t value);
  int32_t Precision() const { return FPrecision; }
  void SetPrecision(int32_t value);
  TFieldAttributes Attributes() const { return FAttributes; }
  void SetAttributes(TFieldAttributes value);
  bool Required() const { return FAttributes.Contains(faRequired); }
  void SetRequired(bool value);
  bool InternalCalcField() const { return FInternalCalcField; }
  void SetInternalCalcField(bool value);

 private:
  int32_t FFieldNo = 0;
  TFieldType FDataType = ftUnknown;
  int32_t FSize = 0;
  int32_t FPrecision = 0;
  TFieldAttributes FAttributes;
  bool FInternalCalcField = false;
};

class TFieldDefs : public TDefCollection {
 public:
  explicit TFieldDefs(TDefsDataSet* dataset) : TDefCollection(dataset) {}

  // Raises "Field name missing" for an empty name; the field number is the
  // new position plus 1.
  void Add(std::string_view name, TFieldType data_type, int32_t size = 0, bool required = false);
  TFieldDef* AddFieldDef();
  // REQUIRES: 0 <= index < Count().
  TFieldDef* Items(int32_t index) const { return static_cast<TFieldDef*>(ItemAt(index)); }
  // The definition named `name`, else "Field '<name>' not found".
  TFieldDef* Find(std::string_view name) const;
  // When not Updated, the dataset fills the definitions again.
  void Update();
};

// The platform's index definition.
class TIndexDef : public TNamedItem {
 public:
  explicit TIndexDef(TDefCollection* collection = nullptr) : TNamedItem(collection) {}
  std::string ClassName() const override { return "TIndexDef"; }

  // The field list ("A;B"); empty for an expression index.
  std::string Fields() const;
  void SetFields(std::string_view value);
  // The field list or the expression, whatever is stored.
  const std::string& Expression() const { return FFields; }
  const std::string& DescFields() const { return FDescFields; }
  void SetDescFields(std::string_view value);
  TIndexOptions Options() const { return FOptions; }
  void SetOptions(TIndexOptions value);

 private:
  std::string FFields;
  std::string FDescFields;
  TIndexOptions FOptions;
};

class TIndexDefs : public TDefCollection {
 public:
  explicit TIndexDefs(TDefsDataSet* dataset) : TDefCollection(dataset) {}

  // Raises "Duplicate index name '<name>'" when the name exists.
  void Add(std::string_view name, std::string_view fields, TIndexOptions options);
  TIndexDef* AddIndexDef();
  // REQUIRES: 0 <= index < Count().
  TIndexDef* Items(int32_t index) const { return static_cast<TIndexDef*>(ItemAt(index)); }
  // The definition named `name`, else "Index '<name>' not found".
  TIndexDef* Find(std::string_view name) const;
  // When not Updated, the dataset refills the definitions.
  void Update();
};

// True when `list` is `fields` or starts with it followed by ";" (without
// regard to case): the fields lead the index.
bool FieldsLeadIndex(std::string_view list, std::string_view fields);

// The names of a ";"-separated list (field, parameter or index names),
// without the blanks around them; empty names are dropped.
std::vector<std::string> SplitNameList(std::string_view list);

}  // namespace nuxtor
