// The field classes, one per field type, with their native forms:
//
//   TStringField, TGuidField  Windows-1252 text, zero-terminated, Size + 1
//   TWideStringField          UTF-16LE units, zero-terminated, 2 x Size + 2
//   TSmallintField            int16;  TWordField uint16; TIntegerField,
//   TAutoIncField             int32;  TLargeintField int64 (little-endian)
//   TFloatField,TCurrencyField  64-bit float
//   TBCDField                 the 34-byte packed decimal (bcd.h)
//   TBooleanField             16-bit, 0 False, anything else True
//   TDateField                int32 day number (1 January of year 1 = 1)
//   TTimeField                int32 milliseconds since midnight
//   TDateTimeField            64-bit float, day number x 86,400,000 + ms
//   TBytesField               Size raw bytes
//   TVarBytesField            16-bit length, then up to Size bytes
//   TBlobField, TMemoField, TGraphicField  no native form: contents go
//                             through the dataset's BLOB stream
//
// Text in and out is UTF-8. Text written to a Windows-1252 form must be
// representable: a character the code page lacks raises EDatabaseError
// naming the field, and nothing is written. A longer text is cut to Size
// bytes of its Windows-1252 form (never inside a character, as each is one
// byte). Memo texts convert the same way; BLOB bytes and streams are raw.
#pragma once

#include <memory>

#include "engine/dataset/fields.h"

namespace nuxtor {

class TStringField : public TField {
 public:
  explicit TStringField(TComponent* owner = nullptr);
  std::string ClassName() const override { return "TStringField"; }
  int32_t DataSize() const override { return Size() + 1; }
  bool FixedChar() const { return FFixedChar; }
  void SetFixedChar(bool value) { FFixedChar = value; }
  std::string AsString() const override;
  void SetAsString(std::string_view value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override { SetAsString(std::to_string(value)); }
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t value) override { SetAsString(std::to_string(value)); }
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  Currency AsCurrency() const override;
  void SetAsCurrency(Currency value) override;
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;
  Variant AsVariant() const override;

 protected:
  TStringField(TComponent* owner, TFieldType data_type, int32_t size);
  void CheckSize(int32_t value) const override;

 private:
  bool FFixedChar = false;
};

class TGuidField : public TStringField {
 public:
  explicit TGuidField(TComponent* owner = nullptr);
  std::string ClassName() const override { return "TGuidField"; }

 protected:
  void CheckSize(int32_t value) const override;
};

class TWideStringField : public TField {
 public:
  explicit TWideStringField(TComponent* owner = nullptr);
  std::string ClassName() const override { return "TWideStringField"; }
  int32_t DataSize() const override { return 2 * Size() + 2; }
  std::string AsString() const override;
  // Cut to Size UTF-16 units, never inside a surrogate pair; malformed
  // UTF-8 raises naming the field.
  void SetAsString(std::string_view value) override;
  Variant AsVariant() const override;

 protected:
  void CheckSize(int32_t value) const override;
};

// Integer and floating-point fields share the range check.
class TNumericField : public TField {
 protected:
  TNumericField(TComponent* owner, TFieldType data_type) : TField(owner, data_type, 0) {}
  // "<value> is not a valid value for field '<name>'. The allowed range is
  // <min> to <max>".
  [[noreturn]] void RangeError(std::string_view value, std::string_view min, std::string_view max) const;
};

class TIntegerField : public TNumericField {
 public:
  explicit TIntegerField(TComponent* owner = nullptr);
  std::string ClassName() const override { return "TIntegerField"; }
  int32_t DataSize() const override;
  // 0 and 0 mean the type's own range.
  int64_t MinValue() const { return FMinValue; }
  int64_t MaxValue() const { return FMaxValue; }
  void SetMinValue(int64_t value) { FMinValue = value; }
  void SetMaxValue(int64_t value) { FMaxValue = value; }
  std::string AsString() const override;
  void SetAsString(std::string_view value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override { SetAsLargeInt(value); }
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t value) override;
  double AsFloat() const override { return static_cast<double>(AsLargeInt()); }
  void SetAsFloat(double value) override;
  Currency AsCurrency() const override { return Currency::FromInteger(AsLargeInt()); }
  void SetAsCurrency(Currency value) override;
  bool AsBoolean() const override { return AsLargeInt() != 0; }
  void SetAsBoolean(bool value) override { SetAsLargeInt(value ? 1 : 0); }
  Variant AsVariant() const override;

