// The invoice window's customer, currency, stock, offer and look-up price
// paths, opened from "&Facturas" on a copied demo company and driven with
// the clerk's keys; what the window decides is read back from its lines.
#include <gtest/gtest.h>

#include <QToolButton>
#include <QTreeWidget>

#include "core/prompt_service.h"
#include "core/shell/record_chooser.h"
#include "core/shell/window_factory.h"
#include "documents/sales/kelvo_help_empaque_form.h"
#include "documents/sales/lookup_prices.h"
#include "tests/support/fake_leaf.h"
#include "tests/documents_sales_windows/facturas_fixture.h"

namespace {

// The fixture behind the tests below. They share one pattern: write rows and options into the
// copied company, open the invoice window, drive it inside the callback, then check the window's
// lines and the recorded prompts. Rows are written before OpenFacturas so that the window finds
// them when it loads a customer or a product.
class VentasRulesTest : public FacturasTest {
 protected:
  void SetUp() override {
    FacturasTest::SetUp();
    // Yes to the questions the test expects; every text is recorded.
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons buttons) {
      // The text is stored before the answer is chosen, so a refused question is still in prompts.
      // A message without a Yes button gets Ok. Of the questions, just those starting with
      // "Convertir" get Yes and the rest get No, so by default the overdue-balance question opens
      // nothing. A test that needs another answer installs its own handler after SetUp, which
      // replaces this one.
      prompts.push_back(text);
      if ((buttons & mbYes) == 0) return mrOk;
      return text.starts_with("Convertir") ? mrYes : mrNo;
    });
  }
  void TearDown() override {
    SetRecordChooser(nullptr);
    FacturasTest::TearDown();
  }
  // Runs `fill` on a new row of the data table `name` and posts it.
  void WriteRow(const std::string& name, const std::function<void(nuxtor::TNUXTORTable&)>& fill) {
    nuxtor::TNUXTORTable t;
    const TKelvoSettings& s = Settings();
    // The file name is built from the table name and the configured extension, in the data folder
    // under the database path, so the settings must already point at the copied company when this
    // runs.
    modules->SistemaFiles.Openfiles(t, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules->SistemaFiles.qzDataBaseI, true);
    t.Append();
    // The callback sets fields only, because the Append before it and the Post after it belong to
    // this helper. Callbacks given to SetRows differ: they work on a row that exists and call Edit
    // themselves.
    fill(t);
    t.Post();
    t.Close();
  }
  // The years a customer's card is valid (SSistema's VIGENCIA_CARNET).
  void WriteSistemaCarnet(int years) {
    SetRows("SSistema", "", "", [&](nuxtor::TNUXTORTable& t) {
      t.Edit();
      t.FieldByName("VIGENCIA_CARNET")->SetAsInteger(years);
    });
  }
  // Receivable rows of `customer`: kind, number, balance, due date, bounced.
  struct TReceivable {
    int kind;
    const char* number;
    const char* amount;
    TDateTime due;
    bool bounced;
  };
  // Appends to the module's own FCC_CLIENTE, not to a local table, and closes the receivables
  // files at the end. The tests therefore call it before the window is open. Rows add up: a second
  // call for the same customer keeps the first call's balances.
  void WriteReceivables(const char* customer, std::initializer_list<TReceivable> rows) {
    TClientesFiles& files = modules->ClientesFiles;
    files.ClientesCxCOpenFiles();
    nuxtor::TNUXTORTable& t = files.FCC_CLIENTE;
    for (const TReceivable& r : rows) {
      t.Append();
      t.FieldByName("FCC_CODIGO")->SetAsString(customer);
      t.FieldByName("FCC_NUMERO")->SetAsString(r.number);
      t.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(r.kind);
      t.FieldByName("FCC_SALDODOCUMENTO")->SetAsCurrency(Curr(r.amount));
      t.FieldByName("FCC_FECHAVENCIMIENTO")->SetAsDateTime(r.due);
      t.FieldByName("FCC_ESCHEQUEDEVUELTO")->SetAsBoolean(r.bounced);
      t.Post();
    }
    files.ClientesCxCCloseFiles();
  }
  // Sets one field of a customer.
  void Customer(const char* code, const char* field, const std::string& value) {
    // The value goes in as text whatever the field holds, as with the currency code "2" for
    // FC_MONEDA.
    SetRows("Sclientes", "FC_CODIGO", code, [&](nuxtor::TNUXTORTable& t) {
      t.Edit();
      t.FieldByName(field)->SetAsString(value);
    });
  }
  // Accepts the entry row as the clerk does: Enter on the price, Enter on the total.
  static void Accept() {
    // Both keys go to whatever has the focus, so the price must have it already. Sell leaves it
    // there; after a quantity is retyped, one more Enter is needed first. Nothing here checks that
    // the line was taken, so callers look at Lines.Count(), which includes the open entry row: one
    // accepted line gives 2, and a refused one leaves the count as it was.
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
  }
  // The product X001 with `stock` in the main warehouse; `kind` its class.
  void Product(const char* code, const char* stock, int kind = 0) {
    // Class 0 leaves the row as AddProduct wrote it; any other value is written over it
    // afterwards. The stock test passes 1 for a service.
    AddProduct(code, "Prueba", 0, stock);
    if (kind != 0)
      SetRows("Sinventario", "FI_CODIGO", code, [&](nuxtor::TNUXTORTable& t) {
        t.Edit();
        t.FieldByName("FI_CLASIFICACION")->SetAsInteger(kind);
      });
  }
};

