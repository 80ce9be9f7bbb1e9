// The department screen on a copied demo company, offscreen, driven by its
// tool buttons: the structure frozen under products (and put back when
// products arrive during the edit), the structural rules at save, the
// products' statistics summed for display only, the printer kept when not
// chosen again, the delete refused by products, the matrix button and the
// screen opened from the program's menu.
#include "masters/categoria_file.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/shell/window_factory.h"
#include "core/statistics_record.h"
#include "engine/dataset/fields.h"
#include "inventory/editors/select_matriz.h"
#include "masters/master_services.h"
#include "printing/report/printer_catalogue.h"
#include "tests/masters_windows/master_company_fixture.h"

namespace {

using nuxtor::Variant;

// A fixed printer list, so the tests do not depend on the machine they run on. "Oficina" is left
// out of it on purpose: the printer test stores that name to stand for one not installed here.
class TwoPrinters : public TPrinterSource {
 public:
  QStringList Printers() const override { return {"Caja", "Cocina"}; }
  QString DefaultPrinter() const override { return "Caja"; }
};

class CategoriaFileTest : public MasterCompanyTest {
 protected:
  void SetUp() override {
    MasterCompanyTest::SetUp();
    // Put in place before any test calls CreateScreen, so the screen built there finds these two
    // printers. SetShared takes ownership of the catalogue, which in turn owns the source.
    TPrinterCatalogue::SetShared(std::make_unique<TPrinterCatalogue>(std::make_unique<TwoPrinters>()));
  }
  void TearDown() override {
    MasterCompanyTest::TearDown();
    // The catalogue is shared by the whole process; clearing it keeps the two printers from
    // reaching the tests that run afterwards.
    TPrinterCatalogue::SetShared(nullptr);
  }
  void CreateScreen() {
    Create([](TKelvoDataModules& m) { return std::make_unique<TCategoriaFile>(m); });
  }
  TCategoriaFile& Screen() { return As<TCategoriaFile>(); }
  // Finds the screen's control bound to a table field. Entries without a widget or an accessor are
  // skipped, so callers may use both _Source and Access without checking. An unknown field throws,
  // which gtest reports as a failure of the running test.
  TNewControl& Control(const std::string& field) {
    for (TNewControl& entry : screen->ListComponent)
      if (entry.NameCampo == field && entry._Source != nullptr && entry.Access != nullptr) return entry;
    throw std::runtime_error("no control for " + field);
  }
  // Writes the two rows a department consists of: its own in Scategoria and its totals row in
  // SFixed, under type "1" and the same code. The fields not set here keep what Append gives them.
  void AddDepartment(const std::string& code, const std::string& printer = "") {
    nuxtor::TNUXTORTable& departments = Open("Scategoria");
    departments.Append();
    departments.FieldByName("FD_CODIGO")->SetAsString(code);
    departments.FieldByName("FD_DESCRIPCION")->SetAsString("Departamento " + code);
    departments.FieldByName("FD_IMPRESORA")->SetAsString(printer);
    departments.Post();
    nuxtor::TNUXTORTable& fixed = Open("SFixed");
    fixed.Append();
    fixed.FieldByName("FX_TIPO")->SetAsString("1");
    fixed.FieldByName("FX_CODIGO")->SetAsString(code);
    fixed.FieldByName("FX_VISIBLE")->SetAsBoolean(true);
    fixed.Post();
  }
  // Another station adds a product of the department.
  void AddProduct(const std::string& code, const std::string& department) {
    nuxtor::TNUXTORTable& products = Open("Sinventario");
    products.Append();
    products.FieldByName("FI_CODIGO")->SetAsString(code);
    products.FieldByName("FI_DESCRIPCION")->SetAsString("Producto " + code);
    products.FieldByName("FI_CATEGORIA")->SetAsString(department);
    products.Post();
  }
  // Edits the totals row if the key exists and appends it otherwise. Both paths are used:
  // AddDepartment has already made the type "1" row, while products get their type "B" row here.
  void SetStatistics(const std::string& type, const std::string& code, const TStatisticsRecord& record) {
    nuxtor::TNUXTORTable& fixed = Open("SFixed");
    if (fixed.FindKey({Variant(type), Variant(code)})) {
      fixed.Edit();
    } else {
      fixed.Append();
      fixed.FieldByName("FX_TIPO")->SetAsString(type);
      fixed.FieldByName("FX_CODIGO")->SetAsString(code);
    }
    // Kept in a local because begin and end must come from the same string; two calls to ToBlob
    // would give iterators of two different objects.
    const std::string bytes = record.ToBlob();
    fixed.FieldByName("FX_ESTADISTICA")->SetAsBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    fixed.Post();
  }
  // "<ninguno>" stands for a missing row, so a deleted or never saved department can be told from
  // one whose field is empty.
  std::string Department(const std::string& code, const char* field) {
    nuxtor::TNUXTORTable& departments = Open("Scategoria");
    return departments.FindKey({Variant(code)}) ? departments.FieldByName(field)->AsString() : "<ninguno>";
  }
};

TEST_F(CategoriaFileTest, TheStructureIsFrozenUnderProductsEvenThoseAddedDuringTheEdit) {
  AddDepartment("D2");
  CreateScreen();
  TCategoriaFile& window = Screen();
  const char* structural[] = {"FD_CLASIFICACION", "FD_MANEJOINVENTARIO", "FD_DEPOSITOS", "FD_SERIALES"};
  // GEN comes with the demo company and already has products, so its structural fields are
  // disabled from the start while the description stays open.
  Choose("GEN");
  ASSERT_EQ(window.Operacion, 2);
  for (const char* field : structural) EXPECT_FALSE(Control(field).Access->Enabled()) << field;
  EXPECT_TRUE(Control("FD_DESCRIPCION").Access->Enabled());
  // The edit of GEN is ended before another department is chosen.
  bool can_close = true;
  window.CancelarOperacion(200, can_close);
  // D2 has none: editable; a product arrives before the save.
  Choose("D2");
  for (const char* field : structural) EXPECT_TRUE(Control(field).Access->Enabled()) << field;
  // The order matters: the structure is changed while D2 is still empty, and only then does the
  // product arrive, so the conflict can be noticed only at the save.
  Control("FD_MANEJOINVENTARIO").Access->SetItemIndex(1);
  Edit("EditDescripcion")->setText("Ropa");
  AddProduct("P0100", "D2");
  prompts.clear();
  Click(8);
  // The streamed errors[0] is evaluated only when the assertion fails, that is, when the list has
  // an element.
  ASSERT_TRUE(errors.empty()) << errors[0];
  ASSERT_EQ(prompts.size(), 1u);
  // rfind with position 0 tests for a prefix, so the rest of the message is free to change.
  EXPECT_EQ(prompts[0].rfind("Un nuevo item fue incluido durante la edición.", 0), 0u);
  // The save goes through in part: the handling chosen as 1 is back to 0, while the new
  // description is kept.
  EXPECT_EQ(Department("D2", "FD_MANEJOINVENTARIO"), "0");
  EXPECT_EQ(Department("D2", "FD_DESCRIPCION"), "Ropa");
}

TEST_F(CategoriaFileTest, ANewDepartmentFollowsTheRulesAndKeepsItsOwnRows) {
  CreateScreen();
  TCategoriaFile& window = Screen();
  // Fills in a new D5 and tries to save it, leaving the outcome in prompts for the caller. A
  // failing ASSERT inside returns from the lambda only, not from the test.
  auto include = [&](int clasificacion, int manejo, bool depositos, bool seriales, bool vencimiento) {
    Click(5);
    ASSERT_EQ(window.Operacion, 1);
    Edit("EditCodigo")->setText("D5");
    Edit("EditDescripcion")->setText("Servicios técnicos");
    Control("FD_CLASIFICACION").Access->SetItemIndex(clasificacion);
    Control("FD_MANEJOINVENTARIO").Access->SetItemIndex(manejo);
    Control("FD_DEPOSITOS").Access->SetChecked(depositos);
    Control("FD_SERIALES").Access->SetChecked(seriales);
    Control("FD_VENCIMIENTO").Access->SetChecked(vencimiento);
    prompts.clear();
    Click(8);
  };
  bool can_close = true;
  include(2, 1, false, false, false);
  EXPECT_EQ(prompts, std::vector<std::string>{"Los productos compuestos y servicios deben ser manejados por costo promedio."});
  EXPECT_EQ(Department("D5", "FD_CODIGO"), "<ninguno>");
  // A refused save leaves the new record open on the screen, so it is cancelled before the next
  // attempt starts one again.
  window.CancelarOperacion(200, can_close);
  include(0, 0, false, false, true);
  EXPECT_EQ(prompts, std::vector<std::string>{"Los productos que manejan vencimientos son los que se manejan por lote."});
  window.CancelarOperacion(200, can_close);
  // A service with warehouses is saved without them.
  include(1, 0, true, false, false);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_TRUE(prompts.empty()) << prompts[0];
  EXPECT_EQ(Department("D5", "FD_CLASIFICACION"), "1");
  // FindKey has to run first, as it places the table that tables.back() then reads. A missing row
  // would also give false here, but the check above has already required D5 to exist.
  EXPECT_FALSE(Open("Scategoria").FindKey({Variant("D5")}) && tables.back()->FieldByName("FD_DEPOSITOS")->AsBoolean());
  EXPECT_EQ(Department("D5", "FD_INDEXPORCENT"), "-1");  // every value a percentage
  EXPECT_EQ(Department("D5", "FD_IMPRESORA"), "<Ninguna>");
  ASSERT_NE(Fixed("1", "D5"), nullptr);
  // No product: the delete takes the row and its totals.
  Choose("D5");
  // Queues the reply to the delete's confirmation.
  answers = {mrYes};
  Click(7);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Department("D5", "FD_CODIGO"), "<ninguno>");
  EXPECT_EQ(Fixed("1", "D5"), nullptr);
  // A count that cannot be made refuses it.
  AddDepartment("D9");
  Choose("D9");
  // With the products table closed the count fails. The delete must then report one error and
  // leave D9 in place rather than take the failure for zero products.
  modules->InventarioFiles.FI_INVENTARIOS.Close();
  answers = {mrYes};
  Click(7);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(Department("D9", "FD_CODIGO"), "D9");
  errors.clear();
  // Opened again because the next delete must be refused by a real count of GEN's products.
  modules->InventarioFiles.FI_INVENTARIOS.Open();
  // With products it is refused.
  Choose("GEN");
  answers = {mrYes};
  prompts.clear();
  Click(7);
  EXPECT_EQ(prompts.back(), kMessage4);
  EXPECT_EQ(Department("GEN", "FD_CODIGO"), "GEN");
}

