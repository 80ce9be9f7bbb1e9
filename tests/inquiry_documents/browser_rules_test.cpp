// The purchase browser's and the item browser's rules without a window:
// ranges, the views' kinds, amounts in either currency, the payment lines
// of a purchase and the item columns of each kind of document.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/startup/user_options.h"
#include "core/widgets/new_control.h"
#include "documents/framework/sales_browser_rules.h"
#include "inquiry/documents/item_browser_rules.h"
#include "inquiry/documents/purchase_browser_rules.h"

namespace {

using nuxtor::Variant;

// Calls the purchase, sales and item browsers' rule functions directly and compares what they
// return, so no window and no company's tables are needed. Menu builds a view's state, Review
// changes that state in place, and EnabledKinds reads back what it left enabled. Titles and Has do
// the same service for the item columns. Most tests walk a table of cases, each under its own
// trace, so a failure names its case. The user options are the one piece of state shared beyond a
// test, and the test that sets them resets them before and after.
std::vector<Variant> Key(std::initializer_list<Variant> values) { return values; }

TEST(PurchaseBrowserRulesTest, RangesSelectTheTypedSupplierExactly) {
  struct TCase {
    const char* Name;
    int Index;
    bool Shared;
    const char* Text;
    std::vector<Variant> Start, End;
  };
  // The typed text stays as it is in Start, while End is built in upper case. A supplier ends at
  // its own code plus a blank, "pr001" giving "PR001 ". A document or contact person runs to the
  // letter after its initial: "OC" ends at "P" and "ana" at "B". The last case ignores the typed
  // "x" and keeps kind and status alone.
  const TCase cases[] = {
      {"supplier, shared", 4, true, "pr001", Key({6, 1, "pr001"}), Key({6, 1, "PR001 "})},
      {"supplier, per user", 4, false, "PR001", Key({3, 6, 1, "PR001"}), Key({3, 6, 1, "PR001 "})},
      {"document", 1, true, "OC", Key({6, 1, "OC"}), Key({6, 1, "P"})},
      {"contact person", 3, true, "ana", Key({6, 1, "ana"}), Key({6, 1, "B"})},
      {"origin: kind and status", 5, false, "x", Key({6, 1}), Key({6, 1})},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The 6 and 1 open each key. A per-user range puts the user's 3 before them, so its key has
    // one part more than the shared one.
    const std::optional<TDocumentRange> range = TPurchaseBrowserRules::Range(c.Index, c.Shared, 6, 1, 3, 3, c.Text);
    // Stops the test here on an empty result, since the next lines dereference it.
    ASSERT_TRUE(range);
    EXPECT_EQ(range->Start, c.Start);
    EXPECT_EQ(range->End, c.End);
  }
  // "PR0011" sorts after "PR001 ": it is not listed.
  EXPECT_LT(std::string("PR001 "), std::string("PR0011"));
}

// A menu state with each purchase kind present but unchecked, then the kinds in checked_kinds
// checked. The four flags check the status items, so a test spells out just what differs.
TDocumentMenuState Menu(std::initializer_list<int> checked_kinds, bool pendientes, bool procesadas, bool transito,
                        bool anuladas) {
  TDocumentMenuState menu;
  menu.KindNumbers = kPurchaseKindItems;
  for (int kind : kPurchaseKindItems) menu.Kind(kind) = {true, false, true};
  for (int kind : checked_kinds) menu.Kind(kind).Checked = true;
  menu.Pendientes = {true, pendientes, true};
  menu.Procesadas = {true, procesadas, true};
  menu.Transito = {true, transito, true};
  menu.Anuladas = {true, anuladas, true};
  return menu;
}

// Lists the kinds in the order of kPurchaseKindItems, not by number, which is why the expected
// lists below read 5, 23, 8.
std::vector<int> EnabledKinds(const TDocumentMenuState& menu) {
  std::vector<int> kinds;
  for (int kind : kPurchaseKindItems)
    if (menu.Kind(kind).Enabled) kinds.push_back(kind);
  return kinds;
}

TEST(PurchaseBrowserRulesTest, StatusAndKindsOfEachView) {
  // Pending and annulled checked together give 7, while annulled alone gives 5, the status that an
  // annulled document carries in its header.
  EXPECT_EQ(TPurchaseBrowserRules::StatusNumber(Menu({}, true, false, false, true)), 7);
  EXPECT_EQ(TPurchaseBrowserRules::StatusNumber(Menu({}, false, false, false, true)), 5);
  const CheckedType all{5, 6, 7, 8, 23};

  // Pending: only the window's own kind.
  TDocumentMenuState pending = Menu({5, 6, 8}, true, false, false, false);
  // The options are the window's own kind, the kinds it may show, a flag left false throughout
  // this test, and whether it is a reprint. Kinds 5 and 8 go in checked as well, so Review has to
  // drop them to leave 6 alone.
  TPurchaseBrowserRules::Review(pending, {6, all, false, false});
  EXPECT_EQ(TDocumentBrowserRules::KindNumber(pending), 6);
  EXPECT_EQ(EnabledKinds(pending), std::vector<int>{6});

  struct TCase {
    const char* Name;
    int Actual;
    bool Reprint;
    std::vector<int> Enabled;
  };
  // A reprint keeps the window's own kind and nothing else. Otherwise the list depends on what the
  // window can load: a purchase takes orders of both sorts and delivery notes, a return takes
  // notes alone.
  const TCase transit[] = {
      {"reprint of a delivery note", 8, true, {8}},
      {"reprint of an order", 5, true, {5}},
      {"a purchase loads orders and notes", 6, false, {5, 23, 8}},
      {"a return: notes only", 7, false, {8}},
  };
  for (const TCase& c : transit) {
    SCOPED_TRACE(c.Name);
    TDocumentMenuState menu = Menu({8}, false, false, true, false);
    TPurchaseBrowserRules::Review(menu, {c.Actual, all, false, c.Reprint});
    EXPECT_EQ(EnabledKinds(menu), c.Enabled);
    // Purchases and returns must not stay checked in the transit view, even when one of them is
    // the window's own kind, as in the last two cases.
    EXPECT_FALSE(menu.Kind(6).Checked || menu.Kind(7).Checked);
  }
  TDocumentMenuState annulled = Menu({}, false, false, false, true);
  TPurchaseBrowserRules::Review(annulled, {6, all, false, false});
  // The window's own kind 6 is allowed but still not offered here: the annulled view lists orders
  // and delivery notes.
  EXPECT_EQ(EnabledKinds(annulled), (std::vector<int>{5, 23, 8}));
  TDocumentMenuState processed = Menu({}, false, true, false, false);
  // The allowed set is cut down to 6 and 8, and the processed view must not enable a kind outside
  // it.
  TPurchaseBrowserRules::Review(processed, {6, CheckedType{6, 8}, false, false});
  EXPECT_EQ(EnabledKinds(processed), (std::vector<int>{6, 8}));

  EXPECT_TRUE(TPurchaseBrowserRules::TransitoVisible(false, 8, false));
  EXPECT_FALSE(TPurchaseBrowserRules::TransitoVisible(false, 7, false));
  EXPECT_FALSE(TPurchaseBrowserRules::TransitoVisible(false, 6, true));
  // A true first argument shows the item for kind 7, which is hidden two lines above, and the true
  // third argument does not undo that.
  EXPECT_TRUE(TPurchaseBrowserRules::TransitoVisible(true, 7, true));
}

TEST(PurchaseBrowserRulesTest, CaptionsShareFlagsAndAmounts) {
  EXPECT_EQ(TPurchaseBrowserRules::Caption(Menu({8}, false, false, true, false), ""),
            "Información de Notas de entrega Proveedores  Tránsito");
  // With no kind checked the caption leaves out the status too, although the processed view is on.
  EXPECT_EQ(TPurchaseBrowserRules::Caption(Menu({}, false, true, false, false), ""), "Información sin selección");
  const std::vector<std::string> kinds = TPurchaseBrowserRules::ComboItems(0);
  // The list is indexed by kind number, 0 to 23, so its size is checked before entry 23 is read.
  // Numbers that are not purchase kinds, such as 9, hold "Nulo" to keep the others in place.
  ASSERT_EQ(kinds.size(), 24u);
  EXPECT_EQ(kinds[5], "Ordenes de compra ");
  EXPECT_EQ(kinds[23], "Ordenes de Servicio ");
  EXPECT_EQ(kinds[9], "Nulo");
  // The options outlive a test, so they are reset here against what ran before and again below for
  // what runs after.
  ResetUserOptions();
  UserOptions().NotaEntregaPItem[22] = true;
  UserOptions().ComprasItem[22] = false;
  // Each kind reads entry 22 of its own option list: 8 from the delivery notes' and 6 from the
  // purchases'. A sale, 11, has no list here and answers false.
  EXPECT_EQ(TPurchaseBrowserRules::ShareFlag(8), true);
  EXPECT_EQ(TPurchaseBrowserRules::ShareFlag(6), false);
  EXPECT_FALSE(TPurchaseBrowserRules::ShareFlag(11));
  ResetUserOptions();

  // 12.50 × 36.5 = 456.25. With the last argument true the amount comes back as it was.
  EXPECT_EQ(TPurchaseBrowserRules::ConversionMoneda(Curr("12.50"), Curr("36.5"), false), Curr("456.25"));
  EXPECT_EQ(TPurchaseBrowserRules::ConversionMoneda(Curr("12.50"), Curr("36.5"), true), Curr("12.50"));
  EXPECT_TRUE(TPurchaseBrowserRules::TieneFormaPago(7, 1));
  EXPECT_FALSE(TPurchaseBrowserRules::TieneFormaPago(6, 4));
  EXPECT_FALSE(TPurchaseBrowserRules::TieneFormaPago(5, 1));
  std::array<Currency, 21> sheet{};
  sheet[0] = Curr("9");  // the total line alone shows nothing
  EXPECT_FALSE(TPurchaseBrowserRules::PlanillaConValores(sheet));
  // The last entry of the sheet with the smallest cent is enough, so the check has to reach the
  // end of the array.
  sheet[20] = Curr("0.01");
  EXPECT_TRUE(TPurchaseBrowserRules::PlanillaConValores(sheet));
}

TEST(PurchaseBrowserRulesTest, ThePaymentLinesOfAPurchase) {
  // The context carries the lookups as functions, which lets the rule run without tables; nullopt
  // stands for a code that is not found.
  TPagoContexto context;
  context.Compras = true;
  context.CodigoMonedaLocal = "1";
  context.MonedaLocal = "Bolívares.";
  context.SimboloLocal = "Bs";
  context.HeaderMoneda = context.HeaderMonedaPago = 1;
  context.Moneda = [](const std::string& code) -> std::optional<TMonedaVenta> {
    if (code == "2") return TMonedaVenta{"Dólares", Curr("36")};
    return std::nullopt;
  };
  context.Banco = [](const std::string& code) -> std::optional<std::string> {
    if (code == "0102-01") return std::string("Banco Central");
    return std::nullopt;
  };
  context.FormaPago = [](int32_t code) -> std::optional<TFormaPagoUsuario> {
    // The third value is the currency code of this form of payment. The fifth payment below has no
    // currency of its own and is listed in "Dólares" through this "2".
    if (code == 7) return TFormaPagoUsuario{"Divisas", 3, "2"};
    return std::nullopt;
  };
  auto pago = [](int32_t tipo, const char* banco, const char* detalle, const char* moneda, uint8_t origen,
                 const char* monto, const char* en_moneda = "0", const char* factor = "0") {
    RegFormadePago p;
    p.TipoPago = tipo;
    p.BancoTarjeta = banco;
    p.Detalle = detalle;
    p.CodeMoneda = moneda;
    p.OrigenPago = origen;
    p.MontoPago = Curr(monto);
    // The amount in the payment's own currency travels in MontoBsViejos and its exchange factor in
    // BaseRetencion, whatever those names suggest.
    p.MontoBsViejos = Curr(en_moneda);
    p.BaseRetencion = Curr(factor);
    return p;
  };
  AFormadePago block{};
  block[0] = pago(0, "", "", "", 0, "100");
  block[1] = pago(1, "0102-01", "CH-55", "", 0, "250.50");
  block[2] = pago(1, "9999", "CH-56", "", 0, "20");  // a bank not found: the detail alone
  // No factor is stored here, so the line takes 36 from the currency lookup. It shows the 10 of
  // the foreign currency and moves the local 365 into the detail.
  block[3] = pago(0, "", "", "2", 0, "365", "10");
  // This one stores its factor, and 36.5 wins over the 36 of the lookup: 10 × 36.5 = 365.
  block[4] = pago(7, "", "REF9", "", 1, "365", "10", "36.5");
  const std::vector<TNodoLocalFPago> lines = TSalesBrowserRules::LineasDePago(block, context);
  struct {
    const char *monto, *origen, *moneda, *factor, *detalle;
  } expected[] = {
      {"100", "Efectivo", "Bolívares.", "1", ""},
      {"250.50", "Cheque", "Bolívares.", "1", "Banco Central,CH-55"},
      {"20", "Cheque", "Bolívares.", "1", "CH-56"},
      {"10", "Efectivo", "Dólares", "36", "Bs: 365.00"},
      {"365", "Divisas", "Dólares", "36.5", "REF9 (Bs365.00)"},
  };
  // Must stop on a mismatch, because the loop indexes expected by the number of lines returned.
  ASSERT_EQ(lines.size(), std::size(expected));
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].SMonto, Curr(expected[i].monto));
    EXPECT_EQ(lines[i].SOrigen, expected[i].origen);
    EXPECT_EQ(lines[i].SMoneda, expected[i].moneda);
    EXPECT_EQ(lines[i].SFactor, Curr(expected[i].factor));
    EXPECT_EQ(lines[i].SDetalle, expected[i].detalle);
  }
}