 protected:
  TIntegerField(TComponent* owner, TFieldType data_type, int64_t type_min, int64_t type_max);

 private:
  int64_t FTypeMin;
  int64_t FTypeMax;
  int64_t FMinValue = 0;
  int64_t FMaxValue = 0;
};

class TSmallintField : public TIntegerField {
 public:
  explicit TSmallintField(TComponent* owner = nullptr);
  std::string ClassName() const override { return "TSmallintField"; }
};

class TWordField : public TIntegerField {
 public:
  explicit TWordField(TComponent* owner = nullptr);
  std::string ClassName() const override { return "TWordField"; }
};

class TAutoIncField : public TIntegerField {
 public:
  explicit TAutoIncField(TComponent* owner = nullptr);
  std::string ClassName() const override { return "TAutoIncField"; }
};

class TLargeintField : public TIntegerField {
 public:
  explicit TLargeintField(TComponent* owner = nullptr);
  std::string ClassName() const override { return "TLargeintField"; }
};

class TFloatField : public TNumericField {
 public:
  explicit TFloatField(TComponent* owner = nullptr);
  std::string ClassName() const override { return "TFloatField"; }
  int32_t DataSize() const override { return 8; }
  std::string AsString() const override;
  void SetAsString(std::string_view value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override { SetAsFloat(value); }
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t value) override { SetAsFloat(static_cast<double>(value)); }
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  // The stored double read as the decimal a person typed
  // (Currency::FromDouble).
  Currency AsCurrency() const override;
  void SetAsCurrency(Currency value) override { SetAsFloat(value.ToDouble()); }
  Variant AsVariant() const override;

 protected:
  TFloatField(TComponent* owner, TFieldType data_type);
};

// An amount kept as a 64-bit float; read as Currency.
class TCurrencyField : public TFloatField {
 public:
  explicit TCurrencyField(TComponent* owner = nullptr);
  std::string ClassName() const override { return "TCurrencyField"; }
  Variant AsVariant() const override;
};

// An amount kept as a packed decimal with Size decimals (0-32).
class TBCDField : public TNumericField {
 public:
  explicit TBCDField(TComponent* owner = nullptr);
  std::string ClassName() const override { return "TBCDField"; }
  int32_t DataSize() const override { return 34; }
  std::string AsString() const override;
  void SetAsString(std::string_view value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override { SetAsCurrency(Currency::FromInteger(value)); }
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t value) override;
  double AsFloat() const override { return AsCurrency().ToDouble(); }
  void SetAsFloat(double value) override;
  Currency AsCurrency() const override;
  void SetAsCurrency(Currency value) override;
  Variant AsVariant() const override;

 protected:
  void CheckSize(int32_t value) const override;
};

class TBooleanField : public TField {
 public:
  explicit TBooleanField(TComponent* owner = nullptr);
  std::string ClassName() const override { return "TBooleanField"; }
  int32_t DataSize() const override { return 2; }
  // "True" / "False".
  std::string AsString() const override;
  // "True", "T", "False", "F" in any case; "" clears.
  void SetAsString(std::string_view value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;
  int32_t AsInteger() const override { return AsBoolean() ? 1 : 0; }
  void SetAsInteger(int32_t value) override { SetAsBoolean(value != 0); }
  Variant AsVariant() const override;
};

// Dates and times; text in the ANSI forms (year-month-day, 24-hour clock).
class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(TComponent* owner = nullptr);
  std::string ClassName() const override { return "TDateTimeField"; }
  int32_t DataSize() const override { return 8; }
  std::string AsString() const override;
  void SetAsString(std::string_view value) override;
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;
  double AsFloat() const override { return AsDateTime(); }
  void SetAsFloat(double value) override { SetAsDateTime(value); }
  Variant AsVariant() const override;

