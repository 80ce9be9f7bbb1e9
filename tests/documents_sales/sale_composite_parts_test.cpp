// A composite on a sale without a window: K = 2 × A (serials) + 1 × B, the
// dialog scripted. Part nodes and serials, the stock of the parts, modified
// lines, the check before storing and the recomputed prices worked out by
// hand with two amount decimals.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "core/settings.h"
#include "documents/framework/transaccion_data.h"
#include "documents/sales/sale_composite_parts.h"

namespace {

RegParteVenta Parte(const char* code, const char* description, const char* quantity, const char* average,
                const char* current, bool serials, int kind = 0) {
  RegParteVenta p;
  p._Code = code;
  p.Descripcion = description;
  p._Cantidad = Curr(quantity);
  p._RegCCosto.CostoPromedioBs = Curr(average);
  p._RegCCosto.CostoActualBs = Curr(current);
  // Twice the average cost, so A gets a price of 6 beside costs of 3 and 3.20 and a node that
  // mixes up the three fields is noticed.
  p._RegCCosto.Precios[0].SinImpuesto = Curr(average) * 2;
  p.UsaSeriales = serials;
  p.Clasificacion = kind;
  return p;
}

class TFakeSource final : public ISaleCompositeSource {
 public:
  std::map<std::string, std::vector<RegParteVenta>> Composites;
  std::map<std::string, TParteStock> Stock;
  RegCostos Costos;
  // An unknown code gets an empty list, since the map inserts one on first access. The list goes
  // out as a copy, so edits in the dialog never reach the fixture's K.
  std::vector<RegParteVenta> PartesNormal(const std::string& code) override { return Composites[code]; }
  std::optional<RegParteVenta> Parte(const std::string& code) override {
    // The leading :: is needed because this method hides the helper of the same name. C is the one
    // part that can be added by hand.
    if (code == "C") return ::Parte("C", "Tornillo", "1", "0.50", "0.60", false);
    return std::nullopt;
  }
  // The warehouse number is ignored. A code without an entry, such as C, gives no stock record at
  // all, which differs from a stock of zero.
  std::optional<TParteStock> StockParte(const std::string& code, int32_t) override {
    auto found = Stock.find(code);
    if (found == Stock.end()) return std::nullopt;
    return found->second;
  }
  RegCostos CostosCompuesto(const std::string&) override { return Costos; }
};

class TFakeWindow final : public ISaleCompositeWindow {
 public:
  // Texts, numbered messages ("M48") and requests for the supervisor's key ("KEY") share one list,
  // so comparing it checks their order as well as their content.
  std::vector<std::string> Seen;
  bool KeyGiven = false;
  int Reviews = 0;
  Currency ReviewCurrent, ReviewAverage;
  Currency LooseInList;  // of every part, in loose units
  Currency InsideTheList(const std::string&, int mode) override { return mode == 1 ? LooseInList : Currency(); }
  Currency InsideCompuesto(const std::string&) override { return Currency(); }
  void Message(const std::string& text, TMsgDlgType) override { Seen.push_back(text); }
  void UsersMessage(int number) override { Seen.push_back("M" + std::to_string(number)); }
  bool Supervisor() override {
    Seen.push_back("KEY");
    return KeyGiven;
  }
  void ReviewPrecioDeVenta(RegItemsProducto&, Currency current, Currency average, const RegCostos&) override {
    ++Reviews;
    ReviewCurrent = current;
    ReviewAverage = average;
  }
};

// The dialog as a clerk works it: each step runs on the open dialog's state.
class TScriptedDialog final : public IPartesCompuestoDialog {
 public:
  // Runs inside Execute, while the parts are still open. Left empty, it stands for a clerk who
  // closes the dialog without touching anything.
  std::function<void(TSaleCompositeParts&)> Script;
  int Shown = 0;
  std::string Caption;
  void Execute(TSaleCompositeParts& parts) override {
    ++Shown;
    Caption = parts.Caption;
    if (Script) Script(parts);
  }
};

std::vector<TRegBaseSerial> Serials(std::initializer_list<const char*> codes) {
  std::vector<TRegBaseSerial> out;
  for (const char* code : codes) {
    TRegBaseSerial s;
    s.Code = code;
    out.push_back(s);
  }
  return out;
}

class SaleCompositePartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are global, so they are reset here and again in TearDown; otherwise one test's
    // decimals would carry over into the next.
    ResetSettings();
    Settings().DecimalAllowMto = 2;
    source.Composites["K"] = {Parte("A", "Disco duro", "2", "3", "3.20", true), Parte("B", "Instalacion", "1", "4", "4.50", false, 1)};
    source.Stock["A"] = TParteStock{0, "Disco duro", Curr("10"), Curr("1"), Curr("0")};
    // B has nothing in stock on purpose: as a service it must not stop a sale, so a check that
    // included it would fail the tests that expect acceptance.
    source.Stock["B"] = TParteStock{1, "Instalacion", Curr("0"), Curr("1"), Curr("0")};
    TCompositeSettings& s = parts.Settings;
    s.ManageSeriales = true;
    s.AllowChangeCompuestos = true;
    s.ForceSeriales = true;
    s.WarmingExist = true;
    s.ShowExistencia = true;
    s.DepositoNombre = "Principal";
    s.Deposito = 1;
  }
  void TearDown() override { ResetSettings(); }

  RegItemsProducto Line(const char* quantity, int32_t key) {
    RegItemsProducto line;
    line.Code = "K";
    line.RealCode = "K";
    line.TipoProducto = 2;
    line.Cantidad = Curr(quantity);
    line.RandomPosTran = key;
    line.DepositoUpdateS = 1;
    line.PartesUsanSeriales = true;
    line.CostoPrecio = Curr("20");
    return line;
  }
  // Collects the part nodes of one line by its key. The pointers lead into the transaction's own
  // list, so take them again after a call that may change it.
  std::vector<const TNodosCompuestos*> Nodes(int32_t key) const {
    std::vector<const TNodosCompuestos*> out;
    for (const auto& n : data.ItemsCompuesto)
      if (n.RandomTrans == key) out.push_back(&n);
    return out;
  }

  TTransaccionData data;
  TFakeSource source;
  TFakeWindow window;
  // Must stay below the three members it is built from, as members are constructed in order of
  // declaration. It works on them directly, so a test may alter stock or data afterwards.
  TSaleCompositeParts parts{data, source, window};
  TScriptedDialog dialog;
};

