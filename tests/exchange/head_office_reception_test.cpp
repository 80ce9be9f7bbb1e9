// The head office receiving a branch's package end to end on a demo
// company: what it posts, creates and moves, a package applied once only,
// and a failure at every write leaving nothing of the package.
#include "exchange/head_office_reception.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "core/data/table_state_guard.h"
#include "core/environment.h"
#include "exchange/exchange_error.h"
#include "exchange/exchange_lock.h"
#include "exchange/sucursal_unit_form.h"
#include "tests/exchange/reception_fixture.h"
#include "tests/support/write_faults.h"

namespace fs = std::filesystem;
using nuxtor::Variant;

namespace {

// Receives packages that SendPackage() leaves for the head office and reads the outcome from the
// tables. Each Receive() builds a fresh reception over the same shared modules, so what carries
// over between runs is in the tables and folders, not in the object.
class HeadOfficeReceptionTest : public ReceptionTest {
 protected:
  TReceptionOutcome Receive() {
    THeadOfficeReception reception(*modules);
    return reception.RecibirArchivosEnPrincipal();
  }
  // Looks the account up by the pair "6" and bank code. A missing account reads as zero, so a zero
  // result does not prove that the account exists. The guard is taken before the index is changed
  // on the shared table.
  Currency Saldo(const std::string& bank, const char* field = "FX_SALDO") {
    nuxtor::TNUXTORTable& fixed = modules->SistemaFiles.FX_FIXED;
    TTableStateGuard guard(fixed);
    fixed.SetIndexName("");
    fixed.Refresh();
    return fixed.FindKey({Variant("6"), Variant(bank)}) ? fixed.FieldByName(field)->AsCurrency() : Currency();
  }
  std::string Counter() {
    nuxtor::TNUXTORTable& s = modules->SistemaFiles.F_CONFIGINIT;
    s.First();
    return s.FieldByName("NO_FACTURA")->AsString();
  }
};

TEST_F(HeadOfficeReceptionTest, ABranchPackageIsPostedWholeAndFiledUnderItsBranch) {
  const std::string file = SendPackage();
  // Read after the package is made, so the later comparisons measure the reception alone.
  const std::string counter = Counter();
  const Currency p1 = Stock("P0001", 7), p3 = Stock("P0003", 7);
  {
    // The scope ends this reception before Receive() builds its own.
    THeadOfficeReception reception(*modules);
    const std::vector<TPendingPackage> list = reception.Listar();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Estado, kPendiente) << list[0].Motivo;
  }
  const TReceptionOutcome outcome = Receive();
  EXPECT_EQ(outcome.Resumen(),
            "Proceso concluído con éxito.\nDocumentos contabilizados: 2. Documentos ya recibidos: 0. "
            "Movimientos bancarios: 2.");

  nuxtor::TNUXTORTable& headers = modules->DataModuleTrans.FTI_OPERACIONINV;
  // The cursor belongs to the shared modules, so it is refreshed before the rows just posted are
  // read.
  headers.Refresh();
  std::vector<std::string> posted;
  for (headers.First(); !headers.Eof(); headers.Next()) {
    // Leaves out documents that did not come from branch 7.
    if (headers.FieldByName("FTI_SUCURSALORIGEN")->AsInteger() != 7) continue;
    posted.push_back(std::to_string(headers.FieldByName("FTI_TIPO")->AsInteger()) + " " +
                     headers.FieldByName("FTI_SERIE")->AsString() + " " +
                     headers.FieldByName("FTI_DOCUMENTO")->AsString() + " " +
                     headers.FieldByName("FTI_TOTALNETO")->AsString());
  }
  EXPECT_EQ(posted, (std::vector<std::string>{"11 BA 00000001 11.6", "11 BA 00000002 23.2"}));
  EXPECT_EQ(Counter(), counter);  // no number drawn here
  // The two documents together take two units of P0001 and one of P0003 from warehouse 7.
  EXPECT_EQ(Stock("P0001", 7), p1 - Curr("2"));
  EXPECT_EQ(Stock("P0003", 7), p3 - Curr("1"));

