// TNUXTORParams and TNUXTORParam: the typed values that feed SQL statements,
// custom functions and server procedures, the scan that finds parameter
// references in an SQL script and cuts it into statements (ParseSQL), and
// the native parameter buffer in which a list crosses to the engine.
//
// Invariants:
//  1. Parameters of one list that share a name (without regard to case)
//     share one value: type, value, null and bound flags are read and
//     written through the first parameter of that name (the reference,
//     found once and cached). The list forgets every cached reference
//     whenever a parameter is added, removed or renamed.
//  2. A new parameter has type ftUnknown, an unassigned value, is null and
//     is not bound.
//  3. Texts are UTF-8 here; the native buffer, the stored form and the
//     scan of ParseSQL use their Windows-1252 form. A text that form cannot
//     hold is refused naming the parameter; it never becomes "?".
//  4. A list that does not fit the native buffer (more parameters or BLOB
//     values than the caller's slots, data past 65,535 bytes) is refused
//     before anything is allocated.
//
// Errors are EDatabaseError, led by the owner component's name when it has
// one.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dataset/field_type.h"
#include "engine/dataset/variant.h"
#include "engine/storage/currency.h"
#include "engine/storage/date_time_parts.h"
#include "engine/storage/field_definition.h"

namespace nuxtor {

class TComponent;
class TField;
class TNUXTORParams;
class TStream;
struct TParameterBlock;

// Parameter values longer than this many characters (Windows-1252) travel
// as memo BLOBs.
inline constexpr int32_t kMaxNativeStringLength = 512;
// Bytes of a BLOB or long-string slot in the data buffer: the 32-bit
// length at 0, zero padding, the address of the copy at 8.
inline constexpr int32_t kNativeBlobSlotSize = 16;
// Slots a query provides for definitions and for BLOB copies.
inline constexpr int32_t kDefaultNativeSlots = 1024;

class TNUXTORParam {
 public:
  // A parameter of `collection` (which may be null); invariant 2.
  explicit TNUXTORParam(TNUXTORParams* collection = nullptr) : FCollection(collection) {}
  TNUXTORParam(const TNUXTORParam&) = delete;
  TNUXTORParam& operator=(const TNUXTORParam&) = delete;

  TNUXTORParams* Collection() const { return FCollection; }
  // Position in the list, -1 outside one.
  int32_t Index() const;

  const std::string& Name() const { return FName; }
  // The list forgets its cached references (invariant 1).
  void SetName(std::string_view value);

  // Type and value of the referenced parameter (invariant 1).
  TFieldType DataType() const { return ParamRef().FDataType; }
  // Clears the value (unassigned, null).
  void SetDataType(TFieldType value);
  const Variant& Value() const { return ParamRef().FData; }
  // Bound := the value is not unassigned; null := it is unassigned or
  // null; a parameter of type ftUnknown takes its type from the value.
  void SetValue(const Variant& value);
  bool IsNull() const;
  bool Bound() const { return ParamRef().FBound; }
  void SetBound(bool value) { ParamRef().FBound = value; }
  // The value as text; assigning sets a string value.
  std::string Text() const { return AsString(); }
  void SetText(std::string_view value) { SetValue(Variant(std::string(value))); }
  // Unassigned and null; the type and bound flag stay.
  void Clear();

