// "Cargar" in the invoice window on a copied demo company: a document
// parked with "Guardar" comes back, an open quote is converted (it brings
// its customer), documents that do not match are refused, a final invoice
// is priced again unless the supervisor keeps its prices, and a closed
// period the browser switched to is left even when the load fails. The
// browser answers with the document the clerk would choose.
#include <QPushButton>
#include <QTest>

#include "core/data/data_modules.h"
#include "core/settings.h"
#include "core/shell/document_browser.h"
#include "core/system_messages.h"
#include "documents/posting/posting_support.h"
#include "documents/sales/kelvo_total_ventas_form.h"
#include "tests/documents_sales_windows/facturas_fixture.h"

namespace {

class FacturasCargaTest : public FacturasTest {
 protected:
  void SetUp() override {
    FacturasTest::SetUp();
    modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
    const auto browser = [this](QWidget*, const TDocumentBrowserRequest& request) {
      requests.push_back(request);
      TDocumentBrowserResult result;
      if (before_choice) before_choice();
      if (chosen) result.Chosen = *chosen;
      return result;
    };
    SetDocumentBrowser(browser);
    SetSalesDocumentBrowser(browser);
  }
  void TearDown() override {
    SetDocumentBrowser(nullptr);
    SetSalesDocumentBrowser(nullptr);
    modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
    FacturasTest::TearDown();
  }

  // What the browser hands back for the document `sequence`.
  void Choose(int32_t sequence, int kind, int status, const char* customer, const char* number,
              TDateTime due = 0) {
    RegUnicoOperacion row;
    row.NAutoInc = sequence;
    row.Tipo_Document = kind;
    row.Actual_Status = status;
    row.U_Code = number;
    row.U_Proveedor = customer;
    row.U_Moneda = 1;
    row.U_DepositoSource = 1;
    row.FVencimiento = due;
    chosen = row;
  }
  static void Cargar(TKelvoVentasFacturasForm& w) {
    ASSERT_TRUE(w.B_Cargar011->isEnabled());
    QTest::mouseClick(w.B_Cargar011, Qt::LeftButton);
  }
  static std::vector<std::string> Loaded(TKelvoVentasFacturasForm& w) {
    std::vector<std::string> out;
    for (const TDocumentEntry& e : w.Lines.Entries)
      if (e.Item)
        out.push_back(e.Item->Code.str() + " x " + e.Item->Cantidad.ToPlainString() + " " +
                      e.Item->PrecioConDescuento.ToPlainString() + " " + std::to_string(e.Item->OrigenStatus) + "/" +
                      std::to_string(e.Item->OrigenTrans) + " " + e.Item->DocumentoOrigen.str());
    return out;
  }

  std::vector<TDocumentBrowserRequest> requests;
  std::optional<RegUnicoOperacion> chosen;
  std::function<void()> before_choice;
};

TEST_F(FacturasCargaTest, AParkedInvoiceComesBackThroughCargar) {
  EXPECT_TRUE(OpenFacturas(
      [this](TKelvoVentasFacturasForm& w) {
        FacturasTest::Choose(w.DepositoSource, "Alm");
        FacturasTest::Choose(w.DepositoTarget, "Inv");
        Sell(w, "P0002", "4");
        Key(Qt::Key_Return);
        Key(Qt::Key_Return);
        ASSERT_EQ(w.Lines.Count(), 2);
        const QPoint at = w.MasterItems->visualItemRect(w.MasterItems->item(0)).center();
        QTest::mouseClick(w.MasterItems->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseClick(w.B_Guardar012, Qt::LeftButton);
        ASSERT_EQ(w.Lines.Count(), 1) << "parked and cleared";
        const auto parked = Rows("SOperacionInv");
        ASSERT_EQ(parked.size(), 1u);
        EXPECT_EQ(parked[0].S("FTI_STATUS"), "2");
        EXPECT_EQ(parked[0].S("FTI_RESPONSABLE"), "C0001");
        Choose(std::stoi(parked[0].S("FTI_AUTOINCREMENT")), 11, 2, "C0001", parked[0].S("FTI_DOCUMENTO").c_str());
        Cargar(w);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].CheckedOpt, (CheckedType{9, 11}));  // open quotes are marked too
        EXPECT_EQ(requests[0].CheckedStatus, (CheckedType{1, 4}));
        EXPECT_EQ(requests[0].EnabledStatus, (CheckedType{1, 2, 4}));
        EXPECT_EQ(requests[0].SourceName, "Información de " + w.windowTitle().toStdString());
        ASSERT_EQ(w.Lines.Count(), 2);
        const RegItemsProducto& line = *w.Lines.Entries[0].Item;
        EXPECT_EQ(line.Code.str(), "P0002");
        EXPECT_EQ(line.Cantidad, Curr("4"));
        EXPECT_EQ(line.OrigenStatus, 2);
        EXPECT_EQ(line.OrigenTrans, 11);
        EXPECT_EQ(w.KeyCliente, "C0001");
        EXPECT_EQ(hook_calls, 1) << "the totals reopen for the loaded document";
        EXPECT_FALSE(w.ActiveTotalesDelaTransaccion);
        w.grab().save(KELVO_SCREENSHOT_DIR "/facturas_cargada.png");
        // The same document again.
        prompts.clear();
        Cargar(w);
        EXPECT_EQ(prompts, std::vector<std::string>{"La Transacción ya ha sido cargada."});
        EXPECT_EQ(w.Lines.Count(), 2);
      },
      true));
}