TEST_F(VentasRulesTest, TheCustomersCurrencySetsTheComboAndTheFactor) {
  Settings().ManageMonedas = true;
  Customer("C0003", "FC_MONEDA", "2");
  EXPECT_TRUE(OpenFacturas([this](TKelvoVentasFacturasForm& w) {
    EXPECT_TRUE(w.ComboMonedas->isHidden());  // the first customer buys in the local currency
    Choose(w.DepositoTarget, "Dis");
    ASSERT_EQ(w.KeyCliente, "C0003");
    ASSERT_FALSE(w.ComboMonedas->isHidden());
    // The combo counts from 0 and the currency codes from 1, so currency 2 is index 1 here while
    // MonedaOperacion below is 2.
    EXPECT_EQ(w.ComboMonedas->currentIndex(), 1);
    EXPECT_EQ(w.ComboMonedas->currentText(), "Dólares");
    EXPECT_EQ(w.ComboMonedas->itemText(0), "Bolívares");
    EXPECT_EQ(w.Edit_FactorCambio->Value(), Curr("36.5"));
    EXPECT_EQ(w.Label_FactordeCambio->text(), "Factor de Cambio Actual : 36.5000 US$");
    EXPECT_EQ(w.MonedaOperacion, 2);
    EXPECT_TRUE(w.LaVentaEsImportada());
    // The clerk types another factor; choosing the customer again keeps it.
    ASSERT_TRUE(w.Edit_FactorCambio->isEnabled());
    // The click moves the focus to the field, since Type and Key send to the focused widget. The
    // old factor is selected so that "37" replaces it, and Tab leaves the field, after which
    // FactorMonedaCurso is read.
    QTest::mouseClick(w.Edit_FactorCambio, Qt::LeftButton);
    w.Edit_FactorCambio->selectAll();
    Type("37");
    Key(Qt::Key_Tab);
    EXPECT_EQ(w.FactorMonedaCurso, Curr("37"));
    EXPECT_EQ(w.Label_FactordeCambio->text(), "Factor de Cambio Actual : 37.0000 US$");
    Choose(w.DepositoTarget, "Dis");
    EXPECT_EQ(w.Edit_FactorCambio->Value(), Curr("37"));
    // Back to the local currency with a local customer.
    Choose(w.DepositoTarget, "Bod");
    EXPECT_TRUE(w.ComboMonedas->isHidden());
    EXPECT_EQ(w.MonedaOperacion, 1);
    // The local currency has factor 1, so the typed 37 must not survive the change of customer.
    EXPECT_EQ(w.FactorMonedaCurso, Curr("1"));
  }));
  // An inactive currency, and one missing from the table, sell locally.
  SetRows("Smoneda", "FM_CODE", "2", [](nuxtor::TNUXTORTable& t) {
    t.Edit();
    t.FieldByName("FM_STATUS")->SetAsBoolean(false);
  });
  // Code "2" has a row, switched off just above, and "9" has none. The row is switched off only
  // after the first window has closed, because that part needs the currency active. Each code gets
  // a new window, as the customer's record changes between them.
  for (const char* currency : {"2", "9"}) {
    Customer("C0003", "FC_MONEDA", currency);
    EXPECT_TRUE(OpenFacturas([](TKelvoVentasFacturasForm& w) {
      Choose(w.DepositoTarget, "Dis");
      ASSERT_EQ(w.KeyCliente, "C0003");
      EXPECT_TRUE(w.ComboMonedas->isHidden());
      EXPECT_FALSE(w.LaVentaEsImportada());
      EXPECT_EQ(w.MonedaOperacion, 1);
      EXPECT_EQ(w.FactorMonedaCurso, Curr("1"));
    }));
  }
}

