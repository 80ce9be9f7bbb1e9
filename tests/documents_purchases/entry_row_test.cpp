// The entry row of supplier documents and "Cargar" / "Reimpresión": the
// cost field's key filter, the total and cost arithmetic, "Detallado", a
// line typed by keys and modified through its total (and its quantity by
// the up/down buttons), a lot product's unique codes, the matching of a
// loaded document (the purchase browser answered by a fake) and the totals
// at once after it, the closed period left on every way out, and the
// reprint's filters.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

#include "core/startup/user_options.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/framework/cost_entry_rules.h"
#include "documents/framework/detailed_units.h"
#include "documents/framework/item_editor_rules.h"
#include "documents/posting/posting_run.h"
#include "documents/purchases/kelvo_compras_form.h"
#include "documents/purchases/purchase_entry_row.h"
#include "documents/purchases/purchase_load_rules.h"
#include "inventory/editors/codigo_unico_form.h"
#include "tests/documents_framework/traslados_fixture.h"
#include "tests/documents_purchases/when_modal.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// The filter judges what the field would hold after the key, not the key alone. A digit typed at
// the end of "12.34" would make three decimals, but at caret 2 it lands in the whole part and
// gives "127.34". A point typed into "1234" at caret 1 would leave "234" behind it and is refused,
// while at caret 2 it leaves "34" and is taken. A leading point, a second point and a non-ASCII
// letter are refused; backspace passes even when the decimals are full.
TEST(CostKeyFilterTest, KeysAndPastesWithTwoDecimals) {
  const CostKeyFilter filter{u'.', 2};
  struct Case {
    const char16_t* text;
    int caret;
    char16_t key;
    bool taken;
  };
  for (const Case& c : {Case{u"12.3", 4, u'4', true}, Case{u"12.34", 5, u'5', false}, Case{u"12.34", 2, u'7', true},
                        Case{u"123", 0, u'.', false}, Case{u"12.3", 2, u'.', false}, Case{u"12", 2, u'a', false},
                        Case{u"12.34", 5, CostKeyFilter::kBackspace, true}, Case{u"", 0, u'.', false},
                        Case{u"1234", 1, u'.', false}, Case{u"1234", 2, u'.', true}, Case{u"12", 2, u'\u00e9', false}}) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) + " @" +
                 std::to_string(c.caret) + " " + static_cast<char>(c.key));
    EXPECT_EQ(filter.Accepts(c.text, c.caret, c.key), c.taken);
  }
  // Pasted text is held to the same result as typed keys and is taken or refused whole. ".5" is
  // fine after "12" because it completes "12.5", whereas "12.555" fails on its third decimal.
  EXPECT_FALSE(filter.AcceptsText(u"", 0, u"-5"));
  EXPECT_FALSE(filter.AcceptsText(u"", 0, u"1a"));
  EXPECT_TRUE(filter.AcceptsText(u"", 0, u"12.5"));
  EXPECT_FALSE(filter.AcceptsText(u"", 0, u"12.555"));
  EXPECT_TRUE(filter.AcceptsText(u"12", 2, u".5"));
}

