// The supplier screen on a copied demo company, offscreen, driven by its
// tool buttons and keys: the withholding-person list from the fiscal file,
// an automatic code with its links and totals saved in one transaction (a
// failure at every write leaving nothing), the delete refused by a payable
// and the links kept, the totals posted meanwhile by another station
// (message 69), the taxpayer lookup, the products window, the launchers
// and the screen opened from the program's menu.
#include "masters/proveedor_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include "core/data/module_support.h"
#include "core/path_mapper.h"
#include "core/pers_retencion.h"
#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/shell/window_factory.h"
#include "core/statistics_record.h"
#include "core/widgets/kelvo_edit.h"
#include "engine/dataset/fields.h"
#include "masters/master_services.h"
#include "masters/supplier_links_editor.h"
#include "masters/supplier_products_window.h"
#include "tests/masters_windows/master_company_fixture.h"
#include "tests/support/scenario.h"

namespace {

using nuxtor::Variant;

// Tests share the inherited company copy, modules, screen pointer and the errors, prompts and
// answers lists. Tests that change settings or files do so before CreateScreen when the screen has
// to pick them up on opening.
class ProveedorFileTest : public MasterCompanyTest {
 protected:
  void CreateScreen() {
    Create([](TKelvoDataModules& m) { return std::make_unique<TProveedorFile>(m); });
  }
  TProveedorFile& Screen() { return As<TProveedorFile>(); }
  // A missing row gives "<ninguno>" instead of an empty string, so a deleted supplier can be told
  // from one whose field is blank. The lookup moves the cursor of the Sproveedor table.
  std::string Supplier(const std::string& code, const char* field) {
    nuxtor::TNUXTORTable& suppliers = Open("Sproveedor");
    return suppliers.FindKey({Variant(code)}) ? suppliers.FieldByName(field)->AsString() : "<ninguno>";
  }
  // The type-0 links of a supplier, by product.
  std::vector<std::string> Links(const std::string& supplier) {
    // The scan does not filter on FTP_TIPO. The type is joined to the product instead, so a link
    // of type 0 reads "P0001/0" and a link of another type would show up in the comparison.
    std::vector<std::string> products;
    nuxtor::TNUXTORTable& links = Open("Sprovinvent");
    for (links.First(); !links.Eof(); links.Next())
      if (links.FieldByName("FTP_CODPROVEEDOR")->AsString() == supplier)
        products.push_back(links.FieldByName("FTP_CODEPRODUCTO")->AsString() + "/" +
                           links.FieldByName("FTP_TIPO")->AsString());
    return products;
  }
  void AddLink(const std::string& supplier, const std::string& product) {
    nuxtor::TNUXTORTable& links = Open("Sprovinvent");
    links.Append();
    links.FieldByName("FTP_TIPO")->SetAsInteger(0);
    links.FieldByName("FTP_CODEPRODUCTO")->SetAsString(product);
    links.FieldByName("FTP_CODPROVEEDOR")->SetAsString(supplier);
    links.FieldByName("FTP_DOCUMENTO")->SetAsString("F-" + product);
    links.Post();
  }
  // Returns a pointer into the screen's own list, good only while that screen exists. Entries
  // without a created control are passed over, and an unknown field gives nullptr.
  TNewControl* Control(const std::string& field) {
    for (TNewControl& entry : screen->ListComponent)
      if (entry.NameCampo == field && entry._Source != nullptr) return &entry;
    return nullptr;
  }
  // Where the program looks for it (the company's own FISCAL folder, made
  // when missing), in lower case as some installations store it.
  std::string FiscalFile() {
    // An existing FISCAL folder is used as it is; otherwise a lower-case one is created. The
    // folder exists when this returns, so the caller can open the file for writing straight away.
    const TKelvoSettings& s = Settings();
    std::filesystem::path folder = ResolvePath(s.DATABASEPATH + s.DATAPATH + "FISCAL");
    if (!std::filesystem::exists(folder)) folder = ResolvePath(s.DATABASEPATH + s.DATAPATH) + "/fiscal";
    std::filesystem::create_directories(folder);
    return (folder / "spersretencion.txt").string();
  }
  // Rows are prefixed with their table name, for example "SFixed:" and the row. Two equal
  // snapshots therefore mean that suppliers, totals and links have the same rows in the same
  // order.
  std::vector<std::string> Snapshot() {
    std::vector<std::string> all;
    for (const char* name : {"Sproveedor", "SFixed", "Sprovinvent"})
      for (const std::string& row : TableRows(*modules, name)) all.push_back(std::string(name) + ":" + row);
    return all;
  }
};

TEST_F(ProveedorFileTest, WithholdingTypesComeFromTheFiscalFile) {
  // The name is the text between the first and second "#". Without a second "#" it runs to the
  // end, without one at all the whole line counts, and a lone "#" gives an empty name.
  EXPECT_EQ(PosCaracter("1#Persona Natural#PNR"), "Persona Natural");
  EXPECT_EQ(PosCaracter("2#Persona Jurídica"), "Persona Jurídica");
  EXPECT_EQ(PosCaracter("Sin tipo"), "Sin tipo");
  EXPECT_EQ(PosCaracter("#"), "");
  // Checked before the file is written: a missing file gives no value at all, which the screen
  // must be able to tell from a list of names.
  EXPECT_FALSE(LoadPersRetencion().has_value());
  // Stored in lower case, Windows-1252, CR LF, a final line end.
  std::ofstream(FiscalFile(), std::ios::binary)
      << "1#Persona Natural Residente#PNR\r\n2#Persona Jur\xED" "dica Domiciliada\r\nSin tipo\r\n";
  // Three lines give three names: the closing CR LF adds no empty fourth. The byte ED comes back
  // as the UTF-8 "í"; its literal is split in two because the "d" that follows would be read as
  // another hex digit.
  EXPECT_EQ(LoadPersRetencion(),
            (std::vector<std::string>{"Persona Natural Residente", "Persona Jurídica Domiciliada", "Sin tipo"}));
  CreateScreen();
  auto* combo = qobject_cast<QComboBox*>(Control("FP_TIPORETENCION")->_Source);
  ASSERT_NE(combo, nullptr);
  // Captures combo by reference, so the same lambda reads the second screen's list once combo is
  // pointed at it below.
  auto items = [&] {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
  };
  EXPECT_EQ(items(), (QStringList{"Persona Natural Residente", "Persona Jurídica Domiciliada", "Sin tipo"}));
  EXPECT_EQ(combo->currentIndex(), 0);
  // Without the file, the layout's own items.
  screen.reset();
  // The first screen is already destroyed here. A new one is needed to see the change, since the
  // list is filled while the screen is being created.
  std::filesystem::remove(FiscalFile());
  CreateScreen();
  combo = qobject_cast<QComboBox*>(Control("FP_TIPORETENCION")->_Source);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(items(), (QStringList{"Persona Natural", "Persona Jurídica"}));
}

TEST_F(ProveedorFileTest, AnAutomaticCodeIsSavedWithItsTotalsAndLinksOrNothing) {
  Settings().AutoCodeProveedor = true;
  {
    nuxtor::TNUXTORTable& sistema = Open("SSistema");
    sistema.First();
    sistema.Edit();
    sistema.FieldByName("FILLCODEPROVEEDOR")->SetAsBoolean(true);
    sistema.Post();
  }
  // A user layout whose code edit holds 10 characters.
  {
    const TKelvoSettings& s = Settings();
    const std::string folder = ResolvePath(s.DATABASEPATH + s.SYSTEMPATH);
    std::ifstream shipped(ResolvePath(s.DATABASEPATH + s.SYSTEMPATH + "FMASTER03" + s.EXTSYSTEM), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
    // The inner search starts the outer one at FP_CODIGO, so the length changed belongs to the
    // code edit and not to an earlier control. If either text is absent the result is npos and the
    // assertion stops the test.
    const size_t code = text.find("2MaxLength=30", text.find("FP_CODIGO"));
    ASSERT_NE(code, std::string::npos);
    // Old and new text are both 13 characters long, so nothing after them shifts. The width of 10
    // is what turns the proposed number 4 into "0000000004".
    text.replace(code, 13, "2MaxLength=10");
    std::ofstream(folder + "/SCUSER03" + s.ActiveUser + s.EXTSYSTEM, std::ios::binary)
        << text;
  }
  CreateScreen();
  TProveedorFile& window = Screen();
  const std::vector<nuxtor::TNUXTORTable*> written = window.SaveTables();
  // writes counts posts from 1, so fail_at 0 never matches and the first save merely counts. A
  // later value N makes the Nth post throw.
  int writes = 0, fail_at = 0;
  for (nuxtor::TNUXTORTable* table : written)
    table->BeforePost = [&](nuxtor::TDataSet&) {
      if (++writes == fail_at) throw std::runtime_error("fallo simulado");
    };
  // Include: the proposal read-only; two links given through the products
  // button, which opens the links editor while including.
  auto include = [&] {
    Click(5);
    ASSERT_EQ(window.Operacion, 1);
    EXPECT_EQ(Edit("EditCodigo")->text(), "0000000004");
    EXPECT_FALSE(Edit("EditCodigo")->isEnabled());
    Edit("EditDescripcion")->setText("Distribuidora Lara");
    Edit("EditRif")->setText("J-40000004-4");
    OnModal<TKelvoProveedoresProductosForm>([](TKelvoProveedoresProductosForm& links) {
      EXPECT_EQ(links.TipoOperacion, 0);
      for (const char* product : {"P0001", "P0002"}) {
        TNodoLocalProductos node;
        node.Code = product;
        node.Descripcion = std::string(product) + "-";
        links.List.Nodes.push_back(node);
      }
      // Closing with reject does not discard the two nodes: they stay in the editor's list, and
      // the save that follows writes them as links.
      links.reject();
    });
    Click(11);
  };
  const std::vector<std::string> before = Snapshot();
  include();
  Click(8);
  // The streamed errors[0] is evaluated only when the assertion fails, that is, when the list has
  // at least one entry. The same form is used throughout these tests.
  ASSERT_TRUE(errors.empty()) << errors[0];
  const int total = writes;
  EXPECT_EQ(total, 4);  // supplier, totals, two links
  // New totals are a full-size block of zeros, not an empty field, so the row can be read as a
  // statistics record from the start.
  auto saved = [&] {
    EXPECT_EQ(Supplier("0000000004", "FP_DESCRIPCION"), "Distribuidora Lara");
    nuxtor::TNUXTORTable* fixed = Fixed("A", "0000000004");
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->FieldByName("FX_ESTADISTICA")->AsBytes(), std::vector<uint8_t>(TStatisticsRecord::kSize, 0));
    EXPECT_EQ(Links("0000000004"), (std::vector<std::string>{"P0001/0", "P0002/0"}));
  };
  saved();
  // A failure at any write leaves nothing of the include.
  for (fail_at = 1; fail_at <= total; ++fail_at) {
    SCOPED_TRACE("write " + std::to_string(fail_at));
    // Back to the company before the include.
    nuxtor::TNUXTORTable& suppliers = Open("Sproveedor");
    // The first round removes the rows of the successful save. Later rounds find nothing to
    // remove, which is why the rows are looked up before deleting.
    if (suppliers.FindKey({Variant("0000000004")})) suppliers.Delete();
    if (nuxtor::TNUXTORTable* row = Fixed("A", "0000000004")) row->Delete();
    nuxtor::TNUXTORTable& links = Open("Sprovinvent");
    // No step in the loop header: after a Delete the cursor already stands on the following row,
    // and an extra Next would skip it.
    for (links.First(); !links.Eof();)
      if (links.FieldByName("FTP_CODPROVEEDOR")->AsString() == "0000000004") {
        links.Delete();
      } else {
        links.Next();
      }
    ASSERT_EQ(Snapshot(), before);
    bool can_close = true;
    // Ends the include that the previous save left on the screen, so that include() starts from a
    // clean one.
    window.CancelarOperacion(200, can_close);
    include();
    // Reset after include() and right before the save, so that fail_at counts the posts of the
    // save alone.
    writes = 0;
    errors.clear();
    Click(8);
    EXPECT_EQ(errors, std::vector<std::string>{"fallo simulado"});
    EXPECT_EQ(Snapshot(), before);
  }
  // With the hooks gone, the include from the last failed round is saved as it stands. It succeeds
  // without retyping, so a failed save keeps both the edits and the pending links on the screen.
  for (nuxtor::TNUXTORTable* table : written) table->BeforePost = nullptr;
  fail_at = 0;
  errors.clear();
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  saved();
}

TEST_F(ProveedorFileTest, APayableRefusesTheDeleteAndLinksOutliveTheSupplier) {
  {
    // A single payable naming PR001 is enough to block its delete. It goes into the history
    // folder, where the screen has to look for it.
    nuxtor::TNUXTORTable& payables = Open("Scuentasxpagar", HistoryFolder());
    payables.Append();
    payables.FieldByName("FCP_CODIGO")->SetAsString("PR001");
    payables.Post();
  }
  AddLink("PR002", "P0001");
  AddLink("PR002", "P0002");
  CreateScreen();
  const std::vector<std::string> before = Snapshot();
  Choose("PR001");
  // The clerk says Yes, and the refusal then arrives as a prompt (kMessage4) and not as an error,
  // so errors stays empty.
  answers = {mrYes};
  Click(7);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(prompts.back(), kMessage4);
  EXPECT_EQ(Snapshot(), before);
  Choose("PR002");
  answers = {mrYes};
  Click(7);
  ASSERT_TRUE(errors.empty()) << errors[0];
  // PR002 has links but no payable, so it goes together with its totals row. Its two links remain
  // in Sprovinvent.
  EXPECT_EQ(Supplier("PR002", "FP_CODIGO"), "<ninguno>");
  EXPECT_EQ(Fixed("A", "PR002"), nullptr);
  EXPECT_EQ(Links("PR002"), (std::vector<std::string>{"P0001/0", "P0002/0"}));
}

TEST_F(ProveedorFileTest, TotalsPostedMeanwhileGiveMessage69AfterTheCommit) {
  CreateScreen();
  Choose("PR003");
  ASSERT_EQ(Screen().Operacion, 2);
  // Run while the screen has PR003 open for modification, so the totals the screen loaded are
  // older than those in the table when it saves.
  ASSERT_EQ(kelvo_test::RunScenario("fixed_totals_posted", {folder, "A", "PR003"}), 0);
  const std::vector<uint8_t> posted = Fixed("A", "PR003")->FieldByName("FX_ESTADISTICA")->AsBytes();
  Edit("EditDescripcion")->setText("Importadora Caribe II");
  prompts.clear();
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  ASSERT_EQ(prompts.size(), 1u);
  // rfind with position 0 tests for a prefix: the message may carry more text after kMessage69.
  EXPECT_EQ(prompts[0].rfind(kMessage69, 0), 0u);
  EXPECT_EQ(Supplier("PR003", "FP_DESCRIPCION"), "Importadora Caribe II");
  // The edited description is saved, but the other station's totals survive: the screen does not
  // write its older copy over them.
  EXPECT_EQ(Fixed("A", "PR003")->FieldByName("FX_ESTADISTICA")->AsBytes(), posted);
  // A row gone missing is inserted, without the message.
  Fixed("A", "PR002")->Delete();
  Choose("PR002");
  prompts.clear();
  Click(8);
  EXPECT_TRUE(prompts.empty()) << prompts[0];
  EXPECT_NE(Fixed("A", "PR002"), nullptr);
}

TEST_F(ProveedorFileTest, TheTaxpayerLookupFillsOnlyWhatItHas) {
  CreateScreen();
  TProveedorFile& window = Screen();
  Click(5);
  // Fields are separated by tabs: tax number, name, withholding rate, address. The rate "75%"
  // loses its sign and is shown with two decimals as "75.00".
  window.ProcesarRifTercero("J-40000009-9\tProveedor Nuevo, C.A.\t75%\tAv. Bolívar");
  EXPECT_EQ(Edit("EditRif")->text(), "J-40000009-9");
  EXPECT_EQ(Edit("EditDescripcion")->text(), "Proveedor Nuevo, C.A.");
  TNewControl* rate = Control("FP_RETENCIONIVA");
  TNewControl* memo = Control("FP_DESCRIPCIONDETALLADA");
  ASSERT_NE(rate, nullptr);
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(rate->Access->Text(), "75.00");
  EXPECT_EQ(memo->Access->Lines(), std::vector<std::string>{"Av. Bolívar"});
  // A memo with text keeps it; absent fields fill nothing.
  window.ProcesarRifTercero("J-1\tX\t\tOtra dirección");
  EXPECT_EQ(memo->Access->Lines(), std::vector<std::string>{"Av. Bolívar"});
  // Two fields only. The tax number is replaced, while the rate and the memo keep what the first
  // answer put there.
  window.ProcesarRifTercero("J-1\tX");
  EXPECT_EQ(Edit("EditRif")->text(), "J-1");
  EXPECT_EQ(rate->Access->Text(), "75.00");
  EXPECT_EQ(memo->Access->Lines(), std::vector<std::string>{"Av. Bolívar"});
}

TEST_F(ProveedorFileTest, TheProductsWindowListsDeletesAndFallsBackToTheEditor) {
  AddLink("PR002", "P0001");
  AddLink("PR002", "P0002");
  // PR001 shares product P0001 with PR002. It must not be counted in the window and must survive
  // the deletes.
  AddLink("PR001", "P0001");
  CreateScreen();
  TProveedorFile& window = Screen();
  Choose("PR002");
  int shown = 0;
  OnModal<TKelvoInfoProvInvProveedor>([&](TKelvoInfoProvInvProveedor& products) {
    ++shown;
    EXPECT_EQ(products.GetActualRecordCount(), 2);
    // A typed "p" ranges from (PR002, "P") to (PR002, "Q").
    products.TextSearch->setEditText("p");
    products.ApplyPrefijosAbstractos();
    EXPECT_EQ(products.TableSource->RecordCount(), 2);
    products.TextSearch->setEditText("");
    products.ApplyPrefijosAbstractos();
    // One Yes for each delete, since the window asks every time. Row 0 is chosen in both rounds
    // because the remaining row moves up after the first delete.
    answers = {mrYes, mrYes};
    for (int n = 0; n < 2; ++n) {
      products.ListItems->setCurrentIndex(products.ListItems->model()->index(0, 0));
      products.BotonBorrar->click();
    }
  });
  Click(11);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[0].rfind("Eliminar registro ", 0), 0u);
  EXPECT_TRUE(Links("PR002").empty());
  EXPECT_EQ(Links("PR001"), std::vector<std::string>{"P0001/0"});
  // The links table as it was.
  EXPECT_FALSE(modules->InventarioFiles.FTP_PROVEEDOR.Filtered());
  // FTP_PROVEEDOR belongs to the shared modules, so a filter or a hidden supplier column left
  // behind by the window would reach its other users.
  EXPECT_TRUE(modules->InventarioFiles.FTP_PROVEEDOR.FieldByName("FTP_CODPROVEEDOR")->Visible());
  // No product left: the button opens the links editor.
  bool editor = false;
  OnModal<TKelvoProveedoresProductosForm>([&](TKelvoProveedoresProductosForm& links) {
    editor = true;
    links.reject();
  });
  Click(11);
  EXPECT_TRUE(editor);
  // A supplier with a quote in its code lists its own link only.
  {
    nuxtor::TNUXTORTable& suppliers = Open("Sproveedor");
    // The second code begins with the first, so matching by prefix would list two links for
    // O'BRIEN, and an undoubled quote would break a filter expression.
    for (const char* code : {"O'BRIEN", "O'BRIENS"}) {
      suppliers.Append();
      suppliers.FieldByName("FP_CODIGO")->SetAsString(code);
      suppliers.FieldByName("FP_DESCRIPCION")->SetAsString(code);
      suppliers.FieldByName("FP_RIF")->SetAsString("V-1");
      suppliers.Post();
      AddLink(code, "P0001");
    }
  }
  // Nor is "*" a pattern: "PR*" lists its own link, not PR001's.
  {
    nuxtor::TNUXTORTable& suppliers = Open("Sproveedor");
    suppliers.Append();
    suppliers.FieldByName("FP_CODIGO")->SetAsString("PR*");
    suppliers.FieldByName("FP_DESCRIPCION")->SetAsString("PR*");
    suppliers.FieldByName("FP_RIF")->SetAsString("V-2");
    suppliers.Post();
    AddLink("PR*", "P0002");
  }
  for (const char* code : {"O'BRIEN", "PR*"}) {
    SCOPED_TRACE(code);
    Choose(code);
    OnModal<TKelvoInfoProvInvProveedor>([&](TKelvoInfoProvInvProveedor& products) {
      // One row for both codes: for "PR*" a wildcard match would also bring in the PR001 link and
      // give two.
      EXPECT_EQ(products.GetActualRecordCount(), 1);
      products.reject();
    });
    Click(11);
  }
  // The links editor's currency: a foreign supplier currency.
  Settings().ManageMonedas = true;
  Settings().CodigoMonedaLocal = "1";
  // Currency "2" differs from the local "1", so the editor works in it with the factor 36.5.
  // Passing the local code switches it off again.
  window.ActiveMonedaFor("2");
  EXPECT_TRUE(window.KelvoProveedoresProductosForm->ActiveMoneda);
  EXPECT_EQ(window.KelvoProveedoresProductosForm->SourceFactor, Currency::Parse("36.5"));
  window.ActiveMonedaFor("1");
  EXPECT_FALSE(window.KelvoProveedoresProductosForm->ActiveMoneda);
}

