// The inventory launcher: its block across the modes (display-free), the
// report code, and the window on the demo company: price boxes, the
// no-movement filter, the reference interlock, the product preset and the
// missing printer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>

#include "core/data/data_modules.h"
#include "core/shell/record_chooser.h"
#include "core/shell/document_browser.h"
#include "core/document_kinds.h"
#include "engine/dataset/engine_component.h"
#include "core/path_mapper.h"
#include "core/print_formats.h"
#include "printing/band_events.h"
#include "printing/bar_codes.h"
#include "printing/master_fields.h"
#include "printing/value_binder.h"
#include "printing/print_job.h"
#include "printing/report/text_measurer.h"
#include "printing/variable_registry.h"
#include "reports/filtro_operaciones_form.h"
#include "reports/inventory_labels.h"
#include "reports/inventory_block.h"
#include "reports/reportes_filter_inventario_form.h"
#include "reports/select_reportes_inv_form.h"
#include "tests/core/installed_company.h"
#include "tests/reports/report_fixture.h"

namespace {

using namespace reports_test;
using namespace dll_block;

// One row of the mode table. Launcher and Filter go into the block, and Texts pairs a block offset
// with the text expected there; offsets that are not listed stay unchecked. Operations tells
// whether the fill gets a read-out of operation kinds or an empty optional.
struct TBlockCase {
  const char* Name;
  TInventoryLauncherState Launcher;
  TInventoryFilterState Filter;
  bool Operations;
  std::vector<std::pair<std::size_t, std::string>> Texts;
};

// Builds a launcher state with the captions every case needs. The callback runs last, so a case
// can override these defaults too. "Re&ferencia" keeps its mnemonic ampersand on purpose: the
// cases expect "Referencia " in the block, so the fill has to strip it and end the text with a
// space.
TInventoryLauncherState Mode(int mode, std::function<void(TInventoryLauncherState&)> set = {}) {
  TInventoryLauncherState l;
  l.Mode = mode;
  l.Caption = "Reporte General ";
  l.OrdenReferencia = "Re&ferencia";
  if (set) set(l);
  return l;
}

// The filter names currency 2 but leaves EnabledMoneda off, so each case expects code 0 in the
// block. The same offsets carry different content by mode: Dll_ConfigOferta holds a string of
// option digits in modes 0, 4 and 8 but the closing date in mode 5, and Dll_NameOferta holds a
// date in modes 4 and 5.
TEST(InventoryBlockTest, FieldsAcrossTheModes) {
  TInventoryFilterState filter;
  filter.EnabledMoneda = false;
  filter.HasMonedas = true;
  filter.MonedaCode = 2;
  filter.MonedaName = "Dólares";
  TOperationKindFilterModel administrator;
  // The callback answers every menu lookup alike. No box is touched afterwards, so the strings the
  // mode 7 case expects are the defaults that ReadOut gives straight after Layout.
  administrator.Layout([](const std::string&) { return TLiveMenuItem{"", true}; });
  const std::vector<TBlockCase> cases = {
      {"mode 0 by reference", Mode(0, [](auto& l) { l.Order = 3; }), filter, false,
       {{Dll_TitleCode, "Referencia "}, {Dll_FiltroOrden, "FI_KEYREFERENCIA"}, {Dll_FilterMoneda, ""},
        {Dll_ConfigOferta, "1110020000000000000"}}},
      {"mode 2 takes the profit type", Mode(2, [](auto& l) { l.TipoCalculoUtilidad = 1; }), filter, false,
       {{Dll_Field0, "1"}, {Dll_TitleCode, "Código "}}},
      {"mode 4 writes its twelve options", Mode(4, [](auto& l) { l.Todos = true, l.VentasDia = "01/03/2024"; }), filter,
       false, {{Dll_ConfigOferta, "100000020000"}, {Dll_NameOferta, "01/03/2024"}}},
      {"mode 5 fiscal", Mode(5, [](auto& l) {
         l.CheckFiscal = true, l.Formato = 1;
         // The line break in the caption must not reach the block, while the space before it
         // stays: "impuesto \nsobre" is expected as "impuesto sobre".
         l.TituloFiscal = "Movimiento de Unidades según el artículo 177 ley de impuesto \nsobre la renta";
         l.FechaDesde = "01/03/2024", l.FechaHasta = "31/03/2024";
       }),
       filter, false,
       {{Dll_TitleReport, "Movimiento de Unidades según el artículo 177 ley de impuesto sobre la renta"},
        {Dll_NameOferta, "01/03/2024"}, {Dll_ConfigOferta, "31/03/2024"}, {Dll_PreciosIncluidos, "02000"}}},
      {"mode 7 with the defaults", Mode(7), filter, true,
       {{Dll_Operaciones, "111101110011100"}, {Dll_StatusOperaciones, "0010"}, {Dll_TitleField6, "Referencia "},
        {Dll_NameCriterio, "Referencia "}}},
      {"mode 8 negative", Mode(8, [](auto& l) { l.PanelFiltro = 2, l.Directorios = "Mes01"; }), filter, false,
       {{Dll_TitleField5, "2"}, {Dll_Field0, "Mes01"}, {Dll_ConfigOferta, "1110020000000000000"}}},
  };
  for (const TBlockCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new zeroed buffer for each case, so an offset the fill leaves alone can't show text from
    // the case before. TReportBlock writes through to these bytes and doesn't own them; they must
    // outlive it.
    std::vector<uint8_t> bytes(kSize, 0);
    TReportBlock block(bytes);
    std::optional<TOperationKindReadOut> ops;
    if (c.Operations) ops = administrator.ReadOut();
    FillInventoryBlock(block, c.Launcher, c.Filter, ops);
    for (const auto& [offset, text] : c.Texts) EXPECT_EQ(block.Text(offset), text) << offset;
    EXPECT_EQ(block.Integer(Dll_FilterCodeMoneda), 0);
  }
}

// Code 21 needs three things together: mode 5, the fiscal tick and Formato 1. Formato stays 1
// throughout, so the fall back to 5 comes from the tick alone and the 2 from the mode alone.
TEST(InventoryBlockTest, TheFiscalFormatChoosesTheCode) {
  TInventoryLauncherState l = Mode(5);
  l.CheckFiscal = true;
  l.Formato = 1;
  EXPECT_EQ(InventoryReportCode(l), 21);
  l.CheckFiscal = false;
  EXPECT_EQ(InventoryReportCode(l), 5);
  l.Mode = 2;
  l.CheckFiscal = true;  // only mode 5 has the fiscal format
  EXPECT_EQ(InventoryReportCode(l), 2);
}

// Of the six names, the empty ones and the single space give no box, which leaves "Detal" and
// "Mayor". A tax name adds a box after the prices, and a date of 31/12/2007 adds "Incluir Bs.F."
// at the end: 2 + 1 + 1 = 4. Either of the two last flags alone takes that last box away again, so
// the count is 2 instead of 3.
TEST(InventoryBlockTest, PriceBoxesFollowTheNamesTaxesAndDate) {
  const std::array<std::string, 6> names = {"Detal", "Mayor", "", " ", "", ""};
  const auto boxes = InventoryPriceBoxes(names, "", "", EncodeDate(2024, 4, 15), false, false);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Caption, "Detal");
  EXPECT_TRUE(PriceBoxesWide(boxes.size()));
  const auto old = InventoryPriceBoxes(names, "I.V.A.", "", EncodeDate(2007, 12, 31), false, false);
  ASSERT_EQ(old.size(), 4u);
  EXPECT_EQ(old[2].Caption, "I.V.A. Incluido");
  EXPECT_EQ(old[3].Caption, "Incluir Bs.F.");
  EXPECT_EQ(InventoryPriceBoxes(names, "", "", EncodeDate(2007, 12, 31), true, false).size(), 2u);
  EXPECT_EQ(InventoryPriceBoxes(names, "", "", EncodeDate(2007, 12, 31), false, true).size(), 2u);
}

