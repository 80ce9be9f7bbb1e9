// The currency, card, payee and bank-concept screens on a demo company,
// offscreen, driven by their tool buttons and keys: the totals row written
// with the record (after the table numbered it, for currencies and cards),
// deletes refused while the record is in use, the card's withholding table,
// automatic and zero-filled codes, message 69, and all or nothing when a
// write fails or the saving process is killed.
#include <csignal>
#include <fstream>
#include <sstream>

#include <QLabel>

#include "core/path_mapper.h"
#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/shell/window_factory.h"
#include "core/statistics_record.h"
#include "core/widgets/kelvo_prop.h"
#include "core/browser/info_form.h"
#include "masters/beneficiarios_form.h"
#include "masters/comisiones_volumen_form.h"
#include "masters/conceptos_form.h"
#include "masters/cuentas_contables_form.h"
#include "masters/currency_use.h"
#include "masters/monedas_file.h"
#include "masters/range_table_editor.h"
#include "masters/tarjetas_file.h"
#include "tests/masters_windows/accounting_tables.h"
#include "tests/masters_windows/master_company_fixture.h"
#include "tests/support/scenario.h"

namespace {

// Button numbers are the tags of the screen's tool buttons. On all four screens 5 starts an
// include and 8 saves; 7 deletes. From 9 up the meaning depends on the screen: 9 opens the
// withholding table for cards, and the ledger accounts are on 12 for concepts but on 11 for
// payees.
class MoneyMastersTest : public MasterCompanyTest {
 protected:
  // Hands the base fixture a factory over the test's own data modules. Tests that need a second
  // screen reset the first one before calling this again.
  template <class Screen>
  void CreateScreen() {
    Create([](TKelvoDataModules& m) { return std::make_unique<Screen>(m); });
  }
  // The user's own copy of a shipped layout with its code edit 10 wide.
  void ShortCodeLayout(const char* number) {
    const TKelvoSettings& s = Settings();
    const std::string shipped = ResolvePath(s.DATABASEPATH + s.SYSTEMPATH + "FMASTER" + number + s.EXTSYSTEM);
    std::ifstream in(shipped, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string layout = text.str();
    // Only the first match is changed, and both texts are 13 characters long, so the rest of the
    // layout keeps its place. An ASSERT here leaves only this helper; the calling test goes on
    // with the shipped width.
    const std::size_t at = layout.find("2MaxLength=20");
    ASSERT_NE(at, std::string::npos);
    layout.replace(at, 13, "2MaxLength=10");
    // The copy goes beside the shipped file, which stays unchanged: the text up to and including
    // the last slash is kept and a new file name is put after it.
    const std::string user =
        shipped.substr(0, shipped.rfind('/') + 1) + "SCUSER" + number + s.ActiveUser + s.EXTSYSTEM;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a screen is created.
    std::ofstream(user, std::ios::binary) << layout;
  }
  // Changes the field on the first row of the stored table only. The flags in Settings() are
  // separate and have to be set by the test as well.
  void SetSistema(const char* field, bool value) {
    nuxtor::TNUXTORTable& sistema = Open("SSistema");
    sistema.First();
    sistema.Edit();
    sistema.FieldByName(field)->SetAsBoolean(value);
    sistema.Post();
  }
  // Each row is prefixed with its table's name, so a row that moved from one table to another
  // would not compare equal. The comparison also depends on the order of names and rows.
  std::vector<std::string> Snapshot(std::initializer_list<const char*> names) {
    std::vector<std::string> all;
    for (const char* name : names)
      for (const std::string& row : TableRows(*modules, name)) all.push_back(std::string(name) + ":" + row);
    return all;
  }
  // A row appended straight into a table (another station's work).
  void AddRow(const std::string& table_name, const std::vector<std::pair<const char*, nuxtor::Variant>>& fields) {
    // Columns left out of the list are not touched, which lets the table supply its own number:
    // currencies and cards are added here with a description and no code.
    nuxtor::TNUXTORTable& table = Open(table_name);
    table.Append();
    for (const auto& [field, value] : fields) table.FieldByName(field)->SetAsVariant(value);
    table.Post();
  }
  // Acts on the record already chosen on the screen. The Yes has to be queued before the click,
  // because the confirmation is asked while the click is being handled; the assignment also drops
  // answers left over from before.
  void Delete() {
    answers = {mrYes};
    Click(7);
  }
  // Returns the stored bytes as they are, without going through the range editor. The check is an
  // EXPECT because ASSERT cannot be used in a function that returns a value.
  std::vector<uint8_t> CardTable(int code) {
    nuxtor::TNUXTORTable& cards = Open("Starjetas");
    EXPECT_TRUE(cards.FindKey({nuxtor::Variant(code)}));
    return cards.FieldByName("FTJ_TABLADEIMPUESTO")->AsBytes();
  }
  // The marker tells a missing row from a row whose field is empty. The row found stays current in
  // the table, and the card withholding test relies on that to read a second field from it.
  std::string Field(const std::string& table_name, const std::string& code, const char* field) {
    nuxtor::TNUXTORTable& table = Open(table_name);
    return table.FindKey({nuxtor::Variant(code)}) ? table.FieldByName(field)->AsString() : "<ninguno>";
  }
};

// --- Currencies ---

TEST_F(MoneyMastersTest, ACurrencyInUseIsKeptAndAnUnusedOneGoesWithItsTotalsRow) {
  Settings().CodigoMonedaLocal = "1";
  AddRow("Sproveedor", {{"FP_CODIGO", nuxtor::Variant("PR-D")}, {"FP_DESCRIPCION", nuxtor::Variant("Dólar SA")},
                        {"FP_RIF", nuxtor::Variant("J-1")},
                        {"FP_MONEDA", nuxtor::Variant("2")}});
  CreateScreen<TMonedasFile>();
  // The local currency can never go.
  Choose("1");
  // 2 is the state after an existing record is chosen; 1 is an include.
  ASSERT_EQ(screen->Operacion, 2);
  Delete();
  EXPECT_TRUE(Prompted(kMessage4));
  EXPECT_NE(Field("Smoneda", "1", "FM_DESCRIPCION"), "<ninguno>");
  // Named by a supplier only, with a product filter set beforehand.
  Choose("2");
  Click(8);  // its totals row, absent in the demo, is written by a save
  // The streamed errors[0] is evaluated only when the assertion fails, so an empty list is never
  // indexed. The same form is used throughout.
  ASSERT_TRUE(errors.empty()) << errors[0];
  // The first argument picks the kind of master the totals row belongs to: 4 for currencies, C for
  // cards, 7 for payees and 8 for concepts. The second is the record's code as text.
  ASSERT_NE(Fixed("4", "2"), nullptr);
  nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
  // A filter on currency 9 would hide a product priced in currency 2, so the check has to drop it
  // before it searches.
  products.SetFilter("FI_MONEDA = '9'");
  products.SetFiltered(true);
  // The refusal of currency 1 already recorded message 4; without this the next check for it would
  // pass on the old entry.
  prompts.clear();
  Choose("2");
  Delete();
  EXPECT_TRUE(Prompted(kMessage4));
  EXPECT_FALSE(products.Filtered()) << "the check leaves the products unfiltered";
  EXPECT_TRUE(products.Filter().empty());
  EXPECT_NE(Field("Smoneda", "2", "FM_DESCRIPCION"), "<ninguno>");
  // No longer named: deleted with its totals row.
  nuxtor::TNUXTORTable& suppliers = Open("Sproveedor");
  // Removes the one reference the test made, so the same delete that was refused above now goes
  // through.
  ASSERT_TRUE(suppliers.FindKey({nuxtor::Variant("PR-D")}));
  suppliers.Delete();
  Choose("2");
  Delete();
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Field("Smoneda", "2", "FM_DESCRIPCION"), "<ninguno>");
  EXPECT_EQ(Fixed("4", "2"), nullptr);
}

TEST_F(MoneyMastersTest, TheCheckStopsAtTheFirstTableAndCountsRowsAFilterHid) {
  nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
  // No screen is created in this test, so the three groups of tables the check searches are opened
  // by hand.
  modules->InventarioFiles.InventarioOpenFiles();
  modules->ClientesFiles.ClientesOpenFiles(false);
  modules->ProveedoresFiles.ProveedoresOpenFiles(false);
  products.First();
  const std::string product = products.FieldByName("FI_CODIGO")->AsString();
  products.Edit();
  products.FieldByName("FI_MONEDA")->SetAsString("7");
  products.Post();
  // The first product now has currency 7, and this filter hides it by its code. The check finds it
  // only if it lifts the filter.
  products.SetFilter("FI_CODIGO = 'OTRO'");
  products.SetFiltered(true);
  const std::string index = products.IndexName();
  EXPECT_TRUE(CurrencyInUse("7", "1", products, modules->ClientesFiles.FC_CLIENTE,
                            modules->ProveedoresFiles.FP_PROVEEDOR));
  EXPECT_FALSE(products.Filtered());
  EXPECT_EQ(products.IndexName(), index);
  // Not found: every table stays on its row; a range set before is gone.
  products.Last();
  const std::string last = products.FieldByName("FI_CODIGO")->AsString();
  nuxtor::TNUXTORTable& customers = modules->ClientesFiles.FC_CLIENTE;
  customers.SetIndexName("");
  // A range hides customers outside C0002 to C0003 much as a filter does, so the check has to lift
  // it to see every customer.
  customers.SetRange({nuxtor::Variant("C0002")}, {nuxtor::Variant("C0003")});
  EXPECT_FALSE(CurrencyInUse("8", "1", products, customers, modules->ProveedoresFiles.FP_PROVEEDOR));
  EXPECT_EQ(products.FieldByName("FI_CODIGO")->AsString(), last);
  EXPECT_EQ(products.IndexName(), index);
  EXPECT_FALSE(customers.Ranged());
  // From the last row a single Next must reach the end. Had the check left another index current,
  // the same row could have others after it.
  products.Next();
  EXPECT_TRUE(products.Eof()) << "the table's own order goes on from its row";
  EXPECT_TRUE(CurrencyInUse("1", "1", products, modules->ClientesFiles.FC_CLIENTE,
                            modules->ProveedoresFiles.FP_PROVEEDOR));
}

TEST_F(MoneyMastersTest, ANewCurrencyGetsItsTotalsRowUnderTheNumberTheTableGaveIt) {
  // Nine rows on top of the demo's currencies 1 and 2 make eleven, so the table gives the next one
  // the number 12.
  for (int i = 3; i <= 11; ++i)
    AddRow("Smoneda", {{"FM_DESCRIPCION", nuxtor::Variant("Moneda " + std::to_string(i))}});
  CreateScreen<TMonedasFile>();
  Click(5);
  Type("EditDescripcion", "Euro");
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Field("Smoneda", "12", "FM_DESCRIPCION"), "Euro");
  // The number is not known until the currency is posted, so finding the row under 12 shows that
  // the totals were keyed with the number given by the table and not with an earlier value.
  nuxtor::TNUXTORTable* fixed = Fixed("4", "12");
  ASSERT_NE(fixed, nullptr);
  EXPECT_TRUE(fixed->FieldByName("FX_VISIBLE")->AsBoolean());
}

