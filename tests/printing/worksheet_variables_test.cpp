// The worksheet lines (adjustment and maximum/minimum sheets) over a
// company's products, cost records and batches: the count difference at
// cost and the header total it builds, the retail part, a reprint, batch
// prices, and a working table without the fields the layout asks for.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "core/cost_record.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "engine/dataset/fields.h"
#include "printing/band_events.h"
#include "printing/company_variables.h"
#include "printing/inventory_line_variables.h"
#include "printing/print_job.h"
#include "printing/report/layout_cache.h"
#include "printing/report/preview_seam.h"
#include "printing/value_binder.h"
#include "printing/worksheet_variables.h"
#include "tests/core/installed_company.h"
#include "tests/printing/print_job_fixture.h"

namespace {

// Fixture for the worksheet lines. SetUp opens the company's tables and builds one job, and the
// helpers write the working table AJUSTE7 and the layout on disk. A test then either runs the
// whole job or points it at an open table and binds single labels.
class WorksheetTest : public InstalledCompanyTest {
 protected:
  // The order matters: the base SetUp comes first, the connections before the tables, and the
  // tables before Product, which searches and edits them. The job is built last because it takes
  // the address of entry_ and the pointer to the modules.
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    Settings().DecimalAllowMto = 2;
    ASSERT_TRUE(sistema().InitConexionesDatos(false));
    sistema().SistemaOpenFiles();
    modules->InventarioFiles.InventarioOpenFiles();
    // The tests save different layouts under one path, and the shared cache outlives each test.
    // Without the clearing, a layout rewritten with the same size and time would be answered from
    // the earlier parse.
    LayoutCache::Shared().Clear();
    InstallBandEvents();
    RegisterCompanyVariables();
    RegisterInventoryLineVariables();
    entry_.FileName = "AJUSTESINV\\Hoja.SPR";
    entry_.DataFile.NCopias = 1;
    job_ = std::make_unique<TPrintJob>(PrintJobOptions{&entry_, true, 0}, modules.get());
    job_->SourceOpePrint = 4;
    job_->FormatNumero = QStringLiteral("%16.2N");
    job_->FormatExistencia = QStringLiteral("%16.2N");
    job_->ActiveFileOperation();
    Product("P0001", 1, 0, "10.00");
    Product("P0002", 1, 0, "2.50");
  }
  // Undoes SetUp in reverse: the job goes before the base class takes down the modules it points
  // to. The preview seam is set through a free function, not on the job, so it has to be removed
  // separately or it would stay for the next test.
  void TearDown() override {
    job_->DeActiveFileOperation();
    job_.reset();
    print_job_test::ResetPrintingGlobals({1, 2, 3, 4, 16, 17, 27, 28, 30, 31, 34, 35});
    SetPreviewSeam(nullptr);
    InstalledCompanyTest::TearDown();
  }