TEST(PurchaseEntryRowTest, TotalAndCostToTheCent) {
  using namespace purchase_entry_row;
  EXPECT_EQ(LineTotal(Curr("1.20"), Curr("10")), Curr("12"));
  // The total keeps four decimals: 0.3333 x 3 stays 0.9999 and is not rounded to 1.00. Only the
  // cost derived from a total is cut to the decimals passed in.
  EXPECT_EQ(LineTotal(Curr("0.3333"), Curr("3")), Curr("0.9999"));
  EXPECT_EQ(CostFromTotal(Curr("100"), Curr("3"), 2), Curr("33.33"));
  EXPECT_EQ(CostFromTotal(Curr("20.01"), Curr("2"), 2), Curr("10.01")) << "10.005: the third digit 5 rounds up";
  EXPECT_EQ(CostFromTotal(Curr("13"), Curr("10"), 2), Curr("1.3"));
  // A quantity of zero gives a cost of zero instead of a division by zero, so a total may be typed
  // before the quantity.
  EXPECT_EQ(CostFromTotal(Curr("50"), Curr("0"), 2), Curr("0"));
  EXPECT_EQ(FillText(Curr("5"), 2), "5.00");
  RegItemsProducto line;
  line.Cantidad = Curr("1234.5");
  line.CostoPrecio = Curr("1.2");
  // Only the shown quantity is rounded. The total comes from the stored 1234.5 x 1.2 = 1481.40;
  // working from the displayed 1,235 would give 1,482.00.
  EXPECT_EQ(CellTexts(line, 3, 2), (std::array<std::string, 3>{"1,235", "1.20", "1,481.40"}));
  // The three quantity decimals are shown only for a line flagged _Decimal; without the flag the
  // same quantity is shown as a whole number.
  line._Decimal = true;
  EXPECT_EQ(CellTexts(line, 3, 2)[0], "1,234.500");
}

// Stands in for the dialogs and the supplier lookup of the matching rules. Warnings and questions
// go into the same Said list in the order they come, so comparing the whole list also proves that
// nothing else was shown. Taken stays empty until the rules hand over a supplier.
class TFakePrompts : public IPurchaseLoadPrompts {
 public:
  std::vector<std::string> Said;
  bool Answer = true;
  bool Known = true;
  std::string Taken;
  void Warn(const std::string& text) override { Said.push_back(text); }
  bool Ask(const std::string& text) override {
    Said.push_back(text);
    return Answer;
  }
  bool TakeSupplier(const std::string& code) override {
    Taken = code;
    return Known;
  }
};

TEST(PurchaseLoadRulesTest, TheMatchingOfAChosenDocument) {
  TChosenPurchase order{true, 5, 4, "PR002", 1, 1};
  // This base window has no lines. The cases below copy it and change only the fields they are
  // about, so a difference in the result comes from those fields.
  TPurchaseWindowState window;
  window.Kind = 6;
  window.MonedaOperacion = 1;
  window.CodigoMonedaLocal = "1";
  window.DepSource = 1;
  window.WarehousesCaption = "Depósitos ";
  {
    TFakePrompts p;
    EXPECT_EQ(MatchPurchaseDocument(order, window, p), TPurchaseMatch::Accepted);
    EXPECT_EQ(p.Taken, "PR002") << "an empty window takes the document's supplier";
  }
  {
    TFakePrompts p;
    // Once the window has lines its supplier is fixed: PR001 against the order's PR002 is refused
    // with one warning, and TakeSupplier is not called, so the window keeps its own supplier.
    TPurchaseWindowState with_lines = window;
    with_lines.HasLines = true;
    with_lines.KeyProveedor = "PR001";
    EXPECT_EQ(MatchPurchaseDocument(order, with_lines, p), TPurchaseMatch::Refused);
    EXPECT_EQ(p.Said, std::vector<std::string>{kParametrosNoConcuerdan});
    EXPECT_TRUE(p.Taken.empty());
  }
  {
    TFakePrompts p;
    // The document is in currency 2 and the window in currency 1. The same pair is refused or
    // accepted depending on ManageMonedas alone.
    TChosenPurchase foreign = order;
    foreign.Currency = 2;
    EXPECT_EQ(MatchPurchaseDocument(foreign, window, p), TPurchaseMatch::Refused) << "the user does not manage currencies";
    TPurchaseWindowState manages = window;
    manages.ManageMonedas = true;
    EXPECT_EQ(MatchPurchaseDocument(foreign, manages, p), TPurchaseMatch::Accepted);
  }
  {
    TFakePrompts p;
    // Here the currencies differ the other way round, document 1 and window 2, and with status 1
    // the refusal carries its own message. Said is compared before p is used again for the return,
    // because the fake keeps accumulating.
    TChosenPurchase final_order = order;
    final_order.Status = 1;
    TPurchaseWindowState other_currency = window;
    other_currency.MonedaOperacion = 2;
    EXPECT_EQ(MatchPurchaseDocument(final_order, other_currency, p), TPurchaseMatch::Refused);
    EXPECT_EQ(p.Said, std::vector<std::string>{kMonedaNoCorresponde});
    TChosenPurchase purchase{true, 6, 1, "PR002", 1, 1};
    TPurchaseWindowState a_return = window;
    a_return.Kind = 7;
    EXPECT_EQ(MatchPurchaseDocument(purchase, a_return, p), TPurchaseMatch::Accepted);
    EXPECT_EQ(p.Taken, "PR002") << "a purchase loaded into a return brings its supplier";
  }
  {
    TFakePrompts p;
    // Only the warehouse is filled in: 2 against the window's 1. A different warehouse is not a
    // refusal in itself, it is a question whose answer decides the result.
    TChosenPurchase gone;
    gone.SourceWarehouse = 2;
    p.Answer = false;
    EXPECT_EQ(MatchPurchaseDocument(gone, window, p), TPurchaseMatch::Refused);
    // The two spaces after "Depósitos" are expected: the caption ends in a space and the sentence
    // continues with another. Trimming either one changes the text compared here.
    EXPECT_EQ(p.Said, std::vector<std::string>{"La operación original fue hecha con Depósitos  diferentes, desea "
                                               "actualizar los items a este nueva selección"});
    // Yes gives a result distinct from Accepted, so the caller can tell that the loaded lines must
    // be moved to the window's warehouse.
    p.Answer = true;
    EXPECT_EQ(MatchPurchaseDocument(gone, window, p), TPurchaseMatch::AcceptedMovingLines);
  }
}