TEST_F(SaleCompositePartsTest, ForcedSerialsOfThePartsDecideTheLine) {
  RegItemsProducto line = Line("2", 7001);
  // Two units of K need 2 × 2 = 4 serials of A. With three and serials forced, the line is refused
  // and neither nodes nor serials may be left behind.
  dialog.Script = [](TSaleCompositeParts& p) { p.AsignarSeriales(0, Serials({"S1", "S2", "S3"}), 0); };
  EXPECT_FALSE(parts.SerialesyPartesDelCompuesto(line, 7001, 0, false, dialog));
  EXPECT_EQ(window.Seen, std::vector<std::string>{"M48"});
  EXPECT_EQ(dialog.Caption, "Serializacion de Partes del compuesto para 2 Items.");
  EXPECT_TRUE(data.ItemsCompuesto.empty());
  EXPECT_TRUE(data.ItemsSeriales.empty());

  window.Seen.clear();
  dialog.Script = [](TSaleCompositeParts& p) {
    EXPECT_EQ(p.SerialesNecesarios(0), 4);
    // The count is the part's quantity times the line's, 1 × 2 = 2, even though B itself takes no
    // serials.
    EXPECT_EQ(p.SerialesNecesarios(1), 2);
    p.AsignarSeriales(0, Serials({"S1", "S2", "S3", "S4"}), 0);
  };
  ASSERT_TRUE(parts.SerialesyPartesDelCompuesto(line, 7001, 0, false, dialog));
  EXPECT_TRUE(window.Seen.empty());
  ASSERT_EQ(data.ItemsSeriales.size(), 4u);
  // The two kinds of node name their products in opposite ways: a serial has the composite in
  // SubProducto and the part in ProductoOrigen, while a part node below has the part in
  // SubProducto and the composite in ProductoOrigen.
  for (const TNodosSeriales& n : data.ItemsSeriales) {
    EXPECT_EQ(n.RandomTrans, 7001);
    EXPECT_EQ(n.SubProducto, "K");
    EXPECT_EQ(n.ProductoOrigen, "A");
  }
  EXPECT_TRUE(data.ItemsSerialesCompuesto.empty());
  const auto nodes = Nodes(7001);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0]->SubProducto, "A");
  EXPECT_EQ(nodes[0]->ProductoOrigen, "K");
  // ParteXcantidad covers the whole line (2 × 2 = 4); PCantidad stays the quantity for one K.
  EXPECT_EQ(nodes[0]->ParteXcantidad, Curr("4"));
  EXPECT_EQ(nodes[0]->PCantidad, Curr("2"));
  EXPECT_EQ(nodes[0]->PCostoPromedioBs, Curr("3"));
  EXPECT_EQ(nodes[0]->PCostoActualBs, Curr("3.20"));
  EXPECT_EQ(nodes[0]->PSinImpuesto, Curr("6"));
  EXPECT_TRUE(nodes[0]->PUsaSeriales);
  EXPECT_EQ(nodes[0]->DepOrigenComp, 1);
  EXPECT_EQ(nodes[0]->PDescripcion.substr(0, 10), "Disco duro");
  EXPECT_EQ(nodes[1]->SubProducto, "B");
  EXPECT_EQ(nodes[1]->ParteXcantidad, Curr("2"));

  // 2 → 3 units: the line's new key takes its nodes, one per part, and its serials.
  RegItemsProducto changed = Line("3", 7002);
  dialog.Script = [](TSaleCompositeParts& p) {
    EXPECT_EQ(p.Rows.size(), 2u);
    EXPECT_TRUE(p.Rows[0].OldItem);  // the parts as last edited
    EXPECT_EQ(p.Rows[0].Text.substr(0, 6), "000001");
    p.AsignarSeriales(0, Serials({"S1", "S2", "S3", "S4", "S5", "S6"}), 0);
  };
  // The old key 7001 tells which nodes and serials to replace. If they were added to instead, 4 +
  // 6 = 10 serials would remain rather than 6.
  ASSERT_TRUE(parts.SerialesyPartesDelCompuesto(changed, 7002, 7001, true, dialog));
  EXPECT_TRUE(Nodes(7001).empty());
  const auto after = Nodes(7002);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0]->ParteXcantidad, Curr("6"));
  EXPECT_EQ(after[1]->ParteXcantidad, Curr("3"));
  EXPECT_EQ(data.ItemsSeriales.size(), 6u);

  // A second line of K keeps its own nodes.
  RegItemsProducto other = Line("1", 7003);
  dialog.Script = [](TSaleCompositeParts& p) { p.AsignarSeriales(0, Serials({"T1", "T2"}), 0); };
  ASSERT_TRUE(parts.SerialesyPartesDelCompuesto(other, 7003, 0, false, dialog));
  EXPECT_EQ(Nodes(7002).size(), 2u);
  EXPECT_EQ(Nodes(7003).size(), 2u);
  EXPECT_EQ(Nodes(7003)[0]->ParteXcantidad, Curr("2"));
  EXPECT_EQ(data.ItemsSeriales.size(), 8u);
}

