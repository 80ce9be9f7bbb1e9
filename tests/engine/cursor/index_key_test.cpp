/*
 * Checks how index keys are built from record buffers and how two keys compare, against bytes
 * worked out by hand. A test lays out fields, fills a record with raw little-endian values, and
 * turns a short key description into a definition that TKeyInformation accepts. GetKeyValues then
 * writes the key, and CompareKeys orders two of them, over their full length or a prefix. Fields
 * must be laid out before a record is made, because the buffer's size and the places of its values
 * come from their offsets. The last test feeds in wrong sizes and short buffers and expects an
 * error code for them.
 */
#include "engine/cursor/index_key.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/cursor/field_sizes.h"
#include "engine/storage/error_codes.h"
#include "tests/engine/storage/storage_test_helpers.h"

using namespace nuxtor;
using storage_test::ErrorOf;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kSpanishModern = 3082;

// Fields laid out after the 25-byte record header, numbered from 1.
std::vector<TFieldDefinition> Layout(std::vector<TFieldDefinition> fields) {
  // A field takes one not-null byte and then DataSize bytes of value. An INTEGER at 25 has its
  // value in 26 to 29, so the next field starts at 25 + 4 + 1 = 30.
  uint16_t offset = 25;
  uint16_t number = 1;
  for (TFieldDefinition& f : fields) {
    f.FieldNum = number++;
    // DataSize must be set before the next offset is worked out from it.
    UpdateFieldSize(f);
    f.Offset = offset;
    offset = static_cast<uint16_t>(offset + f.DataSize + 1);
  }
  return fields;
}

// FieldNum, DataSize and Offset are left for Layout to fill in.
TFieldDefinition KeyField(uint8_t type, uint16_t length = 0, uint8_t subtype = 0) {
  TFieldDefinition f;
  f.DataType = type;
  f.Length = length;
  f.SubType = subtype;
  return f;
}

// The ID sits in the record header at byte 5 itself. Other fields have their not-null byte at
// Offset and the value one byte later.
TFieldDefinition RecordIDField() {
  TFieldDefinition f = KeyField(kFieldTypeInteger);
  f.FieldNum = kRecordIDKeyField;
  f.DataSize = 4;
  f.Offset = 5;
  return f;
}

// The fields must have been through Layout, and there must be at least one, since the last one
// marks the record's end.
int32_t RecordLength(const std::vector<TFieldDefinition>& fields) {
  const TFieldDefinition& last = fields.back();
  return last.Offset + last.DataSize + 1;
}

// A record buffer whose fields are all null until set.
struct Record {
  // The buffer starts as zeros, so the not-null bytes read as null.
  explicit Record(const std::vector<TFieldDefinition>& f) : fields(f), bytes(static_cast<size_t>(RecordLength(f))) {}

  // Field numbers count from 1. The copy is not checked against DataSize, so size must fit the
  // field. Returning the record lets calls be chained.
  Record& Set(int32_t field, const void* value, size_t size) {
    const TFieldDefinition& f = fields[static_cast<size_t>(field - 1)];
    bytes[f.Offset] = 1;
    std::memcpy(&bytes[f.Offset + 1u], value, size);
    return *this;
  }
  template <typename T>
  Record& SetValue(int32_t field, T value) {
    return Set(field, &value, sizeof value);  // little-endian host, as the files are
  }
  // The extra byte copies the terminating zero as well.
  Record& SetText(int32_t field, const std::string& text) { return Set(field, text.c_str(), text.size() + 1); }
  Record& SetID(int32_t id) {
    std::memcpy(&bytes[5], &id, 4);
    return *this;
  }

  std::vector<TFieldDefinition> fields;
  Bytes bytes;
};

// Tests fill this by position, as in {{1}, true, {}, true} for a case-insensitive key on field 1,
// so the order of the members matters.
struct KeyShape {
  std::vector<uint16_t> key_fields;
  bool unique = true;
  std::vector<bool> descending = {};
  bool case_insensitive = false;
  int32_t locale = 0;
};

