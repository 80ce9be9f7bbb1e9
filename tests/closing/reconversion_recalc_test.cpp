// The recalculations after the conversion, with the figures worked by hand.
#include "closing/reconversion_recalc.h"

#include "core/document_kinds.h"

#include <gtest/gtest.h>

#include "tests/closing/reconversion_fixture.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// This one value keys the test account in four places: the account row, its SFixed record, its
// movements and its STransCuentas lines. A recalculation can only join them while it is the same
// text everywhere.
constexpr const char* kCuenta = "0102-PRUEBA";

// Seeds bank movements, an account and its SFixed record, then reads the recalculated balances
// back. The tests fill the tables through these helpers, build a context, run one recalculation on
// it and compare stored fields with figures worked by hand. Most recalculations are run twice,
// because a repeated pass must not move a figure again.
class ReconversionRecalcTest : public ReconversionTest {
 protected:
  // Stores one bank movement. In the balance test, types 2 and 3 raise a balance and types 0 and 1
  // lower it. The released flag separates the L sum (false) from the P and N sums (true).
  void Movement(const char* document, int type, const char* amount, bool released) {
    Add("Stransbanco", [&](TNUXTORTable& t) {
      t.FieldByName("FTB_BANCO")->SetAsString(kCuenta);
      t.FieldByName("FTB_TIPO")->SetAsInteger(type);
      t.FieldByName("FTB_DOCUMENTO")->SetAsString(document);
      t.FieldByName("FTB_MONTO")->SetAsCurrency(Curr(amount));
      t.FieldByName("FTB_STATUSLIBERACION")->SetAsBoolean(released);
    });
  }
  void Account() {
    Add("Sbancos", [](TNUXTORTable& t) {
      t.FieldByName("FB_NOCUENTA")->SetAsString(kCuenta);
      t.FieldByName("FB_MONEDA")->SetAsString("1");
      t.FieldByName("FB_DESCRIPCION")->SetAsString("Cuenta de prueba");
      t.FieldByName("FB_TIPOCUENTA")->SetAsInteger(0);
    });
    // The account's balances live in this SFixed record, not in Sbancos. The initial balance of
    // 100 is stored here too and enters the later sums unless an INICIO movement exists.
    Add("SFixed", [](TNUXTORTable& t) {
      t.FieldByName("FX_TIPO")->SetAsString("6");
      t.FieldByName("FX_CODIGO")->SetAsString(kCuenta);
      t.FieldByName("FX_COSTOINICIALINV")->SetAsCurrency(Curr("100"));
    });
  }
  // Reads one field of the account's SFixed record. The index is set before FindKey because the
  // key values are matched against the active index, here the type "6" and then the account code.
  // A missing record fails the test but does not stop it, so the value returned after such a
  // failure means nothing.
  Currency Fixed(const char* field) {
    TNUXTORTable& t = Open("SFixed");
    t.SetIndexName("");
    EXPECT_TRUE(t.FindKey({Variant(std::string("6")), Variant(std::string(kCuenta))}));
    return t.FieldByName(field)->AsCurrency();
  }
};

