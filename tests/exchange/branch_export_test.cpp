// The branch's sending: which documents and bank movements go, the package
// and its manifest, the origin marks set only once the package is in
// place, the stock file, a second send, and failures, cancels and a kill on
// the way.
#include "exchange/branch_export.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/pascal_format.h"
#include "exchange/exchange_error.h"
#include "exchange/exchange_journal.h"
#include "exchange/package_file.h"
#include "exchange/stock_report_file.h"
#include "exchange/sucursal_unit_form.h"
#include "tests/exchange/branch_company_fixture.h"
#include "tests/exchange/branch_keys.h"
#include "tests/support/write_faults.h"

namespace fs = std::filesystem;

namespace {

// Two sends in one test arrive at this same name, so the second one cannot simply be written. The
// tests therefore expect the earlier file to be renamed to end in ".001" while the newest package
// takes the ".ZIP" name.
constexpr const char* kPackage = "SUCENV110202403050007.ZIP";

class BranchExportTest : public BranchCompanyTest {
 protected:
  // The fixture of the sending: two invoices, a quotation waiting (status
  // 4) and one converted (1), an invoice received from the head office, a
  // deposit and a cheque.
  void Fixture() {
    Documento(11, 1, "F0001");
    Documento(11, 1, "F0002");
    Documento(9, 1, "P0001");
    Documento(9, 4, "P0002");
    // The last argument is the origin mark the document starts with. At 7 it is already marked, so
    // a send has to leave it out of the package and must not overwrite the 7 with its own 1.
    Documento(11, 1, "F0003", 7);
    Movimiento(2, "D0001");
    Movimiento(0, "C0001");
  }
  // Each call builds a new TBranchExport, so nothing remembered in the object can affect a later
  // send. What has already gone is known only from the marks stored in the tables.
  TEnvioSucursal Send(bool existencias = false) {
    TBranchExport run(*modules);
    return run.EnviarArchivoDeSucursal(existencias);
  }
  // Opens the package the way a receiver does, with the head office's identity, the registered
  // branch codes and the branch key. Each call unpacks into the same "recibido/" folder, so row
  // counts taken afterwards belong to the last package checked.
  TPackageManifest Check(const std::string& path) {
    TPackageExpectation expected;
    expected.Matriz = Registro().IdentidadMatriz;
    // Only code 7 counts as registered here, whereas the key function on the next line returns the
    // same key whatever code it is given.
    expected.Registrada = [](int code) { return code == 7; };
    expected.Clave = kelvo_test::BranchKeys();
    return UnpackPackage(path, expected, dir.File("recibido/"));
  }
  std::string Envios() const { return SucursalesFolder(kEnvios); }
  // Counts the rows of one table in a folder through a table object of its own, and closes it
  // before returning so that nothing stays open on files the next Check() unpacks over.
  static int Rows(const std::string& folder, const std::string& table) {
    nuxtor::TNUXTORTable t;
    t.SetSessionName("");
    t.SetDatabaseName(folder);
    t.SetTableName(table);
    t.Open();
    const int rows = t.RecordCount();
    t.Close();
    return rows;
  }
  // The marks as Fixture() leaves them, F0003 with its 7 included. Comparing the whole map shows
  // both a mark wrongly set and an existing one wrongly changed.
  const std::map<std::string, int> kNothingMarked = {{"F0001", 0}, {"F0002", 0}, {"P0001", 0},       {"P0002", 0},
                                                      {"F0003", 7}, {"bank:D0001", 0}, {"bank:C0001", 0}};
};

TEST_F(BranchExportTest, SendsTheAllowedUnsentDocumentsAndMarksExactlyThose) {
  Fixture();
  const TEnvioSucursal sent = Send();
  ASSERT_EQ(sent.Estado, TEnvioSucursal::TEstado::Enviado) << sent.Mensaje;
  EXPECT_EQ(sent.Paquete, Envios() + kPackage);
  const TPackageManifest m = Check(sent.Paquete);
  std::vector<std::string> documents;
  for (const TPackageDocument& d : m.Documentos) documents.push_back(std::to_string(d.Tipo) + " " + d.Documento);
  // Of the five documents three remain: P0001 drops out because status 1 means it was converted,
  // and F0003 because it already carries a mark.
  EXPECT_EQ(documents, (std::vector<std::string>{"11 F0001", "11 F0002", "9 P0002"}));
  EXPECT_EQ(m.Documentos[0].Serie, "B");
  EXPECT_EQ(m.Documentos[0].Fecha, "20240305");
  const std::string staged = dir.File("recibido/");
  // The unpacked tables must agree with the manifest: three documents, one detail row for each of
  // them, and the two bank movements.
  EXPECT_EQ(Rows(staged, "SOperacionInv.DAT"), 3);
  EXPECT_EQ(Rows(staged, "SDetalleVenta.DAT"), 3);
  EXPECT_EQ(Rows(staged, "Stransbanco.DAT"), 2);
  // The deposit brings both its groups, the cheque its group 0 only.
  EXPECT_EQ(Rows(staged, "STransCuentas.DAT"), 3);
  EXPECT_FALSE(fs::exists(staged + kStockReportName));
  EXPECT_EQ(Marcas(), (std::map<std::string, int>{{"F0001", 1},
                                                  {"F0002", 1},
                                                  {"P0001", 0},
                                                  {"P0002", 1},
                                                  {"F0003", 7},
                                                  {"bank:D0001", 1},
                                                  {"bank:C0001", 1}}));
  // The journal's "sent" row, and nothing left in the work folder.
  nuxtor::TNUXTORTable journal;
  // The journal is opened from the company's own data folder, not from the package, since it is
  // the sender's record that this package identity went out.
  modules->SistemaFiles.Openfiles(journal, "SIntercambio.DAT",
                                  Settings().DATABASEPATH + Settings().DATAPATH, nullptr, true);
  EXPECT_TRUE(TExchangeJournal(journal).Contains(m.Id));
  journal.Close();
  EXPECT_EQ(Files(SucursalesFolder(kProcesos)), std::vector<std::string>{});

  // The same day again: nothing new to send.
  EXPECT_EQ(Send().Estado, TEnvioSucursal::TEstado::SinOperaciones);
  EXPECT_EQ(Files(Envios()), std::vector<std::string>{kPackage});
  // A new cheque alone still makes a package; the older one steps aside.
  Movimiento(0, "C0002");
  // With the invoices and the quotation marked, only C0002 is eligible. The document table still
  // travels, but with 0 rows, and the bank table holds 1 row instead of the 2 of the first
  // package.
  const TEnvioSucursal second = Send();
  ASSERT_EQ(second.Estado, TEnvioSucursal::TEstado::Enviado) << second.Mensaje;
  EXPECT_EQ(Files(Envios()), (std::vector<std::string>{"SUCENV110202403050007.001", kPackage}));
  EXPECT_TRUE(Check(second.Paquete).Documentos.empty());
  EXPECT_EQ(Rows(dir.File("recibido/"), "SOperacionInv.DAT"), 0);
  EXPECT_EQ(Rows(dir.File("recibido/"), "Stransbanco.DAT"), 1);
}

TEST_F(BranchExportTest, BankMovementsGoOnlyWhenTheirKindIsAllowedAndStockAloneSendsNothing) {
  TRegCasaMatriz r = Registro();
  // The string has 19 places: 15 ones, then "0010". Among the last four only index 17 is on, which
  // lets the deposit (kind 2) through and stops the cheque (kind 0).
  r.TransaccionesAllow = std::string(15, '1') + "0010";  // deposits only
  WriteRegistro(r);
  Movimiento(0, "C0001");
  Producto("P0001", 0, {{Currency::FromInteger(3), true}});
  // Stock was asked for and a product has some, yet the only movement is of a kind that is not
  // allowed. Stock accompanies a package but is no reason to make one, so no file appears.
  EXPECT_EQ(Send(true).Estado, TEnvioSucursal::TEstado::SinOperaciones);
  EXPECT_EQ(Files(Envios()), std::vector<std::string>{});
  Movimiento(2, "D0001");
  const TEnvioSucursal sent = Send(true);
  ASSERT_EQ(sent.Estado, TEnvioSucursal::TEstado::Enviado) << sent.Mensaje;
  Check(sent.Paquete);
  EXPECT_EQ(Rows(dir.File("recibido/"), "Stransbanco.DAT"), 1);
  EXPECT_TRUE(fs::exists(dir.File("recibido/") + kStockReportName));
  // The cheque left behind keeps mark 0, so it stays unsent instead of being counted as gone with
  // the deposit's package.
  EXPECT_EQ(Marcas(), (std::map<std::string, int>{{"bank:C0001", 0}, {"bank:D0001", 1}}));
}

TEST_F(BranchExportTest, TheStockFileSumsTheVisibleRowsOfTheProductsThatKeepStock) {
  FormatSettings().DecimalSeparator = ',';
  // P0001 has rows of 3 and 4.5 that are visible and one of 10 that is not, so its stock is 7.5
  // and not 17.5.
  Producto("P0001", 0, {{Currency::FromInteger(3), true}, {Currency::Parse("4.5"), true},
                        {Currency::FromInteger(10), false}});
  // The second argument decides whether a product keeps stock: S0001 with 1 is left out although
  // it has a row, while Ñ0001 with 3 is listed with 0 although it has none. Hence two rows, not
  // three.
  Producto("S0001", 1, {{Currency::FromInteger(1), true}});
  Producto("Ñ0001", 3, {});
  TBranchExport run(*modules);
  const std::vector<TStockReportRow> rows = run.ExportarExistenciasDeProductos();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(StockReportLine(rows[0], ','), "P0001\t7,5\t0\t0\t0\t05032024\t\r\n");
  // Windows-1252 on the disk, read back whole whatever the separator.
  EXPECT_EQ(StockReportLine(rows[1], '.'), "\xD1" "0001\t0\t0\t0\t0\t05032024\t\r\n");
  const std::string path = dir.File("ExistScursal.Txt");
  WriteStockReportFile(path, rows, ',');
  EXPECT_EQ(ReadStockReportFile(path), rows);
  // Three lines that break the format: one without the tab that closes the date, one without the
  // line end, and one with an empty product code. Each makes the whole read throw instead of
  // skipping the line.
  for (const char* bad : {"P1\t1\t0\t0\t0\t05032024\r\n", "P1\t1\t0\t0\t0\t05032024\t",
                          "\t1\t0\t0\t0\t05032024\t\r\n"}) {
    const std::string text(bad);
    EXPECT_THROW(ReadStockReport(std::vector<uint8_t>(text.begin(), text.end())), EExchangeError) << bad;
  }
  // A figure that is no plain number reads as 0, a date of other than eight
  // digits as no date; the line stays.
  const std::string odd = "P1\tx\t1.234,5\t0\t0\t0503202\t\r\n";
  const std::vector<TStockReportRow> read = ReadStockReport(std::vector<uint8_t>(odd.begin(), odd.end()));
  ASSERT_EQ(read.size(), 1u);
  // "x" is no number, and "1.234,5" mixes a thousands separator with a decimal one, so both become
  // 0. The date "0503202" has seven digits and becomes eight zeros.
  EXPECT_EQ(read[0].Existencia, Currency());
  EXPECT_EQ(read[0].ExistenciaDetallada, Currency());
  EXPECT_EQ(read[0].Fecha, "00000000");
}

// Makes the run fail at each of its table writes, then while packing, then by a cancel. After
// every one of them the marks, the older package and the work folder must be as they were before.
TEST_F(BranchExportTest, AFailureInTheMarksOrThePackLeavesNoMarksAndNoPackage) {
  Fixture();
  OpenDocuments();
  // An older package of the same name keeps its name after each failure.
  fs::create_directories(Envios());
  std::ofstream(Envios() + kPackage, std::ios::binary) << "paquete anterior";
  const std::vector<std::string> older = {kPackage};
  TBranchExport run(*modules);
  kelvo_test::TWriteFaults faults(
      {&modules->DataModuleTrans.FTI_OPERACIONINV, &modules->BancosFiles.FTB_TRANBANCOS, &run.Journal}, false);
  // Six is the number of writes a full run needs here: three document marks, two bank marks and
  // one journal row. If Fixture() gains or loses something to send, this limit has to change with
  // it.
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    faults.FailAt(k);
    // The same run object is used for all the attempts, so a failed one must also leave it able to
    // start again.
    const TEnvioSucursal failed = run.EnviarArchivoDeSucursal(false);
    EXPECT_EQ(failed.Estado, TEnvioSucursal::TEstado::Fallo);
    EXPECT_NE(failed.Mensaje.find(kelvo_test::TWriteFaults::kFailure), std::string::npos) << failed.Mensaje;
    EXPECT_EQ(Marcas(), kNothingMarked);
    EXPECT_EQ(Files(Envios()), older);
    EXPECT_EQ(Files(SucursalesFolder(kProcesos)), std::vector<std::string>{});
  }
  faults.FailAt(0);
  // The table faults are switched off before this, so the failure that follows can only come from
  // packing. The hook is global and is removed right after the run, before any check, so it cannot
  // reach another test.
  SetPackStepHook([](int step) {
    if (step == 3) throw std::runtime_error("disco lleno");
  });
  const TEnvioSucursal failed = run.EnviarArchivoDeSucursal(false);
  SetPackStepHook(nullptr);
  EXPECT_EQ(failed.Estado, TEnvioSucursal::TEstado::Fallo);
  EXPECT_NE(failed.Mensaje.find("No es posible elaborar la compresión de los archivos."), std::string::npos);
  EXPECT_EQ(Marcas(), kNothingMarked);
  EXPECT_EQ(Files(Envios()), older);
  EXPECT_EQ(Files(SucursalesFolder(kProcesos)), std::vector<std::string>{});
  // A cancel before the marks leaves nothing either.
  run.Cancelar = [] { return true; };
  EXPECT_EQ(run.EnviarArchivoDeSucursal(false).Estado, TEnvioSucursal::TEstado::Cancelado);
  EXPECT_EQ(Marcas(), kNothingMarked);
  EXPECT_EQ(Files(Envios()), older);
  // The list of names would look the same if the older package had been overwritten, so its
  // content is compared too.
  const std::vector<uint8_t> bytes = FileBytes(Envios() + kPackage);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "paquete anterior");
}

