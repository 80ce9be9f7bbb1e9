// Delimited text import and export through the cursor: they convert values
// through the expression services, so they run with them installed.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/expression_engine_services.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "tests/engine/cursor/cursor_fixture.h"
#include "tests/support/built_tool.h"
#include "tests/support/scenario.h"
#include "tests/engine/sql/expression_engine_fixture.h"

namespace {

using namespace nuxtor;
using namespace cursor_test;

using sql_test::ExpressionEngine;

// "Ventas": Code INTEGER (unique primary key), Name VARCHAR(30), Born DATE,
// Amount FLOAT, Notes MEMO.
TTableCreateParams VentasTable() {
  TTableCreateParams params = Table({Field(1, "Code", kFieldTypeInteger), Field(2, "Name", kFieldTypeString, 0, 30),
                                     Field(3, "Born", kFieldTypeDate), Field(4, "Amount", kFieldTypeFloat),
                                     Field(5, "Notes", kFieldTypeBlob, kMemoSubType)});
  // Holds a field number as given in the Field calls above, so 1 is Code.
  params.IndexDefinitions[0].KeyFields[0] = 1;
  params.IndexDefinitions[0].KeyUnique = true;
  // No index besides the primary one, which is defined at position 0 and not counted.
  params.NumberOfIndexes = 0;
  return params;
}

// Notes is left out. On import the values of a line go to these fields in this order, and a line
// may stop early: "1;a" fills Code and Name only.
const std::vector<std::string> kColumns = {"Code", "Name", "Born", "Amount"};

// Binary mode keeps the line ends exactly as the test spells them. The temporary stream is closed
// at the end of the statement, so the file is complete before anything reads it.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string and no error. The test of the killed export
// relies on this when no output file exists.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ImportExportTest : private ExpressionEngine, public CursorTest {
 protected:
  TDataCursor& Ventas(const std::string& name = "Ventas") { return CreateOpen(name, VentasTable()); }

  // Overwrites in.txt on each call and returns the number of records appended. With headers the
  // field list is passed empty, because the first line of the text then names the fields.
  int32_t Import(TDataCursor& cursor, const std::string& text, bool headers = false,
                 const std::vector<std::string>& fields = kColumns) {
    WriteFile(dir_.File("in.txt"), text);
    return cursor.ImportTable(dir_.File("in.txt"), ';', headers ? std::vector<std::string>{} : fields,
                              "dd/mm/yyyy", "hh:nn:ss", ',', headers, false);
  }

  // Code and name of every record, "code:name", in key order.
  static std::vector<std::string> Rows(TDataCursor& cursor) {
    std::vector<std::string> rows;
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    std::vector<uint8_t> value(64, 0);
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      bool blank = true;
      int32_t code = 0;
      cursor.GetFieldByName("Code", record.data(), blank, value.data());
      // Code is a 4-byte integer, copied out of the byte buffer because the buffer has no type or
      // alignment of its own.
      std::memcpy(&code, value.data(), 4);
      // The bytes of the code are still in the buffer and would otherwise mix with the text of the
      // name.
      std::fill(value.begin(), value.end(), 0);
      cursor.GetFieldByName("Name", record.data(), blank, value.data());
      rows.push_back(std::to_string(code) + ":" + (blank ? "<null>" : reinterpret_cast<const char*>(value.data())));
    }
    return rows;
  }
};

struct ImportCase {
  const char* label;
  std::string text;
  bool headers;
  int32_t count;             // records appended (also after an error)
  uint16_t error;            // 0: none
  // An empty string is found in every text, so it sets no condition on the message.
  const char* message;       // part of the error message
  int32_t line;              // line of the error
};

