// The tax-rate, price and payment-form mappers of the facade, family by
// family, and the Bematech rate table read from the printer once.
#include "tests/fiscal/receipt_fixture.h"

namespace fiscal_test {
namespace {

// Checks that the facade turns tax fields, prices and payment forms into the codes each printer
// family expects. Tests without a printer fill the line and totals records, copy them into a
// facade with Prepare and compare the mappers' answers with a table row. The station record is a
// global that is replaced when a facade is built, so the model and other station fields are set
// after construction, or they would be lost. The Bematech index test attaches a simulated printer,
// because those indexes depend on a rate table held by the device.
class TaxMappingTest : public ReceiptTest {
 protected:
  // A facade without a printer, holding a header, `line` and a totals entry;
  // NodoFiscal on the line (kind 0) or on the totals (kind 1).
  void Prepare(TqzPrinterFiscal& f, char operacion, int kind) {
    // The records are copied here, so line and totals must be filled in before the call. The
    // header takes entry 0, which puts the line at 1 and the totals at 2. NodoFiscal only borrows
    // its entry; DataFiscal keeps ownership.
    f.SetDatosEmpresa(&empresa);
    Add(f).CharOperacion = operacion;
    Add(f) = line;
    Add(f) = totals;
    f.NodoFiscal = f.DataFiscal[kind == 0 ? 1 : 2].Objeto.get();
  }