// --- Cards ---

TEST_F(MoneyMastersTest, AUsedCardIsKeptAndAButtonWithoutActionDoesNothing) {
  nuxtor::TNUXTORTable& cards = Open("Starjetas");
  ASSERT_TRUE(cards.FindKey({nuxtor::Variant(1)}));
  cards.Edit();
  cards.FieldByName("FTJ_USADO")->SetAsBoolean(true);
  cards.Post();
  CreateScreen<TTarjetasFile>();
  Choose("1");
  ASSERT_EQ(screen->Operacion, 2);
  Delete();
  EXPECT_TRUE(Prompted(kMessage4));
  EXPECT_EQ(Field("Starjetas", "1", "FTJ_DESCRIPCION"), "Visa");
  prompts.clear();
  // The handler goes by the tag of its sender, so a bare object with tag 12 is enough to press a
  // button for which this screen has no action.
  QObject twelve;
  SetComponentTag(&twelve, 12);
  screen->ToolButton1Click(&twelve);
  EXPECT_TRUE(prompts.empty());
  EXPECT_TRUE(errors.empty());
}

TEST_F(MoneyMastersTest, ACardsReportButtonOpensTheSalesLauncherOnThatCard) {
  std::vector<TWindowRequest> requests;
  // The spy records requests instead of leaving the test to look for a window. It captures a local
  // vector by reference.
  SetWindowFactorySpy([&](const TWindowRequest& request) { requests.push_back(request); });
  CreateScreen<TTarjetasFile>();
  Choose("1");
  Click(10);
  // Taken out before the assertions: a failed ASSERT returns at once, and a spy left in place
  // would write to a vector that no longer exists.
  SetWindowFactorySpy({});
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].ClassName, "TKelvoSelectReportesVentasForm");
  EXPECT_EQ(requests[0].Properties.value("SourceReporte").toInt(), 0);
  EXPECT_EQ(requests[0].Properties.value("ActivarTarjetas").toString(), "Visa");
  EXPECT_EQ(requests[0].Properties.value("ActivarCodeTarjeta").toInt(), 1);
  EXPECT_TRUE(requests[0].Properties.value("InsideModule").toBool());
}