  nuxtor::TNUXTORTable& customers = modules->ClientesFiles.FC_CLIENTE;
  customers.SetIndexName("");
  customers.Refresh();
  // The customer came with the package: both its own record and its row in the fixed table under
  // "9" must be there.
  ASSERT_TRUE(customers.FindKey({Variant("C0100")}));
  EXPECT_EQ(customers.FieldByName("FC_DESCRIPCION")->AsString(), "Comercial Cien");
  nuxtor::TNUXTORTable& fixed = modules->SistemaFiles.FX_FIXED;
  fixed.SetIndexName("");
  EXPECT_TRUE(fixed.FindKey({Variant("9"), Variant("C0100")}));
  Currency receivable;
  nuxtor::TNUXTORTable& cxc = modules->ClientesFiles.FCC_CLIENTE;
  cxc.Refresh();
  for (cxc.First(); !cxc.Eof(); cxc.Next()) {
    if (cxc.FieldByName("FCC_CODIGO")->AsString() == "C0100") receivable += cxc.FieldByName("FCC_MONTODOCUMENTO")->AsCurrency();
  }
  // Equals the second document's net total alone; the first, of 11.6, leaves no receivable for
  // this customer.
  EXPECT_EQ(receivable, Curr("23.2"));

  EXPECT_EQ(Saldo("0102-0001"), Curr("60"));  // a new account: 0 + 100.00 - 40.00
  EXPECT_EQ(Saldo("0102-0001", "FX_SALDOMONEDAEXT"), Curr("60"));
  nuxtor::TNUXTORTable& movements = modules->BancosFiles.FTB_TRANBANCOS;
  movements.Refresh();
  int from_branch = 0;
  int32_t deposit = 0;
  for (movements.First(); !movements.Eof(); movements.Next()) {
    if (movements.FieldByName("FTB_SUCURSALORIGEN")->AsInteger() != 7) continue;
    ++from_branch;
    // Remembers the key of the type 2 movement, which links it to its ledger lines in the next
    // table.
    if (movements.FieldByName("FTB_TIPO")->AsInteger() == 2) deposit = movements.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
  }
  EXPECT_EQ(from_branch, 2);
  std::vector<std::string> lines;
  nuxtor::TNUXTORTable& cuentas = modules->BancosFiles.FTB_TRANSCUENTAS;
  cuentas.Refresh();
  for (cuentas.First(); !cuentas.Eof(); cuentas.Next()) {
    if (cuentas.FieldByName("FE_OPERACIONAUTOINC")->AsInteger() == deposit)
      lines.push_back(cuentas.FieldByName("FE_CODECUENTA")->AsString());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"1.1.01", "1.1.02"}));

  // A package that was applied moves from the shared inbox to its branch's own folder, so the next
  // listing does not offer it.
  EXPECT_TRUE(fs::exists(OficinaFolder(7, kRecibos) + file));
  EXPECT_FALSE(fs::exists(SucursalesFolder(kRecibos) + file));

  // Copied back: listed as applied, refused by the class, nothing changes.
  const auto before = Written();
  // A copy, not a move: the filed package stays in place while the inbox gets the same content
  // again.
  fs::copy_file(OficinaFolder(7, kRecibos) + file, SucursalesFolder(kRecibos) + file);
  THeadOfficeReception again(*modules);
  const std::vector<TPendingPackage> list = again.Listar();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Estado, kErrorDuplicado);
  TReceptionOutcome twice;
  // RecibirPaquete() throws its refusal, while the run over the whole inbox collects refusals in
  // the outcome. Catching it here lets the exact text be checked.
  try {
    again.RecibirPaquete(file, twice);
    ADD_FAILURE() << "applied twice";
  } catch (const EExchangeError& refusal) {
    EXPECT_EQ(std::string(refusal.what()), "El paquete " + file + " ya fue aplicado.");
  }
  // Nothing in the compared tables may differ, so the refusal has to come before any write, or be
  // undone completely.
  EXPECT_EQ(Written(), before);
}

