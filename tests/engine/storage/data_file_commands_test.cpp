// The nxtool table subcommands, run as the separate program they are.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/storage/md5.h"
#include "tests/engine/storage/storage_test_helpers.h"
#include "tests/support/built_tool.h"
#include "tests/support/temp_dir.h"

namespace {

// Reads a little-endian number by starting at its highest byte: 00 10 00 00 gives 0x1000, or 4096.
// The cast to uint8_t stops bytes from 0x80 up from being sign-extended into the result, and at()
// throws if the file is shorter than the offset asked for.
uint32_t LE(const std::string& bytes, size_t at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes.at(at + i));
  return value;
}

TEST(DataFileCommands, CreatedTableHasTheLaidOutHeaderAndKeepsItsRecords) {
  ASSERT_TRUE(std::filesystem::exists(kelvo_test::BuiltToolPath("nxtool"))) << "nxtool is not built";
  kelvo_test::TempDir dir;
  int status = 0;
  kelvo_test::RunNxtool("create-table " + dir.path() + " clientes Codigo:I,Nombre:S20,Saldo:M,Activo:B", status);
  ASSERT_EQ(status, 0);

  // Read in binary before any record is written, so the file consists of nothing but the header
  // and the four definitions.
  std::ifstream in(dir.File("clientes.dat"), std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  // 25 header bytes + (4+1) + (21+1) + (8+1) + (2+1) = 64, a multiple of 8.
  ASSERT_EQ(bytes.size(), 512u + 4 * 768);
  // The offsets from here on are the format on disk. A failure means that files written by the
  // tool no longer have the layout that existing tables use, even if the tool can still read its
  // own output.
  EXPECT_EQ(LE(bytes, 0, 4), 1u);
  EXPECT_EQ(bytes[8], 6);
  const nuxtor::TMD5Digest signature = nuxtor::MD5String("NUXTOR2026");
  EXPECT_EQ(bytes.substr(9, 16), std::string(signature.begin(), signature.end()));
  EXPECT_EQ(LE(bytes, 25, 4), 0u);
  // The next record number is 1 in a table without records, as numbering starts at 1.
  EXPECT_EQ(LE(bytes, 29, 4), 1u);
  EXPECT_EQ(LE(bytes, 33, 4), 0u);
  EXPECT_EQ(LE(bytes, 41, 4), 0u);
  // Both values follow from the create command: the record length of 64 worked out above, and the
  // four fields.
  EXPECT_EQ(LE(bytes, 45, 2), 64u);
  EXPECT_EQ(LE(bytes, 47, 2), 4u);
  EXPECT_EQ(LE(bytes, 49, 2), 0u);
  EXPECT_EQ(LE(bytes, 51, 4), 512u);
  EXPECT_EQ(LE(bytes, 59, 4), 4096u);
  EXPECT_EQ(bytes[71], 0);
  EXPECT_EQ(bytes[172], 0);
  EXPECT_EQ(LE(bytes, 189, 4), 0u);
  EXPECT_EQ(LE(bytes, 193, 2), 1u);
  // The rest of the fixed block, 198 + 314 = 512, must be zero rather than left over memory.
  EXPECT_EQ(bytes.substr(198, 314), std::string(314, '\0'));
  // Third definition: Saldo, money, 8 data bytes at offset 25 + 5 + 22.
  const size_t third = 512 + 2 * 768;
  // A definition starts with its 2-byte number, followed by the name with its length in front,
  // hence the 5 before Saldo.
  EXPECT_EQ(LE(bytes, third, 2), 3u);
  EXPECT_EQ(bytes.substr(third + 2, 6), "\x05Saldo");
  EXPECT_EQ(bytes[third + 164], 7);
  EXPECT_EQ(bytes[third + 165], 21);
  EXPECT_EQ(LE(bytes, third + 169, 2), 8u);
  // 25 + 5 + 22 = 52: the offset counts from the start of the record, including its 25 header
  // bytes and the one extra byte that each earlier field takes beside its data.
  EXPECT_EQ(LE(bytes, third + 172, 2), 52u);

  EXPECT_EQ(kelvo_test::RunNxtool("write-record " + dir.path() + " clientes new 7 'Ana Perez' 12.5 TRUE", status), "record 1 id 1\n");
  // A lone dash leaves a field without a value, and it is shown as a dash again when the record is
  // read.
  EXPECT_EQ(kelvo_test::RunNxtool("write-record " + dir.path() + " clientes new 8 - - false", status), "record 2 id 2\n");
  EXPECT_EQ(kelvo_test::RunNxtool("read-record " + dir.path() + " clientes 1", status),
            "record 1 status 0 id 1 Codigo=7 Nombre=Ana Perez Saldo=12.5000 Activo=True\n");
  EXPECT_EQ(kelvo_test::RunNxtool("read-record " + dir.path() + " clientes 2", status),
            "record 2 status 0 id 2 Codigo=8 Nombre=- Saldo=- Activo=False\n");
  // The database was opened empty when the table was created; the table
  // is listed at its first shared open.
  EXPECT_EQ(kelvo_test::RunNxtool("dump-lock-file " + dir.path(), status), "UpdateCount 2\n1 clientes\n");
  // Only two records were written, so number 3 must end in a failure and not in an empty record.
  kelvo_test::RunNxtool("read-record " + dir.path() + " clientes 3", status);
  EXPECT_NE(status, 0);
}

}  // namespace