TEST_F(BranchExportTest, AKillBetweenThePackageAndTheMarksSendsTheSameDocumentsAgain) {
  Fixture();
  // The company is disconnected before the fork so that parent and child do not share open tables.
  // Each connects again for itself, the parent only once the child is dead.
  modules.reset();
  const pid_t child = ::fork();
  if (child == 0) {
    Connect();
    TBranchExport run(*modules);
    // Step 3 falls after the package has taken its final name and before the first mark is
    // written, as the checks below confirm: one package, and no marks.
    run.OnStep = [](int step) {
      if (step == 3) ::kill(::getpid(), SIGKILL);
    };
    // Normally the kill stops the run inside this call. If step 3 were never reached, the child
    // would leave with code 0 and WIFSIGNALED would fail in the parent. Leaving through _exit
    // keeps the child from running the rest of the test program.
    run.EnviarArchivoDeSucursal(false);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  Connect();
  // The package and no marks; the lock of the killed run is released.
  EXPECT_EQ(Files(Envios()), std::vector<std::string>{kPackage});
  EXPECT_EQ(Marcas(), kNothingMarked);
  // The killed run's documents are read now because the next send renames that package to ".001"
  // and puts its own under this name.
  const std::vector<TPackageDocument> first = Check(Envios() + kPackage).Documentos;
  const TEnvioSucursal again = Send();
  ASSERT_EQ(again.Estado, TEnvioSucursal::TEstado::Enviado) << again.Mensaje;
  // The head office finds the same identities in both and posts them once.
  EXPECT_EQ(Check(again.Paquete).Documentos, first);
  EXPECT_EQ(Files(Envios()), (std::vector<std::string>{"SUCENV110202403050007.001", kPackage}));
  EXPECT_EQ(Marcas().at("F0001"), 1);
}

TEST_F(BranchExportTest, TheTransportChoiceRewritesTheWholeRecord) {
  // The address has 302 characters. The record keeps the first 255, which are all "a", so the "@b"
  // at the end is cut off. An empty result means the save succeeded.
  ASSERT_EQ(GuardarConfiguracionEnvio(0, std::string(300, 'a') + "@b"), "");
  std::string error;
  const TRegCasaMatriz r = LeerRegCasaMatriz(ConfiguracionSucursalPath(), error);
  EXPECT_EQ(r.MetodoEnvio, 0);
  EXPECT_EQ(r.Email, std::string(255, 'a'));
  TRegCasaMatriz expected = Registro();
  expected.MetodoEnvio = 0;
  expected.Email = std::string(255, 'a');
  // Comparing the encoded records covers every stored field at once, so a save that reset anything
  // besides the method and the address would show here.
  EXPECT_EQ(EncodeRegCasaMatriz(r), EncodeRegCasaMatriz(expected));
  EXPECT_EQ(fs::file_size(ConfiguracionSucursalPath()), kRegCasaMatrizSize);
}

}  // namespace