 protected:
  TDateTimeField(TComponent* owner, TFieldType data_type);
};

class TDateField : public TDateTimeField {
 public:
  explicit TDateField(TComponent* owner = nullptr);
  std::string ClassName() const override { return "TDateField"; }
  int32_t DataSize() const override { return 4; }
};

class TTimeField : public TDateTimeField {
 public:
  explicit TTimeField(TComponent* owner = nullptr);
  std::string ClassName() const override { return "TTimeField"; }
  int32_t DataSize() const override { return 4; }
};

class TBytesField : public TField {
 public:
  explicit TBytesField(TComponent* owner = nullptr);
  std::string ClassName() const override { return "TBytesField"; }
  int32_t DataSize() const override { return Size(); }
  std::vector<uint8_t> AsBytes() const override;
  // Cut or zero-padded to Size bytes.
  void SetAsBytes(const std::vector<uint8_t>& value) override;
  // The bytes as they are (no code-page conversion).
  std::string AsString() const override;
  void SetAsString(std::string_view value) override;
  Variant AsVariant() const override;

 protected:
  TBytesField(TComponent* owner, TFieldType data_type);
  void CheckSize(int32_t value) const override;
};

class TVarBytesField : public TBytesField {
 public:
  explicit TVarBytesField(TComponent* owner = nullptr);
  std::string ClassName() const override { return "TVarBytesField"; }
  int32_t DataSize() const override { return Size() + 2; }
  std::vector<uint8_t> AsBytes() const override;
  // Cut to Size bytes.
  void SetAsBytes(const std::vector<uint8_t>& value) override;
};

class TBlobField : public TField {
 public:
  explicit TBlobField(TComponent* owner = nullptr);
  std::string ClassName() const override { return "TBlobField"; }
  int32_t DataSize() const override { return 0; }
  bool IsBlob() const override { return true; }
  // Contents as they are.
  std::vector<uint8_t> AsBytes() const override;
  void SetAsBytes(const std::vector<uint8_t>& value) override;
  // The bytes as they are; TMemoField converts.
  std::string AsString() const override;
  void SetAsString(std::string_view value) override;
  Variant AsVariant() const override;
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  int64_t BlobSize() const;

 protected:
  TBlobField(TComponent* owner, TFieldType data_type);
  void CheckSize(int32_t value) const override;
  std::vector<uint8_t> ReadContents() const;
  void WriteContents(const void* data, int64_t count);
};

class TMemoField : public TBlobField {
 public:
  explicit TMemoField(TComponent* owner = nullptr);
  std::string ClassName() const override { return "TMemoField"; }
  // Windows-1252 contents as UTF-8, and back (a missing character raises,
  // contents unchanged).
  std::string AsString() const override;
  void SetAsString(std::string_view value) override;
  Variant AsVariant() const override;
  // The contents as lines (CR LF, LF or CR end a line) and back, joined
  // with CR LF.
  std::vector<std::string> Lines() const;
  void Assign(const std::vector<std::string>& lines);
};

class TGraphicField : public TBlobField {
 public:
  explicit TGraphicField(TComponent* owner = nullptr);
  std::string ClassName() const override { return "TGraphicField"; }
};

// Windows-1252 form of UTF-8 `text` for the field named `display_name`;
// raises EDatabaseError naming the field and the first character the code
// page lacks.
std::string FieldTextToAnsi(std::string_view text, std::string_view display_name);

}  // namespace nuxtor