TEST_F(ImportExportTest, ImportCases) {
  const std::vector<ImportCase> cases = {
      {"doubled single quote", "1;'O''Brien; Ltd';15/03/2020;2,5\r\n", false, 1, 0, "", 0},
      {"missing quote names its line", "1;a\r\n2;'abc\r\n3;c\r\n", false, 1, NUXTOR_IMPORTERROR,
       "Missing ' in import data", 2},
      {"more values than fields", "1;a;01/01/2020;1;extra\r\n", false, 0, NUXTOR_IMPORTERROR,
       "Invalid number of fields in import data", 1},
      {"two line ends give no record", "1;a\r\n\r\n2;b\r\n", false, 2, 0, "", 0},
      {"last line without line end", "1;a\r\n2;b", false, 2, 0, "", 0},
      {"bare line feeds", "1;a\n2;b\n\n3;c", false, 3, 0, "", 0},
      {"carriage return alone", "1;a\r2;b\r\n", false, 0, NUXTOR_IMPORTERROR, "Expected", 1},
      {"empty file", "", false, 0, 0, "", 0},
      {"empty file with headers", "", true, 0, 0, "", 0},
      {"headers in another order", "Name;Code\r\n\"x\";7\r\n", true, 1, 0, "", 0},
      {"unknown header field", "Code;Nope\r\n1;a\r\n", true, 0, NUXTOR_OUTOFRANGE, "Nope", 1},
      {"more header columns than fields", "Code;Name;Born;Amount;Notes;Code\r\n", true, 0, NUXTOR_IMPORTERROR,
       "Invalid number of fields", 1},
      {"bad date", "1;a;01/01/2020\r\n2;b;31/02/2020\r\n", false, 1, NUXTOR_IMPORTERROR, "Invalid expression 31/02/2020",
       2},
      {"duplicate key on line 7", "1;a\r\n2;b\r\n3;c\r\n4;d\r\n5;e\r\n6;f\r\n3;g\r\n8;h\r\n", false, 6,
       NUXTOR_KEYVIOL, "", 7},
  };
  int n = 0;
  for (const ImportCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case has its own table, V1, V2 and so on, so keys from one case cannot collide with
    // another and the row count belongs to this case alone.
    TDataCursor& cursor = Ventas("V" + std::to_string(++n));
    // Not a possible result, so a count that was never assigned cannot pass for an import of 0
    // records.
    int32_t count = -1;
    std::optional<ENUXTOREngineError> error;
    try {
      count = Import(cursor, c.text, c.headers);
    } catch (const ENUXTOREngineError& e) {
      error = e;
    }
    EXPECT_EQ(error ? error->ErrorCode : 0, c.error) << (error ? error->what() : "");
    if (error) {
      EXPECT_NE(std::string(error->what()).find(c.message), std::string::npos) << error->what();
      EXPECT_EQ(error->ErrorLine, c.line);
    } else {
      EXPECT_EQ(count, c.count);
    }
    // Counted in the table itself, since a failed import returns nothing. The records before the
    // bad line must still be there.
    EXPECT_EQ(static_cast<int32_t>(Rows(cursor).size()), c.count);
  }
}

TEST_F(ImportExportTest, ImportedValuesAndPlaceOfErrors) {
  TDataCursor& cursor = Ventas();
  EXPECT_EQ(Import(cursor, "1;'O''Brien';15/03/2020;2,5\r\n"), 1);
  EXPECT_EQ(Rows(cursor), std::vector<std::string>{"1:O'Brien"});

  // The column of a value that does not convert: the third value starts
  // at column 5 of line 2.
  try {
    Import(cursor, "2;b\r\n3;c;xx\r\n");
    FAIL();
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorLine, 2);
    EXPECT_EQ(error.ErrorColumn, 5);
  }
  EXPECT_EQ(Rows(cursor), (std::vector<std::string>{"1:O'Brien", "2:b"}));
}

TEST_F(ImportExportTest, DecimalSeparatorEqualToDelimiterIsRefusedBeforeAnyFileWork) {
  TDataCursor& cursor = Ventas();
  WriteFile(dir_.File("in.txt"), "1;a\r\n");
  // With the same character in both roles, "2;5" could be one number or two values. The input file
  // is valid, so the separators are the only possible cause of the error.
  EXPECT_EQ(ErrorOf([&] { cursor.ImportTable(dir_.File("in.txt"), ';', kColumns, "dd/mm/yyyy", "hh:nn", ';', false, false); }),
            NUXTOR_IMPORTERROR);
  EXPECT_TRUE(Rows(cursor).empty());
  EXPECT_EQ(ErrorOf([&] { cursor.ExportTable(dir_.File("out.txt"), ';', kColumns, "dd/mm/yyyy", "hh:nn", ';', false, false); }),
            NUXTOR_EXPORTERROR);
  // The refusal has to come before the output file is created.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("out.txt")));
}

