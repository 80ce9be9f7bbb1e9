// The layaway window: a layaway posted open under "NO_APARTADO", and
// "Abonos" (F5) taking deposits on an open layaway: the receivable row of
// kind 11 read back from the table, the cash-receipt number drawn, the
// receipt's header, and every way a deposit is refused writing nothing.
#include <QDir>
#include <set>
#include <QShortcut>
#include <QToolButton>

#include "core/path_mapper.h"
#include "core/print_formats.h"
#include "core/system_messages.h"
#include "core/shell/document_browser.h"
#include "documents/sales/abono_apartado.h"
#include "documents/sales/kelvo_ventas_apartados_form.h"
#include "tests/documents_sales_windows/totalizar_fixture.h"
#include "tests/support/commit_kill.h"
#include "tests/support/scenario.h"

namespace {

using namespace totalizar_test;

// The layaway "00000005" as a deposit reads it from its header row.
TApartadoAbono Apartado5(TKelvoDataModules& modules) {
  // Opens the company's operations table through the same modules a window uses. It serves both
  // the child processes and the tests that call RegistrarAbono directly, so each of them starts
  // from a balance read at this moment.
  nuxtor::TNUXTORTable h;
  const TKelvoSettings& s = Settings();
  modules.SistemaFiles.Openfiles(h, "SOperacionInv" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                 &modules.SistemaFiles.qzDataBaseI, true);
  // A key of 0 doubles as "not found yet", and the loop ends at the first row whose document
  // number matches.
  int32_t key = 0;
  for (h.First(); !h.Eof() && key == 0; h.Next())
    if (h.FieldByName("FTI_DOCUMENTO")->AsString() == "00000005") key = h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  // LeerApartado is given the key rather than the cursor's place, because the loop has already
  // moved one row past the match. An empty result becomes a default TApartadoAbono, so a missing
  // layaway is not reported here.
  std::optional<TApartadoAbono> apartado = LeerApartado(h, key);
  h.Close();
  return apartado.value_or(TApartadoAbono{});
}

// The deposit of 150.00 on the layaway "00000005", killed at a step of its
// commit (args: the company, the step).
KELVO_SCENARIO(abono_killed_at) {
  // Runs as a child process with modules of its own, since a kill in the test's process would end
  // the tests too.
  ChildCompany company(args.at(0));
  TAbono abono;
  abono.Apartado = Apartado5(*company.modules);
  abono.Monto = Currency::FromInteger(150);
  abono.Descripcion = "Apartados ";
  // Armed after the layaway is read and just before the deposit, so that the step counted belongs
  // to the deposit's commit. Reaching the return below means the process was not killed.
  kelvo_test::KillAtCommitStep(std::stoi(args.at(1)));
  RegistrarAbono(*company.modules, abono);
  return 0;
}

// The receipt's print form: keeps the header handed to it; fails while
// `failures` is above 0.
class TReceiptForm : public IPrintForm {
 public:
  // The three references point into the fixture, so what is recorded outlives the form, which the
  // factory makes anew for each print. The fixture must outlive every form.
  TReceiptForm(std::vector<RegEncOperacion>& headers, std::vector<int>& kinds, int& failures)
      : headers_(headers), kinds_(kinds), failures_(failures) {}
  bool OkCondicionales(const std::string&, int32_t&) override { return true; }
  void ShowModal() override {
    // The header and its kind are kept before the outcome is decided, so a failed attempt is
    // recorded too. One failure followed by a good retry leaves two entries.
    headers_.push_back(FormatEnc);
    kinds_.push_back(SourceOpePrint);
    // Tested before the countdown. With failures at 1, the first call fails and lowers it to 0,
    // and the second call prints.
    OkImpresion = failures_ <= 0;
    if (failures_ > 0) {
      --failures_;
      ErrorPrintMsg = "sin papel";
    }
  }