class InventoryLauncherTest : public ReportFixture {
 protected:
  // The company has to be in place before the data modules are built on it. Its name is particular
  // to this fixture, so rows written by other fixtures don't show up here.
  InventoryLauncherTest() {
    UseSharedCompany("demo-inventory-launcher", [](const std::string& to) { InstallCompany(to, true); });
    modules = std::make_unique<TKelvoDataModules>(terminator);
  }
  // The launcher was built on *modules, so it goes first and the modules after it. The default
  // components and the record chooser are shared by the whole process; they are put back here so
  // that the next test starts without them.
  ~InventoryLauncherTest() override {
    launcher.reset();
    modules.reset();
    nuxtor::FreeDefaultComponents();
    SetRecordChooser(nullptr);
  }
  // The preset runs between construction and show(), so whatever the window reads when it appears
  // already sees it; the product preset test depends on this. processEvents() then handles the
  // events that showing has posted, before a test looks at the widgets.
  void Open(int mode, std::function<void(TKelvoSelectReportesInvForm&)> preset = {}) {
    launcher = std::make_unique<TKelvoSelectReportesInvForm>(*modules, mode);
    if (preset) preset(*launcher);
    launcher->show();
    QApplication::processEvents();
  }
  // Returns the price boxes in CheckPrecio's order. isHidden() asks whether the box itself was
  // hidden, so the answer doesn't depend on its parents being on screen.
  std::vector<QCheckBox*> ShownPrices() const {
    std::vector<QCheckBox*> shown;
    for (QCheckBox* box : launcher->CheckPrecio)
      if (!box->isHidden()) shown.push_back(box);
    return shown;
  }

