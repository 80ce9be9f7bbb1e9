// The planning list print on its prepared pages: the columns of the named
// period slots and the page's orientation, each size/colour product
// followed only by its own cells, lines and cells without a quantity left
// out, numbers with decimals only when they have a fraction, and the PDF.
#include "documents/purchases/qz_leer_compras_report_form.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/settings.h"
#include "printing/report/page_painter.h"
#include "printing/report/text_measurer.h"
#include "tests/documents_posting/posting_fixture.h"
#include "tests/printing_report/fake_measurer.h"

namespace {

// The three sales figures are fixed and differ from one another and from the stocks and quantities
// used below, so a 7, 8 or 9 found in the printed band can be traced to its period slot. For a
// cell, origin carries the code of the matrix line it belongs to.
TNodoCompraPtr Nodo(const char* code, const char* name, const char* quantity, const char* stock = "0",
                    const char* origin = "", bool matrix = false) {
  auto n = std::make_shared<TNodoCompra>();
  n->Codigo = code;
  n->Referencia = std::string("REF-") + code;
  n->Nombre = name;
  n->OrigenCode = origin;
  n->CodeMatriz = matrix;
  n->Cantidad = Curr(quantity);
  n->Existencia = Curr(stock);
  n->ArrayVtas = {Curr("7"), Curr("8"), Curr("9")};
  return n;
}

// A demo company: the heading reads its logo.
class PlanningPrintTest : public PostingTest {
 protected:
  void SetUp() override {
    PostingTest::SetUp();
    // With two decimals 12.5 prints as "12.50", while a whole 12 stays "12". Both forms are
    // checked below.
    Settings().DecimalAllowCtd = 2;
  }

  // P0003 has quantity 0, so it is the line that must be left out. P0002 and P0004 are the matrix
  // lines whose cells follow them.
  TListaNodos lines{Nodo("P0001", "Harina", "5", "12.5"), Nodo("P0002", "Camisa", "3", "12", "", true),
                    Nodo("P0003", "Azucar", "0"), Nodo("P0004", "Pantalon", "1", "0", "", true)};
  // The cells are deliberately not grouped: P0004-1 stands between the two cells of P0002. A print
  // that followed this list's order instead of OrigenCode would put it under the wrong product.
  TListaNodos cells{Nodo("P0002-1", "S/Rojo", "2", "0", "P0002"), Nodo("P0004-1", "M/Azul", "1", "0", "P0004"),
                    Nodo("P0002-2", "M/Rojo", "0", "0", "P0002")};