std::vector<std::string> Titles(const TItemColumnContext& context) {
  std::vector<std::string> titles;
  for (const TItemColumn& column : TItemBrowserRules::Columns(context)) titles.push_back(column.Title);
  return titles;
}

// Compares whole titles, trailing blanks included.
bool Has(const std::vector<std::string>& titles, const std::string& title) {
  return std::find(titles.begin(), titles.end(), title) != titles.end();
}

TEST(ItemBrowserRulesTest, TheColumnsOfEachKindOfDocument) {
  TItemColumnContext sale;
  sale.SourceOperation = 11;
  sale.EsVenta = true;
  sale.Impuesto1 = sale.Impuesto2 = true;
  sale.TituloImpuesto1 = "I.V.A.";
  sale.TituloImpuesto2 = "Lujo";
  sale.InventoryCaption = "Inventario ";
  const std::vector<std::string> sale_titles = Titles(sale);
  // The full list is compared, so the order of the columns and the blanks that pad some titles are
  // fixed as well. The two taxes stand between the discounted price and the final price.
  EXPECT_EQ(sale_titles, (std::vector<std::string>{"Inventario ", "Cantidad", "Precio Unitario", "Descuento Unitario ",
                                                   "Precio - Descuento", "I.V.A.", "Lujo", "Precio Final", "Detalle",
                                                   "Precio Origen             ",
                                                   "Descripción de la Oferta o Presentación                 "}));
  sale.Impuesto1 = sale.Impuesto2 = false;
  // With neither tax there is nothing to add to the price, and the final price column goes.
  EXPECT_FALSE(Has(Titles(sale), "Precio Final"));

  TItemColumnContext purchase;
  purchase.SourceOperation = 6;
  purchase.IncludeTransito = true;
  purchase.IncluirFactor = true;
  purchase.WarehouseCaption = "Depositos";
  // The columns are kept next to their titles because the checks on Name and Kind need more than
  // the text.
  const std::vector<TItemColumn> columns = TItemBrowserRules::Columns(purchase);
  const std::vector<std::string> titles = Titles(purchase);
  EXPECT_TRUE(Has(titles, "Otros Costos Unitarios"));
  EXPECT_TRUE(Has(titles, "Cantidad Original") && Has(titles, "Cantidad Pendiente") && Has(titles, "Factor de Cambio"));
  EXPECT_TRUE(Has(titles, "Depositos Origen"));
  EXPECT_FALSE(Has(titles, "Depositos Destino"));
  EXPECT_EQ(columns[1].Name, "FDI_DECIMALES");  // the quantity's decimals flag
  EXPECT_EQ(columns[2].Name, "FDI_DECIMALESPEN");
  EXPECT_EQ(columns[1].Kind, kControlNumber);

  TItemColumnContext transfer;
  transfer.SourceOperation = 1;
  transfer.WarehouseCaption = "Depositos";
  const std::vector<std::string> transfer_titles = Titles(transfer);
  EXPECT_TRUE(Has(transfer_titles, "Depositos Origen") && Has(transfer_titles, "Depositos Destino"));
  EXPECT_FALSE(Has(transfer_titles, "Otros Costos Unitarios"));

  // The code is appended to the item's description. The item window's first cell shows the result:
  // "Harina de maíz 1 kg -  P0001".
  EXPECT_EQ(TItemBrowserRules::ExtraField("FDI_CODIGO", "P0001"), " -  P0001");
  EXPECT_EQ(TItemBrowserRules::ExtraField("FDI_LOTE", "P0001"), "");
  // Orders of service and delivery notes share the purchase lines' table; the inventory table
  // serves kind 4.
  EXPECT_EQ(TItemBrowserRules::LineTableName(8), "SDetalleCompra");
  EXPECT_EQ(TItemBrowserRules::LineTableName(23), "SDetalleCompra");
  EXPECT_EQ(TItemBrowserRules::LineTableName(13), "SDetalleVenta");
  EXPECT_EQ(TItemBrowserRules::LineTableName(4), "SDetalleInv");
}