  // Typed access. Getters of a null parameter give 0, "" or False; setters
  // set their type first (AsBoolean ftBoolean, AsFloat ftFloat, ...).
  bool AsBoolean() const;
  void SetAsBoolean(bool value);
  double AsFloat() const;
  void SetAsFloat(double value);
  Currency AsCurrency() const;
  void SetAsCurrency(Currency value);
  Currency AsBCD() const;
  void SetAsBCD(Currency value);
  int32_t AsInteger() const;
  void SetAsInteger(int32_t value);
  int64_t AsLargeInt() const;
  void SetAsLargeInt(int64_t value);
  uint16_t AsWord() const;
  void SetAsWord(uint16_t value);
  int16_t AsSmallInt() const;
  void SetAsSmallInt(int16_t value);
  // A Boolean gives "True" or "False".
  std::string AsString() const;
  void SetAsString(std::string_view value);
  TDateTime AsDate() const;
  void SetAsDate(TDateTime value);
  TDateTime AsTime() const;
  void SetAsTime(TDateTime value);
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime value);
  std::string AsMemo() const;
  void SetAsMemo(std::string_view value);
  // The bytes of the value (a text gives its Windows-1252 form).
  std::vector<uint8_t> AsBlob() const;
  void SetAsBlob(std::vector<uint8_t> value);

  // The field's type (a fixed-length string field gives ftFixedChar, a memo
  // field larger than 512 ftString); a null value clears, any other is set;
  // bound either way.
  void AssignFieldValue(const TField& field, const Variant& value);
  // AssignFieldValue with the field's value, and the field's name.
  void AssignField(const TField& field);
  // Type, value (or null), bound flag and name of `source`.
  void Assign(const TNUXTORParam& source);
  void AssignTo(TNUXTORParam& destination) const { destination.Assign(*this); }
  // The field takes the value (null clears it).
  void AssignTo(TField& field) const;

  // Sets `blob_type`, then the whole stream from position 0 becomes the
  // value: text for the text types (read as Windows-1252), bytes otherwise.
  void LoadFromStream(TStream& stream, TFieldType blob_type);
  // Writes the value's Windows-1252 form (bytes as they are) at the
  // stream's position.
  void SaveToStream(TStream& stream) const;
  // "Cannot open file "<name>"" when the file cannot be opened or created.
  void LoadFromFile(const std::string& file_name, TFieldType blob_type);
  void SaveToFile(const std::string& file_name) const;

  // ---- Native form (nuxtor_param_buffer.cpp).

  // The engine type and subtype the parameter travels as (0 when none).
  void GetNativeType(uint8_t& data_type, uint16_t& sub_type) const;
  // Sets the type from an engine type and subtype.
  void SetNativeDataType(uint8_t data_type, uint16_t sub_type);
  // Reads the value from native data of the parameter's type; `data` holds
  // exactly the data. Data too short for its type raises.
  void PutNativeData(std::span<const uint8_t> data);

 private:
  friend class TNUXTORParams;
  TNUXTORParam& ParamRef() const;
  // The Windows-1252 form of the value; refuses text the code page lacks.
  std::string AnsiValue() const;

  TNUXTORParams* FCollection;
  std::string FName;
  TFieldType FDataType = ftUnknown;
  Variant FData;
  bool FNull = true;
  bool FBound = false;
  mutable TNUXTORParam* FParamRef = nullptr;  // invariant 1; null until found
};

// The native parameter buffer as GetNativeBuffer fills it. The BLOB copies
// must outlive the execution of the statement that reads the buffer.
struct TNativeParamBuffer {
  std::vector<TFieldDefinition> Definitions;  // one per parameter, in list order
  std::vector<uint8_t> Data;                  // not-null byte and native data per parameter
  std::vector<std::unique_ptr<uint8_t[]>> BlobCopies;
};

class TNUXTORParams {
 public:
  // `owner` names the list in error messages; it may be null.
  explicit TNUXTORParams(TComponent* owner = nullptr) : FOwner(owner) {}
  TNUXTORParams(const TNUXTORParams&) = delete;
  TNUXTORParams& operator=(const TNUXTORParams&) = delete;

  TComponent* Owner() const { return FOwner; }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // The referenced parameter of item `index` (invariant 1).
  // REQUIRES: 0 <= index < Count().
  TNUXTORParam* Items(int32_t index) const { return &FItems[static_cast<size_t>(index)]->ParamRef(); }
  // The item itself, not its reference. REQUIRES: 0 <= index < Count().
  TNUXTORParam* Item(int32_t index) const { return FItems[static_cast<size_t>(index)].get(); }
  int32_t IndexOf(const TNUXTORParam* param) const;