  // Declared before the modules built with it, so it is destroyed after them, since members go in
  // reverse order of declaration.
  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
  std::unique_ptr<TKelvoSelectReportesInvForm> launcher;
};

// The settings are written before Open. The stored names end in " :", which the box captions must
// lose. With two boxes each takes the wide size, 95 % of the group's minimum width in integer
// arithmetic: a minimum of 200 gives 190.
TEST_F(InventoryLauncherTest, ModeTwoShowsTwoWidePriceBoxes) {
  TKelvoSettings& s = Settings();
  s.PreciosInv = {"Detal :", "Mayor :", "", "", "", ""};
  s.Impuesto1 = false;
  s.Impuesto2 = false;
  s.FechaSistema = "15/04/2024";
  Open(2);
  const std::vector<QCheckBox*> shown = ShownPrices();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]->text(), "Detal");
  for (QCheckBox* box : shown) EXPECT_EQ(box->width(), launcher->GroupPrecios->minimumWidth() * 95 / 100);
  EXPECT_EQ(launcher->windowTitle(), "Lista de Precios ");
}

// Of the three choices just the second one hides the periods button, and going back to the first
// shows it again. The third is then followed into the block: its index 2 travels through State()
// and the fill to Dll_TitleField5, the value mode 8 writes for negative stock.
TEST_F(InventoryLauncherTest, ModeEightHidesThePeriodsButtonWithTheSecondItem) {
  Open(8);
  EXPECT_TRUE(launcher->B_Periodos->isVisible());
  launcher->Filtro[1]->setChecked(true);
  EXPECT_FALSE(launcher->B_Periodos->isVisible());
  launcher->Filtro[0]->setChecked(true);
  EXPECT_TRUE(launcher->B_Periodos->isVisible());
  launcher->Filtro[2]->setChecked(true);
  std::vector<uint8_t> bytes(kSize, 0);
  TReportBlock block(bytes);
  FillInventoryBlock(block, launcher->State(), launcher->Filter()->State(), std::nullopt);
  EXPECT_EQ(block.Text(Dll_TitleField5), "2");
}

TEST_F(InventoryLauncherTest, ReferenceOrderUnticksAndDisablesIncluirReferencia) {
  Open(0);
  launcher->CheckReferencia->setChecked(true);
  launcher->Orden_Referencia->setChecked(true);
  EXPECT_FALSE(launcher->CheckReferencia->isChecked());
  EXPECT_FALSE(launcher->CheckReferencia->isEnabled());
  launcher->Orden_Nombre->setChecked(true);
  // Leaving the reference order gives the box back enabled but unticked: the tick that was removed
  // isn't remembered.
  EXPECT_TRUE(launcher->CheckReferencia->isEnabled());
  EXPECT_FALSE(launcher->CheckReferencia->isChecked());
}

