// Structure verification and creation of tables through the cursor: every
// error code in its order, the completed definitions, the files on disk,
// and delete and rename.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/data_file.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "engine/storage/index_file.h"
#include "tests/engine/cursor/cursor_fixture.h"

using namespace nuxtor;
using namespace cursor_test;

namespace {

// Codigo INTEGER, Nombre VARCHAR(20), Notas MEMO, Texto VARCHAR(336); three
// secondary indexes that pass.
TTableCreateParams ValidTable() {
  // Field takes number, name, type, subtype and length in that order. The number identifies the
  // field in a key; its position in FieldDefinitions counts from zero, so field 4 (Texto) is
  // FieldDefinitions[3]. No index uses Texto until a case points one at it.
  TTableCreateParams params = Table({Field(1, "Codigo", kFieldTypeInteger), Field(2, "Nombre", kFieldTypeString, 0, 20),
                                     Field(3, "Notas", kFieldTypeBlob, 22), Field(4, "Texto", kFieldTypeString, 0, 300)});
  // NumberOfIndexes counts the secondary indexes only. They fill the slots from 1 up; slot 0 is
  // the primary index and slot 31 the full-text index, and neither is part of the count.
  params.NumberOfIndexes = 3;
  // The key is Nombre, a short string, so the indexes pass on small pages too. KeyUnique stays
  // unset, which makes all three non-unique.
  for (int32_t i = 1; i <= 3; ++i) {
    params.IndexDefinitions[static_cast<size_t>(i)].IndexName = "Indice" + std::to_string(i);
    params.IndexDefinitions[static_cast<size_t>(i)].KeyFields[0] = 2;
  }
  return params;
}

// One way to spoil a valid table. The function changes the parameters in place, so several faults
// can be stacked on one set; the text only labels a failed expectation.
struct Fault {
  const char* what;
  uint16_t code;
  std::function<void(TTableCreateParams&)> apply;
};

// One fault per check, in the order the checks run.
std::vector<Fault> FaultsInOrder() {
  // The faults have to stay independent of each other, because the order test applies a whole tail
  // of this list to one table. The index faults are therefore spread over slots 1, 2 and 3, and
  // each is still reached once the faults before it are dropped. A new check needs its entry at
  // the position where the check runs.
  return {
      {"blank password", NUXTOR_INVALIDPASSWORD,
       [](TTableCreateParams& p) {
         p.NewEncrypted = true;
         p.NewPassword = "   ";
       }},
      {"locale not installed", NUXTOR_CANNOTLOADLDDRV, [](TTableCreateParams& p) { p.NewLocaleID = 1; }},
      {"1,025 fields", NUXTOR_FLDLIMIT,
       [](TTableCreateParams& p) {
         // Numbering goes on at 5 because ValidTable uses 1 to 4. Names and numbers stay distinct,
         // so the count is the only thing wrong: the last field added is number 1025.
         for (uint16_t n = 5; p.FieldDefinitions.size() < 1025; ++n) {
           p.FieldDefinitions.push_back(Field(n, "Extra" + std::to_string(n), kFieldTypeInteger));
         }
       }},
      {"page size 512", NUXTOR_INDEXLIMIT, [](TTableCreateParams& p) { p.NewIndexPageSize = 512; }},
      {"block size 32", NUXTOR_BLOBLIMIT, [](TTableCreateParams& p) { p.NewBlobBlockSize = 32; }},
      {"field name beginning with a digit", NUXTOR_INVALIDFIELDNAME,
       [](TTableCreateParams& p) { p.FieldDefinitions[0].FieldName = "2Codigo"; }},
      {"field type 0", NUXTOR_INVALIDFLDTYPE, [](TTableCreateParams& p) { p.FieldDefinitions[0].DataType = 0; }},
      {"default that is no integer", NUXTOR_INVALIDVCHKSTRUCT,
       [](TTableCreateParams& p) { p.FieldDefinitions[0].Default = "doce"; }},
      {"secondary index name beginning with a digit", NUXTOR_INVALIDINDEXNAME,
       [](TTableCreateParams& p) { p.IndexDefinitions[1].IndexName = "1Indice"; }},
      {"key field that is no field", NUXTOR_INVALIDIDXDESC,
       [](TTableCreateParams& p) { p.IndexDefinitions[1].KeyFields[0] = 99; }},
      {"key field that is a BLOB", NUXTOR_SEARCHCOLREQD,
       [](TTableCreateParams& p) { p.IndexDefinitions[2].KeyFields[0] = 3; }},
      {"key larger than a third of a page", NUXTOR_INVALIDKEY,
       [](TTableCreateParams& p) {
         // Three times 512 + 1 + 1 bytes pass (4096 - 13) div 3 = 1361.
         p.FieldDefinitions[3].Length = 512;
         // The three parts name field number 4, whose length was just raised at position 3. The
         // sum is 3 * 514 = 1542 bytes, above the 1361 allowed.
         p.IndexDefinitions[3].KeyFields = {4, 4, 4};
       }},
  };
}

// Adds a shortcut that tries one creation and reports its code, with 0 standing for success. The
// parameters come by value because CreateTable writes the completed definitions back into what it
// is given.
class TableStructureTest : public CursorTest {
 protected:
  // The code CreateTable raises for `params` on table `name`.
  uint16_t CreateError(TTableCreateParams params, const std::string& name = "Clientes") {
    TDataCursor& cursor = NewCursor(name);
    // Creation demands exclusive access. Without this call every case would end in
    // NUXTOR_NEEDEXCLACCESS before its own check ran.
    cursor.SetExclusive(true);
    // The first flag permits overwriting an existing table, the second leaves the new table open.
    // With both off, a second creation under the same name is refused.
    return ErrorOf([&] { cursor.CreateTable(params, false, false); });
  }
};

// Round n applies fault n and all those after it, so the expected code appears only if check n
// runs before every later one. Swapping two checks in the engine makes the round of the earlier
// one fail.
TEST_F(TableStructureTest, EachCheckRaisesItsCodeInTheOrderTheChecksRun) {
  const std::vector<Fault> faults = FaultsInOrder();
  for (size_t first = 0; first < faults.size(); ++first) {
    // Starts from a fresh valid table each time, since the faults of the previous round changed
    // the old one.
    TTableCreateParams params = ValidTable();
    // Every later fault is present too: the earlier check must win.
    for (size_t i = first; i < faults.size(); ++i) faults[i].apply(params);
    EXPECT_EQ(CreateError(params), faults[first].code) << faults[first].what;
  }
  // Success here also shows that no refused round left a table behind, because an existing one
  // would give NUXTOR_TABLEEXISTS.
  EXPECT_EQ(CreateError(ValidTable()), 0);
  // Then an existing table.
  EXPECT_EQ(CreateError(ValidTable()), NUXTOR_TABLEEXISTS);
  // After one successful and one refused creation, no backup of the BLOB file may remain.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("Clientes.blb.bak")));
}

// Each case breaks a single rule, so the code can come only from that rule. Order does not matter
// here, unlike in the test above.
TEST_F(TableStructureTest, EveryRuleRefusesItsBadDefinition) {
  struct Case {
    const char* what;
    uint16_t code;
    std::function<void(TTableCreateParams&)> apply;
  };
  // Builds a case function that changes one field, chosen by its zero-based position. Position and
  // change are captured by value because the returned function is called long after this one has
  // ended.
  auto field = [](size_t i, std::function<void(TFieldDefinition&)> change) {
    return [i, change](TTableCreateParams& p) { change(p.FieldDefinitions[i]); };
  };
  // The sizes 16392 and 65544 are already multiples of 8, so rounding cannot alter them and the
  // limit itself refuses them.
  const Case cases[] = {
      {"password of 129 characters", NUXTOR_INVALIDPASSWORD,
       [](TTableCreateParams& p) {
         p.NewEncrypted = true;
         p.NewPassword = std::string(129, 'x');
       }},
      {"no fields", NUXTOR_FLDLIMIT, [](TTableCreateParams& p) { p.FieldDefinitions.clear(); }},
      {"page size 16392", NUXTOR_INDEXLIMIT, [](TTableCreateParams& p) { p.NewIndexPageSize = 16392; }},
      {"31 secondary indexes", NUXTOR_INDEXLIMIT, [](TTableCreateParams& p) { p.NumberOfIndexes = 31; }},
      {"block size 65544", NUXTOR_BLOBLIMIT, [](TTableCreateParams& p) { p.NewBlobBlockSize = 65544; }},
      {"empty field name", NUXTOR_INVALIDFIELDNAME, field(0, [](auto& f) { f.FieldName = "   "; })},
      {"RecordID in any case", NUXTOR_INVALIDFIELDNAME, field(0, [](auto& f) { f.FieldName = "recordid"; })},
      {"RecordHash", NUXTOR_INVALIDFIELDNAME, field(0, [](auto& f) { f.FieldName = "RECORDHASH"; })},
      {"names differing in case only", NUXTOR_INVALIDFIELDNAME, field(1, [](auto& f) { f.FieldName = " CODIGO"; })},
      {"two fields with one number", NUXTOR_INVALIDFLDTYPE, field(1, [](auto& f) { f.FieldNum = 1; })},
      {"unknown type code", NUXTOR_INVALIDFLDTYPE, field(1, [](auto& f) { f.DataType = 13; })},
      {"string of length 0", NUXTOR_INVALIDFLDTYPE, field(1, [](auto& f) { f.Length = 0; })},
      {"string of length 513", NUXTOR_INVALIDFLDTYPE, field(1, [](auto& f) { f.Length = 513; })},
      {"wide string of length 257", NUXTOR_INVALIDFLDTYPE, field(1, [](auto& f) {
         // Subtype 32 makes the string wide, and its length counts characters of two bytes: 257 *
         // 2 = 514 bytes, past the 512 that a plain string may have. A length of 256 fits exactly.
         f.SubType = 32;
         f.Length = 257;
       })},
      {"bytes of length 0", NUXTOR_INVALIDFLDTYPE, field(1, [](auto& f) {
         f.DataType = kFieldTypeBytes;
         f.Length = 0;
       })},
      {"BLOB default", NUXTOR_INVALIDVCHKSTRUCT, field(2, [](auto& f) { f.Default = "x"; })},
      {"impossible date minimum", NUXTOR_INVALIDVCHKSTRUCT, field(0, [](auto& f) {
         // The type changes first, because a default, minimum or maximum is judged by the type of
         // its field. Month 13 makes the text no date.
         f.DataType = kFieldTypeDate;
         f.Minimum = "2024-13-01";
       })},
      {"smallint maximum out of range", NUXTOR_INVALIDVCHKSTRUCT, field(0, [](auto& f) {
         // 40000 is a number, but a signed 16-bit field ends at 32767, so the range has to be
         // checked as well as the syntax.
         f.DataType = kFieldTypeSmallInt;
         f.Maximum = "40000";
       })},
      {"compression of a string", NUXTOR_INVALIDFLDTYPE, field(1, [](auto& f) { f.Compression = 1; })},
      {"BLOB compression 10", NUXTOR_INVALIDFLDTYPE, field(2, [](auto& f) { f.Compression = 10; })},
      {"calculated field", NUXTOR_INVALIDFLDTYPE, field(1, [](auto& f) { f.ExpressionField = true; })},
      {"empty secondary index name", NUXTOR_INVALIDINDEXNAME,
       [](TTableCreateParams& p) { p.IndexDefinitions[2].IndexName = " "; }},
      {"index names differing in case only", NUXTOR_INDEXEXISTS,
       [](TTableCreateParams& p) { p.IndexDefinitions[2].IndexName = "INDICE1 "; }},
      {"gap in the key fields", NUXTOR_INVALIDIDXDESC,
       [](TTableCreateParams& p) {
         // A zero ends the list of key fields, so the 1 behind it is a gap. Fields 2 and 1 both
         // exist, which leaves the gap as the only fault.
         p.IndexDefinitions[1].KeyFields = {2, 0, 1};
       }},
      {"primary key on a BLOB", NUXTOR_SEARCHCOLREQD,
       [](TTableCreateParams& p) { p.IndexDefinitions[0].KeyFields[0] = 3; }},
      {"secondary index without key fields", NUXTOR_INVALIDKEY,
       [](TTableCreateParams& p) { p.IndexDefinitions[1].KeyFields[0] = 0; }},
      {"full-text index on an integer", NUXTOR_SEARCHCOLREQD,
       [](TTableCreateParams& p) { p.IndexDefinitions[31].KeyFields[0] = 1; }},
      {"full-text index on a missing field", NUXTOR_INVALIDIDXDESC,
       [](TTableCreateParams& p) { p.IndexDefinitions[31].KeyFields[0] = 77; }},
  };
  for (const Case& c : cases) {
    TTableCreateParams params = ValidTable();
    c.apply(params);
    // All cases can share one table name because none of them may create a file.
    EXPECT_EQ(CreateError(params), c.code) << c.what;
  }
  // A single wrongly accepted case would leave this file, even if its own expectation above were
  // overlooked.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("Clientes.dat")));
}

// Values right at the edge of a rule, mostly on the accepted side; the refused neighbours are
// largely in the test above. Sizes are rounded up to a multiple of 8 before they are compared, so
// 1017 becomes 1024 and passes.
TEST_F(TableStructureTest, LimitsSitExactlyWhereTheRulesPutThem) {
  struct Case {
    const char* what;
    uint16_t code;
    std::function<void(TTableCreateParams&)> apply;
  };
  const Case cases[] = {
      {"page size 1025 rounds to 1032", 0, [](TTableCreateParams& p) { p.NewIndexPageSize = 1025; }},
      {"page size 16380 rounds to 16384", 0, [](TTableCreateParams& p) { p.NewIndexPageSize = 16380; }},
      {"page size 1017 rounds to 1024", 0, [](TTableCreateParams& p) { p.NewIndexPageSize = 1017; }},
      {"block size 63 rounds to 64", 0, [](TTableCreateParams& p) { p.NewBlobBlockSize = 63; }},
      {"30 secondary indexes", 0,
       [](TTableCreateParams& p) {
         p.NumberOfIndexes = 30;
         // Every counted slot needs a name of its own and a key field. Slots 4 to 30 are empty in
         // ValidTable and would otherwise fail for that reason instead of testing the count.
         for (size_t i = 1; i <= 30; ++i) {
           p.IndexDefinitions[i].IndexName = "I" + std::to_string(i);
           p.IndexDefinitions[i].KeyFields[0] = 1;
         }
       }},
      {"string of 512", 0, [](TTableCreateParams& p) { p.FieldDefinitions[1].Length = 512; }},
      {"wide string of 256", 0,
       [](TTableCreateParams& p) {
         p.FieldDefinitions[1].SubType = 32;
         p.FieldDefinitions[1].Length = 256;
       }},
      {"key fields [2, 0, 0]", 0, [](TTableCreateParams& p) { p.IndexDefinitions[1].KeyFields = {2, 0, 0}; }},
      // (1024 - 13) div 3 = 337: VARCHAR(335) takes 336 + 1 bytes.
      {"key of 337 bytes on 1024-byte pages", 0,
       [](TTableCreateParams& p) {
         p.NewIndexPageSize = 1024;
         p.FieldDefinitions[3].Length = 335;
         // This index is not unique, yet the key must pass at exactly 337 bytes. The four RecordID
         // bytes a non-unique key also stores therefore do not count towards this limit; with them
         // it would be 341 and fail.
         p.IndexDefinitions[3].KeyFields[0] = 4;
       }},
      {"key of 338 bytes on 1024-byte pages", NUXTOR_INVALIDKEY,
       [](TTableCreateParams& p) {
         p.NewIndexPageSize = 1024;
         p.FieldDefinitions[3].Length = 336;
         // One character more gives 337 + 1 = 338 bytes, the first size refused.
         p.IndexDefinitions[3].KeyFields[0] = 4;
       }},
      {"field names beginning with _ and a character above 127", 0,
       [](TTableCreateParams& p) {
         p.FieldDefinitions[0].FieldName = "_codigo";
         // The hex escape stops at the o, which is no hex digit. A following letter from a to f
         // would be read as part of the escape.
         p.FieldDefinitions[1].FieldName = "\xD1ombre";  // Windows-1252 N with tilde
       }},
      {"full-text index on a memo and a string", 0,
       [](TTableCreateParams& p) { p.IndexDefinitions[31].KeyFields = {3, 2}; }},
      {"RecordID and RecordHash as key fields", 0,
       [](TTableCreateParams& p) { p.IndexDefinitions[1].KeyFields = {65535, 65534}; }},
      {"the same field number twice for pseudo numbers", 0,
       [](TTableCreateParams& p) {
         // Two fields numbered 1 are refused as duplicates, but 65535 is the number that stands
         // for RecordID in a key, and a repeated 65535 is accepted.
         p.FieldDefinitions[0].FieldNum = 65535;
         p.FieldDefinitions[1].FieldNum = 65535;
         // Field number 2 no longer exists after the change above, so all three indexes move to
         // field 4. Left alone, they would fail with NUXTOR_INVALIDIDXDESC.
         p.IndexDefinitions[1].KeyFields[0] = 4;
         p.IndexDefinitions[2].KeyFields[0] = 4;
         p.IndexDefinitions[3].KeyFields[0] = 4;
       }},
  };
  // Accepted cases really create their table, so each gets a new name. A shared one would turn the
  // second success into NUXTOR_TABLEEXISTS.
  int n = 0;
  for (const Case& c : cases) {
    TTableCreateParams params = ValidTable();
    c.apply(params);
    EXPECT_EQ(CreateError(params, "T" + std::to_string(++n)), c.code) << c.what;
  }
}

TEST_F(TableStructureTest, ManyLargeFieldsAreRefusedAsTooBigInsteadOfWrappingTheOffset) {
  // 128 fields of 513 + 1 bytes pass 65,534 bytes; a 16-bit running offset
  // would wrap back to a small record length and overlap the fields.
  std::vector<TFieldDefinition> fields;
  for (uint16_t n = 1; n <= 128; ++n) fields.push_back(Field(n, "F" + std::to_string(n), kFieldTypeString, 0, 512));
  // The true size is 25 + 128 * 514 = 65,817. Cut to 16 bits that is 281, which would look like a
  // harmless record.
  EXPECT_EQ(CreateError(Table(fields)), NUXTOR_RECTOOBIG);
  fields.resize(127);  // 25 + 127 * 514 = 65,303, rounded 65,304
  TDataCursor& cursor = CreateOpen("Grande", Table(fields));
  EXPECT_EQ(cursor.GetPhysicalRecordSize(), 65304);
}

TEST_F(TableStructureTest, VerificationCompletesTheDefinitions) {
  // The input is untidy on purpose: spaces around names, a length on a date and, below, decimals
  // on an integer. Verification has to trim or clear them.
  TTableCreateParams params = Table({Field(1, "  Codigo  ", kFieldTypeInteger), Field(2, "Nombre", kFieldTypeString, 0, 20),
                                     Field(3, "Ancho", kFieldTypeString, 32, 10), Field(4, "Precio", kFieldTypeBCD),
                                     Field(5, "Alta", kFieldTypeDate, 0, 99)});
  // Decimals mean something for a BCD field and must survive as DataDecimals; the 3 given to the
  // integer on the next line must become 0.
  params.FieldDefinitions[3].Decimals = 2;
  params.FieldDefinitions[0].Decimals = 3;
  params.NumberOfIndexes = 2;
  params.IndexDefinitions[1].IndexName = " PorCodigo ";
  params.IndexDefinitions[1].KeyFields[0] = 1;
  params.IndexDefinitions[1].KeyUnique = true;
  params.IndexDefinitions[2].IndexName = "PorCodigoRepetido";
  params.IndexDefinitions[2].KeyFields = {1, 4};
  TDataCursor& cursor = NewCursor("Completa");
  cursor.SetExclusive(true);
  cursor.CreateTable(params, false, true);

  // CreateTable completed the caller's own parameters, so the results can be read here as well as
  // from the cursor.
  const std::vector<TFieldDefinition>& f = params.FieldDefinitions;
  EXPECT_EQ(f[0].FieldName, "Codigo");
  EXPECT_EQ(f[0].Decimals, 0);
  EXPECT_EQ(f[4].Length, 0);
  // Sizes and offsets: 25, then 4+1, 21+1, 21+1, 34+1, 4+1.
  const int expected_sizes[] = {4, 21, 21, 34, 4};
  const int expected_offsets[] = {25, 30, 52, 74, 109};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(f[i].DataSize, expected_sizes[i]) << i;
    EXPECT_EQ(f[i].Offset, expected_offsets[i]) << i;
  }
  EXPECT_EQ(f[3].DataDecimals, 2);
  EXPECT_EQ(cursor.GetPhysicalRecordSize(), 120);  // 114 rounded to 8
  // The automatic primary index, then a unique one-integer key (5) and a
  // non-unique INTEGER + DECIMAL key (5 + 9 + 4).
  const TIndexDefinition& primary = cursor.GetIndexDefinition(0);
  // The caller left slot 0 without key fields, so verification keyed it on 65535, the RecordID.
  // Its size is 4 + 1, and being unique it needs no further bytes.
  EXPECT_EQ(primary.KeyFields[0], 65535);
  EXPECT_EQ(primary.KeyFieldCount, 1);
  EXPECT_EQ(primary.KeySize, 5);
  EXPECT_TRUE(primary.KeyUnique);
  EXPECT_EQ(cursor.GetIndexDefinition(1).IndexName, "PorCodigo");
  EXPECT_EQ(cursor.GetIndexDefinition(1).KeySize, 5);
  // The BCD field takes 34 bytes in the record but only 8 + 1 in a key, so key sizes cannot be
  // derived from DataSize alone.
  EXPECT_EQ(cursor.GetIndexDefinition(2).KeySize, 18);
  // The appended RecordID adds to the key size but is not counted as a key field.
  EXPECT_EQ(cursor.GetIndexDefinition(2).KeyFieldCount, 2);
  // The full-text slot is completed too, although the caller never touched it.
  const TIndexDefinition& text = cursor.GetIndexDefinition(31);
  EXPECT_EQ(text.IndexName, "Sys Text");
  EXPECT_EQ(text.KeySize, 68);
  EXPECT_EQ(text.KeyCompressionType, icFull);
  EXPECT_TRUE(text.NoKeyStatistics);
  // Left open on its primary index, before the first record.
  EXPECT_TRUE(cursor.GetIsOpen());
  EXPECT_EQ(cursor.GetIndexPos(), 0);
  EXPECT_TRUE(cursor.GetBOF());
}

