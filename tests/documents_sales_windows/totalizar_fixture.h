// Fixture of the invoice's end-to-end tests: the shipped formats installed,
// the print form replaced by one that keeps the prepared pages, the
// company's tables read back, and the clerk's invoice (two products) totalled
// and paid in cash.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "core/path_mapper.h"
#include "documents/framework/print_form.h"
#include "documents/payments/kelvo_monto_cancelado_form.h"
#include "core/widgets/kelvo_date_edit.h"
#include "documents/sales/kelvo_total_ventas_form.h"
#include "printing/account_variables.h"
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

namespace totalizar_test {

class NoPrinters : public TPrinterSource {
 public:
  QStringList Printers() const override { return {}; }
  QString DefaultPrinter() const override { return {}; }
};

// The print form of these tests: the print job runs on the format as the
// program's print window runs it, and its prepared pages are kept.
class TRecordingPrintForm : public IPrintForm {
 public:
  TRecordingPrintForm(const RegLoadFormatos& format, std::vector<PreparedPages>& pages,
                      std::vector<RegEncOperacion>* headers = nullptr, bool reprint = false)
      : entry_(format), pages_(pages), headers_(headers), reprint_(reprint) {}
  bool OkCondicionales(const std::string&, int32_t&) override { return true; }
  void ShowModal() override {
    if (headers_ != nullptr) headers_->push_back(FormatEnc);
    TPrintJob job(PrintJobOptions{&entry_, true, 0}, nullptr);
    job.SourceOpePrint = SourceOpePrint;
    job.FormatEnc = FormatEnc;
    job.ArrayItems = &ArrayItems;
    job.BeforePreview = BeforePreview;
    job.FromReimpresion = reprint_;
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
  std::vector<RegEncOperacion>* headers_;
  bool reprint_;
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
    RegisterAccountVariables();  // the bills of a financed sale (receivables)
    SetPrintFormFactory([this](const RegLoadFormatos& format, bool reprint, QWidget*, int32_t) {
      return std::make_unique<TRecordingPrintForm>(format, printed, &printed_headers, reprint);
    });
  }
  void TearDown() override {
    SetPrintFormFactory(nullptr);
    print_job_test::ResetPrintingSeams({9, 10, 11, 12, 13, 14, 18, 19, 20, 24});
    FacturasTest::TearDown();
  }
  // The texts of a band on the first page of every pass printed.
  QString Printed(const char* band) const {
    QStringList texts;
    for (const PreparedPages& pages : printed) texts += pages.TextsOf(0, band);
    return texts.join('|');
  }

  std::vector<PreparedPages> printed;
  std::vector<RegEncOperacion> printed_headers;  // the header of every print, in order

  Currency Stock(const std::string& product, int32_t warehouse) {
    Currency total;
    for (const TRow& r : Rows("SinvDep", [&](nuxtor::TNUXTORTable& t) {
           return t.FieldByName("FT_CODIGOPRODUCTO")->AsString() == product &&
                  t.FieldByName("FT_CODIGODEPOSITO")->AsInteger() == warehouse;
         }))
      total += r.C("FT_EXISTENCIA");
    return total;
  }

  // The clerk's invoice: the warehouse, the customer (by the start of its
  // name), P0001 × 10, P0003 × 2.
  // "Forma de Pago" (Alt+F) of the totals window `t`: `paid` typed as the
  // cash amount and accepted; `t` is the active window again.
  static void PayInCash(TKelvoTotalVentasForm& t, const std::string& paid) {
    WhenModal<TKelvoMontoCanceladoForm>([paid](TKelvoMontoCanceladoForm& pago) {
      if (QApplication::focusWidget() == nullptr) pago.EditMonto->setFocus();
      pago.EditMonto->selectAll();
      Type(paid);
      for (int i = 0; i < 3; ++i) Key(Qt::Key_Return);
      Key(Qt::Key_A, Qt::AltModifier);
    });
    Key(Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return t.Session.Classic() != nullptr && !t.Session.KelvoMontoCanceladoForm->isVisible(); }, 10000));
    t.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&t));
  }
  static void EnterInvoice(TKelvoVentasFacturasForm& w, const char* customer = "Inv") {
    Choose(w.DepositoSource, "Alm");
    Choose(w.DepositoTarget, customer);
    Sell(w, "P0001", "10");
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    Sell(w, "P0003", "2");
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 3);
  }
  // Alt+T, the totals checked, `paid` in cash in "Forma de Pago", accepted.
  // `kept`: the totals window stays (a document printed whose posting failed).
  // `choose`: what the clerk does in the totals window before paying.
  void TotalizeAndPay(TKelvoVentasFacturasForm& w, const char* paid, const char* change, const char* balance,
                      const char* conditions, bool kept = false,
                      const std::function<void(TKelvoTotalVentasForm&)>& choose = {}) {
    bool totals_seen = false;
    WhenModal<TKelvoTotalVentasForm>([&](TKelvoTotalVentasForm& t) {
      totals_seen = true;
      if (choose) choose(t);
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
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return totals_seen && (kept ? w.Totales != nullptr && !w.Totales->isVisible() : w.Totales == nullptr); },
        30000));
  }
};

}  // namespace totalizar_test