TEST_F(InventoryLauncherTest, TheProductPresetLocksRangeOrderAndStatus) {
  // Both values must be set before the window is shown, which is why they go through the preset of
  // Open. One product then fills both ends of the range, and the range, order and status controls
  // lock so that the choice can't be widened.
  Open(7, [](TKelvoSelectReportesInvForm& l) {
    l.setProperty("ActivarProducto", QStringLiteral("P0001"));
    l.InsideModule = true;
  });
  EXPECT_EQ(launcher->EditDesde->text(), "P0001");
  EXPECT_EQ(launcher->EditHasta->text(), "P0001");
  EXPECT_FALSE(launcher->EditDesde->isEnabled());
  EXPECT_FALSE(launcher->EditHasta->isEnabled());
  EXPECT_FALSE(launcher->GroupBoxOrder->isEnabled());
  EXPECT_FALSE(launcher->GroupBoxActivos->isEnabled());
  for (QCheckBox* box : launcher->T) EXPECT_TRUE(box->isChecked());
  ASSERT_NE(launcher->Operaciones(), nullptr);
  EXPECT_TRUE(launcher->Filter()->B_Avanzado025->isEnabled());
  EXPECT_EQ(launcher->GetSourceReporte(), 7);
}

TEST_F(InventoryLauncherTest, NoPrinterStopsPreviewWithMessage93) {
  // The shared catalogue is replaced by one without printers before the window opens, so the
  // launcher finds none whenever it asks.
  TPrinterCatalogue::SetShared(std::make_unique<TPrinterCatalogue>(std::make_unique<TFakePrinters>(QStringList{})));
  Open(0);
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  // An assertion that stops the test, because back() on an empty list is undefined.
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "No existe impresora instalada para elaborar la tarea");
  EXPECT_TRUE(previews.empty());
}

}  // namespace

namespace {

using reports_test::ReportFixture;

// With Hasta still empty, "P0003" is an open range and not one product, so the serial is dropped.
// Quantity 0 must pass through as 0, because it asks for the stock and not for nothing.
TEST(InventoryLabelsTest, TheSnapshotTheEngineGets) {
  TLabelLauncherState s;
  s.Order = 1;
  s.Desde = "P0003";
  s.Cantidad = 0;
  s.Serial = "S-1";  // not a single product: dropped
  InventoryFilterOptions filter;
  filter.Edit_Categorias = "GEN";
  ProductLabelOptions o = BuildProductLabelOptions(s, filter);
  EXPECT_EQ(o.NIndexP, 2);
  EXPECT_EQ(o.Cantidad, 0);
  EXPECT_EQ(o.EditDesde, "P0003");
  EXPECT_EQ(o.EditHasta, "");
  EXPECT_EQ(o.EditSeriales, "");
  EXPECT_EQ(o.Filter.Edit_Categorias, "GEN");
  // Both ends now name the same product, so the serial is kept. The quantity rounds to the nearest
  // unit instead of being cut: 2.6 becomes 3.
  s.Hasta = "P0003";
  s.Cantidad = 2.6;
  o = BuildProductLabelOptions(s, filter);
  EXPECT_EQ(o.EditSeriales, "S-1");
  EXPECT_EQ(o.Cantidad, 3);
  EXPECT_STREQ(LabelIndexName(LabelIndexOf(3)), "FI_KEYREFERENCIA");
  // Two equal ends aren't enough: they must also name a product.
  EXPECT_FALSE(LabelSerialEnabled("", ""));
  EXPECT_FALSE(LabelSerialEnabled("P0001", "P0002"));
}

TEST(InventoryLabelsTest, TheGuardPutsTheFormatBackAlsoAfterAFailure) {
  RegLoadFormatos entry;
  entry.DataFile.SalidaADisco = false;
  try {
    // The guard lives inside the try block, so unwinding destroys it before the handler runs. Its
    // constructor turns SalidaADisco on and its destructor puts the old value back, which the
    // check after the handler relies on.
    const TLabelPrintGuard guard(nullptr, entry, 1, "P0001", "", true);
    EXPECT_TRUE(entry.DataFile.SalidaADisco);
    throw std::runtime_error("Falla inyectada");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(entry.DataFile.SalidaADisco);
}

TEST_F(InventoryLauncherTest, LabelsWithoutAFormatSayWhyAndMakeNoJob) {
  Open(9);
  bool job = false;
  launcher->OnLabelJob = [&job](TPrintJob&, int) { job = true; };
  // Messages from opening the window are dropped here, so the single message counted below comes
  // from the click.
  messages.clear();
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  EXPECT_FALSE(job);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "No existen formatos de Etiquetas configurados.");
  // The export list has no "Texto - Solo Datos"; the serial waits for one product.
  EXPECT_EQ(launcher->AsciiSel->findText(QStringLiteral("Texto - Solo Datos")), -1);
  // The serial follows the range as it is edited: the same code at both ends allows it, and
  // changing Hasta to another product clears the text and disables the box. The check in between
  // also accepts a box that the window doesn't show.
  launcher->EditDesde->setText("P0001");
  launcher->EditHasta->setText("P0001");
  EXPECT_TRUE(launcher->EditSeriales->isEnabled() || !launcher->EditSeriales->isVisibleTo(launcher.get()));
  launcher->EditSeriales->setText("S-1");
  launcher->EditHasta->setText("P0002");
  EXPECT_EQ(launcher->EditSeriales->text(), "");
  EXPECT_FALSE(launcher->EditSeriales->isEnabled());
}

}  // namespace