// The figures follow from L = 500 - 200 = 300, P = 50 + 30 = 80 and N = -20, with an initial
// balance of 100. FX_SALDOMONEDAEXT is 100 + 300 - 20 = 380 and FX_SALDO is 100 + 300 - 80 = 320.
// The two advance fields hold P, and N without its sign.
TEST_F(ReconversionRecalcTest, BankBalancesFromTheTransactions) {
  Account();
  Movement("D1", 2, "500", false);
  Movement("C1", 0, "200", false);  // L 300.00
  Movement("D2", 3, "50", true);
  Movement("C2", 1, "20", true);  // P 50.00, N -20.00
  // An STransCuentas line on the same account counts towards P as well, taking it from 50 to 80,
  // although it has no row in Stransbanco.
  Add("STransCuentas", [](TNUXTORTable& t) {
    t.FieldByName("FE_TIPOOPERACION")->SetAsInteger(1);
    t.FieldByName("FE_CODECUENTA")->SetAsString(kCuenta);
    t.FieldByName("FE_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FE_MONTO")->SetAsCurrency(Curr("30"));  // P 80.00
  });
  TReconversionContext context = Context();
  // Naming the account as a national bank puts its balance in the summary figure checked below.
  // The second half of that pair is its FX_SALDOMONEDAEXT of 380.
  context.Conditions.NationalBanks = {kCuenta};
  TUnitFigures figures = TReconversionRecalc(context).RecalcularSaldosDeBanco();
  EXPECT_EQ(Fixed("FX_SALDOADELANTOEXT"), Curr("80"));
  EXPECT_EQ(Fixed("FX_SALDOADELANTO"), Curr("20"));
  EXPECT_EQ(Fixed("FX_SALDOMONEDAEXT"), Curr("380"));
  EXPECT_EQ(Fixed("FX_SALDO"), Curr("320"));
  // The demo's own account has neither movements nor an initial balance.
  EXPECT_EQ(figures[kResumenBancos], std::make_pair(Currency(), Curr("380"))) << "the local accounts' balances";
  // Fixed leaves SFixed open in the fixture, so the tables are closed before more rows are added
  // and the recalculation runs again.
  CloseAll();

  // The amount is zero, so the movement adds nothing to L. Any change in the result comes from its
  // document name alone: both balances drop by the initial 100, from 380 to 280 and from 320 to
  // 220.
  Movement("INICIO", 2, "0", false);
  const TUnitFigures again = TReconversionRecalc(context).RecalcularSaldosDeBanco();
  EXPECT_EQ(Fixed("FX_SALDOMONEDAEXT"), Curr("280")) << "an INICIO movement leaves out the initial balance";
  EXPECT_EQ(Fixed("FX_SALDO"), Curr("220"));
  CloseAll();
  // The balances must be rebuilt from the movements, not added to what is stored. An accumulating
  // pass would move FX_SALDO away from 220 here.
  TReconversionRecalc(context).RecalcularSaldosDeBanco();
  EXPECT_EQ(Fixed("FX_SALDO"), Curr("220")) << "run twice, the same";
}

// Two vouchers of two lines each are built. V0 sums to 100 - 99.99 = 0.01, which counts as
// rounding and is absorbed by its credit line. V1 sums to 100 - 98 = 2, which is too much for
// rounding and must stay visible.
TEST_F(ReconversionRecalcTest, VouchersLoseTheirRoundingDifferenceOnly) {
  int32_t ids[2] = {};
  for (int i = 0; i < 2; ++i) {
    TNUXTORTable t;
    ASSERT_TRUE(OpenFolderTable(t, Data(), "Stransbanco", true));
    t.Append();
    t.FieldByName("FTB_BANCO")->SetAsString(kCuenta);
    t.FieldByName("FTB_TIPO")->SetAsInteger(0);
    t.FieldByName("FTB_DOCUMENTO")->SetAsString("V" + std::to_string(i));
    t.Post();
    // The identifier is read after Post, from the stored row. The voucher lines below carry it in
    // FE_OPERACIONAUTOINC, which ties them to this movement.
    ids[i] = t.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
  }
  const char* credits[2] = {"-99.99", "-98"};
  for (int i = 0; i < 2; ++i) {
    for (const char* amount : {"100", credits[i]}) {
      Add("STransCuentas", [&](TNUXTORTable& t) {
        t.FieldByName("FE_TIPOOPERACION")->SetAsInteger(0);
        t.FieldByName("FE_OPERACIONAUTOINC")->SetAsInteger(ids[i]);
        // The account code doubles as a label for the voucher, so the lines can be grouped by it
        // when they are read back.
        t.FieldByName("FE_CODECUENTA")->SetAsString("V" + std::to_string(i));
        t.FieldByName("FE_MONTO")->SetAsCurrency(Curr(amount));
      });
    }
  }
  TReconversionContext context = Context();
  TReconversionRecalc(context).RecalcularComprobantesContables();
  // The second pass meets V0 already in balance and V1 still 2 apart, and must change neither.
  TReconversionRecalc(context).RecalcularComprobantesContables();
  std::map<std::string, std::vector<std::string>> lines;
  TNUXTORTable& t = Open("STransCuentas");
  // The lines are collected in table order and compared as vectors. The 100 therefore has to come
  // before its credit, and a correction must alter the line in place, neither adding nor moving
  // one.
  for (t.First(); !t.Eof(); t.Next())
    lines[t.FieldByName("FE_CODECUENTA")->AsString()].push_back(t.FieldByName("FE_MONTO")->AsString());
  EXPECT_EQ(lines["V0"], (std::vector<std::string>{"100", "-100"})) << "100.00 / -99.99";
  EXPECT_EQ(lines["V1"], (std::vector<std::string>{"100", "-98"})) << "a difference of 2 is left";
}

