// The annulment run without a display: the statistics it takes out (a table
// of cases worked out by hand, then the stored running row), the copy in
// the annulment folder, and the one transaction: a failure inside it leaves
// the document and its copy as before, a copy a kill left invisible is
// settled when the window opens again.
#include "closing/anulacion_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "closing/anulacion_copia.h"
#include "closing/anulacion_estadisticas.h"
#include "core/statistics_record.h"
#include "tests/closing/anulacion_fixture.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// The list of changes may name one slot more than once, so its values are added up. A slot that is
// not in the list gives 0: an expected 0 passes both when the slot is written with 0 and when it
// is left alone.
double SlotOf(const std::vector<std::pair<int, double>>& changes, int slot) {
  double sum = 0;
  for (const auto& [k, v] : changes)
    if (k == slot) sum += v;
  return sum;
}

// ---- Statistics deltas (no tables touched: the slot tables alone).

TEST(AnulacionEstadisticasTest, SlotTablesByTypeAndSide) {
  // Neither table is opened in this test. They are there because the constructor takes them; the
  // figures come from the header filled in for each case.
  TNUXTORTable none_fixed, none_cards;
  struct Case {
    const char* name;
    int lado;
    // neto is the total with tax, so 116 with a tax of 16 leaves the base of 100 that the slots
    // show.
    double neto, impuesto, saldo, factor;
    int moneda_pago;
    char type;
    std::map<int, double> expected;  // slot: value (others not checked)
  };
  // The factor multiplies amounts, not counts: at 4.5 slot 1 is −100 × 4.5 = −450 and slot 4 is
  // −16 × 4.5 = −72, while slot 0 stays at −1. On a return slot 4 goes up by 16, the opposite sign
  // of the invoice's −16. The currency row lists no slots; what it checks is LocalFactor at the
  // end of the loop.
  const std::vector<Case> cases = {
      {"cash invoice, customer", 0, 116, 16, 0, 1, 1, '9', {{0, -1}, {1, -100}, {2, 0}, {3, -100}, {4, -16}}},
      {"credit invoice, customer", 0, 116, 16, 116, 1, 1, '9', {{1, 0}, {2, -100}, {11, 0}}},
      {"sales return, customer", 1, 116, 16, 0, 1, 1, '9',
       {{8, -1}, {9, -100}, {4, 16}, {10, 100}, {11, 1}, {12, 116}}},
      {"factor 4.5, customer", 0, 116, 16, 0, 4.5, 1, '9', {{0, -1}, {1, -450}, {4, -72}}},
      {"factor 4.5, currency", 0, 116, 16, 0, 4.5, 1, '4', {}},
      {"purchase, supplier", 2, 116, 16, 0, 1, 1, 'A', {{0, -1}, {1, -100}, {10, -1}, {11, -116}}},
      {"purchase return, supplier", 3, 116, 16, 0, 1, 1, 'A', {{8, -1}, {9, -100}, {4, 16}, {11, 116}}},
      {"zone on a return", 1, 116, 16, 0, 1, 1, '2', {{0, 100}, {2, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAnulacionEstadisticas e(none_fixed, none_cards, true);
    // A new object and a new header for each case keep the amounts of one row out of the next.
    TAnulacionEncabezado h;
    h.Lado = c.lado;
    h.TotalNeto = c.neto;
    h.Impuesto1Monto = c.impuesto;
    h.SaldoOperacion = c.saldo;
    h.FactorCambio = c.factor;
    h.Moneda = 1;
    // Both currencies are 1 in the whole table, so a payment in another currency plays no part
    // here; the next test covers it.
    h.MonedaPago = c.moneda_pago;
    e.SetEncabezado(h);
    // The amounts are cleared and filled from the header before the factors are set for the row
    // type. Slots combines the two, so it is asked last.
    e.CleanMontos();
    e.InitMontos();
    e.InitFactores(c.type);
    // The case is picked by the text of its name: whoever renames the row must change this string
    // too, or the two checks stop running. The open balance is 116 but the base only 100, so
    // credit takes 100 and cash is left with 100 − 100 = 0.
    if (std::string(c.name) == "credit invoice, customer") {
      EXPECT_DOUBLE_EQ(e.TotCredito, 100);  // the balance capped at the base
      EXPECT_DOUBLE_EQ(e.TotContado, 0);
    }
    const auto changes = e.Slots(0, c.type);
    for (const auto& [slot, value] : c.expected) EXPECT_DOUBLE_EQ(SlotOf(changes, slot), value) << "slot " << slot;
    if (c.type == '4') {
      EXPECT_DOUBLE_EQ(e.LocalFactor, 1);  // currency statistics at factor 1
    }
  }
}

// One object goes through three calculations in turn: a seller's line, the withholding of a
// payment, and a sales line. Each sets its own amounts and, where it reads slots, its own factors
// for the type first; a calculation put between them has to do the same.
TEST(AnulacionEstadisticasTest, LineSellerAndWithholdingFactors) {
  TNUXTORTable none_fixed, none_cards;
  TAnulacionEstadisticas e(none_fixed, none_cards, true);
  TAnulacionEncabezado h;
  h.Lado = 0;
  h.Descuento1Porcent = 10;
  h.Descuento2Porcent = 5;
  h.FactorCambio = 4.5;
  h.Moneda = 2;
  h.MonedaPago = 1;  // paid in another currency: withholding at factor 1
  h.Pagos[0].TipoPago = 4;
  h.Pagos[0].MontoPago = Curr("12");
  e.SetEncabezado(h);
  // The seller's slot 1: the unit price after both discounts, whatever the
  // quantity: 50 − 5 = 45, − 5 % = 42.75, × 4.5.
  TAnulacionLinea line;
  // The quantity is 3 so that a seller amount multiplied by it would show: −577.125 instead of the
  // expected −192.375.
  line.Cantidad = 3;
  line.PrecioConDescuento = 50;
  e.InicializarVendedores(line);
  e.InitFactores('5');
  EXPECT_DOUBLE_EQ(SlotOf(e.Slots(0, '5'), 1), -42.75 * 4.5);
  // The object still holds the seller line's amounts, so they are cleared and the header's loaded
  // before the customer type is tried.
  e.CleanMontos();
  e.InitMontos();
  e.InitFactores('9');
  EXPECT_DOUBLE_EQ(e.FactorRetencion, 1);
  // The payment of 12 goes out as it is. At the document's own factor it would have been −12 × 4.5
  // = −54.
  EXPECT_DOUBLE_EQ(SlotOf(e.Slots(0, '9'), 17), -12);
  // A sales line: units 3 × 12 per box.
  line.UndDescarga = 12;
  e.InicializarEstadisticas(line);
  // After a sales line these two totals hold units and amount rather than cash and credit: 3 × 12
  // = 36 units, and 3 × 50 = 150. The header's discounts are not taken off here; with them the
  // amount would be 3 × 42.75 = 128.25.
  EXPECT_DOUBLE_EQ(e.TotContado, 36);
  EXPECT_DOUBLE_EQ(e.TotCredito, 150);
}

// ---- On the tables.

class AnulacionRunTest : public AnulacionTest {
 protected:
  // The running-row slot k of (type, code) as stored.
  double Stored(const std::string& type, const std::string& code, int slot) {
    // Reads through a table of its own, so the value comes from what was posted and not from the
    // run's objects.
    TNUXTORTable fixed;
    modules->SistemaFiles.Openfiles(fixed, "SFixed" + Settings().EXTDATOS, DataFolder(),
                                    &modules->SistemaFiles.qzDataBaseI, true);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that answers a double.
    EXPECT_TRUE(fixed.FindKey({Variant(type), Variant(code)}));
    const std::vector<uint8_t> bytes = fixed.FieldByName("FX_ESTADISTICA")->AsBytes();
    fixed.Close();
    EXPECT_EQ(bytes.size(), TStatisticsRecord::kSize);
    double value = 0;
    // The running row starts at byte 2688 with 8 bytes a slot: slot 2 lies at 2704 to 2711 and
    // needs at least 2712 bytes. A shorter blob answers 0 after the size check above has already
    // failed the test. memcpy reads the double without asking for an aligned address.
    if (bytes.size() >= static_cast<std::size_t>(2688 + 8 * (slot + 1))) std::memcpy(&value, bytes.data() + 2688 + 8 * slot, 8);
    return value;
  }
};

// The same kind of deltas as in the slot table, now followed to the stored rows. The expected
// values are the bare deltas, which holds only while these slots of the demo company start at
// zero.
TEST_F(AnulacionRunTest, StatisticsWrittenToTheRunningRowAndCardWithholding) {
  {
    TNUXTORTable cards;
    modules->SistemaFiles.Openfiles(cards, "Starjetas" + Settings().EXTDATOS, DataFolder(),
                                    &modules->SistemaFiles.qzDataBaseI, true);
    ASSERT_TRUE(cards.FindKey({Variant(1)}));
    cards.Edit();
    // The card withholds 2 %: on the payment of 1000 below that makes 20, the value expected in
    // slot 2 of the card's row.
    cards.FieldByName("FTJ_RETENCION")->SetAsCurrency(Curr("2"));
    cards.Post();
    cards.Close();
  }
  TDoc doc;
  const int32_t row = AddDocument(doc);
  TAnulacionRun run(*modules);
  ASSERT_TRUE(run.CheckDocumento("", row));
  // FromTable reads the record the header table stands on, so the row has to be found first.
  ASSERT_TRUE(run.Header().FindKey({Variant(row)}));
  TAnulacionEncabezado h = TAnulacionEncabezado::FromTable(run.Header(), 0);
  // The card payment is put into the header in memory only. It reaches the statistics through
  // SetEncabezado, which must therefore come before the two updates; the stored document keeps its
  // own payments.
  h.Pagos[0].TipoPago = 3;
  h.Pagos[0].BancoTarjeta = "1";
  h.Pagos[0].MontoPago = Curr("1000");
  run.Estadisticas().SetEncabezado(h);
  run.Estadisticas().AnularEstadisticas(0, true, '9', "C0001");
  run.Estadisticas().UpdateEstadisticasTarjeta();
  EXPECT_DOUBLE_EQ(Stored("9", "C0001", 0), -1);
  EXPECT_DOUBLE_EQ(Stored("9", "C0001", 1), -100);
  // The card row loses one operation, the 1000 paid, and the withholding of 1000 × 2 % = 20.
  EXPECT_DOUBLE_EQ(Stored("C", "1", 0), -1);
  EXPECT_DOUBLE_EQ(Stored("C", "1", 1), -1000);
  EXPECT_DOUBLE_EQ(Stored("C", "1", 2), -20);
}

// Repeats the steps of the test above, which are known to change both rows, with the setting on.
// Unchanged rows are then due to the setting and not to a document without effect.
TEST_F(AnulacionRunTest, NoStatisticsWhenTheSettingSaysSo) {
  {
    TNUXTORTable sistema;
    modules->SistemaFiles.Openfiles(sistema, "SSistema" + Settings().EXTDATOS, DataFolder(),
                                    &modules->SistemaFiles.qzDataBaseI, true);
    // The company's settings are in the first row; rows for series come after it.
    sistema.First();
    sistema.Edit();
    sistema.FieldByName("NO_USEESTADISTICAS")->SetAsBoolean(true);
    sistema.Post();
    sistema.Close();
  }
  // The running rows' statistics as stored, whole.
  const auto blob = [this](const char* type, const char* code) {
    TNUXTORTable fixed;
    modules->SistemaFiles.Openfiles(fixed, "SFixed" + Settings().EXTDATOS, DataFolder(),
                                    &modules->SistemaFiles.qzDataBaseI, true);
    EXPECT_TRUE(fixed.FindKey({Variant(type), Variant(code)})) << type << code;
    const std::vector<uint8_t> bytes = fixed.FieldByName("FX_ESTADISTICA")->AsBytes();
    fixed.Close();
    return bytes;
  };
  // Taken before the run is built. The whole blob is compared, so a change outside the running row
  // would show as well.
  const std::vector<uint8_t> customer = blob("9", "C0001"), card = blob("C", "1");
  TDoc doc;
  const int32_t row = AddDocument(doc);
  TAnulacionRun run(*modules);
  ASSERT_TRUE(run.CheckDocumento("", row));
  ASSERT_TRUE(run.Header().FindKey({Variant(row)}));
  TAnulacionEncabezado h = TAnulacionEncabezado::FromTable(run.Header(), 0);
  h.Pagos[0].TipoPago = 3;
  h.Pagos[0].BancoTarjeta = "1";
  h.Pagos[0].MontoPago = Curr("1000");
  run.Estadisticas().SetEncabezado(h);
  run.Estadisticas().AnularEstadisticas(0, true, '9', "C0001");
  run.Estadisticas().UpdateEstadisticasTarjeta();
  EXPECT_EQ(blob("9", "C0001"), customer);
  EXPECT_EQ(blob("C", "1"), card);
}

// A sale and a purchase with the same number are annulled by one run, and their copies are then
// read back field by field. The number alone does not tell them apart: the run needs the right
// side before each search, and the copies are sorted by FTI_TIPO.
TEST_F(AnulacionRunTest, CopyKeepsBlobsWholeVisibleLinesTheirSerialsAndTheKind) {
  // This date is expected at the end of the contact name in the copy.
  Settings().FechaSistema = "05/03/2021";
  TDoc doc;
  doc.Lines = {TDocLine{.Serial = 7}, TDocLine{.Visible = false, .Serial = 8}};
  const int32_t row = AddDocument(doc);
  // A 40,000-byte memo and an import sheet.
  ASSERT_TRUE(header.FindKey({Variant(row)}));
  header.Edit();
  const std::string memo(40000, 'm');
  header.FieldByName("FTI_DETALLE")->SetAsString(memo);
  std::vector<uint8_t> sheet(544);
  // The bytes run from 0 to 255 and start again, beginning with a zero. A copy that handled the
  // sheet as text would stop at the first byte.
  for (std::size_t i = 0; i < sheet.size(); ++i) sheet[i] = static_cast<uint8_t>(i);
  header.FieldByName("FTI_EXISTEPLANILLAIMPORTACION")->SetAsBoolean(true);
  header.FieldByName("FTI_PLANILLAIMPORTACION")->SetAsBytes(sheet);
  header.Post();
  for (int32_t set : {7, 8}) {
    serials.Append();
    serials.FieldByName("FS_TIPO")->SetAsInteger(1);
    serials.FieldByName("FS_CODIGOP")->SetAsString("P0001");
    serials.FieldByName("FS_SERIAL")->SetAsString("S" + std::to_string(set));
    // FS_RANDOMITEM ties the serial to the line with that serial number, and
    // FS_OPERACIONAUTOINCREMENT ties it to the document; the copy needs both links.
    serials.FieldByName("FS_RANDOMITEM")->SetAsInteger(set);
    serials.FieldByName("FS_OPERACIONAUTOINCREMENT")->SetAsInteger(row);
    serials.Post();
  }
  TDoc purchase;
  purchase.Lado = 2;
  purchase.Responsable = "PR001";
  const int32_t purchase_row = AddDocument(purchase);  // the same number, another kind

  TStandInRun run(*modules);
  ASSERT_TRUE(run.CheckDocumento("00000045", 0));
  EXPECT_EQ(run.Ubicado()->Key, row);
  TAnulacionResultado result = run.AnularTransaccion("Precio errado\nSegunda línea");
  EXPECT_EQ(result.Fin, TAnulacionFin::Anulado);
  EXPECT_EQ(result.Mensaje, "Proceso concluido con éxito.");
  // Without the change of side the same number would find the sale again, which is already
  // annulled.
  run.SetLado(2);
  ASSERT_TRUE(run.CheckDocumento("00000045", 0));
  EXPECT_EQ(run.Ubicado()->Key, purchase_row);
  EXPECT_EQ(run.AnularTransaccion("Otra").Fin, TAnulacionFin::Anulado);

  TAnulacionCopia& copy = run.Copia();
  TNUXTORTable& h = copy.Encabezados();
  h.Refresh();
  // Kind to the copy's own key. If both copies were stored under one kind, the second would
  // replace the first in the map and the size would be 1.
  std::map<int, int32_t> by_kind;
  for (h.First(); !h.Eof(); h.Next()) {
    EXPECT_TRUE(h.FieldByName("FTI_VISIBLE")->AsBoolean());
    EXPECT_EQ(h.FieldByName("FTI_DOCUMENTO")->AsString(), "00000045");
    by_kind[h.FieldByName("FTI_TIPO")->AsInteger()] = h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  }
  ASSERT_EQ(by_kind.size(), 2u);
  ASSERT_TRUE(h.FindKey({Variant(by_kind[_Ventas])}));
  EXPECT_EQ(h.FieldByName("FTI_PERSONACONTACTO")->AsString(), "CLIENTE MOSTRADOR 05/03/2021");
  EXPECT_EQ(h.FieldByName("FTI_DETALLE")->AsString(), memo);
  EXPECT_EQ(h.FieldByName("FTI_PLANILLAIMPORTACION")->AsBytes(), sheet);
  EXPECT_EQ(h.FieldByName("FTI_DETALLECOMENTARIO")->AsString(), "Precio errado\nSegunda línea");
  EXPECT_EQ(h.FieldByName("FTI_RIFCLIENTE")->AsString(), "V-12345678");
  const int32_t copy_key = by_kind[_Ventas];
  std::vector<int32_t> lines;
  TNUXTORTable& d = copy.Detalle();
  d.Refresh();
  // The purchase's lines are in the same table, so only those pointing to the sale's copy are
  // gathered.
  for (d.First(); !d.Eof(); d.Next())
    if (d.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger() == copy_key)
      lines.push_back(d.FieldByName("FDI_SERIALNUMBER")->AsInteger());
  EXPECT_EQ(lines, std::vector<int32_t>{7});  // the invisible line is not copied
  std::vector<std::string> copied;
  TNUXTORTable& s = copy.Seriales();
  s.Refresh();
  for (s.First(); !s.Eof(); s.Next()) {
    // No filter is needed here: the serials above were added to the sale alone, so each copied one
    // must point to the copy's key and not to the live row.
    EXPECT_EQ(s.FieldByName("FS_OPERACIONAUTOINCREMENT")->AsInteger(), copy_key);
    copied.push_back(s.FieldByName("FS_SERIAL")->AsString());
  }
  EXPECT_EQ(copied, std::vector<std::string>{"S7"});
  // The live header keeps its sheet; annulling it again is refused.
  ASSERT_TRUE(header.FindKey({Variant(row)}));
  EXPECT_EQ(header.FieldByName("FTI_PLANILLAIMPORTACION")->AsBytes(), sheet);
  // Back to sales. An annulled document can still be found; the refusal comes from
  // AnularTransaccion and not from the search.
  run.SetLado(0);
  ASSERT_TRUE(run.CheckDocumento("", row));
  EXPECT_EQ(run.AnularTransaccion("Otra vez").Mensaje, kNoAnulable);
}

TEST_F(AnulacionRunTest, FailureInsideTheTransactionLeavesDocumentAndCopyAsBefore) {
  TDoc doc;
  const int32_t row = AddDocument(doc);
  // Taken before the run exists, so anything left over from the failed attempt counts as a
  // difference, the copy included.
  const auto before = Snapshot();
  {
    TStandInRun run(*modules);
    // Inside is called within the transaction, after work has begun. The exception has to reach
    // the caller, which is why the result is not looked at here.
    run.Inside = [] { throw std::runtime_error("fallo simulado"); };
    ASSERT_TRUE(run.CheckDocumento("", row));
    // The first run ends with this block, so the comparison below sees the tables after it has let
    // go of them.
    EXPECT_THROW(run.AnularTransaccion("Motivo"), std::runtime_error);
  }
  EXPECT_EQ(Snapshot(), before) << kelvo_test::DescribeDifference(Snapshot(), before);
  // A second attempt annuls once.
  TStandInRun run(*modules);
  ASSERT_TRUE(run.CheckDocumento("", row));
  EXPECT_EQ(run.AnularTransaccion("Motivo").Fin, TAnulacionFin::Anulado);
  ASSERT_TRUE(run.CheckDocumento("", row));
  // The third attempt is turned down, which shows that the second really annulled the document and
  // did not merely report it.
  EXPECT_EQ(run.AnularTransaccion("Motivo").Fin, TAnulacionFin::Rechazado);
}

TEST_F(AnulacionRunTest, ChangeSinceTheChecksIsRefusedUnderLock) {
  TDoc doc;
  doc.Saldo = "116";
  const int32_t row = AddDocument(doc);
  AddEntry(doc, row, "116");
  TStandInRun run(*modules);
  ASSERT_TRUE(run.CheckDocumento("", row));
  // The check passes now, with the whole 116 open. The refusal further down can then only come
  // from the check that is made again during the annulment.
  ASSERT_TRUE(run.PuedeAnularOperacion());
  // Another station pays part of it after the window's checks, while the
  // copy is written.
  const auto before = Snapshot();
  // The copy's header may be posted more than once; the flag lets the payment be made a single
  // time.
  bool paid = false;
  run.Copia().Encabezados().BeforePost = [&](nuxtor::TDataSet&) {
    if (paid) return;
    paid = true;
    cxc.Refresh();
    // The index stays chosen after the callback, and the search at the end of the test depends on
    // it.
    cxc.SetIndexName("FCC_KEYNUMERO2");
    ASSERT_TRUE(cxc.FindKey({Variant("C0001"), Variant(std::to_string(row))}));
    cxc.Edit();
    cxc.FieldByName("FCC_SALDODOCUMENTO")->SetAsCurrency(Curr("50"));
    cxc.Post();
  };
  EXPECT_EQ(run.AnularTransaccion("Motivo").Mensaje, kNoAnulable);
  // The handler holds references to local variables, among them paid, which is destroyed before
  // run. It must be taken off before the test ends.
  run.Copia().Encabezados().BeforePost = nullptr;
  // Shows that the payment did happen; without it a refusal for some other reason would pass
  // unnoticed.
  EXPECT_TRUE(paid);
  auto after = Snapshot();
  // Only the document tables and the copy are compared. Receivables differ on purpose, because the
  // other station's payment changed them.
  for (const char* same : {"SOperacionInv", "SDetalleVenta", "Anulaciones/SOperacionInv", "Anulaciones/SDetalleInv"})
    EXPECT_EQ(after[same], before.at(same)) << same;
  cxc.Refresh();
  ASSERT_TRUE(cxc.FindKey({Variant("C0001"), Variant(std::to_string(row))}));
  EXPECT_EQ(cxc.FieldByName("FCC_SALDODOCUMENTO")->AsCurrency(), Curr("50"));  // the payment stays
}

TEST_F(AnulacionRunTest, InvisibleCopyIsSettledWhenTheWindowOpens) {
  TDoc doc;
  const int32_t row = AddDocument(doc);
  TDoc other = doc;
  other.Numero = "00000046";
  const int32_t other_row = AddDocument(other);
  int32_t kept = 0, dropped = 0;
  {
    // Two copies as a kill between the copy and the commit leaves them: one
    // whose document was annulled after all, one whose was not.
    TAnulacionRun run(*modules);
    ASSERT_TRUE(run.Header().FindKey({Variant(row)}));
    // Respaldar alone writes the copy, still invisible, and answers its key. Nothing makes it
    // visible here, just as when the program stops before the commit.
    kept = run.Copia().Respaldar(run.Header(), run.Items(), serials, parts, "Motivo", "15/03/2026");
    ASSERT_TRUE(run.Header().FindKey({Variant(other_row)}));
    dropped = run.Copia().Respaldar(run.Header(), run.Items(), serials, parts, "Motivo", "15/03/2026");
  }
  ASSERT_TRUE(header.FindKey({Variant(row)}));
  header.Edit();
  // This contact text is what marks the live document as annulled. Only the first document gets
  // it, so the first copy is to be kept and the second removed.
  header.FieldByName("FTI_PERSONACONTACTO")->SetAsString(kContactoAnulado);
  header.Post();
  // Building the run is what settles the copies. It has to be a second object, since the first was
  // built before they existed.
  TAnulacionRun run(*modules);
  TNUXTORTable& h = run.Copia().Encabezados();
  h.Refresh();
  ASSERT_TRUE(h.FindKey({Variant(kept)}));
  EXPECT_TRUE(h.FieldByName("FTI_VISIBLE")->AsBoolean());
  EXPECT_FALSE(h.FindKey({Variant(dropped)}));
  TNUXTORTable& d = run.Copia().Detalle();
  d.Refresh();
  // The lines must go with their header, or they would stay behind pointing to a key that no
  // longer exists.
  for (d.First(); !d.Eof(); d.Next()) EXPECT_NE(d.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger(), dropped);
}

// Sides 0 and 1 are padded with zeros to the width, and a longer number keeps its last digits:
// 123456789 at width 8 becomes 23456789. Side 2 goes through as typed.
TEST(AnulacionRunStatic, FillCerosOnSalesOnly) {
  EXPECT_EQ(TAnulacionRun::FillCeros(0, "45", 8), "00000045");
  EXPECT_EQ(TAnulacionRun::FillCeros(1, "123456789", 8), "23456789");
  EXPECT_EQ(TAnulacionRun::FillCeros(2, "45", 8), "45");
  EXPECT_EQ(TAnulacionRun::FillCeros(0, "100", 10), "0000000100");
}

}  // namespace