TEST_F(SaleCompositePartsTest, StockOfThePartsFirstShortPartOnly) {
  // Two units of K need 4 of A, so 3 available is one short.
  source.Stock["A"].Available = Curr("3");
  struct TRow {
    bool allow_password, key_given, accepted;
    std::vector<std::string> seen;
  };
  const std::string warning =
      "La cantidad supera Existencia Disponible en Disco duro.\rDisponible en Principal: 3";
  // A shortage is reported in each row. The key is requested only where AllowPassWord is on, and
  // the line passes only if it is then given.
  for (const TRow& row : {TRow{false, false, false, {warning}}, TRow{true, false, false, {warning, "KEY"}},
                          TRow{true, true, true, {warning, "KEY"}}}) {
    SCOPED_TRACE(row.allow_password * 2 + row.key_given);
    window.Seen.clear();
    window.KeyGiven = row.key_given;
    parts.Settings.AllowPassWord = row.allow_password;
    // No script is set here, so no serials are entered; forcing them would refuse the line for
    // another reason than stock.
    parts.Settings.ForceSeriales = false;
    RegItemsProducto line = Line("2", 7001);
    EXPECT_EQ(parts.SerialesyPartesDelCompuesto(line, 7001, 0, false, dialog), row.accepted);
    EXPECT_EQ(window.Seen, row.seen);  // B, a service, is never tested
  }
  // Loose units in the list beyond the loose stock take whole packages:
  // 13 loose units, 1 in stock: 12 over, one package of 12; then 13 over, two.
  parts.Settings.AllowPassWord = false;
  source.Stock["A"].Capacity = Curr("12");
  source.Stock["A"].Available = Curr("5");
  source.Stock["A"].LooseStock = Curr("1");
  window.LooseInList = Curr("13");
  // Puts the standard parts in the rows, so the stock check can be called by itself with a
  // quantity of K.
  parts.LoadPartesNormal("K");
  EXPECT_TRUE(parts.CheckExistenciaDePartes(Curr("2")));  // 5 − 1 = 4 left, 4 needed
  // The parts are not loaded again, so the changed answer also shows that the check reads the
  // stock anew on each call.
  source.Stock["A"].LooseStock = Curr("0");
  EXPECT_FALSE(parts.CheckExistenciaDePartes(Curr("2")));  // 5 − 2 = 3 left
}