// A quote (kind 9) and an order (kind 10) get one item each, and only quotes and purchase orders
// are set to Eliminar. This shows both sides: the quote loses its header while its item stays
// hidden, and the order keeps header, visible item and committed quantity.
TEST_F(ReconversionRecalcTest, OpenDocumentsChosenEliminarAreDeletedTheirItemsHidden) {
  int32_t quote = 0;
  for (const auto& [kind, number] : {std::pair{9, "Q1"}, std::pair{10, "P1"}}) {
    TNUXTORTable t;
    ASSERT_TRUE(OpenFolderTable(t, Data(), "SOperacionInv", true));
    t.Append();
    t.FieldByName("FTI_TIPO")->SetAsInteger(kind);
    t.FieldByName("FTI_DOCUMENTO")->SetAsString(number);
    t.Post();
    const int32_t id = t.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    if (kind == 9) quote = id;
    Add("SDetalleVenta", [&](TNUXTORTable& i) {
      // The item points at its header by the identifier just read. Once the quote's header is
      // deleted, this item still exists and can be recognised by its document number.
      i.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(id);
      i.FieldByName("FDI_DOCUMENTO")->SetAsString(number);
      i.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(kind);
      i.FieldByName("FDI_CODIGO")->SetAsString("P0001");
      i.FieldByName("FDI_LINEA")->SetAsInteger(1);
      i.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
    });
  }
  // One warehouse row carries both transit quantities, so that clearing one and keeping the other
  // can be checked together. The 4 on purchase order must go and the 3 on order must stay.
  Add("SinvDep", [](TNUXTORTable& t) {
    t.FieldByName("FT_TIPO")->SetAsInteger(4);
    t.FieldByName("FT_CODIGOPRODUCTO")->SetAsString("PRUEBA");
    t.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(1);
    t.FieldByName("FT_EXISTENCIAPEDIDO")->SetAsCurrency(Curr("3"));
    t.FieldByName("FT_EXISTENCIAORDENCOMPRA")->SetAsCurrency(Curr("4"));
  });
  TReconversionContext context = Context();
  context.Options.Presupuestos = TTransitChoice::Eliminar;
  context.Options.OrdenCompra = TTransitChoice::Eliminar;
  // The second pass finds the quote header already gone and its item already hidden. It must
  // neither fail nor touch the order.
  for (int pass = 0; pass < 2; ++pass) {
    TReconversionRecalc(context).AnularOperacionesEnTransito();
    TReconversionRecalc(context).AnularExistenciaTransito();
  }
  std::vector<std::string> kinds = Column("SOperacionInv", "FTI_TIPO");
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "9"), 0) << "every quote header gone";
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "10"), 1) << "orders set to Convertir stay";
  TNUXTORTable& items = Open("SDetalleVenta");
  int hidden = 0, visible = 0;
  for (items.First(); !items.Eof(); items.Next()) {
    const std::string document = items.FieldByName("FDI_DOCUMENTO")->AsString();
    // The conditional yields one of the two counters itself, not a copy, so the increment outside
    // the parentheses changes the chosen one.
    if (document == "Q1") (items.FieldByName("FDI_VISIBLE")->AsBoolean() ? visible : hidden)++;
    if (document == "P1") {
      EXPECT_TRUE(items.FieldByName("FDI_VISIBLE")->AsBoolean());
    }
  }
  EXPECT_EQ(hidden, 1) << "the quote's item kept, hidden";
  EXPECT_EQ(visible, 0);
  // A zero would mean that no identifier was read back, and the quote's item would then have been
  // tied to no real header.
  EXPECT_NE(quote, 0);
  // An empty field is accepted beside "0", because a row that never had a quantity may hold none.
  for (const std::string& value : Column("SinvDep", "FT_EXISTENCIAORDENCOMPRA"))
    EXPECT_TRUE(value == "0" || value.empty()) << value << ": every warehouse row";
  bool kept = false;
  // One row still holding 3 is enough. The other warehouse rows may have quantities of their own
  // and prove nothing here.
  for (const std::string& value : Column("SinvDep", "FT_EXISTENCIAPEDIDO")) kept = kept || value == "3";
  EXPECT_TRUE(kept) << "orders were not deleted: their committed quantities stay";
}

}  // namespace

