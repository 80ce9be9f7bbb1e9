// The warehouse and zone screens on a demo company, offscreen, driven by
// their tool buttons and keys: the statistics row saved with the record in
// one transaction and deleted with it, the delete refused while the record
// is in use, the products of a warehouse, automatic and zero-filled zone
// codes, and message 69 when another station changed the statistics row.
#include <fstream>
#include <sstream>

#include "core/path_mapper.h"
#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/statistics_record.h"
#include "core/browser/info_form.h"
#include "masters/depositos_file.h"
#include "masters/master_in_use.h"
#include "masters/master_screen_parts.h"
#include "masters/zonas_files.h"
#include "tests/support/fake_leaf.h"
#include "tests/masters_windows/master_company_fixture.h"

namespace {

// Drives both screens through the inherited fixture. A test creates a screen, presses tool buttons
// by number and types into edits found by name, then reads the tables again through Open and Fixed
// to see what was really stored. Click(5) starts a record, Click(8) saves it and Click(7) deletes
// the one taken with Choose. Errors and prompts pile up in lists, and replies are put into answers
// before the click that asks. Other stations are played by posting straight to the tables while
// the screen holds a record.
class DepositosTest : public MasterCompanyTest {
 protected:
  void CreateWarehouses() {
    Create([](TKelvoDataModules& m) { return std::make_unique<TDepositoFile>(m); });
  }
  void CreateZones() {
    Create([](TKelvoDataModules& m) { return std::make_unique<TZonasFiles>(m); });
  }
  // The code the table gave the warehouse described so.
  int WarehouseCode(const std::string& description) {
    // Walks the table from the first row, so the cursor need not be placed beforehand, and with
    // two equal descriptions the first one wins.
    nuxtor::TNUXTORTable& warehouses = Open("Sdepositos");
    for (warehouses.First(); !warehouses.Eof(); warehouses.Next())
      if (warehouses.FieldByName("FDP_DESCRIPCION")->AsString() == description)
        return warehouses.FieldByName("FDP_CODIGO")->AsInteger();
    // No warehouse gets past the ASSERT_GT on this value, and after the delete the same -1 proves
    // that the record is gone.
    return -1;
  }
  // Returns the module's own table by reference. An index name or cursor position set through it
  // stays in force for the next caller.
  nuxtor::TNUXTORTable& Stock() { return modules->InventarioFiles.FT_INVDEPO; }
  // Posts the row without any screen, so the tests can use warehouse numbers that have no record
  // of their own.
  void AddStock(const std::string& product, int warehouse, Currency quantity) {
    nuxtor::TNUXTORTable& stock = Stock();
    stock.Append();
    stock.FieldByName("FT_TIPO")->SetAsInteger(4);
    stock.FieldByName("FT_CODIGOPRODUCTO")->SetAsString(product);
    stock.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(warehouse);
    stock.FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(0);
    stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(quantity);
    stock.Post();
  }
  // Needs CreateZones first and a code edit that accepts typing. The ASSERT leaves only this
  // helper when it fails; the calling test goes on.
  void AddZone(const std::string& code, const std::string& description) {
    Click(5);
    Type("EditCodigo", QString::fromStdString(code));
    Type("EditDescripcion", QString::fromStdString(description));
    Click(8);
    ASSERT_TRUE(errors.empty()) << errors[0];
  }
  // A missing key gives a marker text instead of the field of whatever row is current, so a failed
  // comparison shows plainly that the zone was not there.
  std::string ZoneDescription(const std::string& code) {
    nuxtor::TNUXTORTable& zones = Open("Szonas");
    return zones.FindKey({nuxtor::Variant(code)}) ? zones.FieldByName("FZ_DESCRIPCION")->AsString() : "<ninguna>";
  }
};

TEST_F(DepositosTest, AWarehouseIsDeletedWithItsTotalsRowOnlyWithoutStock) {
  CreateWarehouses();
  Click(5);
  Type("EditDescripcion", QStringLiteral("Almacen Norte"));
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  const int code = WarehouseCode("Almacen Norte");
  ASSERT_GT(code, 0);
  // The totals row carries the code as decimal text.
  nuxtor::TNUXTORTable* fixed = Fixed("3", std::to_string(code));
  // The pointer is dereferenced next, so a missing totals row has to end the test here.
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->FieldByName("FX_ESTADISTICA")->AsBytes().size(), TStatisticsRecord::kSize);
  EXPECT_TRUE(fixed->FieldByName("FX_VISIBLE")->AsBoolean());