TEST_F(HeadOfficeReceptionTest, ASecondPackageOfTheSameDayIsANewPackageAndItsDocumentsAreNotPostedTwice) {
  const std::string file = SendPackage();
  EXPECT_EQ(Receive().Contabilizados, 2);
  // The branch sent the same documents again (its marks were lost).
  EXPECT_EQ(SendPackage(), file);
  {
    THeadOfficeReception reception(*modules);
    ASSERT_EQ(reception.Listar().size(), 1u);
    EXPECT_EQ(reception.Listar()[0].Estado, kPendiente);
  }
  const TReceptionOutcome outcome = Receive();
  EXPECT_EQ(outcome.Resumen(),
            "Proceso concluído con éxito.\nDocumentos contabilizados: 0. Documentos ya recibidos: 2. "
            "Movimientos bancarios: 0.");
  // Still 60, not 120: the bank movements were recognised as received too.
  EXPECT_EQ(Saldo("0102-0001"), Curr("60"));
  // Drops the four characters of ".ZIP" so that the rotated name can be built.
  const std::string base = file.substr(0, file.size() - 4);
  EXPECT_TRUE(fs::exists(OficinaFolder(7, kRecibos) + file));
  // Both packages are kept, one under the original name and one under the rotated name.
  EXPECT_TRUE(fs::exists(OficinaFolder(7, kRecibos) + base + ".001"));
}

TEST_F(HeadOfficeReceptionTest, WithoutPendingAccountsNoReceivableIsMade) {
  Configure(false, false);
  SendPackage();
  const TReceptionOutcome outcome = Receive();
  // Turning the receivables off must not stop the documents themselves from being posted.
  EXPECT_EQ(outcome.Contabilizados, 2) << outcome.Resumen();
  nuxtor::TNUXTORTable& cxc = modules->ClientesFiles.FCC_CLIENTE;
  cxc.Refresh();
  for (cxc.First(); !cxc.Eof(); cxc.Next()) EXPECT_NE(cxc.FieldByName("FCC_CODIGO")->AsString(), "C0100");
}

// Fails the first write, then the second, and so on, until a run needs fewer writes than k and
// succeeds. Each failed run must leave the tables as they were, or the next attempt would start
// from a half-applied package.
TEST_F(HeadOfficeReceptionTest, AFailureAtAnyWriteLeavesThePackagePendingAndTheRerunAppliesItOnce) {
  const std::string file = SendPackage();
  const auto before = Written();
  TDataModuleTrans& t = modules->DataModuleTrans;
  // Writes are counted across these tables together, so k walks through the whole reception in the
  // order it writes.
  kelvo_test::TWriteFaults faults({&t.FTI_OPERACIONINV, &t.FTI_ITEMSVTA, &modules->InventarioFiles.FT_INVDEPO,
                                   &modules->SistemaFiles.FX_FIXED, &modules->ClientesFiles.FC_CLIENTE,
                                   &modules->ClientesFiles.FCC_CLIENTE, &modules->BancosFiles.FB_BANCO,
                                   &modules->BancosFiles.FTB_TRANBANCOS, &modules->BancosFiles.FTB_TRANSCUENTAS});
  int k = 1;
  for (;; ++k) {
    SCOPED_TRACE("failing at write " + std::to_string(k));
    faults.FailAt(k);
    const TReceptionOutcome outcome = Receive();
    if (outcome.Rechazos.empty()) break;  // fewer writes than k: applied
    // Makes sure the run stopped because of the injected failure and not for some other reason
    // that would hide a broken rollback.
    EXPECT_NE(outcome.Rechazos[0].find(kelvo_test::TWriteFaults::kFailure), std::string::npos) << outcome.Resumen();
    EXPECT_EQ(Written(), before);
    // A failed write leaves the package in the inbox for another try, unlike an unreadable
    // package, which is moved aside.
    EXPECT_TRUE(fs::exists(SucursalesFolder(kRecibos) + file));
    THeadOfficeReception reception(*modules);
    EXPECT_EQ(reception.Listar().at(0).Estado, kPendiente);
  }
  // Guards the loop itself: if the faults were never triggered, it would end at k = 1 and prove
  // nothing.
  EXPECT_GT(k, 10);
  // The last fault was armed but never reached, so it is switched off before anything else can
  // write.
  faults.FailAt(0);
  nuxtor::TNUXTORTable& headers = modules->DataModuleTrans.FTI_OPERACIONINV;
  headers.Refresh();
  int posted = 0;
  // Adds one for each header whose origin is branch 7, as the comparison counts as 0 or 1.
  for (headers.First(); !headers.Eof(); headers.Next()) posted += headers.FieldByName("FTI_SUCURSALORIGEN")->AsInteger() == 7;
  EXPECT_EQ(posted, 2);
  EXPECT_EQ(Saldo("0102-0001"), Curr("60"));
}