// The header's amount names the currency the combo shows, whichever way
// the currency changed: a customer, the clerk's choice in the combo.
TEST_F(VentasRulesTest, TheHeaderTotalsFollowTheDocumentsCurrency) {
  Settings().ManageMonedas = true;
  Settings().FactorAplicar = 36.5;
  Customer("C0003", "FC_MONEDA", "2");
  EXPECT_TRUE(OpenFacturas([](TKelvoVentasFacturasForm& w) {
    EXPECT_EQ(w.Label_Costo->text(), "0.00");
    EXPECT_FALSE(w.GroupDivisas->isHidden());
    Choose(w.DepositoTarget, "Dis");
    ASSERT_EQ(w.ComboMonedas->currentIndex(), 1);
    EXPECT_EQ(w.Label_Costo->text(), "US$ 0.00");
    // A dollar document shows no reference amount in dollars.
    EXPECT_TRUE(w.GroupDivisas->isHidden());
    // The clerk picks the local currency in the combo, then dollars again.
    QTest::keyClick(w.ComboMonedas, Qt::Key_Up);
    ASSERT_EQ(w.ComboMonedas->currentIndex(), 0);
    // The same local amount reads "Bs 0.00" here and "0.00" at the start and the end of the test:
    // the symbol appears only while the combo is visible.
    EXPECT_EQ(w.Label_Costo->text(), "Bs 0.00");
    EXPECT_FALSE(w.GroupDivisas->isHidden());
    QTest::keyClick(w.ComboMonedas, Qt::Key_Down);
    ASSERT_EQ(w.ComboMonedas->currentIndex(), 1);
    EXPECT_EQ(w.Label_Costo->text(), "US$ 0.00");
    // A local customer hides the combo and its symbol.
    Choose(w.DepositoTarget, "Bod");
    ASSERT_TRUE(w.ComboMonedas->isHidden());
    EXPECT_EQ(w.Label_Costo->text(), "0.00");
    EXPECT_FALSE(w.GroupDivisas->isHidden());
  }));
}

TEST_F(VentasRulesTest, ConvertingTheDocumentTakesEveryLineToTheOtherCurrency) {
  Settings().ManageMonedas = true;
  Customer("C0003", "FC_MONEDA", "2");
  EXPECT_TRUE(OpenFacturas([](TKelvoVentasFacturasForm& w) {
    Choose(w.DepositoTarget, "Dis");
    QTest::mouseClick(w.Edit_FactorCambio, Qt::LeftButton);
    w.Edit_FactorCambio->selectAll();
    Type("4");
    Key(Qt::Key_Tab);
    // 1.50 in bolívares at 4.00: 0.375, cut to 0.38.
    Sell(w, "P0001", "10");
    Accept();
    ASSERT_EQ(w.Lines.Count(), 2);
    EXPECT_EQ(w.Lines.Entries[0].Item->PrecioSinDescuento, Curr("0.38"));
    // Lets pending layout and paint events run, so that the picture shows the finished line.
    QApplication::processEvents();
    w.grab().save(KELVO_SCREENSHOT_DIR "/facturas_moneda.png");
    ASSERT_TRUE(w.BotonConvert021->isEnabled());
    // The handler set in SetUp answers Yes to the "Convertir" question this click raises; with No
    // the lines would stay in dollars.
    QTest::mouseClick(w.BotonConvert021, Qt::LeftButton);
    const RegItemsProducto& line = *w.Lines.Entries[0].Item;
    // The conversion starts from the rounded price in the line, not from the product's: 0.38 × 4 =
    // 1.52, where the list price was 1.50. Ten units then give the 15.20 checked in the header
    // below.
    EXPECT_EQ(line.PrecioSinDescuento, Curr("1.52"));
    EXPECT_EQ(line.PrecioConDescuento, Curr("1.52"));
    EXPECT_EQ(w.ComboMonedas->currentIndex(), 0);
    EXPECT_FALSE(w.LaVentaEsImportada());
    EXPECT_EQ(w.MonedaOperacion, 1);
    EXPECT_EQ(w.Label_Costo->text(), "Bs 15.20");
    EXPECT_TRUE(w.PanelProgress->isHidden());
  }));
  EXPECT_TRUE(Prompted("Convertir la Transacción a <Bolívares>, confirme su selección."));
}