 private:
  std::vector<RegEncOperacion>& headers_;
  std::vector<int>& kinds_;
  int& failures_;
};

// Deposits on the layaway "00000005" once "go" arrives (args: the company,
// how many, the amount of each; default ten of 1.00); a deposit that finds
// the counter locked past the engine's retries is taken again, as its clerk
// would, and one refused because the layaway owes less is not.
KELVO_SCENARIO(abonos_side_by_side) {
  ChildCompany company(args.at(0));
  TAbono abono;
  // Read once, before "go", and reused for every deposit. From the second deposit on, the balance
  // held here is out of date, so the limit on what is owed has to come from the table inside
  // RegistrarAbono.
  abono.Apartado = Apartado5(*company.modules);
  abono.Monto = Currency::FromInteger(args.size() > 2 ? std::stoi(args[2]) : 1);
  const int count = args.size() > 1 ? std::stoi(args[1]) : 10;
  // Everything slow is done by now, so the two processes begin their deposits at nearly the same
  // time and really compete for the counter.
  kelvo_test::ScenarioWait();
  int refused = 0;
  // The loop header has no increment: i moves on when a deposit is taken or is refused because the
  // layaway changed. A database error leaves i alone, so the same deposit is tried again.
  for (int i = 0; i < count;) {
    try {
      RegistrarAbono(*company.modules, abono);
      ++i;
    } catch (const EAbonoCambiado&) {
      ++i;
    } catch (const nuxtor::EDatabaseError&) {
      // The tally covers the whole run, not one deposit. The 101st database error ends the process
      // with 2, which the tests see as an exit code other than 0 instead of a hang.
      if (++refused > 100) return 2;
    }
  }
  return 0;
}

class ApartadosTest : public FacturasTotalizarTest {
 protected:
  // The base fixture goes first because the layaway options are copied from the invoice options it
  // prepares. The counters set here are the starting point of every number expected below: the
  // first layaway is 00000007 and the first receipt 00000031.
  void SetUp() override {
    FacturasTotalizarTest::SetUp();
    TUserOptions& o = UserOptions();
    o.ApartadosItem = o.FacturaItem;
    // All special flags start off. The tests that leave a balance on credit turn on flag 13
    // themselves.
    o.ApartadosItemSpecial = TOptionFlags{};
    o.SpecialApartadosItem = o.SpecialFacturaItem;
    o.InitApartadoCamposTotal = o.InitFacturaCamposTotal;
    o.InitApartadoCamposTotal2 = o.InitFacturaCamposTotal2;
    o.InitApartadosReadOnlyTotal = o.InitFacturaReadOnlyTotal;
    o.InitApartadosReadOnlyTotal2 = o.InitFacturaReadOnlyTotal2;
    SetCounter("NO_APARTADO", 7);
    SetCounter("NO_RECIBOCAJA", 31);
    // Only the deposit question gets the test's own answer, matched by how its text begins. Any
    // other prompt with a Yes button gets No, which also declines a retry after a failed print,
    // and the rest get OK.
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons buttons) {
      prompts.push_back(text);
      if (text.rfind("Aplicar un abono", 0) == 0) return answer;
      return (buttons & mbYes) != 0 ? mrNo : mrOk;
    });
    // Stands in for the clerk picking a layaway in the browser. The callback reads `chosen` when
    // the browser opens, so a test may set it while the window is already up; 0 returns a result
    // with nothing chosen.
    SetSalesDocumentBrowser([this](QWidget*, const TDocumentBrowserRequest& request) {
      browsed = request;
      TDocumentBrowserResult result;
      if (chosen != 0) {
        RegUnicoOperacion row;
        row.NAutoInc = chosen;
        result.Chosen = row;
      }
      return result;
    });
    SetPrintFormFactory([this](const RegLoadFormatos&, bool, QWidget*, int32_t) {
      return std::make_unique<TReceiptForm>(receipts, receipt_kinds, print_failures);
    });
  }
  // The browser callback captures this fixture, so it is removed before the fixture goes. Training
  // mode is switched off here as well, because a failed assertion can leave a test before it
  // restores the setting.
  void TearDown() override {
    SetSalesDocumentBrowser(nullptr);
    Settings().InTraining = false;
    FacturasTotalizarTest::TearDown();
  }

  void OpenData(nuxtor::TNUXTORTable& t, const std::string& name) {
    const TKelvoSettings& s = Settings();
    modules->SistemaFiles.Openfiles(t, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules->SistemaFiles.qzDataBaseI, true);
  }
  // An open layaway "00000005" of customer C0001, net 500.00 with 100.00
  // paid at posting (`factor` its exchange factor); with `cuenta` its
  // receivable rows: kind 10 (balance 400.00) and the down payment, kind 11
  // entered by posting. Its header key.
  int32_t Layaway(const char* factor = "1", bool cuenta = true) {
    // The header and the receivables are written straight to the tables, without the posting code,
    // so a deposit test does not depend on posting. The amounts agree with each other: 500.00 net
    // less 100.00 paid leaves 400.00.
    nuxtor::TNUXTORTable h, c;
    OpenData(h, "SOperacionInv");
    h.Append();
    h.FieldByName("FTI_TIPO")->SetAsInteger(14);
    h.FieldByName("FTI_STATUS")->SetAsInteger(4);
    h.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
    h.FieldByName("FTI_DOCUMENTO")->SetAsString("00000005");
    h.FieldByName("FTI_RESPONSABLE")->SetAsString("C0001");
    h.FieldByName("FTI_PERSONACONTACTO")->SetAsString("Ana Rivas");
    h.FieldByName("FTI_RIFCLIENTE")->SetAsString("V-12345678");
    h.FieldByName("FTI_MONEDA")->SetAsInteger(1);
    h.FieldByName("FTI_MONEDAPAGO")->SetAsInteger(1);
    h.FieldByName("FTI_TOTALNETO")->SetAsCurrency(Curr("500"));
    h.FieldByName("FTI_SALDOOPERACION")->SetAsCurrency(Curr("400"));
    h.FieldByName("FTI_FACTORCAMBIO")->SetAsCurrency(Curr(factor));
    h.Post();
    // Read while the cursor still stands on the row just posted. This key is what the tests put in
    // `chosen`.
    const int32_t key = h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    h.Close();
    // Without receivable rows the header still shows 400.00 owed, so "Forma de Pago" opens as
    // usual and the refusal comes only when the deposit is registered. cuenta_key keeps its former
    // value in this case.
    if (!cuenta) return key;
    OpenData(c, "Scuentasxcobrar");
    // Both rows come from 6. That keeps the down payment, though of kind 11, out of Deposits(),
    // which asks for 1.
    for (const auto& [kind, amount, from] : {std::tuple{10, "400", 6}, std::tuple{11, "100", 6}}) {
      c.Append();
      c.FieldByName("FCC_CODIGO")->SetAsString("C0001");
      c.FieldByName("FCC_DOCUMENTOAPARTADO")->SetAsString("00000005");
      c.FieldByName("FCC_NUMERO")->SetAsString("00000005");
      c.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(kind);
      c.FieldByName("FCC_MONTODOCUMENTO")->SetAsCurrency(Curr(amount));
      c.FieldByName("FCC_SALDODOCUMENTO")->SetAsCurrency(Curr(amount));
      c.FieldByName("FCC_VIENEDE")->SetAsInteger(from);
      c.Post();
    }
    cuenta_key = 0;
    c.First();
    // Takes the first row of the table to be the kind 10 one, which holds when that row is
    // appended first to a table without receivables. Tests that call Layaway() again must delete
    // the earlier rows, or this key would belong to an old layaway.
    cuenta_key = c.FieldByName("FCC_CODIGOUNICO")->AsInteger();
    c.Close();
    return key;
  }
  // The company without receipt formats of layaway deposits (the shipped
  // one, "Abono", is installed with the others).
  void NoReceiptFormats() {
    // With the folder emptied a deposit is still written but no receipt is made, so `receipts`
    // stays empty. A failed ASSERT here leaves only this helper, not the test that called it.
    const TKelvoSettings& s = Settings();
    QDir folder(QString::fromStdString(ResolvePath(s.DATABASEPATH + s.REPORTCONFIGPATH + "CUENTASXCOBRAR\\APARTADOS\\")));
    for (const QString& name : folder.entryList({"*" + QString::fromStdString(s.PRINTCFG)}, QDir::Files))
      ASSERT_TRUE(folder.remove(name));
  }
  std::vector<TRow> Deposits() {
    // Kind 11 alone would also match the down payment written by Layaway(). The origin 1 narrows
    // the result to deposits taken through "Abonos" or RegistrarAbono.
    return Rows("Scuentasxcobrar", [](nuxtor::TNUXTORTable& t) {
      return t.FieldByName("FCC_TIPOTRANSACCION")->AsInteger() == 11 && t.FieldByName("FCC_VIENEDE")->AsInteger() == 1;
    });
  }
  // F5 in the window, `amount` paid in cash in "Forma de Pago", accepted;
  // `meanwhile` runs while "Forma de Pago" is open (another station).
  void Deposit(TKelvoVentasApartadosForm& w, const char* amount, const char* pending,
               const std::function<void()>& meanwhile = {}) {
    // The handler is set up before F5 is pressed, as the payment window is modal and has to be
    // driven from inside its own loop. `seen` records that it really opened.
    bool seen = false;
    WhenModal<TKelvoMontoCanceladoForm>([&](TKelvoMontoCanceladoForm& pago) {
      seen = true;
      EXPECT_EQ(pago.EditMonto->text().toStdString(), pending) << "the pending amount offered";
      // Runs after the window has offered its pending amount and before anything is accepted, so
      // the clerk goes on with a balance that another station has just made out of date.
      if (meanwhile) meanwhile();
      // Type and Key name no target widget, so the amount field needs the focus. Its text is then
      // selected whole, so that typing replaces the pending amount instead of adding to it.
      if (QApplication::focusWidget() == nullptr) pago.EditMonto->setFocus();
      pago.EditMonto->selectAll();
      Type(amount);
      for (int i = 0; i < 3; ++i) Key(Qt::Key_Return);
      Key(Qt::Key_A, Qt::AltModifier);
    });
    // The clerk is back in the window after the last deposit.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_F5);
    // The pointer is null before the window opens as well as after it closes, so it proves nothing
    // without `seen`. Waiting for both means the deposit is finished when the caller looks at the
    // tables.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen && w.KelvoMontoCanceladoForm == nullptr; }, 10000));
  }
  bool OpenApartados(const std::function<void(TKelvoVentasApartadosForm&)>& drive) {
    // The form is registered with the fixture's current modules before the menu opens it. `drive`
    // holds the clerk's actions; checks on the tables can run inside it or after the window is
    // done.
    RegisterVentasApartadosForm(*modules);
    return OpenFromMenu<TKelvoVentasApartadosForm>("Menu_Apartados", drive);
  }

  // Reply to the "Aplicar un abono" question; anything but Yes refuses the deposit.
  TModalResult answer = mrYes;
  // Header key of the layaway the browser stub returns, 0 for none.
  int32_t chosen = 0;
  // Unique code of the kind 10 receivable from the last Layaway() call that wrote receivables.
  // Deposits must point to it in FCC_CODIGOUNICO2.
  int32_t cuenta_key = 0;
  // The last request only: a second deposit overwrites the first one's.
  TDocumentBrowserRequest browsed;
  // One header for each print attempt, failed ones included; receipt_kinds runs parallel to it.
  std::vector<RegEncOperacion> receipts;
  std::vector<int> receipt_kinds;
  // How many of the next prints fail. Each form lowers this same variable through its reference.
  int print_failures = 0;
};

