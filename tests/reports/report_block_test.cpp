/*
 * Checks the fixed-layout byte block that carries report parameters, and the helpers that turn its
 * contents into dates, page settings, grouped lines and formatted numbers. Settings are copied
 * into a block over a plain byte vector; the date reader and the margins lookup then take their
 * input from such a block. The grouping and number tests work on values directly. Nothing is
 * shared between tests except the process-wide settings and number format, so a test that changes
 * one of these resets it both before and after.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "reports/runner/report_dates.h"
#include "reports/runner/report_layout.h"
#include "reports/runner/report_table.h"
#include "tests/reports/report_fixture.h"

namespace {

using namespace dll_block;
using ::testing::HasSubstr;

TEST(ReportBlockTest, FieldsSitAtTheLibrariesOffsets) {
  // Spot checks on a packed layout. A text field takes 256 bytes, so Dll_DATABASEPATH starts at
  // 256, and Dll_TitleField6 lies 4 * 256 = 1024 bytes after Dll_TitleField2. Inserting or
  // resizing a field shifts those behind it and breaks these numbers.
  const std::pair<const char*, std::size_t> expected[] = {
      {"Dll_PREFIJOEMPRESA", 0},      {"Dll_DATABASEPATH", 256},      {"Dll_ForcePreview", 4356},
      {"Dll_FileNameExport", 7175},   {"Dll_DecimalAllowMto", 7437},  {"Dll_TitleReport", 7953},
      {"Dll_IndexName", 9233},        {"Dll_ActualCostoActivo", 12321}, {"Dll_TitleCode", 12322},
      {"Dll_FilterCodeMoneda", 19242}, {"Dll_TitleField2", 22066},    {"Dll_TitleField6", 23090},
      {"Dll_Precios6", 11036},        {"Dll_Field4", 24626},          {"Dll_Field7", 25394}};
  for (const auto& [name, offset] : expected) {
    const TBlockField* field = FindReportBlockField(name);
    // An assertion rather than an expectation, because the next line dereferences the pointer.
    ASSERT_NE(field, nullptr) << name;
    EXPECT_EQ(field->Offset, offset) << name;
  }
  EXPECT_EQ(ReportBlockFields().size(), 135u);
  // Dll_Field7, at 25394, is a 256-byte text, and 25394 + 256 = 25650 is the end of the block.
  EXPECT_EQ(kSize, 25650u);
}

TEST(ReportBlockTest, TextsAreCutAndStoredInTheSingleByteCodePage) {
  // The non-zero fill makes sure that the length and character bytes checked below were really
  // written.
  std::vector<uint8_t> bytes(kSize, 0xAA);
  TReportBlock block(bytes);
  block.SetText(Dll_TitleReport, std::string(300, 'x'));
  // The first byte holds the length, so a text has room for at most 255 characters and the other
  // 45 are dropped.
  EXPECT_EQ(bytes[Dll_TitleReport], 255);
  EXPECT_EQ(block.Text(Dll_TitleReport), std::string(255, 'x'));
  block.SetText(Dll_TitleReport, "Año");
  // The length counts single-byte characters: "ñ" becomes the one byte 0xF1, giving 3. The x's
  // left from the longer text stay behind the new end and are not read back.
  EXPECT_EQ(bytes[Dll_TitleReport], 3);
  EXPECT_EQ(bytes[Dll_TitleReport + 1], 0x41);
  EXPECT_EQ(bytes[Dll_TitleReport + 2], 0xF1);
  EXPECT_EQ(bytes[Dll_TitleReport + 3], 0x6F);
  block.SetInteger(Dll_FilterCodeMoneda, -2);
  EXPECT_EQ(block.Integer(Dll_FilterCodeMoneda), -2);
  block.SetText(Dll_ConfigOferta, "0101");
  // Positions count from 1: in "0101" the second digit is on and the third is off. A position past
  // the end of the text reads as off.
  EXPECT_TRUE(block.DigitOn(Dll_ConfigOferta, 2));
  EXPECT_FALSE(block.DigitOn(Dll_ConfigOferta, 3));
  EXPECT_FALSE(block.DigitOn(Dll_ConfigOferta, 9));
  const std::string json = block.DumpJson();
  EXPECT_THAT(json, HasSubstr("\"Dll_TitleReport\": \"Año\""));
  EXPECT_THAT(json, HasSubstr("\"Dll_FilterCodeMoneda\": -2"));
}

TEST(ReportBlockTest, TheCommonPartLeavesTheUserNumberAndThirdAddressLineAlone) {
  ResetSettings();
  TKelvoSettings& s = Settings();
  // The third address line gets a value here so that its zero length byte below proves the field
  // was skipped, not merely copied from an empty setting.
  s.Direccion03 = "Tercera";
  s.ActiveUser = "7";
  s.ActiveUserName = "MARIA";
  s.CONTABILIDADPATH = "Contab\\";
  s.PreciosInv[0] = "Detal";
  std::vector<uint8_t> bytes(kSize, 0);
  TReportBlock block(bytes);
  TCommonFields fields;
  fields.Title = std::string(300, 'T');
  FillCommonPart(block, s, fields);
  // The user number goes only into the text field Dll_ActiveUser; the integer field stays 0
  // although the active user is "7".
  EXPECT_EQ(block.Integer(Dll_UsuarioActivo), 0);
  EXPECT_EQ(bytes[Dll_Direccion3], 0);
  EXPECT_EQ(block.Text(Dll_ActiveUser), "7");
  EXPECT_EQ(block.Text(Dll_ActiveUserName), "MARIA");
  EXPECT_EQ(block.Text(Dll_TitleReport).size(), 255u);
  // The company's identity is whole in every launcher's block.
  EXPECT_EQ(block.Text(Dll_IdentFiscal1), "N.I.T.");
  EXPECT_EQ(block.Text(Dll_IdentFiscal2), "R.I.F.");
  EXPECT_EQ(block.Text(Dll_RIF), s.RIF);
  // Groups a launcher did not ask for stay as the library holds them.
  EXPECT_EQ(bytes[Dll_CONTABILIDADPATH], 0);
  EXPECT_EQ(bytes[Dll_Precios1], 0);
  fields.Accounting = true;
  fields.PriceNames = true;
  fields.TaxesPeriodAndCurrency = false;
  // The period date is set only now, between the two fills, so a length other than zero below
  // would mean the second fill wrote a group that was switched off.
  s.FechaInitPeriodo = "01/01/2026";
  FillCommonPart(block, s, fields);
  EXPECT_EQ(block.Text(Dll_CONTABILIDADPATH), "Contab\\");
  EXPECT_EQ(block.Text(Dll_Precios1), "Detal");
  EXPECT_EQ(bytes[Dll_InitPeriodo], 0);
  ResetSettings();
}

TEST(ReportDatesTest, TextsAreReadInTheActiveFormat) {
  // Dates are compared as Julian day numbers, which makes range checks plain integer comparisons.
  const auto day = [](int y, int m, int d) { return QDate(y, m, d).toJulianDay(); };
  struct Case {
    const char* text;
    const char* format;
    bool month_first;
    std::optional<int64_t> expected;
  } cases[] = {{"05/03/2026", "dd/mm/yyyy", false, day(2026, 3, 5)},
               {"5-3-26", "dd/mm/yyyy", false, day(2026, 3, 5)},
               {"03/05/2026", "mm/dd/yyyy", true, day(2026, 3, 5)},
               {"2026/03/05", "yyyy/mm/dd", false, day(2026, 3, 5)},
               {"31/02/2026", "dd/mm/yyyy", false, std::nullopt},
               {"ayer", "dd/mm/yyyy", false, std::nullopt},
               {"05/03", "dd/mm/yyyy", false, std::nullopt}};
  // The separator in the text need not match the format and a two-digit year is accepted: "5-3-26"
  // is 5 March 2026. An impossible day, a word or a missing year gives no value instead of a
  // guess.
  for (const Case& c : cases) EXPECT_EQ(ParseReportDate(c.text, c.format, c.month_first), c.expected) << c.text;

  std::vector<uint8_t> bytes(kSize, 0);
  TReportBlock block(bytes);
  block.SetText(Dll_ActualFormatoFecha, "dd/mm/yyyy");
  block.SetText(Dll_InitPeriodo, "01/01/2026");
  block.SetText(Dll_FinPeriodo, "31/12/2026");
  // Dll_FiltroDesde stays empty, so the start falls back to the period's first day, 01/01/2026.
  // The end has its own value, which wins over the period's 31/12/2026 and loses its surrounding
  // spaces.
  block.SetText(Dll_FiltroHasta, " 15/03/2026 ");
  std::string wrong;
  const auto dates = ReadReportDates(block, Dll_FiltroDesde, Dll_FiltroHasta, wrong);
  ASSERT_TRUE(dates);
  EXPECT_EQ(dates->DesdeText, "01/01/2026");
  EXPECT_EQ(dates->HastaText, "15/03/2026");
  // The last day belongs to the range; the day after does not.
  EXPECT_TRUE(InReportDays(*dates, day(2026, 3, 15)));
  EXPECT_FALSE(InReportDays(*dates, day(2026, 3, 16)));
}

TEST(ReportTableTest, NestedGroupsCloseInnermostFirstWithExactSums) {
  TReportTable table;
  table.Columns = {{"Doc", TReportColumnKind::Text, 8}, {"Monto", TReportColumnKind::Amount, 12},
                   {"%", TReportColumnKind::Percent, 6}};
  table.GroupLevels = {"Vendedor", "Día"};
  auto add = [&table](const char* seller, const char* day, const char* amount) {
    // Each row brings one key per group level, outermost first, and one cell per column. The
    // percent cell is always 50 so that any summing of it would show.
    table.AddRow({{seller, ""}, {day, ""}}, {{"F", {}}, {{}, Curr(amount)}, {{}, Curr("50")}});
  };
  add("V1", "01", "0.0001");
  add("V1", "01", "0.0002");
  add("V1", "02", "1.10");
  // The day is the same "02" as in the row before, but the seller changes, so the inner group must
  // still close and reopen.
  add("V2", "02", "3.30");
  std::vector<std::string> kinds;
  for (const TReportLine& line : ReportLines(table)) {
    switch (line.LineKind) {
      case TReportLine::Kind::GroupHeader: kinds.push_back("H" + std::to_string(line.Level)); break;
      case TReportLine::Kind::Detail: kinds.push_back("D"); break;
      case TReportLine::Kind::GroupFooter:
        // Footers are recorded as sum/rows/percent. For V1 the inner sums 0.0003 and 1.1 give
        // 1.1003 over 3 rows, and with V2's 3.3 the summary is 4.4003. Percent columns stay at 0.
        kinds.push_back("F" + std::to_string(line.Level) + "=" + line.Sums[1].ToPlainString() + "/" +
                        std::to_string(line.Count) + "/" + line.Sums[2].ToPlainString());
        break;
      case TReportLine::Kind::Summary: kinds.push_back("S=" + line.Sums[1].ToPlainString()); break;
    }
  }
  EXPECT_THAT(kinds, ::testing::ElementsAre("H0", "H1", "D", "D", "F1=0.0003/2/0", "H1", "D", "F1=1.1/1/0",
                                            "F0=1.1003/3/0", "H0", "H1", "D", "F1=3.3/1/0", "F0=3.3/1/0",
                                            "S=4.4003"));
  // A row with one key for two levels and no cells for three columns is refused.
  EXPECT_THROW(table.AddRow({{"V1", ""}}, {}), std::invalid_argument);
}

TEST(ReportFormatTest, NumbersUseTheProgramsSeparators) {
  ResetFormatSettings();
  FormatSettings().DecimalSeparator = ',';
  FormatSettings().ThousandSeparator = '.';
  EXPECT_EQ(FormatReportNumber(Curr("1234567.555"), 2), "1.234.567,56");
  EXPECT_EQ(FormatReportNumber(Curr("-1234.5"), 2), "-1.234,50");
  // With no decimals the separator goes too, and 999 is too short for a thousands mark.
  EXPECT_EQ(FormatReportNumber(Curr("999.4"), 0), "999");
  ResetFormatSettings();
}

TEST(ReportPageSetupTest, TheLaunchersFileComesFirstThenTheCommonOne) {
  kelvo_test::TempDir dir;
  ResetFormatSettings();
  FormatSettings().DecimalSeparator = ',';
  const std::string folder = dir.path() + "/";
  auto write = [&folder](const std::string& name, const std::string& text) {
    // Binary mode keeps the line ends as written, so both CRLF and LF files are covered. The
    // temporary stream closes at the end of the statement, before the file is read.
    std::ofstream(folder + name, std::ios::binary) << text;
  };
  // No file exists yet, so the built-in default font is returned.
  EXPECT_EQ(ReadReportPageSetup(folder, 5).FontName, "MS Serif");
  write("Margenes.qz", "0,5\r\n0,5\r\n0,5\r\n0,5\r\n8\r\nArial\r\n1\r\n");
  write("Margenes5.qz", "1\nancho\n0,75\n0,3\n7\nCourier New\n0\n");
  const TReportPageSetup own = ReadReportPageSetup(folder, 5);
  EXPECT_DOUBLE_EQ(own.TopMargin, 1);
  // The fallback is the built-in 0.25, not the 0.5 of Margenes.qz: a launcher's file replaces the
  // common one whole, with no merging line by line.
  EXPECT_DOUBLE_EQ(own.LeftMargin, 0.25);  // not a number: the default
  EXPECT_DOUBLE_EQ(own.RightMargin, 0.75);
  EXPECT_DOUBLE_EQ(own.FontSize, 7);
  EXPECT_EQ(own.FontName, "Courier New");
  EXPECT_FALSE(own.HideLogo);
  // There is no Margenes6.qz, so the common file answers.
  const TReportPageSetup common = ReadReportPageSetup(folder, 6);
  EXPECT_DOUBLE_EQ(common.BottomMargin, 0.5);
  EXPECT_EQ(common.FontName, "Arial");
  EXPECT_TRUE(common.HideLogo);

  std::vector<uint8_t> bytes(kSize, 0);
  TReportBlock block(bytes);
  const std::pair<const char*, int> numbers[] = {{"QZDLL01.DLL", 1}, {"qzdll03.dll", 5}, {"QZDLL04.DLL", 6},
                                                 {"QZDLL05.DLL", 7}, {"QZDLL06.DLL", 4}, {"QZDLL09.DLL", 8},
                                                 {"QZDLL10.DLL", 9}, {"QZDLL25.DLL", 0}};
  // Library names match regardless of case, as "qzdll03.dll" shows.
  for (const auto& [library, number] : numbers) EXPECT_EQ(MarginsFileNumber(library, 0, block), number) << library;
  EXPECT_EQ(MarginsFileNumber("QZDLL02.DLL", 0, block), 2);
  // For this library the report code matters too: 81 selects file 20 instead of 2.
  EXPECT_EQ(MarginsFileNumber("QZDLL02.DLL", 81, block), 20);
  block.SetFlag(Dll_SinExistencia, true);
  // The flag in the block moves this library from file 4, seen in the loop above, to file 3.
  EXPECT_EQ(MarginsFileNumber("QZDLL06.DLL", 0, block), 3);
  ResetFormatSettings();
}

}  // namespace
