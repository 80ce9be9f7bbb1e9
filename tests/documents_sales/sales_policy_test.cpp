// The sales windows' policy from the user's records of each kind, and the
// entry window's decisions that need no window.
#include <gtest/gtest.h>

#include <fstream>

#include "core/settings.h"
#include "core/startup/user_options.h"
#include "documents/framework/transaccion_data.h"
#include "documents/sales/sales_entry_rules.h"
#include "documents/sales/sales_policy.h"
#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Checks how the option records of each kind of document become a TSalesPolicy, how that policy
// reaches the framework's TTransaccionData, and the decisions that take plain inputs: header
// state, refusal to store, price history, line amounts and option columns. The options and
// settings are shared state, so each policy test writes the records first and then calls
// FromUserOptions, which picks the record by kind. The remaining tests pass input structs, lines
// or file paths straight to free functions and compare the returned state or text.
class SalesPolicyTest : public CoreTest {
 protected:
  // The options outlive a test, so they are cleared here; otherwise flags filled by one test would
  // be read by the next.
  void TearDown() override {
    ResetUserOptions();
    CoreTest::TearDown();
  }
};

TEST_F(SalesPolicyTest, EachKindReadsItsOwnRecordsAndLayout) {
  // The table below keeps pointers into this object across calls to ResetUserOptions, so the reset
  // has to work in place.
  TUserOptions& o = UserOptions();
  // Every special flag of every kind on but one position: the switch
  // that position carries in the kind must be the one that stays off.
  struct Case {
    TOpInventario kind;
    TOptionFlags* special;
    int position;
    // A member pointer lets one loop read a different switch per row. Applying it to the policy
    // works because TSalesPolicy is a TSalesSwitches.
    bool TSalesSwitches::*moved;
  };
  // The same position means different switches by kind: 28 is AllowModificarPresupuesto for a
  // quote, AllowOpSaldosVencidos for a delivery note and AllowModifyCorrelativo for an order. One
  // layout shared by all kinds would fail here.
  const Case cases[] = {
      {_Ventas, &o.FacturaItemSpecial, 18, &TSalesSwitches::AplicarAdelantos},
      {_Ventas, &o.FacturaItemSpecial, 25, &TSalesSwitches::AcelerarEntrada},
      {_Apartados, &o.ApartadosItemSpecial, 18, &TSalesSwitches::SoloVentanaTotal},
      {_Presupuestos, &o.PresupuestoItemSpecial, 28, &TSalesSwitches::AllowModificarPresupuesto},
      {_Presupuestos, &o.PresupuestoItemSpecial, 29, &TSalesSwitches::AllowModifyCorrelativo},
      {_NEntregaClientes, &o.NEntregaItemSpecial, 28, &TSalesSwitches::AllowOpSaldosVencidos},
      {_Pedidos, &o.PedidosItemSpecial, 28, &TSalesSwitches::AllowModifyCorrelativo},
      {_DevVentas, &o.DevolucionItemSpecial, 21, &TSalesSwitches::ShowSaldosChequesDev},
  };
  for (const Case& c : cases) {
    // Without this reset the record filled by the previous pass would stay on, and a kind that
    // read the wrong record could still pass the checks for true.
    ResetUserOptions();
    c.special->fill(true);
    (*c.special)[c.position] = false;
    const TSalesPolicy p = TSalesPolicy::FromUserOptions(c.kind);
    EXPECT_FALSE(p.*c.moved) << c.kind << " position " << c.position;
    // These two show that the record was read at all; a policy with everything off would also
    // satisfy the check above.
    EXPECT_TRUE(p.ModifyPrecio) << c.kind;  // position 1 everywhere
    EXPECT_TRUE(p.DisplayIVAGrid) << c.kind;  // position 15 everywhere
  }
  // A switch the kind does not carry keeps the window's value.
  ResetUserOptions();
  // With the whole record on, a switch that is still false can only be one the quote's layout
  // lacks.
  o.PresupuestoItemSpecial.fill(true);
  const TSalesPolicy quote = TSalesPolicy::FromUserOptions(_Presupuestos);
  EXPECT_FALSE(quote.AplicarAdelantos);
  EXPECT_FALSE(quote.ShowSaldosChequesDev);
  EXPECT_FALSE(quote.SoloVentanaTotal);
  EXPECT_TRUE(quote.AllowModificarPresupuesto);
  // The quote's record is still full, so this also shows that an invoice does not pick up the
  // quote's switches.
  o.FacturaItemSpecial.fill(true);
  EXPECT_FALSE(TSalesPolicy::FromUserOptions(_Ventas).AllowModificarPresupuesto);
  EXPECT_FALSE(TSalesPolicy::FromUserOptions(_Ventas).AllowReimpresionParcial);
}