TEST_F(FacturasCargaTest, AnOpenQuoteIsConvertedAndWhatDoesNotMatchIsRefused) {
  const int32_t quote = AddDocument(9, 4, "C0002", "00000012", "1.50");
  const int32_t other = AddDocument(9, 4, "C0003", "00000013", "1.50");
  EXPECT_TRUE(OpenFacturas(
      [&](TKelvoVentasFacturasForm& w) {
        FacturasTest::Choose(w.DepositoSource, "Alm");
        Choose(quote, 9, 4, "C0002", "00000012");
        Cargar(w);
        EXPECT_EQ(Loaded(w), std::vector<std::string>{"P0001 x 3 1.5 4/9 00000012"});
        EXPECT_EQ(w.KeyCliente, "C0002");
        EXPECT_EQ(w.DepositoTarget->Text(), "Bodega El Sol");
        EXPECT_EQ(hook_calls, 1);
        // Its lines are the quote's customer's: the customer and the price
        // level cannot be changed under them.
        EXPECT_FALSE(w.DepositoTarget->isEnabled());
        EXPECT_FALSE(w.MasterPrices->isEnabled());
        // A quote of another customer cannot join these lines.
        prompts.clear();
        Choose(other, 9, 4, "C0003", "00000013");
        Cargar(w);
        EXPECT_EQ(prompts, std::vector<std::string>{"Los parámetros de la transacción no concuerdan."});
        EXPECT_EQ(Loaded(w).size(), 1u);
        EXPECT_EQ(hook_calls, 1) << "lines added to a window with lines do not reopen the totals";
      },
      true));
}

TEST_F(FacturasCargaTest, AConvertedQuoteReopensTheTotalsWithItsStoredDiscount) {
  const int32_t quote = AddDocument(9, 4, "C0002", "00000012", "1.50");
  StoreDiscount(quote, 0, "10", "0.45", "4.70");
  bool seen = false;
  EXPECT_TRUE(OpenFacturas([&](TKelvoVentasFacturasForm& w) {
    FacturasTest::Choose(w.DepositoSource, "Alm");
    Choose(quote, 9, 4, "C0002", "00000012");
    WhenModal<TKelvoTotalVentasForm>([&](TKelvoTotalVentasForm& t) {
      seen = true;
      EXPECT_TRUE(t.RebuildMontoCancelados);
      EXPECT_EQ(t.AmountEdits.at("Edit_Descuento1")->text(), "10%") << "the quote's discount, not a new one";
      EXPECT_EQ(t.Calc.Edit_Descuento1.Label, "0.45");
      QTest::mouseClick(t.B_Cancelar002, Qt::LeftButton);
    });
    Cargar(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen && w.Totales == nullptr; }, 30000));
    EXPECT_FALSE(w.ActiveTotalesDelaTransaccion);
    EXPECT_EQ(Loaded(w).size(), 1u);

    // Cancelled once, totalled again over the same lines: the quote's
    // discount again, not blank totals that charge 0.45 more.
    seen = false;
    WhenModal<TKelvoTotalVentasForm>([&](TKelvoTotalVentasForm& t) {
      seen = true;
      EXPECT_TRUE(t.RebuildMontoCancelados);
      EXPECT_EQ(t.AmountEdits.at("Edit_Descuento1")->text(), "10%");
      EXPECT_EQ(t.Calc.Edit_Descuento1.Label, "0.45");
      QTest::mouseClick(t.B_Cancelar002, Qt::LeftButton);
    });
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    AltT(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen && w.Totales == nullptr; }, 30000));

    // Another line: the stored totals no longer describe the sale.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.EditCode->setFocus();
    Sell(w, "P0002", "1");
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    ASSERT_EQ(Loaded(w).size(), 2u);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    seen = false;
    WhenModal<TKelvoTotalVentasForm>([&](TKelvoTotalVentasForm& t) {
      seen = true;
      EXPECT_FALSE(t.RebuildMontoCancelados);
      EXPECT_EQ(t.Calc.Edit_Descuento1.Value, Currency());
      QTest::mouseClick(t.B_Cancelar002, Qt::LeftButton);
    });
    AltT(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen && w.Totales == nullptr; }, 30000));
  }));
}