// A purchase order (or a purchase) made of the common window alone.
class TCompraPrueba : public TKelvoComprasForm {
 public:
  TCompraPrueba(TKelvoDataModules& modules, TOpInventario kind) : TKelvoComprasForm(modules, kind), kind_(kind) {}
  // The base part and SourceOperacion run on every call, the rest only on the first, so a repeated
  // call does not reset flags that a test has changed since.
  void FormCreate() override {
    TKelvoComprasForm::FormCreate();
    SourceOperacion = kind_;
    if (created_) return;
    created_ = true;
    PrxDocumento = "NO_ORDENCOMPRA";
    const TUserOptions& o = UserOptions();
    ApplyUsersOtros(o.SpecialOrdenCompraItem, *this);
    ApplyEntryFlags(o.OrdenCompraItem, *this);
    const TOptionFlags& g = o.OrdenCompraItemSpecial;
    // Assigned after the user's options have been applied, so these values win over whatever the
    // options put there. NewProductos alone still follows the user, through the fourth special
    // flag.
    ModifyCosto = true, CostoMenorPromedio = true, NewProductos = g[3], AllowDetallados = true;
  }
  bool AllowCreateProductos() override { return NewProductos; }
  // Counts the call instead of running the base totals. The flag has to be copied at this moment
  // because the window clears it once the call returns; a test looking later would only see false.
  void TotalizaLaTransaccion() override {
    ++Totalizadas;
    TotalesDeLaTransaccion = ActiveTotalesDelaTransaccion;
  }
  // Answers the supervisor check from a field, so no password is asked for and a test can play
  // both the refusal and the approval.
  bool MasterPassWordTransaction(const std::string&, bool) override { return Supervisor; }
  int Totalizadas = 0;
  bool TotalesDeLaTransaccion = false;  // the flag as "Totalizar" saw it
  bool Supervisor = false;

 private:
  TOpInventario kind_;
  bool created_ = false;
};

