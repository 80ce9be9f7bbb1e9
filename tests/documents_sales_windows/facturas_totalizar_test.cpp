// The first invoice end to end: "&Facturas" opened from the main window on
// a copy of the demo company, two products sold, "Totalizar" by its keys,
// paid in cash in "Forma de Pago", accepted, posted and printed; what the
// posting wrote read back from the company's tables, worked out by hand.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include "core/path_mapper.h"
#include "documents/framework/print_form.h"
#include "documents/payments/kelvo_monto_cancelado_form.h"
#include "documents/sales/kelvo_total_ventas_form.h"
#include "printing/band_events.h"
#include "printing/company_variables.h"
#include "printing/print_job.h"
#include "printing/report/layout_cache.h"
#include "printing/report/printer_catalogue.h"
#include "printing/sales_variables.h"
#include "printing/shipped_formats.h"
#include "printing/variable_registry.h"
#include "tests/documents_sales_windows/facturas_fixture.h"
#include "tests/printing/print_job_fixture.h"

namespace {

// Runs `act` on the modal window `T` once it is shown.
template <typename T>
void WhenModal(std::function<void(T&)> act) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
    if (window == nullptr || !window->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    // A look-up's list of the window below may still hold the activation
    // the offscreen platform gave it.
    QApplication::setActiveWindow(window);
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    act(*window);
  });
  timer->start();
}

class NoPrinters : public TPrinterSource {
 public:
  QStringList Printers() const override { return {}; }
  QString DefaultPrinter() const override { return {}; }
};

// The print form of these tests: the print job runs on the format as the
// program's print window runs it, and its prepared pages are kept.
class TRecordingPrintForm : public IPrintForm {
 public:
  TRecordingPrintForm(const RegLoadFormatos& format, std::vector<PreparedPages>& pages)
      : entry_(format), pages_(pages) {}
  bool OkCondicionales(const std::string&, int32_t&) override { return true; }
  void ShowModal() override {
    TPrintJob job(PrintJobOptions{&entry_, true, 0}, nullptr);
    job.SourceOpePrint = SourceOpePrint;
    job.FormatEnc = FormatEnc;
    job.ArrayItems = &ArrayItems;
    job.BeforePreview = BeforePreview;
    job.PrintSink = [this](const PreparedPages& pages, const QString&, const QString&, int) {
      pages_.push_back(pages);
    };
    job.Run();
    TotalPaginas = job.TotalPaginas;
    OkImpresion = job.OkImpresion;
    ErrorPrintMsg = job.ErrorPrintMsg.toStdString();
  }

 private:
  RegLoadFormatos entry_;
  std::vector<PreparedPages>& pages_;
};

// One row of a table of the company's data folder, by a field's value.
struct TRow {
  std::map<std::string, std::string> Text;
  std::map<std::string, Currency> Amount;
  std::string S(const std::string& f) const { return Text.at(f); }
  Currency C(const std::string& f) const { return Amount.at(f); }
};

class FacturasTotalizarTest : public FacturasTest {
 protected:
  void SetUp() override {
    FacturasTest::SetUp();
    SetCounter("NO_FACTURA", 1);  // as the demo company ships
    // The shipped formats, as the program's installer puts them.
    const TKelvoSettings& s = Settings();
    for (const TInstallFile& file : PackShippedFormats(QStringLiteral(KELVO_SHIPPED_FORMATS))) {
      const QString path = QString::fromStdString(ResolvePath(s.DATABASEPATH + s.REPORTCONFIGPATH + file.StoredPath));
      QDir().mkpath(QFileInfo(path).path());
      QFile out(path);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(file.Bytes.data(), static_cast<qint64>(file.Bytes.size()));
    }
    LayoutCache::Shared().Clear();
    auto catalogue = std::make_unique<TPrinterCatalogue>(std::make_unique<NoPrinters>());
    catalogue->SetPdfPrinter(true);
    TPrinterCatalogue::SetShared(std::move(catalogue));
    InstallBandEvents();
    RegisterCompanyVariables();
    RegisterSalesVariables();
    SetPrintFormFactory([this](const RegLoadFormatos& format, bool, QWidget*, int32_t) {
      return std::make_unique<TRecordingPrintForm>(format, printed);
    });
  }
  void TearDown() override {
    SetPrintFormFactory(nullptr);
    print_job_test::ResetPrintingSeams({9, 10, 11, 12, 13, 14});
    FacturasTest::TearDown();
  }
  // The texts of a band on the first page of every pass printed.
  QString Printed(const char* band) const {
    QStringList texts;
    for (const PreparedPages& pages : printed) texts += pages.TextsOf(0, band);
    return texts.join('|');
  }