// A quote of 3 × P0001 at 2.00, 10 % off, stored with its net of 6.26,
// expired: loaded, its lines are priced again at today's 1.50. The totals
// window reopens with the quote's discount over the new lines, and its net
// is the lines' (4.50 − 0.45 + 16 % of 4.05 = 4.70), the one the posting
// writes, not the stored 6.26 beside the lines' base and balance.
TEST_F(FacturasCargaTest, AQuotePricedAgainReopensTheTotalsWithTheNetOfItsNewLines) {
  const int32_t quote = AddDocument(9, 4, "C0002", "00000012", "2.00");
  StoreDiscount(quote, 0, "10", "0.60", "6.26");
  UserOptions().FacturaItem[20] = false;  // no supervisor to keep the old prices
  bool seen = false;
  EXPECT_TRUE(OpenFacturas([&](TKelvoVentasFacturasForm& w) {
    FacturasTest::Choose(w.DepositoSource, "Alm");
    Choose(quote, 9, 4, "C0002", "00000012", posting::FechaSistemaDate() - 1);
    WhenModal<TKelvoTotalVentasForm>([&](TKelvoTotalVentasForm& t) {
      seen = true;
      EXPECT_TRUE(t.RebuildMontoCancelados);
      EXPECT_EQ(t.AmountEdits.at("Edit_Descuento1")->text(), "10%");
      EXPECT_EQ(t.Calc.Edit_BaseImponible.Value, Curr("4.05"));
      EXPECT_EQ(t.Calc.Edit_TotalNeto.Value, Curr("4.70"));
      EXPECT_EQ(t.AmountEdits.at("Edit_TotalNeto")->Value(), Curr("4.70"));
      EXPECT_EQ(t.Calc.Edit_Saldo.Value, t.Calc.Edit_TotalNeto.Value - t.Calc.Edit_TotalCancelado.Value);
      t.grab().save(KELVO_SCREENSHOT_DIR "/facturas_cotizacion_vencida_totales.png");
      QTest::mouseClick(t.B_Cancelar002, Qt::LeftButton);
    });
    Cargar(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen && w.Totales == nullptr; }, 30000));
    EXPECT_EQ(prompts, std::vector<std::string>{"Documento vencido, los precios serán recalculados"});
    EXPECT_EQ(Loaded(w), std::vector<std::string>{"P0001 x 3 1.5 4/9 00000012"});
  }));
}