  // One stock row, whatever its quantity, refuses the delete.
  AddStock("P0001", code, Currency());
  Choose(std::to_string(code));
  // Operacion is 2 once an existing record has been taken up; without that the delete button would
  // have nothing to act on.
  ASSERT_EQ(screen->Operacion, 2);
  // The reply is Yes, so if the screen asks, the record survives because of the stock row and not
  // because the user declined.
  answers = {mrYes};
  Click(7);
  EXPECT_TRUE(Prompted(kMessage4));
  EXPECT_EQ(WarehouseCode("Almacen Norte"), code);

  nuxtor::TNUXTORTable& stock = Stock();
  // This index is keyed by warehouse and then product, the order in which the next line passes its
  // two values.
  stock.SetIndexName("FT_KEYLOAD");
  ASSERT_TRUE(stock.FindKey({nuxtor::Variant(code), nuxtor::Variant("P0001")}));
  stock.Delete();
  // Message 4 of the refused attempt is still in the list and would make the EXPECT_FALSE below
  // fail.
  prompts.clear();
  Choose(std::to_string(code));
  answers = {mrYes};
  Click(7);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_FALSE(Prompted(kMessage4));
  EXPECT_EQ(WarehouseCode("Almacen Norte"), -1);
  EXPECT_EQ(Fixed("3", std::to_string(code)), nullptr);
}

TEST_F(DepositosTest, OnlyProductsHandledByWarehouseWithARowThereAreListed) {
  CreateWarehouses();
  nuxtor::TNUXTORTable& products = Open("Sinventario" + Settings().PREFIJOINV);
  std::vector<std::string> codes;
  for (products.First(); !products.Eof() && codes.size() < 3; products.Next())
    codes.push_back(products.FieldByName("FI_CODIGO")->AsString());
  // The codes are indexed 0 to 2 below, so a company with fewer than three products must stop the
  // test.
  ASSERT_EQ(codes.size(), 3u);
  // P1 by warehouse with a row here, P2 with the flag off, P3 with a row elsewhere.
  const bool flags[3] = {true, false, true};
  for (int i = 0; i < 3; ++i) {
    // Edit works on the current row, so each product is located by its key before its flag is
    // changed.
    ASSERT_TRUE(products.FindKey({nuxtor::Variant(codes[i])}));
    products.Edit();
    products.FieldByName("FI_DEPOSITOS")->SetAsBoolean(flags[i]);
    products.Post();
  }
  // Product 0 has a row in 77 with quantity zero and is listed; product 1 has 5 units there but
  // its flag is off; product 2 has the flag but its row is in 78.
  AddStock(codes[0], 77, Currency());
  AddStock(codes[1], 77, Curr("5"));
  AddStock(codes[2], 78, Curr("5"));
  TWarehouseProducts predicate(Stock(), 77);
  std::vector<std::string> listed;
  for (products.First(); !products.Eof(); products.Next())
    if (predicate.Accept(products)) listed.push_back(products.FieldByName("FI_CODIGO")->AsString());
  // The whole list is compared, so any other product of the demo company that slipped through
  // would fail the test too.
  EXPECT_EQ(listed, std::vector<std::string>{codes[0]});
}