class EntryRowTest : public TrasladosWindowTest {
 protected:
  // The base set-up comes first because the modules used here belong to it. The window's currency
  // is the local one and currencies are not managed, which is what makes a foreign document a
  // mismatch in the tests below.
  void SetUp() override {
    TrasladosWindowTest::SetUp();
    TKelvoSettings& s = Settings();
    s.CodigoMonedaLocal = "1";
    s.ManageMonedas = false;
    modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
  }
  // The browser callback holds a pointer to this fixture and is set through a free function, so it
  // must be removed before the fixture goes away. The files are closed before the base tears down
  // the modules they belong to.
  void TearDown() override {
    SetPurchaseDocumentBrowser(nullptr);
    modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
    TrasladosWindowTest::TearDown();
  }
  // Runs drive against a live modal window. The timer is queued before exec() and fires inside its
  // event loop; exec() blocks until CloseWindow, so the captured references stay valid. A failed
  // ASSERT inside drive leaves only drive: the lines are still cleared and the window closed, so
  // the test does not hang. False means that NoShowModule kept the window from opening, and drive
  // never ran.
  bool Open(TOpInventario kind, const std::function<void(TCompraPrueba&)>& drive) {
    TKelvoMainTransacciones::LoadMetrics(kind);
    auto window = std::make_unique<TCompraPrueba>(*modules, kind);
    if (window->NoShowModule(false)) return false;
    TCompraPrueba& w = *window;
    // Line keys come from a counter instead of chance. StoredOrder draws from the same counter, so
    // stored lines and lines typed in the window do not share a key.
    w.Random = [this] { return next_key_++; };
    QTimer::singleShot(0, [&] {
      w.activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
      if (drive) drive(w);
      w.Lines.Clear();
      w.CloseWindow();
    });
    w.exec();
    return true;
  }
  // Must be called before the window reads the product. The ASSERT returns from this helper only,
  // so after a failed lookup the calling test carries on with the product unchanged.
  void SetProduct(const char* code, const char* field, const char* value) {
    TNUXTORTable& t = modules->InventarioFiles.FI_INVENTARIOS;
    t.SetIndexName("");
    ASSERT_TRUE(t.FindKey({Variant(code)}));
    t.Edit();
    t.FieldByName(field)->SetAsString(value);
    t.Post();
  }
  // A purchase order of PR002 kept open (status 4), numbered 00000004; its key.
  int32_t StoredOrder(int32_t currency = 1, int32_t warehouse = 1) {
    TNUXTORTable t;
    const TKelvoSettings& s = Settings();
    sistema().Openfiles(t, "SSistema" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema().qzDataBaseI, true);
    t.First();
    t.Edit();
    // The counter is set before the posting and is the same field that NameDocumento names below.
    // The resulting number, 00000004, is the one BrowserAnswers repeats in U_Code.
    t.FieldByName("NO_ORDENCOMPRA")->SetAsInteger(4);
    t.Post();
    PostingRun run(*modules);
    run.TipoOperacion = _OrdenCompra;
    run.AumentaCorrelativo = true;
    RegEncOperacion& h = run.EncabezadoOperacion;
    h.NameDocumento = "NO_ORDENCOMPRA";
    h.StatusOp = 4;
    h.Dep_Source = warehouse;
    h.MonedaOp = currency;
    h.Responsable = "PR002";
    h.Total_FactorCambio = Curr("1");
    for (auto [code, quantity] : {std::pair{"P0001", "6"}, {"P0004", "2"}}) {
      auto line = std::make_shared<RegItemsProducto>();
      line->Code = line->RealCode = code;
      line->Cantidad = Curr(quantity);
      line->CantDescarga = Curr("1");
      line->CostoPrecio = line->CostoReal = Curr("1.2");
      // The lines carry the order's warehouse as well as the header, so a load that moves them can
      // be seen in the last number of Lineas.
      line->DepositoUpdateS = warehouse;
      line->UsaDepositos = true;
      line->RandomPosTran = next_key_++;
      run.ListUpdate.push_back({code, line});
    }
    // The list ends in an entry without an item, like the window's own Lines, where Count() is one
    // more than the real lines.
    run.ListUpdate.push_back({"", nullptr});
    // The switches are derived from the header and options filled in above, so this call has to
    // stay after them and before Run().
    run.DeriveSwitches();
    run.Run();
    EXPECT_TRUE(run.OkUpdate);
    // Read after Run(). This key, not the printed number, is what the browser answer and the
    // FindKey on the stored header use.
    return run.EncabezadoOperacion.AutoCode;
  }
  // The purchase browser answers document `key` (or nothing), recording
  // what it was asked; `during` runs while it is open.
  void BrowserAnswers(std::optional<int32_t> key, int32_t warehouse = 1, std::function<void()> during = {}) {
    // The request is recorded first, then during runs, and only then is the answer built, so
    // whatever during changes is already in force when the window receives the result. Without a
    // key the result has no Chosen, as when the browser is closed without picking. The request's
    // filters are not applied to the answer.
    SetPurchaseDocumentBrowser([this, key, warehouse, during](QWidget*, const TPurchaseBrowserRequest& request) {
      asked.push_back(request);
      if (during) during();
      TDocumentBrowserResult result;
      if (!key) return result;
      RegUnicoOperacion chosen;
      chosen.NAutoInc = *key;
      chosen.Tipo_Document = _OrdenCompra;
      chosen.U_Code = "00000004";
      chosen.U_Proveedor = "PR002";
      chosen.U_DepositoSource = warehouse;
      result.Chosen = chosen;
      return result;
    });
  }
  // Gives code, quantity and warehouse per line, "P0001 6 1" for six units in warehouse 1. The
  // blank closing entry has no item and is skipped.
  static std::vector<std::string> Lineas(TKelvoComprasForm& w) {
    std::vector<std::string> lines;
    for (const TDocumentEntry& entry : w.Lines.Entries)
      if (entry.Item)
        lines.push_back(entry.Item->RealCode.str() + " " + entry.Item->Cantidad.ToPlainString() + " " +
                        std::to_string(entry.Item->DepositoUpdateS));
    return lines;
  }
  bool Said(const std::string& text) const { return std::find(prompts.begin(), prompts.end(), text) != prompts.end(); }
  // One entry per opening of the browser. It grows through the whole test, so a test that opens
  // several windows clears it before counting.
  std::vector<TPurchaseBrowserRequest> asked;
};