TEST_F(ImportExportTest, LongFileCrossesReadPieces) {
  // Lines of varying length so that line ends fall on every side of the
  // 64 KiB piece boundary.
  TDataCursor& cursor = Ventas();
  std::string text;
  const int32_t lines = 9000;
  // Names run from 0 to 28 characters, within the 30 of the field. Since 29 lengths take turns,
  // the line ends keep shifting against the piece boundaries.
  for (int32_t i = 1; i <= lines; ++i)
    text += std::to_string(i) + ";'" + std::string(static_cast<size_t>(i % 29), 'n') + "'\r\n";
  // Guards the test itself: above 131072 bytes the text is sure to cross at least two boundaries.
  ASSERT_GT(text.size(), 2u * 65536u);
  EXPECT_EQ(Import(cursor, text), lines);
  EXPECT_EQ(cursor.GetRecordCount(), lines);
}

TEST_F(ImportExportTest, LineLongerThanReadBufferIsAnError) {
  TDataCursor& cursor = Ventas();
  // The 70000 characters exceed a whole 64 KiB piece. The good line before them must be kept.
  const std::string text = "1;a\r\n2;" + std::string(70000, 'x') + "\r\n";
  EXPECT_EQ(ErrorOf([&] { Import(cursor, text); }), NUXTOR_IMPORTERROR);
  EXPECT_EQ(Rows(cursor), std::vector<std::string>{"1:a"});
}

TEST_F(ImportExportTest, ExportQuotesStringsOnlyAndEmptyTableWritesHeaderOnly) {
  TDataCursor& cursor = Ventas();
  const std::string out = dir_.File("out.txt");
  EXPECT_EQ(cursor.ExportTable(out, ';', kColumns, "dd/mm/yyyy", "hh:nn", ',', true, false), 0);
  EXPECT_EQ(ReadFile(out), "Code;Name;Born;Amount\r\n");

  // The second line gives a code and nothing else, so its other three fields stay null.
  Import(cursor, "1;'say \"hi\"';15/03/2020;2,5\r\n2\r\n");
  EXPECT_EQ(cursor.ExportTable(out, ';', kColumns, "dd/mm/yyyy", "hh:nn", ',', false, false), 2);
  // Quotes inside a string are doubled, while dates and numbers stand bare. The nulls of record 2
  // are empty values, which leaves its three delimiters: "2;;;".
  EXPECT_EQ(ReadFile(out), "1;\"say \"\"hi\"\"\";15/03/2020;2,5\r\n2;;;\r\n");
  // An export needs its fields named; an empty list is an error here, unlike in an import with
  // headers.
  EXPECT_EQ(ErrorOf([&] { cursor.ExportTable(out, ';', {}, "dd/mm/yyyy", "hh:nn", ',', false, false); }),
            NUXTOR_EXPORTERROR);
  EXPECT_EQ(ErrorOf([&] { cursor.ExportTable(out, ';', {"Code", "Nope"}, "", "", ',', false, false); }),
            NUXTOR_OUTOFRANGE);
  // Failed exports left the last good file as it was.
  EXPECT_EQ(ReadFile(out), "1;\"say \"\"hi\"\"\";15/03/2020;2,5\r\n2;;;\r\n");
}

TEST_F(ImportExportTest, FailedExportLeavesNoPartialFile) {
  TDataCursor& cursor = Ventas();
  Import(cursor, "1;a\r\n");
  // The folder "missing" is never created, so the output cannot be made there.
  const std::string out = dir_.File("missing/out.txt");
  EXPECT_EQ(ErrorOf([&] { cursor.ExportTable(out, ';', kColumns, "dd/mm/yyyy", "hh:nn", ',', false, false); }),
            NUXTOR_EXPORTERROR);
  // Looks for the name anywhere within each entry, so a temporary file with something added before
  // or after "out.txt" is found too.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_EQ(entry.path().filename().string().find("out.txt"), std::string::npos) << entry.path();
}

