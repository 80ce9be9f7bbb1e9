// The price editor of a purchase: margins and taxes of an entered price, the
// offers and composites it lists from a copied demo company, the list of
// changed prices it keeps across lines, and what posting the purchase writes
// from it, read back from the tables.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "core/widgets/kelvo_number_edit.h"
#include "documents/posting/editar_ofertas_form.h"
#include "documents/posting/offer_price_editor.h"
#include "documents/posting/posting_support.h"
#include "inventory/pricing/price_calculator.h"
#include "tests/documents_posting/posting_steps_fixture.h"
#include "tests/support/scenario.h"

namespace {

// Builds an offer row as if it had been read from the table. The total is always price plus tax,
// so 100 and 12 give 112, and `detail` sets both the list of origin and EsDetalle, which keeps the
// two in agreement. `discharge` is the number of units whose cost the margin is set against.
std::shared_ptr<TNodoComprasOferta> Offer(const char* product, int32_t code, const char* price, const char* tax,
                                          const char* discharge = "1", bool detail = false) {
  auto node = std::make_shared<TNodoComprasOferta>();
  node->OrigenNodo = detail ? kListaPresentaciones : kListaOfertas;
  node->CodeAuto = code;
  node->CodeProducto = product;
  node->PrecioSinIva = Curr(price);
  node->Impuesto1 = Curr(tax);
  node->TotalPrecio = Curr(price) + Curr(tax);
  node->UndDescarga = Curr(discharge);
  node->EsDetalle = detail;
  return node;
}

// Composite `code` reached through `part`: tax 1 at `rate` percent, average
// cost `average`, level 1 at `price` with its tax.
std::shared_ptr<TNodoComprasCompuesto> Composite(const char* code, const char* part, const char* rate,
                                                 const char* average, const char* price) {
  auto node = std::make_shared<TNodoComprasCompuesto>();
  node->OrigenNodo = kListaCompuestos;
  node->CodeCompuesto = code;
  node->CodeProducto = part;
  // A reference, not a copy: the cost and price written below have to land in the node itself.
  // Only level 1, index 0, is filled.
  RegCostos& r = node->CostoProducto;
  r.MImpuesto1 = Curr(rate);
  r.PorcentImp1 = true;
  r.CostoPromedioBs = Curr(average);
  RegUnPrecio& p = r.Precios[0];
  p.SinImpuesto = Curr(price);
  // At 16 percent a price of 50 gives 50 * 16 / 100 = 8, and so a total of 58.
  p.MtoImpuesto1 = Curr(price) * Curr(rate) / Curr("100");
  p.TotalPrecio = p.SinImpuesto + p.MtoImpuesto1;
  return node;
}

// Puts hand-made rows into list `kind` and opens the first one for editing, with no table read.
// The rows and ItemIndex must be in place before EditItems, which fills the entry fields from the
// selected row. Callers pass at least one row, since index 0 is selected without a check.
void Show(OfferPriceEditorModel& editor, uint8_t kind, std::vector<TNodoPtr> rows) {
  editor.InitListaItems(kind);
  TListaPrecios& list = editor.Lista(kind);
  list.Enabled = true;
  list.Rows = std::move(rows);
  list.ItemIndex = 0;
  editor.InitTabPrecios(kind);
  editor.ArrangeComponentes();
  editor.EditItems(nullptr);
}

// The editor after a purchase line of P0001: offer `offer_code` at 100 + 12,
// composite P0005's level 1 at 50 + 8, and an offer whose row is gone.
void ChangedPrices(OfferPriceEditorModel& editor, int32_t offer_code) {
  auto composite = Composite("P0005", "P0001", "16", "30", "50");
  composite->CostoProducto.Precios[0].MtoImpuesto1 = Curr("8");
  // Replaces whatever the list held. Code 999999 matches no row of the company, so posting has to
  // get past an offer it cannot find and still write the other two.
  editor.ListaPreciosVarios = {Offer("P0001", offer_code, "100", "12"), composite, Offer("P0001", 999999, "1", "0")};
}

// A purchase of 5 x P0001 posting the editor's prices (args: company, the
// offer's code, the commit step to die at).
KELVO_SCENARIO(post_offer_prices_killed_at) {
  // Runs in a child process, which shares no memory with the test: the editor and its list are
  // built again here from the arguments.
  ChildCompany company(args.at(0));
  OfferPriceEditorModel editor;
  ChangedPrices(editor, std::stoi(args.at(1)));
  auto run = StepsDocument(*company.modules, _Compras, {StepItem("P0001", "5", "14")});
  // The run only borrows the editor. The editor is declared before it and therefore destroyed
  // after it.
  run->EditorPrecios = &editor;
  run->DeriveSwitches();
  SameRunEveryTime();
  // Armed just before Run, once all the preparation is done, so that the death falls inside the
  // commit of this purchase.
  kelvo_test::KillAtCommitStep(std::stoi(args.at(2)));
  run->Run();
  // Reached only if the process outlives the requested step; the exit code then tells whether the
  // purchase was posted.
  return run->OkUpdate ? 0 : 1;
}

// Editor and company both use tax 1 alone, at 12 percent. The helpers write rows to the company's
// tables and read them back, so the tests can compare what the editor lists, and what a posting
// leaves, with known values.
class OfferPriceEditorTest : public PostingStepsTest {
 protected:
  void SetUp() override {
    PostingStepsTest::SetUp();
    Settings().Impuesto1 = true;
    Settings().Impuesto2 = false;
    // The first value is the rate and the second says that it is a percentage; with false there,
    // the rate is a fixed amount.
    editor.TaxOrigen[0] = TTaxRate{Curr("12"), true, false, true};
    editor.TaxText[0] = "12%";
    editor.ActiveIVA1 = true;
  }
  // A visible, active row of SInvOferta for `product`; returns its FO_CODE.
  int32_t AddOffer(const char* product, const char* description, int32_t price_kind, int32_t offer_kind,
                   TDateTime ends = 0, const char* price = "10") {
    // Opens the table through the shared `offers_` object, which is why each helper closes it
    // before returning.
    nuxtor::TNUXTORTable& t = Open(offers_, "SInvOferta");
    t.Append();
    t.FieldByName("FO_TIPO")->SetAsInteger(8);
    t.FieldByName("FO_PRODUCTO")->SetAsString(product);
    t.FieldByName("FO_DESCRIPCION")->SetAsString(description);
    t.FieldByName("FO_TIPOPRECIO")->SetAsInteger(price_kind);
    t.FieldByName("FO_TIPOOFERTA")->SetAsInteger(offer_kind);
    t.FieldByName("FO_STATUS")->SetAsBoolean(true);
    t.FieldByName("FO_VISIBLE")->SetAsBoolean(true);
    // With `ends` at 0 the final date is left unset, which makes an offer without end.
    if (ends > 0) t.FieldByName("FO_FECHAFINAL")->SetAsDateTime(ends);
    t.FieldByName("FO_PRECIODESC")->SetAsCurrency(Curr(price));
    // The total equals the price, with no tax added, so a later posting of 100 + 12 changes both
    // columns.
    t.FieldByName("FO_MTOTOTAL")->SetAsCurrency(Curr(price));
    t.FieldByName("FO_UNDDESCARGA")->SetAsCurrency(Curr("1"));
    // Starts at 3 so that the 0 written by a posting can be told from the value the row was
    // created with.
    t.FieldByName("FO_TIPOROUND")->SetAsInteger(3);
    t.Post();
    // The automatic number is read after the first Post has stored the row, hence the second edit
    // that copies it into FO_CODE, the key used by the editor and by OfferRow.
    const int32_t code = t.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
    t.Edit();
    t.FieldByName("FO_CODE")->SetAsInteger(code);
    t.Post();
    t.Close();
    return code;
  }
  // FO_PRECIODESC, FO_MTOIMPUESTO1, FO_MTOTOTAL and FO_TIPOROUND of the row.
  std::string OfferRow(int32_t code) {
    // Walks the whole table and returns "-" when no row has the code, so a missing row cannot be
    // mistaken for one with empty columns.
    nuxtor::TNUXTORTable& t = Open(offers_, "SInvOferta");
    std::string found = "-";
    for (t.First(); !t.Eof(); t.Next())
      if (t.FieldByName("FO_CODE")->AsInteger() == code)
        found = t.FieldByName("FO_PRECIODESC")->AsString() + " " + t.FieldByName("FO_MTOIMPUESTO1")->AsString() +
                " " + t.FieldByName("FO_MTOTOTAL")->AsString() + " " + t.FieldByName("FO_TIPOROUND")->AsString();
    t.Close();
    return found;
  }
  // Makes `part` a component of `composite`, one unit of it, which is what lets a purchase of the
  // part reach the composite.
  void AddPart(const char* composite, const char* part) {
    nuxtor::TNUXTORTable& table = Open(offers_, "Scompuesto");
    table.Insert();
    table.FieldByName("FC_CODIGOC")->SetAsString(composite);
    table.FieldByName("FC_CODIGOP")->SetAsString(part);
    table.FieldByName("FC_CANTIDAD")->SetAsCurrency(Curr("1"));
    table.FieldByName("FC_VISIBLE")->SetAsBoolean(true);
    table.Post();
    table.Close();
  }
  // Loads list `kind` for `product` and returns the descriptions in row order. A load that returns
  // false gives an empty vector; the rows themselves stay in the editor for further checks.
  std::vector<std::string> Listed(uint8_t kind, const char* product) {
    editor.InitListaItems(kind);
    std::vector<std::string> names;
    if (editor.OkLoadNodosDeCompra(*modules, kind, product))
      for (const TNodoPtr& node : editor.Lista(kind).Rows) names.push_back(node->Descripcion);
    return names;
  }