TEST_F(HeadOfficeReceptionTest, AnotherStationHoldingTheMarkerStopsTheRun) {
  const std::string file = SendPackage();
  {
    // The inner scope closes the stream, so the marker is fully on disk before the reception looks
    // for it.
    std::ofstream marker(SucursalesFolder(kRecibos) + kExchangeLockName);
    marker << "otra-estacion\n4242\nANA\n15/03/2026 10:00:00\n";
  }
  const TReceptionOutcome outcome = Receive();
  EXPECT_TRUE(outcome.Bloqueado);
  // The marker is checked before any package is handled, so none is counted and the file stays in
  // the inbox.
  EXPECT_EQ(outcome.Paquetes, 0);
  EXPECT_TRUE(fs::exists(SucursalesFolder(kRecibos) + file));
  ASSERT_FALSE(prompts.empty());
  // The expected text stops after the user's name, so the time in the marker is not compared.
  EXPECT_NE(prompts[0].find("Proceso iniciado desde otra estación (otra-estacion, ANA"), std::string::npos);
}

TEST_F(HeadOfficeReceptionTest, TheReceptionPageListsThePackageAndSiguienteReceivesIt) {
  std::vector<std::string> shown;
  // Says yes to questions and OK to plain messages, so the page runs through without waiting for a
  // user.
  SetMessageDlgHandler([&shown](const std::string& text, TMsgDlgType type, TMsgDlgButtons) {
    shown.push_back(text);
    return type == mtConfirmation ? mrYes : mrOk;
  });
  {
    TqzSucursalUnitForm empty;
    empty.Modules = modules.get();
    // With nothing pending the page refuses to load and returns a negative number; otherwise it
    // returns its own number, 11.
    EXPECT_LT(empty.OkLoadPagina(11), 0);
    EXPECT_FALSE(empty.AvisarPagina);  // its own message was shown
    ASSERT_EQ(shown, (std::vector<std::string>{"No existen transacciones pendientes."}));
  }
  // Drops the first form's message, so the positions checked below count from zero.
  shown.clear();
  const std::string file = SendPackage();
  TqzSucursalUnitForm form;
  form.Modules = modules.get();
  ASSERT_EQ(form.OkLoadPagina(11), 11);
  form.show();
  form.activateWindow();
  // The shortcut below depends on the form being the active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  ASSERT_EQ(form.ListaProcesos->topLevelItemCount(), 1);
  const QTreeWidgetItem* row = form.ListaProcesos->topLevelItem(0);
  EXPECT_EQ(row->text(0).toStdString(), "Sucursal Este");
  EXPECT_EQ(row->text(1).toStdString(), "15/03/2026");
  EXPECT_EQ(row->text(2).toStdString(), "OPERACIONES");
  EXPECT_EQ(row->text(3).toStdString(), kPendiente);
  QTest::keyClick(form.ListaProcesos, Qt::Key_I, Qt::AltModifier);
  // The button clicks once its press is shown.
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown.size() >= 2; }, 5000));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "Procesar archivos de transacciones pendientes ?");
  EXPECT_EQ(shown[1],
            "Proceso concluído con éxito.\nDocumentos contabilizados: 2. Documentos ya recibidos: 0. "
            "Movimientos bancarios: 2.");
  // The list is emptied once its package has been received.
  EXPECT_EQ(form.ListaProcesos->topLevelItemCount(), 0);
  EXPECT_TRUE(fs::exists(OficinaFolder(7, kRecibos) + file));
}