TEST_F(SalesPolicyTest, EntryFlagsAndUserOptionsReachTheFramework) {
  TUserOptions& o = UserOptions();
  // The checks after ApplyTo expect both on and off values from this record, so neither a blanket
  // true nor a blanket false would pass.
  o.FacturaItem = FlagsAt({0, 5, 20, 26});
  o.SpecialFacturaItem.T_CantidadPorDefecto = 2;
  o.SpecialFacturaItem.T_AllowCargoAutomatico = true;
  o.SpecialFacturaItem.T_ClienteDefecto = "C0002";
  // Turned on for layaways too, so that the false expected below comes from the kind and not from
  // an option left unset. The minimum on the next line does the same for the invoice.
  o.SpecialApartadosItem.T_AllowCargoAutomatico = true;
  o.SpecialApartadosItem.T_MinimaInicial = Curr("25");
  o.InitFacturaCamposTotal = 77;
  const TSalesPolicy invoice = TSalesPolicy::FromUserOptions(_Ventas);
  TTransaccionData data;
  invoice.ApplyTo(data);
  EXPECT_FALSE(data.StatusD);
  EXPECT_TRUE(data.StatusP);
  EXPECT_TRUE(data.ShowExistencia);
  EXPECT_TRUE(data.AllowPassWord);
  EXPECT_TRUE(data.AllowModCantidad);
  EXPECT_FALSE(data.AllowNewCode);
  EXPECT_EQ(data.CantidadPorDefecto, Curr("2"));
  EXPECT_EQ(data.InitConfig, 77);
  EXPECT_TRUE(invoice.AllowCargosAutomaticos);
  EXPECT_EQ(invoice.ClienteDefecto, "C0002");
  const TSalesPolicy layaway = TSalesPolicy::FromUserOptions(_Apartados);
  EXPECT_FALSE(layaway.AllowCargosAutomaticos);  // invoice only
  EXPECT_EQ(layaway.MinimaInicial, Curr("25"));
  EXPECT_EQ(invoice.MinimaInicial, Currency());  // layaway only
}

TEST_F(SalesPolicyTest, HeaderIsFrozenOnceTheDocumentHasItems) {
  // One input serves the whole test: each condition is set, checked and undone before the next, so
  // a refusal has one cause. The last two are set together and read through separate fields.
  TVentasHeaderInput in;
  in.CustomersHaveRows = true;
  in.SelectPrices = true;
  TVentasHeaderState s = VentasHeaderState(in);
  EXPECT_TRUE(s.Cliente);
  EXPECT_TRUE(s.MasterPrices);
  in.HasItems = true;
  s = VentasHeaderState(in);
  EXPECT_FALSE(s.Cliente);
  EXPECT_FALSE(s.MasterPrices);
  EXPECT_FALSE(s.ComboMonedas);
  in.HasItems = false;
  in.CodeEmpty = false;  // a product typed in the row
  EXPECT_FALSE(VentasHeaderState(in).Cliente);
  in.CodeEmpty = true;
  in.NoExistenClientes = true;
  s = VentasHeaderState(in);
  EXPECT_FALSE(s.Cliente);
  EXPECT_FALSE(s.InfoClientes);
  in.NoExistenClientes = false;
  in.AllowChangeCliente = false;
  in.AllowChangeDeposito = false;
  s = VentasHeaderState(in);
  EXPECT_FALSE(s.Cliente);
  EXPECT_FALSE(s.DepositoKeepsState);
}

TEST_F(SalesPolicyTest, StoringIsRefusedByTheFirstPendingLine) {
  // A line can be pending in two ways: through its source document (kind, status and number) or
  // through a charge date. Each row below fills only one of them.
  auto line = [](int32_t kind, int32_t status, const char* document, int32_t charge) {
    auto item = std::make_shared<RegItemsProducto>();
    item->OrigenTrans = kind;
    item->OrigenStatus = status;
    item->DocumentoOrigen = document;
    item->UltimaFechaCorte = charge;
    return item;
  };
  struct Case {
    std::shared_ptr<RegItemsProducto> item;
    const char* expected;  // empty: stored
  };
  const std::string lead = "La transacción no puede ser guardada ya que contiene una operación de ";
  // The texts are compared whole, including the two blanks before "pendiente".
  const Case cases[] = {
      {line(9, 4, "00000012", 0), "presupuestos  pendiente por su procesamiento."},
      {line(10, 4, "7", 0), "pedidos  pendiente por su procesamiento."},
      {line(13, 4, "7", 0), "notas de entrega  pendiente por su procesamiento."},
      {line(14, 4, "7", 0), "apartados  pendiente por su procesamiento."},
      {line(0, 0, "", 46000), "Cargos automáticos  pendiente por su procesamiento."},
      {line(9, 1, "7", 0), ""},   // the quote was consumed
      {line(11, 4, "7", 0), ""},  // an invoice is never pending
  };
  for (const Case& c : cases) {
    // The second entry has a null item. When the first line is not pending, SaveRefusal goes on to
    // it and must step over it.
    const TDocumentEntries entries = {{"x", c.item}, {"", nullptr}};
    const std::optional<std::string> refusal = SaveRefusal(entries);
    if (*c.expected == '\0') {
      EXPECT_FALSE(refusal.has_value()) << *refusal;
    } else {
      // An assertion, not an expectation, because the next line dereferences the optional.
      ASSERT_TRUE(refusal.has_value()) << c.expected;
      EXPECT_EQ(*refusal, lead + c.expected);
    }
  }
  EXPECT_EQ(ClienteBloqueadoText(false), "Clientes  inactivos, no pueden ser incluidos en esta transacción.");
  EXPECT_EQ(ClienteBloqueadoText(true),
            "Clientes  con saldos pendientes y cheques devueltos no pueden ser incluidos en esta transacción.");
  EXPECT_EQ(NoExistenClientesText(), "No existen clientes  registrados.");
}