  // The product's units per package and stock handling, and its average cost.
  void Product(const char* code, int capacity, int handling, const char* cost) {
    // The product must already exist in the installed company. A failed ASSERT here leaves only
    // this helper, not the test that called it.
    nuxtor::TNUXTORTable& products = modules->DataModuleTrans.FSOURCE_INV;
    products.SetIndexName("");
    ASSERT_TRUE(products.FindKey({nuxtor::Variant(code)})) << code;
    products.Edit();
    products.FieldByName("FI_CAPACIDAD")->SetAsCurrency(Currency::FromInteger(capacity));
    products.FieldByName("FI_MANEJOINVENTARIO")->SetAsInteger(handling);
    products.Post();
    nuxtor::TNUXTORTable& fixed = sistema().FX_FIXED;
    RegCostos costos;
    costos.CostoPromedioBs = Curr(cost);
    // The price is far from any cost used here, so a label that shows 99.00 can only have read the
    // price.
    costos.Precios[0].SinImpuesto = Curr("99.00");
    const auto image = FixedCostosImage(costos);
    // Edits the cost record when the key (B, code) is there and inserts it otherwise, so a product
    // can be set up in either state without a duplicate key.
    if (fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)})) {
      fixed.Edit();
    } else {
      fixed.Insert();
      fixed.FieldByName("FX_TIPO")->SetAsString("B");
      fixed.FieldByName("FX_CODIGO")->SetAsString(code);
    }
    // The whole cost record is stored as one binary image, so this replaces every cost and price
    // of the product. Those not set above keep the defaults of RegCostos.
    fixed.FieldByName("FX_COSTOS")->SetAsBytes(std::vector<uint8_t>(image.begin(), image.end()));
    fixed.Post();
  }

  std::string TempFolder() const { return ResolvePath(Settings().DATABASEPATH + Settings().TMPPATH); }

  // The working table AJUSTE7 with `rows` (code, theoretical, counted).
  void Sheet(std::initializer_list<std::tuple<const char*, const char*, const char*>> rows) {
    nuxtor::TNUXTORTable work;
    CreateWorksheetTable(work, TempFolder(), "AJUSTE7");
    // Every row gets the minimum 4.75, a figure that no cost calculation in these tests gives, so
    // a label showing it must have read the stored field.
    for (const auto& [code, theoretical, counted] : rows)
      AppendWorksheetRecord(work, {{"FA_CODIGO", QJsonValue(code)},
                                   {"FA_EXISTENCIATEORICA", QJsonValue(theoretical)},
                                   {"FA_EXISTENCIAFISICA", QJsonValue(counted)},
                                   {"FA_EXISTENCIAMINIMA", QJsonValue("4.75")}});
    // Closed here because the job, or the test itself, opens the table again by its name.
    work.Close();
  }

  // A layout: the lines band with variable 6 (`columns` times) and the
  // code, a summary with the header's total.
  void Layout(int columns) {
    LayoutDocument layout;
    const int lines = layout.AddBand(LayoutBand{"Registros", BandType::SubDetail, 4, 16, false, {}, {}});
    // The last number of a label's name is the variable it shows and the number before it is the
    // group. The first part only keeps the names apart.
    const auto add = [&layout](int band, const QString& name, int left) {
      LayoutComponent label;
      label.Name = name;
      label.Left = left;
      label.Width = 120;
      label.Height = 14;
      layout.AddComponent(band, label);
    };
    add(lines, "Label_c_2_0", 0);
    // With two columns this adds Label_d0_2_6 at 130 and Label_d1_2_6 at 260: different names,
    // same variable, so the variable is evaluated twice on each line.
    for (int n = 0; n < columns; ++n) add(lines, QStringLiteral("Label_d%1_2_6").arg(n), 130 + 130 * n);
    const int summary = layout.AddBand(LayoutBand{"Total", BandType::Summary, 0, 16, false, {}, {}});
    add(summary, "Label_t_1_2", 0);
    const QString spr = QString::fromStdString(ResolvePath(Settings().DATABASEPATH + Settings().REPORTCONFIGPATH +
                                                           entry_.FileName));
    QDir().mkpath(QFileInfo(spr).path());
    ASSERT_TRUE(layout.SaveToFile(spr));
  }

  // Runs the job as a preview whose "Imprimir" prints; answers the texts
  // of the lines and the total of each pass.
  std::vector<QStringList> PreviewThenPrint() {
    // Holds one entry per pass. The preview seam stores its texts first and then calls
    // print_again, which prints through PrintSink and adds the second entry, so index 0 is the
    // preview and index 1 the printing.
    std::vector<QStringList> passes;
    SetPreviewSeam([&passes](const PreparedPages& pages, const QString&, bool, std::function<void()> print_again) {
      passes.push_back(pages.TextsOf(0, "Registros") + pages.TextsOf(0, "Total"));
      print_again();
    });
    job_->PrintSink = [&passes](const PreparedPages& pages, const QString&, const QString&, int) {
      passes.push_back(pages.TextsOf(0, "Registros") + pages.TextsOf(0, "Total"));
    };
    job_->FromFileUpdate = true;
    job_->FromFileName = "AJUSTE7";
    job_->BeforePreview = true;
    job_->Run();
    EXPECT_TRUE(job_->OkImpresion) << job_->ErrorPrintMsg.toStdString();
    return passes;
  }

  // Declared before job_ so that it is destroyed after it, since the job was given its address.
  RegLoadFormatos entry_;
  std::unique_ptr<TPrintJob> job_;
};

// Two things could spoil the total: adding once per label would give 30.00 with two columns, and
// carrying the preview's sum into the printing would give 30.00 on the second pass.
TEST_F(WorksheetTest, TheCountDifferenceAtCostMakesTheTotalOncePerLineAndPass) {
  // 10.00 × (7 − 5) = 20.00 and 2.50 × (8 − 10) = −5.00: 15.00.
  Sheet({{"P0001", "5", "7"}, {"P0002", "10", "8"}});
  Layout(2);
  const std::vector<QStringList> passes = PreviewThenPrint();
  ASSERT_EQ(passes.size(), 2u);
  // The preview, then "Imprimir": both passes print the same lines and total.
  for (QStringList pass : passes) {
    // The %16.2N format pads the numbers to 16 characters, so the texts are trimmed before they
    // are compared.
    for (QString& text : pass) text = text.trimmed();
    EXPECT_EQ(pass, (QStringList{"P0001", "20.00", "20.00", "P0002", "-5.00", "-5.00", "15.00"}));
  }
  EXPECT_EQ(job_->FormatEnc.TotalCosto, Curr("15.00"));
}