namespace {

// Adds what a real label run needs to the launcher fixture: a format file with its configuration,
// and the print hooks. The tests then print through the launcher's own button and compare the
// product codes found on the pages.
class InventoryLabelPrintTest : public InventoryLauncherTest {
 protected:
  InventoryLabelPrintTest() {
    // The shipped label format, installed as the company's one kind-21 format.
    const TKelvoSettings& s = Settings();
    // The format file and its configuration share this stem and differ by extension alone, so both
    // must be built from it to be found as one format.
    const std::string stored = s.DATABASEPATH + s.REPORTCONFIGPATH + "ETIQUETASINV\\Etiquetas";
    const QString target = QString::fromStdString(ResolvePath(stored + s.EXTPRINT));
    QDir().mkpath(QFileInfo(target).path());
    // QFile::copy doesn't overwrite and fails when the folder is missing. The company folder is
    // shared by tests, so an earlier copy may be there: hence mkpath and remove first.
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(QStringLiteral(KELVO_SHIPPED_FORMATS "/ETIQUETASINV/Etiquetas.SPR"), target));
    RegConfigPrint config;
    config.NameReport = "Etiquetas de productos";
    config.NCopias = 1;
    config.EstaActivo = true;
    config.NEtiquetasLinea = 3;
    config.TipoCodigoBarra = 1;
    config.AlwaysMonedaNacional = true;
    WriteConfigPrint(stored + s.PRINTCFG, config);
    InstallBandEvents();
    InstallBarCodes();
    RegisterMasterFields();
    RegisterLabelVariables();
  }
  // Undoes the registrations of the constructor, which are process-wide. This body runs before the
  // base destructor, so the window is still alive at this point.
  ~InventoryLabelPrintTest() override {
    TVariableRegistry::Shared().Unregister(21);
    TVariableRegistry::Shared().Unregister(22);
    TVariableRegistry::Shared().RegisterFieldValues(nullptr);
    SetBarCodeRoutine(nullptr);
    SetBandBinder(nullptr);
  }
  // Runs the label job the launcher makes; the codes printed, in order.
  std::vector<std::string> Print() {
    std::vector<std::string> codes;
    // The handler refers to this call's local vector. Each call of Print installs a new handler
    // before clicking, so a second Print in the same test doesn't write into the first one's list.
    launcher->OnLabelJob = [&codes](TPrintJob& job, int output) {
      EXPECT_EQ(output, 0);
      EXPECT_TRUE(job.BeforePreview);
      job.BeforePreview = false;  // the pages come to the sink instead of the preview
      const FontTextMeasurer measurer;
      // The job keeps just a pointer to the measurer, which is enough because Run() ends within
      // this scope. The file operation is opened before Run() and closed after it.
      job.Measurer = &measurer;
      job.ActiveFileOperation();
      PreparedPages pages;
      // Copies the pages out, since the sink gets them by reference; they are searched after Run()
      // has returned.
      job.PrintSink = [&pages](const PreparedPages& prepared, const QString&, const QString&, int) { pages = prepared; };
      job.Run();
      job.DeActiveFileOperation();
      for (const PreparedPage& page : pages.Pages)
        for (const PageItem& item : page.Items)
          if (item.ItemKind == PageItem::Kind::Text && item.Text.startsWith("P000"))
            codes.push_back(item.Text.trimmed().toStdString());
      // A failed job adds its message as one more entry, so the comparison in the test fails and
      // shows the reason.
      if (!job.OkImpresion) codes.push_back("error: " + job.ErrorPrintMsg.toStdString());
    };
    QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
    return codes;
  }
};