TEST_F(FacturasCargaTest, ALoadedLayawayBringsItsOpenDepositsToThePayment) {
  const int32_t layaway = AddDocument(14, 4, "C0002", "00000005", "1.50");
  bool seen = false;
  EXPECT_TRUE(OpenFacturas([&](TKelvoVentasFacturasForm& w) {
    nuxtor::TNUXTORTable& cxc = modules->ClientesFiles.FCC_CLIENTE;
    ASSERT_TRUE(cxc.Active());
    // Two deposits on this layaway (2.00 and what is left of 1.50 + 0.33), one
    // on another layaway, and the layaway's own receivable: 3.83 is owed back.
    const struct {
      const char* document;
      int kind;
      const char* balance;
    } rows[] = {{"00000005", 11, "2.00"}, {"00000005", 11, "1.83"}, {"00000006", 11, "5.00"}, {"00000005", 10, "5.22"}};
    for (const auto& r : rows) {
      cxc.Append();
      posting::TRowWriter x{cxc};
      x.S("FCC_CODIGO", "C0002");
      x.S("FCC_DOCUMENTOAPARTADO", r.document);
      x.I("FCC_TIPOTRANSACCION", r.kind);
      x.C("FCC_SALDODOCUMENTO", Curr(r.balance));
      cxc.Post();
    }
    FacturasTest::Choose(w.DepositoSource, "Alm");
    Choose(layaway, 14, 4, "C0002", "00000005");
    WhenModal<TKelvoTotalVentasForm>([&](TKelvoTotalVentasForm& t) {
      seen = true;
      EXPECT_EQ(t.Calc.Reg.T_VienenApartados, Curr("3.83")) << "the deposits the payment window offers as paid";
      QTest::mouseClick(t.B_Cancelar002, Qt::LeftButton);
    });
    Cargar(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen && w.Totales == nullptr; }, 30000));
    ASSERT_EQ(Loaded(w), std::vector<std::string>{"P0001 x 3 1.5 4/14 00000005"});
    EXPECT_EQ(w.Lines.Entries[0].Item->MontoApartados, Curr("3.83"));
  }));
}

// An invoice loaded layaway "00000005" with 2.00 of open deposits, which
// its payment counts as paid. Another station then takes a deposit on the
// layaway, or another document uses its deposits: consuming the layaway
// now (first of all inside the invoice's posting) would leave the new
// deposit on a layaway already invoiced, or pay the invoice with money
// spent. The consumption fails naming the layaway (message 44) and takes
// nothing; with the deposits as loaded it goes on.
TEST_F(FacturasCargaTest, ALayawayWhoseDepositsChangedSinceItsLoadIsNotConsumed) {
  const int32_t layaway = AddDocument(14, 4, "C0002", "00000005", "1.50");
  // Another station's view of the customers' ledger.
  nuxtor::TNUXTORTable other;
  const TKelvoSettings& s = Settings();
  modules->SistemaFiles.Openfiles(other, "Scuentasxcobrar" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                  &modules->SistemaFiles.qzDataBaseI, true);
  auto deposit = [&](const char* balance) {
    other.Append();
    posting::TRowWriter x{other};
    x.S("FCC_CODIGO", "C0002");
    x.S("FCC_DOCUMENTOAPARTADO", "00000005");
    x.I("FCC_TIPOTRANSACCION", 11);
    x.I("FCC_VIENEDE", 1);
    x.C("FCC_MONTODOCUMENTO", Curr(balance));
    x.C("FCC_SALDODOCUMENTO", Curr(balance));
    other.Post();
    return other.FieldByName("FCC_CODIGOUNICO")->AsInteger();
  };
  auto set_balance = [&](int32_t row, const char* balance) {
    other.SetIndexName("");
    for (other.First(); !other.Eof(); other.Next()) {
      if (other.FieldByName("FCC_CODIGOUNICO")->AsInteger() != row) continue;
      other.Edit();
      other.FieldByName("FCC_SALDODOCUMENTO")->SetAsCurrency(Curr(balance));
      other.Post();
      return;
    }
    ADD_FAILURE() << "no row " << row;
  };
  const int32_t first = deposit("2.00");
  EXPECT_TRUE(OpenFacturas([&](TKelvoVentasFacturasForm& w) {
    FacturasTest::Choose(w.DepositoSource, "Alm");
    Choose(layaway, 14, 4, "C0002", "00000005");
    bool seen = false;
    WhenModal<TKelvoTotalVentasForm>([&](TKelvoTotalVentasForm& t) {
      seen = true;
      QTest::mouseClick(t.B_Cancelar002, Qt::LeftButton);
    });
    Cargar(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen && w.Totales == nullptr; }, 30000));
    ASSERT_EQ(Loaded(w), std::vector<std::string>{"P0001 x 3 1.5 4/14 00000005"});
    EXPECT_EQ(w.Lines.Entries[0].Item->MontoApartados, Curr("2.00"));
    const int32_t second = deposit("0");
    const auto layaway_rows = [this] {
      return std::vector{TableRows(*modules, "SDetalleVenta"), TableRows(*modules, "SOperacionInv")};
    };
    const auto before = layaway_rows();
    const struct {
      const char* why;
      const char *first, *second;  // the deposits' balances when the invoice posts
    } changed[] = {{"1.00 more taken at another station", "2.00", "1.00"},
                   {"1.50 of them used by another document", "0.50", "0"}};
    for (const auto& c : changed) {
      SCOPED_TRACE(c.why);
      set_balance(first, c.first);
      set_balance(second, c.second);
      prompts.clear();
      EXPECT_FALSE(w.CheckPreviousLoad());
      EXPECT_EQ(prompts, std::vector<std::string>{"Documento 00000005: " + KelvoMessageString()[44].substr(1)});
      EXPECT_EQ(layaway_rows(), before) << "nothing taken";
    }
    // As loaded: consumed.
    set_balance(first, "2.00");
    set_balance(second, "0");
    prompts.clear();
    EXPECT_TRUE(w.CheckPreviousLoad());
    EXPECT_TRUE(prompts.empty());
    EXPECT_NE(layaway_rows(), before);
  }));
}