TEST_F(MoneyMastersTest, TheWithholdingTableIsSavedWhenShownAndLeftByteForByteWhenNot) {
  // A stored table this program would not write itself: kept as it is
  // while the editor is not opened.
  std::vector<uint8_t> stored(968);
  // The bytes run from 0 to 250 and start again, so position 967 holds 214. A copy that was
  // shifted, cut short or rewritten from the editor's own values would not compare equal.
  for (size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<uint8_t>(i % 251);
  {
    nuxtor::TNUXTORTable& cards = Open("Starjetas");
    ASSERT_TRUE(cards.FindKey({nuxtor::Variant(1)}));
    cards.Edit();
    cards.FieldByName("FTJ_TABLADEIMPUESTO")->SetAsBytes(stored);
    cards.Post();
  }
  CreateScreen<TTarjetasFile>();
  Choose("1");
  Type("EditDescripcion", "Visa Oro");
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Field("Starjetas", "1", "FTJ_DESCRIPCION"), "Visa Oro");
  EXPECT_EQ(CardTable(1), stored);
  // 0-100 at 5 %, 100-200 at 7.5 %, entered in the editor (button 9).
  Choose("1");
  QString title;
  QString result_title;
  // The handler is set up before the click because the editor is modal: Click(9) does not return
  // until the window closes, so the ranges have to be entered from inside.
  OnModal<TKelvoComisionesVolumenForm>([&](TKelvoComisionesVolumenForm& editor) {
    title = editor.windowTitle();
    TRangeTableEditor& data = editor.Editor();
    // Emptied first, so that only the two ranges below are stored. The lower limit of the first
    // range is left as cleared, and the third range reads back as zero.
    data.CleanForm();
    data.DataHasta[0] = Curr("100");
    data.DataResult[0] = Curr("5");
    data.DataDesde[1] = Curr("100");
    data.DataHasta[1] = Curr("200");
    data.DataResult[1] = Curr("7.5");
    // Accept comes before close, since closing alone does not confirm the entries. The card itself
    // is written only by the save that follows.
    editor.B_Aceptar001Click();
    editor.close();
  });
  Click(9);
  EXPECT_EQ(title, QString::fromUtf8("Tabla para retención I.S.L.R. ") + QString::fromStdString(screen->TitleInfo));
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  const std::vector<uint8_t> saved = CardTable(1);
  EXPECT_EQ(saved.size(), 968u);
  // Reloaded equal.
  nuxtor::TNUXTORTable& cards = Open("Starjetas");
  ASSERT_TRUE(cards.FindKey({nuxtor::Variant(1)}));
  TRangeTableEditor reloaded;
  // A fresh editor reads the stored field, so nothing the screen still holds in memory can make
  // the comparison pass. What was entered through the Data fields is read back from the Ventas
  // fields.
  reloaded.LoadData(cards, "FTJ_TABLADEIMPUESTO");
  EXPECT_EQ(reloaded.VentasHasta[0], Curr("100"));
  EXPECT_EQ(reloaded.VentasResult[0], Curr("5"));
  EXPECT_EQ(reloaded.VentasDesde[1], Curr("100"));
  EXPECT_EQ(reloaded.VentasHasta[1], Curr("200"));
  EXPECT_EQ(reloaded.VentasResult[1], Curr("7.5"));
  EXPECT_EQ(reloaded.VentasHasta[2], Currency());
}

