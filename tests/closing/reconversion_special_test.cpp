// The special conversions of records at factor 1,000, worked by hand, on
// rows added to the demo company (currency 2 is the dollar, new factor
// 0.0365).
#include "closing/reconversion_special.h"

#include <gtest/gtest.h>

#include "core/cost_record.h"
#include "core/document_records.h"
#include "documents/batch/template_prices.h"
#include "tests/closing/reconversion_fixture.h"

namespace {

using nuxtor::TNUXTORTable;

// Fake steps whose special conversions are the real ones.
class TSpecialSteps : public TFakeSteps {
 public:
  // Only this step runs the production code; the others come from TFakeSteps, so a changed value
  // in these tests can be traced to TSpecialConversions or to the table walk in
  // TReconversionUnits.
  void ConvertEspecial(TReconversionContext& context, const TReconversionKind& kind, TNUXTORTable& record,
                       TNUXTORTable* lookup) override {
    special.ConvertEspecial(context, kind, record, lookup);
  }
  // One instance serves every Convert call of a test, so anything it kept between kinds would
  // carry over from one to the next.
  TSpecialConversions special;
};

// Builds a payment BLOB as a document stores it. The array starts value-initialised and is filled
// from slot 0, so unused slots hold default lines and two BLOBs made from equal lines compare
// equal byte for byte. The index is not checked: pass no more lines than AFormadePago holds.
std::vector<uint8_t> Lines(std::initializer_list<RegFormadePago> lines) {
  AFormadePago all{};
  size_t i = 0;
  for (const RegFormadePago& line : lines) all[i++] = line;
  return EncodeFormasdePago(all);
}

// The currency is passed as its text code, and the tests use an empty code for a line in the local
// currency. Detalle gets a fixed text so that a test can see whether a string field survives
// decoding and encoding.
RegFormadePago Line(const char* amount, const char* currency, const char* base = "0") {
  RegFormadePago line;
  line.MontoPago = Curr(amount);
  line.CodeMoneda = currency;
  line.BaseRetencion = Curr(base);
  line.Detalle = "Efectivo";
  return line;
}

// Tests add rows, call Convert with the number of a record kind, then read the rows back through
// Row. Header covers the document headers, whose many fields would otherwise hide the few that
// differ between cases.
class ReconversionSpecialTest : public ReconversionTest {
 protected:
  // Runs one kind over each table it lists, as a real run would, but with the fixture's steps. The
  // context is built anew for each call and declared before the units that receive it, so it
  // outlives them.
  void Convert(int kind) {
    TReconversionContext context = Context();
    // Replaces the whole currency list, leaving the dollar as its one entry. The last two figures
    // are the factor before and after: 36.5 ÷ 1,000 = 0.0365.
    context.Options.Monedas = {{"2", "Dólares", 36.5, 0.0365}};
    TReconversionUnits units(context, steps, nullptr, nullptr);
    for (const std::string& table : ReconversionKind(kind).Tables) units.Table(Data(), table, kind, false);
  }
  // The row of `table` whose `key` field holds `value`, positioned.
  TNUXTORTable& Row(const std::string& table, const std::string& key, const std::string& value) {
    // A plain scan from the first record, so no index is needed and the first match wins. Values
    // are compared as text, which lets a numeric field such as FO_CODE be looked up as "901". The
    // cursor stays on the match; the tests finish with one row before they look up another in the
    // same table.
    TNUXTORTable& t = Open(table);
    for (t.First(); !t.Eof(); t.Next())
      if (t.FieldByName(key)->AsString() == value) return t;
    // ADD_FAILURE is used because gtest's fatal macros cannot stand in a function that returns a
    // value. The test goes on with the table at its end, so the expectations that follow may fail
    // as well; this message is the one to read first.
    ADD_FAILURE() << table << " " << value;
    return t;
  }
  // Writes a header whose amounts are the same in every case, so that different results can only
  // come from the currencies, `vta_na_pago` and the payment lines. Currencies are integers here
  // except the one for change, which the table takes as text.
  void Header(const char* number, int currency, int payment_currency, int vta_na_pago, const char* change_currency,
              const std::vector<uint8_t>& lines) {
    Add("SOperacionInv", [&](TNUXTORTable& t) {
      t.FieldByName("FTI_DOCUMENTO")->SetAsString(number);
      t.FieldByName("FTI_TIPO")->SetAsInteger(11);
      t.FieldByName("FTI_MONEDA")->SetAsInteger(currency);
      t.FieldByName("FTI_MONEDAPAGO")->SetAsInteger(payment_currency);
      t.FieldByName("FTI_VTANAPAGO")->SetAsInteger(vta_na_pago);
      t.FieldByName("FTI_MONEDACAMBIO")->SetAsString(change_currency);
      // The change amount and its factor are both filled in, since conversion touches one or the
      // other: change in currency 1 turns 2,500 into 2.5 and keeps 36.5, change in dollars keeps
      // 2,500 and turns 36.5 into 0.0365.
      t.FieldByName("FTI_VUELTOORG")->SetAsCurrency(Curr("2500"));
      t.FieldByName("FTI_FACTORVUELTO")->SetAsCurrency(Curr("36.5"));
      t.FieldByName("FTI_FACTORCAMBIO")->SetAsCurrency(Curr("36.5"));
      t.FieldByName("FTI_TOTALNETO")->SetAsCurrency(Curr("100"));
      t.FieldByName("FTI_TOTALBRUTO")->SetAsCurrency(Curr("100"));
      t.FieldByName("FTI_FORMADEPAGO")->SetAsBytes(lines);
    });
  }
  TSpecialSteps steps;
};

TEST_F(ReconversionSpecialTest, DocumentHeadersByTheirCurrencyWithPaymentLinesAndChange) {
  // These two BLOBs are kept in variables because the test later expects the very same bytes back.
  const std::vector<uint8_t> usd_lines = Lines({Line("100", "2")});
  const std::vector<uint8_t> zero_lines = Lines({Line("0", "", "0")});
  Header("USD1", 2, 2, 0, "2", usd_lines);
  // A local invoice paid in dollars. Both lines carry the same base of 1,000, so the currency of
  // the line alone decides the result: the dollar line's base becomes 1, the other stays 1,000,
  // while both amounts are divided (5,000 to 5 and 3,000 to 3).
  Header("LOC1", 1, 2, 1, "1", Lines({Line("5000", "2", "1000"), Line("3000", "", "1000")}));
  Header("ZERO", 1, 1, 0, "1", zero_lines);
  Convert(31);

  TNUXTORTable& usd = Row("SOperacionInv", "FTI_DOCUMENTO", "USD1");
  EXPECT_EQ(usd.FieldByName("FTI_TOTALNETO")->AsCurrency(), Curr("100")) << "a dollar invoice keeps its totals";
  EXPECT_EQ(usd.FieldByName("FTI_FACTORCAMBIO")->AsCurrency(), Curr("0.0365")) << "and gets the new factor";
  EXPECT_EQ(usd.FieldByName("FTI_FORMADEPAGO")->AsBytes(), usd_lines) << "paid in its own currency";
  EXPECT_EQ(usd.FieldByName("FTI_FACTORVUELTO")->AsCurrency(), Curr("0.0365")) << "change in dollars: its factor";
  EXPECT_EQ(usd.FieldByName("FTI_VUELTOORG")->AsCurrency(), Curr("2500"));

  TNUXTORTable& local = Row("SOperacionInv", "FTI_DOCUMENTO", "LOC1");
  // 100 ÷ 1,000 = 0.1; the same 100 stayed whole in the dollar invoice.
  EXPECT_EQ(local.FieldByName("FTI_TOTALNETO")->AsCurrency(), Curr("0.1"));
  EXPECT_EQ(local.FieldByName("FTI_VUELTOORG")->AsCurrency(), Curr("2.5")) << "change in bolívares: the amount";
  EXPECT_EQ(local.FieldByName("FTI_FACTORVUELTO")->AsCurrency(), Curr("36.5"));
  const AFormadePago lines = DecodeFormasdePago(local.FieldByName("FTI_FORMADEPAGO")->AsBytes());
  EXPECT_EQ(lines[0].MontoPago, Curr("5"));
  EXPECT_EQ(lines[0].BaseRetencion, Curr("1")) << "a line in dollars with FTI_VTANAPAGO 1";
  EXPECT_EQ(lines[1].MontoPago, Curr("3"));
  EXPECT_EQ(lines[1].BaseRetencion, Curr("1000")) << "a line in the local currency keeps its base";
  EXPECT_EQ(lines[0].Detalle.str(), "Efectivo");

  EXPECT_EQ(Row("SOperacionInv", "FTI_DOCUMENTO", "ZERO").FieldByName("FTI_FORMADEPAGO")->AsBytes(), zero_lines)
      << "lines of amount 0 leave the BLOB's bytes as they were";
}

TEST_F(ReconversionSpecialTest, LedgersOffersLotsSupplierPricesAndTemplates) {
  // FCC_FACTORCAMBIO is left unset because conversion has to derive it from the converted amount
  // and the foreign one: 4,000,000 ÷ 1,000 = 4,000, and 4,000 ÷ 100 = 40. The factor for change is
  // simply divided: 45.6789 ÷ 1,000 = 0.0456789, kept as 0.0457.
  Add("Scuentasxcobrar", [](TNUXTORTable& t) {
    t.FieldByName("FCC_CODIGO")->SetAsString("C0001");
    t.FieldByName("FCC_NUMERO")->SetAsString("EXT");
    t.FieldByName("FCC_MONTODOCUMENTO")->SetAsCurrency(Curr("4000000"));
    t.FieldByName("FCC_MONTOMONEDAEXT")->SetAsCurrency(Curr("100"));
    t.FieldByName("FCC_MONEDACAMBIO")->SetAsString("2");
    t.FieldByName("FCC_FACTORVUELTO")->SetAsCurrency(Curr("45.6789"));
  });
  // Two offers alike but for FO_PORCENTCHAR. The same 10,000 is therefore a percentage in 901,
  // which must stay, and an amount in 902, which becomes 10. The rounding type of 3 must end as 0
  // in both.
  for (const auto& [code, percent, type] : {std::tuple{"901", true, 1}, std::tuple{"902", false, 1}}) {
    Add("SInvOferta", [&](TNUXTORTable& t) {
      t.FieldByName("FO_CODE")->SetAsString(code);  // a number
      t.FieldByName("FO_PRODUCTO")->SetAsString("P0001");
      t.FieldByName("FO_VISIBLE")->SetAsBoolean(true);
      t.FieldByName("FO_TIPOOFERTA")->SetAsInteger(type);
      t.FieldByName("FO_PORCENTCHAR")->SetAsBoolean(percent);
      t.FieldByName("FO_PRECIODESC")->SetAsCurrency(Curr("10000"));
      t.FieldByName("FO_TIPOROUND")->SetAsInteger(3);
    });
  }
  // A lot of a product that has no cost record, so no tax rate can be found for it. FL_UTILIDAD
  // and FL_PRECIO are not set: conversion has to work them out.
  Add("Sinvlote", [](TNUXTORTable& t) {
    t.FieldByName("FL_TIPO")->SetAsInteger(0);
    t.FieldByName("FL_CODIGO")->SetAsString("SINCOSTO");
    t.FieldByName("FL_LOTE")->SetAsString("L1");
    t.FieldByName("FL_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FL_COSTO")->SetAsCurrency(Curr("6000"));
    t.FieldByName("FL_PRECIOSINIMPUESTO")->SetAsCurrency(Curr("8000"));
    t.FieldByName("FL_PORCENTUTILIDAD")->SetAsBoolean(true);
    t.FieldByName("FL_MONTOIMPUESTO1")->SetAsCurrency(Curr("1280"));
    t.FieldByName("FL_TIPOROUND")->SetAsInteger(2);
  });
  // Both rows are in currency 2 and differ in the factor alone: 1 is left as it is, 36.5 becomes
  // 0.0365. The cost of 50 is in dollars and stays in both.
  for (const auto& [supplier, factor] : {std::pair{"PUNO", "1"}, std::pair{"PFAC", "36.5"}}) {
    Add("Sprovinvent", [&](TNUXTORTable& t) {
      t.FieldByName("FTP_TIPO")->SetAsInteger(0);
      t.FieldByName("FTP_CODEPRODUCTO")->SetAsString("P0001");
      t.FieldByName("FTP_CODPROVEEDOR")->SetAsString(supplier);
      t.FieldByName("FTP_MONEDAOP")->SetAsInteger(2);
      t.FieldByName("FTP_FACTORCAMBIO")->SetAsCurrency(Curr(factor));
      t.FieldByName("FTP_ULTCOSTO")->SetAsCurrency(Curr("50"));
    });
  }
  // Only the first price level is filled. TotalPrecio is left at zero here and still expected as
  // 11.6 afterwards, the converted price of 10 plus its tax of 1.6.
  TPriceSet prices{};
  prices[0].SinImpuesto = Curr("10000");
  prices[0].MtoImpuesto1 = Curr("1600");
  prices[0].TipoRound = 2;
  Add("SPlantillaVentas", [&](TNUXTORTable& t) {
    t.FieldByName("FPV_CODIGO")->SetAsString("T1");
    t.FieldByName("FPV_COSTOS")->SetAsBytes(PriceSetImage(prices));
  });
  Settings().PREFIJOINV = "";
  // The kinds run one after another over rows that were all added beforehand; each gets a context
  // of its own from Convert.
  for (int kind : {8, 23, 29, 30, 39}) Convert(kind);

  TNUXTORTable& receivable = Row("Scuentasxcobrar", "FCC_NUMERO", "EXT");
  EXPECT_EQ(receivable.FieldByName("FCC_MONTODOCUMENTO")->AsCurrency(), Curr("4000"));
  EXPECT_EQ(receivable.FieldByName("FCC_FACTORCAMBIO")->AsCurrency(), Curr("40")) << "4,000.00 ÷ 100.00";
  EXPECT_EQ(receivable.FieldByName("FCC_FACTORVUELTO")->AsCurrency(), Curr("0.0457")) << "four places";

  TNUXTORTable& percent = Row("SInvOferta", "FO_CODE", "901");
  EXPECT_EQ(percent.FieldByName("FO_PRECIODESC")->AsCurrency(), Curr("10000")) << "a percentage stays";
  EXPECT_EQ(percent.FieldByName("FO_TIPOROUND")->AsInteger(), 0);
  TNUXTORTable& amount = Row("SInvOferta", "FO_CODE", "902");
  EXPECT_EQ(amount.FieldByName("FO_PRECIODESC")->AsCurrency(), Curr("10"));
  EXPECT_EQ(amount.FieldByName("FO_TIPOROUND")->AsInteger(), 0);

  TNUXTORTable& lot = Row("Sinvlote", "FL_CODIGO", "SINCOSTO");
  EXPECT_EQ(lot.FieldByName("FL_COSTO")->AsCurrency(), Curr("6"));
  EXPECT_EQ(lot.FieldByName("FL_PRECIOSINIMPUESTO")->AsCurrency(), Curr("8"));
  // The margin is taken on the price, not on the cost: (8 − 6) ÷ 8 = 25 %. On the cost it would be
  // 33.33 %.
  EXPECT_EQ(lot.FieldByName("FL_UTILIDAD")->AsCurrency(), Curr("25"));
  // The old tax of 1,280 is not divided to 1.28 but worked out again, and without a rate it is 0.
  // The final price is then 8 + 0 = 8.
  EXPECT_EQ(lot.FieldByName("FL_MONTOIMPUESTO1")->AsCurrency(), Curr("0")) << "no cost record: no tax";
  EXPECT_EQ(lot.FieldByName("FL_PRECIO")->AsCurrency(), Curr("8"));
  EXPECT_EQ(lot.FieldByName("FL_TIPOROUND")->AsInteger(), 0);

  EXPECT_EQ(Row("Sprovinvent", "FTP_CODPROVEEDOR", "PUNO").FieldByName("FTP_FACTORCAMBIO")->AsCurrency(), Curr("1"))
      << "a factor of 1 stays";
  TNUXTORTable& supplier = Row("Sprovinvent", "FTP_CODPROVEEDOR", "PFAC");
  EXPECT_EQ(supplier.FieldByName("FTP_FACTORCAMBIO")->AsCurrency(), Curr("0.0365"));
  EXPECT_EQ(supplier.FieldByName("FTP_ULTCOSTO")->AsCurrency(), Curr("50")) << "a foreign cost stays";

  const TPriceSet converted = PriceSetFromImage(Row("SPlantillaVentas", "FPV_CODIGO", "T1").FieldByName("FPV_COSTOS")->AsBytes());
  EXPECT_EQ(converted[0].SinImpuesto, Curr("10"));
  EXPECT_EQ(converted[0].MtoImpuesto1, Curr("1.6"));
  EXPECT_EQ(converted[0].TotalPrecio, Curr("11.6"));
  EXPECT_EQ(converted[0].TipoRound, 0);
}

// Starts from a case that yields a tax and then breaks one condition at a time, putting the
// previous one back first, so that each zero has a single cause.
TEST_F(ReconversionSpecialTest, TheTaxOfAPriceNeedsAnActiveNonExemptPercentage) {
  RegCostos costs{};
  costs.MImpuesto1 = Curr("16");
  costs.PorcentImp1 = true;
  // 8.33 × 16 % = 1.3328; the result is rounded to two places, though Currency could hold four.
  EXPECT_EQ(TSpecialConversions::TaxOf(costs, 1, Curr("8.33")), Curr("1.33")) << "1.3328 rounded";
  costs.Excento1 = true;
  EXPECT_EQ(TSpecialConversions::TaxOf(costs, 1, Curr("8")), Curr("0"));
  costs.Excento1 = false;
  costs.PorcentImp1 = false;
  EXPECT_EQ(TSpecialConversions::TaxOf(costs, 1, Curr("8")), Curr("0")) << "a fixed amount is not a rate";
  costs.PorcentImp1 = true;
  // The tax is now switched off in the settings while the record still has a valid rate, so the
  // settings must be consulted too.
  Settings().Impuesto1 = false;
  EXPECT_EQ(TSpecialConversions::TaxOf(costs, 1, Curr("8")), Curr("0"));
  // Tax 2 was given no rate in `costs`, so it yields 0 whatever tax 1 holds.
  EXPECT_EQ(TSpecialConversions::TaxOf(costs, 2, Curr("8")), Curr("0"));
}

}  // namespace