TEST_F(InventoryLabelPrintTest, QuantityZeroPrintsTheStock) {
  Open(9);
  launcher->EditDesde->setText("P0004");
  launcher->EditHasta->setText("P0004");
  // Quantity 0 stands for "as many as there are": the stock for a product range, the units of the
  // line for a purchase document. Any other value is the number of labels per product or line.
  launcher->Edit_DiasCantidad->setValue(0);
  EXPECT_EQ(Print(), std::vector<std::string>(30, "P0004"));  // its 30 units
}

// Labels by purchase document: the document's lines P0001 × 4 and P0003 × 2.
TEST_F(InventoryLabelPrintTest, ADocumentChosenPrintsItsLinesAndGivesWayToTheRange) {
  modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
  nuxtor::TNUXTORTable& lines = modules->DataModuleTrans.FTI_ITEMSCOMP;
  int line = 0;
  for (const auto& [product, units] : {std::pair{"P0001", 4}, std::pair{"P0003", 2}}) {
    lines.Append();
    lines.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(_Compras);
    lines.FieldByName("FDI_CODIGO")->SetAsString(product);
    lines.FieldByName("FDI_LINEA")->SetAsInteger(++line);
    // The document code and the number 77 are repeated in the chosen operation further down; the
    // two lines are found through them.
    lines.FieldByName("FDI_DOCUMENTO")->SetAsString("C-77");
    lines.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(77);
    lines.FieldByName("FDI_CANTIDAD")->SetAsFloat(units);
    lines.FieldByName("FDI_FACTORCAMBIO")->SetAsCurrency(Currency::FromInteger(1));
    lines.Post();
  }
  std::optional<RegUnicoOperacion> answer;
  std::vector<int> asked;
  SetPurchaseDocumentBrowser([&](QWidget*, const TPurchaseBrowserRequest& request) {
    asked.push_back(request.ActualOperacion);
    return TDocumentBrowserResult{answer, {}};
  });
  Open(9);
  // Order and range are set to something else first, so that the checks after the click show the
  // document replacing them: order by code and locked, both ends emptied, quantity 0.
  launcher->Orden_Nombre->setChecked(true);
  launcher->EditDesde->setText("P0002");
  launcher->EditHasta->setText("P0004");
  RegUnicoOperacion chosen;
  chosen.U_Code = "C-77";
  chosen.NAutoInc = 77;
  answer = chosen;
  QTest::mouseClick(launcher->B_Documento, Qt::LeftButton);
  EXPECT_EQ(asked, std::vector<int>{_Compras});
  EXPECT_EQ(launcher->EditDocumento->text(), "C-77");
  EXPECT_EQ(launcher->Edit_DiasCantidad->value(), 0);
  EXPECT_TRUE(launcher->Orden_Codigo->isChecked());
  EXPECT_FALSE(launcher->GroupBoxOrder->isEnabled());
  EXPECT_EQ(launcher->EditDesde->text(), "");
  EXPECT_EQ(launcher->EditHasta->text(), "");
  EXPECT_EQ(Print(), (std::vector<std::string>{"P0001", "P0001", "P0001", "P0001", "P0003", "P0003"}));
  launcher->Edit_DiasCantidad->setValue(1);
  EXPECT_EQ(Print(), (std::vector<std::string>{"P0001", "P0003"}));
  // Nothing chosen the next time: no document, the order back.
  answer.reset();
  QTest::mouseClick(launcher->B_Documento, Qt::LeftButton);
  EXPECT_EQ(launcher->EditDocumento->text(), "");
  EXPECT_TRUE(launcher->GroupBoxOrder->isEnabled());
  // The browser hook outlives this test while its lambda refers to local variables, so it must be
  // removed before they go.
  SetPurchaseDocumentBrowser(nullptr);
}

