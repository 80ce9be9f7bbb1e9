// The cash count over shift files written here record by record: the
// reader's handling of another program's file, the drawer table, the
// consolidation (Z), the summary lines, the fiscal ticket and the history.
#include "reports/cash_count.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "core/kelvo_library.h"
#include "core/path_mapper.h"
#include "core/pascal_format.h"
#include "core/record_bytes.h"
#include "engine/storage/byte_order.h"
#include "reports/cash_count_ticket.h"
#include "reports/shift_file.h"
#include "tests/reports/shift_builder.h"
#include "tests/support/temp_dir.h"

namespace cash_count_tests {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using shift_test::C;
using shift_test::Context;
using shift_test::TShiftBuilder;

// Takes the built bytes through TShiftFile::Read and then Load, so the drawer tests also depend on
// what the reader accepts. A test that needs a setting of its own, such as a station number,
// passes a changed context.
TCashCount Loaded(const TShiftBuilder& file, TCashCountContext context = Context()) {
  TCashCount count(std::move(context));
  count.Load(TShiftFile::Read(file.bytes, "SPTOTURNOCAJA01.CFG"));
  return count;
}

// Summary amounts go through this before they are compared, so the tests check the figure and not
// the blanks around it.
std::string T(const std::string& text) { return TrimI(text, false, '\0'); }

TEST(ShiftFileTest, ReadsCutsAndMovementsAndSkipsOtherKinds) {
  TShiftBuilder file;
  // The argument picks the payment entry that holds USD. Entry 7 is index 6, with empty entries
  // before it, so a reader that stopped at the first empty entry would miss it.
  file.ExampleCut(7);
  file.Record(2);
  file.Movement("-30", "Pago de flete");
  const TShiftContents contents = TShiftFile::Read(file.bytes, "A.CFG");
  ASSERT_EQ(contents.Records.size(), 2u);
  EXPECT_TRUE(contents.Warning.empty());
  EXPECT_EQ(contents.Records[0].Number, 0);
  // Number is the zero-based position in the file and counts skipped records too. The record of
  // kind 2 sits at position 1, so the movement keeps number 2 although it is the second one
  // returned.
  EXPECT_EQ(contents.Records[1].Number, 2);
  const RegTurnosVentas& cut = contents.Records[0].Data;
  EXPECT_EQ(cut.MachineUsersName, "María Pérez");
  EXPECT_EQ(cut.ArrayOtrosPagos[6].CodePago, "USD");  // entry 7, after empty ones
  EXPECT_TRUE(cut.ArrayOtrosPagos[2].CodePago.empty());
  EXPECT_EQ(cut.MontoApertura[1], C("10"));
  EXPECT_EQ(contents.Records[1].Data.DetalleVale[0], "Pago de flete");
}

TEST(ShiftFileTest, DamagedFilesAreRefusedWholeAndAPartialTailIsLeftOut) {
  {
    TShiftBuilder file;
    file.ExampleCut();
    // A hundred bytes after the last whole record are too few for another one. The reader keeps
    // the complete cut and reports the remainder in Warning without setting Refused.
    file.bytes.resize(file.bytes.size() + 100, 0);
    const TShiftContents contents = TShiftFile::Read(file.bytes, "A.CFG");
    EXPECT_FALSE(contents.Refused);
    EXPECT_EQ(contents.Records.size(), 1u);
    EXPECT_THAT(contents.Warning, HasSubstr("incompleto (100 bytes)"));
  }
  {
    TShiftBuilder file;
    file.ExampleCut();
    auto second = file.ExampleCut();
    // One amount that is not a number refuses the whole file: the first cut is valid but is
    // dropped as well, so no count is made from half a file. The message counts records from 1,
    // hence "registro 2" for the second.
    nuxtor::WriteDouble(second, 1272, std::numeric_limits<double>::quiet_NaN());
    const TShiftContents contents = TShiftFile::Read(file.bytes, "A.CFG");
    EXPECT_TRUE(contents.Refused);
    EXPECT_TRUE(contents.Records.empty());
    EXPECT_EQ(contents.Warning, "El archivo A.CFG está dañado en el registro 2: no se muestra ningún corte.");
  }
  {
    TShiftBuilder file;
    auto r = file.ExampleCut();
    // The length byte claims 255 characters, but only the five letters written after it come back.
    // The reader must limit the length and not run on into the bytes that follow.
    r[4336 + 1] = 255;  // CodePago's length byte
    for (int i = 0; i < 5; ++i) r[4336 + 2 + i] = 'A' + i;
    EXPECT_EQ(TShiftFile::Read(file.bytes, "A.CFG").Records[0].Data.ArrayOtrosPagos[0].CodePago, "ABCDE");
  }
}

TEST(CashCountTest, TheDrawerTableAddsOpeningEntriesMovementsAndChange) {
  TShiftBuilder file;
  file.ExampleCut();
  file.Movement("-30", "Pago de flete");
  const TCashCount count = Loaded(file);
  ASSERT_EQ(count.Cortes().size(), 1u);
  EXPECT_FALSE(count.CanConsolidate());
  const auto& a = count.ArrayCorte();
  // The first four columns add and the last, the change, subtracts: 100 + 50 + 0 + 500 - 5 = 645
  // in bolívares, and 10 + 0 + 0 + 20 - 1 = 29 in dollars.
  EXPECT_THAT(a[0], ElementsAre(C("100"), C("50"), C("0"), C("500"), C("5")));
  EXPECT_EQ(count.Total(0), C("645"));
  EXPECT_THAT(a[1], ElementsAre(C("10"), C("0"), C("0"), C("20"), C("1")));
  EXPECT_EQ(count.Total(1), C("29"));
  ASSERT_EQ(count.Manejo().size(), 1u);
  EXPECT_FALSE(count.Manejo()[0].Status);
  // Movements have a total of their own. The -30 is not taken from the drawer total, which stays
  // at 645.
  EXPECT_EQ(count.TotalManejo(0), C("-30"));
  EXPECT_EQ(count.TotalManejoText(0), "Total Bolívares.: " + Format("%14.2n", {C("-30")}));

  // Payments grouped by kind, then currency; change negated, one line per
  // currency it touches.
  std::vector<std::string> pagos;
  // Key starts with the kind of line (0 opening, 1 payment, 2 change) and ends with the currency
  // (0 bolívares, 1 dollars). Sorting by it gives the grouping expected below.
  for (const TNodoListaArqueo& p : count.FormaPagos()) pagos.push_back(p.Key() + " " + p.Titulo + " " + p.Valor.ToFixedString(2));
  EXPECT_THAT(pagos, ElementsAre("00 Monto Apertura 100.00", "01 Monto Apertura 10.00", "10 Efectivo 500.00",
                                 "11 Dólares en efectivo 20.00", "20 Cambio Efectivo -5.00",
                                 "21 Cambio Efectivo -1.00"));
}

TEST(CashCountTest, ConsolidationAddsEveryCutAndKeepsEveryCode) {
  TShiftBuilder file;
  // USD is in entry 2 of this cut and entry 5 of the next, so the consolidation has to match
  // payments by code. Adding entry to entry would leave USD twice.
  auto first = file.ExampleCut(2, "Turno 1");
  // The invoice ranges are 101 to 150 here and 151 to 180 in the second cut. The Z must run from
  // the start of the first to the end of the last, 101 to 180.
  nuxtor::WriteI32(first, 4192, 101);
  nuxtor::WriteI32(first, 4196, 150);
  file.Movement("-30", "Salida 1");
  auto second = file.ExampleCut(5, "Turno 2");
  nuxtor::WriteI32(second, 4192, 151);
  nuxtor::WriteI32(second, 4196, 180);
  // 30 other forms in each cut (no amount, still in use): 60 codes in all.
  for (int i = 0; i < 30; ++i) {
    TShiftBuilder::Payment(first, false, 10 + i, "F" + std::to_string(i), "0");
    TShiftBuilder::Payment(second, false, 10 + i, "G" + std::to_string(i), "0");
  }
  TCashCount count = Loaded(file);
  ASSERT_TRUE(count.CanConsolidate());
  count.Consolidate();
  EXPECT_TRUE(count.Consolidando());
  EXPECT_FALSE(count.CanConsolidate());
  // Both cuts hold the same amounts, so each total doubles: 2 × 645 = 1290 and 2 × 29 = 58.
  EXPECT_EQ(count.Total(0), C("1290"));
  EXPECT_EQ(count.Total(1), C("58"));
  const RegTurnosVentas& z = count.Transacciones();
  EXPECT_EQ(z.FacturaInicio, 101);
  EXPECT_EQ(z.FacturaFinal, 180);
  EXPECT_EQ(z.NameTurno, "Turno 2");
  int usd = 0, in_use = 0;
  for (const RegOtrosPagos& p : z.ArrayOtrosPagos) {
    if (p.CodePago.empty()) continue;
    ++in_use;
    if (p.CodePago == "USD") {
      ++usd;
      // Each cut brings 20 dollars worth 730 bolívares, so both the amount and its value in
      // bolívares are added up.
      EXPECT_EQ(p.MontoPago, C("40"));
      EXPECT_EQ(p.MontoPagoBolivares, C("1460"));
    }
  }
  EXPECT_EQ(usd, 1);
  // Thirty F codes, thirty G codes and the single merged USD. Codes with a zero amount count too,
  // so an entry is in use when it has a code, not when it has money.
  EXPECT_EQ(in_use, 61);
  EXPECT_EQ(count.Resumen()[0].Descripcion, "Z");
  EXPECT_EQ(count.Manejo().size(), 1u);  // every movement of the file
  // Showing a single cut ends the consolidation, and the first summary line goes back from Z to X.
  count.ShowCut(0);
  EXPECT_FALSE(count.Consolidando());
  EXPECT_EQ(count.Resumen()[0].Descripcion, "X");
}

TEST(CashCountTest, SummaryLines) {
  // An end date of 0 gives one date, while 46001, the day number of 10/12/2025, gives a range. The
  // product count prints whole numbers bare and others with two decimals, and zero drops the line.
  struct Case {
    double fecha_final;
    const char* productos;
    const char* fecha;
    const char* cantidad;  // empty: no line
  };
  for (const Case& c : {Case{0, "3", "09/12/25", "3"}, Case{46001, "2.5", "09/12/25 al 10/12/25", "2.50"},
                        Case{0, "0", "09/12/25", ""}}) {
    TShiftBuilder file;
    auto r = file.ExampleCut();
    nuxtor::WriteDouble(r, 1048, c.fecha_final);
    TShiftBuilder::Amount(r, 1352, c.productos);
    TCashCountContext context = Context();
    context.NoEstacion = 300;
    const TCashCount count = Loaded(file, context);
    // Indexing a map adds a missing title with an empty text. The checks for an absent line
    // therefore use count(), which adds nothing.
    std::map<std::string, std::string> lines;
    for (const TNodoListaArqueo& line : count.Resumen()) lines[line.Titulo] = line.Descripcion;
    EXPECT_EQ(count.Resumen()[0].Titulo + count.Resumen()[0].Descripcion, "Corte : X");
    EXPECT_EQ(lines["Estatus : "], "Activo");
    EXPECT_EQ(lines["No.Estación:"], "300");
    EXPECT_EQ(lines["Fecha   :"], c.fecha);
    EXPECT_EQ(lines.count("Serial Equipo  :"), 0u);
    if (*c.cantidad) {
      EXPECT_EQ(T(lines["Cantidad Productos : "]), c.cantidad);
    } else {
      EXPECT_EQ(lines.count("Cantidad Productos : "), 0u);
    }
    EXPECT_EQ(T(lines["Ventas Brutas :"]), "500.00");
  }
}

TEST(CashCountTest, AChangeKindThatIsNoNumberIsNamedAsWritten) {
  TShiftBuilder file;
  auto r = file.ExampleCut();
  // "X1" cannot be read as a number, so there is no kind to look up and the code itself goes into
  // the title. The 2 given as change comes out as -2, like other change.
  TShiftBuilder::Payment(r, true, 2, "X1", "0", "2", "0", 0);
  const TCashCount count = Loaded(file);
  bool found = false;
  for (const TNodoListaArqueo& p : count.FormaPagos()) found |= p.Titulo == "Cambio X1" && p.Valor == C("-2");
  EXPECT_TRUE(found);
}

// Stands in for the printer: it keeps the texts in order and counts openings and closings. With
// fail_at set to n, the call after n stored lines throws before storing its text; -1 matches no
// size, so nothing fails.
class TRecordingDocument : public INonFiscalDocument {
 public:
  std::vector<std::string> lines;
  int opened = 0, closed = 0;
  int fail_at = -1;
  void Abrir() override { ++opened; }
  void Texto(int comando, const std::string& texto, int valor) override {
    // 73 is the command the test hands to TCashCountTicket::Lines, and it has to reach the printer
    // unchanged with every line.
    EXPECT_EQ(comando, 73);
    EXPECT_EQ(valor, 241);
    if (static_cast<int>(lines.size()) == fail_at) throw std::runtime_error("impresora apagada");
    lines.push_back(texto);
  }
  void Cerrar() override { ++closed; }
};

TEST(CashCountTicketTest, PrintsSummaryPaymentsMovementsAndCurrencySummariesAndAlwaysCloses) {
  TShiftBuilder file;
  file.ExampleCut();
  file.Movement("-30", "Pago de flete");
  const TCashCount count = Loaded(file);
  const auto lines = TCashCountTicket::Lines(count, 73);
  TRecordingDocument printer;
  TCashCountTicket::Print(printer, lines);
  EXPECT_EQ(printer.opened, 1);
  EXPECT_EQ(printer.closed, 1);
  // Gives the position of the first line equal to the text, or lines.size() when there is none.
  // Comparing two positions checks the order of the sections without fixing the whole ticket.
  const auto at = [&](const std::string& text) {
    return std::find(printer.lines.begin(), printer.lines.end(), text) - printer.lines.begin();
  };
  EXPECT_EQ(printer.lines[0], "Corte : X");
  EXPECT_LT(at("Corte : X"), at("Detalle de Pagos"));
  EXPECT_EQ(printer.lines[at("Detalle de Pagos") + 1], "----------------");
  EXPECT_LT(at("Detalle de Pagos"), at("Efectivo,Bs:500.00"));
  EXPECT_LT(at("Dólares en efectivo,$:20.00"), at("Manejo de Caja"));
  // The heading is followed by one more line before the first movement, hence + 2. The movement's
  // description then takes a line of its own.
  EXPECT_EQ(printer.lines[at("Manejo de Caja") + 2], "Salida  Bs:-30.00");
  EXPECT_EQ(printer.lines[at("Manejo de Caja") + 3], "Pago de flete");
  EXPECT_LT(at("Manejo de Caja"), at("RESUMEN Bolívares."));
  EXPECT_EQ(printer.lines[at("RESUMEN Bolívares.") + 2], "Apertura:100.00");
  EXPECT_LT(at("RESUMEN Bolívares."), at("Totales :645.00"));
  EXPECT_LT(at("Totales :645.00"), at("RESUMEN Dólares"));
  EXPECT_EQ(printer.lines.back(), "Totales :29.00");
  EXPECT_EQ(std::string(printer.lines[at("RESUMEN Dólares") - 1]), "");

  TRecordingDocument failing;
  // Two lines are stored and the third throws. Print must let the exception through and still
  // close the document, or the printer would be left with it open.
  failing.fail_at = 2;
  EXPECT_THROW(TCashCountTicket::Print(failing, lines), std::runtime_error);
  EXPECT_EQ(failing.closed, 1);
  EXPECT_EQ(failing.lines.size(), 2u);
}

TEST(CashCountTest, HistoryShiftsNewestFirst) {
  kelvo_test::TempDir dir;
  ResetPathMapper();
  // The path mapper is shared by the whole program, so the test points it at its own folder and
  // resets it right after the listing, before an ASSERT can end the test early.
  PathMapper().SetBaseDirectory(dir.path());
  std::filesystem::create_directories(dir.path() + "/QZHistoria");
  for (const char* name : {"SPTO202512081830.CFG", "SPTO202512091200.cfg", "nota.txt", "X.CFG"}) {
    // The content is not a shift file at all: listing goes by name alone. The extension matches in
    // either case, and X.CFG is left out because its name carries no stamp.
    std::ofstream(dir.path() + "/QZHistoria/" + name) << "x";
  }
  const auto shifts = ListHistoryShifts();
  ResetPathMapper();
  ASSERT_EQ(shifts.size(), 2u);
  EXPECT_EQ(shifts[0].FileName, "SPTO202512091200.cfg");
  // The stamp 202512091200 is split into its date and the time 1200, with a hundred blanks between
  // them.
  EXPECT_EQ(shifts[0].Text(), "09/12/2025" + std::string(100, ' ') + "1200");
  EXPECT_EQ(shifts[1].Stamp, "202512081830");
}

}  // namespace cash_count_tests
