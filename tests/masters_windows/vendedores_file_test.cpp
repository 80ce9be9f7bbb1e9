// The seller screen on a copied demo company, offscreen, driven by its tool
// buttons and keys: the delete refused while a customer names the seller
// (codes compared whole), the commission cuts removed with it in one
// transaction (a failure at every delete leaving all), zero-filled and
// automatic codes, the commission tables left byte for byte unless their
// window was shown, a volume table saved, the buttons' captions and actions,
// and the screen opened from the program's menu.
#include "masters/vendedores_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QTimer>
#include <QToolButton>

#include "core/path_mapper.h"
#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/shell/window_factory.h"
#include "engine/dataset/fields.h"
#include "masters/comision_categoria_form.h"
#include "masters/comisiones_volumen_form.h"
#include "masters/master_services.h"
#include "tests/masters_windows/master_company_fixture.h"

namespace {

using nuxtor::Variant;

// The screen is not created in SetUp: each test first writes its sellers, settings or layout and
// then calls CreateScreen.
class VendedoresFileTest : public MasterCompanyTest {
 protected:
  void CreateScreen() {
    Create([](TKelvoDataModules& m) { return std::make_unique<TVendedoresFile>(m); });
  }
  TVendedoresFile& Screen() { return As<TVendedoresFile>(); }
  // A seller is two records, the Svendedores row and an SFixed row of type 5 with the same code.
  // The delete test counts both, so leaving one out would change its total of five.
  void AddSeller(const std::string& code) {
    nuxtor::TNUXTORTable& sellers = Open("Svendedores");
    sellers.Append();
    sellers.FieldByName("FV_CODIGO")->SetAsString(code);
    sellers.FieldByName("FV_DESCRIPCION")->SetAsString("Vendedor " + code);
    sellers.Post();
    nuxtor::TNUXTORTable& fixed = Open("SFixed");
    fixed.Append();
    fixed.FieldByName("FX_TIPO")->SetAsString("5");
    fixed.FieldByName("FX_CODIGO")->SetAsString(code);
    fixed.Post();
  }
  // The field is FC_VENDEDOR or FC_COBRADOR. A failed ASSERT leaves only this helper, not the test
  // that called it.
  void SetCustomer(const std::string& customer, const char* field, const std::string& seller) {
    nuxtor::TNUXTORTable& customers = Open("Sclientes");
    ASSERT_TRUE(customers.FindKey({Variant(customer)}));
    customers.Edit();
    customers.FieldByName(field)->SetAsString(seller);
    customers.Post();
  }
  void AddCut(const std::string& seller) {
    nuxtor::TNUXTORTable& cuts = Open("SComisiones");
    cuts.Append();
    cuts.FieldByName("FCU_CODIGO")->SetAsString(seller);
    cuts.Post();
  }
  // "<ninguno>" stands for a missing seller, so it cannot be confused with a seller whose field is
  // empty.
  std::string Seller(const std::string& code, const char* field) {
    nuxtor::TNUXTORTable& sellers = Open("Svendedores");
    return sellers.FindKey({Variant(code)}) ? sellers.FieldByName(field)->AsString() : "<ninguno>";
  }
  std::vector<uint8_t> SellerBlob(const std::string& code, const char* field) {
    nuxtor::TNUXTORTable& sellers = Open("Svendedores");
    return sellers.FindKey({Variant(code)}) ? sellers.FieldByName(field)->AsBytes() : std::vector<uint8_t>{};
  }
  // Each row carries its table's name, so equal rows of different tables stay distinct. Comparing
  // two snapshots covers content and order in all three tables a delete touches.
  std::vector<std::string> Snapshot() {
    std::vector<std::string> all;
    for (const char* name : {"Svendedores", "SFixed", "SComisiones"})
      for (const std::string& row : TableRows(*modules, name)) all.push_back(std::string(name) + ":" + row);
    return all;
  }
  // A user layout whose code edit holds six characters.
  void SixCharacterCodes() {
    const TKelvoSettings& s = Settings();
    // Read and written in binary, so that line ends and accented bytes pass unchanged.
    std::ifstream shipped(ResolvePath(s.DATABASEPATH + s.SYSTEMPATH + "FMASTER08" + s.EXTSYSTEM), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
    // Starting at FV_CODIGO changes the first such length after that field. If the field itself is
    // missing, the second search starts at npos and fails as well, so the one assertion covers
    // both.
    const size_t code = text.find("2MaxLength=30", text.find("FV_CODIGO"));
    ASSERT_NE(code, std::string::npos);
    // 13 is the length of "2MaxLength=30", so the old number is replaced whole.
    text.replace(code, 13, "2MaxLength=6");
    // The shipped layout stays as it is; the copy is named after the active user. The temporary
    // stream closes at the end of this statement, so the file is complete before a screen is
    // created.
    std::ofstream(ResolvePath(s.DATABASEPATH + s.SYSTEMPATH) + "/SCUSER08" + s.ActiveUser + s.EXTSYSTEM,
                  std::ios::binary)
        << text;
  }
};

// A seller must stay if a customer names it as seller or as collector, and also if the check
// itself fails. The codes include a quote and an asterisk, which would upset a comparison made
// from unescaped text or patterns.
TEST_F(VendedoresFileTest, CustomersKeepTheirSellerAndCodesAreComparedWhole) {
  for (const char* code : {"02", "A'1", "1*", "10"}) AddSeller(code);
  SetCustomer("C0002", "FC_COBRADOR", "02");
  SetCustomer("C0003", "FC_VENDEDOR", "A'1");
  SetCustomer("C0003", "FC_COBRADOR", "10");
  CreateScreen();
  // "01" is not added above: it comes with the demo company.
  for (const char* code : {"02", "A'1", "01"}) {
    SCOPED_TRACE(code);
    Choose(code);
    // Yes is queued, so a seller that remains was kept by the customer check and not by the user's
    // answer.
    answers = {mrYes};
    prompts.clear();
    Click(7);
    ASSERT_TRUE(errors.empty()) << errors[0];
    EXPECT_EQ(prompts.back(), kMessage4);
    EXPECT_EQ(Seller(code, "FV_CODIGO"), code);
  }
  // "1*" is no pattern: the collector "10" does not hold it.
  Choose("1*");
  answers = {mrYes};
  Click(7);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Seller("1*", "FV_CODIGO"), "<ninguno>");
  EXPECT_EQ(Seller("10", "FV_CODIGO"), "10");
  // A check that cannot be made refuses the delete.
  AddSeller("04");
  Choose("04");
  // With the customers table closed the check cannot run. One error is expected, and the seller
  // must still be there even though the user said yes.
  modules->ClientesFiles.FC_CLIENTE.Close();
  answers = {mrYes};
  Click(7);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(Seller("04", "FV_CODIGO"), "04");
  errors.clear();
  modules->ClientesFiles.FC_CLIENTE.Open();
  // The customers' table as it was.
  EXPECT_FALSE(modules->ClientesFiles.FC_CLIENTE.Filtered());
  // The data modules are shared by the screens, so a filter left on this table would hide
  // customers elsewhere.
  EXPECT_EQ(modules->ClientesFiles.FC_CLIENTE.Filter(), "");
}

// Makes the delete fail at each of its five steps in turn and compares the tables with their state
// before, then lets it run through.
TEST_F(VendedoresFileTest, TheCommissionCutsGoWithTheSellerOrNothingGoes) {
  AddSeller("03");
  for (int i = 0; i < 3; ++i) AddCut("03");
  AddCut("01");
  CreateScreen();
  TVendedoresFile& window = Screen();
  const std::vector<std::string> before = Snapshot();
  int deletes = 0, fail_at = 0;
  // Hooks every table the window saves to, with one counter over all of them. The exception comes
  // before the chosen delete is carried out.
  for (nuxtor::TNUXTORTable* table : window.SaveTables())
    table->BeforeDelete = [&](nuxtor::TDataSet&) {
      if (++deletes == fail_at) throw std::runtime_error("fallo simulado");
    };
  // Seller, its totals row and three cuts: five deletes.
  for (fail_at = 1; fail_at <= 5; ++fail_at) {
    SCOPED_TRACE("delete " + std::to_string(fail_at));
    deletes = 0;
    errors.clear();
    Choose("03");
    answers = {mrYes};
    Click(7);
    EXPECT_EQ(errors, std::vector<std::string>{"fallo simulado"});
    EXPECT_EQ(Snapshot(), before);
  }
  // The counter is at least 1 when compared, so 0 never matches. The hook goes on counting, which
  // gives the 5 checked below.
  fail_at = 0;
  deletes = 0;
  errors.clear();
  Choose("03");
  answers = {mrYes};
  Click(7);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(deletes, 5);
  EXPECT_EQ(Seller("03", "FV_CODIGO"), "<ninguno>");
  EXPECT_EQ(Fixed("5", "03"), nullptr);
  std::vector<std::string> cuts;
  nuxtor::TNUXTORTable& table = Open("SComisiones");
  for (table.First(); !table.Eof(); table.Next()) cuts.push_back(table.FieldByName("FCU_CODIGO")->AsString());
  // The one cut of seller "01" remains: only cuts of the deleted code may go.
  EXPECT_EQ(cuts, std::vector<std::string>{"01"});
}

// First a typed code is padded to the length of its edit, then an automatic code is drawn, taken
// by another station and drawn again.
TEST_F(VendedoresFileTest, CodesAreZeroFilledOrDrawnAgainAtSave) {
  // The layout must be in place before the screen is created. Its six characters turn "12" into
  // "000012".
  SixCharacterCodes();
  Settings().FillCodeVendedor = true;
  CreateScreen();
  TVendedoresFile& window = Screen();
  Click(5);
  Edit("EditCodigo")->setText("12");
  Edit("EditDescripcion")->setText("Ruta Centro");
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Seller("000012", "FV_DESCRIPCION"), "Ruta Centro");
  EXPECT_NE(Fixed("5", "000012"), nullptr);
  bool can_close = true;
  window.CancelarOperacion(200, can_close);
  // The reference named window is dead from here on, so the lines below call Screen() again.
  screen.reset();
  // Automatic (unfilled): after the highest code "01" comes "2", proposed
  // read-only; another station takes it meanwhile, so "3" is saved.
  Settings().AutoCodeVendedor = true;
  CreateScreen();
  Click(5);
  ASSERT_EQ(Screen().Operacion, 1);
  // As text "01" stands after "000012", so the next code is 2 and not 13. FillCodeVendedor is not
  // switched off here, yet the drawn code comes without zeros.
  EXPECT_EQ(Edit("EditCodigo")->text(), "2");
  EXPECT_FALSE(Edit("EditCodigo")->isEnabled());
  // Stored straight in the tables while the screen still shows "2", so saving under the proposed
  // code would meet an existing seller.
  AddSeller("2");
  Edit("EditDescripcion")->setText("Ruta Este");
  prompts.clear();
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Seller("3", "FV_DESCRIPCION"), "Ruta Este");
  ASSERT_FALSE(prompts.empty());
  // The saved code differs from the one shown during entry, so the user has to be told which one
  // was used.
  EXPECT_EQ(prompts.back().rfind("El nuevo registro creado es el : ", 0), 0u) << prompts.back();
}