// Two deposits in one window session follow the balance down: 400.00 less 150.00 offers 250.00 the
// second time, and paying that leaves 0. Receipts 31 and 32 are used, so the counter ends at 33.
TEST_F(ApartadosTest, DepositsAreWrittenUnderTheirReceiptNumbersAndPrinted) {
  chosen = Layaway();
  ASSERT_TRUE(OpenApartados([&](TKelvoVentasApartadosForm& w) {
    EXPECT_EQ(w.windowTitle(), "Apartados ");
    ASSERT_TRUE(w.B_AbonoApartados->isVisible());
    EXPECT_EQ(w.B_AbonoApartados->text(), "Abonos");
    Deposit(w, "150", "400.00");
    EXPECT_EQ(w.NumeroReciboCaja, "00000031");
    Deposit(w, "250", "250.00");
    EXPECT_EQ(w.NumeroReciboCaja, "00000032");
    EXPECT_EQ(w.Lines.Count(), 1) << "the entry is left as it was";
  }));
  EXPECT_EQ(browsed.SourceName, "Abonos de Apartados ");
  EXPECT_EQ(browsed.CheckedOpt, (CheckedType{14}));
  EXPECT_EQ(browsed.CheckedStatus, (CheckedType{4}));
  EXPECT_TRUE(Prompted("Aplicar un abono por el monto de :150.00"));
  EXPECT_TRUE(Prompted("Aplicar un abono por el monto de :250.00"));

  const auto rows = Deposits();
  ASSERT_EQ(rows.size(), 2u);
  // `resto` is what the layaway owes after each deposit: 400 - 150 = 250, then 250 - 250 = 0.
  const struct {
    const char* numero;
    const char* monto;
    const char* resto;
  } expected[] = {{"00000031", "150", "250"}, {"00000032", "250", "0"}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(expected[i].numero);
    const TRow& r = rows[i];
    EXPECT_EQ(r.S("FCC_NUMERO"), expected[i].numero);
    EXPECT_EQ(r.S("FCC_CODIGO"), "C0001");
    EXPECT_EQ(r.S("FCC_DOCUMENTOAPARTADO"), "00000005");
    // The link to the layaway's kind 10 receivable, not to the down payment or the header.
    EXPECT_EQ(r.S("FCC_CODIGOUNICO2"), std::to_string(cuenta_key));
    EXPECT_EQ(r.S("FCC_NUMERO2"), "00000005");
    EXPECT_EQ(r.S("FCC_DOCUMENTOORIGEN"), "00000005");
    EXPECT_EQ(r.S("FCC_TIPOOPERACION"), "0");
    // The two spaces before "Documento" agree with the trailing space in the window's title,
    // "Apartados ". Trimming that text would change what is stored.
    EXPECT_EQ(r.S("FCC_DESCRIPCIONMOV"), "Abono a Apartados  Documento : 00000005\r\nAna Rivas");
    for (const char* f : {"FCC_MONTODOCUMENTO", "FCC_MONTOORIGINAL", "FCC_SALDODOCUMENTO"})
      EXPECT_EQ(r.C(f), Curr(expected[i].monto)) << f;
    // With an exchange factor of 1 the foreign columns stay at zero instead of repeating the
    // amount.
    for (const char* f : {"FCC_MONTOMONEDAEXT", "FCC_MONTOORIGINALEXT", "FCC_SALDOMONEDAEXT"})
      EXPECT_EQ(r.C(f), Currency()) << f << ": a layaway in local currency";
    EXPECT_EQ(r.C("FCC_FACTORCAMBIO"), Curr("1"));
    EXPECT_EQ(r.S("FCC_AFECTAVENTASMES"), "True");
    // The receipt reuses header fields for its own purposes: the layaway's number travels in
    // Total_CentroCosto and the balance still owed in Total_PrecioVenta. A print format reading
    // these fields depends on that use.
    const RegEncOperacion& h = receipts.at(i);
    EXPECT_EQ(h.NumeroDocumento.str(), expected[i].numero);
    EXPECT_EQ(h.Total_CentroCosto, "00000005");
    EXPECT_EQ(h.Total_Neto, Curr(expected[i].monto));
    EXPECT_EQ(h.TotalCosto, Curr(expected[i].monto));
    EXPECT_EQ(h.Total_PrecioVenta, Curr(expected[i].resto)) << "what remains owed";
    EXPECT_EQ(h.Total_RegistroCancelado[0].MontoPago, Curr(expected[i].monto));
    EXPECT_EQ(h.Total_DetalleComentario[1].str(), "Ana Rivas");
    EXPECT_EQ(receipt_kinds.at(i), 19);
  }
  EXPECT_EQ(Counter("NO_RECIBOCAJA"), 33);

  // The shipped receipt names the layaway's customer.
  TListaFormatos formats;
  // From here the installed format is rendered for real, using the header of the first deposit
  // that TReceiptForm kept. The kind 19 is the one recorded with both receipts above.
  LoadTransaccionesForPrint(false, 19, 7, formats, false);
  ASSERT_EQ(formats.size(), 1u);
  TPrintJob job(PrintJobOptions{formats[0].get(), true, 0}, nullptr);
  job.SourceOpePrint = static_cast<TOpInventario>(19);
  job.FormatEnc = receipts.at(0);
  QStringList title, summary;
  // Receives the prepared pages, so their texts can be read. Only the first non-empty texts of the
  // title and summary bands are kept, so further calls do not replace them.
  job.PrintSink = [&](const PreparedPages& pages, const QString&, const QString&, int) {
    if (title.isEmpty()) title = pages.TextsOf(0, "Titulo");
    if (summary.isEmpty()) summary = pages.TextsOf(0, "Resumen");
  };
  job.Run();
  ASSERT_TRUE(job.OkImpresion) << job.ErrorPrintMsg.toStdString();
  // Finds the value printed beside a caption: the text that follows its last exact occurrence. A
  // caption that is missing or comes last gives "<ninguno>", so the comparison fails with a
  // readable value instead of reading past the list.
  const auto after = [](const QStringList& texts, const char* caption) {
    const qsizetype at = texts.lastIndexOf(QString::fromUtf8(caption));
    return at < 0 || at + 1 >= texts.size() ? QStringLiteral("<ninguno>") : texts[at + 1].trimmed();
  };
  EXPECT_EQ(after(title, "Cliente:"), "Ana Rivas") << title.join('|').toStdString();
  EXPECT_EQ(after(title, "RIF:"), "V-12345678");
  // Of 400.00 owed, 150.00 paid: 250.00 remain, not the receipt's own zero.
  EXPECT_EQ(after(summary, "TOTAL"), "150.00") << summary.join('|').toStdString();
  EXPECT_EQ(after(summary, "Saldo"), "250.00");
}