TEST_F(ProveedorFileTest, TheToolButtonsReachTheirWindows) {
  std::vector<TWindowRequest> requests;
  // The spy and the statistics stub capture local vectors by reference. The spy is cleared at the
  // end of the test, before its vector goes away.
  SetWindowFactorySpy([&](const TWindowRequest& request) { requests.push_back(request); });
  std::vector<std::string> titles;
  MasterServices().estadisticas = [&](QWidget*, TStatisticsRequest& request) {
    titles = request.column_titles;
    return false;
  };
  CreateScreen();
  Choose("PR001");
  Click(9);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].ClassName, "TKelvoSelectReportesClientesForm");
  EXPECT_EQ(requests[0].Properties.value("SourceReporte").toInt(), 1);
  EXPECT_EQ(requests[0].Properties.value("ClientesProveedores").toInt(), 0);
  // The supplier code travels in ActivarClientes for this window, and in ActivarProveedores for
  // the one opened by button 12.
  EXPECT_EQ(requests[0].Properties.value("ActivarClientes").toString(), "PR001");
  EXPECT_TRUE(requests[0].Properties.value("InsideModule").toBool());
  Click(12);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].ClassName, "TKelvoSelectReportesComprasForm");
  EXPECT_EQ(requests[1].Properties.value("SourceReporte").toInt(), 3);
  EXPECT_EQ(requests[1].Properties.value("ActivarProveedores").toString(), "PR001");
  Click(13);
  ASSERT_EQ(titles.size(), 17u);
  EXPECT_EQ(titles.back(), Settings().TitProveedores[16]);
  // History: none while a reconversion is simulated.
  Settings().SimulandoBsF = true;
  prompts.clear();
  // While simulating, button 15 gives just the message and the request count stays at 2. With the
  // flag off, the same click adds the third request.
  Click(15);
  EXPECT_EQ(prompts, std::vector<std::string>{"Proceso de simulación activado, operación no disponible."});
  EXPECT_EQ(requests.size(), 2u);
  Settings().SimulandoBsF = false;
  Click(15);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].ClassName, "TKelvoConsultaHistoricoForm");
  EXPECT_EQ(requests[2].Properties.value("OrigenModulo").toInt(), 1);
  EXPECT_NE(screen->ToolButton(16), nullptr);
  SetWindowFactorySpy({});
}

TEST_F(ProveedorFileTest, OpensFromTheMenu) {
  // Registration comes first, so that the menu entry has a window to create.
  RegisterProveedorFile(*modules);
  EXPECT_EQ(TitleOpenedFromMenu<TProveedorFile>("Menu_Proveedores").rfind("Archivo de Proveedores", 0), 0u);
  EXPECT_TRUE(errors.empty()) << errors[0];
}

// The supplier picked in the search while browsing shows on the screen.
TEST_F(ProveedorFileTest, TheSearchShowsTheSupplierPickedByEnterOrDoubleClick) {
  RegisterProveedorFile(*modules);
  for (const bool by_enter : {true, false}) {
    SCOPED_TRACE(by_enter ? "Enter" : "doble clic");
    // The helper returns the fields shown on the screen beside those of the picked row, so one
    // comparison covers both code and name.
    const auto [shown, expected] =
        PickSecondInSearch("Menu_Proveedores", by_enter, "Sproveedor", {"FP_CODIGO", "FP_DESCRIPCION"});
    EXPECT_EQ(shown, expected);
  }
  EXPECT_TRUE(errors.empty()) << errors[0];
}

}  // namespace
