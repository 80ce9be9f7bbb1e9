// The invoice window as a clerk meets it on the demo company: the customer
// chosen by its typed code, the amount typed at once in "Forma de Pago",
// the VAT rate stored as the rate, the loose units left alone by a sale;
// and the invoice's own rules: the due date by the customer's credit days,
// the next number on a fiscal station, the series of the warehouse chosen
// and the date the price engine takes from the totals window.
#include "core/pascal_format.h"
#include "documents/payments/kelvo_monto_cancelado_form.h"
#include "fiscal/station_record.h"
#include "tests/documents_sales_windows/totalizar_fixture.h"

namespace {

using namespace totalizar_test;

class FacturasClerkTest : public FacturasTotalizarTest {
 protected:
  void SetUp() override {
    FacturasTotalizarTest::SetUp();
    Settings().FechaSistema = "17/12/2026";
  }
  void TearDown() override {
    RegEstacion = RegNodoEstacion();
    FacturasTotalizarTest::TearDown();
  }
  // The customer's field: `code` typed and Enter, as the clerk does it
  // (`click`: a click into the field first, which opens its list).
  static void TypeCustomer(TKelvoVentasFacturasForm& w, const std::string& code, bool click) {
    if (click) {
      QTest::mouseClick(w.DepositoTarget, Qt::LeftButton);
    } else {
      w.DepositoTarget->setFocus();
    }
    w.DepositoTarget->selectAll();
    Type(code);
    Key(Qt::Key_Return);
  }
  std::string CustomerName(const std::string& code) {
    return Rows("Sclientes", [&](nuxtor::TNUXTORTable& t) { return t.FieldByName("FC_CODIGO")->AsString() == code; })
        .at(0)
        .S("FC_DESCRIPCION");
  }
  Currency Loose(const std::string& product, int32_t warehouse) {
    Currency total;
    for (const TRow& r : Rows("SinvDep", [&](nuxtor::TNUXTORTable& t) {
           return t.FieldByName("FT_CODIGOPRODUCTO")->AsString() == product &&
                  t.FieldByName("FT_CODIGODEPOSITO")->AsInteger() == warehouse;
         }))
      total += r.C("FT_EXISTENCIADETALLADA");
    return total;
  }
};

// The clerk's invoice by keys only: C0001 typed in the customer's field,
// P0001 × 10 and P0003 × 2, Alt+T, Alt+F and "30" typed at once.
TEST_F(FacturasClerkTest, TheClerksInvoiceByKeysOnTheDemoCompany) {
  EXPECT_EQ(Loose("P0001", 1), Currency()) << "a new company holds no loose units";
  const bool shown = OpenFacturas([this](TKelvoVentasFacturasForm& w) {
    Choose(w.DepositoSource, "Alm");
    for (bool click : {true, false}) {
      SCOPED_TRACE(click ? "list open" : "list closed");
      TypeCustomer(w, "C0002", click);
      EXPECT_EQ(w.KeyCliente, "C0002");
      TypeCustomer(w, "C0001", click);
      EXPECT_EQ(w.KeyCliente, "C0001");
      EXPECT_EQ(w.DepositoTarget->Text(), CustomerName("C0001"));
    }
    // Tab leaves the customer for the next field: the product's code.
    w.DepositoTarget->setFocus();
    Key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.EditCode);
    EXPECT_EQ(w.KeyCliente, "C0001");
    // A code no customer has: said, and the customer shown stays whole.
    prompts.clear();
    TypeCustomer(w, "C0999", false);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_NE(prompts[0].find("\"C0999\""), std::string::npos) << prompts[0];
    EXPECT_EQ(w.KeyCliente, "C0001");
    EXPECT_EQ(w.DepositoTarget->Text(), CustomerName("C0001"));
    Key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), w.EditCode);