TEST_F(SaleCompositePartsTest, NoDialogWithoutChangesOrSerialsAndNothingWithoutEitherSwitch) {
  // With no serials to enter and no right to change the parts, there is no reason to open the
  // dialog, yet the two part nodes must still be stored.
  source.Composites["K"][0].UsaSeriales = false;
  parts.Settings.AllowChangeCompuestos = false;
  RegItemsProducto line = Line("2", 7001);
  line.PartesUsanSeriales = false;
  ASSERT_TRUE(parts.SerialesyPartesDelCompuesto(line, 7001, 0, false, dialog));
  EXPECT_EQ(dialog.Shown, 0);
  EXPECT_EQ(Nodes(7001).size(), 2u);

  // Now both switches are off: the line is accepted as it stands, without part nodes, although it
  // is marked as having parts with serials.
  parts.Settings.ManageSeriales = false;
  RegItemsProducto plain = Line("1", 7002);
  ASSERT_TRUE(parts.SerialesyPartesDelCompuesto(plain, 7002, 0, false, dialog));
  EXPECT_TRUE(Nodes(7002).empty());
  EXPECT_EQ(dialog.Shown, 0);
}

TEST_F(SaleCompositePartsTest, ChangedPartsCannotBeStored) {
  parts.Settings.ForceSeriales = false;
  // The entry row has no item, so the check before storing has to step over a null pointer.
  TDocumentEntries lines(2);  // one line and the entry row
  lines[0].Item = std::make_shared<RegItemsProducto>(Line("2", 7001));
  // Raises B from 1 to 2 per composite. The costs passed to the review are those of one K, not of
  // the line's two units: 14, not 28.
  dialog.Script = [](TSaleCompositeParts& p) { p.SetCantidad(1, Curr("2")); };
  ASSERT_TRUE(parts.SerialesyPartesDelCompuesto(*lines[0].Item, 7001, 0, false, dialog));
  EXPECT_EQ(window.Reviews, 1);  // the prices were recomputed: the line is reviewed
  EXPECT_EQ(window.ReviewAverage, Curr("14"));  // 2 × 3.00 + 2 × 4.00
  EXPECT_EQ(window.ReviewCurrent, Curr("15.40"));  // 2 × 3.20 + 2 × 4.50
  EXPECT_TRUE(parts.CompuestosModificados(lines));
  EXPECT_EQ(window.Seen, std::vector<std::string>{TSaleCompositeParts::kModificados});

  // The standard parts again: nothing to object.
  window.Seen.clear();
  // The edited nodes carry the same key 7001 that the next call uses, so they are removed before
  // the line is built again.
  data.ItemsCompuesto.clear();
  dialog.Script = nullptr;
  ASSERT_TRUE(parts.SerialesyPartesDelCompuesto(*lines[0].Item, 7001, 0, false, dialog));
  EXPECT_FALSE(parts.CompuestosModificados(lines));
  // A part added is a change too.
  dialog.Script = [](TSaleCompositeParts& p) { EXPECT_TRUE(p.IncluirParte("C")); };
  data.ItemsCompuesto.clear();
  // C has no stock record, and the line is accepted all the same.
  ASSERT_TRUE(parts.SerialesyPartesDelCompuesto(*lines[0].Item, 7001, 0, false, dialog));
  EXPECT_EQ(Nodes(7001).size(), 3u);
  EXPECT_TRUE(parts.CompuestosModificados(lines));
  // The same three nodes are no longer objected to once changing composites is switched off.
  parts.Settings.AllowChangeCompuestos = false;
  EXPECT_FALSE(parts.CompuestosModificados(lines));
}