TEST_F(FacturasCargaTest, AFinalInvoiceIsPricedAgainUnlessTheSupervisorKeepsItsPrices) {
  GrantAuthorisation(_Ventas);
  const int32_t final_invoice = AddDocument(11, 1, "C0001", "00000007", "1.00");
  for (const bool key : {false, true}) {
    SCOPED_TRACE(key);
    UserOptions().FacturaItem[20] = key;  // AllowPassWord (the 19th entry flag)
    prompts.clear();
    EXPECT_TRUE(OpenFacturas(
        [&](TKelvoVentasFacturasForm& w) {
          FacturasTest::Choose(w.DepositoSource, "Alm");
          FacturasTest::Choose(w.DepositoTarget, "Inv");
          Choose(final_invoice, 11, 1, "C0001", "00000007");
          // The supervisor's window opens after message 78 has been
          // answered: it is watched for until it shows.
          if (key)
            WhenModal<TKelvoPasswordForm>([this](TKelvoPasswordForm& form) {
              ++supervisor_asked;
              form.TimerPassword->setInterval(0);
              form.UserName->setText("ADMIN");
              form.UsersKey->setText("1234");
              QTest::mouseClick(form.B_Aceptar001, Qt::LeftButton);
            });
          Cargar(w);
          // A final document is copied: the window's customer stays.
          EXPECT_EQ(Loaded(w), std::vector<std::string>{std::string("P0001 x 3 ") + (key ? "1" : "1.5") +
                                                        " 1/11 00000007"});
          EXPECT_EQ(w.KeyCliente, "C0001");
        },
        true));
    EXPECT_EQ(prompts, std::vector<std::string>{"Documento vencido, los precios serán recalculados"});
  }
  EXPECT_EQ(supervisor_asked, 1);
}

TEST_F(FacturasCargaTest, AClosedPeriodIsLeftEvenWhenTheLoadFails) {
  const int32_t quote = AddDocument(9, 4, "C0002", "00000012", "1.50");
  EXPECT_TRUE(OpenFacturas([&](TKelvoVentasFacturasForm& w) {
    FacturasTest::Choose(w.DepositoSource, "Alm");
    FacturasTest::Choose(w.DepositoTarget, "Inv");
    Sell(w, "P0002", "1");
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    Choose(quote, 9, 4, "C0002", "00000012");
    TKelvoSettings& s = Settings();
    const std::string data = s.DATAPATH;
    // The browser switched to a closed period.
    before_choice = [&s] {
      s.PREFIXHISTORICO = "H2025";
      s.HISTORIADATAPATH = "HISTORIA\\2025\\";
    };
    // The refusal's message fails, as a lost connection would.
    SetMessageDlgHandler([](const std::string& text, TMsgDlgType, TMsgDlgButtons) -> TModalResult {
      throw std::runtime_error(text);
    });
    EXPECT_THROW(w.LoadItems(true), std::runtime_error);
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      return mrOk;
    });
    EXPECT_TRUE(s.PREFIXHISTORICO.empty());
    EXPECT_EQ(s.HISTORIADATAPATH, data);
    EXPECT_FALSE(w.NoActivePanel);
    EXPECT_TRUE(modules->DataModuleTrans.FTI_OPERACIONINV.Active()) << "the document tables reopened";
    EXPECT_EQ(w.Lines.Count(), 2);
  }));
}

}  // namespace