TEST_F(CategoriaFileTest, TheProductsStatisticsAreSummedForDisplayOnly) {
  AddDepartment("D3");
  TStatisticsRecord own;
  // The department's own figure: it must not appear in the sum shown, and it must survive the
  // save.
  own.Set(0, 0, 0, 7);
  SetStatistics("1", "D3", own);
  TStatisticsRecord product;
  product.Set(0, 16, 4, 10.5);
  product.Set(1, 3, 12, 2);
  // Column 13 lies outside the 13 columns (0 to 12) handed to the window, so the 99 has no place
  // of its own there.
  product.Set(0, 0, 13, 99);
  // Eleven products, one more than the ten that still run without the progress panel. Ten of them
  // carry totals, so the sums are 10 x 10.5 = 105 and 10 x 2 = 20.
  for (int i = 0; i < 11; ++i) {
    const std::string code = "D3P" + std::to_string(i);
    AddProduct(code, "D3");
    // The last one has no totals row.
    if (i < 10) SetStatistics("B", code, product);
  }
  const std::vector<uint8_t> stored = Fixed("1", "D3")->FieldByName("FX_ESTADISTICA")->AsBytes();
  std::vector<double> shown;
  int calls = 0;
  bool editable = true;
  // Takes the place of the statistics window and keeps what it would have been given.
  MasterServices().estadisticas = [&](QWidget*, TStatisticsRequest& request) {
    ++calls;
    shown = request.values;
    editable = request.editable;
    return true;  // as if the user left the window with OK
  };
  CreateScreen();
  TCategoriaFile& window = Screen();
  Choose("D3");
  Click(14);
  ASSERT_TRUE(errors.empty()) << errors[0];
  ASSERT_EQ(calls, 1);
  EXPECT_FALSE(editable);
  // The values come flat, by year, then row, then column: year 1, row 3, column 12 is (1 * 17 + 3)
  // * 13 + 12 = 272. It is called only after the size of 3 * 17 * 13 = 663 has been asserted.
  auto at = [&](int year, int row, int column) { return shown[static_cast<size_t>((year * 17 + row) * 13 + column)]; };
  ASSERT_EQ(shown.size(), 3u * 17u * 13u);
  EXPECT_EQ(at(0, 16, 4), 105.0);
  EXPECT_EQ(at(1, 3, 12), 20.0);
  // Zero rather than 7: the department's own figure is not added to its products' totals.
  EXPECT_EQ(at(0, 0, 0), 0.0);
  // PanelShown stays true after the count to tell that the panel appeared, although the panel
  // itself is hidden again by then.
  EXPECT_TRUE(window.PanelShown);
  EXPECT_FALSE(window.MainPanelProgress->isVisible());
  // The save keeps the department's own figures byte for byte.
  Edit("EditDescripcion")->setText("Calzado");
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Fixed("1", "D3")->FieldByName("FX_ESTADISTICA")->AsBytes(), stored);
  EXPECT_EQ(Department("D3", "FD_DESCRIPCION"), "Calzado");
  // Ten products: no panel.
  {
    nuxtor::TNUXTORTable& products = Open("Sinventario");
    // Removes the product without totals, which leaves exactly ten.
    ASSERT_TRUE(products.FindKey({Variant("D3P10")}));
    products.Delete();
  }
  Choose("D3");
  Click(14);
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(window.PanelShown);
}