    Sell(w, "P0001", "10");
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    Sell(w, "P0003", "2");
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 3);
    bool seen = false;
    WhenModal<TKelvoTotalVentasForm>([&](TKelvoTotalVentasForm& t) {
      seen = true;
      EXPECT_EQ(t.Calc.Edit_BaseImponible.Value, Curr("22.60"));
      EXPECT_EQ(t.Calc.Edit_Impuesto1.Value, Curr("3.62"));
      EXPECT_EQ(t.Calc.Edit_Impuesto1.Label, "16.00%");
      EXPECT_EQ(t.Calc.Edit_TotalNeto.Value, Curr("26.22"));
      bool paid = false;
      auto* timer = new QTimer;
      timer->setInterval(5);
      // The keys go as soon as the window shows, before any click.
      QObject::connect(timer, &QTimer::timeout, [&paid, timer] {
        auto* pago = qobject_cast<TKelvoMontoCanceladoForm*>(QApplication::activeModalWidget());
        if (pago == nullptr || !pago->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        ASSERT_TRUE(QTest::qWaitFor([pago] { return QApplication::focusWidget() == pago->EditMonto; }, 2000))
            << "the amount holds the keyboard";
        EXPECT_EQ(pago->EditMonto->selectedText(), pago->EditMonto->text()) << "its text selected";
        Type("30");
        EXPECT_EQ(pago->EditMonto->Value(), Curr("30"));
        for (int i = 0; i < 3; ++i) Key(Qt::Key_Return);
        Key(Qt::Key_A, Qt::AltModifier);
        paid = true;
      });
      timer->start();
      Key(Qt::Key_F, Qt::AltModifier);
      ASSERT_TRUE(QTest::qWaitFor([&] { return paid && !t.Session.KelvoMontoCanceladoForm->isVisible(); }, 10000));
      t.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&t));
      EXPECT_EQ(t.Calc.Edit_Vuelto.Value, Curr("3.78"));
      Key(Qt::Key_A, Qt::AltModifier);
    });
    AltT(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen && w.Totales == nullptr; }, 30000));
  });
  ASSERT_TRUE(shown);
  const auto headers = Rows("SOperacionInv");
  ASSERT_EQ(headers.size(), 1u);
  const TRow& h = headers[0];
  EXPECT_EQ(h.S("FTI_RESPONSABLE"), "C0001");
  EXPECT_EQ(h.C("FTI_BASEIMPONIBLE"), Curr("22.60"));
  EXPECT_EQ(h.C("FTI_IMPUESTO1PORCENT"), Curr("16"));
  EXPECT_EQ(h.C("FTI_IMPUESTO1MONTO"), Curr("3.62"));  // 22.60 × 16 % = 3.616
  EXPECT_EQ(h.C("FTI_TOTALNETO"), Curr("26.22"));
  EXPECT_EQ(h.C("FTI_VUELTO"), Curr("3.78"));
  EXPECT_EQ(Stock("P0001", 1), Curr("110"));
  EXPECT_EQ(Loose("P0001", 1), Currency()) << "a product not sold by the unit inside has no loose units";
}

// With 30 days of credit an invoice of 17/12/2026 falls due 16/01/2027;
// without them, the user's maximum days.
TEST_F(FacturasClerkTest, TheInvoiceFallsDueByTheCustomersCreditDays) {
  SetRows("Sclientes", "FC_CODIGO", "C0001", [](nuxtor::TNUXTORTable& t) {
    t.Edit();
    t.FieldByName("FC_DIASCREDITO")->SetAsInteger(30);
  });
  UserOptions().SpecialFacturaItem.T_MaxDiasVencimientos = 5;
  for (const auto& [customer, due] : {std::pair{"Inv", "16/01/2027"}, std::pair{"Bod", "22/12/2026"}}) {
    SCOPED_TRACE(customer);
    std::string shown_due;
    ASSERT_TRUE(OpenFacturas([&](TKelvoVentasFacturasForm& w) {
      EnterInvoice(w, customer);
      WhenModal<TKelvoTotalVentasForm>([&](TKelvoTotalVentasForm& t) {
        shown_due = t.Edit_FVencimiento->text().toStdString();
        t.reject();
      });
      AltT(w);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !shown_due.empty() && w.Totales == nullptr; }, 30000));
    }));
    EXPECT_EQ(shown_due, due);
  }
}