namespace {

// The terminal speaks UTF-8; the table files hold Windows-1252.
TEST(DataFileCommands, NamesAndValuesCrossFromUtf8ToTheCodePage) {
  // The company directory, table, field and value all carry letters outside ASCII, so each way a
  // name or value enters the tool is converted at least once.
  kelvo_test::TempDir dir;
  const std::string company = dir.File("Compañía");
  std::filesystem::create_directory(company);
  int status = 0;
  kelvo_test::RunNxtool("create-table '" + company + "' 'Artículos' 'Código:S10'", status);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(std::filesystem::exists(company + "/Artículos.dat"));
  // The table was created as Artículos; writing to it in small letters and reading it in capitals
  // shows that names match without regard to case, the accented letter included.
  kelvo_test::RunNxtool("write-record '" + company + "' 'artículos' new 'Ñandú'", status);
  ASSERT_EQ(status, 0);
  const std::string shown = kelvo_test::RunNxtool("read-record '" + company + "' 'ARTÍCULOS' 1", status);
  ASSERT_EQ(status, 0);
  EXPECT_NE(shown.find("Código=Ñandú"), std::string::npos) << shown;

  std::ifstream in(company + "/Artículos.dat", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Ñ and ú are the single bytes D1 and FA in Windows-1252. The literal is split because the a
  // that follows would otherwise be taken as another digit of the hex escape.
  EXPECT_NE(bytes.find("\xD1" "and\xFA"), std::string::npos);
  // The two-byte UTF-8 form of Ñ must not appear anywhere in the file, which rules out a value
  // stored as it was typed.
  EXPECT_EQ(bytes.find("Ñ"), std::string::npos);
}

}  // namespace

namespace {

// The exit code of a finished tool run; -1 when it did not exit (a crash
// or a sanitizer's abort).
int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }


// Offsets in the data file of the table the fixture creates.
constexpr size_t kNextEndingRecordAt = 29;
// Offsets up to here count from the start of the file.
constexpr size_t kRecordCountAt = 41;
constexpr size_t kRecordLengthAt = 45;
// Counts from the start of a field definition, not of the file: for the second field it is 512 +
// 768 + 172 = 1452.
constexpr size_t kDefinitionOffsetAt = 172;

// Gives each test a fresh directory with a twelve-field table. Every command is a process of its
// own, so the files in that directory are the only state carried from one to the next.
class ToolTableTest : public ::testing::Test {
 protected:
  // "ventas": Codigo INTEGER, Nombre S8, Saldo MONEY, Activo BOOLEAN,
  // Cant SMALLINT, Num WORD, Real FLOAT, Grande LARGEINT, Fecha DATE,
  // Hora TIME, Momento TIMESTAMP, Importe DECIMAL(10,2).
  ToolTableTest() {
    // The parentheses of DECIMAL are escaped for the shell that runs the command line. A failure
    // here is reported with EXPECT because the fatal assertions of GoogleTest can't be used in a
    // constructor.
    Run("create-table " + dir_.path() +
        " ventas Codigo:I,Nombre:S8,Saldo:M,Activo:B,Cant:H,Num:W,Real:F,Grande:L,Fecha:DATE,Hora:TIME,"
        "Momento:TIMESTAMP,Importe:DECIMAL\\(10,2\\)");
    EXPECT_EQ(status_, 0) << output_;
  }