TEST_F(MoneyMastersTest, ACardWithholdingAbove100IsRefusedAndNothingStored) {
  const char* const kRefused = "El porcentaje de retención no puede exceder 100.";
  CreateScreen<TTarjetasFile>();
  struct Case {
    const char* Typed;
    bool Saved;
  };
  // The limit itself is allowed: 100 is saved while 100.01 is refused. 150 is a plain excess and
  // 2.5 an ordinary value with decimals.
  for (const Case& c : {Case{"150", false}, Case{"100.01", false}, Case{"100", true}, Case{"2.5", true}}) {
    Choose("1");
    // The typed percentage is also put in the description, so the stored text shows whether this
    // very case was written: after a refused 150 it must not read "Visa 150".
    Type("EditDescripcion", QString::fromUtf8("Visa ") + c.Typed);
    Type("EditRetencion", c.Typed);
    prompts.clear();
    Click(8);
    ASSERT_TRUE(errors.empty()) << errors[0];
    EXPECT_EQ(Prompted(kRefused), !c.Saved) << c.Typed;
    const std::string stored = Field("Starjetas", "1", "FTJ_DESCRIPCION");
    EXPECT_EQ(stored == std::string("Visa ") + c.Typed, c.Saved) << c.Typed << ": " << stored;
    if (c.Saved) {
      // Reads from the row on which the Field call above left the table.
      EXPECT_EQ(Open("Starjetas").FieldByName("FTJ_RETENCION")->AsCurrency(), Curr(c.Typed));
    }
    bool cancel = true;
    // A refused save leaves the edit open, so it is dropped before the next case chooses the card
    // again.
    screen->CancelarOperacion(250, cancel);
  }
  // A new card at 150 % is not included.
  const std::size_t before = TableRows(*modules, "Starjetas").size();
  Click(5);
  Type("EditDescripcion", "Diners");
  Type("EditRetencion", "150");
  prompts.clear();
  Click(8);
  EXPECT_TRUE(Prompted(kRefused));
  // The refusal has to come before the row is appended; an unchanged count shows that no card was
  // added.
  EXPECT_EQ(TableRows(*modules, "Starjetas").size(), before);
}

TEST_F(MoneyMastersTest, ACardImportedIntoANewOneBringsItsTableButNotItsStatistics) {
  TRangeTableEditor source;
  source.VentasHasta[0] = Curr("50");
  source.VentasResult[0] = Curr("3");
  // With the demo's card 1 these two become cards 2 and 3, and Amex, number 3, is the one imported
  // later.
  AddRow("Starjetas", {{"FTJ_DESCRIPCION", nuxtor::Variant("Master")}});
  AddRow("Starjetas", {{"FTJ_DESCRIPCION", nuxtor::Variant("Amex")}});
  {
    nuxtor::TNUXTORTable& cards = Open("Starjetas");
    ASSERT_TRUE(cards.FindKey({nuxtor::Variant(3)}));
    cards.Edit();
    // Set by hand because this editor is never put on a window, and a table is stored only when
    // its editor counts as shown.
    source.HasShow = true;
    source.SaveData(cards, "FTJ_TABLADEIMPUESTO");
    cards.Post();
  }
  CreateScreen<TTarjetasFile>();
  Choose("3");
  Click(8);  // card 3's totals row
  ASSERT_TRUE(errors.empty()) << errors[0];
  std::vector<uint8_t> theirs(TStatisticsRecord::kSize, 0);
  // One byte other than zero marks the statistics of card 3, so they can be recognized if the
  // import carries them over.
  theirs[40] = 9;
  {
    nuxtor::TNUXTORTable* fixed = Fixed("C", "3");
    ASSERT_NE(fixed, nullptr);
    fixed->Edit();
    fixed->FieldByName("FX_ESTADISTICA")->SetAsBytes(theirs);
    fixed->Post();
  }
  bool cancel = true;
  screen->CancelarOperacion(250, cancel);
  Click(5);
  // What the search does with the record chosen in include mode: the
  // record is imported, its fixed part left (the save button is shown).
  ASSERT_TRUE(screen->F_Source->FindKey({nuxtor::Variant(3)}));
  // The import takes the row on which F_Source stands, so the FindKey above has to come first. The
  // new card is still without a number at this point.
  screen->MoveDataU(true, false);
  EXPECT_EQ(Edit("EditDescripcion")->text(), "Amex");
  Type("EditDescripcion", "Amex Oro");
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Field("Starjetas", "4", "FTJ_DESCRIPCION"), "Amex Oro");
  // The table came with the import and was saved although its editor was never opened on the new
  // card.
  EXPECT_EQ(CardTable(4), CardTable(3));
  nuxtor::TNUXTORTable* fixed = Fixed("C", "4");
  ASSERT_NE(fixed, nullptr);
  const std::vector<uint8_t> statistics = fixed->FieldByName("FX_ESTADISTICA")->AsBytes();
  // Every byte has to be zero; the 9 at position 40 of card 3 would make the count fall one short.
  EXPECT_EQ(std::count(statistics.begin(), statistics.end(), 0), static_cast<long>(statistics.size()))
      << "a new card's totals start at zero";
}