TEST_F(EntryRowTest, ALineTypedByKeysAndItsCostFromATypedTotal) {
  EXPECT_TRUE(Open(_OrdenCompra, [this](TCompraPrueba& w) {
    OpenRow(w);
    Type("P0001");
    Key(Qt::Key_Return);
    ASSERT_EQ(Focused(), w.EditCantidad);
    // The field may already hold a proposed quantity; selecting it makes the typed digits replace
    // it instead of joining it.
    w.EditCantidad->selectAll();
    Type("10");
    Key(Qt::Key_Return);
    // The cost field is an editable combo, so the focus may be reported on the combo or on its
    // inner edit; both count as having arrived.
    ASSERT_TRUE(Focused() == w.SelectCostoPrecio || Focused() == w.SelectCostoPrecio->lineEdit());
    w.SelectCostoPrecio->lineEdit()->selectAll();
    Type("1.20");
    Key(Qt::Key_Return);
    ASSERT_EQ(Focused(), w.EditTotal);
    EXPECT_EQ(w.EditTotal->Value(), Curr("12"));
    Key(Qt::Key_Return);
    // Two entries are one real line plus the blank one that closes the list.
    ASSERT_EQ(w.Lines.Count(), 2) << "the line is in";
    const RegItemsProducto& line = *w.Lines.Entries[0].Item;
    EXPECT_EQ(line.Cantidad, Curr("10"));
    EXPECT_EQ(line.CostoPrecio, Curr("1.2"));
    EXPECT_EQ(purchase_entry_row::CellTexts(line, 3, 2)[2], "12.00");

    // Modified through its total.
    Key(Qt::Key_Escape);
    DoubleClickRow(w, 0);
    ASSERT_TRUE(w.ItemsPanel->isVisible());
    SetFocusTo(w.EditTotal);
    w.EditTotal->selectAll();
    // A typed total is turned back into a cost: 13.00 / 10 = 1.30. The count stays at 2, so the
    // line was replaced and not added again.
    Type("13.00");
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 2);
    EXPECT_EQ(w.Lines.Entries[0].Item->CostoPrecio, Curr("1.3"));

    // A quantity of 0 accepts nothing, by Enter or by a double click.
    OpenRow(w);
    Type("P0004");
    Key(Qt::Key_Return);
    w.EditCantidad->selectAll();
    Type("0");
    SetFocusTo(w.EditTotal);
    Key(Qt::Key_Return);
    QTest::mouseDClick(w.EditTotal, Qt::LeftButton);
    EXPECT_EQ(w.Lines.Count(), 2);
    // A paste the keys could not have typed is refused.
    w.SelectCostoPrecio->lineEdit()->clear();
    w.SelectCostoPrecio->lineEdit()->insert("1a");
    EXPECT_EQ(w.SelectCostoPrecio->currentText(), "");
    w.SelectCostoPrecio->lineEdit()->insert("12.5");
    EXPECT_EQ(w.SelectCostoPrecio->currentText(), "12.5");
    // The up/down button: the total follows the quantity it leaves.
    w.LIncrement->stepUp();
    EXPECT_EQ(w.CantidadEscrita(), Curr("1"));
    EXPECT_EQ(w.EditTotal->Value(), Curr("12.5"));
    w.LIncrement->stepUp();
    EXPECT_EQ(w.EditTotal->Value(), Curr("25"));
  }));
}