  // Lent by pointer to the posting runs of the derived fixture, so it has to live as long as the
  // test.
  OfferPriceEditorModel editor;
  nuxtor::TNUXTORTable offers_;
};

// The margin is (price - cost of the units discharged) / price. In the first case 3 units at 6
// cost 18, and (30 - 18) / 30 is 40 percent.
TEST_F(OfferPriceEditorTest, MarginsOverTheCostOfTheUnitsDischarged) {
  // Divides the cost of detail rows only: 24 / 12 = 2 a unit, 3 units cost 6, and (10 - 6) / 10 is
  // 40 percent. The other rows take the cost as already being for one unit.
  editor.CapacidadOrigen = Curr("12");
  struct Case {
    const char* cost;
    const char* discharge;
    bool detail;
    const char* price;
    // The number is right-aligned in a field of fixed width, so the blanks before it are part of
    // the expected text. A price of 0 must give 100 percent rather than a division by zero, and a
    // price of 4 under a cost of 6 gives a negative margin.
    const char* label;
  } cases[] = {
      {"6", "3", false, "30", " Utilidad:    40.00%"},
      {"24", "3", true, "10", " Utilidad:    40.00%"},  // 24 / 12 a unit
      {"6", "3", false, "0", " Utilidad:   100.00%"},
      {"6", "1", false, "4", " Utilidad:   -50.00%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    editor.PutUtilidad(*Offer("P0001", 1, c.price, "0", c.discharge, c.detail), Curr(c.price), Curr(c.cost));
    EXPECT_EQ(editor.LabelUtilidad, c.label);
  }
  // A composite is measured against its own average cost: (50 - 30) / 50 is 40 percent.
  editor.PutUtilidad(*Composite("P0005", "P0001", "16", "30", "50"), Curr("50"), Curr("30"));
  EXPECT_EQ(editor.LabelUtilidad, " Utilidad:    40.00%");
}

TEST_F(OfferPriceEditorTest, ATotalIsWorkedBackThroughTheTax) {
  // The calculator of the purchase line: average 50.00, tax 1 at 12 %.
  PriceCalculatorModel calculator;
  calculator._Operation = 2;
  RegCostos line;
  line.CostoPromedioBs = line.CostoActualBs = Curr("50");
  line.MImpuesto1 = Curr("12");
  line.PorcentImp1 = true;
  line.VImpuesto1 = true;
  // The calculator has to hold the line's costs and tax before SetOrigen, which takes the cost,
  // the rate and the active taxes from it.
  calculator.LoadData(line);
  // A second editor, used only to check what SetOrigen takes over. The fixture's editor, with its
  // taxes set by hand, does the calculations further down.
  OfferPriceEditorModel opened;
  opened.SetOrigen(calculator, Curr("1"));
  EXPECT_TRUE(opened.ActiveIVA1);
  EXPECT_FALSE(opened.ActiveIVA2);
  EXPECT_EQ(opened.CostoProductoOrigen, Curr("50"));
  EXPECT_EQ(opened.TaxOrigen[0].Rate, Curr("12"));
  EXPECT_TRUE(opened.TaxOrigen[0].Percent);
  EXPECT_EQ(opened.TaxText[0], "12.00%");
  editor.CostoProductoOrigen = Curr("50");
  Show(editor, kListaOfertas, {Offer("P0001", 1, "80", "9.60")});
  EXPECT_TRUE(editor.EditTotal.Visible);
  EXPECT_TRUE(editor.EditTotal.Enabled);
  editor.EditTotal.Value = Curr("112");
  // Argument 1 works from the total back to the price, 112 / 1.12 = 100, and leaves 12 as tax.
  // Over a cost of 50 the margin is (100 - 50) / 100. Argument 0 works forward from the price.
  editor.CalcularPrecio(1);
  EXPECT_EQ(editor.EditSinIva.Value, Curr("100"));
  EXPECT_EQ(editor.EditIva1.Value, Curr("12"));
  EXPECT_EQ(editor.LabelUtilidad, " Utilidad:    50.00%");
  // Without tax: 100 gives 12 and the total.
  editor.EditSinIva.Value = Curr("50");
  // Forward from 50: 12 percent is 6 and the total 56.
  editor.CalcularPrecio(0);
  EXPECT_EQ(editor.EditIva1.Value, Curr("6"));
  EXPECT_EQ(editor.EditTotal.Value, Curr("56"));

  // A fixed tax of 5 is kept.
  editor.TaxOrigen[0] = TTaxRate{Curr("5"), false, false, true};
  editor.TaxText[0] = "5";
  Show(editor, kListaOfertas, {Offer("P0001", 1, "90", "5")});
  editor.EditTotal.Value = Curr("105");
  // A fixed amount is subtracted instead of divided out: 105 - 5 = 100.
  editor.CalcularPrecio(1);
  EXPECT_EQ(editor.EditSinIva.Value, Curr("100"));
  EXPECT_EQ(editor.EditIva1.Value, Curr("5"));
  // Saving copies the entry into the row's node and marks it NewPrecio, then empties and disables
  // the fields. The saved figures must therefore be read from the node, not from the fields.
  editor.GrabarCambios();
  const auto& saved = static_cast<const TNodoComprasOferta&>(*editor.ListaOfertas.Rows[0]);
  EXPECT_TRUE(saved.NewPrecio);
  EXPECT_EQ(saved.PrecioSinIva, Curr("100"));
  EXPECT_EQ(saved.TotalPrecio, Curr("105"));
  EXPECT_FALSE(editor.EditSinIva.Enabled);
  EXPECT_EQ(editor.EditSinIva.Value, Currency());

  // With two taxes the total cannot be entered.
  editor.ActiveIVA2 = true;
  Show(editor, kListaOfertas, {Offer("P0001", 1, "90", "5")});
  EXPECT_TRUE(editor.EditSinIva.Enabled);
  EXPECT_FALSE(editor.EditTotal.Enabled);
}

TEST_F(OfferPriceEditorTest, ListsCurrentPriceOffersAndNamedLevels) {
  // The date of the posting code decides which offers have ended, so the rows are dated from it:
  // one that ended yesterday is left out, one that ends today is still listed.
  const TDateTime today = posting::FechaSistemaDate();
  AddOffer("P0001", "VENCIDA", 0, 0, today - 1);
  AddOffer("P0001", "HOY", 0, 0, today);
  AddOffer("P0001", "SIN FIN", 0, 0);
  // Price kind 0 with offer kind 1 appears in neither list, while the next row, price kind 1 with
  // the same offer kind, is listed as a presentation.
  AddOffer("P0001", "DESCUENTO", 0, 1);
  AddOffer("P0001", "CAJA", 1, 1);
  AddOffer("P0002", "OTRO", 0, 0);
  EXPECT_EQ(Listed(kListaOfertas, "P0001"), (std::vector<std::string>{"HOY", "SIN FIN"}));
  EXPECT_EQ(Listed(kListaPresentaciones, "P0001"), (std::vector<std::string>{"CAJA"}));
  EXPECT_TRUE(editor.ListaPresentaciones.Rows[0]->EsDetalle);
  EXPECT_TRUE(editor.InitListaItems(kListaOfertas));  // loaded: shown again without reading
  // No composite contains P0001 yet. The empty load leaves the list disabled, and the next call
  // reads again and finds the part added below.
  EXPECT_TRUE(Listed(kListaCompuestos, "P0001").empty());
  EXPECT_FALSE(editor.ListaCompuestos.Enabled);

  AddPart("P0005", "P0001");
  SetCosts("P0005", "30", "50");
  ASSERT_EQ(Listed(kListaCompuestos, "P0001").size(), 1u);
  const auto& node = static_cast<const TNodoComprasCompuesto&>(*editor.ListaCompuestos.Rows[0]);
  EXPECT_EQ(node.CodeCompuesto, "P0005");
  // The name has to be found in the inventory; the constant is what a composite without one would
  // show.
  EXPECT_NE(node.Descripcion, kDescripcionNoDisponible);
  EXPECT_EQ(node.CostoProducto.CostoPromedioBs, Curr("30"));
  EXPECT_EQ(node.CostoProducto.Precios[0].SinImpuesto, Curr("50"));

  // Tabs hold level numbers counted from 1, and a name that is empty or blank gets no tab, so
  // levels 1 and 3 remain. Offers have a single price and no tabs.
  Settings().PreciosInv = {"Detal", " ", "Mayor", "", "", ""};
  editor.InitTabPrecios(kListaCompuestos);
  EXPECT_EQ(editor.Tabs, (std::vector<int>{1, 3}));
  editor.InitTabPrecios(kListaOfertas);
  EXPECT_TRUE(editor.Tabs.empty());
}

// F12a, the twins, F12b and F12c over hand-made composite nodes.
TEST_F(OfferPriceEditorTest, TheListOfChangedPricesAcrossLines) {
  // Line of P: composite K at 50 + 16 %; changed to 55.
  Show(editor, kListaCompuestos, {Composite("K", "P", "16", "30", "50")});
  // Filled directly, without being shown, so that one line has a change in two lists at once.
  editor.ListaOfertas.Enabled = true;
  editor.ListaOfertas.Rows = {Offer("P", 7, "10", "1.20")};
  editor.EditSinIva.Value = Curr("55");
  editor.CalcularPrecio(0);
  // The composite's own 16 percent applies, not the editor's 12: 55 * 0.16 = 8.8.
  EXPECT_EQ(editor.EditIva1.Value, Curr("8.8"));
  editor.GrabarCambios();
  // Marked by hand as a save would do; only marked rows are collected.
  editor.ListaOfertas.Rows[0]->NewPrecio = true;
  // Gathers the marked rows of the line's lists into ListaPreciosVarios, offers before composites,
  // and clears their marks so that the next line does not count them as new changes.
  editor.InsertarPresentacionesYCompuestos();
  ASSERT_EQ(editor.ListaPreciosVarios.size(), 2u);  // the offer, then K
  for (const TNodoPtr& node : editor.ListaPreciosVarios) EXPECT_FALSE(node->NewPrecio);
  // Drops the lists of the finished line. ListaPreciosVarios has to survive this, as it is kept
  // until the purchase is posted.
  editor.DisposeLista(true);

  // Line of Q reaches K again: the copy keeps the tax settings and cost.
  TNodoPtr again = editor.ListaPreciosVarios[1]->Clone();
  // Edited as a clone, so the price already held for K stays at 55 until the new one is inserted.
  again->CodeProducto = "Q";
  Show(editor, kListaCompuestos, {again});
  EXPECT_EQ(editor.EditSinIva.Value, Curr("55"));
  editor.EditSinIva.Value = Curr("60");
  editor.CalcularPrecio(0);
  // 60 * 0.16 = 9.6, and with the average cost of 30 the margin is (60 - 30) / 60. Both need the
  // tax settings and cost carried along by the clone.
  EXPECT_EQ(editor.EditIva1.Value, Curr("9.6"));
  EXPECT_EQ(editor.EditTotal.Value, Curr("69.6"));
  EXPECT_EQ(editor.LabelUtilidad, " Utilidad:    50.00%");
  editor.GrabarCambios();
  editor.InsertarPresentacionesYCompuestos();
  // A composite is identified by its own code, not by the product that led to it, so the later
  // price replaces the earlier one instead of adding a second entry.
  ASSERT_EQ(editor.ListaPreciosVarios.size(), 2u);  // K held once
  const auto& k = static_cast<const TNodoComprasCompuesto&>(*editor.ListaPreciosVarios[1]);
  EXPECT_EQ(k.CostoProducto.Precios[0].SinImpuesto, Curr("60"));
  EXPECT_FALSE(k.NewPrecio);

  // Q's own offer, then P's line removed: Q's nodes stay.
  editor.ListaPreciosVarios.push_back(Offer("Q", 8, "3", "0"));
  editor.DeleteNodos(true, false, "P");
  ASSERT_EQ(editor.ListaPreciosVarios.size(), 2u);
  EXPECT_EQ(editor.ListaPreciosVarios[1]->CodeProducto, "Q");
  editor.DeleteNodos(true, true, "P");
  EXPECT_EQ(editor.ListaPreciosVarios.size(), 1u);
}

TEST_F(OfferPriceEditorTest, LeavingATabStoresOnlyAnEntryInProgress) {
  Settings().PreciosInv = {"Detal", "Mayor", "", "", "", ""};
  auto node = Composite("K", "P", "16", "30", "50");
  // Both levels start at 50 + 8, so a price stored in the wrong level shows up in the checks.
  node->CostoProducto.Precios[1] = node->CostoProducto.Precios[0];
  // The list shares this same node, which is why the results can be read through `node` after each
  // step.
  Show(editor, kListaCompuestos, {node});
  ASSERT_EQ(editor.Tabs.size(), 2u);
  // An entry typed and not yet worked out goes into level 1 on leaving it.
  editor.EditSinIva.Value = Curr("40");
  // Leaving the tab first works out the tax, 40 * 0.16 = 6.4, then stores the entry in the level
  // being left, and only then shows the other level.
  editor.ChangeTab(1, nullptr);
  EXPECT_EQ(node->CostoProducto.Precios[0].SinImpuesto, Curr("40"));
  EXPECT_EQ(node->CostoProducto.Precios[0].MtoImpuesto1, Curr("6.4"));
  EXPECT_EQ(editor.EditSinIva.Value, Curr("50"));  // level 2 shown
  // Saved, then the tab left: level 2 keeps the saved price.
  editor.EditSinIva.Value = Curr("45");
  editor.CalcularPrecio(0);
  // Saving empties the fields. If leaving the tab stored them again, level 2 would lose its 45 to
  // a zero.
  editor.GrabarCambios();
  editor.ChangeTab(0, nullptr);
  EXPECT_EQ(node->CostoProducto.Precios[1].SinImpuesto, Curr("45"));
  EXPECT_EQ(node->CostoProducto.Precios[1].TotalPrecio, Curr("52.2"));
  // Cancelled: leaving the tab stores nothing.
  editor.EditItems(nullptr);
  editor.EditSinIva.Value = Curr("1");
  // Cancelling ends the entry, so the 1 typed above must reach neither level.
  editor.Cancelar();
  editor.ChangeTab(1, nullptr);
  EXPECT_EQ(node->CostoProducto.Precios[0].SinImpuesto, Curr("40"));
  EXPECT_EQ(node->CostoProducto.Precios[1].SinImpuesto, Curr("45"));
}

// The window, keys only: the total of the second offer typed, "&Aceptar".
TEST_F(OfferPriceEditorTest, TheWindowEditsAnOfferWithTheKeys) {
  // Starts empty and is passed to both calls. The first finds no offers, returns false and leaves
  // a prompt; the second, with two rows added, prepares the window.
  std::unique_ptr<TqzEditarOfertasForm> form;
  TOrigenAjustePrecios origin;
  origin.CodeProductoOrigen = "P0001";
  origin.Caption = "Costos y Precios";
  EXPECT_FALSE(PrepararEditorDePrecios(form, *modules, origin, kListaOfertas, "&Ofertas"));
  EXPECT_EQ(prompts.back(), "Archivo sin información.");
  AddOffer("P0001", "A UNIDAD", 0, 0, 0, "10");
  AddOffer("P0001", "B PROMOCION", 0, 0, 0, "80");
  ASSERT_TRUE(PrepararEditorDePrecios(form, *modules, origin, kListaOfertas, "&Ofertas"));
  OfferPriceEditorModel& model = form->Model();
  // The origin above gives only the product and caption, so taxes and cost are set on the model by
  // hand; the price and margin expected after typing the total depend on them.
  model.TaxOrigen = editor.TaxOrigen;
  model.TaxText = editor.TaxText;
  model.ActiveIVA1 = true;
  model.CostoProductoOrigen = Curr("50");
  EXPECT_EQ(form->windowTitle(), "Ofertas  Costos y Precios");
  form->show();
  form->activateWindow();
  // Focus and Tab order work only in an active window, so the test stops here if it never becomes
  // active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  QListWidget* list = form->Listas[kListaOfertas];
  ASSERT_TRUE(list->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), list);
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(model.ListaOfertas.ItemIndex, 1);
  EXPECT_EQ(form->EditSinIva->Value(), Curr("80"));
  QTest::keyClick(list, Qt::Key_Tab);  // the price, then the total: the taxes are skipped
  ASSERT_EQ(QApplication::focusWidget(), form->EditSinIva);
  QTest::keyClick(form->EditSinIva, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), form->EditTotal);
  // Selected first so that the typed digits replace the old total instead of being added to it.
  form->EditTotal->selectAll();
  QTest::keyClicks(form->EditTotal, "112");
  // Leaving the field is what starts the calculation back from the total; typing alone does not
  // fill the price checked below.
  QTest::keyClick(form->EditTotal, Qt::Key_Tab);
  EXPECT_EQ(form->EditSinIva->Value(), Curr("100"));
  EXPECT_EQ(form->EditIva1->Value(), Curr("12"));
  EXPECT_EQ(form->LabelUtilidad->text(), " Utilidad:    50.00%");
  form->grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/editar_precios.png"));
  bool clicked = false;
  QObject::connect(form->B_Aceptar001, &QPushButton::clicked, [&] { clicked = true; });
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
  // Qt animates a button pressed through its Alt key and emits clicked a little later, so the test
  // waits for the signal before looking at the row.
  ASSERT_TRUE(QTest::qWaitFor([&] { return clicked; }, 2000));
  const auto& saved = static_cast<const TNodoComprasOferta&>(*model.ListaOfertas.Rows[1]);
  EXPECT_TRUE(saved.NewPrecio);
  EXPECT_EQ(saved.TotalPrecio, Curr("112"));
  EXPECT_FALSE(form->B_Aceptar001->isEnabled());
  // Only the second offer was changed, so one of the two listed rows is collected.
  model.InsertarPresentacionesYCompuestos();
  EXPECT_EQ(model.ListaPreciosVarios.size(), 1u);
}