// Saving an unrelated change must leave the four tables exactly as stored. After the volume window
// is accepted, only that table may be written anew.
TEST_F(VendedoresFileTest, TablesAreWrittenOnlyOnceTheirWindowWasShown) {
  // The order matters: before[3] at the end of the test is FV_TABLAUTILIDAD.
  const char* blobs[] = {"FV_TOLERANCIA", "FV_TABLACOMVOLUMEN", "FV_TABLATOLERANCIA", "FV_TABLAUTILIDAD"};
  {
    nuxtor::TNUXTORTable& sellers = Open("Svendedores");
    ASSERT_TRUE(sellers.FindKey({Variant("01")}));
    sellers.Edit();
    // The marks run from 1 to 4, so each BLOB has its own content and a mix-up between fields
    // would show.
    uint8_t mark = 1;
    // Short, odd BLOBs, as an older program left them.
    for (const char* field : blobs) sellers.FieldByName(field)->SetAsBytes(std::vector<uint8_t>(40, mark++));
    sellers.Post();
  }
  std::vector<std::vector<uint8_t>> before;
  for (const char* field : blobs) before.push_back(SellerBlob("01", field));
  CreateScreen();
  Choose("01");
  Edit("EditDescripcion")->setText("Mostrador");
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Seller("01", "FV_DESCRIPCION"), "Mostrador");
  for (size_t i = 0; i < std::size(blobs); ++i) EXPECT_EQ(SellerBlob("01", blobs[i]), before[i]) << blobs[i];
  // The volume table, given through its window, is saved and read back.
  Choose("01");
  // Registered before Click(12) opens the window. The first range gets 2.5 up to 1000, and the
  // window is accepted, since a reject would leave nothing to save.
  OnModal<TKelvoComisionesVolumenForm>([](TKelvoComisionesVolumenForm& table) {
    TRangeTableEditor& editor = table.Editor();
    editor.DataHasta[0] = Currency::Parse("1000");
    editor.DataResult[0] = Currency::Parse("2.5");
    table.B_Aceptar001Click();
  });
  Click(12);
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  nuxtor::TNUXTORTable& sellers = Open("Svendedores");
  ASSERT_TRUE(sellers.FindKey({Variant("01")}));
  TRangeTableEditor read;
  // A fresh editor loads the stored record, so the values compared come from the table and not
  // from the window that was filled in.
  read.LoadData(sellers, "FV_TABLACOMVOLUMEN");
  EXPECT_EQ(read.VentasHasta[0], Currency::Parse("1000"));
  EXPECT_EQ(read.VentasResult[0], Currency::Parse("2.5"));
  // The seller was saved with the volume window shown but not this one, so its 40 bytes must be
  // unchanged.
  EXPECT_EQ(SellerBlob("01", "FV_TABLAUTILIDAD"), before[3]);
}