// Both indexes have the same integer key of 4 + 1 bytes, so the difference between 5 and 9 is just
// the RecordID.
TEST_F(TableStructureTest, NonUniqueIndexAddsTheRecordID) {
  TTableCreateParams params = Table({Field(1, "Codigo", kFieldTypeInteger)});
  params.NumberOfIndexes = 2;
  params.IndexDefinitions[1].IndexName = "Unico";
  params.IndexDefinitions[1].KeyFields[0] = 1;
  params.IndexDefinitions[1].KeyUnique = true;
  params.IndexDefinitions[2].IndexName = "Repetido";
  params.IndexDefinitions[2].KeyFields[0] = 1;
  TDataCursor& cursor = CreateOpen("Claves", params);
  EXPECT_EQ(cursor.GetIndexDefinition(1).KeySize, 5);
  EXPECT_EQ(cursor.GetIndexDefinition(2).KeySize, 9);
}

TEST_F(TableStructureTest, GuardsComeBeforeTheChecks) {
  TDataCursor& shared = NewCursor("Guardas");
  EXPECT_EQ(ErrorOf([&] {
              // A valid table, so the code can only come from the cursor's mode. It is a named
              // variable because CreateTable changes its argument.
              TTableCreateParams params = ValidTable();
              shared.CreateTable(params, false, false);
            }),
            NUXTOR_NEEDEXCLACCESS);
  TDataCursor& read_only = NewCursor("Guardas");
  // Exclusive access is granted here so that the first guard passes and the read-only guard is the
  // one that answers.
  read_only.SetExclusive(true);
  read_only.SetReadOnly(true);
  EXPECT_EQ(ErrorOf([&] {
              TTableCreateParams params = ValidTable();
              read_only.CreateTable(params, false, false);
            }),
            NUXTOR_OSEACCES);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("Guardas.dat")));
}