TEST_F(VentasRulesTest, OverdueBalancesAreAnnouncedAndBlockTotalling) {
  UserOptions().FacturaItemSpecial[21] = true;   // ShowSaldosChequesDev
  UserOptions().FacturaItemSpecial[22] = false;  // AllowOpSaldosVencidos
  UserOptions().FacturaItem[20] = false;         // AllowPassWord
  const TDateTime today = StrToDate(Settings().FechaSistema);
  // The three rows separate the figures of the message. The balance is 100 + 20 + 30 = 150.
  // Overdue is 100 + 20 = 120, because a document due on the working date already counts. The
  // cheque falls due in 30 days, so it is left out of the overdue sum and is reported only as
  // bounced, 30.
  WriteReceivables("C0001", {{1, "F1", "100", today - 1, false}, {3, "N1", "20", today, false},
                             {2, "CH1", "30", today + 30, true}});
  EXPECT_TRUE(OpenFacturas(
      [this](TKelvoVentasFacturasForm& w) {
        Choose(w.DepositoTarget, "Inv");
        ASSERT_EQ(w.KeyCliente, "C0001");
        EXPECT_TRUE(w.DisableActivo);
        EXPECT_EQ(w.SaldoPendienteCliente, Curr("150"));
        // A blocked customer can still be given lines. The block set on choosing the customer
        // takes effect at "Totalizar", so the test needs a real line to show that the refusal is
        // not about an empty document.
        Sell(w, "P0001", "1");
        Accept();
        ASSERT_EQ(w.Lines.Count(), 2);
        QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
      },
      true));
  EXPECT_TRUE(Prompted("El Clientes  presenta  saldo pendiente por un monto de 150.00\r"
                       "Saldo Vencido   por un monto de 120.00\r"
                       "Cheques devueltos por un monto de 30.00\r"
                       "Desea ver las cuentas x cobrar Si o No ?"))
      << (prompts.empty() ? "" : prompts.front());
  EXPECT_EQ(hook_calls, 0);  // "Totalizar" refused the blocked customer
}

// "Si" to the question opens the receivables of that customer, over the
// tables the window keeps open.
TEST_F(VentasRulesTest, YesToTheOverdueQuestionOpensTheCustomersReceivables) {
  UserOptions().FacturaItemSpecial[21] = true;   // ShowSaldosChequesDev
  UserOptions().FacturaItemSpecial[22] = false;  // AllowOpSaldosVencidos
  UserOptions().FacturaItem[20] = false;         // AllowPassWord
  const TDateTime today = StrToDate(Settings().FechaSistema);
  WriteReceivables("C0001", {{1, "F1", "100", today - 1, false}, {2, "CH1", "30", today + 30, true}});
  // Replaces the handler from SetUp, which would answer No. The question is recognised by its
  // ending because the amounts come before it in the same text.
  SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    prompts.push_back(text);
    return text.ends_with("Desea ver las cuentas x cobrar Si o No ?") ? mrYes : mrNo;
  });
  std::vector<TWindowRequest> opened;
  TWindowClass spy;
  spy.Subsystem = 17;
  // Stands in for the receivables report window: it copies the request for the checks below and
  // creates no dialog.
  spy.Create = [&opened](const TWindowRequest& request) -> QDialog* {
    opened.push_back(request);
    return nullptr;
  };
  RegisterWindowClass("TKelvoSelectReportesClientesForm", spy);
  EXPECT_TRUE(OpenFacturas(
      [this](TKelvoVentasFacturasForm& w) {
        Choose(w.DepositoTarget, "Inv");
        Sell(w, "P0001", "1");
        Accept();
        QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
      },
      true));
  // Unregistered before the assertions, since a failing ASSERT returns at once and would leave the
  // class registered with a reference to the local vector.
  UnregisterWindowClass("TKelvoSelectReportesClientesForm");
  ASSERT_FALSE(opened.empty()) << (prompts.empty() ? "" : prompts.front());
  // Only the first request is checked; the test does not require that there was just one.
  EXPECT_EQ(opened[0].ReportNumber, 2);
  EXPECT_EQ(opened[0].Properties.value("ActivarClientes").toString(), "C0001");
  EXPECT_EQ(opened[0].Properties.value("ClientesProveedores").toInt(), 1);
  EXPECT_TRUE(opened[0].Properties.value("InsideModule").toBool());
}