// Clicks the seller's own buttons and records what each one asks for: a window request, a service
// call or a modal editor.
TEST_F(VendedoresFileTest, TheButtonsTakeTheCommissionNameAndReachTheirActions) {
  // The colon must not reach the captions: "Bonos:" gives "Ventas Bonos".
  Settings().NameComision = "Bonos:";
  Settings().AllowMensajes = true;
  std::vector<TWindowRequest> requests;
  // The spy writes to a local vector, so it is removed before the test ends.
  SetWindowFactorySpy([&](const TWindowRequest& request) { requests.push_back(request); });
  int last_column = -1;
  MasterServices().estadisticas = [&](QWidget*, TStatisticsRequest& request) {
    last_column = request.last_column;
    return false;
  };
  std::string phones;
  int origin = -1;
  MasterServices().mensajes = [&](QWidget*, const std::string& list, int kind, const std::string&) {
    phones = list;
    origin = kind;
  };
  CreateScreen();
  TVendedoresFile& window = Screen();
  // Tool button tags with their captions; the ampersands that mark shortcut keys are removed
  // before comparing.
  const std::pair<int, const char*> captions[] = {
      {10, "Ventas Bonos"}, {11, "Cobranzas Bonos"}, {12, "Bonos por Volúmen"}, {13, "Utilidad Bonos"}};
  for (const auto& [tag, caption] : captions)
    EXPECT_EQ(screen->ToolButton(tag)->text().remove('&').toStdString(), caption) << tag;
  Choose("01");
  Click(9);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].ClassName, "TKelvoInfoClientesForm");
  // The customer list takes in both roles, seller and collector. The text is compared exactly,
  // including the two blanks before OR.
  EXPECT_EQ(requests[0].Properties.value("_Filtered").toString(), "FC_VENDEDOR = '01'  OR FC_COBRADOR = '01'");
  // The commission editor with one page each, and the two tables.
  std::vector<std::string> titles;
  // Both tags open the same editor class, so only the window title tells sales from collections.
  // Each window is rejected, so nothing is changed.
  for (int tag : {10, 11}) {
    OnModal<TKelvoComisionCategoria>([&](TKelvoComisionCategoria& editor) {
      titles.push_back(editor.windowTitle().toStdString());
      editor.reject();
    });
    Click(tag);
  }
  for (int tag : {12, 13}) {
    OnModal<TKelvoComisionesVolumenForm>([&](TKelvoComisionesVolumenForm& table) {
      titles.push_back(table.windowTitle().toStdString());
      table.reject();
    });
    Click(tag);
  }
  // Stops here if a window did not open, as the indexes below would then run past the vector.
  ASSERT_EQ(titles.size(), 4u);
  // Only the beginning, up to the blank after the caption, is fixed; the rest of the title is left
  // open.
  EXPECT_EQ(titles[0].rfind("Ventas Bonos ", 0), 0u) << titles[0];
  EXPECT_EQ(titles[1].rfind("Cobranzas Bonos ", 0), 0u) << titles[1];
  EXPECT_EQ(titles[2].rfind("Bonos por Volúmen ", 0), 0u) << titles[2];
  EXPECT_EQ(titles[3].rfind("Utilidad Bonos ", 0), 0u) << titles[3];
  EXPECT_EQ(window.KelvoComisionCategoria->RealHelpTopic, 30750);
  Click(14);
  // One request more than before: the four windows of tags 10 to 13 did not go through the
  // factory.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].ClassName, "TKelvoSelectReportesVentasForm");
  EXPECT_EQ(requests[1].Properties.value("SourceReporte").toInt(), 3);
  EXPECT_EQ(requests[1].Properties.value("ActivarVendedores").toString(), "01");
  EXPECT_TRUE(requests[1].Properties.value("InsideModule").toBool());
  Click(15);
  EXPECT_EQ(last_column, 5);
  // No save comes between typing the phone and the click, so the list has to take the number from
  // the screen.
  Edit("EditMsgtexto1")->setText("0414-5550101");
  Click(17);
  EXPECT_EQ(phones, "Celular@0414-5550101\t");
  EXPECT_EQ(origin, 2);
  // An error inside an action becomes the window's debug message.
  MasterServices().estadisticas = [](QWidget*, TStatisticsRequest&) -> bool {
    throw std::runtime_error("fallo simulado");
  };
  Click(15);
  ASSERT_EQ(errors.size(), 1u);
  // The user sees the window's title and " : 0"; the exception's own text is not in the message.
  EXPECT_EQ(errors[0], screen->windowTitle().toStdString() + " : 0");
  errors.clear();
  // Tag 16 is reserved: no button shows for it.
  QToolButton* reserved = screen->ToolButton(16);
  // Either form will do: no button at all, or one that would stay hidden when the window is shown.
  EXPECT_TRUE(reserved == nullptr || !reserved->isVisibleTo(screen.get()));
  SetWindowFactorySpy({});
  EXPECT_TRUE(errors.empty()) << errors[0];
}

// The screen has to be registered before the menu entry can open it. Only the start of the title
// is compared.
TEST_F(VendedoresFileTest, OpensFromTheMenu) {
  RegisterVendedoresFile(*modules);
  EXPECT_EQ(TitleOpenedFromMenu<TVendedoresFile>("Menu_Vendedores").rfind("Archivo de Vendedores", 0), 0u);
  EXPECT_TRUE(errors.empty()) << errors[0];
}

}  // namespace