// The offer row and the composite's costs are stored before the changed prices are set in the
// editor, so a purchase has real rows to write to.
class OfferPricePostingTest : public OfferPriceEditorTest {
 protected:
  void SetUp() override {
    OfferPriceEditorTest::SetUp();
    offer_code = AddOffer("P0001", "DOCENA", 0, 0);
    SetCosts("P0005", "30", "50");
    ChangedPrices(editor, offer_code);
  }
  // Gives a new run on each call, all of them reading the same list of changed prices from the
  // fixture's editor.
  std::unique_ptr<TStepsRun> Purchase(TOpInventario kind) {
    auto run = Document(kind, {StepItem("P0001", "5", "14")});
    run->EditorPrecios = &editor;
    return run;
  }
  int32_t offer_code = 0;
};

TEST_F(OfferPricePostingTest, APurchaseWritesTheChangedPrices) {
  Post(Purchase(_Compras));
  // The row was created at 10 with rounding 3; price, tax, total and rounding are all replaced.
  EXPECT_EQ(OfferRow(offer_code), "100 12 112 0");
  const RegCostos k = Costs("P0005");
  const RegUnPrecio& level = k.Precios[0];
  EXPECT_EQ(level.SinImpuesto, Curr("50"));
  EXPECT_EQ(level.MtoImpuesto1, Curr("8"));
  EXPECT_EQ(level.TotalPrecio, Curr("58"));
  // The margin is worked out again from the stored average cost: (50 - 30) / 50 is 40 percent.
  // That cost itself must stay as it was.
  EXPECT_EQ(level.Utilidad, Curr("40"));
  EXPECT_EQ(level.TipoRound, 0);
  EXPECT_EQ(k.CostoPromedioBs, Curr("30"));
}