TEST_F(TableStructureTest, OverwriteReplacesAnExistingTable) {
  // Closed again before the second cursor replaces the files.
  CreateOpen("Repetida", ValidTable()).CloseCursor();
  TDataCursor& cursor = NewCursor("Repetida");
  cursor.SetExclusive(true);
  // A single field under a new name cannot be confused with the four of the old table.
  TTableCreateParams params = Table({Field(1, "Solo", kFieldTypeWord)});
  cursor.CreateTable(params, true, true);
  EXPECT_EQ(cursor.GetFieldCount(), 1);
  EXPECT_EQ(cursor.GetFieldDefinitionByPos(1).FieldName, "Solo");
}

TEST_F(TableStructureTest, CreatedFilesPassTheStorageHeaderChecks) {
  TTableCreateParams params = ValidTable();
  params.NewLocaleID = 0x0C0A;
  params.NewLastAutoIncID = 41;
  TDataCursor& cursor = CreateOpen("Revisada", params);
  cursor.CloseCursor();
  EXPECT_EQ(cursor.GetLastAutoIncID(), 41);  // read from the closed table's header
  // A fresh open runs the data, index and BLOB header checks.
  TDataCursor& reader = NewCursor("Revisada");
  reader.OpenCursor();
  EXPECT_EQ(reader.GetLocaleID(), 0x0C0A);
  EXPECT_EQ(reader.GetFieldCount(), 4);
  // Only the secondary indexes are counted, not the primary one.
  EXPECT_EQ(reader.GetDataTable()->GetIndexCount(), 3);
  EXPECT_NO_THROW(reader.GetDataTable()->CheckHeaders());
}