// --- Payees and concepts ---

struct TCodeCase {
  bool Auto, Fill;
  const char* Typed;
  // The key under which the payee and its totals row are both expected.
  const char* Saved;
};

TEST_F(MoneyMastersTest, PayeeCodesAreNumberedFilledOrKeptAsTyped) {
  ShortCodeLayout("11");
  // Gives the automatic numbering in the second half its starting point: after 122 the next code
  // is 123.
  AddRow("Sbeneficiario", {{"FBB_CODIGO", nuxtor::Variant("0000000122")}, {"FBB_DESCRIPCION", nuxtor::Variant("Uno")}});
  // With filling on, 123 gets seven zeros in front to reach the 10 characters of the shortened
  // edit. With it off, 77 is stored as typed.
  for (const TCodeCase& c : {TCodeCase{false, true, "123", "0000000123"}, TCodeCase{false, false, "77", "77"}}) {
    SCOPED_TRACE(c.Typed);
    Settings().AutoCodeBeneficiario = c.Auto;
    Settings().FillCodeBeneficiario = c.Fill;
    CreateScreen<TBeneficiariosForm>();
    Click(5);
    Type("EditCodigo", c.Typed);
    Type("EditDescripcion", QString("Pago ") + c.Typed);
    Click(8);
    ASSERT_TRUE(errors.empty()) << errors[0];
    EXPECT_EQ(Field("Sbeneficiario", c.Saved, "FBB_DESCRIPCION"), std::string("Pago ") + c.Typed);
    EXPECT_NE(Fixed("7", c.Saved), nullptr);
    // The screen can still be in an include after the save, so the question asked on closing is
    // answered Yes.
    answers = {mrYes};
    screen.reset();
  }
  // Automatic, filled: the code shown is a proposal; one taken meanwhile is
  // skipped at the save.
  Settings().AutoCodeBeneficiario = true;
  Settings().FillCodeBeneficiario = true;
  // The fill flag is set in the system table as well as in Settings(), so that the two agree.
  SetSistema("FILLCODEBENEFICIARIO", true);
  nuxtor::TNUXTORTable& payees = Open("Sbeneficiario");
  // The codes saved by the loop are removed, leaving 0000000122 as the last one. In text order 77
  // would come after it and disturb the next number.
  for (const char* typed : {"0000000123", "77"}) {
    ASSERT_TRUE(payees.FindKey({nuxtor::Variant(typed)}));
    payees.Delete();
  }
  CreateScreen<TBeneficiariosForm>();
  Click(5);
  QLineEdit* code = Edit("EditCodigo");
  EXPECT_EQ(code->text(), "0000000123");
  EXPECT_FALSE(code->isEnabled() && !code->isReadOnly()) << "the automatic code is not typed";
  // Another payee takes 123 after the screen has proposed it. The save must move on to 124, use
  // that code for the totals row too and tell the user the final number.
  AddRow("Sbeneficiario", {{"FBB_CODIGO", nuxtor::Variant("0000000123")}, {"FBB_DESCRIPCION", nuxtor::Variant("Otra")}});
  Type("EditDescripcion", "Nuevo");
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Field("Sbeneficiario", "0000000124", "FBB_DESCRIPCION"), "Nuevo");
  EXPECT_NE(Fixed("7", "0000000124"), nullptr);
  EXPECT_TRUE(Prompted("El nuevo registro creado es el : 0000000124"));
}

