// The printed list of a batch preliminary, worked by hand and read back
// from the "PDF" printer's file with pdftotext: customers A (116.00, last
// 100.00), B exempt (100.00) and C billed at factor 4.5 (20.00) total
// 116.00 + 100.00 + 90.00 = 306.00; an exempt customer's items at their
// price after discount; a hidden row not printed; an authorised person "0"
// a single-height row, an unknown one a double row with its fallback name.
#include "documents/batch/batch_list_report.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "core/settings.h"
#include "printing/report/printer_catalogue.h"
#include "printing/report/text_measurer.h"
#include "tests/inventory_editors/editors_fixture.h"

namespace {

Currency C(const char* text) { return Currency::Parse(text); }

// Offers no device and no default, so what a test can print to does not depend on the machine it
// runs on. The PDF printer is switched on apart, with SetPdfPrinter.
class NoPrinters : public TPrinterSource {
 public:
  QStringList Printers() const override { return {}; }
  QString DefaultPrinter() const override { return {}; }
};

// Builds one row of the report's main list. Adelantos is not set, so it keeps its default, which
// the first test expects to print as 0.00 in the last column.
TRegFactLote Customer(const char* code, const char* name, int items, const char* amount, const char* last,
                      bool exento, double factor) {
  TRegFactLote row;
  row.Codigo = code;
  row.Descripcion = name;
  row.Items = items;
  row.MontoNeto = C(amount);
  row.UltMonto = C(last);
  row.EsExento = exento;
  row.FactorCambio = factor;
  return row;
}

// Gives each test an item table with four rows and a shared catalogue that prints to PDF. The
// tests then set which customers and which details they want on the report.
class BatchListReportTest : public EditorsTest {
 protected:
  void SetUp() override {
    EditorsTest::SetUp();
    // The expected texts carry two decimals, such as 116.00, so the company's decimals are fixed
    // here and not left to whatever the base set-up chose.
    Settings().DecimalAllowMto = 2;
    Settings().DecimalAllowCtd = 2;
    auto catalogue = std::make_unique<TPrinterCatalogue>(std::make_unique<NoPrinters>());
    catalogue->SetPdfPrinter(true);
    // The shared catalogue is global and takes ownership of this one. It has to be in place before
    // PdfText, which prints through Shared().
    TPrinterCatalogue::SetShared(std::move(catalogue));
    items_ = &Open("SDetalleLote");
    // Person "0" is the case that keeps the item row at a single height; the distance between the
    // first two item rows depends on it.
    Line("A", "P0001", "Servicio mensual", "1", "100", "116", true, "0");
    // Were this hidden row printed, its name would appear in the text and the first test would
    // find four item codes on the page instead of three.
    Line("A", "P0002", "Oculto", "3", "1", "1.16", false, "");
    // The two prices differ so that the choice between them shows: 2 × 50 = 100.00 for an exempt
    // customer, against 2 × 58 = 116.00 at the sale price. Person "7" is the unknown one that
    // needs the double row.
    Line("B", "P0003", "Consumo", "2", "50", "58", true, "7");
    Line("C", "P0001", "Servicio externo", "1", "20", "20", true, "");
  }
  void TearDown() override {
    // The shared catalogue outlives the test, so it is replaced by a new one on which the PDF
    // printer has not been switched on.
    TPrinterCatalogue::SetShared(std::make_unique<TPrinterCatalogue>(std::make_unique<NoPrinters>()));
    EditorsTest::TearDown();
  }
  // Adds one item row. Type, document and line number are the same in each, so the rows differ by
  // customer, code, prices, visibility and person only.
  void Line(const char* customer, const char* code, const char* memo, const char* quantity, const char* price,
            const char* sale, bool visible, const char* person) {
    Add(*items_, [&](nuxtor::TNUXTORTable& l) {
      l.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(11);
      l.FieldByName("FDI_DOCUMENTO")->SetAsString("PENDIENTE");
      l.FieldByName("FDI_LINEA")->SetAsInteger(1);
      l.FieldByName("FDI_CLIENTEPROVEEDOR")->SetAsString(customer);
      l.FieldByName("FDI_CODIGO")->SetAsString(code);
      l.FieldByName("FDI_MEMODETALLE")->SetAsString(memo);
      l.FieldByName("FDI_CANTIDAD")->SetAsCurrency(C(quantity));
      l.FieldByName("FDI_PRECIOCONDESCUENTO")->SetAsCurrency(C(price));
      l.FieldByName("FDI_PRECIODEVENTA")->SetAsCurrency(C(sale));
      l.FieldByName("FDI_VISIBLE")->SetAsBoolean(visible);
      l.FieldByName("FDI_AUTORIZADO")->SetAsString(person);
    });
  }
  // The amounts agree with the visible item rows: A 1 × 116, B 2 × 50, C 1 × 20, with one item
  // each because A's hidden row is not counted. AllTrans, Selected and IncludeDetalle are left for
  // the test to set.
  void Fill(TKelvoReportesVentasLoteForm& report) {
    report.MainList = {Customer("A", "Cliente A", 1, "116", "100", false, 1),
                       Customer("B", "Cliente B", 1, "100", "0", true, 1),
                       Customer("C", "Cliente C", 1, "20", "0", false, 4.5)};
    report.TableItem = items_;
    report.ApplyFactor = true;
    report.FechaTop = "15/03/2024";
    report.LDetalle = "Cargos de marzo";
  }
  // Prints the pages to a file and returns its text. The checks are EXPECT and not ASSERT because
  // an ASSERT can only leave a function that returns void.
  QString PdfText(const PreparedPages& pages) {
    const QString file = TPrinterCatalogue::Shared().PrintPages(pages, TPrinterCatalogue::kPdfPrinter, "Lote");
    EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    QProcess tool;
    // With -layout the columns of a printed row stay on one text line, which the row patterns rely
    // on; "-" sends the text to standard output, where it is read below.
    tool.start("pdftotext", {"-layout", file, "-"});
    // Also false when pdftotext cannot be started, so a machine without the tool fails here and
    // not only in the text checks.
    EXPECT_TRUE(tool.waitForFinished(60000));
    return QString::fromUtf8(tool.readAllStandardOutput());
  }