// The customer the window opens on, before any is chosen, is blocked by its
// overdue invoice as a chosen one is, without the question.
TEST_F(VentasRulesTest, TheCustomerTheWindowOpensOnIsBlockedByItsOverdueBalance) {
  UserOptions().FacturaItemSpecial[21] = true;   // ShowSaldosChequesDev
  UserOptions().FacturaItemSpecial[22] = false;  // AllowOpSaldosVencidos
  UserOptions().FacturaItem[20] = false;         // AllowPassWord
  const TDateTime today = StrToDate(Settings().FechaSistema);
  // Due on the working date, no grace days: overdue.
  for (const char* customer : {"C0001", "C0002", "C0003"}) WriteReceivables(customer, {{1, "F1", "80.50", today, false}});
  // The test does not assume which customer comes first. The three customers get the same overdue
  // 80.50, so the balance and the block are the same for whichever one the window opens on, and
  // the name is kept only to show that there was one.
  std::string opened_on;
  EXPECT_TRUE(OpenFacturas(
      [&](TKelvoVentasFacturasForm& w) {
        opened_on = w.KeyCliente;
        EXPECT_TRUE(w.DisableActivo);
        EXPECT_EQ(w.SaldoPendienteCliente, Curr("80.50"));
        Sell(w, "P0001", "1");
        Accept();
        ASSERT_EQ(w.Lines.Count(), 2);
        QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
      },
      true));
  EXPECT_FALSE(opened_on.empty());
  // Compares the whole list: one message, the refusal at "Totalizar". An overdue question on
  // opening would be a second entry and fail the test.
  EXPECT_EQ(prompts, std::vector<std::string>{ClienteBloqueadoText(true)});
  EXPECT_EQ(hook_calls, 0);
}

TEST_F(VentasRulesTest, ACustomerChangeWithLinesKeepsTheExemption) {
  GrantAuthorisation(_Ventas);
  SetRows("Sclientes", "FC_CODIGO", "C0002", [](nuxtor::TNUXTORTable& t) {
    t.Edit();
    t.FieldByName("FC_EXENTO")->SetAsBoolean(true);
  });
  // The customer browser answers C0003.
  std::string offered;
  // Replaces the customer browser with a leaf that answers C0003 each time it is opened, and keeps
  // the title it was given. Both clicks below therefore ask for the same change; what differs is
  // whether the document has lines.
  RegisterFakeLeaf("TKelvoInfoClientesForm", [&](const QDialog& leaf) {
    offered = leaf.property("Title").toString().toStdString();
    return std::string("C0003");
  });
  EXPECT_TRUE(OpenFacturas([this](TKelvoVentasFacturasForm& w) {
    ASSERT_EQ(w.KeyCliente, "C0002");
    EXPECT_TRUE(w.ExcentoImpuestos);
    // Without lines the browser's choice is taken at once.
    QTest::mouseClick(w.B_InfoClientes006, Qt::LeftButton);
    EXPECT_EQ(w.KeyCliente, "C0003");
    EXPECT_FALSE(w.ExcentoImpuestos);
    Choose(w.DepositoTarget, "Bod");
    Sell(w, "P0001", "1");
    Accept();
    ASSERT_EQ(w.Lines.Count(), 2);
    // Set up before the click, because the supervisor's prompt comes up while the click is still
    // being handled. The authorisation does not carry the change through: with a line in the
    // document the exempt C0002 stays.
    AnswerSupervisor();
    QTest::mouseClick(w.B_InfoClientes006, Qt::LeftButton);
    EXPECT_EQ(w.KeyCliente, "C0002");  // refused
  }));
  // The first letter is left out so that the title matches with a capital or a small "c".
  EXPECT_NE(offered.find("lientes"), std::string::npos) << offered;
  UnregisterWindowClass("TKelvoInfoClientesForm");
  // One request in all: the first change, made without lines, asked nobody.
  EXPECT_EQ(supervisor_asked, 1);
  EXPECT_TRUE(Prompted(" El clientes  actual es exento de impuestos"));
}

