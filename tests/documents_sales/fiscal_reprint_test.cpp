// A stored invoice or return as the fiscal printer's document again, worked
// out by hand at 2 amount decimals: the exchange factor applied once, the
// balance as payment entry 90, the return's origin, the detail lines, an
// exempt customer, and when the option is enabled.
#include <gtest/gtest.h>

#include "core/date_time.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "documents/sales/fiscal_reprint.h"
#include "fiscal/qz_printer_fiscal.h"
#include "tests/core/core_fixture.h"
#include "tests/documents_sales/fiscal_item_line.h"

namespace {

using fiscal_sale_test::Line;

// Holds one stored invoice, its station and the freight taxes, which the tests alter before
// building the entries again. The figures agree with one another: 200 less 20 is 180, freight 5
// makes 185, and 16 % of that (29.60) gives the net 214.60. Changing one amount in SetUp therefore
// breaks sums expected further down.
class FiscalReprintTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Settings().DecimalAllowMto = 2;
    station.Modelo = 7;
    station.ModoIva = "1";
    flete.Impuesto1 = true;
    flete.MtoIva1 = Curr("16");
    flete.MtoIva2 = Curr("8");
    // Factor 4: 2 × 100.00 at 16 %, 10 % discount; stored in the
    // transaction's currency.
    doc.Header.NumeroDocumento = "00000012";
    doc.Header.Total_FactorCambio = Curr("4");
    doc.Header.Total_Bruto = Curr("200");
    doc.Header.Total_Dcto1Porcent = Curr("10");
    doc.Header.Total_Dcto1Moneda = Curr("20");
    doc.Header.Total_FleteMoneda = Curr("5");
    doc.Header.Total_Neto = Curr("214.60");
    doc.Header.Total_PersonaContacto = "José Pérez";
    doc.Header.Total_RifCliente = "V-12345678";
    // Stored although no balance is open yet: the header is expected to carry 0 until
    // Total_SaldoOperacion is above zero.
    doc.Header.TotalF_Vencimiento = 46000;
    doc.Header.Total_DetalleComentario[0] = "Gracias";
    // The last argument becomes the line's RandomPosTran; serials with RandomTrans 11 belong to
    // this line.
    doc.Items.push_back(Line("P1", "Arroz", "2", "100", "16", 11));
  }
  static RegFormadePago Paid(int32_t kind, const char* amount) {
    RegFormadePago p;
    p.TipoPago = kind;
    p.Detalle = "Efectivo";
    p.MontoPago = Curr(amount);
    return p;
  }
  // Builds a new FiscalReprint on each call, so changes made to doc or station between two calls
  // take effect. The records are copied out in document order: header at 0, then the items, totals
  // last.
  std::vector<RegUnicoFiscal> Entries() {
    std::vector<RegUnicoFiscal> out;
    for (const auto& e : FiscalReprint(station, flete).Entries(doc)) out.push_back(e->RegistroFiscal);
    return out;
  }

  TFiscalStation station;
  TFleteFiscal flete;
  TDocumentoReimpreso doc;
};

TEST_F(FiscalReprintTest, TheFactorIsAppliedOnceToEveryAmount) {
  const auto e = Entries();
  ASSERT_EQ(e.size(), 3u);
  const RegUnicoFiscal& header = e[0];
  EXPECT_EQ(header.CharOperacion, 'F');
  EXPECT_EQ(header.PersonaContacto.str(), "José Pérez");
  EXPECT_EQ(header.RifCliente.str(), "V-12345678");
  EXPECT_EQ(header.FechaVencimiento, 0) << "nothing open";
  EXPECT_TRUE(header.NoCompDevolucion.str().empty());
  const RegUnicoFiscal& item = e[1];
  EXPECT_EQ(item.PrecioConDcto, Curr("400"));
  EXPECT_EQ(item.PrecioSinDcto, Curr("400"));
  EXPECT_EQ(item.Cantidad, Curr("2"));
  EXPECT_EQ(item.Iva1Producto, Curr("16"));
  const RegUnicoFiscal& totals = e[2];
  // A = 800.00 + tax 128.00 = 928.00; the discount is 10 % of it.
  EXPECT_EQ(totals.MontoDescuento, Curr("92.80"));
  EXPECT_EQ(totals.PorcentDescuento, Curr("10"));
  // Expected as the stored 20, not the 80 that the factor would give; the converted discount is in
  // MontoDescuento.
  EXPECT_EQ(totals.StringDescuento, Curr("20"));
  EXPECT_EQ(totals.MontoBrutoOperacion, Curr("800"));
  EXPECT_EQ(totals.MontoFlete, Curr("20")) << "freight converted too";
  EXPECT_EQ(totals.IvaFlete, Curr("16"));
  EXPECT_EQ(totals.TotalOperacion, Curr("858.40"));
  EXPECT_EQ(totals.PiePagina[0].str(), "Gracias");
  EXPECT_EQ(totals.DetalleDePago[0].MontoPago, Currency()) << "no payment, nothing open";
  // Model 13 takes the discount on the amounts without tax: 10 % of 800.00.
  station.Modelo = 13;
  EXPECT_EQ(Entries()[2].MontoDescuento, Curr("80"));
  // A stored factor of 0 counts as 1, never zeroing the receipt.
  doc.Header.Total_FactorCambio = Currency();
  EXPECT_EQ(Entries()[1].PrecioConDcto, Curr("100"));
}