TEST_F(InventoryLabelPrintTest, DesdeAlonePrintsToTheEndAndTheStoredFormatStays) {
  Open(9);
  ASSERT_EQ(launcher->EditFormatos->count(), 1);
  EXPECT_EQ(launcher->EditFormatos->currentText(), "Etiquetas de productos");
  // Hasta stays empty, which leaves the range open at its end: the products from P0003 on, one
  // label each.
  launcher->EditDesde->setText("P0003");
  const std::vector<std::string> codes = Print();
  EXPECT_THAT(codes, ::testing::ElementsAre("P0003", "P0004", "P0005"));
  EXPECT_TRUE(messages.empty()) << messages[0];
  // Printing to the screen may change the format's disk flag while it runs; the entry in the list
  // must come back as it was loaded.
  EXPECT_FALSE(launcher->ListaFormatos[0]->DataFile.SalidaADisco);
  EXPECT_EQ(modules->DataModuleTrans.FSOURCE_INV.IndexName(), "");
}

}  // namespace

namespace {

// Three rows hold two different names, so the list shows each name once and in order: "Abril",
// then "Marzo". A reading that is stopped leaves HasRead false and the list hidden, so the next
// click reads again from the start.
TEST_F(InventoryLauncherTest, OfferNamesLoadOnceAndAStoppedReadingLoadsNothing) {
  {
    modules->InventarioFiles.InventarioOpenFiles();
    nuxtor::TNUXTORTable& offers = modules->InventarioFiles.FII_OFERTAS;
    for (const char* name : {"Marzo", "Abril", "Marzo"}) {
      offers.Append();
      offers.FieldByName("FO_PRODUCTO")->SetAsString("P0001");
      offers.FieldByName("FO_DESCRIPCION")->SetAsString(name);
      offers.FieldByName("FO_STATUS")->SetAsBoolean(true);
      offers.FieldByName("FO_VISIBLE")->SetAsBoolean(true);
      offers.Post();
    }
  }
  // Opened after the rows are written, because the offers button is expected to be enabled with
  // offers in the table.
  Open(3);
  ASSERT_TRUE(launcher->B_Ofertas->isEnabled());
  launcher->KeepReading = [] { return false; };  // the user stops it
  launcher->B_OfertasClick();
  EXPECT_FALSE(launcher->HasRead);
  EXPECT_FALSE(launcher->LComboOfertas->isVisibleTo(launcher.get()));
  launcher->KeepReading = [] { return true; };
  launcher->B_OfertasClick();
  EXPECT_TRUE(launcher->HasRead);
  ASSERT_EQ(launcher->LComboOfertas->count(), 2);
  EXPECT_EQ(launcher->LComboOfertas->itemText(0), "Abril");
  EXPECT_TRUE(launcher->LComboOfertas->isVisibleTo(launcher.get()));
  EXPECT_EQ(launcher->State().Oferta, "Abril");
}

TEST_F(InventoryLauncherTest, NoOfferNamesSayNoInformationAndDisableTheButton) {
  modules->InventarioFiles.InventarioOpenFiles();
  Open(3);
  // The window opened on an empty table, so the test enables the button itself and adds the row
  // afterwards. The inactive offer yields no name, and the click ends with the message and a
  // disabled button.
  launcher->B_Ofertas->setEnabled(true);  // the table has rows, none active
  {
    nuxtor::TNUXTORTable& offers = modules->InventarioFiles.FII_OFERTAS;
    offers.Append();
    offers.FieldByName("FO_PRODUCTO")->SetAsString("P0001");
    offers.FieldByName("FO_DESCRIPCION")->SetAsString("Vencida");
    offers.FieldByName("FO_STATUS")->SetAsBoolean(false);
    offers.FieldByName("FO_VISIBLE")->SetAsBoolean(true);
    offers.Post();
  }
  messages.clear();
  launcher->B_OfertasClick();
  EXPECT_EQ(messages, std::vector<std::string>{"Archivo sin información."});
  EXPECT_FALSE(launcher->B_Ofertas->isEnabled());
  EXPECT_FALSE(launcher->HasRead);
}

}  // namespace