TEST_F(SaleCompositePartsTest, PricesRecomputedFromThePartsCosts) {
  RegCostos& r = source.Costos;
  // Makes the 16 a percentage: 12.50 gives a tax of 2.00.
  r.PorcentImp1 = true;
  r.VImpuesto1 = true;
  r.MImpuesto1 = Curr("16");
  r.Precios[0].PorcUtil = true;
  r.Precios[0].Utilidad = Curr("20");
  r.Precios[1].PorcUtil = false;
  r.Precios[1].Utilidad = Curr("5");
  r.Precios[2].PorcUtil = true;
  r.Precios[2].Utilidad = Curr("100");
  struct TRow {
    const char* factor;
    bool with_taxes;
    const char* cost;
    const char* price1;
    const char* tax1;
    const char* total1;
    const char* price2;
    const char* new_price;
  };
  // The cost is 2 × 3 + 1 × 4 = 10, divided by the factor. A percentage margin is taken on the
  // selling price: 10 ÷ (1 − 0.20) = 12.50, and with factor 4, 2.50 ÷ 0.80 = 3.125, rounded to
  // 3.13. A fixed margin is divided as well: 2.50 + 5 ÷ 4 = 3.75. The new price shown is the total
  // with tax when DisplayIVAGrid is on, otherwise the price before tax.
  for (const TRow& row : {TRow{"1", true, "10", "12.50", "2.00", "14.50", "15.00", "14.50"},
                          TRow{"4", false, "2.50", "3.13", "0.50", "3.63", "3.75", "3.13"}}) {
    SCOPED_TRACE(row.factor);
    parts.Settings.FactorLocal = Curr(row.factor);
    parts.Settings.ForceSeriales = false;
    parts.Settings.DisplayIVAGrid = row.with_taxes;
    data.ItemsCompuesto.clear();
    RegItemsProducto line = Line("1", 7001);
    dialog.Script = [&](TSaleCompositeParts& p) {
      p.RecalcularPrecios();
      EXPECT_EQ(p.ActualPrice, Curr(row.cost));
      EXPECT_EQ(p.SourceRegCosto.CostoPromedioBs, Curr(row.cost));
      EXPECT_EQ(p.SourceRegCosto.Precios[0].SinImpuesto, Curr(row.price1));
      EXPECT_EQ(p.SourceRegCosto.Precios[0].MtoImpuesto1, Curr(row.tax1));
      EXPECT_EQ(p.SourceRegCosto.Precios[0].TotalPrecio, Curr(row.total1));
      EXPECT_EQ(p.SourceRegCosto.Precios[1].SinImpuesto, Curr(row.price2));  // cost + 5 ÷ factor
      // The divisor 1 − 100 % would be zero, so the price becomes 0 instead of failing.
      EXPECT_EQ(p.SourceRegCosto.Precios[2].SinImpuesto, Curr("0"));        // a margin of 100 %
      EXPECT_EQ(p.EditNewPrice, Curr(row.new_price));
      // Current costs, 2 × 3.20 + 4.50 = 10.90, the same in both rows whatever the factor.
      EXPECT_EQ(p.CostoCompuestoCalculado(1), Curr("10.90"));  // never divided
    };
    ASSERT_TRUE(parts.SerialesyPartesDelCompuesto(line, 7001, 0, false, dialog));
  }
}

TEST_F(SaleCompositePartsTest, ValidSerialsOfALoadedLine) {
  struct TRow {
    int32_t window, status, kind;
    bool valid;
  };
  // Whether serials come along depends on the window, the status and the kind together. An invoice
  // (11) takes them from stored or open documents but not from a final invoice, whose units are
  // already sold; a return (12) does take them from that invoice. A delivery note (13) refuses
  // another delivery note.
  for (const TRow& r : {TRow{11, 2, 11, true}, TRow{11, 4, 9, true}, TRow{11, 1, 11, false}, TRow{12, 1, 11, true},
                        TRow{12, 1, 13, false}, TRow{13, 4, 13, false}, TRow{13, 2, 13, false}, TRow{13, 4, 10, true}}) {
    SCOPED_TRACE(r.window * 1000 + r.status * 100 + r.kind);
    EXPECT_EQ(TSaleCompositeParts::LoadSerialesValidos(r.window, r.status, r.kind), r.valid);
  }
}

TEST_F(SaleCompositePartsTest, RowTextAndSerialCount) {
  // Fixed columns: six digits for the row number, the code from position 6, the description from
  // 36, 96 characters in total. Code that cuts a row apart relies on these positions.
  const std::string text = TextoParte(7, "A", "Disco duro");
  EXPECT_EQ(text.size(), 96u);
  EXPECT_EQ(text.substr(0, 7), "000007A");
  EXPECT_EQ(text.substr(36, 10), "Disco duro");
  parts.LoadPartesNormal("K");
  // 2 × 3 = 6 serials for A; B would add 3 if parts without serials were counted.
  EXPECT_EQ(parts.GetTotSeriales(Curr("3")), 6);
}

}  // namespace