TEST_F(MoneyMastersTest, PayeesAndConceptsUsedByBankTransactionsAreKept) {
  CreateScreen<TBeneficiariosForm>();
  for (const char* payee : {"P1", "P2"}) {
    Click(5);
    Type("EditCodigo", payee);
    Type("EditDescripcion", QString("Beneficiario ") + payee);
    Click(8);
    ASSERT_TRUE(errors.empty()) << errors[0];
  }
  // P1 is named only in the payee column of a bank transaction; P2 is named nowhere and can go
  // with its totals row.
  AddRow("Stransbanco", {{"FTB_BANCO", nuxtor::Variant("0102")}, {"FTB_TIPO", nuxtor::Variant(0)},
                         {"FTB_CODEBENEFICIARIO", nuxtor::Variant("P1")}});
  Choose("P1");
  Delete();
  EXPECT_TRUE(Prompted(kMessage4));
  EXPECT_NE(Field("Sbeneficiario", "P1", "FBB_DESCRIPCION"), "<ninguno>");
  Choose("P2");
  Delete();
  EXPECT_EQ(Field("Sbeneficiario", "P2", "FBB_DESCRIPCION"), "<ninguno>");
  EXPECT_EQ(Fixed("7", "P2"), nullptr);
  answers = {mrYes};
  screen.reset();

  CreateScreen<TConceptosForm>();
  for (const char* code : {"C1", "C2"}) {
    Click(5);
    Type("EditCodigo", code);
    Type("EditDescripcion", QString("Concepto ") + code);
    Click(8);
    ASSERT_TRUE(errors.empty()) << errors[0];
  }
  // C1 is named by an account line; C2 only by deferred-deposit lines.
  AddRow("STransCuentas", {{"FE_TIPOOPERACION", nuxtor::Variant(0)}, {"FE_CODECUENTA", nuxtor::Variant("C1")}});
  // The operation type makes the difference: the same column holding C2 does not count as use on a
  // line of type 1, as it does for C1 on type 0.
  AddRow("STransCuentas", {{"FE_TIPOOPERACION", nuxtor::Variant(1)}, {"FE_CODECUENTA", nuxtor::Variant("C2")}});
  const std::string lines_index = modules->BancosFiles.FTB_TRANSCUENTAS.IndexName();
  // The refusal for P1 recorded the same message 4 that is expected for C1.
  prompts.clear();
  Choose("C1");
  Delete();
  EXPECT_TRUE(Prompted(kMessage4));
  EXPECT_NE(Field("Sconceptos", "C1", "FBC_DESCRIPCION"), "<ninguno>");
  Choose("C2");
  Delete();
  EXPECT_EQ(Field("Sconceptos", "C2", "FBC_DESCRIPCION"), "<ninguno>");
  EXPECT_EQ(Fixed("8", "C2"), nullptr);
  EXPECT_EQ(modules->BancosFiles.FTB_TRANSCUENTAS.IndexName(), lines_index) << "the index is put back";
}

TEST_F(MoneyMastersTest, TheConceptAndPayeeButtons) {
  // Points to a folder that is never created, so there is no accounting company to link to.
  Settings().CONTABILIDADPATH = dir.File("SinContabilidad") + "/";
  CreateScreen<TConceptosForm>();
  Click(5);
  Type("EditCodigo", "X1");
  Type("EditDescripcion", "Varios");
  Click(8);
  Choose("X1");
  prompts.clear();
  Click(9);
  // The whole list is compared, so a second message would fail the test as well.
  EXPECT_EQ(prompts, std::vector<std::string>{"No existen operaciones registradas."});
  prompts.clear();
  Click(12);
  EXPECT_EQ(prompts, std::vector<std::string>{" No existe enlace con la Contabilidad establecido."});
  EXPECT_TRUE(As<TConceptosForm>().Cuentas->HideConceptos);
  // With an accounting company: the window, its concept accounts hidden.
  TKelvoSettings& s = Settings();
  s.CONTABILIDADPATH = dir.File("Contab") + "/";
  s.CONTABILIDADEMPRESAPATH = "EMP1/";
  // The accounts table is what turns the path into a company the screen can link to; the button is
  // then expected to open its window without a message.
  CreateAccountingTable(s.CONTABILIDADPATH + "EMP1/DATA", "qzCCuentas");
  // Both start at the opposite of what is expected, so the test also fails if the window never
  // opens.
  bool accounts = false, concepts = true;
  OnModal<TKelvoCuentasContablesForm>([&](TKelvoCuentasContablesForm& window) {
    accounts = window.GroupCuentas->isVisible();
    concepts = window.GroupConceptos->isVisible();
    window.close();
  });
  prompts.clear();
  Click(12);
  EXPECT_TRUE(prompts.empty());
  EXPECT_TRUE(accounts);
  EXPECT_FALSE(concepts);
  answers = {mrYes};
  screen.reset();
  CreateScreen<TBeneficiariosForm>();
  Click(5);
  Type("EditCodigo", "Y1");
  Type("EditDescripcion", "Varios");
  Click(8);
  Choose("Y1");
  QStringList labels;
  OnModal<TKelvoCuentasContablesForm>([&](TKelvoCuentasContablesForm& window) {
    labels << window.LabelDebitos->text() << window.EditBancosConceptosLabel1->text();
    window.close();
  });
  Click(11);
  // The list stays empty if the window does not open, so this also covers the opening itself.
  EXPECT_EQ(labels, (QStringList{"Cuenta :", "Concepto : "}));
}