TEST_F(VentasRulesTest, TheCardOfTheChosenCustomerExpires) {
  WriteSistemaCarnet(1);
  SetRows("Sclientes", "FC_CODIGO", "C0001", [](nuxtor::TNUXTORTable& t) {
    t.Edit();
    // Issued 730 days before the working date on a card valid for one year, so it ran out about a
    // year ago.
    t.FieldByName("FC_EMISION")->SetAsDateTime(StrToDate(Settings().FechaSistema) - 730);
  });
  EXPECT_TRUE(OpenFacturas([](TKelvoVentasFacturasForm& w) { Choose(w.DepositoTarget, "Inv"); }));
  ASSERT_FALSE(prompts.empty());
  EXPECT_TRUE(prompts.back().starts_with("La vigencia del carnet expiró el ")) << prompts.back();
}

TEST_F(VentasRulesTest, TheStockOfTheWarehouseLimitsTheLines) {
  Product("X001", "5");
  Product("S001", "0", 1);  // a service
  UserOptions().FacturaItem[20] = false;  // AllowPassWord
  EXPECT_TRUE(OpenFacturas([](TKelvoVentasFacturasForm& w) {
    Sell(w, "X001", "3");
    Accept();
    ASSERT_EQ(w.Lines.Count(), 2);
    // Lines not yet saved count against the stock: 5 in the warehouse less the 3 already in this
    // document leaves 2, the figure in the warning, and 3 more are refused.
    Sell(w, "X001", "3");
    Accept();
    EXPECT_EQ(w.Lines.Count(), 2);  // refused
    // Drops the refused entry, so that the service starts on a fresh row. The service has stock 0
    // and is still accepted without a warning.
    Key(Qt::Key_Escape);
    Sell(w, "S001", "1");
    Accept();
    EXPECT_EQ(w.Lines.Count(), 3);
  }));
  const std::string warning = "La cantidad supera Existencia Disponible.\rDisponible en Almacén principal: 2";
  EXPECT_EQ(prompts, std::vector<std::string>{warning});
  // With negative stock allowed the line goes in after the warning.
  UserOptions().FacturaItem[2] = true;
  // The list grows across both windows and is compared whole, so the first warning must go. The
  // second warning again says 2, because the first document was never totalled and the stock is
  // still 5.
  prompts.clear();
  EXPECT_TRUE(OpenFacturas([](TKelvoVentasFacturasForm& w) {
    Sell(w, "X001", "3");
    Accept();
    Sell(w, "X001", "3");
    Accept();
    EXPECT_EQ(w.Lines.Count(), 3);
  }));
  EXPECT_EQ(prompts, std::vector<std::string>{warning});
}

// The product look-ups' stock column shows each product's stock, as the
// other item windows' do.
TEST_F(VentasRulesTest, TheProductLookupsShowTheStock) {
  Product("X001", "5");
  EXPECT_TRUE(OpenFacturas([](TKelvoVentasFacturasForm& w) {
    for (TKelvoLookupCombo* combo : {w.EditCode, w.EditDescripcion}) {
      combo->RefreshLookup();
      int code = -1, stock = -1;
      // The columns are found by field name, as the two look-ups need not share an order. The -1
      // start lets the assertions below stop the test before a missing column is used as an index.
      for (std::size_t i = 0; i < combo->Columns().size(); ++i) {
        if (combo->Columns()[i].Field == "FI_CODIGO") code = static_cast<int>(i);
        if (combo->Columns()[i].Field == "FI_EXISTDEP") stock = static_cast<int>(i);
      }
      ASSERT_GE(code, 0);
      ASSERT_GE(stock, 0);
      // Tells a product missing from the list apart from one whose stock cell is blank when the
      // check fails.
      std::string shown = "(no row)";
      for (int row = 0; row < combo->RowCount(); ++row)
        if (combo->CellText(row, code) == "X001") shown = combo->CellText(row, stock);
      EXPECT_EQ(shown, "5") << combo->objectName().toStdString();
    }
  }));
}

