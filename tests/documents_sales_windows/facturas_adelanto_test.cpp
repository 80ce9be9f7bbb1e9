// The change a customer leaves as an advance on the invoice window: 30.00
// paid for 26.22 in "Formas de Pago", the 3.78 of change given back as
// "Adelantos"; the invoice and the customer's kind-6 advance land in one
// transaction, read back from the tables, and a failing write of the
// advance leaves neither, with its numbers given back.
#include <QPushButton>

#include "core/system_messages.h"
#include "documents/payments/qz_new_pagos_form.h"
#include "fiscal/station_record.h"
#include "tests/documents_posting/ledger_fixture.h"
#include "tests/documents_sales_windows/totalizar_fixture.h"
#include "tests/support/write_faults.h"

namespace {

using namespace totalizar_test;

constexpr const char* kProcesar = "Procesar el documento, confirme su selección";

class FacturasAdelantoTest : public FacturasTotalizarTest {
 protected:
  void SetUp() override {
    FacturasTotalizarTest::SetUp();
    station_ = RegEstacion;
    // The invoice takes its payment in "Formas de Pago", with change management.
    RegUsersOtros& o = UserOptions().SpecialFacturaItem;
    o.T_AllowNewFormaPago = true;
    o.T_AllowGestionCambio = true;
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      return text == kProcesar ? mrYes : mrOk;
    });
    SetCounter("NO_RECIBOCAJA", 40);
  }
  void TearDown() override {
    RegEstacion = station_;
    FacturasTotalizarTest::TearDown();
  }

  // The function key of a kind of the local currency ("F4-Adelantos").
  static Qt::Key FKey(TqzNewPagosForm& f, const QString& kind) {
    for (QPushButton* b : f.GruposPago[0]->findChildren<QPushButton*>()) {
      const QString text = b->text();
      if (text.startsWith('F') && text.endsWith("-" + kind))
        return static_cast<Qt::Key>(Qt::Key_F1 + text.mid(1, text.indexOf('-') - 1).toInt() - 1);
    }
    ADD_FAILURE() << "no kind " << kind.toStdString();
    return Qt::Key_unknown;
  }

  // Alt+T; in the totals window "&Siguiente" opens "Formas de Pago": 30.00
  // in cash, "&Siguiente" to the change, given back as "Adelantos".
  // Answers when the totalling is over (posted, or refused with message 36).
  void PayLeavingChangeAsAdvance(TKelvoVentasFacturasForm& w) {
    bool payment_seen = false;
    WhenModal<TKelvoTotalVentasForm>([&](TKelvoTotalVentasForm& t) {
      EXPECT_EQ(t.Calc.Edit_TotalNeto.Value, Curr("26.22"));
      ASSERT_TRUE(t.B_Next015->isVisible());
      WhenModal<TqzNewPagosForm>([&](TqzNewPagosForm& f) {
        payment_seen = true;
        Key(Qt::Key_F2);  // the local currency
        Key(FKey(f, "Efectivo"));
        ASSERT_EQ(QApplication::focusWidget(), f.EditMonto);
        f.EditMonto->selectAll();
        Type("30");
        Key(Qt::Key_Return);
        ASSERT_EQ(QApplication::focusWidget(), f.B_Incluir);
        Key(Qt::Key_Return);
        ASSERT_EQ(f.Model().Lines.size(), 1u);
        EXPECT_EQ(f.LabelCambio->text(), "3.78");
        Key(Qt::Key_S, Qt::AltModifier);  // "&Siguiente": the change
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.Model().ActiveCambio; }, 2000));
        Key(Qt::Key_F2);
        Key(FKey(f, "Adelantos"));
#ifdef KELVO_SCREENSHOT_DIR
        f.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/formas_de_pago_adelanto.png"));
#endif
        for (int i = 0; i < 3 && QApplication::focusWidget() != f.B_Incluir; ++i) Key(Qt::Key_Return);
        ASSERT_EQ(QApplication::focusWidget(), f.B_Incluir);
        Key(Qt::Key_Return);
        EXPECT_TRUE(Prompted(kProcesar));
      });
      Key(Qt::Key_S, Qt::AltModifier);
    });
    AltT(w);
    const std::string no_completada = KelvoMessageString()[36].substr(1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return payment_seen && (w.Totales == nullptr || Prompted(no_completada)); }, 30000));
    QApplication::processEvents();
    // The change panel, when shown, is closed as the clerk does.
    if (w.PanelVuelto != nullptr && w.PanelVuelto->isVisible()) {
      w.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
      Key(Qt::Key_A, Qt::AltModifier);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !w.PanelVuelto->isVisible(); }, 5000));
    }
  }

  std::vector<ledger_test::TRow> Advances() {
    return ledger_test::OfKind(ledger_test::Rows(*modules, "FCC"), 6);
  }
  // FX_SALDOADELANTO of C0001's balance row.
  Currency SaldoAdelanto() {
    nuxtor::TNUXTORTable t;
    const TKelvoSettings& s = Settings();
    modules->SistemaFiles.Openfiles(t, "SFixed" + s.PREFIJOINV + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules->SistemaFiles.qzDataBaseI, true);
    const Currency value = t.FindKey({nuxtor::Variant("9"), nuxtor::Variant("C0001")})
                               ? t.FieldByName("FX_SALDOADELANTO")->AsCurrency()
                               : Currency();
    t.Close();
    return value;
  }
  std::map<std::string, std::vector<std::string>> Snapshot() {
    auto rows = ReceivableSnapshot(*modules);
    rows["SFixedInv"] = TableRows(*modules, "SFixed" + Settings().PREFIJOINV);
    return rows;
  }

  RegNodoEstacion station_;
};