TEST_F(MoneyMastersTest, TotalsChangedMeanwhileGive69AndThePayeeAndItsLedgerFieldsAreSaved) {
  CreateScreen<TBeneficiariosForm>();
  Click(5);
  Type("EditCodigo", "B1");
  Type("EditDescripcion", "Luz");
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  Choose("B1");
  ASSERT_EQ(screen->Operacion, 2);
  // Changed after the screen loaded the payee, as another station would do. The save then finds
  // totals that differ from those it read.
  std::vector<uint8_t> theirs(TStatisticsRecord::kSize, 0);
  theirs[12] = 5;
  {
    nuxtor::TNUXTORTable* fixed = Fixed("7", "B1");
    ASSERT_NE(fixed, nullptr);
    fixed->Edit();
    fixed->FieldByName("FX_ESTADISTICA")->SetAsBytes(theirs);
    fixed->Post();
  }
  Type("EditDescripcion", "Luz Sur");
  auto& payees = As<TBeneficiariosForm>();
  // The accounts window is filled without being shown; its values are saved as columns of the
  // payee's own row.
  payees.Cuentas->EditBancosCuenta->setText("5.01.001");
  payees.Cuentas->EditBancosConceptos->setText("SERV");
  prompts.clear();
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_TRUE(Prompted(kMessage69));
  EXPECT_EQ(Field("Sbeneficiario", "B1", "FBB_DESCRIPCION"), "Luz Sur");
  EXPECT_EQ(Field("Sbeneficiario", "B1", "FBB_CUENTA"), "5.01.001");
  EXPECT_EQ(Field("Sbeneficiario", "B1", "FBB_CONCEPTO"), "SERV");
  // The conflict concerns the totals row alone: the other station's bytes stay, message 69 is
  // given, and the payee is still written.
  EXPECT_EQ(Fixed("7", "B1")->FieldByName("FX_ESTADISTICA")->AsBytes(), theirs);
}

TEST_F(MoneyMastersTest, AFailureAtAnyWriteOfAnIncludeOrADeleteLeavesEveryTableAsItWas) {
  CreateScreen<TConceptosForm>();
  int writes = 0, fail_at = 0;
  const auto count = [&](nuxtor::TDataSet&) {
    // The count goes up before the comparison, so the first write is number 1 and a fail_at of 0
    // never fails. Throwing before the post or delete stands for a write that could not be made.
    if (++writes == fail_at) throw std::runtime_error("fallo simulado");
  };
  for (nuxtor::TNUXTORTable* table : screen->SaveTables()) {
    // Hooked on every table the screen saves, so one counter numbers the writes across tables in
    // the order they happen.
    table->BeforePost = count;
    table->BeforeDelete = count;
  }
  const auto snapshot = [&] { return Snapshot({"Sconceptos", "SFixed"}); };
  const auto include = [&] {
    // After a save the screen may already be in a new include, and after a failed one it may still
    // hold the old; the button is pressed only when neither is the case.
    if (screen->Operacion != 1) Click(5);
    Type("EditCodigo", "K1");
    Type("EditDescripcion", "Comision");
    Click(8);
  };
  include();
  ASSERT_TRUE(errors.empty()) << errors[0];
  const int include_writes = writes;
  ASSERT_EQ(include_writes, 2);  // the totals row, the concept
  writes = 0;
  // This delete both counts the writes of a deletion and clears K1 away, so that the include
  // rounds below start without it.
  Choose("K1");
  Delete();
  ASSERT_TRUE(errors.empty()) << errors[0];
  const int delete_writes = writes;
  ASSERT_EQ(delete_writes, 2);
  for (fail_at = 1; fail_at <= include_writes; ++fail_at) {
    SCOPED_TRACE("include, write " + std::to_string(fail_at));
    const std::vector<std::string> start = snapshot();
    // Counting restarts each round; otherwise fail_at would be compared with a running total and
    // the chosen write would not be the one to fail.
    writes = 0;
    include();
    EXPECT_EQ(errors, std::vector<std::string>{"fallo simulado"});
    errors.clear();
    EXPECT_EQ(snapshot(), start);
  }
  // The loop leaves fail_at at 3. Set back to 0, it lets K1 be included normally, to be there for
  // the delete rounds.
  fail_at = 0;
  include();
  ASSERT_TRUE(errors.empty()) << errors[0];
  for (fail_at = 1; fail_at <= delete_writes; ++fail_at) {
    SCOPED_TRACE("delete, write " + std::to_string(fail_at));
    const std::vector<std::string> start = snapshot();
    writes = 0;
    // The record is chosen again each round because the failed delete must have left it in place.
    Choose("K1");
    Delete();
    EXPECT_EQ(errors, std::vector<std::string>{"fallo simulado"});
    errors.clear();
    EXPECT_EQ(snapshot(), start);
  }
  // The hooks refer to local variables of this test, while the screen belongs to the fixture and
  // outlives them, so they are removed before the test ends.
  for (nuxtor::TNUXTORTable* table : screen->SaveTables()) {
    table->BeforePost = nullptr;
    table->BeforeDelete = nullptr;
  }
}