TEST_F(DepositosTest, AZoneUsedByACustomerIsKeptAndListsIt) {
  CreateZones();
  // The apostrophe in the code is deliberate: it must survive the save, the key lookup and,
  // further down, a quoted filter expression.
  AddZone("O'NE", "Oeste");
  ASSERT_NE(Fixed("2", "O'NE"), nullptr);
  nuxtor::TNUXTORTable& customers = Open("Sclientes");
  customers.First();
  ASSERT_FALSE(customers.Eof());
  customers.Edit();
  customers.FieldByName("FC_ZONA")->SetAsString("O'NE");
  customers.Post();
  // "O" is only the beginning of the stored code "O'NE"; the match has to be on the whole code.
  EXPECT_FALSE(ZoneHasCustomers(modules->ClientesFiles.FC_CLIENTE, "O"));
  // A "*" is a character of the code, not a wildcard.
  EXPECT_FALSE(ZoneHasCustomers(modules->ClientesFiles.FC_CLIENTE, "O*"));
  EXPECT_TRUE(ZoneHasCustomers(modules->ClientesFiles.FC_CLIENTE, "O'NE"));

  Choose("O'NE");
  ASSERT_EQ(screen->Operacion, 2);
  answers = {mrYes};
  Click(7);
  EXPECT_TRUE(Prompted(kMessage4));
  EXPECT_EQ(ZoneDescription("O'NE"), "Oeste");

  // Tag 9 asks the customer browser for the zone's customers, the quote
  // doubled in the filter.
  Choose("O'NE");
  std::string filter, title;
  RegisterFakeLeaf("TKelvoInfoClientesForm", [&](const QDialog& leaf) {
    filter = leaf.property("_Filtered").toString().toStdString();
    title = leaf.property("Title").toString().toStdString();
    return std::string();
  });
  Click(9);
  EXPECT_EQ(filter, "FC_ZONA = 'O''NE'");
  EXPECT_EQ(title, "Oeste");
  // The condition travels to the browser as a property; the module's shared customer table must
  // not be left filtered by it.
  EXPECT_FALSE(modules->ClientesFiles.FC_CLIENTE.Filtered());
}

TEST_F(DepositosTest, AnAutomaticZoneCodeIsTakenAgainAtTheSave) {
  // Switched on before the screen exists, so its first new record already gets an automatic code.
  Settings().AutoCodeZonas = true;
  CreateZones();
  Click(5);
  QLineEdit* code = Edit("EditCodigo");
  const std::string preview = code->text().toStdString();
  ASSERT_FALSE(preview.empty());
  // Either way of blocking the edit passes, disabled or read-only; only an edit that is both
  // enabled and writable fails.
  EXPECT_FALSE(code->isEnabled() && !code->isReadOnly()) << "the automatic code is not typed";
  // Another station takes the code shown meanwhile.
  nuxtor::TNUXTORTable& zones = Open("Szonas");
  // Posted while the new record is still open on the screen, so the previewed code is already
  // occupied when Click(8) saves.
  zones.Append();
  zones.FieldByName("FZ_CODIGO")->SetAsString(preview);
  zones.FieldByName("FZ_DESCRIPCION")->SetAsString("Otra estación");
  zones.Post();
  Type("EditDescripcion", "Centro");
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(ZoneDescription(preview), "Otra estación");
  std::string saved;
  // The refresh comes before the scan so that the row written by the screen is seen. The code is
  // looked up by description because the test cannot know it beforehand.
  for (zones.Refresh(), zones.First(); !zones.Eof(); zones.Next())
    if (zones.FieldByName("FZ_DESCRIPCION")->AsString() == "Centro") saved = zones.FieldByName("FZ_CODIGO")->AsString();
  ASSERT_FALSE(saved.empty());
  EXPECT_NE(saved, preview);
  // The statistics row must carry the code finally taken, not the one previewed.
  EXPECT_NE(Fixed("2", saved), nullptr);
  EXPECT_TRUE(Prompted("El nuevo registro creado es el : " + saved));
}