// A capacity of 1 leaves nothing to divide, so the button refuses with a message and springs back.
// With a capacity of 12 the cost of 60 becomes 60 / 12 = 5.00, and a second click restores the
// full 60.00.
TEST_F(EntryRowTest, DetalladoCutsTheProposedCostToOneDetailedUnit) {
  SetProduct("P0001", "FI_CAPACIDAD", "1");
  SetProduct("P0004", "FI_CAPACIDAD", "12");
  EXPECT_TRUE(Open(_OrdenCompra, [this](TCompraPrueba& w) {
    ASSERT_TRUE(ToolButtonShown(w.B_Detallado));
    OpenRow(w);
    Type("P0001");
    Key(Qt::Key_Return);
    ASSERT_TRUE(w.B_Detallado->isEnabled());
    QTest::mouseClick(w.B_Detallado, Qt::LeftButton);
    EXPECT_EQ(prompts, std::vector<std::string>{kNoManejaDetallados});
    EXPECT_FALSE(w.B_Detallado->isChecked());
    Key(Qt::Key_Escape);
    OpenRow(w);
    Type("P0004");
    Key(Qt::Key_Return);
    // Set after Enter has brought in the product and before the click, so the click works from
    // this cost.
    w.CostoPromedio = Curr("60");
    QTest::mouseClick(w.B_Detallado, Qt::LeftButton);
    EXPECT_TRUE(w.B_Detallado->isChecked());
    EXPECT_EQ(w.SelectCostoPrecio->currentText(), "5.00");
    QTest::mouseClick(w.B_Detallado, Qt::LeftButton);
    EXPECT_EQ(w.SelectCostoPrecio->currentText(), "60.00");
  }));
}

TEST_F(EntryRowTest, ALotProductsUniqueCodesComeOnePerLot) {
  AddProduct("L0001", "Producto con lotes", 1);
  AddLotRow("L0001", "A-1", 71, "1");
  AddLotRow("L0001", "B-2", 72, "1");
  // A lot of another product, there to show that the list is limited to the product in the entry
  // row.
  AddLotRow("P0001", "X-9", 73, "1");
  std::vector<std::string> listed;
  EXPECT_TRUE(Open(_OrdenCompra, [&](TCompraPrueba& w) {
    OpenRow(w);
    Type("L0001");
    Key(Qt::Key_Return);
    // Registered before the click because the click opens a modal form and does not return until
    // that form closes. The lines are copied out while the form is still alive and compared after
    // the window is gone.
    WhenModal<TKelvoCodigoUnicoForm>([&](TKelvoCodigoUnicoForm& f) {
      f.LoadList();
      for (const TNodoUnico& line : f.Model().Lines()) listed.push_back(line.CodeTalla);
      f.close();
    });
    w.B_IncluirUnico009Click();
  }));
  EXPECT_EQ(listed, (std::vector<std::string>{"A-1", "B-2"}));
}