  TEmpresaDePrueba empresa;
  RegUnicoFiscal line, totals;
};

// A 16 % line on an invoice maps to "!", "F+1", "1" and "1"; on a return the first two become "d1"
// and "C+1" while the others stay. For an exempt customer the first two fall to " " and "F+0", yet
// the Epson index stays "1", and a perceived line still gets "4" from the VMAX mapper.
TEST_F(TaxMappingTest, TaxCodesOfEveryFamily) {
  struct Case {
    const char* what;
    int model;
    int kind;          // 0 line, 1 freight
    bool devolucion;
    bool exento;
    const char* iva1;
    const char* iva2;
    bool percibido;
    bool especial;     // line special rate, or freight special
    const char* reduccion;
    bool flete1, flete2;
    const char* tipo;      // GetTipoIVA
    const char* general;   // GetIVAGeneral
    const char* epson;     // GetIndexAlicuota (MODO_IVA "1")
    const char* vmax;      // VMAX_GetTipoIVA
  } cases[] = {
      {"exempt customer", 4, 0, false, true, "16", "0", false, false, "0", true, false, " ", "F+0", "1", "0"},
      {"exempt perceived", 9, 0, false, true, "16", "0", true, false, "0", true, false, " ", "F+0", "1", "4"},
      {"perceived", 4, 0, false, false, "16", "0", true, false, "0", true, false, "#", "F+4", "1", "4"},
      {"perceived model 12", 12, 0, false, false, "16", "0", true, false, "0", true, false, "$", "F+4", "1", "4"},
      {"tax 1", 4, 0, false, false, "16", "0", false, false, "0", true, false, "!", "F+1", "1", "1"},
      {"tax 1 return", 4, 0, true, false, "16", "0", false, false, "0", true, false, "d1", "C+1", "1", "1"},
      {"tax 2 return", 4, 0, true, false, "0", "8", false, false, "0", true, false, "d2", "C+2", "2", "2"},
      {"untaxed", 4, 0, false, false, "0", "0", false, false, "0", true, false, " ", "F+0", "0", "0"},
      {"special with reduction", 4, 0, false, false, "13", "0", false, true, "3", true, false, "R", "F+1", "E", "V"},
      {"special return", 4, 0, true, false, "13", "0", false, true, "3", true, false, "S", "C+1", "E", "W"},
      {"special no match", 4, 0, false, false, "14", "0", false, true, "2", true, false, "#", "F+1", "3", "3"},
      {"freight tax 1", 4, 1, false, false, "16", "0", false, false, "0", true, false, "!", "F+1", "1", "1"},
      {"freight tax 1 return", 4, 1, true, false, "16", "0", false, false, "0", true, false, "d1", "C+1", "1", "1"},
      {"freight tax 2", 4, 1, false, false, "16", "0", false, false, "0", false, true, "\"", "F+2", "2", "2"},
      {"freight untaxed", 4, 1, false, false, "0", "0", false, false, "0", true, false, " ", "F+0", "1", "0"},
      {"special freight", 9, 1, false, false, "13", "0", false, true, "3", true, false, "V", "F+1", "E", "V"},
  };
  // In "R/S" and "V/W" the invoice code stands before the slash and the return code after it, so a
  // 3 point reduction gives R on an invoice and S on a return. Model 9 reads the third pair, hence
  // V for the special freight. The Epson index is E in both directions. A reduction of 2 has no
  // entry here and falls back to "#" and "3".
  empresa.Reducciones = {TNodoReduccionFiscal{Amount("3"), "R/S", "T3/T4", "V/W", "E/F"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings().FleteSVentas1 = c.flete1;
    Settings().FleteSVentas2 = c.flete2;
    // Both records start empty for each row, otherwise a rate or flag from a freight row would
    // remain in the totals of the next one.
    line = totals = RegUnicoFiscal();
    RegUnicoFiscal& target = c.kind == 0 ? line : totals;
    target.Iva1Producto = Amount(c.iva1);
    target.Iva2Producto = Amount(c.iva2);
    // Freight carries its own rate, and the two FleteSVentas settings decide which tax it counts
    // as: the same 16 gives "F+1" with the first set and "F+2" with the second.
    target.IvaFlete = c.kind == 1 ? Amount(c.iva1) : Currency();
    target.EsPercibido = c.percibido;
    target.EsAlicuotaEspecial = c.especial;
    target.EsFleteEspecial = c.especial;
    target.MtoDescuentoIVA = Amount(c.reduccion);
    TqzPrinterFiscal f;  // no station file: reads a zero station record
    RegEstacion.ModeloImpresoraFiscal = static_cast<std::uint8_t>(c.model);
    Prepare(f, c.devolucion ? 'D' : 'F', c.kind);
    f.LocalClienteExento = c.exento;
    EXPECT_EQ(f.GetTipoIVA(c.kind, c.devolucion), c.tipo);
    EXPECT_EQ(f.GetIVAGeneral(c.kind, c.devolucion), c.general);
    // Each family's reductions are those of its own model.
    RegEstacion.ModeloImpresoraFiscal = 13;
    EXPECT_EQ(f.GetIndexAlicuota(c.kind), c.epson);
    RegEstacion.ModeloImpresoraFiscal = 9;
    EXPECT_EQ(f.VMAX_GetTipoIVA(c.kind), c.vmax);
  }
}

// The index of tax 2 depends on the company's mode: the same 8 % line maps to "0", "2" or "3" for
// modes "0", "1" and "2".
TEST_F(TaxMappingTest, NewEpsonTaxTwoFollowsModoIva) {
  line.Iva2Producto = Amount("8");
  for (auto [modo, index] : {std::pair{"0", "0"}, {"1", "2"}, {"2", "3"}}) {
    empresa.Modo = modo;
    TqzPrinterFiscal f;
    Prepare(f, 'F', 0);
    EXPECT_EQ(f.GetIndexAlicuota(0), index) << modo;
  }
}

TEST_F(TaxMappingTest, BematechIndexesComeFromTheRatesTheyReadOnce) {
  Station(3);
  TFacadeLine<TBematechPrinterSimulator> bematech;
  // A rate's index is its place in this list, counted from 1 and written with two digits: 12 is
  // second and gives "02", 22 is third and gives "03". A rate missing from the list, such as 16,
  // gives "FF".
  bematech.printer.Rates = {{8, 0}, {12, 0}, {22, 0}};
  TqzPrinterFiscal& f = *bematech.facade;
  f.SetDatosEmpresa(&empresa);
  empresa.Reducciones = {TNodoReduccionFiscal{Amount("3"), "R/S", "T3/T4", "", ""}};
  Add(f).CharOperacion = 'F';
  // The loop below changes this entry in place; NodoFiscal points at the same entry 1, which is
  // how each row reaches the mapper.
  RegUnicoFiscal& item = Add(f);
  Add(f).CharOperacion = 'F';
  f.NodoFiscal = f.DataFiscal[1].Objeto.get();
  Settings().MtoIva1 = Amount("12");
  Settings().MtoIva2 = Amount("22");

  struct Case {
    const char* what;
    const char* iva1;
    const char* iva2;
    bool percibido, especial;
    const char* reduccion;
    const char* index;
  } cases[] = {
      {"12 %", "12", "0", false, false, "0", "02"},
      {"16 % special, not programmed", "16", "0", false, true, "0", "FF"},
      {"untaxed", "0", "0", false, false, "0", "FF"},
      {"perceived", "12", "0", true, false, "0", "PP"},
      {"tax 2 at 22 %", "0", "22", false, false, "0", "03"},
      {"12 % reduced by 3 points, configured", "12", "0", false, true, "3", "T3"},
  };
  for (const Case& c : cases) {
    item.Iva1Producto = Amount(c.iva1);
    item.Iva2Producto = Amount(c.iva2);
    item.EsPercibido = c.percibido;
    item.EsAlicuotaEspecial = c.especial;
    item.MtoDescuentoIVA = Amount(c.reduccion);
    EXPECT_EQ(f.IndiceFiscal(0), c.index) << c.what;
  }
  // The item still holds the last row, which gave "T3"; the exemption overrides even a configured
  // reduction.
  f.LocalClienteExento = true;
  EXPECT_EQ(f.IndiceFiscal(0), "FF");
  ASSERT_EQ(f.ListaAlicuotas->size(), 3u);
  EXPECT_EQ((*f.ListaAlicuotas)[1].MtoAlicuota, Amount("12"));
  // Command 26 asks for the rate table. Seven mappings have run by now, so a count of one proves
  // that the table was kept.
  int reads = 0;
  for (const TBematechFrame& frame : bematech.printer.Frames) reads += frame.Command == 26;
  EXPECT_EQ(reads, 1);

  // An empty table maps every taxed line to "99".
  f.LocalClienteExento = false;
  // The kept table must be dropped first: with the old three rates still in place, 12 % would map
  // to "02" again and the emptied printer would not be asked.
  f.DisposeAlicuotasDeIVA();
  bematech.printer.Rates.clear();
  item = RegUnicoFiscal();
  item.Iva1Producto = Amount("12");
  EXPECT_EQ(f.IndiceFiscal(0), "99");
}

// Without itemised discounts the price is the discounted one and the discount is zero. With them
// the full price goes out and the discount covers the whole quantity: (10 - 9) * 2 = 2.
TEST_F(TaxMappingTest, BematechPriceVariants) {
  struct Case {
    bool incluir;
    const char* sin, *con, *quantity;
    const char* price, *discount;
  } cases[] = {
      {false, "10", "9", "2", "9", "0"},
      {true, "10", "9", "2", "10", "2"},
      {true, "10", "10", "2", "10", "0"},
  };
  for (const Case& c : cases) {
    line.PrecioSinDcto = Amount(c.sin);
    line.PrecioConDcto = Amount(c.con);
    line.Cantidad = Amount(c.quantity);
    TqzPrinterFiscal f;
    RegEstacion.IncluirDescuentoItem = c.incluir;
    Prepare(f, 'F', 0);
    EXPECT_EQ(f.GetVariablePrecio(0), Amount(c.price));
    EXPECT_EQ(f.GetVariablePrecio(1), Amount(c.discount));
  }
}

TEST_F(TaxMappingTest, PaymentNamesAndCodes) {
  TqzPrinterFiscal f;
  f.SetDatosEmpresa(&empresa);
  EXPECT_EQ(f.GetPagosExtraName(5, "x"), "Pago Móvil");
  EXPECT_EQ(f.GetPagosExtraName(5, "x"), "Pago Móvil");
  EXPECT_EQ(empresa.Lecturas, 1);  // the second answer came from the cache
  EXPECT_EQ(f.GetPagosExtraName(9, "Cheque"), "Cheque");

  // This entry supplies the Bematech name of payment type 81.
  RegEstacion.No_Monetaria[2] = "Cesta ticket";
  // The second argument of the first two mappers is their fallback: an unknown type 55 returns
  // "prev" from both, while the VMAX mapper has no such argument and answers "Cancelado". Origin 1
  // marks a company-defined form, looked up by number: 5 is found by name, 9 is not, and both get
  // BMC code "13".
  struct Case {
    int tipo;
    int origen;
    const char* bematech, *bmc, *vmax;
  } cases[] = {
      {0, 0, "Efectivo", "01", "Efectivo"},     {1, 0, "Cheque", "02", "Cheque"},
      {2, 0, "T.Débito", "03", "T.Debito"},     {3, 0, "T.Crédito", "04", "T.Credito"},
      {4, 0, "Retencion", "12", "Retencion"},   {6, 0, "prev", "10", "Adelantos"},
      {7, 0, "prev", "11", "Cancelado"},        {8, 0, "prev", "14", "Cancelado"},
      {81, 0, "Cesta ticket", "06", "Cancelado"}, {90, 0, "Saldo", "09", "Credito"},
      {55, 0, "prev", "prev", "Cancelado"},     {5, 1, "Pago Móvil", "13", "Pago Móvil"},
      {9, 1, "prev", "13", "Cancelado"},
  };
  for (const Case& c : cases) {
    RegFormadePago pago;
    pago.TipoPago = c.tipo;
    pago.OrigenPago = static_cast<std::uint8_t>(c.origen);
    EXPECT_EQ(f.NombrePagoBematech(pago, "prev"), c.bematech) << c.tipo;
    EXPECT_EQ(f.CodigoPagoBMC(pago, "prev"), c.bmc) << c.tipo;
    EXPECT_EQ(f.NombrePagoVMax(pago), c.vmax) << c.tipo;
  }
}

}  // namespace
}  // namespace fiscal_test