// args: directory, export file. In a process of its own: exports Ventas and
// dies by SIGKILL half-way, with part of the file written.
KELVO_SCENARIO(export_killed_halfway) {
  ExpressionEngine engine;
  TDataSession session(DataEngine());
  TDataDirectory* database = session.OpenDataDirectory("Empresa", args.at(0), false, false, false);
  TDataCursor cursor(database);
  cursor.SetTableName("Ventas");
  cursor.OpenCursor();
  cursor.SetProgressCallback(nullptr, [](void*, uint16_t percent) {
    // SIGKILL cannot be caught, so no destructor or handler gets to remove a half-written file.
    if (percent >= 60) raise(SIGKILL);
  });
  cursor.ExportTable(args.at(1), ';', kColumns, "dd/mm/yyyy", "hh:nn", ',', false, true);
  // Reached only if the export ended without being killed, which the waiting test takes as a
  // failure.
  return 1;
}

TEST_F(ImportExportTest, KilledExportLeavesTheOldFileAndNothingBesideIt) {
  TDataCursor& cursor = Ventas();
  // Enough lines that the output is flushed before the kill.
  std::string text;
  for (int i = 1; i <= 10000; ++i) text += std::to_string(i) + ";'Cliente " + std::to_string(i) + "'\r\n";
  ASSERT_EQ(Import(cursor, text), 10000);
  // Closed before the child process opens the same table.
  cursor.CloseCursor(false);
  const std::string folder = dir_.File("salida");
  std::filesystem::create_directory(folder);
  // Lists the folder anew at each call, so a stray temporary file of either round shows up in the
  // comparison.
  const auto names = [&folder] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) found.push_back(entry.path().filename());
    return found;
  };
  const std::string out = folder + "/ventas.txt";
  // The order matters: the first round needs an empty folder, and the second puts an old file
  // there and expects it back unchanged.
  for (const bool old_file : {false, true}) {
    if (old_file) WriteFile(out, "old\r\n");
    kelvo_test::ScenarioProcess killed("export_killed_halfway", {dir_.path(), out});
    // A process ended by a signal is reported as 128 plus the signal number, 137 for SIGKILL.
    EXPECT_EQ(killed.Wait(), 128 + SIGKILL);
    EXPECT_EQ(names(), old_file ? std::vector<std::string>{"ventas.txt"} : std::vector<std::string>{});
    EXPECT_EQ(ReadFile(out), old_file ? "old\r\n" : "");
  }
}

TEST_F(ImportExportTest, ExportThenImportIntoEmptyCloneIsEqual) {
  TDataCursor& source = Ventas();
  // The rows cover what quoting can get wrong: a delimiter inside a string, doubled double quotes,
  // a doubled single quote, and blanks in the date, amount and name columns.
  Import(source,
         "1;'Pérez; Hnos.';01/02/2003;1234,5\r\n"
         "2;\"Dijo \"\"sí\"\"\";29/02/2024;-0,25\r\n"
         "3;'it''s';;\r\n"
         "4;;31/12/1999;7\r\n");
  const std::string out = dir_.File("out.txt");
  ASSERT_EQ(source.ExportTable(out, ';', kColumns, "dd/mm/yyyy", "hh:nn", ',', true, false), 4);
  TDataCursor& clone = Ventas("Clon");
  EXPECT_EQ(clone.ImportTable(out, ';', {}, "dd/mm/yyyy", "hh:nn", ',', true, false), 4);
  EXPECT_EQ(Rows(clone), Rows(source));
  const std::string again = dir_.File("again.txt");
  clone.ExportTable(again, ';', kColumns, "dd/mm/yyyy", "hh:nn", ',', true, false);
  // Rows compares codes and names only. Exporting the clone and comparing the bytes covers the
  // dates and amounts as well.
  EXPECT_EQ(ReadFile(again), ReadFile(out));
}