// A new payee saved in a child process that stops right before the payee
// row (the last write) and the commit.
KELVO_SCENARIO(payee_include_held) {
  // Has to be set before the QApplication is made, which is when Qt picks its platform.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps references to argc and argv, so both are locals that last as long as the
  // application.
  int argc = 1;
  char name[] = "child";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  ChildCompany child(args.at(0));
  // Nobody answers dialogs in the child, so each one gets Yes and the save cannot stall on a
  // question before it reaches the held write.
  SetMessageDlgHandler([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrYes; });
  Settings()._MASTERTIMEACTIVE = false;
  TBeneficiariosForm screen(*child.modules);
  screen.AfterCreate();
  screen.show();
  screen.IncluirRegistro();
  for (TNewControl& entry : screen.ListComponent) {
    // Entries without an accessor have no value to set. The others are found by column name, not
    // by the name of the edit.
    if (entry.Access == nullptr) continue;
    if (entry.NameCampo == "FBB_CODIGO") entry.Access->SetText("KILL-1");
    if (entry.NameCampo == "FBB_DESCRIPCION") entry.Access->SetText("Agua");
  }
  // Hooked on the payee table alone, so the totals row has already been written when the child
  // stops. The line sent tells the parent that this point is reached; the wait then holds the save
  // open.
  screen.F_Source->BeforePost = [](nuxtor::TDataSet&) {
    kelvo_test::ScenarioSay("held");
    kelvo_test::ScenarioWait();
  };
  screen.GrabarRegistro();
  return 0;
}

TEST_F(MoneyMastersTest, AKilledSaveLeavesEveryTableAsItWas) {
  const auto snapshot = [&] { return Snapshot({"Sbeneficiario", "SFixed"}); };
  const std::vector<std::string> before = snapshot();
  // This process lets go of its tables and modules before the child opens the same company; the
  // earlier snapshot was taken while they were still there.
  tables.clear();
  modules.reset();
  kelvo_test::ScenarioProcess child("payee_include_held", {folder});
  ASSERT_EQ(child.ReadLine(), "held");
  ::kill(child.Pid(), SIGKILL);
  // SIGKILL cannot be caught, so the child runs no destructor and no rollback. Waiting makes sure
  // it has ended before the company is opened again.
  child.Wait();
  // New modules are connected to the same folder, so the comparison shows what a station starting
  // after the crash would read, not something kept in memory.
  modules = std::make_unique<TKelvoDataModules>(terminator);
  ConnectCompany(*modules);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(MoneyMastersTest, AllFourOpenFromTheMenu) {
  // Each screen is registered before the menu is built, so that its item has a window to open.
  RegisterMonedasFile(*modules);
  RegisterTarjetasFile(*modules);
  RegisterBeneficiariosForm(*modules);
  RegisterConceptosForm(*modules);
  TMenuDataModule menus;
  TMenuPrincipal main_window(menus);
  main_window.InitMenu();
  main_window.ShowMenusWithoutUsers(Settings().TipoSucursal);
  // Optional: when the variable is set, it is the start of the path under which a picture of each
  // window is saved.
  const char* shots = std::getenv("KELVO_SCREENSHOT");
  for (const auto& [item, title, edit] :
       {std::tuple{"Menu_Monedas", "Archivo de Monedas", "EditDescripcion"},
        std::tuple{"Menu_Tarjetas", "Archivo de Tarjetas", "EditDescripcion"},
        std::tuple{"Menu_Beneficiarios", "Archivo de Beneficiarios", "EditCodigo"},
        std::tuple{"Menu_Conceptos", "Archivo de Conceptos", "EditCodigo"}}) {
    SCOPED_TRACE(item);
    bool shown = false;
    // Triggering the item does not return while the window is modal, so the checks run from a
    // timer inside the window's own event loop, every 10 ms until the window is up.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* window = qobject_cast<TKelvoMainFormFiles*>(QApplication::activeModalWidget());
      if (window == nullptr) return;
      // Stopped at once, because the clicks, keys and closing below process events and could
      // otherwise start this handler a second time.
      poll.stop();
      shown = true;
      // A search limited to position 0 tests that the caption starts with the title; whatever
      // follows it is ignored.
      EXPECT_EQ(window->windowTitle().toStdString().rfind(title, 0), 0u) << window->windowTitle().toStdString();
      QTest::mouseClick(window->ToolButton(5), Qt::LeftButton);
      auto* first = window->findChild<QLineEdit*>(edit);
      first->setFocus();
      QTest::keyClicks(first, "MENU1");
      if (shots != nullptr) window->grab().save(QString::fromUtf8(shots) + "-" + item + ".png");
      window->close();
    });
    // Started before the trigger, which blocks until the window has been closed by the handler.
    poll.start();
    answers = {mrYes};  // leave the include
    main_window.Item(item)->trigger();
    QApplication::processEvents();
    // Catches an item that opens nothing: in that case the trigger returns and none of the checks
    // in the handler have run.
    EXPECT_TRUE(shown);
  }
  EXPECT_TRUE(errors.empty()) << errors[0];
}

}  // namespace