namespace {

class SendingPageTest : public BranchExportTest {
 protected:
  // Opens the page on the fixture's modules and waits until the window is active, because the
  // tests depend on the focused widget and on Alt shortcuts. A failed ASSERT leaves only this
  // helper, not the test that called it.
  void Open(TqzSucursalUnitForm& form) {
    form.Modules = modules.get();
    ASSERT_EQ(form.OkLoadPagina(10), 10);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  // Works the button as a keyboard user would: the focus goes to it first, then the space bar
  // presses it.
  static void Press(QPushButton* button) {
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
  }
};

TEST_F(SendingPageTest, SiguienteSendsWithTheStockAndKeepsTheChoice) {
  Fixture();
  Producto("P0001", 0, {{Currency::FromInteger(3), true}});
  {
    TqzSucursalUnitForm form;
    Open(form);
    EXPECT_EQ(form.MainPage->currentWidget()->objectName(), "TabEnvios");
    // The stored choice: "Manual", the address box off.
    EXPECT_EQ(form.RadioTipoEnvio->checkedId(), 2);
    EXPECT_FALSE(form.EmailEnvio->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), form.CheckTransferExistencia);
    QTest::keyClick(form.CheckTransferExistencia, Qt::Key_Space);
    Press(form.B_SiguienteEnvio);
    EXPECT_EQ(prompts, std::vector<std::string>{"Proceso concluído con éxito."});
    EXPECT_FALSE(form.isVisible());
  }
  Check(Envios() + kPackage);
  EXPECT_TRUE(fs::exists(dir.File("recibido/") + kStockReportName));
  // Nothing new: the window says so and stays.
  prompts.clear();
  Documento(11, 1, "F0009");
  Marcas();
  TqzSucursalUnitForm form;
  Open(form);
  // Alt+E reaches "Email", the space bar chooses it.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(form.RadioTipoEnvio->checkedId(), 0);
  ASSERT_TRUE(form.EmailEnvio->isEnabled());
  QTest::keyClicks(form.EmailEnvio, "matriz@example.com");
  Press(form.B_SiguienteEnvio);
  // No mail account: the package stays in "ENVIOS\" and the message says where.
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_NE(prompts[0].find("El correo no puede ser enviado."), std::string::npos) << prompts[0];
  EXPECT_NE(prompts[0].find(Envios() + kPackage), std::string::npos) << prompts[0];
  // F0009 gave the second send something to pack, so the first package has moved to ".001". A
  // failed mail therefore does not undo the package.
  EXPECT_TRUE(fs::exists(Envios() + "SUCENV110202403050007.001"));
  std::string error;
  const TRegCasaMatriz r = LeerRegCasaMatriz(ConfiguracionSucursalPath(), error);
  // The transport choice and the address are stored even though the mail could not go out, so the
  // next window starts from them.
  EXPECT_EQ(r.MetodoEnvio, 0);
  EXPECT_EQ(r.Email, "matriz@example.com");
  prompts.clear();
  TqzSucursalUnitForm again;
  Open(again);
  Press(again.B_SiguienteEnvio);
  // "Email" is still the stored choice, but with nothing to send this is the only message: the
  // mail is not tried at all.
  EXPECT_EQ(prompts, std::vector<std::string>{kSinOperaciones});
  EXPECT_TRUE(again.isVisible());
}

TEST_F(SendingPageTest, EscWhileSendingAsksAndACancelLeavesNothing) {
  Fixture();
  TqzSucursalUnitForm form;
  Open(form);
  // Esc reaches the window while the run works; "Sí" to the question.
  answers = {mrYes};
  // Press() does not return until the run is over, so the key has to be queued beforehand. It is
  // delivered when the run lets pending events through.
  QTimer::singleShot(0, &form, [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); });
  Press(form.B_SiguienteEnvio);
  EXPECT_EQ(prompts, std::vector<std::string>{"¿Desea cancelar el envío de las transacciones?"});
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(Files(Envios()), std::vector<std::string>{});
  EXPECT_EQ(Marcas(), kNothingMarked);
}

}  // namespace
