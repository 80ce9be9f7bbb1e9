// nxtool create-table and describe, run as the separate program they are.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/storage/error_codes.h"
#include "engine/storage/md5.h"
#include "tests/engine/cursor/cursor_fixture.h"
#include "tests/support/built_tool.h"
#include "tests/support/scenario.h"

using namespace nuxtor;
using namespace cursor_test;

namespace {

// The hex MD5 of table "Todos"'s field and index definitions as the
// engine packs them, read through a cursor of database `directory`.
std::string DefinitionsDigest(const std::string& directory) {
  // The scenario process arrives here with the engine not yet started, while a test process may
  // already have started it; checking first lets the same function serve both.
  if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
  TDataSession session(DataEngine());
  TDataDirectory* db = session.OpenDataDirectory("Empresa", directory, false, false, false);
  TDataCursor cursor(db);
  cursor.SetTableName("Todos");
  cursor.OpenCursor();
  TMD5Context context;
  MD5Init(context);
  // One 768-byte area takes each packed definition in turn, and the whole area is hashed each
  // time. Any byte a packing leaves unwritten still counts towards the digest, so the area starts
  // as zeros to make both processes hash the same bytes.
  std::array<uint8_t, 768> area{};
  for (int32_t i = 1; i <= cursor.GetFieldCount(); ++i) {
    PackFieldDefinition(cursor.GetPhysicalFieldDefinitionByPos(i), area.data(), TFieldPacking::Stored);
    MD5Update(context, area.data(), area.size());
  }
  // Field positions run from 1, index slots from 0. Each slot is hashed whether or not it holds an
  // index, so an index that turned up in an unexpected slot would change the digest too.
  for (int32_t i = 0; i < kIndexSlotCount; ++i) {
    PackIndexDefinition(cursor.GetIndexDefinition(i), area.data());
    MD5Update(context, area.data(), area.size());
  }
  TMD5Digest digest{};
  MD5Final(digest, context);
  std::string hex;
  for (uint8_t b : digest) {
    // The high half of the byte goes first: 0x3A becomes "3a". The 16 digest bytes give the 32
    // characters the test checks for.
    hex += "0123456789abcdef"[b >> 4];
    hex += "0123456789abcdef"[b & 15];
  }
  return hex;
}

// Runs in a process of its own, with the database directory as its one argument. It prints the
// digest as a single line, which the test reads before it waits for exit code 0.
KELVO_SCENARIO(cursor_definitions_digest) {
  kelvo_test::ScenarioSay(DefinitionsDigest(args.at(0)));
  return 0;
}

// The last two entries use the short forms S4 and I; describe is expected to print them as
// VARCHAR(4) and INTEGER.
constexpr const char* kEveryType =
    "Codigo:INTEGER,Nombre:VARCHAR(30),Fijo:CHAR(5),Ancho:WIDECHAR(10),Id:GUID,Alta:DATE,Notas:MEMO,"
    "Foto:GRAPHIC,Datos:BLOB,Activo:BOOLEAN,Corto:SMALLINT,Numero:AUTOINC,Saldo:MONEY,Real:FLOAT,"
    "Precio:DECIMAL(12,2),Crudo:BYTES(8),Hora:TIME,Momento:TIMESTAMP,Palabra:WORD,Variable:VARBYTES(12),"
    "Grande:LARGEINT,Corta:S4,Entero:I";

TEST(TableCommands, EveryTypeIsCreatedDescribedAndReadAlikeByAnotherProcess) {
  ASSERT_TRUE(std::filesystem::exists(kelvo_test::BuiltToolPath("nxtool"))) << "nxtool is not built";
  kelvo_test::TempDir dir;
  int status = 0;
  // The index arguments name the field 'nombre' in lower case and describe must answer with the
  // declared 'Nombre', so field names match without regard to case. Just one index gives a locale,
  // 0x0C0A, which is 3082 in decimal; the other two are expected to show 3082 as well.
  const std::string created =
      kelvo_test::RunNxtool("create-table " + kelvo_test::ShellQuote(dir.path()) + " Todos " + kelvo_test::ShellQuote(kEveryType) +
                  " --primary 'Codigo' --index 'PorNombre=nombre;Alta:nocase:locale=0x0C0A'"
                  " --index 'PorSaldo=Saldo:desc:unique'",
              status);
  ASSERT_EQ(status, 0) << created;

  const std::string described = kelvo_test::RunNxtool("describe " + kelvo_test::ShellQuote(dir.path()) + " Todos", status);
  ASSERT_EQ(status, 0) << described;
  // The sizes show the stored layout: VARCHAR(30) takes 31 bytes, one more than its characters,
  // and WIDECHAR(10) takes 2 * 10 + 1 = 21, while BYTES and VARBYTES take just their length.
  // DECIMAL(12,2) is expected back with its scale but with 0 as its precision.
  const std::string expected =
      "field 1: Codigo INTEGER size 4\n"
      "field 2: Nombre VARCHAR(30) size 31\n"
      "field 3: Fijo CHAR(5) size 6\n"
      "field 4: Ancho WIDECHAR(10) size 21\n"
      "field 5: Id GUID size 39\n"
      "field 6: Alta DATE size 4\n"
      "field 7: Notas MEMO size 8\n"
      "field 8: Foto GRAPHIC size 8\n"
      "field 9: Datos BLOB size 8\n"
      "field 10: Activo BOOLEAN size 2\n"
      "field 11: Corto SMALLINT size 2\n"
      "field 12: Numero AUTOINC size 4\n"
      "field 13: Saldo MONEY size 8\n"
      "field 14: Real FLOAT size 8\n"
      "field 15: Precio DECIMAL(0,2) size 34\n"
      "field 16: Crudo BYTES(8) size 8\n"
      "field 17: Hora TIME size 4\n"
      "field 18: Momento TIMESTAMP size 8\n"
      "field 19: Palabra WORD size 2\n"
      "field 20: Variable VARBYTES(12) size 12\n"
      "field 21: Grande LARGEINT size 8\n"
      "field 22: Corta VARCHAR(4) size 5\n"
      "field 23: Entero INTEGER size 4\n"
      "index <Primary>: Codigo unique locale 3082\n"
      "index PorNombre: Nombre;Alta nocase locale 3082\n"
      "index PorSaldo: Saldo unique desc locale 3082\n";
  EXPECT_EQ(described, expected);

  // Another process opens the table (with the storage layer's header
  // checks) and reads the same definitions, byte for byte.
  kelvo_test::ScenarioProcess other("cursor_definitions_digest", {dir.path()});
  const std::string theirs = other.ReadLine();
  EXPECT_EQ(other.Wait(), 0);
  // This side reads the definitions with the same function in its own process, so equal digests
  // mean that both cursors saw equal packed definitions.
  EXPECT_EQ(theirs, DefinitionsDigest(dir.path()));
  EXPECT_EQ(theirs.size(), 32u);
}

TEST(TableCommands, BadDefinitionsAreRefusedWithTheEngineCodeAndNothingIsWritten) {
  ASSERT_TRUE(std::filesystem::exists(kelvo_test::BuiltToolPath("nxtool"))) << "nxtool is not built";
  kelvo_test::TempDir dir;
  // Each case holds the arguments after the directory and a text the output must contain. The code
  // texts begin with "# " and end with a space, so a longer number that merely contains the digits
  // does not pass.
  const struct {
    std::string arguments;
    std::string says;
  } cases[] = {
      {"Vacia ''", "# 9492 "},
      {"Doble 'Codigo:I,codigo:I'", "# 10038 "},
      {"Digito '1Codigo:I'", "# 10038 "},
      {"Propia 'RecordID:I'", "# 10038 "},
      {"Largo 'Nombre:S20x'", "# 10000 "},
      {"Largo 'Nombre:S+5'", "# 10000 "},
      {"Largo 'Nombre:S 5'", "# 10000 "},
      {"Largo 'Nombre:S5.9'", "# 10000 "},
      {"Largo 'Nombre:VARCHAR(513)'", "# 10000 "},
      {"Largo 'Nombre:WIDECHAR(257)'", "# 10000 "},
      {"Tipo 'Nombre:TEXT'", "# 10000 "},
      {"Tipo 'Nombre'", "# 10000 "},
      {"Tipo 'Precio:DECIMAL(2,3)'", "# 10000 "},
      {"Indice 'Notas:MEMO' --index 'PorNotas=Notas'", "# 12292 "},
      {"Indice 'Codigo:I' --index '9X=Codigo'", "# 10022 "},
      {"Indice 'Codigo:I' --index 'X=Codigo' --index 'x=Codigo'", "# 10027 "},
      {"Indice 'Codigo:I' --index 'X=Codigo:locale=1'", "# 15878 "},
      {"Indice 'Codigo:I' --index 'X=Nada'", "no field 'Nada'"},
      {"'' 'Codigo:I'", "not a table name"},
      {"'a/b' 'Codigo:I'", "not a table name"},
      {"'../Fuera' 'Codigo:I'", "not a table name"},
      {kelvo_test::ShellQuote(std::string(61, 'T')) + " 'Codigo:I'", "not a table name"},
  };
  // The cases share one directory, so the check of its files after the loop covers what any of
  // them may have left behind.
  for (const auto& c : cases) {
    int status = 0;
    const std::string output = kelvo_test::RunNxtool("create-table " + kelvo_test::ShellQuote(dir.path()) + " " + c.arguments, status);
    EXPECT_EQ(status, 1) << c.arguments << ": " << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << c.arguments << ": " << output;
  }
  // A refused creation may leave a lock file, but no data, index or other file.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().extension(), ".lck") << entry.path();
  }
  // '../Fuera' would put its file beside the directory, where the loop above does not look, hence
  // this separate check.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.path()).parent_path() / "Fuera.dat"));

  int status = 0;
  // The first creation has to succeed, otherwise the 13060 expected next would not come from an
  // existing table. The second call overwrites `status`, so the last check reads the refused one.
  kelvo_test::RunNxtool("create-table " + kelvo_test::ShellQuote(dir.path()) + " Existe 'Codigo:I'", status);
  ASSERT_EQ(status, 0);
  EXPECT_NE(kelvo_test::RunNxtool("create-table " + kelvo_test::ShellQuote(dir.path()) + " Existe 'Otro:I'", status).find("# 13060 "),
            std::string::npos);
  EXPECT_EQ(status, 1);
}

TEST(TableCommands, DescribingAMissingTableChangesNothingOnDisk) {
  ASSERT_TRUE(std::filesystem::exists(kelvo_test::BuiltToolPath("nxtool"))) << "nxtool is not built";
  kelvo_test::TempDir dir;
  int status = 0;
  const std::string output = kelvo_test::RunNxtool("describe " + kelvo_test::ShellQuote(dir.path()) + " Nada", status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(output.find("# 11010 "), std::string::npos) << output;
  // Stricter than for the refused creations above: here not even a lock file may remain.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