  // Overwrites output_ and status_ on each call and returns a reference to output_. A test that
  // needs a result after the next command has to copy it into a string, not keep the reference.
  const std::string& Run(const std::string& arguments) {
    output_ = kelvo_test::RunNxtool(arguments, status_);
    return output_;
  }
  // The values start with the record, "new" or a number, followed by one value per field in the
  // order of creation. They go to the shell unquoted, so a value with a blank needs its own
  // quotes.
  std::string Write(const std::string& values) { return Run("write-record " + dir_.path() + " ventas " + values); }
  std::string Read(const std::string& number) { return Run("read-record " + dir_.path() + " ventas " + number); }
  int Exit() const { return status_; }
  std::string DataFile() const { return dir_.File("ventas.dat"); }
  std::string Bytes() const { return storage_test::ReadWhole(DataFile()); }

  kelvo_test::TempDir dir_;
  std::string output_;
  int status_ = 0;
};

TEST_F(ToolTableTest, HelpListsEveryCommandAndAnythingElseGetsTheUsageOnStandardError) {
  // Run through system() so that standard output and standard error can be captured in separate
  // files. It returns a wait status, which ExitCode turns into the exit code.
  EXPECT_EQ(ExitCode(system((kelvo_test::BuiltToolPath("nxtool") + " help >" + dir_.File("out") + " 2>" + dir_.File("err")).c_str())), 0);
  const std::string help = storage_test::ReadWhole(dir_.File("out"));
  for (const char* command : {"help", "write-record <dir> <table>", "read-record <dir> <table> <number>",
                              "dump-header", "dump-lock-file", "create-table"}) {
    EXPECT_NE(help.find(command), std::string::npos) << command;
  }
  EXPECT_TRUE(storage_test::ReadWhole(dir_.File("err")).empty());
  // No command at all and an unknown one. The second carries its own leading blank because it is
  // joined straight to the tool's path.
  for (const char* wrong : {"", " frobnicate"}) {
    EXPECT_EQ(ExitCode(system((kelvo_test::BuiltToolPath("nxtool") + wrong + " >" + dir_.File("out") + " 2>" + dir_.File("err")).c_str())), 2);
    EXPECT_TRUE(storage_test::ReadWhole(dir_.File("out")).empty());
    EXPECT_NE(storage_test::ReadWhole(dir_.File("err")).find("usage: nxtool"), std::string::npos);
  }
}

TEST_F(ToolTableTest, ValuesAreStoredAsTheEngineReadsThemAndShownExactly) {
  // Several values sit at the limit of their type, such as 2147483647, -32768 and 65535, and the
  // name fills its 8 characters. The digits after the seconds are taken as a count of
  // milliseconds, so 07.25 comes back as 07.025.
  Write("new 2147483647 12345678 -1234567.89 true -32768 65535 0.1 9223372036854775807 2021-08-07 09:05:07.25 "
        "'1999-12-31 23:59' 1234.5");
  ASSERT_EQ(Exit(), 0) << output_;
  EXPECT_EQ(Read("1"),
            "record 1 status 0 id 1 Codigo=2147483647 Nombre=12345678 Saldo=-1234567.8900 Activo=True Cant=-32768 "
            "Num=65535 Real=0.1 Grande=9223372036854775807 Fecha=2021-08-07 Hora=09:05:07.025 "
            "Momento=1999-12-31 23:59 Importe=1234.50\n");
  // Changes record 1 in place, and it keeps id 1. A dash counts as no value only when it stands
  // alone; -1234567.89 is still a number. The fields that held values before must now show none.
  Write("1 - - 0.0001 FALSE - - -1234567.89 - - - - -");
  ASSERT_EQ(Exit(), 0) << output_;
  EXPECT_EQ(Read("1"),
            "record 1 status 0 id 1 Codigo=- Nombre=- Saldo=0.0001 Activo=False Cant=- Num=- Real=-1234567.89 "
            "Grande=- Fecha=- Hora=- Momento=- Importe=-\n");
}

TEST_F(ToolTableTest, BadValuesAreRefusedNamingFieldAndValueAndTheTableStaysAsItWas) {
  Write("new 1 uno 1 TRUE 1 1 1 1 2021-01-01 10:00 '2021-01-01 10:00' 1");
  ASSERT_EQ(Exit(), 0) << output_;
  const std::string before = Bytes();
  // One valid value per field, by index. A case replaces a single one, so the refusal can come
  // from nothing else.
  const std::string good[] = {"1", "uno", "1", "TRUE", "1", "1", "1", "1", "2021-01-01", "10:00", "'2021-01-01 10:00'",
                              "1"};
  struct Case {
    size_t field;
    std::string value;
    std::string name;
  };
  // The values lie just past a limit or are only partly readable: 2147483648 is one above the
  // INTEGER range, nueveletr has nine letters for S8, 1.23456 has more than four decimals for
  // money, and ĉ does not exist in Windows-1252.
  const Case cases[] = {
      {0, "2147483648", "Codigo"}, {0, "12abc", "Codigo"},   {0, "1.9", "Codigo"},      {0, "' 1'", "Codigo"},
      {1, "nueveletr", "Nombre"},  {1, "'ĉ'", "Nombre"},     {2, "1,5", "Saldo"},       {2, "1.23456", "Saldo"},
      {3, "1", "Activo"},          {3, "yes", "Activo"},     {4, "32768", "Cant"},      {5, "-1", "Num"},
      {6, "1e999", "Real"},        {6, "NAN", "Real"},       {8, "2021-02-30", "Fecha"}, {9, "25:00", "Hora"},
      {10, "2021-01-01T10:00", "Momento"}, {11, "1.234", "Importe"}, {11, "1e20", "Importe"},
  };
  for (const Case& c : cases) {
    std::string values;
    for (size_t i = 0; i < std::size(good); ++i) values += " " + (i == c.field ? c.value : good[i]);
    // Values are read before the record is chosen: a new record and a
    // changed one refuse them alike.
    const std::string number = c.field % 2 == 0 ? "new" : "1";
    SCOPED_TRACE(c.value + " as " + c.name + ", record " + number);
    Write(number + values);
    EXPECT_EQ(Exit(), 1) << output_;
    EXPECT_NE(output_.find("field '" + c.name + "'"), std::string::npos) << output_;
    // A value in shell quotes reaches the tool without them, so the text of the case would not be
    // found in the message.
    if (c.value.find('\'') == std::string::npos) {
      EXPECT_NE(output_.find("'" + c.value + "'"), std::string::npos) << output_;
    }
    // Compares the whole file, so a refusal after part of the record or a counter was written
    // would show up.
    EXPECT_EQ(Bytes(), before);
  }
  // Which record, too, is read whole.
  for (const char* number : {"1x", "0", "-1", "2"}) {
    // The twelve values are valid here, which leaves the record number as the only reason to
    // refuse. Number 2 is just past the single record there is.
    Write(std::string(number) + " 1 uno 1 TRUE 1 1 1 1 2021-01-01 10:00 '2021-01-01 10:00' 1");
    EXPECT_EQ(Exit(), 1) << number;
    EXPECT_NE(output_.find(number), std::string::npos) << output_;
    EXPECT_EQ(Bytes(), before);
  }
  Read("1x");
  EXPECT_EQ(Exit(), 1);
  EXPECT_EQ(output_, "nxtool: '1x' is not a record number\n");
}

TEST_F(ToolTableTest, LookingAtATableThatIsNotThereChangesNothingOnDisk) {
  kelvo_test::TempDir elsewhere;
  for (const std::string command : {"read-record", "dump-header", "write-record"}) {
    // Each command gets the arguments it needs to be complete; otherwise a usage error could hide
    // the missing table.
    const std::string args = command == "dump-header" ? "" : command == "read-record" ? " 1" : " new 1";
    Run(command + " " + elsewhere.path() + " nada" + args);
    EXPECT_EQ(Exit(), 1) << command;
    EXPECT_NE(output_.find("'nada' does not exist"), std::string::npos) << output_;
    // Neither table files nor a lock file may be left behind in a directory that was empty.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path())) << command;
  }
  Read("1");  // lists "ventas"
  // Taken after ventas has been listed, so that an entry added for one of the missing names below
  // would change the file.
  const std::string listed = storage_test::ReadWhole(dir_.File("nuxtor.lck"));
  const std::string long_name(300, 'x');
  // The long name goes in as c_str() because the elements of a braced list must share one type,
  // here const char*.
  for (const std::string name : {"nada", "Ventas2", long_name.c_str()}) {
    Run("read-record " + dir_.path() + " " + name + " 1");
    EXPECT_EQ(Exit(), 1);
    // The message shows at most the first 60 characters of a name. Shorter names pass through
    // substr unchanged.
    EXPECT_NE(output_.find("'" + name.substr(0, 60) + "' does not exist"), std::string::npos) << output_;
  }
  // A name that would lead out of the database directory or into another one is refused as a name,
  // with a message different from that for a missing table.
  for (const std::string name : {"../ventas", "sub/ventas", ".."}) {
    Run("read-record " + dir_.path() + " " + name + " 1");
    EXPECT_EQ(Exit(), 1);
    EXPECT_NE(output_.find("'" + name + "' is not a table name"), std::string::npos) << output_;
  }
  EXPECT_EQ(storage_test::ReadWhole(dir_.File("nuxtor.lck")), listed);
}

TEST_F(ToolTableTest, DatabaseWhoseLockFileCannotBeWrittenRefusesTheAppendsOfTwoProcesses) {
  Read("1");  // creates the lock file
  const std::string lock_file = dir_.File("nuxtor.lck");
  ASSERT_EQ(chmod(lock_file.c_str(), 0444), 0);
  const std::string before = Bytes();
  // Standard error is joined to standard output because the pipe of popen carries only the latter,
  // and the refusals are looked for there.
  const std::string append =
      kelvo_test::BuiltToolPath("nxtool") + " write-record " + dir_.path() + " ventas new 1 uno 1 TRUE 1 1 1 1 - - - - 2>&1; ";
  std::array<FILE*, 2> writers{};
  // Both shells are started before either is read, so their appends can overlap. The closing true
  // gives the shell exit code 0 although the appends before it fail, which is why pclose is
  // expected to return 0.
  for (FILE*& writer : writers) writer = popen(("sh -c \"" + append + append + append + "true\"").c_str(), "r");
  for (FILE* writer : writers) {
    std::string output;
    std::array<char, 256> chunk{};
    while (size_t got = fread(chunk.data(), 1, chunk.size(), writer)) output.append(chunk.data(), got);
    EXPECT_EQ(pclose(writer), 0);
    size_t refusals = 0;
    // Counts the error number in the joined output: three appends must give three refusals, so one
    // that got through would leave the count at two.
    for (size_t at = output.find("# 11013"); at != std::string::npos; at = output.find("# 11013", at + 1)) ++refusals;
    EXPECT_EQ(refusals, 3u) << output;
    EXPECT_NE(output.find("nuxtor.lck' cannot be written"), std::string::npos) << output;
  }
  EXPECT_EQ(Bytes(), before);

  // A damaged lock file: the same, after the open's retries, saying why.
  ASSERT_EQ(chmod(lock_file.c_str(), 0644), 0);
  // An empty lock file can be written but has no valid content, so this refusal can't come from
  // the permissions tested above.
  storage_test::WriteWhole(lock_file, "");
  Write("new 1 uno 1 TRUE 1 1 1 1 - - - -");
  EXPECT_EQ(Exit(), 1);
  EXPECT_NE(output_.find("# 11013"), std::string::npos) << output_;
  EXPECT_NE(output_.find("after 11 attempts"), std::string::npos) << output_;
  EXPECT_EQ(Bytes(), before);
}

// A read-only database whose table lost its index file: every command
// names the missing file, and nothing is rebuilt until it can be written.
TEST_F(ToolTableTest, AMissingIndexFileOfAReadOnlyDatabaseIsNamedAndNotRebuilt) {
  // The record has to exist before the index file is removed, as the output of reading it is the
  // measure for the rebuilt index.
  Write("new 1 uno 1 TRUE 1 1 1 1 - - - -");
  const std::string first = Read("1");
  const std::string lock_file = dir_.File("nuxtor.lck");
  const std::string index_file = dir_.File("ventas.idx");
  ASSERT_EQ(std::remove(index_file.c_str()), 0);
  ASSERT_EQ(chmod(lock_file.c_str(), 0444), 0);
  for (const std::string& command : std::vector<std::string>{"read-record " + dir_.path() + " ventas 1",
                                    "write-record " + dir_.path() + " ventas new 2 dos 1 TRUE 1 1 1 1 - - - -",
                                    "sql " + dir_.path() + " 'SELECT Codigo FROM ventas'",
                                    "scan " + dir_.path() + " ventas"}) {
    SCOPED_TRACE(command);
    Run(command);
    EXPECT_EQ(Exit(), 1);
    EXPECT_NE(output_.find("'ventas.idx'"), std::string::npos) << output_;
    EXPECT_NE(output_.find("nuxtor.lck' cannot be written"), std::string::npos) << output_;
    // Checked after each command, since an index file rebuilt by one of them would let the
    // following ones succeed for the wrong reason.
    EXPECT_FALSE(std::filesystem::exists(index_file));
  }
  ASSERT_EQ(chmod(lock_file.c_str(), 0644), 0);
  // With the lock file writable again, a plain read is enough to bring the index file back, and
  // the record must read exactly as before.
  EXPECT_EQ(Read("1"), first);
  EXPECT_TRUE(std::filesystem::exists(index_file));
}

// A stored field size that is not its type's width, on each field type:
// every open refuses the table (8961 naming it) for reading and writing,
// nothing is written, and the repair gives the field its width back.
TEST_F(ToolTableTest, AFieldSizeOtherThanItsTypesWidthIsRefusedUntilRepaired) {
  Write("new 1 uno 1 TRUE 1 1 1 1 2021-01-01 10:00 '2021-01-01 10:00' 1");
  const std::string first = Read("1");
  ASSERT_EQ(Exit(), 0) << first;
  const std::string index_file = dir_.File("ventas.idx");
  const std::string intact = Bytes();
  const std::string intact_index = storage_test::ReadWhole(index_file);
  // Counts from the start of a definition, like kDefinitionOffsetAt, and the size takes two bytes
  // there.
  constexpr size_t kDataSizeAt = 169;
  struct Case {
    int position;
    const char* name;
    uint16_t size;  // the width of its type is another
  };
  // Sizes are both too small and too large, and some are near misses: Nombre is S8 and needs 9
  // bytes, so 8 is one short.
  const Case cases[] = {
      {1, "Codigo", 100},   {2, "Nombre", 8},   {3, "Saldo", 0},  {4, "Activo", 3},    {4, "Activo", 9},
      {5, "Cant", 65535},   {6, "Num", 1},      {7, "Real", 513}, {8, "Grande", 0},    {9, "Fecha", 8},
      {10, "Hora", 65535},  {11, "Momento", 4}, {12, "Importe", 0}, {12, "Importe", 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " of size " + std::to_string(c.size));
    std::string damaged = intact;
    // Positions count from 1. For Nombre at position 2 this gives 512 + 768 + 169 = 1449.
    const size_t at = 512 + static_cast<size_t>(c.position - 1) * 768 + kDataSizeAt;
    // Low byte first, as elsewhere in the file: 513 is stored as 01 02.
    damaged.at(at) = static_cast<char>(c.size & 0xFF);
    damaged.at(at + 1) = static_cast<char>(c.size >> 8);
    storage_test::WriteWhole(DataFile(), damaged);
    // The index file is put back along with the data file, so a round does not depend on what the
    // repair in the round before left behind.
    storage_test::WriteWhole(index_file, intact_index);
    for (const std::string& command : {"read-record " + dir_.path() + " ventas 1",
                                       "write-record " + dir_.path() + " ventas new 2 dos 2 FALSE 2 2 2 2 - - - -",
                                       "write-record " + dir_.path() + " ventas 1 3 tres 3 FALSE 3 3 3 3 - - - -",
                                       "sql " + dir_.path() + " 'SELECT Codigo FROM ventas'"}) {
      Run(command);
      EXPECT_EQ(Exit(), 1) << command << "\n" << output_;
      EXPECT_NE(output_.find("# 8961"), std::string::npos) << command << "\n" << output_;
      EXPECT_NE(output_.find("'ventas'"), std::string::npos) << command << "\n" << output_;
    }
    // Must hold before the repair runs: four refused commands, two of them writes, have left the
    // damaged file byte for byte as it was.
    EXPECT_EQ(Bytes(), damaged);
    Run("repair " + dir_.path() + " ventas");
    // Exit code 3 marks a repair that found errors and fixed them, unlike the 1 of a refused
    // command.
    EXPECT_EQ(Exit(), 3) << output_;
    EXPECT_NE(output_.find("Invalid field size for field " + std::string(c.name) + " in table header (" +
                           std::to_string(c.size) + "), error fixed"),
              std::string::npos)
        << output_;
    EXPECT_EQ(Read("1"), first);
    // Only the two size bytes are compared with the intact file; the read above shows that the
    // record itself came through.
    EXPECT_EQ(Bytes().substr(at, 2), intact.substr(at, 2));
  }
}

// Damaged headers and definitions through the tool's read and write paths,
// run under the sanitizers: an engine error naming the table, exit code 1,
// and nothing written.
TEST_F(ToolTableTest, DamagedTablesGiveEngineErrorsNamingTheTableNeverACrash) {
  // Three records, so that a file cut short can still hold the first one while the third is lost.
  for (int i = 0; i < 3; ++i) Write("new 1 uno 1 TRUE 1 1 1 1 - - - -");
  const std::string intact = Bytes();
  // Start of the definition of Nombre. Moving its offset makes the field reach outside the record.
  const size_t second_definition = 512 + 768;
  const size_t records_at = 512 + 12 * 768;
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    std::vector<std::string> refused;  // commands that must fail
  };
  const std::string append = "write-record new 1 uno 1 TRUE 1 1 1 1 - - - -";
  const std::string change = "write-record 1 1 uno 1 TRUE 1 1 1 1 - - - -";
  // Damage to the layout concerns every use of the table, so both a read and the two kinds of
  // write must be refused.
  const std::vector<std::string> all = {"read-record 1", append, change};
  // Writes a number low byte first, as the engine stores it: 60000 is 0xEA60 and becomes 60 EA.
  // Taking int64_t lets the unsigned 16-bit values and INT32_MIN go through the same function.
  auto put = [](std::string& bytes, size_t at, int64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes.at(at + static_cast<size_t>(i)) = static_cast<char>(value >> (8 * i));
  };
  // A case lists only the commands that its damage must stop. A record count of 2^31-1 is listed
  // for the append alone, because adding one would overflow it, and after the cut the read that
  // must fail is that of record 3.
  const Case cases[] = {
      {"field offset past the record", [&](std::string& b) { put(b, second_definition + kDefinitionOffsetAt, 60000, 2); },
       all},
      {"field running past the record", [&](std::string& b) { put(b, second_definition + kDefinitionOffsetAt, 130, 2); },
       all},
      {"record length too small", [&](std::string& b) { put(b, kRecordLengthAt, 32, 2); }, all},
      {"next record -2^31", [&](std::string& b) { put(b, kNextEndingRecordAt, INT32_MIN, 4); }, all},
      {"record count 2^31-1", [&](std::string& b) { put(b, kRecordCountAt, INT32_MAX, 4); }, {append}},
      {"record area cut short", [&](std::string& b) { b.resize(records_at + 200); }, {"read-record 3", append, change}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = intact;
    c.damage(bytes);
    storage_test::WriteWhole(DataFile(), bytes);
    for (const std::string& command : c.refused) {
      SCOPED_TRACE(command);
      // The directory and table name are inserted after the command word: "read-record 1" becomes
      // read-record, the directory, ventas and then 1.
      Run(command.substr(0, command.find(' ')) + " " + dir_.path() + " ventas" + command.substr(command.find(' ')));
      EXPECT_EQ(Exit(), 1) << output_;
      // Exit code 1 alone could come from some other failure; the engine's own message shows that
      // the damage was recognised.
      EXPECT_NE(output_.find("NUXTOR Engine Error # "), std::string::npos) << output_;
      EXPECT_NE(output_.find("ventas"), std::string::npos) << output_;
    }
    // Compared with the damaged bytes, not the intact ones: a refused command may neither write
    // its record nor try to mend the header.
    EXPECT_EQ(Bytes(), bytes);
  }
}

}  // namespace