  std::vector<PreparedPages> printed;

  std::vector<TRow> Rows(const std::string& name, const std::function<bool(nuxtor::TNUXTORTable&)>& where = {}) {
    nuxtor::TNUXTORTable t;
    const TKelvoSettings& s = Settings();
    modules->SistemaFiles.Openfiles(t, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules->SistemaFiles.qzDataBaseI, true);
    std::vector<TRow> rows;
    for (t.First(); !t.Eof(); t.Next()) {
      if (where && !where(t)) continue;
      TRow row;
      for (int i = 0; i < t.FieldCount(); ++i) {
        nuxtor::TField* f = t.Fields()[i];
        row.Text[f->FieldName()] = f->IsNull() ? std::string() : f->AsString();
        if (f->DataType() == nuxtor::ftCurrency || f->DataType() == nuxtor::ftFloat)
          row.Amount[f->FieldName()] = f->AsCurrency();
      }
      rows.push_back(row);
    }
    t.Close();
    return rows;
  }
  Currency Stock(const std::string& product, int32_t warehouse) {
    Currency total;
    for (const TRow& r : Rows("SinvDep", [&](nuxtor::TNUXTORTable& t) {
           return t.FieldByName("FT_CODIGOPRODUCTO")->AsString() == product &&
                  t.FieldByName("FT_CODIGODEPOSITO")->AsInteger() == warehouse;
         }))
      total += r.C("FT_EXISTENCIA");
    return total;
  }

  // The clerk's invoice: the warehouse, the customer, P0001 × 10, P0003 × 2.
  static void EnterInvoice(TKelvoVentasFacturasForm& w) {
    Choose(w.DepositoSource, "Alm");
    Choose(w.DepositoTarget, "Inv");
    Sell(w, "P0001", "10");
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    Sell(w, "P0003", "2");
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 3);
  }
  // Alt+T, the totals checked, `paid` in cash in "Forma de Pago", accepted.
  void TotalizeAndPay(TKelvoVentasFacturasForm& w, const char* paid, const char* change, const char* balance,
                      const char* conditions) {
    bool totals_seen = false;
    WhenModal<TKelvoTotalVentasForm>([&](TKelvoTotalVentasForm& t) {
      totals_seen = true;
      EXPECT_EQ(t.windowTitle(), "Totalizar Facturas ");
      EXPECT_EQ(t.Calc.Edit_Bruto.Value, Curr("22.60"));
      EXPECT_EQ(t.Calc.Edit_BaseImponible.Value, Curr("22.60"));
      EXPECT_EQ(t.Calc.Edit_Impuesto1.Value, Curr("3.62"));
      EXPECT_EQ(t.Calc.Edit_TotalNeto.Value, Curr("26.22"));
      WhenModal<TKelvoMontoCanceladoForm>([&](TKelvoMontoCanceladoForm& pago) {
        if (QApplication::focusWidget() == nullptr) pago.EditMonto->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), pago.EditMonto);
        pago.EditMonto->selectAll();
        Type(paid);
        for (int i = 0; i < 3; ++i) Key(Qt::Key_Return);
        Key(Qt::Key_A, Qt::AltModifier);
      });
      Key(Qt::Key_F, Qt::AltModifier);
      ASSERT_TRUE(QTest::qWaitFor([&] { return t.Session.Classic() != nullptr && !t.Session.KelvoMontoCanceladoForm->isVisible(); }, 10000));
      t.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&t));
      EXPECT_EQ(t.Calc.Edit_Vuelto.Value, Curr(change));
      EXPECT_EQ(t.Calc.Edit_Saldo.Value, Curr(balance));
      EXPECT_EQ(t.Edit_Condiciones->text().toStdString(), conditions);
      Key(Qt::Key_A, Qt::AltModifier);
    });
    AltT(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return totals_seen && w.Totales == nullptr; }, 30000));
  }
};