TEST_F(VentasRulesTest, CtrlHInTheQuantityOpensThePackageList) {
  Product("X001", "50");
  Product("X002", "50");
  SetRows("Sinventario", "FI_CODIGO", "X001", [](nuxtor::TNUXTORTable& t) {
    t.Edit();
    t.FieldByName("FI_CAPACIDAD")->SetAsCurrency(Curr("0.5"));
  });
  // Counts the dialogs that really opened. The last case needs it: after Esc the quantity is 6
  // whether or not a dialog appeared, so only the count of 3 shows that it did.
  int opened = 0;
  EXPECT_TRUE(OpenFacturas([&](TKelvoVentasFacturasForm& w) {
    // A product sold by the unit opens nothing.
    OpenRow(w);
    Type("X002");
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.EditCantidad);
    Key(Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), w.EditCantidad);
    Key(Qt::Key_Escape);

    // Enter on row 5: five packages (origin 0).
    OpenRow(w);
    Type("X001");
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.EditCantidad);
    WhenModal<TKelvoHelpEmpaqueForm>([&](TKelvoHelpEmpaqueForm& help) {
      ++opened;
      EXPECT_EQ(help.windowTitle(), "Información de Empaque");
      // Row n, counted from 0, stands for n + 1 packages and shows what they hold at 0.5 each. The
      // last of the 250 rows, index 249, is therefore 250 packages holding 125.000.
      ASSERT_EQ(help.ListaCapacidad->topLevelItemCount(), 250);
      EXPECT_EQ(help.ListaCapacidad->headerItem()->text(0), "Cantidad");
      EXPECT_EQ(help.ListaCapacidad->headerItem()->text(1), "Capacidad o Contenido");
      EXPECT_EQ(help.ListaCapacidad->columnWidth(0), 110);
      EXPECT_EQ(help.ListaCapacidad->columnWidth(1), 125);
      QTreeWidgetItem* last = help.ListaCapacidad->topLevelItem(249);
      EXPECT_EQ(last->text(0), "250");
      EXPECT_EQ(last->text(1).trimmed(), "125.000");
      EXPECT_EQ(QApplication::focusWidget(), help.ListaCapacidad);
      // Four steps down from the first row reach index 4, which is five packages. Enter takes the
      // number of packages, 5, and not their content, 2.5.
      for (int i = 0; i < 4; ++i) Key(Qt::Key_Down);
      Key(Qt::Key_Return);
    });
    Key(Qt::Key_H, Qt::ControlModifier);
    w.activateWindow();  // offscreen, the window is not active again by itself
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(QApplication::focusWidget(), w.EditCantidad);
    EXPECT_EQ(w.EditCantidad->Value(), Curr("5"));

    // "C&apacidad" on row 12: what twelve packages hold.
    WhenModal<TKelvoHelpEmpaqueForm>([&](TKelvoHelpEmpaqueForm& help) {
      ++opened;
      // Index 11 is twelve packages; "C&apacidad" takes their content instead, 12 × 0.5 = 6.
      help.ListaCapacidad->setCurrentItem(help.ListaCapacidad->topLevelItem(11));
      QTest::mouseClick(help.B_Capacidad, Qt::LeftButton);
    });
    Key(Qt::Key_H, Qt::ControlModifier);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(w.EditCantidad->Value(), Curr("6"));

    // Esc keeps the quantity.
    WhenModal<TKelvoHelpEmpaqueForm>([&](TKelvoHelpEmpaqueForm&) {
      ++opened;
      Key(Qt::Key_Escape);
    });
    Key(Qt::Key_H, Qt::ControlModifier);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(w.EditCantidad->Value(), Curr("6"));
    Key(Qt::Key_Escape);
  }));
  EXPECT_EQ(opened, 3);
  EXPECT_TRUE(prompts.empty());
}