namespace {

// Adds whole documents to the fixture: a header and its items, written so that their totals have
// to be recalculated. It inherits the helpers above, but not the tests written for that class.
class ReconversionTotalsTest : public ReconversionRecalcTest {
 protected:
  // A header of `kind` with its fields set by `fill`, and its items.
  void Document(const char* number, int kind, const std::function<void(TNUXTORTable&)>& fill,
                const std::vector<std::function<void(TNUXTORTable&)>>& lines) {
    TNUXTORTable t;
    // A failed ASSERT leaves this helper only. The calling test goes on and then fails in Header,
    // which will not find the document.
    ASSERT_TRUE(OpenFolderTable(t, Data(), "SOperacionInv", true));
    t.Append();
    t.FieldByName("FTI_TIPO")->SetAsInteger(kind);
    t.FieldByName("FTI_DOCUMENTO")->SetAsString(number);
    t.FieldByName("FTI_MONEDA")->SetAsInteger(1);
    // The caller's function runs after the defaults and before Post, so it can replace any of
    // them, as the dollar invoice does with FTI_MONEDA.
    fill(t);
    t.Post();
    const int32_t id = t.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    int line = 0;
    for (const auto& item : lines) {
      // The kind decides the item table. The tests rely on this for kind 11, whose items carry a
      // discounted price, and kind 6, whose items carry an operation cost.
      Add(TransaccionesDeVentas.Contains(kind) ? "SDetalleVenta" : "SDetalleCompra", [&](TNUXTORTable& i) {
        i.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(id);
        i.FieldByName("FDI_DOCUMENTO")->SetAsString(number);
        i.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(kind);
        i.FieldByName("FDI_CODIGO")->SetAsString("P0001");
        i.FieldByName("FDI_LINEA")->SetAsInteger(++line);
        i.FieldByName("FDI_CANTIDAD")->SetAsFloat(1);
        // The item's own function runs last, so it can override the quantity of 1. The purchases
        // below use this to set 2.
        item(i);
      });
    }
  }
  // Finds a document by its number alone and returns the first match, so numbers must be unique
  // among the headers whatever their kind.
  Currency Header(const char* number, const char* field) {
    TNUXTORTable& t = Open("SOperacionInv");
    for (t.First(); !t.Eof(); t.Next())
      if (t.FieldByName("FTI_DOCUMENTO")->AsString() == number) return t.FieldByName(field)->AsCurrency();
    // The function returns a value, so a fatal assertion cannot be used in it. The failure is
    // recorded with the missing number and zero is returned.
    ADD_FAILURE() << number;
    return Currency();
  }
  static void C(TNUXTORTable& t, const char* name, const char* value) {
    t.FieldByName(name)->SetAsCurrency(Curr(value));
  }
};

TEST_F(ReconversionTotalsTest, DocumentTotalsFromTheirConvertedItems) {
  // A sale whose items sum to 100.0040, taxed at 16 %, with balances above
  // and below the new net.
  for (const auto& [number, balance] : {std::pair{"V1", "200"}, std::pair{"V2", "50"}}) {
    // Both sales have a gross of 60.0020 + 40.0020 = 100.0040 and a base rounded to 100.00. The
    // tax is 16 and the net 100.004 + 16 = 116.004. The seeded tax of 1 must give way to 16. The
    // balance of 200 is capped at the net, while 50 already lies below it and stays.
    Document(number, 11, [&](TNUXTORTable& t) {
      C(t, "FTI_IMPUESTO1MONTO", "1");
      C(t, "FTI_IMPUESTO1PORCENT", "16");
      C(t, "FTI_SALDOOPERACION", balance);
    }, {[](TNUXTORTable& i) {
          C(i, "FDI_PRECIOCONDESCUENTO", "60.0020");
          C(i, "FDI_MONTOIMPUESTO1", "9.6");
        },
        [](TNUXTORTable& i) {
          C(i, "FDI_PRECIOCONDESCUENTO", "40.0020");
          C(i, "FDI_MONTOIMPUESTO1", "6.4");
        }});
  }
  // A purchase of 2 × 50.00 with a 10 % discount, and one whose discount
  // is an amount.
  for (const auto& [number, origin] : {std::pair{"C1", 0}, std::pair{"C2", 1}}) {
    // C1 takes 10 % of 100 as its discount, so the base is 90, the tax 14.4 and the net 104.4. C2
    // differs only in its discount origin: the stored 7 is kept, the base stays 100 with a tax of
    // 16, and the net is 100 - 7 + 16 = 109.
    Document(number, 6, [&, origin = origin](TNUXTORTable& t) {
      C(t, "FTI_IMPUESTO1MONTO", "1");
      C(t, "FTI_IMPUESTO1PORCENT", "16");
      C(t, "FTI_DESCUENTO1MONTO", "7");
      C(t, "FTI_DESCUENTO1PORCENT", "10");
      t.FieldByName("FTI_DESCUENTO1ORIGEN")->SetAsInteger(origin);
    }, {[](TNUXTORTable& i) {
          C(i, "FDI_COSTOOPERACION", "50");
          C(i, "FDI_MONTOIMPUESTO1", "8");
          i.FieldByName("FDI_CANTIDAD")->SetAsFloat(2);
        }});
  }
  // A dollar invoice, and a sale without items.
  Document("USD", 11, [](TNUXTORTable& t) {
    t.FieldByName("FTI_MONEDA")->SetAsInteger(2);
    // This invoice has no items, so a recalculation would bring the net to zero, as it does for
    // VACIA. A surviving 123 therefore proves that the document was skipped.
    C(t, "FTI_TOTALNETO", "123");
  }, {});
  Document("VACIA", 11, [](TNUXTORTable& t) {
    C(t, "FTI_TOTALBRUTO", "77");
    C(t, "FTI_TOTALNETO", "77");
  }, {});
  TReconversionContext context = Context();
  TReconversionRecalc(context).RecalcularOperacionesInventario();
  // Repeating the pass must leave the totals as they are. The gross has to come from the items
  // again, since taking the 10 % from an already discounted figure would lower C1 further.
  TReconversionRecalc(context).RecalcularOperacionesInventario();

  EXPECT_EQ(Header("V1", "FTI_TOTALBRUTO"), Curr("100.004")) << "the gross keeps four places";
  EXPECT_EQ(Header("V1", "FTI_BASEIMPONIBLE"), Curr("100"));
  EXPECT_EQ(Header("V1", "FTI_IMPUESTO1MONTO"), Curr("16"));
  EXPECT_EQ(Header("V1", "FTI_TOTALNETO"), Curr("116.004"));
  EXPECT_EQ(Header("V1", "FTI_SALDOOPERACION"), Curr("116.004")) << "lowered to the net";
  EXPECT_EQ(Header("V2", "FTI_SALDOOPERACION"), Curr("50")) << "below the net: kept";
  EXPECT_EQ(Header("C1", "FTI_TOTALBRUTO"), Curr("100"));
  EXPECT_EQ(Header("C1", "FTI_DESCUENTO1MONTO"), Curr("10")) << "10 % of the new gross";
  EXPECT_EQ(Header("C1", "FTI_BASEIMPONIBLE"), Curr("90"));
  EXPECT_EQ(Header("C1", "FTI_IMPUESTO1MONTO"), Curr("14.4"));
  EXPECT_EQ(Header("C1", "FTI_TOTALNETO"), Curr("104.4"));
  EXPECT_EQ(Header("C2", "FTI_DESCUENTO1MONTO"), Curr("7")) << "an amount keeps its value";
  EXPECT_EQ(Header("C2", "FTI_BASEIMPONIBLE"), Curr("100")) << "and does not lower the base";
  EXPECT_EQ(Header("C2", "FTI_TOTALNETO"), Curr("109"));
  EXPECT_EQ(Header("USD", "FTI_TOTALNETO"), Curr("123")) << "a foreign-currency invoice is not recalculated";
  EXPECT_EQ(Header("VACIA", "FTI_TOTALBRUTO"), Curr("0"));
  EXPECT_EQ(Header("VACIA", "FTI_TOTALNETO"), Curr("0"));
}

// The freight is 5 % of 200 = 10, replacing the seeded 1. Without the setting the taxable base
// stays 200. With it the base is 210, the tax at 10 % is 21 and the net is 200 + 10 + 21 = 231.
TEST_F(ReconversionTotalsTest, FreightOfOriginZeroIsAPercentageAddedToTheBaseWhenTheSettingSaysSo) {
  for (const char* number : {"F1"}) {
    Document(number, 11, [](TNUXTORTable& t) {
      C(t, "FTI_IMPUESTO1MONTO", "1");
      C(t, "FTI_IMPUESTO1PORCENT", "10");
      C(t, "FTI_FLETEMONEDA", "1");
      C(t, "FTI_FLETEPORCENT", "5");
    }, {[](TNUXTORTable& i) {
          C(i, "FDI_PRECIOCONDESCUENTO", "200");
          C(i, "FDI_MONTOIMPUESTO1", "20");
        }});
  }
  TReconversionContext context = Context();
  TReconversionRecalc(context).RecalcularOperacionesInventario();
  EXPECT_EQ(Header("F1", "FTI_FLETEMONEDA"), Curr("10"));
  // The first base is kept in a local because the second recalculation overwrites the stored
  // field.
  const Currency base_without = Header("F1", "FTI_BASEIMPONIBLE");
  CloseAll();
  {
    // The table lives in its own block, so it is gone before the recalculation that has to see the
    // changed setting.
    TNUXTORTable sistema;
    ASSERT_TRUE(OpenFolderTable(sistema, Data(), "SSistema", true));
    sistema.First();
    sistema.Edit();
    sistema.FieldByName("SUMARFLETEIMP1VENTAS")->SetAsBoolean(true);
    sistema.Post();
  }
  // The context was built before the setting changed, so the new value has to be picked up by this
  // recalculation itself.
  TReconversionRecalc(context).RecalcularOperacionesInventario();
  const Currency base_with = Header("F1", "FTI_BASEIMPONIBLE");
  EXPECT_EQ(base_without, Curr("200"));
  EXPECT_EQ(base_with, Curr("210")) << "freight in base 1 with SUMARFLETEIMP1VENTAS";
  EXPECT_EQ(Header("F1", "FTI_TOTALNETO"), Curr("231"));
}

}  // namespace