  // Points at the table opened in SetUp; the report gets the same pointer as its TableItem.
  nuxtor::TNUXTORTable* items_ = nullptr;
  FontTextMeasurer measurer_;
};

TEST_F(BatchListReportTest, EveryCustomerWithItsItemsAndTotalsAtEachFactor) {
  TKelvoReportesVentasLoteForm report(measurer_);
  Fill(report);
  report.AllTrans = true;
  report.IncludeDetalle = true;
  const PreparedPages pages = report.Prepare();
  // The row distances measured at the end hold only when the three customers share a page, and
  // Pages[0] is read there, so the test stops if this fails.
  ASSERT_EQ(pages.PageCount(), 1);
  EXPECT_EQ(report.TotalRecord, 3);
  const QString text = PdfText(pages);
  for (const char* title : {"Preliminar de Facturación", "Fecha Tope : 15/03/2024",
                            "Monto Anterior", "Adelantos", "Cantidad", "Monto Total"})
    EXPECT_TRUE(text.contains(title)) << title << "\n" << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression("Detalle\\s+: Cargos de marzo")));
  // Columns in order: code, name, items, net amount, last amount, advances.
  EXPECT_TRUE(text.contains(QRegularExpression("A\\s+Cliente A\\s+1\\s+116\\.00\\s+100\\.00\\s+0\\.00")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression("P0001\\s+Servicio mensual\\s+1\\s+116\\.00")));
  EXPECT_FALSE(text.contains("Oculto")) << "a hidden row";
  // Exempt: 2 × 50.00, not 2 × 58.00.
  EXPECT_TRUE(text.contains(QRegularExpression("P0003\\s+Consumo\\s+2\\s+100\\.00")));
  EXPECT_TRUE(text.contains("Descripción no Disponible"));
  // C's own row shows 20.00, without its factor; the 4.5 enters only in the grand total, as 90.00.
  EXPECT_TRUE(text.contains(QRegularExpression("C\\s+Cliente C\\s+1\\s+20\\.00")));
  // 116.00 + 100.00 + 20.00 × 4.5; last amounts 100.00.
  EXPECT_TRUE(text.contains(QRegularExpression("Total Registros \\.\\.\\.3\\s+3\\s+306\\.00\\s+100\\.00\\s+0\\.00")))
      << text.toStdString();
  // The item rows: A's person "0" single, B's unknown person double.
  // From one item row to the next: the row, the customer's footer (22), the
  // next customer (20) and its item titles (20).
  std::vector<double> tops;
  // Collects the top edge of each printed item code in page order: A's, B's and C's.
  for (const PageItem& item : pages.Pages[0].Items)
    if (item.Component == "ItemCodigo") tops.push_back(item.Rect.top());
  ASSERT_EQ(tops.size(), 3u);
  // 82 after a single row and 102 after a double one: the extra 20 is the second line of B's item.
  EXPECT_DOUBLE_EQ(tops[1] - tops[0], 20 + 22 + 20 + 20);
  EXPECT_DOUBLE_EQ(tops[2] - tops[1], 40 + 22 + 20 + 20);
}

// Neither AllTrans nor Selected is set, so no customer qualifies although MainList holds three;
// the headings and the total line are still printed.
TEST_F(BatchListReportTest, SelectedItemsWithNoneSelectedPrintOnlyHeadersAndZeroTotals) {
  TKelvoReportesVentasLoteForm report(measurer_);
  Fill(report);
  report.IncludeDetalle = true;
  const QString text = PdfText(report.Prepare());
  EXPECT_EQ(report.TotalRecord, 0);
  EXPECT_TRUE(text.contains("Preliminar de Facturación"));
  EXPECT_FALSE(text.contains("Cliente A"));
  EXPECT_FALSE(text.contains("P0001"));
  EXPECT_TRUE(text.contains(QRegularExpression("Total Registros \\.\\.\\.0\\s+0\\s+0\\.00\\s+0\\.00\\s+0\\.00")))
      << text.toStdString();

  // One selected, no "Detallar Items": its row only, no item group.
  report.Selected = {false, true, false};
  report.IncludeDetalle = false;
  // The same report is prepared a second time. TotalRecord must start again from zero, and
  // Selected goes by position in MainList, so the second flag picks B.
  const PreparedPages pages = report.Prepare();
  EXPECT_EQ(report.TotalRecord, 1);
  EXPECT_EQ(pages.CountOf(0, "DetailItems"), 0);
  EXPECT_EQ(pages.CountOf(0, "GrupoItems"), 0);
  // B alone: one record, one item and 100.00 at factor 1.
  EXPECT_TRUE(PdfText(pages).contains(QRegularExpression("Total Registros \\.\\.\\.1\\s+1\\s+100\\.00")));
}

}  // namespace