TEST_F(FacturasTotalizarTest, AClerkTotalsPostsAndPrintsTheFirstInvoice) {
  const Currency p1 = Stock("P0001", 1), p3 = Stock("P0003", 1);
  const bool shown = OpenFacturas([this](TKelvoVentasFacturasForm& w) {
    EnterInvoice(w);
    TotalizeAndPay(w, "30", "3.78", "0", "Contado");
    ASSERT_TRUE(w.PanelVuelto != nullptr && w.PanelVuelto->isVisible()) << "the change panel";
    EXPECT_EQ(w.Label4->text(), "Vuelto : 3.78");
    QApplication::processEvents();
    w.grab().save(KELVO_SCREENSHOT_DIR "/facturas_vuelto.png");
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    Key(Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.PanelVuelto->isVisible(); }, 5000));
    EXPECT_EQ(w.Lines.Count(), 1) << "the window is empty";
    EXPECT_EQ(w.Label_Documento->text(), "00000002");
  });
  ASSERT_TRUE(shown);
  // Printed after posting, under its number, with its lines and totals.
  ASSERT_FALSE(printed.empty()) << "the invoice was printed";
  EXPECT_TRUE(Printed("Titulo").contains("00000001")) << Printed("Titulo").toStdString();
  EXPECT_TRUE(Printed("Lineas").contains("P0001")) << Printed("Lineas").toStdString();
  EXPECT_TRUE(Printed("Lineas").contains("P0003"));
  EXPECT_TRUE(Printed("Resumen").contains("26.22")) << Printed("Resumen").toStdString();
  const auto headers = Rows("SOperacionInv");
  ASSERT_EQ(headers.size(), 1u);
  const TRow& h = headers[0];
  EXPECT_EQ(h.S("FTI_TIPO"), "11");
  EXPECT_EQ(h.S("FTI_STATUS"), "1");
  EXPECT_EQ(h.S("FTI_DOCUMENTO"), "00000001");
  EXPECT_EQ(h.S("FTI_RESPONSABLE"), "C0001");
  EXPECT_EQ(h.S("FTI_DEPOSITOSOURCE"), "1");
  EXPECT_EQ(h.S("FTI_MONEDA"), "1");
  EXPECT_EQ(h.S("FTI_TOTALITEMS"), "2");
  EXPECT_EQ(h.C("FTI_TOTALBRUTO"), Curr("22.60"));
  EXPECT_EQ(h.C("FTI_BASEIMPONIBLE"), Curr("22.60"));
  EXPECT_EQ(h.C("FTI_IMPUESTO1MONTO"), Curr("3.62"));
  EXPECT_EQ(h.C("FTI_IMPUESTO1PORCENT"), Curr("16.02"));
  EXPECT_EQ(h.C("FTI_TOTALNETO"), Curr("26.22"));
  EXPECT_EQ(h.C("FTI_SALDOOPERACION"), Currency());
  EXPECT_EQ(h.C("FTI_VUELTO"), Curr("3.78"));
  EXPECT_EQ(h.S("FTI_AUTORIZADOPOR"), "Contado");
  EXPECT_EQ(h.C("FTI_TOTALCOSTOREAL"), Curr("18"));
  {
    nuxtor::TNUXTORTable t;
    const TKelvoSettings& s = Settings();
    modules->SistemaFiles.Openfiles(t, "SOperacionInv" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules->SistemaFiles.qzDataBaseI, true);
    t.First();
    const AFormadePago pagos = DecodeFormasdePago(t.FieldByName("FTI_FORMADEPAGO")->AsBytes());
    t.Close();
    EXPECT_EQ(pagos[0].TipoPago, 0);
    EXPECT_EQ(pagos[0].MontoPago, Curr("30"));
    for (int i = 1; i < 10; ++i) EXPECT_EQ(pagos[i], RegFormadePago()) << i;
  }
  auto lines = Rows("SDetalleVenta");
  ASSERT_EQ(lines.size(), 2u);
  std::sort(lines.begin(), lines.end(), [](const TRow& a, const TRow& b) { return a.S("FDI_LINEA") < b.S("FDI_LINEA"); });
  struct Expected {
    const char *code, *quantity, *price, *tax, *sale, *cost;
  } expected[] = {{"P0001", "10", "1.50", "0.24", "1.74", "1.20"}, {"P0003", "2", "3.80", "0.61", "4.41", "3.00"}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const TRow& l = lines[static_cast<std::size_t>(i)];
    EXPECT_EQ(l.S("FDI_LINEA"), std::to_string(i));
    EXPECT_EQ(l.S("FDI_CODIGO"), expected[i].code);
    EXPECT_EQ(l.C("FDI_CANTIDAD"), Curr(expected[i].quantity));
    EXPECT_EQ(l.C("FDI_PRECIOSINDESCUENTO"), Curr(expected[i].price));
    EXPECT_EQ(l.C("FDI_PRECIOCONDESCUENTO"), Curr(expected[i].price));
    EXPECT_EQ(l.C("FDI_MONTOIMPUESTO1"), Curr(expected[i].tax));
    EXPECT_EQ(l.C("FDI_PRECIODEVENTA"), Curr(expected[i].sale));
    EXPECT_EQ(l.C("FDI_IMPUESTO1"), Curr("16"));
    EXPECT_EQ(l.S("FDI_ORIGENPRICE"), "3");
    EXPECT_EQ(l.C("FDI_COSTO"), Curr(expected[i].cost));
    EXPECT_EQ(l.S("FDI_DOCUMENTO"), "00000001");
    EXPECT_EQ(l.S("FDI_OPERACION_AUTOINCREMENT"), h.S("FTI_AUTOINCREMENT"));
  }
  EXPECT_EQ(Stock("P0001", 1), p1 - Curr("10"));
  EXPECT_EQ(Stock("P0003", 1), p3 - Curr("2"));
  EXPECT_EQ(Stock("P0001", 1), Curr("110"));
  EXPECT_EQ(Stock("P0003", 1), Curr("43"));
  EXPECT_EQ(Counter("NO_FACTURA"), 2);
}