TEST_F(ImportExportTest, ToolReportsThePlaceOfAnErrorAndConvertsUtf8) {
  Ventas().CloseCursor(false);
  const std::string table = kelvo_test::ShellQuote(dir_.path()) + " Ventas ";
  const std::string options = " --delimiter ';' --date-format dd/mm/yyyy --decimal , --utf8";
  WriteFile(dir_.File("in.txt"), "Code;Name;Born\r\n1;'Peña';01/02/2020\r\n2;'Müller\r\n");
  int code = 0;
  std::string output = kelvo_test::RunNxtool("import " + table + kelvo_test::ShellQuote(dir_.File("in.txt")) +
                                                 options + " --headers",
                                             code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(output.find("Missing ' in import data (line 3, column 3)"), std::string::npos) << output;
  EXPECT_NE(output.find("records appended before the error: 1"), std::string::npos) << output;

  output = kelvo_test::RunNxtool("export " + table + kelvo_test::ShellQuote(dir_.File("out.txt")) + options +
                                     " --fields Code,Name",
                                 code);
  EXPECT_EQ(code, 0) << output;
  // Holds the one record that the failed import kept. There is no header line, because --headers
  // was not given.
  EXPECT_EQ(ReadFile(dir_.File("out.txt")), "1;\"Peña\"\r\n");

  // A character Windows-1252 lacks is refused, naming its line.
  WriteFile(dir_.File("in.txt"), "5;a\n6;\xe4\xb8\xad\n");
  output = kelvo_test::RunNxtool(
      "import " + table + kelvo_test::ShellQuote(dir_.File("in.txt")) + options + " --fields Code,Name", code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(output.find("line 2"), std::string::npos) << output;

  // A file that cannot be made is named as given, converted once.
  const std::string missing = kelvo_test::ShellQuote(dir_.File("año/out.txt"));
  output = kelvo_test::RunNxtool("export " + table + missing, code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(output.find("Cannot create the file " + dir_.File("año/out.txt")), std::string::npos) << output;
  // The same in the log line of a restore.
  output = kelvo_test::RunNxtool("restore " + kelvo_test::ShellQuote(dir_.path()) + " " + missing + " Ventas", code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(output.find("'" + dir_.File("año/out.txt") + "' does not exist"), std::string::npos) << output;
  // What stands at the target stays when the export cannot replace it.
  std::filesystem::create_directory(dir_.File("carpeta"));
  output = kelvo_test::RunNxtool("export " + table + kelvo_test::ShellQuote(dir_.File("carpeta")) + options, code);
  EXPECT_EQ(code, 1) << output;
  EXPECT_TRUE(std::filesystem::is_directory(dir_.File("carpeta")));
  // The conversion works on files of this computer, a server's are its own.
  output = kelvo_test::RunNxtool("export --server 127.0.0.1:1 --user u --database d Ventas out.txt --utf8", code);
  // A wrong combination of options ends with 2, where the failures of the work itself above end
  // with 1.
  EXPECT_EQ(code, 2);
  EXPECT_NE(output.find("--utf8 works on a directory only"), std::string::npos) << output;
}

TEST_F(ImportExportTest, ToolSavesAndLoadsStreamImages) {
  TDataCursor& source = Ventas();
  Import(source, "1;a;01/02/2020;1,5\r\n2;b\r\n");
  source.CloseCursor(false);
  Ventas("Copia").CloseCursor(false);
  const std::string dir = kelvo_test::ShellQuote(dir_.path());
  const std::string image = kelvo_test::ShellQuote(dir_.File("image.bin"));
  int code = 0;
  // The tool prints the number of records and a line end, and nothing else.
  EXPECT_EQ(kelvo_test::RunNxtool("save-stream " + dir + " Ventas " + image + " --mode 1", code), "2\n");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(kelvo_test::RunNxtool("load-stream " + dir + " Copia " + image + " --mode 1", code), "2\n");
  EXPECT_EQ(code, 0);
  // By the layout that Head in table_stream_test.cpp writes, 16 bytes of signature, 8 of version
  // and 2 of field count leave 4 bytes, which end inside the first field description.
  WriteFile(dir_.File("image.bin"), ReadFile(dir_.File("image.bin")).substr(0, 30));
  const std::string output = kelvo_test::RunNxtool("load-stream " + dir + " Copia " + image, code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(output.find("Invalid field definitions in stream data"), std::string::npos) << output;
}

}  // namespace