TKeyInformation Keys(const std::vector<TFieldDefinition>& fields, const KeyShape& shape) {
  TIndexDefinition d;
  d.KeyUnique = shape.unique;
  d.KeyCaseInsensitive = shape.case_insensitive;
  d.KeyFieldCount = static_cast<uint8_t>(shape.key_fields.size());
  // The record ID has no entry in the field list, so key fields that name it point here.
  static const TFieldDefinition record_id = RecordIDField();
  std::vector<const TFieldDefinition*> definitions;
  int32_t total = 0;
  for (size_t i = 0; i < shape.key_fields.size(); ++i) {
    d.KeyFields[i] = shape.key_fields[i];
    // A descending list shorter than the key leaves the remaining fields ascending.
    d.KeyDescendingFields[i] = i < shape.descending.size() && shape.descending[i];
    const TFieldDefinition* f =
        shape.key_fields[i] == kRecordIDKeyField ? &record_id : &fields[shape.key_fields[i] - 1u];
    definitions.push_back(f);
    total += GetKeyFieldSize(shape.key_fields[i], f);
  }
  // Assign refuses a key size that disagrees with the fields, so it is computed the same way here.
  // A non-unique key gets 4 more bytes for the record ID.
  d.KeySize = static_cast<uint16_t>(GetKeySize(total, shape.unique));
  TKeyInformation info;
  info.Assign(1, d, definitions, shape.locale);
  return info;
}

Bytes KeyOf(const TKeyInformation& info, const Record& record) {
  // The 0xEE filling makes a byte that GetKeyValues leaves unwritten show up, for instance in the
  // padding after a text.
  Bytes key(static_cast<size_t>(info.KeySize()), 0xEE);
  info.GetKeyValues(record.bytes, key);
  return key;
}

// A negative length stands for the whole key; 0 is a real length that compares nothing.
int32_t Compare(const TKeyInformation& info, const Bytes& a, const Bytes& b, int32_t length = -1) {
  return info.CompareKeys(a.data(), b.data(), length < 0 ? info.KeySize() : length);
}