TEST_F(VentasRulesTest, OffersAndAgreementsPriceTheRowAndTheLookupShowsPrices) {
  WriteRow("SInvOferta", [](nuxtor::TNUXTORTable& t) {
    t.FieldByName("FO_PRODUCTO")->SetAsString("P0001");
    t.FieldByName("FO_DESCRIPCION")->SetAsString("Oferta de temporada");
    t.FieldByName("FO_CODE")->SetAsInteger(7);
    t.FieldByName("FO_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FO_STATUS")->SetAsBoolean(true);
    t.FieldByName("FO_PRECIODESC")->SetAsCurrency(Curr("1.20"));
    t.FieldByName("FO_UNDDESCARGA")->SetAsCurrency(Curr("1"));
    // Ten offered less nine sold leaves one unit. That is why the quantity 2 is refused below, 1
    // is accepted, and the message ends in 1.
    t.FieldByName("FO_CANTIDADLIMITADA")->SetAsCurrency(Curr("10"));
    t.FieldByName("FO_CANTIDADVENDIDA")->SetAsCurrency(Curr("9"));
    t.FieldByName("FO_DIASSEMANAOFERTA")->SetAsInteger(2);
    t.FieldByName("FO_HORAINICIO")->SetAsDateTime(EncodeTime(12, 0, 0, 0));
    t.FieldByName("FO_HORAFINAL")->SetAsDateTime(EncodeTime(11, 59, 59, 0));
    t.FieldByName("FO_FINALPM")->SetAsBoolean(true);
  });
  WriteRow("Sconvenios", [](nuxtor::TNUXTORTable& t) {
    t.FieldByName("FCV_TIPO")->SetAsInteger(1);
    t.FieldByName("FCV_CLIENTE")->SetAsString("C0002");
    t.FieldByName("FCV_DPTOPRODUCTO")->SetAsString("P0003");
    t.FieldByName("FCV_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FCV_FECHAFIN")->SetAsDateTime(EncodeDate(2026, 12, 31));
    t.FieldByName("FCV_PORCPRECIO1")->SetAsCurrency(Curr("3"));
  });
  EXPECT_TRUE(OpenFacturas([](TKelvoVentasFacturasForm& w) {
    // The agreement above is written for C0002 and no customer is chosen in this test, so the
    // price of P0003 depends on the window opening on this one.
    EXPECT_EQ(w.KeyCliente, "C0002");
    // The look-up's price column: level 1 with tax.
    w.EditCode->RefreshLookup();
    int column = -1;
    for (std::size_t i = 0; i < w.EditCode->Columns().size(); ++i)
      if (w.EditCode->Columns()[i].Field == "FI_PRECIOCLIE") column = static_cast<int>(i);
    ASSERT_GE(column, 0);
    ASSERT_GT(w.EditCode->RowCount(), 0);
    EXPECT_EQ(w.EditCode->CellText(0, 0), "P0001");
    // 1.50 plus 16 % tax: 1.50 + 0.24.
    EXPECT_EQ(w.EditCode->CellText(0, column), "1.74");
    const int reads = w.LookupPrices().Reads();
    w.EditCode->RefreshLookup();
    EXPECT_EQ(w.LookupPrices().Reads(), reads);  // drawn again from the window's records

    // The offer replaces the levels: 1.20 + 16 %.
    Sell(w, "P0001", "2");
    ASSERT_EQ(w.Engine().DetallePrecios.size(), 1u);
    EXPECT_EQ(w.Engine().DetallePrecios[0].Descripcion, "Oferta de temporada");
    // The tax on 1.20 is 0.192, rounded to 0.19, which gives 1.39.
    EXPECT_EQ(w.EditPrecio->Value(), Curr("1.39"));
    Accept();
    EXPECT_EQ(w.Lines.Count(), 1);  // refused: one unit left under the limit
    // The refused entry stays open, so only its quantity is corrected. Enter then moves on to the
    // price, where Accept expects the focus.
    w.EditCantidad->setFocus();
    w.EditCantidad->selectAll();
    Type("1");
    Key(Qt::Key_Return);
    Accept();
    ASSERT_EQ(w.Lines.Count(), 2);
    // The accepted line keeps where its price came from and the offer's name, so both can be read
    // after the entry row has moved on.
    EXPECT_EQ(w.Lines.Entries[0].Item->OrigenPrice, OrigenOferta);
    EXPECT_EQ(w.Lines.Entries[0].Item->NombreOferta.str(), "Oferta de temporada");

    // The customer's agreement on P0003.
    Sell(w, "P0003", "1");
    ASSERT_EQ(w.Engine().DetallePrecios.size(), 1u);
    EXPECT_EQ(w.Engine().DetallePrecios[0].Descripcion, "Convenio de Precios");
    // 3.00 plus 16 % tax: 3.00 + 0.48.
    EXPECT_EQ(w.EditPrecio->Value(), Curr("3.48"));
  }));
  EXPECT_TRUE(Prompted("La cantidad supera el límite de la oferta 1"));
}

}  // namespace