TEST_F(EntryRowTest, LoadingAStoredOrderIntoTheWindow) {
  const int32_t order = StoredOrder();
  BrowserAnswers(order);
  EXPECT_TRUE(Open(_Compras, [&](TCompraPrueba& w) {
    ASSERT_EQ(w.KeyProveedor, "PR001");
    QTest::mouseClick(w.B_Cargar011, Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].SourceName, "Información de " + w.windowTitle().toStdString());
    EXPECT_EQ(asked[0].EnabledOpt, (CheckedType{5, 6, 7, 8, 23}));
    EXPECT_EQ(asked[0].CheckedOpt, CheckedType{_Compras});
    // The window ticks status 1, yet the answer is an order stored with status 4; what is ticked
    // and what is matched are checked separately.
    EXPECT_EQ(asked[0].CheckedStatus, CheckedType{1});
    EXPECT_EQ(w.KeyProveedor, "PR002") << "an empty window takes the order's supplier";
    EXPECT_EQ(Lineas(w), (std::vector<std::string>{"P0001 6 1", "P0004 2 1"}));
    // Every line loaded: "Totalizar" at once, told the document is stored.
    EXPECT_EQ(w.Totalizadas, 1);
    EXPECT_TRUE(w.TotalesDeLaTransaccion);
    EXPECT_FALSE(w.ActiveTotalesDelaTransaccion) << "cleared afterwards";
    // The same order again.
    QTest::mouseClick(w.B_Cargar011, Qt::LeftButton);
    // The message is expected without the first character of its table entry.
    EXPECT_TRUE(Said(KelvoMessageString()[42].substr(1)));
    EXPECT_EQ(w.Lines.Count(), 3);
    EXPECT_EQ(w.Totalizadas, 1);
  }));

  // Into a window holding another supplier's lines.
  prompts.clear();
  EXPECT_TRUE(Open(_Compras, [&](TCompraPrueba& w) {
    auto line = std::make_shared<RegItemsProducto>();
    line->Code = line->RealCode = "P0005";
    line->Cantidad = Curr("1");
    // Inserted ahead of the blank entry, which makes the window count as holding lines of PR001.
    // The count of 2 further down shows that the refused load neither added nor removed any.
    w.Lines.InsertLine(0, "P0005", line);
    QTest::mouseClick(w.B_Cargar011, Qt::LeftButton);
    EXPECT_EQ(prompts, std::vector<std::string>{kParametrosNoConcuerdan});
    EXPECT_EQ(w.Lines.Count(), 2);
    EXPECT_EQ(w.KeyProveedor, "PR001");
  }));
}