TEST_F(TableStructureTest, DeleteAndRenameRefuseTheCursorsOwnOpenTable) {
  TDataCursor& cursor = CreateOpen("Uso", ValidTable());
  // The three refusals come while the table is open in this very cursor. The same rename succeeds
  // after CloseCursor, so being open is the only obstacle.
  EXPECT_EQ(ErrorOf([&] { cursor.DeleteTable(); }), NUXTOR_TABLEOPEN);
  EXPECT_EQ(ErrorOf([&] { cursor.RenameTable("Otro"); }), NUXTOR_TABLEOPEN);
  EXPECT_EQ(ErrorOf([&] { cursor.SetTableName("Otro"); }), NUXTOR_TABLEOPEN);
  cursor.CloseCursor();

  cursor.RenameTable("Nuevo");
  EXPECT_FALSE(std::filesystem::exists(dir_.File("Uso.dat")));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("Nuevo.dat")));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("Nuevo.idx")));
  // A table is three files, and the rename has to move all of them together.
  EXPECT_TRUE(std::filesystem::exists(dir_.File("Nuevo.blb")));

  CreateOpen("Ocupado", ValidTable()).CloseCursor();
  TDataCursor& renamed = NewCursor("Nuevo");
  EXPECT_EQ(ErrorOf([&] { renamed.RenameTable("Ocupado"); }), NUXTOR_TABLEEXISTS);
  // A refused rename must leave the source where it was.
  EXPECT_TRUE(std::filesystem::exists(dir_.File("Nuevo.dat")));
  // This cursor was never opened; deleting works from the table name alone.
  renamed.DeleteTable();
  EXPECT_FALSE(std::filesystem::exists(dir_.File("Nuevo.dat")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("Nuevo.idx")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("Nuevo.blb")));
}