// The clerk's layaway: P0001 × 2 (3.48), 1.00 paid in cash; then a deposit
// of the 2.48 it still owes, on the layaway just posted.
TEST_F(ApartadosTest, ALayawayPostedOpenTakesItsDeposit) {
  NoReceiptFormats();
  UserOptions().ApartadosItemSpecial[13] = true;  // LimiteExcedido: the balance goes on credit
  ASSERT_TRUE(OpenApartados([&](TKelvoVentasApartadosForm& w) {
    SellFromTheShop(w, "P0001", "2");
    ASSERT_EQ(w.Lines.Count(), 2);
    bool seen = false;
    WhenModal<TKelvoTotalVentasForm>([&](TKelvoTotalVentasForm& t) {
      seen = true;
      EXPECT_EQ(t.windowTitle(), "Totalizar Apartados ");
      EXPECT_EQ(t.Calc.Edit_TotalNeto.Value, Curr("3.48"));
      PayInCash(t, "1");
      // A failed ASSERT inside PayInCash returns only from that helper, so the handler has to stop
      // by itself.
      if (HasFatalFailure()) return;
      EXPECT_EQ(t.Calc.Edit_Saldo.Value, Curr("2.48"));
      Key(Qt::Key_A, Qt::AltModifier);
    });
    AltT(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen && w.Totales == nullptr; }, 30000));
    const auto layaways = Rows("SOperacionInv", [](nuxtor::TNUXTORTable& t) { return t.FieldByName("FTI_TIPO")->AsInteger() == 14; });
    ASSERT_EQ(layaways.size(), 1u);
    EXPECT_EQ(layaways[0].S("FTI_DOCUMENTO"), "00000007");
    EXPECT_EQ(layaways[0].S("FTI_STATUS"), "4");
    EXPECT_EQ(layaways[0].C("FTI_SALDOOPERACION"), Curr("2.48"));
    // The layaway's key is known only after posting, so the browser's choice is set here, with the
    // window still open, just before the deposit asks for it.
    chosen = std::stoi(layaways[0].S("FTI_AUTOINCREMENT"));
    Deposit(w, "2.48", "2.48");
    // 00000031 went to the down payment's receipt when the layaway posted.
    EXPECT_EQ(w.NumeroReciboCaja, "00000032");
  }));
  EXPECT_EQ(Counter("NO_APARTADO"), 8);
  const auto own = Rows("Scuentasxcobrar", [](nuxtor::TNUXTORTable& t) {
    return t.FieldByName("FCC_TIPOTRANSACCION")->AsInteger() == 10 &&
           t.FieldByName("FCC_DOCUMENTOAPARTADO")->AsString() == "00000007";
  });
  ASSERT_EQ(own.size(), 1u) << "the layaway's own receivable";
  const auto deposits = Deposits();
  ASSERT_EQ(deposits.size(), 1u);
  EXPECT_EQ(deposits[0].S("FCC_DOCUMENTOAPARTADO"), "00000007");
  // The deposit must refer to the receivable that posting itself created, so this checks that the
  // two code paths agree on the link.
  EXPECT_EQ(deposits[0].S("FCC_CODIGOUNICO2"), own[0].S("FCC_CODIGOUNICO"));
  EXPECT_EQ(deposits[0].C("FCC_MONTODOCUMENTO"), Curr("2.48"));
}

