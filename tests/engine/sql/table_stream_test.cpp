// Stream images of a table's records: saved and loaded through the cursor,
// with values converted when the receiving field differs, so the
// expression services are installed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "engine/sql/expression_engine_services.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/md5.h"
#include "tests/engine/cursor/maintenance_fixture.h"
#include "tests/engine/sql/expression_engine_fixture.h"

namespace maintenance_test {
namespace {

using sql_test::ExpressionEngine;

// Appends the bytes of a value as they lie in memory. Callers name the type explicitly, because it
// sets the width in the image: a plain 1 would otherwise be written as an int of 4 bytes.
template <typename T>
void Put(std::vector<uint8_t>& out, T value) {
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

// The head of an image written by hand: signature, version, descriptions
// (type, size, decimals, name), with 1-byte sizes below 4.02.
std::vector<uint8_t> Head(int64_t version, const std::vector<std::tuple<uint8_t, uint16_t, std::string>>& fields) {
  std::vector<uint8_t> out;
  // The MD5 digest of the default engine signature fills the first 16 bytes of an image.
  const TMD5Digest digest = MD5Buffer(kDefaultEngineSignature.data(), kDefaultEngineSignature.size());
  out.insert(out.end(), digest.begin(), digest.end());
  Put<int64_t>(out, version);
  Put<uint16_t>(out, static_cast<uint16_t>(fields.size()));
  for (const auto& [type, size, name] : fields) {
    Put<uint8_t>(out, type);
    // Version 4.02 is written as 40200. Below it a size has one byte, so sizes above 255 cannot be
    // expressed in such a head.
    if (version < 40200) {
      Put<uint8_t>(out, static_cast<uint8_t>(size));
    } else {
      Put<uint16_t>(out, size);
    }
    Put<uint8_t>(out, 0);
    Put<uint8_t>(out, static_cast<uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
  }
  return out;
}

class StreamTest : private ExpressionEngine, public MaintenanceTest {
 protected:
  // Creates "Clientes" with codes 1 to `rows` and leaves the cursor open for saving.
  TDataCursor& Source(int32_t rows) {
    TDataCursor& cursor = CreateOpen("Clientes", ClientesTable());
    for (int32_t code = 1; code <= rows; ++code) AddRow(cursor, code, NameOf(code), NotesOf(code));
    return cursor;
  }
  // An empty table like "Clientes" (Name `name_length` long), open.
  TDataCursor& Target(const std::string& name, uint16_t name_length = 20) {
    TTableCreateParams params = ClientesTable();
    params.FieldDefinitions[1].Length = name_length;
    return CreateOpen(name, params);
  }
  // Turns an engine error into its code, with 0 for success, so that tests can compare results
  // directly. `message` is written only on an error, and exceptions of other types pass through.
  static uint16_t Load(TDataCursor& cursor, const std::vector<uint8_t>& image, uint8_t mode = 0,
                       std::string* message = nullptr) {
    try {
      cursor.LoadFromStream(image.data(), static_cast<int64_t>(image.size()), mode, false);
    } catch (const ENUXTOREngineError& error) {
      if (message != nullptr) *message = error.what();
      return error.ErrorCode;
    }
    return 0;
  }
};

TEST_F(StreamTest, RoundTripsInBothModesAndIntoALongerStringField) {
  TDataCursor& source = Source(7);
  const std::vector<Row> rows = Rows(source);
  for (uint8_t mode : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(mode));
    std::vector<uint8_t> image;
    source.SaveToStream(image, mode, false);
    TDataCursor& same = Target("Same" + std::to_string(mode));
    ASSERT_EQ(Load(same, image, mode), 0);
    TDataCursor& longer = Target("Longer" + std::to_string(mode), 40);
    ASSERT_EQ(Load(longer, image, mode), 0);
    std::vector<Row> got = Rows(same);
    std::vector<Row> got_longer = Rows(longer);
    // The expected IDs are copied in so that the comparison covers the other fields. In mode 1
    // nothing is adjusted, so there the IDs from the image must have been kept.
    if (mode == 0) {
      // Appended records get IDs of their own.
      for (auto* list : {&got, &got_longer})
        for (size_t i = 0; i < list->size(); ++i) (*list)[i].id = rows[i].id;
    }
    EXPECT_EQ(got, rows);
    EXPECT_EQ(got_longer, rows);
  }
}

TEST_F(StreamTest, DamagedImagesAreRefused) {
  TDataCursor& source = Source(2);
  std::vector<uint8_t> good;
  source.SaveToStream(good, 0, false);

  std::vector<uint8_t> zero_signature = good;
  std::fill(zero_signature.begin(), zero_signature.begin() + 16, 0);
  // All 1025 descriptions are the same valid field, which leaves their number as the thing to
  // refuse.
  std::vector<std::tuple<uint8_t, uint16_t, std::string>> many(1025, {kFieldTypeInteger, 4, "Code"});
  std::vector<uint8_t> negative_blob = Head(43200, {{kFieldTypeInteger, 4, "Code"}, {kFieldTypeBlob, 4, "Notes"}});
  // A record in mode 0 is a row of values, each after a byte that is 1 when the value is present.
  // Code is 5, and the length of Notes is then given as -1.
  Put<uint8_t>(negative_blob, 1);
  Put<int32_t>(negative_blob, 5);
  Put<uint8_t>(negative_blob, 1);
  Put<int32_t>(negative_blob, -1);
  std::vector<uint8_t> cut_statistics = Head(43200, {{kFieldTypeInteger, 4, "Code"}});
  // In mode 1 a record starts with its number, its ID and its status. This image ends right after
  // the number.
  Put<int32_t>(cut_statistics, 1);

  struct Case {
    const char* label;
    std::vector<uint8_t> image;
    uint8_t mode;
    uint16_t error;
    const char* message;
  };
  // The last case keeps 20 bytes: the whole 16-byte signature and half of the 8-byte version.
  const std::vector<Case> cases = {
      {"zero signature", zero_signature, 0, NUXTOR_LOADSTREAMERROR, "Invalid signature in stream data"},
      {"1,025 fields", Head(43200, many), 0, NUXTOR_LOADSTREAMERROR, "Invalid field count in stream data"},
      {"unknown field", Head(43200, {{kFieldTypeInteger, 4, "Nope"}}), 0, NUXTOR_OUTOFRANGE, "Nope"},
      {"negative BLOB length", negative_blob, 0, NUXTOR_LOADSTREAMERROR, "Invalid BLOB field size in stream data"},
      {"cut statistics", cut_statistics, 1, NUXTOR_LOADSTREAMERROR, "Invalid data value in stream data"},
      {"short version", std::vector<uint8_t>(good.begin(), good.begin() + 20), 0, NUXTOR_LOADSTREAMERROR,
       "Invalid engine version number in stream data"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TDataCursor& target = Target("T" + std::to_string(++n));
    std::string message;
    EXPECT_EQ(Load(target, c.image, c.mode, &message), c.error);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    // Holds for the negative BLOB length too, where Code was valid: a record that fails part-way
    // is not appended.
    EXPECT_EQ(target.GetRecordCount(), 0);
  }
}

TEST_F(StreamTest, ImageCutAtEveryOffsetKeepsTheRecordsBeforeTheCut) {
  // Small notes keep the image short; one record holds none.
  TDataCursor& source = CreateOpen("Clientes", ClientesTable());
  AddRow(source, 1, "Ana", "uno");
  AddRow(source, 2, "Luis", "");
  AddRow(source, 3, "Eva", "tres tres");
  const std::vector<Row> rows = Rows(source);
  for (uint8_t mode : {0, 1}) {
    std::vector<uint8_t> image;
    source.SaveToStream(image, mode, false);
    TDataCursor& target = Target("Cut" + std::to_string(mode));
    target.CloseCursor(false);
    // Set while the cursor is closed, so that it applies to the open below. The same table is then
    // emptied for every cut.
    target.SetExclusive(true);
    target.OpenCursor();
    // Runs from an empty image up to and including the whole one, which has to load completely.
    for (size_t cut = 0; cut <= image.size(); ++cut) {
      SCOPED_TRACE(cut);
      target.EmptyTable();
      const std::vector<uint8_t> part(image.begin(), image.begin() + static_cast<long>(cut));
      const uint16_t error = Load(target, part, mode);
      // No error is also accepted, since a cut can fall where the remaining bytes form complete
      // records. The rows compared below decide whether the result is right.
      EXPECT_TRUE(error == 0 || error == NUXTOR_LOADSTREAMERROR) << error;
      std::vector<Row> got = Rows(target);
      // Fatal on failure, because the loop below uses the same positions in `rows`.
      ASSERT_LE(got.size(), rows.size());
      for (size_t i = 0; i < got.size(); ++i) {
        if (mode == 0) got[i].id = rows[i].id;
        EXPECT_EQ(got[i], rows[i]);
      }
      if (cut == image.size()) {
        EXPECT_EQ(got.size(), rows.size());
      }
    }
  }
}

TEST_F(StreamTest, OldImagesLoad) {
  // 4.01: 1-byte sizes and, in mode 1, no record hash (computed on load).
  std::vector<uint8_t> image = Head(40100, {{kFieldTypeInteger, 4, "Code"}, {kFieldTypeString, 9, "Name"}});
  Put<int32_t>(image, 1);   // record number
  Put<int32_t>(image, 41);  // record ID
  Put<uint8_t>(image, 0);   // status
  // Marks Code as present, with 12 as its value below; the next such byte does the same for Name.
  Put<uint8_t>(image, 1);
  Put<int32_t>(image, 12);
  Put<uint8_t>(image, 1);
  // The array has the 9 bytes that the head declares for Name, and the language fills those after
  // "Vieja" with zeros.
  const char name[9] = "Vieja";
  image.insert(image.end(), name, name + 9);
  TDataCursor& target = Target("Old");
  ASSERT_EQ(Load(target, image, 1), 0);
  const std::vector<Row> got = Rows(target);
  ASSERT_EQ(got.size(), 1u);
  // Mode 1 keeps the record ID 41 from the image. Notes is not in the image and reads as empty.
  EXPECT_EQ(got[0], (Row{41, 12, "Vieja", ""}));
}

}  // namespace
}  // namespace maintenance_test