TEST_F(SalesPolicyTest, PriceHistoryNeedsTheExactLayoutLine) {
  kelvo_test::TempDir dir;
  const std::string user = dir.File("SCUSER04ADMIN.SYS");
  const std::string master = dir.File("FMASTER04.SYS");
  // Each call replaces the file, and the stream closes on return, before the next read. The line
  // at 18 is on in every file, so a search by the word alone would wrongly find the history
  // active.
  auto write = [](const std::string& path, const std::string& line) {
    std::ofstream out(path, std::ios::binary);
    out << "[Forma]\r\n" << line << "\r\n  18=1,0Hist\xf3rico\r\n";
  };
  EXPECT_FALSE(HistoricoActivadoEn(user, master));  // neither file
  write(master, "  17=1,0Hist\xf3rico de Precios");
  EXPECT_TRUE(HistoricoActivadoEn(user, master));
  write(user, "  17=0,0Hist\xf3rico de Precios");
  EXPECT_FALSE(HistoricoActivadoEn(user, master));  // the user's layout comes first
  // The master file still has the line on, so a user file without a matching line counts as off
  // and does not fall back to the master.
  write(user, " 17=1,0Hist\xf3rico de Precios");
  EXPECT_FALSE(HistoricoActivadoEn(user, master));  // one blank short
  write(user, "  17=1,0Hist\xf3rico de Precios");
  EXPECT_TRUE(HistoricoActivadoEn(user, master));
}

TEST_F(SalesPolicyTest, LineTotalAndOptionColumns) {
  Settings().DecimalAllowMto = 2;
  EXPECT_EQ(TotalLinea(Curr("1.74"), Curr("10")), Curr("17.40"));
  // 0.335 is a half at the third decimal and goes up to 0.34.
  EXPECT_EQ(TotalLinea(Curr("0.335"), Curr("1")), Curr("0.34"));
  EXPECT_EQ(PrecioDesdeTotal(Curr("10"), Curr("3")), Curr("3.33"));
  // A zero quantity gives a zero price instead of a division by zero.
  EXPECT_EQ(PrecioDesdeTotal(Curr("10"), Currency()), Currency());
  // The first flag decides whether the map starts with 01 or 10; the second puts a 4 ahead of the
  // 5, turning 3500 into 3450.
  EXPECT_EQ(MapaColumnas(true, false), "0123500");
  EXPECT_EQ(MapaColumnas(false, false), "1023500");
  EXPECT_EQ(MapaColumnas(true, true), "0123450");
  EXPECT_EQ(MapaColumnas(false, true), "1023450");
  EXPECT_EQ(FiltroProductosVentas(true, " AND FI_DEPOSITOS = True"),
            "((FI_STATUS = True) OR (FI_STATUS = True))  AND FI_DEPOSITOS = True");
  TRegDetallePrecios option;
  option.Descripcion = "Precio 2";
  option.Precio = Curr("1.5");
  option.Precio_Taxes = Curr("1.74");
  option.ExistNormal = Curr("120");
  option.Descuento = Curr("5");
  option.PorcentD = true;
  auto texts = [](const std::vector<TColumnaOpcion>& columns) {
    std::vector<std::string> out;
    for (const TColumnaOpcion& c : columns) out.push_back(std::to_string(c.Percent) + " " + c.Text);
    return out;
  };
  // The widths add up to 100 in both layouts: 30 + 35 + 15 + 20 here, and 30 + 50 + 20 below,
  // where the description takes over the 15 of the missing stock column.
  EXPECT_EQ(texts(ColumnasOpcion(option, true, true)),
            (std::vector<std::string>{"30 1.74", "35 Precio 2", "15 Exist: 120", "20 Dscto: 5.00%"}));
  option.PorcentD = false;
  EXPECT_EQ(texts(ColumnasOpcion(option, false, false)),
            (std::vector<std::string>{"30 1.50", "50 Precio 2", "20 Dscto : 5.00"}));
}

}  // namespace