// A layaway refused for its first payment stays in the totals window; once
// the clerk cancels it, the same layaway window totals its lines again and
// posts them when enough is paid (no reload of the window).
TEST_F(ApartadosTest, ARefusedLayawayIsTotalledAgainInTheSameWindow) {
  NoReceiptFormats();
  UserOptions().ApartadosItemSpecial[13] = true;  // LimiteExcedido: the balance goes on credit
  // Acts as a percentage: 1.00 of 3.48 is about 29 % and is refused, while 2.00 is about 57 % and
  // passes. As an amount, 50 would refuse both.
  UserOptions().SpecialApartadosItem.T_MinimaInicial = Curr("50");
  ASSERT_TRUE(OpenApartados([&](TKelvoVentasApartadosForm& w) {
    SellFromTheShop(w, "P0001", "2");
    ASSERT_EQ(w.Lines.Count(), 2);
    // `paid` in cash, then "&Aceptar"; `refused`: the totals window says so
    // and the clerk cancels it.
    auto totalize = [&](const char* paid, bool refused) {
      bool seen = false;
      WhenModal<TKelvoTotalVentasForm>([&](TKelvoTotalVentasForm& t) {
        seen = true;
        EXPECT_EQ(t.Calc.Edit_TotalNeto.Value, Curr("3.48"));
        PayInCash(t, paid);
        if (HasFatalFailure()) return;
        // The number of prompts so far, so that an earlier message cannot be taken for the
        // refusal.
        const size_t before = prompts.size();
        Key(Qt::Key_A, Qt::AltModifier);
        if (!refused) return;
        // Ends on a new prompt or on the window closing, whichever comes first. A layaway accepted
        // by mistake then fails on the next check at once, without using up the wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.size() > before || !t.isVisible(); }, 5000));
        EXPECT_TRUE(t.isVisible()) << "a refused layaway stays in the totals window";
        ASSERT_GT(prompts.size(), before);
        EXPECT_EQ(prompts.back().rfind("La Inicial para la transacción debe ser del", 0), 0u) << prompts.back();
        t.B_Cancelar002->click();
      });
      AltT(w);
      ASSERT_TRUE(QTest::qWaitFor([&] { return seen && w.Totales == nullptr; }, 30000));
    };
    totalize("1", true);
    EXPECT_TRUE(Rows("SOperacionInv", [](nuxtor::TNUXTORTable& t) { return t.FieldByName("FTI_TIPO")->AsInteger() == 14; })
                    .empty());
    EXPECT_EQ(w.Lines.Count(), 2) << "the lines stay";
    // The totals window had the focus, so the layaway window is made active again before the
    // second attempt sends it keys.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    totalize("2", false);
    const auto layaways =
        Rows("SOperacionInv", [](nuxtor::TNUXTORTable& t) { return t.FieldByName("FTI_TIPO")->AsInteger() == 14; });
    ASSERT_EQ(layaways.size(), 1u) << "the layaway totalled again is posted";
    EXPECT_EQ(layaways[0].C("FTI_SALDOOPERACION"), Curr("1.48"));
  }));
  // From 7 to 8 after two attempts: the refused one used up no layaway number.
  EXPECT_EQ(Counter("NO_APARTADO"), 8);
}