TEST_F(DepositosTest, AZoneCodeIsFilledWithZerosToTheEditsLength) {
  // The user's own layout gives the code edit 3 characters.
  const TKelvoSettings& s = Settings();
  const std::string shipped = ResolvePath(s.DATABASEPATH + s.SYSTEMPATH + "FMASTER07" + s.EXTSYSTEM);
  std::ifstream in(shipped, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string layout = text.str();
  const std::size_t at = layout.find("2MaxLength=20");
  ASSERT_NE(at, std::string::npos);
  // 13 is the length of "2MaxLength=20", so exactly that text is replaced and the rest of the
  // layout stays as it was.
  layout.replace(at, 13, "2MaxLength=3");
  // Keeps the directory up to and including the last slash and changes only the file name, which
  // ends in the active user.
  const std::string user = shipped.substr(0, shipped.rfind('/') + 1) + "SCUSER07" + s.ActiveUser + s.EXTSYSTEM;
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // CreateZones builds the screen.
  std::ofstream(user, std::ios::binary) << layout;
  Settings().FillCodeZonas = true;
  CreateZones();
  // With a length of 3 the typed "5" is stored as "005", and the statistics row has the same
  // filled code.
  AddZone("5", "Sur");
  EXPECT_EQ(ZoneDescription("005"), "Sur");
  EXPECT_NE(Fixed("2", "005"), nullptr);
}

TEST_F(DepositosTest, BothOpenFromTheMenu) {
  // Both screens are registered before their menu items are triggered further down.
  RegisterDepositoFile(*modules);
  RegisterZonasFiles(*modules);
  TMenuDataModule menus;
  TMenuPrincipal main_window(menus);
  main_window.InitMenu();
  main_window.ShowMenusWithoutUsers(Settings().TipoSucursal);
  const char* shots = std::getenv("KELVO_SCREENSHOT");
  for (const auto& [item, title] : {std::pair{"Menu_Depositos", "Archivo de Dep"}, std::pair{"Menu_Zonas", "Archivo de Zonas"}}) {
    SCOPED_TRACE(item);
    bool shown = false;
    QTimer poll;
    poll.setInterval(10);
    // The handler runs inside the event loop of the modal window. Until a window of the expected
    // class is active it returns and waits for the next tick.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* window = qobject_cast<TKelvoMainFormFiles*>(QApplication::activeModalWidget());
      if (window == nullptr) return;
      // Stopped before the window is worked on, so a tick during the typing or the closing cannot
      // enter the handler again.
      poll.stop();
      shown = true;
      // rfind with position 0 can match only at the start, so this checks that the title begins
      // with the expected text.
      EXPECT_EQ(window->windowTitle().toStdString().rfind(title, 0), 0u) << window->windowTitle().toStdString();
      QTest::mouseClick(window->ToolButton(5), Qt::LeftButton);
      auto* description = window->findChild<QLineEdit*>("EditDescripcion");
      description->setFocus();
      QTest::keyClicks(description, "Central");
      if (shots != nullptr) window->grab().save(QString::fromUtf8(shots) + "-" + item + ".png");
      window->close();
    });
    // Must run before the trigger below, since the handler is what types into the modal window and
    // closes it.
    poll.start();
    answers = {mrYes};  // leave the include
    main_window.Item(item)->trigger();
    QApplication::processEvents();
    // Without this check a window that never opened would pass, as the handler's expectations
    // would not have run.
    EXPECT_TRUE(shown);
  }
  EXPECT_TRUE(errors.empty()) << errors[0];
}

TEST_F(DepositosTest, ZoneCodeLengths) {
  EXPECT_EQ(CodeLength(kControlText, 3), 3);
  EXPECT_EQ(CodeLength(kControlText, 0), 10) << "no maximum counts as 10";
  // For the number kind the given maximum does not count: 5 still yields 10, whereas the text kind
  // returns its 3.
  EXPECT_EQ(CodeLength(kControlNumber, 5), 10);
}

TEST_F(DepositosTest, StatisticsChangedMeanwhileGive69AfterTheZoneIsSaved) {
  CreateZones();
  AddZone("Z1", "Norte");
  Choose("Z1");
  // The screen has taken up the zone here, before the statistics change below; that order is what
  // creates the conflict.
  ASSERT_EQ(screen->Operacion, 2);
  // Another station posts into the zone's statistics.
  std::vector<uint8_t> theirs(TStatisticsRecord::kSize, 0);
  // One byte other than zero makes the foreign content recognisable in the final comparison.
  theirs[100] = 7;
  {
    nuxtor::TNUXTORTable* fixed = Fixed("2", "Z1");
    ASSERT_NE(fixed, nullptr);
    fixed->Edit();
    fixed->FieldByName("FX_ESTADISTICA")->SetAsBytes(theirs);
    fixed->Post();
  }
  Type("EditDescripcion", "Norte Alto");
  prompts.clear();
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_TRUE(Prompted(kMessage69));
  // Both changes stand: the new description is saved, and the statistics keep the other station's
  // bytes.
  EXPECT_EQ(ZoneDescription("Z1"), "Norte Alto");
  EXPECT_EQ(Fixed("2", "Z1")->FieldByName("FX_ESTADISTICA")->AsBytes(), theirs);
}

}  // namespace