TEST_F(OfferPricePostingTest, OtherPurchaseDocumentsWriteNothing) {
  // Both states are taken before the first posting, so each kind of document is compared with the
  // untouched rows.
  const std::string offer = OfferRow(offer_code);
  const RegCostos composite = Costs("P0005");
  for (TOpInventario kind : {_OrdenCompra, _NEntregaCompras}) {
    Post(Purchase(kind));
    EXPECT_EQ(OfferRow(offer_code), offer);
    EXPECT_EQ(Costs("P0005").Precios, composite.Precios);
  }
}

TEST_F(OfferPricePostingTest, AFailingWriteLeavesThePurchaseUnwritten) {
  // A function rather than a run, so that a fresh purchase can be built whenever one is needed.
  const int posts = FailEveryPost([this]() -> std::unique_ptr<PostingRun> { return Purchase(_Compras); },
                                  [this](PostingRun&) {
                                    return std::vector<nuxtor::TNUXTORTable*>{
                                        &sistema().FX_FIXED, &modules->InventarioFiles.FII_OFERTAS};
                                  },
                                  {"SFixed", "SInvOferta"});
  // The minimum keeps the test from passing when hardly any write was made to fail.
  EXPECT_GE(posts, 3);
}

TEST_F(OfferPricePostingTest, AChildKilledAtEveryStepOfTheCommitLeavesAllOrNothing) {
  // The offer's code goes along as text because the child process builds its own list of changed
  // prices and needs the row that SetUp added.
  EXPECT_GE(KillAtEveryCommitStep("post_offer_prices_killed_at", {std::to_string(offer_code)},
                                  {"SFixed", "SInvOferta"}),
            3);
}

}  // namespace
