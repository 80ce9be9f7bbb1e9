// The history view on an installed company: the current period's lines
// first, then a closed period's (its "HIST_" tables and summary in a
// PERIODO_ folder), 20 rows a page; the closed period found by overlap; the
// purchase lines found by their book date; message 9 when nothing matches.
#include "inquiry/history/display_historico_form.h"

#include <filesystem>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "core/pascal_format.h"
#include "engine/dataset/nuxtor_query.h"
#include "engine/dataset/nuxtor_table.h"
#include "tests/inquiry_history/history_fixture.h"

namespace {

using DisplayHistoricoTest = HistoryViewTest;

TEST_F(DisplayHistoricoTest, TheCurrentPeriodFirstThenTheClosedOnePageByPage) {
  AddLines("SDetalleVenta", 30, EncodeDate(2025, 3, 1), 11);
  ClosePeriod2025();
  AddLines("SDetalleVenta", 5, EncodeDate(2026, 2, 1), 11);
  TKelvoDisplayHistoricoForm& view = Open(EncodeDate(2025, 1, 1), EncodeDate(2026, 12, 31));
  ASSERT_TRUE(view.isVisible()) << (prompts.empty() ? "" : prompts[0]);
  ASSERT_EQ(view.RowCount(), 20);  // 5 current + 15 closed
  EXPECT_EQ(view.Row(0).FechaDocumento, EncodeDate(2026, 2, 5));  // newest first
  EXPECT_EQ(view.Row(4).FechaDocumento, EncodeDate(2026, 2, 1));
  EXPECT_EQ(view.Row(5).FechaDocumento, EncodeDate(2025, 3, 30));
  EXPECT_EQ(view.LabelStatus->text(), "1/20");
  EXPECT_EQ(view.Cursor.FileList->size(), 1u);

  view.ListItems->setCurrentRow(19);
  view.B_Siguiente->click();
  EXPECT_EQ(view.RowCount(), 35);
  EXPECT_EQ(view.ListItems->currentRow(), 34);
  EXPECT_EQ(view.LabelStatus->text(), "35/35");
  view.B_Siguiente->click();  // the history is complete
  EXPECT_EQ(view.RowCount(), 35);
  EXPECT_TRUE(prompts.empty());

  // The date column's header toggles the book date.
  ASSERT_GE(view.IndexLibro, 0);
  auto click = [&] {
    const int x = view.TitulosHeader->sectionViewportPosition(view.IndexLibro) + 5;
    QTest::mouseClick(view.TitulosHeader->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
  };
  click();
  EXPECT_EQ(view.TitulosHeader->model()->headerData(view.IndexLibro, Qt::Horizontal).toString(), "F.Libro");
  click();
  EXPECT_EQ(view.TitulosHeader->model()->headerData(view.IndexLibro, Qt::Horizontal).toString(), "Fecha");
  view.B_Imprimir->click();  // the printout is not there yet
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_NE(prompts[0].find("Opción en construcción"), std::string::npos);
}

TEST_F(DisplayHistoricoTest, ARangeInsideALongClosedPeriodListsItsRows) {
  AddLines("SDetalleVenta", 30, EncodeDate(2025, 3, 1), 11);
  ClosePeriod2025();
  TKelvoDisplayHistoricoForm& view = Open(EncodeDate(2025, 3, 10), EncodeDate(2025, 3, 12));
  ASSERT_EQ(view.RowCount(), 3);
  EXPECT_EQ(view.Row(0).FechaDocumento, EncodeDate(2025, 3, 12));
  EXPECT_EQ(view.Row(2).FechaDocumento, EncodeDate(2025, 3, 10));
}

TEST_F(DisplayHistoricoTest, OnlyPurchasesRunOnlyTheirQueryAndFindTheBookDate) {
  // Dated 2025, booked in March 2026.
  AddLines("SDetalleCompra", 1, EncodeDate(2025, 12, 30), 6, 1, EncodeDate(2026, 3, 1));
  AddLines("SDetalleVenta", 2, EncodeDate(2026, 3, 1), 11);
  TKelvoDisplayHistoricoForm& view = Open(EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31), [](auto& f) {
    f.Filter.RFilterVentas = MakeArrayOperaciones({});
    f.Filter.RFilterCompras = MakeArrayOperaciones({6, 7});
  });
  ASSERT_EQ(view.RowCount(), 1);
  EXPECT_EQ(view.Row(0).TipoOperacion, 6);
  EXPECT_EQ(view.Cursor.QueriesOpened, 1);  // no closed period in the range
  EXPECT_FALSE(view.Cursor.Queries[0]->Active());
  EXPECT_FALSE(view.Cursor.Queries[1]->Active());
  EXPECT_NE(view.Cursor.StSql.find("from SDetalleCompra where"), std::string::npos);
}

TEST_F(DisplayHistoricoTest, NoStatusFindsNothingSaysMessageNineAndCloses) {
  AddLines("SDetalleVenta", 3, EncodeDate(2026, 3, 1), 11);
  TKelvoDisplayHistoricoForm& view =
      Open(EncodeDate(2026, 1, 1), EncodeDate(2026, 12, 31),
           [](auto& f) { f.Filter.RFilterStatus = MakeArrayOperaciones({}); });
  EXPECT_NE(view.Cursor.StSql.find("(FDI_STATUS in ((255)))"), std::string::npos);
  EXPECT_EQ(prompts, std::vector<std::string>{"Archivo sin información."});
  EXPECT_FALSE(view.isVisible());
}

// Two invoices of P0001 on the demo company, shown with the company's
// warehouses and products as the lookup tables: both lines listed, named.
TEST_F(DisplayHistoricoTest, TwoInvoicesOfTheDemoCompanyAreListed) {
  AddLines("SDetalleVenta", 2, EncodeDate(2026, 3, 1), 11);
  modules->InventarioFiles.InventarioOpenFiles();
  TTableLookup warehouses(modules->InventarioFiles.FDP_DEPOSITO);
  TTableLookup products(modules->InventarioFiles.FI_INVENTARIOS);
  TKelvoDisplayHistoricoForm& view = Open(EncodeDate(2026, 1, 1), EncodeDate(2026, 12, 31), [&](auto& f) {
    f.setWindowTitle("P0001 Harina de maíz 1 kg");
    f.Rows.SourceDepositoFile = &warehouses;
    f.Rows.SourceInventarioFile = &products;
    f.Rows.SourceProductoFile = &products;
  });
  ASSERT_EQ(view.RowCount(), 2);
  bool numeric = false;
  view.Rows.NodoDisplay = &view.Row(0);
  EXPECT_EQ(view.Rows.GetFieldToPrint(0, numeric), "FAC");
  EXPECT_EQ(view.Rows.GetFieldToPrint(1, numeric), "00000002");
  EXPECT_EQ(view.Rows.GetFieldToPrint(12, numeric), "1");  // a whole quantity without decimals
  EXPECT_TRUE(numeric);
  view.Rows.NodoDisplay = nullptr;
  view.resize(900, 300);
  QApplication::processEvents();
  view.grab().save(KELVO_SCREENSHOT_DIR "/historico.png");
  modules->InventarioFiles.InventarioCloseFiles();
}

// The view takes 90 % of the screen's height as it opens: placed where the
// product screen's history left it (172 pixels down), it still opens with its
// buttons and status line on the screen.
TEST_F(DisplayHistoricoTest, TheViewTakesNineTenthsOfTheScreenAndOpensOnIt) {
  AddLines("SDetalleVenta", 2, EncodeDate(2026, 3, 1), 11);
  TKelvoDisplayHistoricoForm& view =
      Open(EncodeDate(2026, 1, 1), EncodeDate(2026, 12, 31), [](auto& f) { f.move(20, 172); });
  const QRect area = view.screen()->availableGeometry();
  EXPECT_EQ(view.height(), static_cast<int>(area.height() * 0.9));
  EXPECT_TRUE(area.contains(view.frameGeometry()))
      << view.frameGeometry().y() << " + " << view.frameGeometry().height() << " on " << area.height();
  // With KELVO_LAYOUT_SHOTS (a folder), the whole screen as it shows the
  // view, for a person to look at under a real X server.
  if (const QString folder = qEnvironmentVariable("KELVO_LAYOUT_SHOTS"); !folder.isEmpty()) {
    static_cast<void>(QTest::qWaitFor([&view] { return view.height() >= view.minimumHeight(); }, 2000));
    // The screen with the frame the window manager drew, the view's own
    // drawing put in its place (it may not have reached the screen yet).
    QPixmap screen = view.screen()->grabWindow(0);
    QPainter painter(&screen);
    painter.drawPixmap(view.geometry().topLeft() - view.screen()->geometry().topLeft(), view.grab());
    painter.end();
    screen.save(folder + "/historico-pantalla.png");
  }
}

// The second worked example of the query text, run as it is on the engine.
TEST_F(DisplayHistoricoTest, TheCustomerExampleRunsOnTheEngine) {
  THistoryQuery q;
  q.OrigenDisplay = 2;
  q.CodeProducto = "C7";
  q.RFilterUsuario = "3";
  q.RFilterStatus = MakeArrayOperaciones({1, 2});
  q.RFilterCompras = MakeArrayOperaciones({6, 7});
  q.RFilterInventario = MakeArrayOperaciones({2});
  q.RFilterVentas = MakeArrayOperaciones({11});
  q.RFilterVendedor = "V1";
  q.RFilterProveedor = "P9";
  {
    nuxtor::TNUXTORTable t;
    sistema().Openfiles(t, "SDetalleCompra" + Settings().EXTDATOS, Settings().DATABASEPATH + Settings().DATAPATH,
                        &sistema().qzDataBaseI, true);
    for (const char* party : {"C7", "C8"}) {
      t.Append();
      t.FieldByName("FDI_CODIGO")->SetAsString("P9");
      t.FieldByName("FDI_CLIENTEPROVEEDOR")->SetAsString(party);
      t.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(7);
      t.FieldByName("FDI_LINEA")->SetAsInteger(0);
      t.FieldByName("FDI_DOCUMENTO")->SetAsString(party);
      t.FieldByName("FDI_STATUS")->SetAsInteger(2);
      t.FieldByName("FDI_USER")->SetAsInteger(3);
      t.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
      t.FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(EncodeDate(2026, 4, 1));
      t.Post();
    }
  }
  THistoryCursor cursor(sistema());
  cursor.Filter = q;
  cursor.Start();
  cursor.EjecutarQuery(Settings().DATAPATH, "", cursor.Queries, EncodeDate(2026, 1, 1), cursor.LocalDateIni,
                       EncodeDate(2026, 12, 31), cursor.LocalDateFin, false);
  EXPECT_EQ(cursor.StSql, std::string(THistoryQuery::kSelectList) + " from SDetalleCompra " + q.ConstructWhere(1) +
                              " ORDER BY FDI_FECHAOPERACION DESC");
  nuxtor::TNUXTORQuery& purchases = *cursor.Queries[2];
  ASSERT_FALSE(purchases.Eof());
  EXPECT_EQ(purchases.FieldByName("FDI_CLIENTEPROVEEDOR")->AsString(), "C7");
  purchases.Next();
  EXPECT_TRUE(purchases.Eof());
  cursor.Close();
}

}  // namespace