// Binds single labels without running the job, so the test sets the table and PosItem that a run
// would supply. The steps build on each other: the total reached in one is checked again in the
// next.
TEST_F(WorksheetTest, RetailUnitsReprintsAndBatchPrices) {
  Product("P0003", 12, 0, "12.00");
  // Theoretical and counted packages are both 4, so any cost that appears comes from the retail
  // units alone.
  Sheet({{"P0003", "4", "4"}});
  nuxtor::TNUXTORTable work;
  modules->SistemaFiles.Openfiles(work, "AJUSTE7" + Settings().EXTDATOS, Settings().DATABASEPATH + Settings().TMPPATH,
                                  nullptr, true);
  work.First();
  work.Edit();
  work.FieldByName("FA_EXISTENCIADETALLADA")->SetAsCurrency(Curr("3"));
  work.FieldByName("FA_EXISTENCIAFISICADETALLADA")->SetAsCurrency(Curr("9"));
  work.Post();
  job_->TableAjuste = &work;
  job_->PosItem = 1;
  const auto value = [this](int index) {
    LayoutComponent component;
    component.Name = QStringLiteral("Label_x_2_%1").arg(index);
    // The caption starts with a design text, so a variable that leaves the label alone can be told
    // from one that writes an empty value.
    component.Caption = QStringLiteral("diseño");
    TValueBinder(*job_).Bind(component);
    return component.Caption.trimmed();
  };
  // Without retail units the unchanged units cost nothing.
  EXPECT_EQ(value(6), "0.00");
  // 12.00 / 12 × (9 − 3) = 6.00.
  Settings().ManageDetallado = true;
  // The same record is shown under a new position, so it stands for another line of the sheet.
  job_->PosItem = 2;
  EXPECT_EQ(value(6), "6.00");
  EXPECT_EQ(job_->FormatEnc.TotalCosto, Curr("6.00"));
  // A reprint shows the stored minimum and adds nothing.
  job_->ReimpresionDeAjustes = true;
  job_->PosItem = 3;
  EXPECT_EQ(value(6), "4.75");
  EXPECT_EQ(job_->FormatEnc.TotalCosto, Curr("6.00"));
  EXPECT_EQ(value(22), "diseño");
  EXPECT_EQ(value(23), "99.00");

  // A product kept by batches takes its batch's price at every level.
  nuxtor::TNUXTORTable& lots = modules->InventarioFiles.FL_INVLOTES;
  // Type aside, the batch's code, lot and random number are the ones given to the working record
  // below. They must agree for the line to find its price.
  lots.Insert();
  lots.FieldByName("FL_TIPO")->SetAsInteger(3);
  lots.FieldByName("FL_CODIGO")->SetAsString("P0003");
  lots.FieldByName("FL_LOTE")->SetAsString("L7");
  lots.FieldByName("FL_RANDOM")->SetAsInteger(5);
  lots.FieldByName("FL_PRECIOSINIMPUESTO")->SetAsCurrency(Curr("41.00"));
  lots.FieldByName("FL_MONTOIMPUESTO1")->SetAsCurrency(Curr("6.56"));
  lots.Post();
  work.Edit();
  work.FieldByName("FA_MANEJOINVENTARIO")->SetAsInteger(1);
  work.FieldByName("FA_LOTE")->SetAsString("L7");
  work.FieldByName("FA_LOTERANDOM")->SetAsInteger(5);
  work.Post();
  // The prices were already read for value(23) above. Clearing the flag makes the job load them
  // again, now from the batch.
  job_->CostosHasLoad = false;
  for (int index = 23; index <= 28; ++index) EXPECT_EQ(value(index), "41.00") << index;
  // With the first tax on, variable 34 shows the price with tax: 41.00 + 6.56 = 47.56.
  Settings().Impuesto1 = true;
  EXPECT_EQ(value(34), "47.56");
  // The job only borrows the table, so the pointer is cleared before the local table is closed and
  // destroyed.
  job_->TableAjuste = nullptr;
  work.Close();
}

// The table has a code but none of the quantities that variable 6 needs. The run must end with an
// error naming the field and send no pages to the sink.
TEST_F(WorksheetTest, AFieldMissingFromTheWorkingTableEndsTheJob) {
  {
    // The inner block closes and destroys the table before the job opens it by name.
    nuxtor::TNUXTORTable work;
    work.SetDatabaseName(TempFolder());
    work.SetTableName("AJUSTE7");
    work.NUXTORFieldDefs().Add("FA_CODIGO", nuxtor::ftString, 30);
    work.NUXTORFieldDefs().Add("FA_HASUPDATE", nuxtor::ftBoolean, 0);
    work.IndexDefs().Add("", "FA_CODIGO", {nuxtor::ixPrimary, nuxtor::ixUnique});
    work.CreateTable();
    work.Open();
    work.Append();
    work.FieldByName("FA_CODIGO")->SetAsString("P0001");
    work.FieldByName("FA_HASUPDATE")->SetAsBoolean(true);
    work.Post();
    work.Close();
  }
  Layout(1);
  int printed = 0;
  job_->PrintSink = [&printed](const PreparedPages&, const QString&, const QString&, int) { ++printed; };
  job_->FromFileUpdate = true;
  job_->FromFileName = "AJUSTE7";
  job_->Run();
  EXPECT_FALSE(job_->OkImpresion);
  // Only the common start of the quantity fields' names is checked, so the test does not depend on
  // which of them is read first.
  EXPECT_TRUE(job_->ErrorPrintMsg.contains("FA_EXISTENCIA")) << job_->ErrorPrintMsg.toStdString();
  EXPECT_EQ(printed, 0);
}

}  // namespace