TEST_F(FacturasTotalizarTest, APartPaymentLeavesACreditInvoiceWithItsReceivables) {
  const bool shown = OpenFacturas([this](TKelvoVentasFacturasForm& w) {
    EnterInvoice(w);
    TotalizeAndPay(w, "10", "0", "16.22", "Crédito");
    EXPECT_TRUE(w.PanelVuelto == nullptr || !w.PanelVuelto->isVisible()) << "no change";
    EXPECT_EQ(w.Lines.Count(), 1);
  });
  ASSERT_TRUE(shown);
  const auto headers = Rows("SOperacionInv");
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].C("FTI_SALDOOPERACION"), Curr("16.22"));
  EXPECT_EQ(headers[0].S("FTI_AUTORIZADOPOR"), "Crédito");
  const auto receivables = Rows("Scuentasxcobrar", [](nuxtor::TNUXTORTable& t) {
    return t.FieldByName("FCC_NUMERO")->AsString() == "00000001";
  });
  std::map<std::string, const TRow*> by_kind;
  for (const TRow& r : receivables) by_kind[r.S("FCC_TIPOTRANSACCION")] = &r;
  ASSERT_TRUE(by_kind.count("1")) << "the invoice's own row";
  EXPECT_EQ(by_kind["1"]->C("FCC_MONTODOCUMENTO"), Curr("26.22"));
  EXPECT_EQ(by_kind["1"]->C("FCC_SALDODOCUMENTO"), Curr("16.22"));
  ASSERT_TRUE(by_kind.count("4")) << "the payment";
  EXPECT_EQ(by_kind["4"]->C("FCC_MONTODOCUMENTO"), Curr("10"));
}

}  // namespace