// The layaway's factor is 4, so the typed 10 and the offered 400.00 are in its own currency. The
// main columns store 10 × 4 = 40 in local currency and the EXT columns keep the 10.
TEST_F(ApartadosTest, AForeignLayawayStoresTheLocalAmountBesideTheDeposit) {
  chosen = Layaway("4");
  NoReceiptFormats();
  ASSERT_TRUE(OpenApartados([&](TKelvoVentasApartadosForm& w) { Deposit(w, "10", "400.00"); }));
  const auto rows = Deposits();
  ASSERT_EQ(rows.size(), 1u);
  for (const char* f : {"FCC_MONTODOCUMENTO", "FCC_MONTOORIGINAL", "FCC_SALDODOCUMENTO"})
    EXPECT_EQ(rows[0].C(f), Curr("40")) << f;
  for (const char* f : {"FCC_MONTOMONEDAEXT", "FCC_MONTOORIGINALEXT", "FCC_SALDOMONEDAEXT"})
    EXPECT_EQ(rows[0].C(f), Curr("10")) << f;
  EXPECT_EQ(rows[0].C("FCC_FACTORCAMBIO"), Curr("4"));
  EXPECT_TRUE(receipts.empty()) << "no receipt format: the deposit stands unprinted";
}

TEST_F(ApartadosTest, ARefusedDepositWritesNothingAndDrawsNoNumber) {
  // An empty message means that no particular text is checked. What all cases share is the
  // outcome: no deposit row, the counter still at 31 and nothing printed.
  const struct {
    const char* why;
    const char* amount;
    TModalResult answer;
    bool training;
    bool cuenta;
    const char* message;
  } cases[] = {
      {"No", "150", mrNo, false, true, ""},
      {"Cancel", "150", mrCancel, false, true, ""},
      {"training mode", "150", mrYes, true, true, ""},
      {"no receivable of the layaway", "150", mrYes, false, false,
       "No existe la cuenta por cobrar del apartado 00000005. El abono no fue registrado."},
      {"more than is owed", "500", mrYes, false, true, "El monto supera el total de la operación"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    chosen = Layaway("1", c.cuenta);
    answer = c.answer;
    Settings().InTraining = c.training;
    prompts.clear();
    ASSERT_TRUE(OpenApartados([&](TKelvoVentasApartadosForm& w) { Deposit(w, c.amount, "400.00"); }));
    Settings().InTraining = false;
    EXPECT_TRUE(Deposits().empty());
    EXPECT_EQ(Counter("NO_RECIBOCAJA"), 31);
    EXPECT_TRUE(receipts.empty()) << "nothing printed";
    if (*c.message != '\0') {
      EXPECT_TRUE(Prompted(c.message));
    }
    // Each pass creates the layaway under the same number, so both tables are cleared of it before
    // the next one. Otherwise the next pass would find two layaways called 00000005.
    SetRows("SOperacionInv", "FTI_DOCUMENTO", "00000005", [](nuxtor::TNUXTORTable& t) { t.Delete(); });
    SetRows("Scuentasxcobrar", "FCC_DOCUMENTOAPARTADO", "00000005", [](nuxtor::TNUXTORTable& t) { t.Delete(); });
  }
}

TEST_F(ApartadosTest, AFullyPaidLayawayTakesNoDeposit) {
  chosen = Layaway();
  // Only the header's balance is set to zero; the kind 10 receivable still says 400.00. The
  // refusal therefore shows that the header decides whether anything is pending.
  SetRows("SOperacionInv", "FTI_DOCUMENTO", "00000005",
          [](nuxtor::TNUXTORTable& t) {
            t.Edit();
            t.FieldByName("FTI_SALDOOPERACION")->SetAsCurrency(Currency());
          });
  // F5 is pressed directly because Deposit() waits for "Forma de Pago" to open, and for a paid
  // layaway it should not.
  ASSERT_TRUE(OpenApartados([&](TKelvoVentasApartadosForm& w) { QTest::keyClick(&w, Qt::Key_F5); }));
  EXPECT_TRUE(Prompted("La transacción no tiene saldo pendiente"));
  EXPECT_TRUE(Deposits().empty());
}

TEST_F(ApartadosTest, AFailedReceiptIsOfferedAgainAndTheDepositStands) {
  chosen = Layaway();
  print_failures = 1;
  // Replaces the fixture's handler, which would answer No to the retry. Here Yes goes to both the
  // deposit question and the offer to print again.
  SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    prompts.push_back(text);
    return mrYes;  // the deposit, then the retry
  });
  ASSERT_TRUE(OpenApartados([&](TKelvoVentasApartadosForm& w) { Deposit(w, "150", "400.00"); }));
  EXPECT_EQ(receipts.size(), 2u) << "the shipped receipt printed again after Yes";
  EXPECT_TRUE(Prompted(ErrorImpresionText("sin papel")));
  EXPECT_EQ(Deposits().size(), 1u);
}