TEST_F(HeadOfficeReceptionTest, TheStockReportIsStoredForTheProductsTheHeadOfficeKeeps) {
  // The first row shows a decimal comma and a day-month-year date being read. A figure with a
  // thousands point becomes 0, a date that cannot be read becomes the reception day, and an
  // unknown product is skipped without refusing the package.
  const std::string file = SendPackage("20260315",
                                       "P0001\t7,5\t0\t1\t20\t14032026\t\r\n"
                                       "P0002\t1.234,5\t0\t0\t0\t1403\t\r\n"  // no plain figure, no date
                                       "P0003\t7.5\t2\t0\t0\t31022026\t\r\n"  // no such day
                                       "ZZ999\t3\t0\t0\t0\t14032026\t\r\n");  // unknown here
  const TReceptionOutcome outcome = Receive();
  ASSERT_TRUE(outcome.Rechazos.empty()) << outcome.Resumen();
  const std::vector<std::string> rows =
      TableRows(*modules, "qzExistencias", Settings().DATABASEPATH + Settings().DATAPATH + Settings().SUCURSALPATH);
  int year = 0, month = 0, day = 0;
  DecodeDate(Date(), year, month, day);
  char today[16];
  std::snprintf(today, sizeof today, "%04d-%02d-%02d", year, month, day);
  // Product, branch 7, the figures and the date. P0003 shows that "7.5" is read as well as "7,5",
  // and that its bad date does not spoil its figures.
  EXPECT_EQ(rows, (std::vector<std::string>{"P0001|7|7.5|0|1|20|2026-03-14|",
                                            "P0002|7|0|0|0|0|" + std::string(today) + "|",
                                            "P0003|7|7.5|2|0|0|" + std::string(today) + "|"}));
}

// Authenticated but unsound, the package is moved aside, not tried again.
TEST_F(HeadOfficeReceptionTest, AStockReportThatCannotBeReadRefusesThePackageWithNothingWritten) {
  const auto before = Written();
  // The first report has a second row one column short; the second lacks the line end after its
  // last row. In the first, even the good row for P0001 must not be stored.
  for (const char* report : {"P0001\t7\t0\t0\t0\t14032026\t\r\nP0003\t1\t0\t0\t14032026\t\r\n",
                             "P0001\t7\t0\t0\t0\t14032026\t"}) {
    const std::string file = SendPackage("20260315", report);
    const TReceptionOutcome outcome = Receive();
    ASSERT_EQ(outcome.Rechazos.size(), 1u) << report;
    EXPECT_NE(outcome.Rechazos[0].find("ExistScursal.Txt"), std::string::npos) << outcome.Rechazos[0];
    EXPECT_EQ(Written(), before);
    EXPECT_FALSE(fs::exists(SucursalesFolder(kRecibos) + file));
    EXPECT_TRUE(fs::exists(OficinaFolder(7, kRechazados) + file));
    // The inbox is empty now, so a second run has nothing left to refuse.
    EXPECT_EQ(Receive().Rechazos.size(), 0u);
    // Clears the refused file, so the next report's check cannot be met by this one.
    fs::remove(OficinaFolder(7, kRechazados) + file);
  }
}

// Reads eight digits as day, month and year, and falls back to the current day for anything else
// instead of failing.
TEST(GetFechaTest, ADayMonthYearOrTheReceptionDay) {
  TDateTime day = 0;
  TryEncodeDate(2026, 3, 14, day);
  EXPECT_EQ(GetFecha("14032026"), day);
  EXPECT_EQ(GetFecha(" 14032026"), day);
  // In order: 31 February, no text, seven digits, letters in the day, and day and month zero.
  for (const char* bad : {"31022026", "", "1403202", "aa032026", "00002026"}) EXPECT_EQ(GetFecha(bad), Date()) << bad;
}

}  // namespace