  TqzLeerComprasReportForm Report(const TextMeasurer& measurer, const char* slot2, const char* slot3,
                                  const char* slot1 = "Actual") {
    TqzLeerComprasReportForm report(lines, cells, measurer);
    report.Titulo = "Planificación de compras";
    // Positions 5 to 7 are the period slots. The titles have to be in place before ActiveColumnas,
    // because an empty slot title is what drops that column.
    report.Titulos = {" Código", " Descripción", " O.Compra", " Existencia", " Cantidad", slot1, slot2, slot3};
    report.ActiveColumnas();
    return report;
  }
  // The code column of every line and cell, in print order.
  static QStringList Codes(const PreparedPages& pages) {
    QStringList codes;
    // Reads the first page only, so a caller must know there is a single page; otherwise codes on
    // later pages would be missed.
    for (const PageItem& i : pages.Pages[0].Items)
      if (i.Component == "EditText0" || i.Component == "SubEditText0") codes << i.Text;
    return codes;
  }
};

TEST_F(PlanningPrintTest, LinesCellsAndNumbers) {
  FakeMeasurer measurer;
  TqzLeerComprasReportForm report = Report(measurer, "Enero", "Febrero");
  const PreparedPages pages = report.Prepare();
  ASSERT_EQ(pages.PageCount(), 1);
  EXPECT_TRUE(pages.Pages[0].Landscape);
  // P0003 and P0002-2 are gone because their quantity is 0, and the remaining cells sit directly
  // after their own line.
  EXPECT_EQ(Codes(pages), QStringList({"P0001", "P0002", "P0002-1", "P0004", "P0004-1"}));
  const QStringList string = pages.TextsOf(0, "BandaString");
  EXPECT_TRUE(string.contains("12.50"));
  EXPECT_TRUE(string.contains("12"));
  EXPECT_FALSE(string.contains("Azucar"));  // quantity 0
  for (const char* sales : {"7", "8", "9"}) EXPECT_TRUE(string.contains(sales)) << sales;
  EXPECT_TRUE(pages.TextsOf(0, "BandaTitulo1").contains(" Ventas en Unidades"));
  // The total counts printed product lines, P0001, P0002 and P0004, and not the two cells, which
  // would make it 5.
  EXPECT_EQ(pages.TextsOf(0, "BandaSumario1"), QStringList({"Total Items 3"}));
}

TEST_F(PlanningPrintTest, EmptySlotsDropTheirColumns) {
  FakeMeasurer measurer;
  {
    SCOPED_TRACE("only the current period");
    TqzLeerComprasReportForm report = Report(measurer, "", "");
    const PreparedPages pages = report.Prepare();
    // One sales column fits upright; the three columns of the previous test turned the page.
    EXPECT_FALSE(pages.Pages[0].Landscape);
    const QStringList title = pages.TextsOf(0, "BandaTitulo1");
    EXPECT_TRUE(title.contains(" Ventas"));
    EXPECT_TRUE(title.contains("Actual"));
    EXPECT_FALSE(title.contains("Historico 02"));
    const QStringList string = pages.TextsOf(0, "BandaString");
    EXPECT_TRUE(string.contains("7"));
    // 8 and 9 are the sales of the two unnamed slots, and nothing else in the sample data prints
    // as either.
    EXPECT_FALSE(string.contains("8"));
    EXPECT_FALSE(string.contains("9"));
    // Every item stays inside the portrait page.
    for (const PageItem& i : pages.Pages[0].Items)
      EXPECT_LE(i.Rect.right(), pages.Pages[0].Width) << i.Component.toStdString();
  }
  {
    SCOPED_TRACE("no slot named");
    TqzLeerComprasReportForm report = Report(measurer, "", "", "");
    const PreparedPages pages = report.Prepare();
    const QStringList title = pages.TextsOf(0, "BandaTitulo1");
    EXPECT_FALSE(title.contains(" Ventas"));
    EXPECT_FALSE(title.contains(" Ventas en Unidades"));
    EXPECT_FALSE(pages.TextsOf(0, "BandaString").contains("7"));
    // The blank column takes the first sales column's place.
    const LayoutDocument& layout = report.Layout();
    // The column is moved, not just hidden, so that no gap remains where the sales columns stood.
    EXPECT_EQ(layout.FindComponent("EditText8")->Left, layout.FindComponent("EditText5")->Left);
  }
}

TEST_F(PlanningPrintTest, ThePdfReadsTheTotal) {
  // Real font metrics are used here because these pages are drawn into an actual PDF.
  FontTextMeasurer measurer;
  TqzLeerComprasReportForm report = Report(measurer, "Enero", "");
  const PreparedPages pages = report.Prepare();
  QTemporaryDir dir;
  const QString pdf = dir.filePath("planificacion.pdf");
  ASSERT_TRUE(PagePainter::WritePdf(pages, pdf));
  QProcess tool;
  // The final "-" sends the text to standard output. If pdftotext is not installed,
  // waitForFinished returns false and the test stops at the assert.
  tool.start("pdftotext", {"-layout", pdf, "-"});
  ASSERT_TRUE(tool.waitForFinished(60000));
  const QString text = QString::fromUtf8(tool.readAllStandardOutput());
  EXPECT_TRUE(text.contains("Total Items 3")) << text.toStdString();
  EXPECT_TRUE(text.contains("P0004-1"));
}

}  // namespace