// Payments stored in slots 0, 2 and 5 are packed into entries 0, 1 and 2, so the balance lands in
// entry 3. MontoCancelado includes it: 100 + 50 + 24.60 + 40 = 214.60, the net total.
TEST_F(FiscalReprintTest, TheOpenBalanceGoesAsEntryNinetyWhenThereIsRoom) {
  doc.Header.Total_FactorCambio = Curr("1");
  doc.Header.Total_SaldoOperacion = Curr("40");
  doc.Header.Total_RegistroCancelado[0] = Paid(0, "100");
  doc.Header.Total_RegistroCancelado[2] = Paid(3, "50");  // a gap: the next line is taken
  doc.Header.Total_RegistroCancelado[5] = Paid(1, "24.60");
  auto e = Entries();
  const RegUnicoFiscal& t = e.back();
  EXPECT_EQ(e[0].FechaVencimiento, 46000) << "a credit invoice carries its due date";
  EXPECT_EQ(t.DetalleDePago[0].MontoPago, Curr("100"));
  EXPECT_EQ(t.DetalleDePago[1].TipoPago, 3);
  EXPECT_EQ(t.DetalleDePago[1].Detalle.str(), "Efectivo");
  EXPECT_EQ(t.DetalleDePago[2].MontoPago, Curr("24.60"));
  EXPECT_EQ(t.DetalleDePago[3].TipoPago, 90);
  EXPECT_EQ(t.DetalleDePago[3].MontoPago, Curr("40"));
  EXPECT_EQ(t.MontoCancelado, Curr("214.60"));
  // Under a factor the balance is converted too.
  doc.Header.Total_FactorCambio = Curr("4");
  EXPECT_EQ(Entries().back().DetalleDePago[3].MontoPago, Curr("160"));
  // Ten paid lines: no entry 90.
  for (int i = 0; i < 10; ++i) doc.Header.Total_RegistroCancelado[static_cast<std::size_t>(i)] = Paid(0, "1");
  const RegUnicoFiscal full = Entries().back();
  EXPECT_EQ(full.DetalleDePago[9].TipoPago, 0);
  // The factor is still 4 here, yet ten lines of 1 add up to 10: paid lines are taken as stored,
  // while the balance was converted above. The open 40 is missing from the sum because no entry is
  // left for it.
  EXPECT_EQ(full.MontoCancelado, Curr("10"));
  // A return's balance is not a payment.
  doc.Tipo = 12;
  // Clearing the payments frees entry 0 while the balance of 40 stays open, so a zero there can
  // only come from the document being kind 12.
  doc.Header.Total_RegistroCancelado = AFormadePago();
  EXPECT_EQ(Entries().back().DetalleDePago[0].MontoPago, Currency());
}

// Kind 12 changes the operation letter to D in both the header and the totals, and puts the
// original invoice's number and date in the header.
TEST_F(FiscalReprintTest, AReturnCarriesItsInvoice) {
  doc.Tipo = 12;
  doc.DocumentoOrigen = "00000007";
  doc.FechaFactura = EncodeDate(2025, 3, 14);
  doc.DireccionDespacho = {"Av. Principal", "Local 3", "Caracas", "sobra"};
  const auto e = Entries();
  EXPECT_EQ(e[0].CharOperacion, 'D');
  EXPECT_EQ(e.back().CharOperacion, 'D');
  EXPECT_EQ(e[0].NoCompDevolucion.str(), "00000007");
  // Built with DateToStr so that the check follows the date format in force instead of a fixed
  // text.
  EXPECT_EQ(e[0].FechaCompDevolucion.str(), DateToStr(EncodeDate(2025, 3, 14)));
  EXPECT_EQ(e[0].DireccionLinea3.str(), "Caracas");
}