TEST_F(CategoriaFileTest, AStoredPrinterIsKeptUnlessAnotherIsChosen) {
  AddDepartment("D6", "Cocina");
  AddDepartment("D7", "Oficina");
  CreateScreen();
  auto* combo = qobject_cast<QComboBox*>(Control("FD_IMPRESORA")._Source);
  ASSERT_NE(combo, nullptr);
  // The two printers plus "<Ninguna>" in first place.
  ASSERT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->itemText(0), "<Ninguna>");
  EXPECT_EQ(combo->itemText(2), "Cocina");
  Choose("D6");
  EXPECT_EQ(combo->currentIndex(), 2);
  // Moving from 2 to 0 is a real choice, so "<Ninguna>" replaces the stored printer. For D7 below
  // the list already stands at 0 and is not touched, so the same index must leave "Oficina"
  // stored.
  combo->setCurrentIndex(0);
  Click(8);
  EXPECT_EQ(Department("D6", "FD_IMPRESORA"), "<Ninguna>");
  // A printer not installed here shows as the first item and stays stored.
  Choose("D7");
  EXPECT_EQ(combo->currentIndex(), 0);
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Department("D7", "FD_IMPRESORA"), "Oficina");
}

TEST_F(CategoriaFileTest, TheToolButtonsReachTheirWindows) {
  std::vector<TWindowRequest> requests;
  // Records the window requests so that their class and properties can be checked.
  SetWindowFactorySpy([&](const TWindowRequest& request) { requests.push_back(request); });
  AddDepartment("D8");
  CreateScreen();
  Choose("D8");
  Click(9);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].ClassName, "TKelvoInfoInventarioCategoriasForm");
  EXPECT_EQ(requests[0].Properties.value("CodeCategoria").toString(), "D8");
  Click(13);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].ClassName, "TKelvoSelectReportesInvForm");
  EXPECT_EQ(requests[1].Properties.value("SourceReporte").toInt(), 7);
  EXPECT_EQ(requests[1].Properties.value("ActivarCategoria").toString(), "D8");
  Click(15);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].ClassName, "TKelvoSelectReportesCategoriaForm");
  // The matrix: a service may not have one; average cost does not use one.
  Control("FD_CLASIFICACION").Access->SetItemIndex(1);
  prompts.clear();
  Click(12);
  // The two refusals differ only in a capital letter and the final period, so the exact comparison
  // tells which rule answered.
  EXPECT_EQ(prompts, std::vector<std::string>{"Esta configuración no permite manejar matrices."});
  Control("FD_CLASIFICACION").Access->SetItemIndex(0);
  prompts.clear();
  Click(12);
  EXPECT_EQ(prompts, std::vector<std::string>{"Esta configuración no permite manejar Matrices"});
  Control("FD_MANEJOINVENTARIO").Access->SetItemIndex(2);
  // The matrix window is the screen's own: values entered there are saved
  // with the department.
  TSelectMatriz& matrix = *Screen().SelectMatriz;
  // Queued before the click because the click does not return until the matrix window closes; the
  // timer fires inside that window's own event loop, types the values and closes it.
  QTimer::singleShot(0, [&] {
    for (const char* value : {"S", "M", "L"}) {
      matrix.Buscar[0]->setText(value);
      QTest::keyClick(matrix.Buscar[0], Qt::Key_Return);
    }
    // Closing with 0, which is Qt's rejected result, still leaves the typed values in the model,
    // as the checks below show.
    matrix.done(0);
  });
  Click(12);
  // Still three: the matrix window is not requested through the factory.
  EXPECT_EQ(requests.size(), 3u);
  EXPECT_TRUE(matrix.Model()._Modify);
  EXPECT_EQ(matrix.Model().Values(0), (std::vector<std::string>{"S", "M", "L"}));
  Click(8);
  // The number of values is stored beside their text, in which each value ends with CR LF, the
  // last one included.
  EXPECT_EQ(Department("D8", "FD_TALLAS_EJEX"), "3");
  EXPECT_EQ(Department("D8", "FD_DETALLE_EJEX"), std::string("S\r\nM\r\nL\r\n"));
  // The list names the matrix handling by the company's name for it.
  EXPECT_EQ(qobject_cast<QComboBox*>(Control("FD_MANEJOINVENTARIO")._Source)->itemText(2), "Matrices");
  // The spy holds a reference to the local requests, so it is removed before that vector goes
  // away.
  SetWindowFactorySpy({});
  EXPECT_TRUE(errors.empty()) << errors[0];
}

TEST_F(CategoriaFileTest, OpensFromTheMenu) {
  // The registration comes first so that the menu entry can find the screen; only the start of the
  // title is compared.
  RegisterCategoriaFile(*modules);
  EXPECT_EQ(TitleOpenedFromMenu<TCategoriaFile>("Menu_Categorias").rfind("Archivo de Departamentos", 0), 0u);
  EXPECT_TRUE(errors.empty()) << errors[0];
}

}  // namespace