namespace {

// A converted BLOB equals the image of its lines with only the converted
// amounts changed: every other field of every line comes back as it was.
TEST_F(ReconversionSpecialTest, ConvertedPaymentLinesAndTemplatePricesKeepEveryOtherField) {
  // Gives the fields values other than their defaults, because a field lost when the line is
  // decoded and encoded again would go unnoticed if it were zero or empty.
  RegFormadePago full = Line("5000", "2", "1200");
  full.TipoPago = 3;
  full.BancoTarjeta = "BANCO DE PRUEBA";
  full.OrigenPago = 1;
  full.CodeAutoRetencion = "R75";
  full.RetencionIVA = true;
  // An amount too, but one that must not be divided: the expected line below still holds 137.
  full.MontoBsViejos = Curr("137");
  full.NoEsEfectivo = true;
  RegFormadePago local = Line("3000", "", "700");
  local.Detalle = "Cheque 0001";
  Header("FULL", 1, 2, 1, "1", Lines({full, local}));
  TPriceSet prices{};
  // Each level gets its own multiple, so a skipped or misplaced level shows. Level index 2 holds
  // 3,000 and 480 and must come back as 3 and 0.48; Utilidad and TotalPrecioEx must stay at 25 and
  // 7.
  for (size_t level = 0; level < prices.size(); ++level) {
    prices[level].SinImpuesto = Curr("1000") * static_cast<int>(level + 1);
    prices[level].MtoImpuesto1 = Curr("160") * static_cast<int>(level + 1);
    prices[level].PorcUtil = level % 2 == 0;
    prices[level].Utilidad = Curr("25");
    prices[level].TotalPrecioEx = Curr("7");
    prices[level].Code36 = "NIVEL";
  }
  Add("SPlantillaVentas", [&](TNUXTORTable& t) {
    t.FieldByName("FPV_CODIGO")->SetAsString("T2");
    t.FieldByName("FPV_COSTOS")->SetAsBytes(PriceSetImage(prices));
  });
  Settings().PREFIJOINV = "";
  Convert(31);
  Convert(39);

  // The expected lines are copies of the input with the converted amounts replaced, so any other
  // difference fails. The local line's base of 700 is deliberately not replaced.
  RegFormadePago full_after = full;
  full_after.MontoPago = Curr("5");
  full_after.BaseRetencion = Curr("1.2");
  RegFormadePago local_after = local;
  local_after.MontoPago = Curr("3");
  EXPECT_EQ(Row("SOperacionInv", "FTI_DOCUMENTO", "FULL").FieldByName("FTI_FORMADEPAGO")->AsBytes(),
            Lines({full_after, local_after}));

  TPriceSet expected = prices;
  for (size_t level = 0; level < expected.size(); ++level) {
    expected[level].SinImpuesto = Curr("1") * static_cast<int>(level + 1);
    expected[level].MtoImpuesto1 = Curr("0.16") * static_cast<int>(level + 1);
    expected[level].TipoRound = 0;
  }
  const std::vector<uint8_t> converted = Row("SPlantillaVentas", "FPV_CODIGO", "T2").FieldByName("FPV_COSTOS")->AsBytes();
  // The expected prices go through the same encoding and decoding as the converted ones, so
  // whatever that round trip changes is the same on both sides. The byte comparison after it also
  // covers parts of the image that decoding might not show.
  EXPECT_EQ(PriceSetFromImage(converted), PriceSetFromImage(PriceSetImage(expected)));
  EXPECT_EQ(converted, PriceSetImage(expected));
}

}  // namespace