TEST_F(EntryRowTest, AnotherWarehouseAsksAndAForeignOrderNeedsCurrencies) {
  // Currency 1 matches the window, warehouse 2 does not, so the warehouse question is the only
  // obstacle.
  const int32_t order = StoredOrder(1, 2);
  BrowserAnswers(order, 2);
  SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    prompts.push_back(text);
    // The text is stored before the size is tested, so the first question gets No and the later
    // ones Yes.
    return prompts.size() == 1 ? mrNo : mrYes;
  });
  EXPECT_TRUE(Open(_Compras, [&](TCompraPrueba& w) {
    QTest::mouseClick(w.B_Cargar011, Qt::LeftButton);
    EXPECT_EQ(w.Lines.Count(), 1) << "No loads nothing";
    QTest::mouseClick(w.B_Cargar011, Qt::LeftButton);
    // The lines were stored in warehouse 2 and arrive in 1, the window's.
    EXPECT_EQ(Lineas(w), (std::vector<std::string>{"P0001 6 1", "P0004 2 1"})) << "Yes moves every line";
  }));
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_TRUE(prompts[0].starts_with("La operación original fue hecha con "));

  TNUXTORTable t;
  const TKelvoSettings& s = Settings();
  sistema().Openfiles(t, "SOperacionInv" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema().qzDataBaseI, true);
  ASSERT_TRUE(t.FindKey({Variant(order)}));
  t.Edit();
  // Changes the stored header itself, since the browser answer built here carries no currency.
  t.FieldByName("FTI_MONEDA")->SetAsInteger(2);
  t.Post();
  prompts.clear();
  SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    prompts.push_back(text);
    return mrOk;
  });
  BrowserAnswers(order, 1);
  EXPECT_TRUE(Open(_Compras, [&](TCompraPrueba& w) {
    QTest::mouseClick(w.B_Cargar011, Qt::LeftButton);
    EXPECT_EQ(w.Lines.Count(), 1) << "an order in currency 2 for a user who does not manage currencies";
  }));
  EXPECT_EQ(prompts, std::vector<std::string>{kParametrosNoConcuerdan});
}

TEST_F(EntryRowTest, AClosedPeriodIsLeftOnEveryWayOut) {
  const int32_t order = StoredOrder();
  TKelvoSettings& s = Settings();
  // Imitates choosing a closed period inside the browser. It runs again on every opening, so each
  // click below starts from switched settings and the checks after it prove a fresh return to the
  // current period.
  const auto switch_period = [&s] {
    s.PREFIXHISTORICO = "HIST_";
    s.HISTORIADATAPATH = s.DATAPATH + "PERIODO_1\\";
  };
  EXPECT_TRUE(Open(_Compras, [&](TCompraPrueba& w) {
    BrowserAnswers(order, 1, switch_period);
    QTest::mouseClick(w.B_Cargar011, Qt::LeftButton);
    EXPECT_EQ(w.Lines.Count(), 3);
    EXPECT_EQ(s.PREFIXHISTORICO, "");
    EXPECT_EQ(s.HISTORIADATAPATH, s.DATAPATH);
    // A refused match (the same document again) leaves it too.
    QTest::mouseClick(w.B_Cargar011, Qt::LeftButton);
    EXPECT_EQ(s.PREFIXHISTORICO, "");
    EXPECT_EQ(s.HISTORIADATAPATH, s.DATAPATH);
    // And so does a browser left without a choice.
    BrowserAnswers(std::nullopt, 1, switch_period);
    QTest::mouseClick(w.B_Cargar011, Qt::LeftButton);
    EXPECT_EQ(s.PREFIXHISTORICO, "");
    EXPECT_EQ(w.Lines.Count(), 3) << "an empty answer loads nothing";
  }));
}

TEST_F(EntryRowTest, ReprintTicksTransitForOrdersAndProcessedForPurchases) {
  BrowserAnswers(std::nullopt);
  for (auto [kind, status] : {std::pair{_OrdenCompra, 4}, {_Compras, 2}}) {
    SCOPED_TRACE(kind);
    // The fixture is shared by both rounds, and the checks for an empty list and for one request
    // need a clean start.
    asked.clear();
    EXPECT_TRUE(Open(kind, [&](TCompraPrueba& w) {
      w.Reimpresion = false;
      w.Supervisor = false;
      w.B_ReimpresionClick();
      EXPECT_TRUE(asked.empty()) << "a refused supervisor opens nothing";
      w.Supervisor = true;
      w.B_ReimpresionClick();
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].CheckedStatus, CheckedType{status});
      EXPECT_EQ(asked[0].CheckedOpt, CheckedType{static_cast<int>(kind)});
      // Both flags are expected for purchase orders only; a purchase reprint must leave them
      // false.
      EXPECT_EQ(asked[0].ForceActiveTransito, kind == _OrdenCompra);
      EXPECT_EQ(asked[0].InsideReprint, kind == _OrdenCompra);
    }));
  }
}

}  // namespace