// On a fiscal station the number shown is the printer's last receipt + 1;
// a receipt number that is no number leaves the counter's.
TEST_F(FacturasClerkTest, AFiscalStationShowsThePrintersNextReceipt) {
  ASSERT_TRUE(OpenFacturas([](TKelvoVentasFacturasForm& w) {
    EXPECT_EQ(w.Label_Documento->text(), "00000001");
    w.OkUsandoFiscal = true;
    for (const auto& [last, shown] : {std::pair{"1234", "00001235"}, std::pair{"12A4", "00000001"},
                                      std::pair{"", "00000001"}}) {
      RegEstacion.ActualDocumentoFiscal = last;
      w.RefreshNumeroDocumento();
      EXPECT_EQ(w.Label_Documento->text().toStdString(), shown) << last;
    }
    w.OkUsandoFiscal = false;
    RegEstacion.ActualDocumentoFiscal = "1234";
    w.RefreshNumeroDocumento();
    EXPECT_EQ(w.Label_Documento->text(), "00000001") << "not a fiscal station";
  }));
}

// Series by warehouse (TIPOSERIE 1): the shop's warehouse numbers in B,
// the main one in A, from the window's show on and as the warehouse changes.
TEST_F(FacturasClerkTest, AnInvoiceFromTheSecondWarehouseIsNumberedInItsSeries) {
  AddSeries("A", "NO_FACTURA", 100);
  AddSeries("B", "NO_FACTURA", 500);
  SetRows("SSistema", "", "", [](nuxtor::TNUXTORTable& t) {
    t.Edit();
    t.FieldByName("TIPOSERIE")->SetAsInteger(1);
  });
  SetRows("Sdepositos", "", "", [](nuxtor::TNUXTORTable& t) {
    t.Edit();
    t.FieldByName("FDP_SERIE")->SetAsString(t.FieldByName("FDP_CODIGO")->AsInteger() == 1 ? "A" : "B");
  });
  AddStockRow("P0001", 2, 0, "50");
  AddStockRow("P0003", 2, 0, "50");
  ASSERT_TRUE(OpenFacturas([this](TKelvoVentasFacturasForm& w) {
    ASSERT_EQ(DepSource, 1);
    EXPECT_EQ(Settings().ActiveSerieVentas, "A") << "the series of the warehouse shown";
    EXPECT_EQ(w.Label_Documento->text(), "A00000100");
    Choose(w.DepositoSource, "Dep");
    ASSERT_EQ(DepSource, 2);
    EXPECT_EQ(Settings().ActiveSerieVentas, "B");
    EXPECT_EQ(w.Label_Documento->text(), "B00000500");
    Choose(w.DepositoTarget, "Inv");
    Sell(w, "P0001", "10");
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    Sell(w, "P0003", "2");
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    TotalizeAndPay(w, "26.22", "0", "0", "Contado", false, [](TKelvoTotalVentasForm& t) {
      EXPECT_EQ(t.Combo_NameSerie->currentText(), "B");
    });
    EXPECT_EQ(w.Label_Documento->text(), "B00000501");
    QApplication::processEvents();
    w.grab().save(KELVO_SCREENSHOT_DIR "/facturas_serie_deposito.png");
  }));
  const auto headers = Rows("SOperacionInv");
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].S("FTI_SERIE"), "B");
  EXPECT_EQ(headers[0].S("FTI_DOCUMENTO"), "00000500");
  EXPECT_EQ(headers[0].S("FTI_DEPOSITOSOURCE"), "2");
  EXPECT_EQ(Counter("NO_FACTURA", "B"), 501);
  EXPECT_EQ(Counter("NO_FACTURA", "A"), 100);
}

// The price engine's date: the emission date of the open totals window;
// a text that is no date, or no totals window, keeps the date passed in.
TEST_F(FacturasClerkTest, ThePriceEngineTakesTheTotalsWindowsDate) {
  ASSERT_TRUE(OpenFacturas([](TKelvoVentasFacturasForm& w) {
    const TDateTime passed = EncodeDate(2026, 12, 17);
    EXPECT_EQ(w.GetDateFromVentas(passed), passed) << "no totals window";
    w.Totales = std::make_unique<TKelvoTotalVentasForm>(&w.Modules(), &w);
    w.Totales->Edit_FEmision->setText("20/12/2026");
    EXPECT_EQ(w.GetDateFromVentas(passed), EncodeDate(2026, 12, 20));
    w.Totales->Edit_FEmision->setText("31/02/2026");
    EXPECT_EQ(w.GetDateFromVentas(passed), passed);
    w.Totales.reset();
  }));
}

}  // namespace