TEST_F(TableStructureTest, DeleteRefusesAFileThatIsNotATable) {
  // The file has the right extension but no table header. Deletion must check the signature first,
  // so that a foreign file is not removed because of its name.
  storage_test::WriteWhole(dir_.File("Basura.dat"), std::string(2048, 'x'));
  TDataCursor& cursor = NewCursor("Basura");
  EXPECT_EQ(ErrorOf([&] { cursor.DeleteTable(); }), NUXTOR_BADSIGNATURE);
  EXPECT_TRUE(std::filesystem::exists(dir_.File("Basura.dat")));
}

// The expected sizes match a key of at most one sixteenth of the page: 4096 / 16 = 256 and 8192 /
// 16 = 512. That is far stricter than the third CreateTable enforces, and here the four RecordID
// bytes do count.
TEST(TableStructure, PageSizeForANewStructureFitsItsLargestKey) {
  const struct {
    uint16_t length;  // of the one VARCHAR key field
    bool unique;
    int32_t page_size;
  } cases[] = {
      {254, true, 4096},    // 255 + 1 = 256
      {254, false, 8192},   // 256 + 4
      {510, true, 8192},    // 512
      {511, true, 16384},   // 513
  };
  for (const auto& c : cases) {
    std::array<TIndexDefinition, kIndexSlotCount> indexes{};
    // Only slot 1 is filled, so the Nombre key alone decides the page size.
    indexes[1].KeyFields[0] = 2;
    indexes[1].KeyUnique = c.unique;
    EXPECT_EQ(TDataCursor::GetMaxPageSize({Field(1, "Codigo", kFieldTypeInteger),
                                           Field(2, "Nombre", kFieldTypeString, 0, c.length)},
                                          1, indexes),
              c.page_size)
        << c.length << (c.unique ? " unique" : "");
  }
}