// Another station changes the layaway while the clerk's "Forma de Pago" is
// open: a layaway no longer open, or owing less than the deposit, takes
// nothing (message 44, no number drawn, nothing printed); a deposit that
// still fits is taken and its receipt shows what is owed after both.
TEST_F(ApartadosTest, ALayawayChangedByAnotherStationMeanwhile) {
  // Returns an action to run later, while the payment window is open, so the value is captured by
  // copy: the parameter is gone by then.
  const auto status = [this](int value) {
    return [this, value] {
      SetRows("SOperacionInv", "FTI_DOCUMENTO", "00000005", [value](nuxtor::TNUXTORTable& t) {
        t.Edit();
        t.FieldByName("FTI_STATUS")->SetAsInteger(value);
      });
    };
  };
  const auto other_deposit = [this](const char* amount) {
    return [this, amount] {
      TAbono abono;
      abono.Apartado = Apartado5(*modules);
      abono.Monto = Curr(amount);
      // The other station draws the first number, so a clerk's deposit that still fits gets
      // 00000032.
      EXPECT_EQ(RegistrarAbono(*modules, abono), "00000031");
    };
  };
  const auto removed = [this] {
    SetRows("SOperacionInv", "FTI_DOCUMENTO", "00000005", [](nuxtor::TNUXTORTable& t) { t.Delete(); });
  };
  const struct {
    const char* why;
    std::function<void()> meanwhile;
    int other_deposits;
    const char* resto;  // owed after the clerk's deposit; null: refused
  } cases[] = {
      {"voided", status(5), 0, nullptr},
      {"invoiced", status(1), 0, nullptr},
      {"removed", removed, 0, nullptr},
      {"300.00 paid at another station", other_deposit("300"), 1, nullptr},
      {"100.00 paid at another station", other_deposit("100"), 1, "150"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    chosen = Layaway();
    prompts.clear();
    receipts.clear();
    ASSERT_TRUE(OpenApartados([&](TKelvoVentasApartadosForm& w) { Deposit(w, "150", "400.00", c.meanwhile); }));
    // A null `resto` means the clerk's deposit was refused. With the last case the counter ends at
    // 31 + 1 + 1 = 33; with the 300.00 one it ends at 32.
    const int clerks = c.resto != nullptr ? 1 : 0;
    EXPECT_EQ(Deposits().size(), static_cast<size_t>(c.other_deposits + clerks));
    EXPECT_EQ(Counter("NO_RECIBOCAJA"), 31 + c.other_deposits + clerks) << "a number only for a deposit written";
    if (c.resto != nullptr) {
      ASSERT_EQ(receipts.size(), 1u);
      EXPECT_EQ(receipts[0].NumeroDocumento.str(), "00000032");
      EXPECT_EQ(receipts[0].Total_PrecioVenta, Curr(c.resto)) << "owed after both deposits";
    } else {
      // The stored message has one leading character that is not part of the text compared, so it
      // is skipped.
      EXPECT_TRUE(Prompted(KelvoMessageString()[44].substr(1)));
      EXPECT_TRUE(receipts.empty()) << "nothing printed";
    }
    removed();
    SetRows("Scuentasxcobrar", "FCC_DOCUMENTOAPARTADO", "00000005", [](nuxtor::TNUXTORTable& t) { t.Delete(); });
    // other_deposit expects exactly 00000031, so each pass has to start from the same counter.
    SetCounter("NO_RECIBOCAJA", 31);
  }
}

// The deposit's transaction: a row write that fails rolls back the receipt
// number with it.
TEST_F(ApartadosTest, AFailedRowWriteRollsTheNumberBack) {
  Layaway();
  TAbono abono;
  abono.Apartado = Apartado5(*modules);
  abono.Monto = Curr("150");
  abono.Descripcion = "Apartados ";
  // The third argument is a hook that receives the table and throws in place of a failing disk.
  // The exception must reach the caller unchanged, with nothing left behind.
  EXPECT_THROW(RegistrarAbono(*modules, abono, [](nuxtor::TNUXTORTable&) { throw std::runtime_error("disco lleno"); }),
               std::runtime_error);
  EXPECT_TRUE(Deposits().empty());
  EXPECT_EQ(Counter("NO_RECIBOCAJA"), 31);
  EXPECT_EQ(RegistrarAbono(*modules, abono), "00000031") << "the same number, once it works";
  EXPECT_EQ(Deposits().size(), 1u);
}

TEST_F(ApartadosTest, TwoStationsTakingDepositsGetNumbersOfTheirOwn) {
  Layaway();
  // The fixture gives up its own modules while the two processes work on the company. They must be
  // created and connected again before Deposits(), which reads through them.
  modules.reset();
  EXPECT_EQ(kelvo_test::RunSideBySide("abonos_side_by_side", {folder}), std::make_pair(0, 0));
  CreateModules();
  ConnectCompany(*modules);
  std::set<std::string> numbers;
  // A set drops repeated numbers, so a size of 20 proves that none was shared. Zero padding makes
  // text order the same as number order, and 20 numbers from 31 to 50 leave no gap.
  for (const TRow& r : Deposits()) numbers.insert(r.S("FCC_NUMERO"));
  EXPECT_EQ(numbers.size(), 20u) << "twenty deposits, twenty numbers";
  EXPECT_EQ(*numbers.begin(), "00000031");
  EXPECT_EQ(*numbers.rbegin(), "00000050");
  EXPECT_EQ(Counter("NO_RECIBOCAJA"), 51);
}

// Two stations paying 150.00 twice each on a layaway owing 400.00: the
// third deposit would pay past what is owed, so only two are taken.
TEST_F(ApartadosTest, TwoStationsNeverTakeMoreThanIsOwed) {
  Layaway();
  modules.reset();
  // Four deposits are tried, 600.00 in all. After two, 400 - 300 = 100 is owed and the other two
  // are refused; the child counts those as done, so both processes still end with 0.
  EXPECT_EQ(kelvo_test::RunSideBySide("abonos_side_by_side", {folder, "2", "150"}), std::make_pair(0, 0));
  CreateModules();
  ConnectCompany(*modules);
  Currency paid;
  for (const TRow& r : Deposits()) paid += r.C("FCC_MONTODOCUMENTO");
  EXPECT_EQ(paid, Curr("300"));
  EXPECT_EQ(Counter("NO_RECIBOCAJA"), 33) << "numbers only for the deposits taken";
}

TEST_F(ApartadosTest, AKilledDepositLeavesTheRowAndTheNumberTogetherOrNeither) {
  Layaway();
  // The lower bound of 3 keeps the test from passing when the commit was hardly interrupted at
  // all.
  EXPECT_GE(KillAtEveryCommitStep("abono_killed_at", {}, {"Scuentasxcobrar", "SSistema"}), 3);
}

}  // namespace