// The detail entries are read from index 1 to 20, while the memo is filled from index 0. With
// "Detalle 2" blanked, the rest moves up one place: entry 2 holds "Detalle 3" and entry 20 holds
// "Detalle 21", which leaves no entry for the serials.
TEST_F(FiscalReprintTest, TwentyDetailLinesAtMostAndAnExemptCustomer) {
  station.IncluirDetalleItem = true;
  station.IncluirSeriales = true;
  // A reference into doc.Items, so no item may be added to the vector while it is in use.
  RegItemsProducto& line = doc.Items[0];
  for (std::size_t i = 0; i < line.DetalleMemo.size(); ++i) line.DetalleMemo[i] = "Detalle " + std::to_string(i + 1);
  line.DetalleMemo[1] = "   ";  // a blank memo line is left out
  for (int i = 0; i < 4; ++i) {
    TNodosSeriales s;
    s.RandomTrans = 11;
    s.Data.Code = "SERIAL000" + std::to_string(i);
    doc.Seriales.push_back(s);
  }
  RegUnicoFiscal item = Entries()[1];
  EXPECT_EQ(item.DetalleDelItem[1].str(), "Detalle 1");
  EXPECT_EQ(item.DetalleDelItem[2].str(), "Detalle 3");
  EXPECT_EQ(item.DetalleDelItem[20].str(), "Detalle 21") << "20 memo lines fill the record";
  // Fewer memo lines: the serials follow them.
  for (std::size_t i = 3; i < line.DetalleMemo.size(); ++i) line.DetalleMemo[i] = "";
  item = Entries()[1];
  EXPECT_EQ(item.DetalleDelItem[3].str(), "S/N:SERIAL0000-SERIAL0001-");
  EXPECT_EQ(item.DetalleDelItem[4].str(), "SERIAL0002-SERIAL0003-");
  EXPECT_TRUE(item.DetalleDelItem[5].str().empty());

  // Exemption sets the item's rate to 0, and the discount base loses its tax: 10 % of 800.00 is
  // 80, against 92.80 for the same invoice when taxed.
  doc.Header.Total_Excento = true;
  TqzPrinterFiscal facade;
  FiscalReprint(station, flete).Fill(doc, facade);
  EXPECT_TRUE(facade.LocalClienteExento);
  ASSERT_EQ(facade.DataFiscal.size(), 3u);
  EXPECT_EQ(facade.DataFiscal[1].Objeto->RegistroFiscal.Iva1Producto, Currency());
  EXPECT_TRUE(facade.DataFiscal[0].Objeto->RegistroFiscal.ClienteExento);
  EXPECT_EQ(facade.DataFiscal[2].Objeto->RegistroFiscal.MontoDescuento, Curr("80")) << "10 % of 800.00 untaxed";
  // Called last, after the nodes have been read through DataFiscal.
  facade.DisposeNodosFiscales();
}

// Needs no fixture, since the rule depends on its five arguments alone. The option is enabled when
// the first flag and the processed flag are set, the kind is 11 or 12, and both ends of the range
// hold the same non-empty number; the disabled rows break one of these conditions each.
TEST(FiscalReprintOptionTest, EnabledForOneProcessedInvoiceOrReturn) {
  struct Case {
    bool posible;
    int32_t kind;
    bool procesada;
    const char *desde, *hasta;
    bool enabled;
  };
  const Case cases[] = {
      {true, 11, true, "00000012", "00000012", true},
      {true, 12, true, "00000003", "00000003", true},
      {true, 11, true, "00000012", "00000013", false},  // "Desde" ≠ "Hasta": back to "Normal"
      {true, 11, true, "", "", false},
      {true, 11, false, "00000012", "00000012", false},
      {true, 9, true, "00000012", "00000012", false},   // a quote is never a fiscal invoice
      {true, 13, true, "00000012", "00000012", false},
      {false, 11, true, "00000012", "00000012", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReimpresionFiscalHabilitada(c.posible, c.kind, c.procesada, c.desde, c.hasta), c.enabled)
        << c.kind << " " << c.desde << "-" << c.hasta;
}

}  // namespace