TEST_F(FacturasAdelantoTest, TheChangeLeftAsAnAdvanceLandsWithTheInvoiceOrNotAtAll) {
  const Currency advances = SaldoAdelanto();
  const std::string no_completada = KelvoMessageString()[36].substr(1);
  // The balance table's writes are counted: the advance's is the last one
  // of the posting.
  kelvo_test::TWriteFaults faults({&modules->SistemaFiles.FX_FIXED});
  int writes = 0;
  ASSERT_TRUE(OpenFacturas([&](TKelvoVentasFacturasForm& w) {
    EnterInvoice(w);
    faults.FailAt(0);
    PayLeavingChangeAsAdvance(w);
    writes = faults.Writes();
    EXPECT_FALSE(Prompted(no_completada));
    EXPECT_EQ(w.Lines.Count(), 1) << "posted, the window is empty";
  }));
  // The same invoice again in a new window, its advance's write failing.
  const auto before = Snapshot();
  ASSERT_TRUE(OpenFacturas([&](TKelvoVentasFacturasForm& w) {
    EnterInvoice(w);
    faults.FailAt(writes);
    PayLeavingChangeAsAdvance(w);
    EXPECT_EQ(faults.Writes(), writes);
    EXPECT_TRUE(Prompted(no_completada));
    EXPECT_EQ(w.Lines.Count(), 3) << "the invoice stays to be totalled again";
  }));
  EXPECT_EQ(Snapshot(), before) << "neither the invoice nor the advance";
  EXPECT_FALSE(Prompted("Opción no disponible en esta versión: Adelanto x Cambio"));

  const auto headers = Rows("SOperacionInv");
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].S("FTI_DOCUMENTO"), "00000001");
  EXPECT_EQ(headers[0].C("FTI_TOTALNETO"), Curr("26.22"));
  EXPECT_EQ(headers[0].C("FTI_VUELTO"), Curr("3.78"));
  EXPECT_EQ(headers[0].S("FTI_CODECAMBIO"), "6");
  const auto rows = Advances();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Codigo, "C0001");
  EXPECT_EQ(rows[0].Monto, Curr("3.78"));
  EXPECT_EQ(rows[0].Saldo, Curr("3.78"));
  EXPECT_EQ(ledger_test::FirstLine(rows[0].Memo), "Adelanto x Cambio Documento #00000001 ");
  EXPECT_EQ(rows[0].Numero, "00000040");
  EXPECT_EQ(rows[0].VieneDe, 1);
  EXPECT_EQ(rows[0].Pagos[0].TipoPago, 0);
  EXPECT_EQ(rows[0].Pagos[0].MontoPago, Curr("3.78"));
  EXPECT_EQ(SaldoAdelanto() - advances, Curr("3.78"));
  EXPECT_EQ(Counter("NO_FACTURA"), 2);
  EXPECT_EQ(Counter("NO_RECIBOCAJA"), 41);
}

}  // namespace