// Every numeric type, one field each, against bytes worked out by hand.
TEST(IndexKeyTest, NumericKeysAreBigEndianWithTheSignFlipped) {
  // A case names its field by the position in this list, counted from 1.
  const auto fields = Layout({KeyField(kFieldTypeInteger), KeyField(kFieldTypeSmallInt), KeyField(kFieldTypeWord),
                              KeyField(kFieldTypeFloat), KeyField(kFieldTypeLargeInt), KeyField(kFieldTypeBoolean),
                              KeyField(kFieldTypeDate), KeyField(kFieldTypeTime), KeyField(kFieldTypeTimeStamp)});
  struct Case {
    uint16_t field;
    Record record;
    Bytes key;
  };
  // Signed values are reversed to high byte first and their top bit is flipped: -1 becomes 7F FF
  // FF FF and 0 becomes 80 00 00 00, so plain byte order is numeric order. WORD and BOOLEAN are
  // unsigned and only reversed. A positive double has its sign bit flipped, 3F F0 to BF F0 for
  // 1.0, while a negative one has all its bits inverted, BF F0 00 to 40 0F FF for -1.0. Both zeros
  // give one key.
  const Case cases[] = {
      {1, Record(fields).SetValue<int32_t>(1, -1), {1, 0x7F, 0xFF, 0xFF, 0xFF}},
      {1, Record(fields).SetValue<int32_t>(1, 0), {1, 0x80, 0, 0, 0}},
      {1, Record(fields).SetValue<int32_t>(1, 258), {1, 0x80, 0, 0x01, 0x02}},
      {2, Record(fields).SetValue<int16_t>(2, -1), {1, 0x7F, 0xFF}},
      {3, Record(fields).SetValue<uint16_t>(3, 1), {1, 0x00, 0x01}},
      {4, Record(fields).SetValue<double>(4, 0.0), {1, 0x80, 0, 0, 0, 0, 0, 0, 0}},
      {4, Record(fields).SetValue<double>(4, -0.0), {1, 0x80, 0, 0, 0, 0, 0, 0, 0}},
      {4, Record(fields).SetValue<double>(4, 1.0), {1, 0xBF, 0xF0, 0, 0, 0, 0, 0, 0}},
      {4, Record(fields).SetValue<double>(4, -1.0), {1, 0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {5, Record(fields).SetValue<int64_t>(5, -2), {1, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
      {6, Record(fields).SetValue<uint16_t>(6, 1), {1, 0x00, 0x01}},
      {7, Record(fields).SetValue<int32_t>(7, 738000), {1, 0x80, 0x0B, 0x42, 0xD0}},
      {8, Record(fields), {0, 0x80, 0, 0, 0}},  // null: not-null byte 0, zero value flipped
      {9, Record(fields).SetValue<double>(9, 2.0), {1, 0xC0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyOf(Keys(fields, {{c.field}}), c.record), c.key) << "field " << c.field;
  }
  // Inverting negative doubles matters for order among them: with only the sign flipped, -2.0
  // would start with 40 00 and sort above -1.0 at 3F F0.
  const TKeyInformation floats = Keys(fields, {{4}});
  const Bytes minus_one = KeyOf(floats, Record(fields).SetValue<double>(4, -1.0));
  const Bytes zero = KeyOf(floats, Record(fields).SetValue<double>(4, 0.0));
  const Bytes one = KeyOf(floats, Record(fields).SetValue<double>(4, 1.0));
  EXPECT_LT(Compare(floats, minus_one, zero), 0);
  EXPECT_GT(Compare(floats, one, zero), 0);
  EXPECT_EQ(Compare(floats, zero, KeyOf(floats, Record(fields).SetValue<double>(4, -0.0))), 0);
}

// DECIMAL keys are the value in ten-thousandths: places past the fourth do
// not count.
TEST(IndexKeyTest, DecimalKeysAreTenThousandths) {
  const auto fields = Layout({KeyField(kFieldTypeBCD)});
  // Builds the 34-byte decimal: the digit count, the number of places with the sign in the top
  // bit, then two digits to a byte from the high half down. An odd count leaves the last low half
  // unused, as in 0x50 for the single digit 5.
  auto bcd = [&](uint8_t precision, uint8_t places, bool negative, const Bytes& nibbles) {
    Bytes raw(34, 0);
    raw[0] = precision;
    raw[1] = static_cast<uint8_t>(places | (negative ? 0x80 : 0));
    std::copy(nibbles.begin(), nibbles.end(), raw.begin() + 2);
    Record r(fields);
    // Set returns a reference to the local record, but the lambda's deduced return type drops the
    // reference, so the caller gets a copy.
    return r.Set(1, raw.data(), raw.size());
  };
  const TKeyInformation keys = Keys(fields, {{1}});
  // 12.3456 = 123,456 ten-thousandths = 0x1E240.
  const Bytes exact = KeyOf(keys, bcd(6, 4, false, {0x12, 0x34, 0x56}));
  EXPECT_EQ(exact, (Bytes{1, 0x80, 0, 0, 0, 0, 0x01, 0xE2, 0x40}));
  // 12.34561 rounds to the same key; 12.34565 rounds up.
  EXPECT_EQ(KeyOf(keys, bcd(7, 5, false, {0x12, 0x34, 0x56, 0x10})), exact);
  // 12.34565 is 123,456.5 ten-thousandths, and the half goes up to 123,457.
  EXPECT_GT(Compare(keys, KeyOf(keys, bcd(7, 5, false, {0x12, 0x34, 0x56, 0x50})), exact), 0);
  // -0.5 = -5,000 = 0xFFFF...EC78, sign flipped.
  EXPECT_EQ(KeyOf(keys, bcd(1, 1, true, {0x50})), (Bytes{1, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEC, 0x78}));
  // A null decimal (precision 0) is zero.
  EXPECT_EQ(KeyOf(keys, Record(fields)), (Bytes{0, 0x80, 0, 0, 0, 0, 0, 0, 0}));
  // A digit above 9 is a damaged record.
  EXPECT_EQ(ErrorOf([&] { KeyOf(keys, bcd(2, 0, false, {0x1A})); }), NUXTOR_FILECORRUPT);
}

TEST(IndexKeyTest, TextKeysUnderByteOrderCaseAndLocale) {
  // Six characters and a terminator make 7 bytes, so these keys are 8 bytes long with the not-null
  // byte.
  const auto fields = Layout({KeyField(kFieldTypeString, 6)});
  auto text = [&](const std::string& t) { return Record(fields).SetText(1, t); };
  const TKeyInformation bytes = Keys(fields, {{1}});
  EXPECT_EQ(KeyOf(bytes, text("Ab")), (Bytes{1, 'A', 'b', 0, 0, 0, 0, 0}));
  // Byte order: "B" before "a".
  EXPECT_LT(Compare(bytes, KeyOf(bytes, text("B")), KeyOf(bytes, text("a"))), 0);

  const TKeyInformation nocase = Keys(fields, {{1}, true, {}, true});
  EXPECT_EQ(KeyOf(nocase, text("a")), KeyOf(nocase, text("A")));
  // The literal is split because a hex escape would otherwise take the following "a" as another
  // digit.
  EXPECT_EQ(KeyOf(nocase, text("\xF1" "a")), (Bytes{1, 0xD1, 'A', 0, 0, 0, 0, 0}));  // "ña" -> "ÑA"

  // Spanish: "ñ" after "n" and before "o"; byte order would put it after both.
  const TKeyInformation spanish = Keys(fields, {{1}, true, {}, false, kSpanishModern});
  const Bytes n = KeyOf(spanish, text("nz"));
  const Bytes enye = KeyOf(spanish, text("\xF1" "a"));
  const Bytes o = KeyOf(spanish, text("oa"));
  EXPECT_LT(Compare(spanish, n, enye), 0);
  EXPECT_LT(Compare(spanish, enye, o), 0);
  EXPECT_GT(Compare(bytes, KeyOf(bytes, text("\xF1" "a")), KeyOf(bytes, text("oa"))), 0);
  // A locale compares letters first: "a" before "B".
  EXPECT_LT(Compare(spanish, KeyOf(spanish, text("a")), KeyOf(spanish, text("B"))), 0);
  // Only keys whose order is their bytes' take the one-memcmp comparison.
  EXPECT_TRUE(bytes.ComparesBytes());
  // Case is folded while the key is built, so comparing the bytes is still enough.
  EXPECT_TRUE(nocase.ComparesBytes());
  EXPECT_FALSE(spanish.ComparesBytes());
}

// Prefix lengths: whole fields plus some leading bytes or characters.
TEST(IndexKeyTest, PartialKeysCompareTheirPrefix) {
  // The integer takes key bytes 0 to 4, the text's not-null byte is 5 and its characters start at
  // 6.
  const auto fields = Layout({KeyField(kFieldTypeInteger), KeyField(kFieldTypeString, 6)});
  // Locale 0 and Spanish compare in different ways, and a prefix must mean the same in both.
  for (int32_t locale : {0, kSpanishModern}) {
    const TKeyInformation keys = Keys(fields, {{1, 2}, true, {}, false, locale});
    const Bytes abc = KeyOf(keys, Record(fields).SetValue<int32_t>(1, 7).SetText(2, "ABC"));
    const Bytes abd = KeyOf(keys, Record(fields).SetValue<int32_t>(1, 7).SetText(2, "ABD"));
    // The prefix covers the integer, the text's not-null byte and "AB"; one more character brings
    // in "C" against "D".
    EXPECT_EQ(Compare(keys, abc, abd, 5 + 1 + 2), 0) << locale;
    EXPECT_LT(Compare(keys, abc, abd, 5 + 1 + 3), 0) << locale;
    EXPECT_LT(Compare(keys, abc, abd), 0) << locale;
    EXPECT_EQ(Compare(keys, abc, abd, 0), 0) << locale;
    const Bytes other = KeyOf(keys, Record(fields).SetValue<int32_t>(1, 8).SetText(2, "AAA"));
    // 7 and 8 differ only in the fifth key byte, so three bytes cannot tell them apart.
    EXPECT_EQ(Compare(keys, abc, other, 3), 0) << locale;  // inside the integer's bytes
    EXPECT_LT(Compare(keys, abc, other, 5), 0) << locale;
  }
}

TEST(IndexKeyTest, NullsAndDescendingFieldsAndRecordIDs) {
  const auto fields = Layout({KeyField(kFieldTypeInteger), KeyField(kFieldTypeString, 4)});
  const Record null_value(fields);
  // A negative value shows that the not-null byte decides: the null's value part starts with 0x80,
  // above the 0x7F of -100, and yet the null sorts first.
  const Record low = Record(fields).SetValue<int32_t>(1, -100);
  for (bool descending : {false, true}) {
    const TKeyInformation keys = Keys(fields, {{1}, true, {descending}});
    const int32_t order = Compare(keys, KeyOf(keys, null_value), KeyOf(keys, low));
    // The result must be exactly -1 or 1 here, not merely of the right sign.
    EXPECT_EQ(order, descending ? 1 : -1) << "null sorts first ascending, last descending";
    EXPECT_EQ(keys.ComparesBytes(), !descending);
  }
  // Non-unique: equal values are kept apart by the record ID, ascending
  // whatever the field's direction.
  const TKeyInformation keys = Keys(fields, {{1, 2}, false, {true, false}});
  // The integer takes 5 bytes, the four-character text 6 with its not-null byte and terminator,
  // and the record ID 4.
  ASSERT_EQ(keys.KeySize(), 5 + 6 + 4);
  Record first = Record(fields).SetValue<int32_t>(1, 5).SetText(2, "x").SetID(2);
  Record second = first;
  second.SetID(10);
  const Bytes k1 = KeyOf(keys, first);
  // The appended record ID has its sign flipped like an INTEGER but no not-null byte in front.
  EXPECT_EQ((Bytes(k1.end() - 4, k1.end())), (Bytes{0x80, 0, 0, 2}));
  EXPECT_LT(Compare(keys, k1, KeyOf(keys, second)), 0);
  // Leaving off the last 4 bytes compares the field values alone, which are equal.
  EXPECT_EQ(Compare(keys, k1, KeyOf(keys, second), keys.KeySize() - 4), 0);
  Record bigger = first;
  bigger.SetValue<int32_t>(1, 6);
  EXPECT_GT(Compare(keys, k1, KeyOf(keys, bigger)), 0);  // descending first field
}

// Wide text is kept by code units: UTF-16 "AB" is not cut after the "A".
TEST(IndexKeyTest, WideTextIsKeptAndComparedByCodeUnits) {
  const auto fields = Layout({KeyField(kFieldTypeString, 3, kWideStringSubType)});
  auto wide = [&](std::u16string t) {
    Bytes raw;
    // Code units are stored low byte first, and two zero bytes end the text.
    for (char16_t u : t) raw.insert(raw.end(), {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)});
    raw.insert(raw.end(), {0, 0});
    return Record(fields).Set(1, raw.data(), raw.size());
  };
  const TKeyInformation keys = Keys(fields, {{1}});
  // Bytes alone would give the wrong order: U+0141 is stored as 41 01 and "B" as 42 00, so the low
  // bytes would decide first.
  EXPECT_FALSE(keys.ComparesBytes());
  EXPECT_EQ(KeyOf(keys, wide(u"AB")), (Bytes{1, 'A', 0, 'B', 0, 0, 0, 0}));
  EXPECT_NE(KeyOf(keys, wide(u"AB")), KeyOf(keys, wide(u"AC")));
  // U+0141 sorts after "B" although its low byte is smaller.
  EXPECT_GT(Compare(keys, KeyOf(keys, wide(u"A\u0141")), KeyOf(keys, wide(u"AB"))), 0);
  const TKeyInformation nocase = Keys(fields, {{1}, true, {}, true});
  EXPECT_EQ(KeyOf(nocase, wide(u"a\u00e9")), KeyOf(nocase, wide(u"A\u00c9")));
}

TEST(IndexKeyTest, RecordIDPseudoFieldAndFullTextKeys) {
  const auto fields = Layout({KeyField(kFieldTypeInteger)});
  const TKeyInformation keys = Keys(fields, {{kRecordIDKeyField}});
  // The key is unique, so no second copy of the record ID is appended: one leading byte and 4 for
  // the ID.
  EXPECT_EQ(keys.KeySize(), 5);
  EXPECT_EQ(KeyOf(keys, Record(fields).SetID(3)), (Bytes{1, 0x80, 0, 0, 3}));

  TIndexDefinition text = FullTextIndexDefinition();
  TKeyInformation full;
  full.Assign(kFullTextIndexPos, text, {}, kSpanishModern);
  // Lays out a 68-byte word key by hand: a leading 1, the field number high byte first, the word
  // padded with zeros up to byte 63, and the record ID with its sign flipped. Only the ID's lowest
  // byte is filled, so IDs stay below 256.
  auto word_key = [](uint16_t field, const std::string& word, uint8_t id) {
    Bytes k(68, 0);
    k[0] = 1;
    k[1] = static_cast<uint8_t>(field >> 8);
    k[2] = static_cast<uint8_t>(field);
    std::memcpy(&k[3], word.data(), word.size());
    k[64] = 0x80;
    k[67] = id;
    return k;
  };
  // The smaller word carries the larger record ID, so the order can only come from the word.
  EXPECT_LT(Compare(full, word_key(1, "NZ", 9), word_key(1, "\xD1" "A", 1)), 0);  // "NZ" < "ÑA"
  EXPECT_LT(Compare(full, word_key(1, "ZZ", 9), word_key(2, "A", 1)), 0);        // field number first
  EXPECT_LT(Compare(full, word_key(1, "A", 1), word_key(1, "A", 2)), 0);         // then record ID
  // The bookmark is as long as the whole key, while a key information that was never assigned
  // reports 4 bytes.
  EXPECT_EQ(full.GetBookmarkSize(), 68);
  TKeyInformation physical;
  EXPECT_EQ(physical.GetBookmarkSize(), 4);
}

TEST(IndexKeyTest, DamagedDefinitionsAndShortRecordsAreRefused) {
  const auto fields = Layout({KeyField(kFieldTypeInteger), KeyField(kFieldTypeString, 10)});
  TIndexDefinition d;
  d.KeyUnique = true;
  d.KeyFieldCount = 1;
  d.KeyFields[0] = 1;
  d.KeySize = 9;  // an INTEGER key takes 5
  const TFieldDefinition* first = &fields[0];
  TKeyInformation info;
  EXPECT_EQ(ErrorOf([&] { info.Assign(1, d, {&first, 1}, 0); }), NUXTOR_HEADERCORRUPT);
  d.KeySize = 5;
  // The key size is right by now, so the INTEGER's wrong data size is the only reason left to
  // refuse.
  TFieldDefinition shrunk = fields[0];
  shrunk.DataSize = 2;
  const TFieldDefinition* bad = &shrunk;
  EXPECT_EQ(ErrorOf([&] { info.Assign(1, d, {&bad, 1}, 0); }), NUXTOR_HEADERCORRUPT);
  // The same object accepts a sound definition after two refusals.
  EXPECT_EQ(ErrorOf([&] { info.Assign(1, d, {&first, 1}, 0); }), 0);

  // A key field reaching past the record's end.
  const TKeyInformation text = Keys(fields, {{2}});
  Bytes key(static_cast<size_t>(text.KeySize()));
  // The text starts at offset 30 and needs 12 bytes, but the record ends after 3 of them. Its
  // not-null byte is zero, so even a null field must fit inside the record.
  Bytes short_record(static_cast<size_t>(fields[1].Offset + 3));
  EXPECT_EQ(ErrorOf([&] { text.GetKeyValues(short_record, key); }), NUXTOR_FILECORRUPT);
  Bytes short_key(3);
  // A key buffer that is too small is reported as index damage, a short record as file damage.
  EXPECT_EQ(ErrorOf([&] { text.GetKeyValues(Record(fields).bytes, short_key); }), NUXTOR_INDEXCORRUPT);
  // A text with no terminator stops at the field's end.
  Record full(fields);
  // Eleven characters fill the field's 11 bytes, including the one meant for the terminator, and
  // the 12-byte key keeps the last of them.
  std::string eleven(11, 'x');
  full.Set(2, eleven.data(), eleven.size());
  const Bytes k = KeyOf(text, full);
  EXPECT_EQ(k.size(), 12u);
  EXPECT_EQ(k.back(), 'x');
}

}  // namespace
