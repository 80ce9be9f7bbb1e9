// The native parameter buffer and the stored "Data" form: byte layouts
// computed here from the documented form, the not-null rules, what does not
// fit, and reading both forms back.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/dataset/nuxtor_params.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/remote_session.h"
#include "tests/engine/dataset/params_checks.h"

namespace nuxtor {
namespace {

using Bytes = std::vector<uint8_t>;

// Lowest byte first: 738,020 is 0x0B42E4, so at width 4 it gives E4 42 0B 00. The width must not
// pass 8, because a shift by 64 bits or more is undefined.
Bytes LittleEndian(uint64_t value, int width) {
  Bytes bytes;
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return bytes;
}

// Takes the bit pattern of the double, not its rounded value: 1.5 is 0x3FF8000000000000 and ends
// in the bytes F8 3F.
Bytes DoubleBytes(double value) { return LittleEndian(std::bit_cast<uint64_t>(value), 8); }

// Expects text already in Windows-1252 and adds the closing zero, so "a\xF1o" gives four bytes.
Bytes TextBytes(const std::string& ansi) {
  Bytes bytes(ansi.begin(), ansi.end());
  bytes.push_back(0);
  return bytes;
}

// 12.3456 at 32 digits, 4 places: digits 27-32 are 1 2 3 4 5 6.
Bytes Bcd123456() {
  // Two leading bytes hold digits and places, then 32 digits follow at two per byte in bytes 2 to
  // 17. The remaining 16 bytes stay zero.
  Bytes bytes(34, 0);
  bytes[0] = 32;
  bytes[1] = 4;
  // Digit 27 falls in packed byte (27 - 1) / 2 = 13, in its upper half, so this byte holds digits
  // 27 and 28, the whole part 12. The next two bytes hold the four decimals.
  bytes[2 + 13] = 0x12;
  bytes[2 + 14] = 0x34;
  bytes[2 + 15] = 0x56;
  return bytes;
}

// One parameter and the slot it must produce. `data` leaves out the leading not-null byte, which
// is kept in `not_null` and is 1 unless the value counts as null.
struct GoldenCase {
  const char* name;
  std::function<void(TNUXTORParam&)> set;
  uint8_t data_type;
  uint8_t sub_type;
  Bytes data;
  uint8_t not_null = 1;
};

// 2021-08-18 is day 738,020; 10:30 is 37,800,000 ms.
const std::vector<GoldenCase>& GoldenCases() {
  // Two tests read this list, so a new case must have the right bytes and also survive the trip
  // back. The day numbers come from adding 693,594 to the date value: 44,426 + 693,594 = 738,020.
  // The time 0.4375 of 86,400,000 ms is 37,800,000.
  static const std::vector<GoldenCase> cases = {
      {"Small", [](TNUXTORParam& p) { p.SetAsSmallInt(-2); }, 5, 0, {0xFE, 0xFF}},
      {"Word", [](TNUXTORParam& p) { p.SetAsWord(65535); }, 12, 0, {0xFF, 0xFF}},
      {"Bool", [](TNUXTORParam& p) { p.SetAsBoolean(true); }, 4, 0, {1, 0}},
      {"Int", [](TNUXTORParam& p) { p.SetAsInteger(0x01020304); }, 6, 0, {4, 3, 2, 1}},
      {"AutoInc",
       [](TNUXTORParam& p) {
         // The type is set before the value because SetDataType drops whatever value is there.
         // SetAsInteger would not do, as it would turn the type into ftInteger.
         p.SetDataType(ftAutoInc);
         p.SetValue(Variant(int32_t{7}));
       },
       6, 29, {7, 0, 0, 0}},
      {"Date", [](TNUXTORParam& p) { p.SetAsDate(44426.0); }, 2, 0, LittleEndian(738020, 4)},
      {"Time", [](TNUXTORParam& p) { p.SetAsTime(0.4375); }, 10, 0, LittleEndian(37800000, 4)},
      {"Stamp", [](TNUXTORParam& p) { p.SetAsDateTime(44426.4375); }, 11, 0,
       DoubleBytes(738020.0 * 86400000.0 + 37800000.0)},
      {"Float", [](TNUXTORParam& p) { p.SetAsFloat(1.5); }, 7, 0, DoubleBytes(1.5)},
      {"Money", [](TNUXTORParam& p) { p.SetAsCurrency(Currency::Parse("2.5")); }, 7, 21, DoubleBytes(2.5)},
      {"Big", [](TNUXTORParam& p) { p.SetAsLargeInt(-2); }, 18, 0, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"Bcd", [](TNUXTORParam& p) { p.SetAsBCD(Currency::Parse("12.3456")); }, 8, 0, Bcd123456()},
      {"Raw",
       [](TNUXTORParam& p) {
         // Bytes do not give an untyped parameter a type, so without this call it would stay
         // ftUnknown and the buffer would refuse it.
         p.SetDataType(ftBytes);
         p.SetValue(Variant::Bytes({9, 8, 7}));
       },
       9, 0, {9, 8, 7}},
      {"VarRaw",
       [](TNUXTORParam& p) {
         p.SetDataType(ftVarBytes);
         p.SetValue(Variant::Bytes({5}));
       },
       15, 0, {5}},
      {"Text", [](TNUXTORParam& p) { p.SetAsString("año"); }, 1, 0, TextBytes("a\xF1o")},
      {"Fixed",
       [](TNUXTORParam& p) {
         // SetAsString would make this an ftString and lose the trailing blank; a fixed character
         // value keeps it, as the expected bytes show.
         p.SetDataType(ftFixedChar);
         p.SetValue(Variant("ab "));
       },
       1, 31, TextBytes("ab ")},
      // Trailing blanks leave the text; only blanks make it null.
      {"Trail", [](TNUXTORParam& p) { p.SetAsString("ab  "); }, 1, 0, {'a', 'b', 0, 0, 0}},
      {"Blank", [](TNUXTORParam& p) { p.SetAsString("   "); }, 1, 0, Bytes(4, 0), 0},
      {"Empty", [](TNUXTORParam& p) { p.SetAsString(""); }, 1, 0, Bytes(1, 0), 0},
      {"Null", [](TNUXTORParam& p) { p.SetDataType(ftInteger); }, 6, 0, Bytes(4, 0), 0},
  };
  return cases;
}

TEST(ParamBufferTest, GoldenBytesOfEveryType) {
  TNUXTORParams params;
  // Parameters start untyped so that each setter alone decides the type found in the definition.
  for (const GoldenCase& c : GoldenCases()) c.set(*params.CreateParam(ftUnknown, c.name));
  TNativeParamBuffer buffer;
  ASSERT_EQ(params.GetNativeBuffer(buffer), static_cast<int32_t>(GoldenCases().size()));
  ASSERT_EQ(buffer.Definitions.size(), GoldenCases().size());
  // Slots follow each other without gaps, each one a not-null byte plus its data: "Small" takes 1
  // + 2 bytes, so "Word" starts at 3.
  size_t offset = 0;
  for (size_t i = 0; i < GoldenCases().size(); ++i) {
    const GoldenCase& c = GoldenCases()[i];
    const TFieldDefinition& definition = buffer.Definitions[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(static_cast<size_t>(definition.FieldNum), i + 1);
    EXPECT_EQ(definition.FieldName, c.name);
    EXPECT_EQ(definition.DataType, c.data_type);
    EXPECT_EQ(definition.SubType, c.sub_type);
    // The size counts text before its trailing blanks go: "ab  " takes 4 + 1 = 5 bytes even though
    // only "ab" is left in them.
    EXPECT_EQ(static_cast<size_t>(definition.DataSize), c.data.size());
    // Data type 8 is the BCD case, the only one here that reports decimal places.
    EXPECT_EQ(definition.DataDecimals, c.data_type == 8 ? 4 : 0);
    EXPECT_EQ(static_cast<size_t>(definition.Offset), offset);
    // Must stop the test on failure, since the reads below would otherwise run past the end of the
    // data.
    ASSERT_LE(offset + 1 + c.data.size(), buffer.Data.size());
    EXPECT_EQ(buffer.Data[offset], c.not_null);
    EXPECT_EQ(Bytes(buffer.Data.begin() + static_cast<long>(offset) + 1,
                    buffer.Data.begin() + static_cast<long>(offset + 1 + c.data.size())),
              c.data);
    offset += 1 + c.data.size();
  }
  EXPECT_EQ(buffer.Data.size(), offset);
  EXPECT_TRUE(buffer.BlobCopies.empty());
}

TEST(ParamBufferTest, LongTextsAndBlobsTravelAsCopies) {
  TNUXTORParams params;
  // 511 + 1 characters make 512 in Windows-1252, though 513 bytes in UTF-8. The text still travels
  // in place with its closing zero, 513 bytes in all, so the limit applies to the converted form.
  // One character more turns the next parameter into a memo.
  params.CreateParam(ftString, "T512")->SetAsString(std::string(511, 'x') + "ñ");
  params.CreateParam(ftString, "T513")->SetAsString(std::string(512, 'x') + "ñ");
  params.CreateParam(ftUnknown, "Memo")->SetAsMemo("  ");
  params.CreateParam(ftUnknown, "Blob")->SetAsBlob({0, 1, 0});
  // A parameter without a value gets a slot but no copy, which is why five parameters leave three
  // copies below.
  params.CreateParam(ftGraphic, "NoPicture");
  TNativeParamBuffer buffer;
  ASSERT_EQ(params.GetNativeBuffer(buffer), 5);
  const auto& d = buffer.Definitions;
  EXPECT_EQ(d[0].DataType, 1);
  EXPECT_EQ(d[0].DataSize, 513);
  EXPECT_EQ(d[1].DataType, 3);
  EXPECT_EQ(d[1].SubType, 22);
  EXPECT_EQ(d[2].SubType, 22);
  EXPECT_EQ(d[3].SubType, 0);
  EXPECT_EQ(d[4].SubType, 26);
  ASSERT_EQ(buffer.BlobCopies.size(), 3u);

  auto slot = [&](size_t i) { return buffer.Data.data() + d[i].Offset; };
  // A BLOB slot is the not-null byte, four bytes of length, four of padding and eight of address:
  // 1 + 16 bytes. memcpy is needed because the fields follow a single byte and may not be aligned.
  // The address is only good while `buffer` lives.
  const auto read_slot = [&](size_t i) {
    uint32_t length = 0;
    std::memcpy(&length, slot(i) + 1, 4);
    const uint8_t* address = nullptr;
    std::memcpy(&address, slot(i) + 9, 8);
    EXPECT_EQ(LittleEndian(0, 4), Bytes(slot(i) + 5, slot(i) + 9));  // padding
    return std::string(reinterpret_cast<const char*>(address), length);
  };
  // Starts at 1 because T512 is held in place and has no address to follow.
  for (size_t i = 1; i <= 4; ++i) EXPECT_EQ(d[i].DataSize, 16);
  EXPECT_EQ(read_slot(1), std::string(512, 'x') + "\xF1");
  // A memo of blanks is a value: only engine strings lose their blanks.
  EXPECT_EQ(slot(2)[0], 1);
  EXPECT_EQ(read_slot(2), "  ");
  // The length is given because the bytes begin with a zero, which would end a plain literal at
  // once.
  EXPECT_EQ(read_slot(3), std::string("\0\1\0", 3));
  EXPECT_EQ(slot(4)[0], 0);
  // Null clears the length and the address as well, so no stale pointer is left in the slot.
  EXPECT_EQ(Bytes(slot(4) + 1, slot(4) + 17), Bytes(16, 0));
}

TEST(ParamBufferTest, NamesAreCutAndAnEmptyListAllocatesNothing) {
  TNUXTORParams params;
  TNativeParamBuffer buffer;
  EXPECT_EQ(params.GetNativeBuffer(buffer), 0);
  EXPECT_TRUE(buffer.Data.empty());
  EXPECT_TRUE(buffer.Definitions.empty());
  // The name has 61 characters in Windows-1252 and is cut to 60 after the conversion, which keeps
  // the first "ñ" whole as one byte.
  params.CreateParam(ftInteger, std::string(59, 'n') + "ññ")->SetAsInteger(1);
  params.GetNativeBuffer(buffer);
  EXPECT_EQ(buffer.Definitions[0].FieldName, std::string(59, 'n') + "\xF1");
}

TEST(ParamBufferTest, WhatTheBufferCannotTakeIsRefused) {
  // Each case gets a fresh list and buffer. `fill` runs outside Error, so the messages compared
  // below can only come from GetNativeBuffer; an exception from a setter would fail the test. The
  // default slot counts are high enough to stay out of the way of the size checks.
  const auto refuse = [](const std::function<void(TNUXTORParams&)>& fill, int32_t definition_slots = 1024,
                          int32_t blob_slots = 1024) {
    TNUXTORParams params;
    fill(params);
    TNativeParamBuffer buffer;
    return Error([&] { params.GetNativeBuffer(buffer, definition_slots, blob_slots); });
  };
  const auto bytes = [](TNUXTORParams& params, const char* name, size_t count) {
    TNUXTORParam* p = params.CreateParam(ftBytes, name);
    p->SetValue(Variant::Bytes(Bytes(count, 1)));
  };
  // The limit is 65,535 bytes with the not-null byte counted: 65,534 + 1 just fits, and one more
  // byte does not.
  EXPECT_EQ(refuse([&](TNUXTORParams& p) { bytes(p, "A", 65534); }), "no error");
  EXPECT_EQ(refuse([&](TNUXTORParams& p) { bytes(p, "A", 65535); }),
            "Parameter 'A' does not fit the parameter buffer");
  // The limit holds for the sum of the slots: 40,001 + 25,536 = 65,537 is too much, though each
  // would fit alone. The message names the parameter that went over.
  EXPECT_EQ(refuse([&](TNUXTORParams& p) {
              bytes(p, "A", 40000);
              bytes(p, "B", 25535);
            }),
            "Parameter 'B' does not fit the parameter buffer");
  EXPECT_EQ(refuse([](TNUXTORParams& p) {
              p.CreateParam(ftInteger, "A")->SetAsInteger(1);
              p.CreateParam(ftInteger, "B")->SetAsInteger(2);
            }, 1),
            "Parameter 'B' does not fit the parameter buffer");
  // There is room for both definitions but only for one BLOB copy, so the second memo is refused
  // by the other limit.
  EXPECT_EQ(refuse([](TNUXTORParams& p) {
              p.CreateParam(ftUnknown, "A")->SetAsMemo("a");
              p.CreateParam(ftUnknown, "B")->SetAsMemo("b");
            }, 2, 1),
            "Parameter 'B' does not fit the parameter buffer");
  EXPECT_EQ(refuse([](TNUXTORParams& p) { p.CreateParam(ftUnknown, "U"); }), "No parameter type for parameter 'U'");
  EXPECT_EQ(refuse([](TNUXTORParams& p) { p.CreateParam(ftCursor, "C"); }), "Field 'C' is of an unsupported type");
  EXPECT_EQ(refuse([](TNUXTORParams& p) { p.CreateParam(ftADT, "D"); }), "Field 'D' is of an unsupported type");
  EXPECT_EQ(refuse([](TNUXTORParams& p) { p.CreateParam(ftString, "S")->SetAsString("Ω"); }),
            "Parameter 'S' holds text that Windows-1252 cannot hold");
  // 40,000 is above 32,767, the top of a 16-bit signed integer. The typed parameter accepts the
  // value, and the range is checked only when the buffer is built.
  EXPECT_EQ(refuse([](TNUXTORParams& p) {
              p.CreateParam(ftSmallint, "N")->SetValue(Variant(int32_t{40000}));
            }),
            "Parameter 'N' holds a value out of the range of its type");
  // The day number would be 1,000,693,594 and still fit the four-byte slot, so the refusal comes
  // from the range of dates and not from the width of the slot.
  EXPECT_EQ(refuse([](TNUXTORParams& p) { p.CreateParam(ftUnknown, "F")->SetAsDate(1e9); }),
            "Parameter 'F' holds a value out of the range of its type");
}

TEST(ParamBufferTest, PutNativeBufferGivesBackWhatWentIn) {
  TNUXTORParams params;
  for (const GoldenCase& c : GoldenCases()) c.set(*params.CreateParam(ftUnknown, c.name));
  params.CreateParam(ftString, "Long")->SetAsString(std::string(600, 'z') + "é");
  params.CreateParam(ftUnknown, "Memo")->SetAsMemo("Señor");
  params.CreateParam(ftUnknown, "Blob")->SetAsBlob({0, 1, 2});
  TNativeParamBuffer buffer;
  const int32_t count = params.GetNativeBuffer(buffer);

  TNUXTORParams back;
  // Long texts and BLOBs are read through the addresses in the slots, so `buffer` must still be
  // alive at this point.
  back.PutNativeBuffer(count, buffer.Definitions, buffer.Data);
  ASSERT_EQ(back.Count(), count);
  for (int32_t i = 0; i < count; ++i) {
    const TNUXTORParam& in = *params.Items(i);
    const TNUXTORParam& out = *back.Items(i);
    SCOPED_TRACE(in.Name());
    EXPECT_EQ(out.Name(), in.Name());
    // Blank strings arrive as null; long strings as memos.
    const bool blank = in.Name() == "Blank" || in.Name() == "Empty";
    EXPECT_EQ(out.IsNull(), in.IsNull() || blank);
    if (in.Name() == "Long") {
      EXPECT_EQ(out.DataType(), ftMemo);
    } else {
      // Several types share a data type byte, such as "Float" and "Money" with 7 or "Int" and
      // "AutoInc" with 6, so this holds only if the subtype is read back too.
      EXPECT_EQ(out.DataType(), in.DataType());
    }
    // Values are compared only where one arrived: "Blank" still reads as blanks on the way in but
    // comes back empty.
    if (!out.IsNull()) {
      if (in.Name() == "Trail")
        EXPECT_EQ(out.AsString(), "ab");
      else
        EXPECT_EQ(out.AsString(), in.AsString());
    }
  }
  EXPECT_DOUBLE_EQ(back.ParamByName("Stamp")->AsDateTime(), 44426.4375);
  EXPECT_EQ(back.ParamByName("Bcd")->AsBCD(), Currency::Parse("12.3456"));
  EXPECT_EQ(back.ParamByName("Blob")->AsBlob(), (Bytes{0, 1, 2}));
}

TEST(ParamBufferTest, DefinitionsOutsideTheDataLeaveTheListEmpty) {
  TNUXTORParams params;
  params.CreateParam(ftInteger, "A")->SetAsInteger(1);
  params.CreateParam(ftInteger, "B")->SetAsInteger(2);
  TNativeParamBuffer buffer;
  params.GetNativeBuffer(buffer);
  TNUXTORParams back;
  // Each integer slot takes 1 + 4 bytes, so B starts at 5 and the data ends at 10. From offset 7
  // its value would cover bytes 8 to 11.
  buffer.Definitions[1].Offset = 7;  // its four bytes pass the end
  EXPECT_THROW(back.PutNativeBuffer(2, buffer.Definitions, buffer.Data), EDatabaseError);
  // Parameter A could be read, yet it is not kept: a failed read leaves no partial list.
  EXPECT_EQ(back.Count(), 0);
  // Asks for three parameters where only two definitions exist, so the count is checked against
  // the definitions as well.
  EXPECT_THROW(back.PutNativeBuffer(3, buffer.Definitions, buffer.Data), EDatabaseError);
  EXPECT_EQ(back.Count(), 0);
  // A short slot for its type is damage too.
  buffer.Definitions[1].Offset = 5;
  // The offset is back in place above, so the size is now the main fault: two bytes lie within the
  // data but cannot hold an integer.
  buffer.Definitions[1].DataSize = 2;
  EXPECT_THROW(back.PutNativeBuffer(2, buffer.Definitions, buffer.Data), EDatabaseError);
  EXPECT_EQ(back.Count(), 0);
}

// The wire form of server procedures: BLOB copies held in the block and
// named by index at byte 5 of the slot, the address bytes left zero.
TEST(ParamBufferTest, TheParameterBlockNamesBlobCopiesByIndex) {
  TNUXTORParams params;
  params.CreateParam(ftInteger, "Numero")->SetAsInteger(7);
  params.CreateParam(ftUnknown, "Memo")->SetAsMemo("Señor");
  // A null BLOB takes a slot but adds nothing to Blobs, so "Memo" has index 0 and "Blob" index 1
  // although they are the second and fourth parameters.
  params.CreateParam(ftBlob, "Nada");
  params.CreateParam(ftUnknown, "Blob")->SetAsBlob({9, 8});
  TParameterBlock block;
  ASSERT_EQ(params.GetParameterBlock(block), 4);
  EXPECT_EQ(block.Blobs, (std::vector<Bytes>{{'S', 'e', 0xF1, 'o', 'r'}, {9, 8}}));
  // Offsets come from the definitions: the integer takes 5 bytes and each BLOB slot 17, which puts
  // these two at 5 and 5 + 17 + 17 = 39.
  const size_t memo = block.Definitions[1].Offset;
  const size_t last = block.Definitions[3].Offset;
  EXPECT_EQ(Bytes(block.Record.begin() + memo, block.Record.begin() + memo + 17),
            (Bytes{1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes(block.Record.begin() + last, block.Record.begin() + last + 17),
            (Bytes{1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  TNUXTORParams back;
  back.PutParameterBlock(block);
  ASSERT_EQ(back.Count(), 4);
  EXPECT_EQ(back.ParamByName("Numero")->AsInteger(), 7);
  EXPECT_EQ(back.ParamByName("Memo")->AsString(), "Señor");
  EXPECT_TRUE(back.ParamByName("Nada")->IsNull());
  EXPECT_EQ(back.ParamByName("Blob")->AsBlob(), (Bytes{9, 8}));

  // A server may send the shortest BLOB slot: length and index.
  TParameterBlock short_slot;
  short_slot.Definitions.resize(1);
  short_slot.Definitions[0].FieldName = "Texto";
  short_slot.Definitions[0].DataType = 3;
  short_slot.Definitions[0].SubType = 22;
  // Four bytes of length and four of index are the least a BLOB needs; with the not-null byte the
  // record below is 9 bytes long.
  short_slot.Definitions[0].DataSize = 8;
  short_slot.Record = {1, 4, 0, 0, 0, 0, 0, 0, 0};
  short_slot.Blobs = {{'h', 'o', 'l', 'a'}};
  back.PutParameterBlock(short_slot);
  EXPECT_EQ(back.ParamByName("Texto")->AsString(), "hola");

  // Offset 1 would need bytes 1 to 9 of a 9-byte record. A size of 4 leaves room for the length
  // but not for the index.
  for (const auto& damage : std::vector<std::function<void(TParameterBlock&)>>{
           [](TParameterBlock& b) { b.Definitions[0].Offset = 1; },    // past the record
           [](TParameterBlock& b) { b.Definitions[0].DataSize = 4; },  // too short for a BLOB
       }) {
    // Each damage is done to a new copy, so every failure has a single cause. The list still holds
    // "Texto" before the first attempt, and the count of zero shows it was cleared.
    TParameterBlock damaged = short_slot;
    damage(damaged);
    EXPECT_THROW(back.PutParameterBlock(damaged), EDatabaseError);
    EXPECT_EQ(back.Count(), 0);
  }
}

// The stored form: count, then per parameter name length and name, type
// byte, data size and data when typed, null byte, bound byte.
Bytes StoredParam(const std::string& ansi_name, TFieldType type, const Bytes& data, uint8_t null_flag,
                  uint8_t bound) {
  // The length counts Windows-1252 bytes, not UTF-8 ones: "Código" is stored with 6.
  Bytes out = LittleEndian(ansi_name.size(), 4);
  out.insert(out.end(), ansi_name.begin(), ansi_name.end());
  out.push_back(type);
  // An untyped parameter has no size field at all, not a size of zero, so a reader must look at
  // the type before it goes on.
  if (type != ftUnknown) {
    const Bytes size = LittleEndian(data.size(), 4);
    out.insert(out.end(), size.begin(), size.end());
    out.insert(out.end(), data.begin(), data.end());
  }
  out.push_back(null_flag);
  out.push_back(bound);
  return out;
}

TEST(ParamBufferTest, TheStoredFormIsReadAndCheckedAgainstItsLength) {
  Bytes data = LittleEndian(4, 4);
  // The first name is split in two literals because "d" is a hex digit and would otherwise become
  // part of the escape. The last parameter carries data and a set null byte together; it must read
  // as null but bound, so the null byte wins over the data.
  for (const Bytes& param : {StoredParam("C\xF3" "digo", ftInteger, {42, 0, 0, 0}, 0, 1),
                             StoredParam("Notas", ftMemo, {'a', 0xF1, 'o'}, 0, 0),
                             StoredParam("Nada", ftUnknown, {}, 1, 0),
                             StoredParam("Texto", ftString, TextBytes("x"), 1, 1)})
    data.insert(data.end(), param.begin(), param.end());

  TNUXTORParams params;
  params.ReadBinaryData(data);
  ASSERT_EQ(params.Count(), 4);
  EXPECT_EQ(params.Items(0)->Name(), "Código");
  EXPECT_EQ(params.Items(0)->AsInteger(), 42);
  EXPECT_TRUE(params.Items(0)->Bound());
  EXPECT_EQ(params.Items(1)->DataType(), ftMemo);
  EXPECT_EQ(params.Items(1)->AsString(), "año");
  EXPECT_FALSE(params.Items(1)->Bound());
  EXPECT_EQ(params.Items(2)->DataType(), ftUnknown);
  EXPECT_TRUE(params.Items(2)->IsNull());
  EXPECT_EQ(params.Items(3)->DataType(), ftString);
  EXPECT_TRUE(params.Items(3)->IsNull());
  EXPECT_TRUE(params.Items(3)->Bound());

  // Every cut of the data, a count past it and lengths past it raise and
  // leave the list empty.
  for (size_t size = 0; size < data.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_THROW(params.ReadBinaryData(std::span(data).first(size)), EDatabaseError);
    EXPECT_EQ(params.Count(), 0);
  }
  Bytes huge_count = data;
  // Byte 3 is the top byte of the count, which becomes 0x10000004, over 268 million parameters.
  huge_count[3] = 0x10;
  EXPECT_THROW(params.ReadBinaryData(huge_count), EDatabaseError);
  Bytes huge_name = data;
  // Byte 7 is the top byte of the first name's length, right after the four-byte count, so the
  // name would reach far past the data.
  huge_name[7] = 0x7F;
  EXPECT_THROW(params.ReadBinaryData(huge_name), EDatabaseError);
  Bytes bad_type = data;
  // The index skips the count, the name length and the six bytes of "Código", landing on the first
  // parameter's type byte at 14.
  bad_type[4 + 4 + 6] = 200;
  EXPECT_THROW(params.ReadBinaryData(bad_type), EDatabaseError);
  EXPECT_EQ(params.Count(), 0);
}

}  // namespace
}  // namespace nuxtor