  TNUXTORParam* CreateParam(TFieldType data_type, std::string_view name);
  TNUXTORParam* Add() { return CreateParam(ftUnknown, {}); }
  void Delete(int32_t index);
  void Clear();

  // The first parameter named `name` without regard to case, or null.
  TNUXTORParam* FindParam(std::string_view name) const;
  // FindParam, else "Parameter '<name>' not found".
  TNUXTORParam* ParamByName(std::string_view name) const;
  // The parameters of a ";"-separated name list (blanks around names are
  // ignored); every name must exist.
  void GetParamList(std::vector<TNUXTORParam*>& list, std::string_view names) const;
  // One name: its value; several: a variant array of their values.
  Variant ParamValues(std::string_view names) const;
  // One name: `value`; several: the items of the variant array `value`, in
  // order.
  void SetParamValues(std::string_view names, const Variant& value);

  // Every parameter of `source` gives type, value, bound flag and name to
  // the first parameter of the same name here, if any.
  void AssignValues(const TNUXTORParams& source);
  // This list becomes a copy of `source`.
  void Assign(const TNUXTORParams& source);
  // Same count and, pairwise, the same variant kind, equal values unless
  // unassigned, the same name (exact case), type, null and bound flags.
  bool IsEqual(const TNUXTORParams& other) const;

  // Scans the Windows-1252 text `sql` from the 1-based `position` for the
  // next statement and returns it with every parameter reference replaced
  // by "?" and the ";" that ends it left out. `line` and `column` are where
  // the scan stands and are advanced; `statement_line` and
  // `statement_column` receive where the statement began. With `create` the
  // list is cleared first and one parameter is added per named reference.
  // Unterminated quotes, brackets and comments end at the end of the text.
  std::string ParseSQLAnsi(std::string_view sql, int32_t& position, int32_t& line, int32_t& column,
                           int32_t& statement_line, int32_t& statement_column, bool create);
  // The same for a UTF-8 text: positions count Windows-1252 characters, as
  // the engine reports them, and the statement comes back as UTF-8. A text
  // the code page cannot hold is refused.
  std::string ParseSQL(std::string_view sql, int32_t& position, int32_t& line, int32_t& column,
                       int32_t& statement_line, int32_t& statement_column, bool create);

  // Fills `buffer` from the list and returns the parameter count; with no
  // parameters nothing is allocated. Refuses what does not fit (invariant
  // 4) with "Parameter '<name>' does not fit the parameter buffer".
  int32_t GetNativeBuffer(TNativeParamBuffer& buffer, int32_t definition_slots = kDefaultNativeSlots,
                          int32_t blob_slots = kDefaultNativeSlots) const;
  // Rebuilds the list from `count` engine definitions and their data
  // buffer. Definitions whose data lie outside `data` raise and leave the
  // list empty.
  void PutNativeBuffer(int32_t count, std::span<const TFieldDefinition> definitions, std::span<const uint8_t> data);

  // The wire form of server procedures: the native buffer with every BLOB
  // copy held in the block and named by its index where the buffer has its
  // address. Fills `block` as GetNativeBuffer does (same refusals) and
  // returns the parameter count.
  int32_t GetParameterBlock(TParameterBlock& block, int32_t definition_slots = kDefaultNativeSlots) const;
  // Rebuilds the list from a block in that form. A slot outside the record
  // raises and leaves the list empty.
  void PutParameterBlock(const TParameterBlock& block);

  // Reads the stored "Data" form of a parameter list. Lengths or counts past
  // the data raise and leave the list empty.
  void ReadBinaryData(std::span<const uint8_t> data);

 private:
  friend class TNUXTORParam;
  void ForgetReferences();

  TComponent* FOwner;
  std::vector<std::unique_ptr<TNUXTORParam>> FItems;
};

}  // namespace nuxtor