TEST(ItemBrowserRulesTest, AmountsAndDetailItems) {
  struct TCase {
    const char* Name;
    const char* Field;
    int Kind;
    const char *Value, *Quantity, *Factor;
    bool Local;
    const char* Expected;
  };
  // An adjustment divides its value by the quantity, 100 / 4 = 25, and ignores the factor even in
  // local currency. At quantity 0 it gives 0 instead of dividing. A purchase multiplies by the
  // factor, 12.50 × 36.5 = 456.25, and ignores the quantity.
  const TCase cases[] = {
      {"an adjustment's unit cost", "FDI_COSTOOPERACION", 4, "100", "4", "36.5", true, "25"},
      {"at quantity 0", "FDI_COSTOOPERACION", 4, "100", "0", "1", false, "0"},
      {"a purchase's cost in local currency", "FDI_COSTOOPERACION", 6, "12.50", "4", "36.5", true, "456.25"},
      {"in its own currency", "FDI_COSTOOPERACION", 6, "12.50", "4", "36.5", false, "12.50"},
      {"a quantity is never converted", "FDI_CANTIDAD", 6, "4", "4", "36.5", true, "4"},
      {"nor the discounted tax column", "FDI_MONTOIMPUESTO1DCTO", 11, "2", "1", "36.5", true, "2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TItemBrowserRules::ConversionMoneda(c.Field, c.Kind, Curr(c.Value), Curr(c.Quantity), Curr(c.Factor),
                                                  c.Local),
              Curr(c.Expected));
  }
  auto tags = [](int kind, bool serials, bool parts, bool currencies) {
    std::vector<int> out;
    for (const TItemDetail& item : TItemBrowserRules::DetailItems(kind, serials, parts, currencies))
      out.push_back(item.Tag);
    return out;
  };
  EXPECT_EQ(tags(6, true, true, true), (std::vector<int>{50, 70, 80}));
  EXPECT_EQ(tags(7, false, true, false), std::vector<int>{70});
  // With the same three flags a sale offers 60 where a purchase offers 70 and 80.
  EXPECT_EQ(tags(11, true, true, true), (std::vector<int>{50, 60}));
  EXPECT_EQ(tags(8, false, true, true), std::vector<int>{});
  EXPECT_EQ(TItemBrowserRules::NMaxIndex(3), 4);
  EXPECT_EQ(TItemBrowserRules::NMaxIndex(0), 6);
}

}  // namespace