TEST_F(TableStructureTest, ANewDefinitionOfTheSelectedIndexBecomesItsKeyInformation) {
  TTableCreateParams params = Table({Field(1, "Codigo", kFieldTypeInteger), Field(2, "Nombre", kFieldTypeString, 0, 9)});
  params.IndexDefinitions[0].KeyFields[0] = 1;
  TDataCursor& cursor = CreateOpen("Claves", params);
  EXPECT_EQ(cursor.GetKeySize(), 5);
  // A copy, so the edits below reach the cursor only through SetIndexDefinition.
  TIndexDefinition primary = cursor.GetIndexDefinition(0);
  primary.KeyFields = {2, 1};
  primary.KeyFieldCount = 2;
  // The size is set by hand to match the new fields. The primary index is unique, so no RecordID
  // bytes are added.
  primary.KeySize = 16;  // 10 + 1 and 4 + 1
  // Slot 0 is the index in use after opening, so the key information the cursor already holds must
  // be renewed with it; otherwise GetKeySize would still give 5.
  cursor.SetIndexDefinition(0, primary);
  EXPECT_EQ(cursor.GetKeySize(), 16);
  // KeyField counts from zero and gives a field number, here 2 for Nombre.
  EXPECT_EQ(cursor.GetKeyInformation().KeyField(0), 2);
  EXPECT_TRUE(cursor.IndexExists(""));
  EXPECT_FALSE(cursor.IndexExists("Otro"));
}

}  // namespace
