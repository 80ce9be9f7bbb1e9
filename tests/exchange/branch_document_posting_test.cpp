// Branch 7 posting its head office's package: a transfer becomes a charge
// in local warehouse 1, a purchase keeps its number, an invoice keeps only
// this branch's lines with its totals computed again; all ticked documents
// or none, never twice; and the totals themselves by hand.
#include "exchange/branch_document_posting.h"

#include <filesystem>

#include <QApplication>

#include <gtest/gtest.h>

#include "core/backup/backup_files.h"
#include "core/data/table_state_guard.h"
#include "exchange/document_totals.h"
#include "exchange/exchange_journal.h"
#include "exchange/package_documents.h"
#include "tests/documents_posting/posting_fixture.h"
#include "tests/exchange/branch_keys.h"
#include "exchange/pending_packages.h"
#include "tests/exchange/package_edit.h"
#include "tests/exchange/received_fixture.h"
#include "tests/support/commit_kill.h"
#include "tests/support/scenario.h"
#include "tests/support/write_faults.h"

namespace fs = std::filesystem;

namespace {

using nuxtor::Variant;

// Stands both in the branch's record and in the package manifest; a package is refused when the
// two differ.
constexpr const char* kMatriz = "0123456789ABCDEF0123";

// A branch station posting the package args[1] of the company args[0],
// killed at commit step args[2] (commit_kill.h); exit code 1 when the run
// did not post.
KELVO_SCENARIO(branch_posting_killed_at) {
  // The payment model is a window's: the child needs its application.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps references to argc and argv, so both are declared before it and outlive it.
  int argc = 1;
  char name[] = "exchange_tests";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  ChildCompany company(args.at(0));
  // The child does not inherit the parent's settings, so the date and the local currency are set
  // again here.
  Settings().FechaSistema = "15/03/2026";
  Settings().CodigoMonedaLocal = "1";
  SameRunEveryTime();
  TBranchDocumentPosting posting(*company.modules);
  std::string message;
  if (!posting.Abrir(args.at(1), message)) return 1;
  // Armed only after the package is open, so the step count starts with the posting and not with
  // the work of opening.
  kelvo_test::KillAtCommitStep(std::stoi(args.at(2)), true);
  return posting.Procesar().Ok ? 0 : 1;
}

// Plays both sides of the exchange: the Header, Line and Package helpers write a head office's
// tables and pack them, while Counter, Written and FindLocal read the branch's own tables after a
// posting.
class BranchPostingTest : public ReceivedTest {
 protected:
  // The record must exist before a package is opened, because opening compares the package with
  // the head office identity and key stored there.
  void SetUp() override {
    ReceivedTest::SetUp();
    Settings().CodigoMonedaLocal = "1";
    TRegCasaMatriz record;
    record.DepositoSucursal = "7";
    record.IdentidadMatriz = kMatriz;
    record.ClaveSucursal = kelvo_test::BranchKeyHex();
    fs::create_directories(SucursalesFolder("REGISTRO\\"));
    ASSERT_EQ(GrabarRegCasaMatriz(SucursalesFolder("REGISTRO\\") + "qzMatConfig.CFG", record), "");
  }

  TDateTime Day() const {
    TDateTime date = 0;
    TryEncodeDate(2026, 3, 15, date);
    return date;
  }
  // The common fields are set first and the callback runs last, so it can add fields or override
  // them. The returned key is what the lines use to refer to their header.
  int32_t Header(int kind, const std::string& number, const std::function<void(nuxtor::TNUXTORTable&)>& more = {}) {
    return Add(Table("SOperacionInv"), [&](nuxtor::TNUXTORTable& t) {
      I(t, "FTI_TIPO", kind);
      I(t, "FTI_STATUS", 1);
      S(t, "FTI_DOCUMENTO", number);
      I(t, "FTI_MONEDA", 1);
      C(t, "FTI_FACTORCAMBIO", "1");
      t.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(Day());
      t.FieldByName("FTI_FECHAVENCIDO")->SetAsDateTime(Day());
      if (more) more(t);
    });
  }
  // The key ties the line to its header; kind and number are repeated on the line as well. The
  // three price fields get the same value, so these lines carry no discount.
  void Line(const char* table, int32_t key, int kind, const std::string& number, int line, const char* product,
            const char* quantity, const char* price, int source, int target = 0) {
    Add(Table(table), [&](nuxtor::TNUXTORTable& t) {
      I(t, "FDI_OPERACION_AUTOINCREMENT", key);
      I(t, "FDI_LINEA", line);
      I(t, "FDI_SERIALNUMBER", line);
      I(t, "FDI_TIPOOPERACION", kind);
      I(t, "FDI_STATUS", 1);
      S(t, "FDI_DOCUMENTO", number);
      B(t, "FDI_VISIBLE", true);
      S(t, "FDI_CODIGO", product);
      C(t, "FDI_CANTIDAD", quantity);
      I(t, "FDI_DEPOSITOSOURCE", source);
      I(t, "FDI_DEPOSITOTARGET", target);
      B(t, "FDI_USADEPOSITOS", true);
      C(t, "FDI_UNDDESCARGA", "1");
      C(t, "FDI_UNDCAPACIDAD", "1");
      C(t, "FDI_PRECIOSINDESCUENTO", price);
      C(t, "FDI_PRECIOCONDESCUENTO", price);
      C(t, "FDI_PRECIODEVENTA", price);
      // A purchase is valued at its cost, so its price goes here; other kinds get a fixed cost
      // that differs from the price.
      C(t, "FDI_COSTOOPERACION", kind == 6 ? price : "1.2");
      // Kinds from 9 up carry 16 per cent tax, worked out from the unit price: 60 gives 9.60 and
      // 40 gives 6.40. The quantity is not multiplied in.
      if (kind >= 9) {
        C(t, "FDI_IMPUESTO1", "16");
        B(t, "FDI_PORCENTIMPUESTO1", true);
        t.FieldByName("FDI_MONTOIMPUESTO1")->SetAsCurrency(Curr(price) * Curr("16") / Curr("100"));
      }
    });
  }
  // The head office's package for branch 7: the transfer, the purchase and
  // the invoice (60.00 here, 40.00 in warehouse 5, 116.00, 16.00 owed,
  // 100.00 cash). Its file name in "RECIBOS\".
  std::string Package(const std::string& fecha = "20260315", bool invoice_only = false) {
    MakeDocumentSet();
    TPackageManifest manifest;
    // An invoice-only package lets a test send the same invoice again without the transfer and the
    // purchase.
    if (!invoice_only) {
      const int32_t t1 = Header(1, "00000012", [](nuxtor::TNUXTORTable& t) {
        I(t, "FTI_DEPOSITOSOURCE", 1);
        I(t, "FTI_DEPOSITODESTINO", 7);
      });
      Line("SDetalleInv", t1, 1, "00000012", 1, "P0001", "5", "1.2", 1, 7);
      // 3 units at 1.1 make the net of 3.3, and the whole amount is still owed.
      const int32_t c1 = Header(6, "F-881", [](nuxtor::TNUXTORTable& t) {
        S(t, "FTI_RESPONSABLE", "PR001");
        t.FieldByName("FTI_TOTALNETO")->SetAsCurrency(Curr("3.3"));
        t.FieldByName("FTI_SALDOOPERACION")->SetAsCurrency(Curr("3.3"));
      });
      Line("SDetalleCompra", c1, 6, "F-881", 1, "P0002", "3", "1.1", 7);
    }
    // The header totals cover both lines, as the head office sees them: 60 + 40 = 100, plus 16 tax
    // is 116, of which 100 is paid and 16 owed. The branch must not copy them, since one of the
    // lines is not its own.
    const int32_t f1 = Header(11, "00000077", [](nuxtor::TNUXTORTable& t) {
      S(t, "FTI_RESPONSABLE", "C0001");
      S(t, "FTI_PERSONACONTACTO", "Inversiones La Esquina, C.A.");
      S(t, "FTI_SERIE", "A");
      I(t, "FTI_MONEDAPAGO", 1);
      C(t, "FTI_TOTALBRUTO", "100");
      C(t, "FTI_BASEIMPONIBLE", "100");
      C(t, "FTI_IMPUESTO1PORCENT", "16");
      C(t, "FTI_IMPUESTO1MONTO", "16");
      C(t, "FTI_TOTALNETO", "116");
      C(t, "FTI_TOTALPRECIO", "100");
      C(t, "FTI_SALDOOPERACION", "16");
      // Value initialisation zeroes the other payment entries, so the first one alone holds the
      // 100 paid.
      AFormadePago pagos{};
      pagos[0].MontoPago = pagos[0].MontoBsViejos = Curr("100");
      t.FieldByName("FTI_FORMADEPAGO")->SetAsBytes(EncodeFormasdePago(pagos));
    });
    // Warehouse 7 is this branch and 5 is another, so only the first line may be posted here.
    Line("SDetalleVenta", f1, 11, "00000077", 1, "P0003", "1", "60", 7);
    Line("SDetalleVenta", f1, 11, "00000077", 2, "P0004", "1", "40", 5);
    // The manifest is built by walking the stored headers, so it lists just the documents the
    // package holds, in table order.
    nuxtor::TNUXTORTable& headers = Table("SOperacionInv");
    for (headers.First(); !headers.Eof(); headers.Next()) {
      // The head office's keys: what identifies a document across packages.
      manifest.Documentos.push_back(
          DocumentoDeCabecera(headers, "HQ" + headers.FieldByName("FTI_DOCUMENTO")->AsString()));
    }
    // The tables are closed before their files are packed, and the list is emptied so that no
    // closed table is picked up again.
    for (auto& table : opened) table->Close();
    opened.clear();
    manifest.Tipo = TPackageKind::FileEnv110;
    manifest.Matriz = kMatriz;
    manifest.Sucursal = 7;
    manifest.Fecha = fecha;
    const TPackageName name{TPackageKind::FileEnv110, fecha, 7};
    std::vector<std::string> names;
    // front() needs a match, so a file for each table of the set must already exist in the folder.
    for (const char* table : kDocumentSetTables) names.push_back(SameNames(package, std::string(table) + ".DAT").front());
    fs::create_directories(SucursalesFolder(kRecibos));
    // The counter rises before use: the first package gets 101 and the next 102, so a later
    // package also has the higher sequence.
    manifest.Secuencia = ++secuencia;
    const TPackResult packed =
        MakePackage(package, names, SucursalesFolder(kRecibos) + name.File(), manifest, kelvo_test::BranchSecret());
    // An ASSERT cannot be used in a function that returns a value, so a packing failure is
    // recorded and the name is still returned.
    EXPECT_TRUE(packed.Ok()) << packed.Message;
    return name.File();
  }


  // The table is refreshed on each call because the posting changes the counters between two
  // readings.
  std::string Counter(const char* name) {
    nuxtor::TNUXTORTable& s = modules->SistemaFiles.F_CONFIGINIT;
    s.Refresh();
    s.First();
    return s.FieldByName(name)->AsString();
  }
  // A snapshot of headers, lines, stock, counters and the exchange journal. Two equal maps are how
  // the tests show that a run left these tables untouched.
  std::map<std::string, std::vector<std::string>> Written() {
    std::map<std::string, std::vector<std::string>> rows;
    for (const char* name : {"SOperacionInv", "SDetalleVenta", "SDetalleInv", "SDetalleCompra", "SinvDep", "SFixed",
                             "SIntercambio", "SSistema", "Scuentasxcobrar"}) {
      rows[name] = TableRows(*modules, name);
    }
    return rows;
  }
  // The local header of `kind` numbered other than the ones present before.
  bool FindLocal(int kind, const std::string& number) {
    nuxtor::TNUXTORTable& h = modules->DataModuleTrans.FTI_OPERACIONINV;
    TTableStateGuard guard(h);
    h.SetIndexName("");
    h.Refresh();
    for (h.First(); !h.Eof(); h.Next()) {
      // An empty number matches any number. The origin must be 7, so a document entered locally
      // with the same kind and number does not count.
      if (h.FieldByName("FTI_TIPO")->AsInteger() == kind &&
          (number.empty() || h.FieldByName("FTI_DOCUMENTO")->AsString() == number) &&
          h.FieldByName("FTI_SUCURSALORIGEN")->AsInteger() == 7) {
        return true;
      }
    }
    return false;
  }
  uint32_t secuencia = 100;
};

// Goes through three openings: the package itself, the same file again, and a later package that
// repeats the invoice. The first must post everything, the other two nothing.
TEST_F(BranchPostingTest, PostsTheTickedDocumentsForThisBranchOnce) {
  const std::string file = Package();
  // Stock and counters are read before the posting, since the checks below are on how far they
  // move and not on fixed values.
  const Currency p1 = Stock("P0001", 1);
  const std::string cargos = Counter("NO_CARGOS"), compras = Counter("NO_COMPRAS"), facturas = Counter("NO_FACTURA");
  TBranchDocumentPosting posting(*modules);
  std::string message;
  ASSERT_TRUE(posting.Abrir(file, message)) << message;
  ASSERT_EQ(posting.Documentos.size(), 3u);
  for (const TDocumentoRecibido& d : posting.Documentos) EXPECT_TRUE(d.Marcado && !d.Procesado);
  EXPECT_EQ(posting.Documentos[2].Descripcion, "C0001-Inversiones La Esquina, C.A.");
  // Only the invoice's line of warehouse 7 is this branch's.
  const std::vector<TItemRecibido> items = posting.Detalle(2);
  // The invoice's second line, P0004, belongs to warehouse 5 and is left out of the detail.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Codigo, "P0003");
  // A second station is refused while the package is open.
  EXPECT_TRUE(fs::exists(SucursalesFolder(kRecibos) + kExchangeLockName));

  const TBranchPostingResult result = posting.Procesar();
  ASSERT_TRUE(result.Ok) << result.Mensaje;
  EXPECT_EQ(result.Mensaje,
            "Proceso concluido con éxito\nDocumentos procesados: 3\nDocumentos sin líneas para esta sucursal: 0");
  // Success releases the lock and moves the package from the inbox to the processed folder.
  EXPECT_FALSE(fs::exists(SucursalesFolder(kRecibos) + kExchangeLockName));
  EXPECT_FALSE(fs::exists(SucursalesFolder(kRecibos) + file));
  EXPECT_TRUE(fs::exists(SucursalesFolder(kProcesados) + file));

  // The transfer from the head office's warehouse to 7: a charge in 1.
  EXPECT_EQ(Stock("P0001", 1), p1 + Curr("5"));
  EXPECT_EQ(std::stoi(Counter("NO_CARGOS")), std::stoi(cargos) + 1);
  // The charge takes a local number, so the search accepts any.
  EXPECT_TRUE(FindLocal(2, ""));
  // The purchase keeps the supplier's number.
  EXPECT_TRUE(FindLocal(6, "F-881"));
  // Since the number comes from the supplier, the local purchase counter must stand still.
  EXPECT_EQ(Counter("NO_COMPRAS"), compras);
  // The invoice: 60.00 + 9.60 = 69.60, 16.00 owed, 53.60 paid.
  EXPECT_EQ(std::stoi(Counter("NO_FACTURA")), std::stoi(facturas) + 1);
  nuxtor::TNUXTORTable& h = modules->DataModuleTrans.FTI_OPERACIONINV;
  h.Refresh();
  // Without this flag the checks in the loop would pass unnoticed if no invoice had been posted.
  bool found = false;
  for (h.First(); !h.Eof(); h.Next()) {
    if (h.FieldByName("FTI_TIPO")->AsInteger() != 11 || h.FieldByName("FTI_SUCURSALORIGEN")->AsInteger() != 7) continue;
    found = true;
    EXPECT_EQ(h.FieldByName("FTI_TOTALBRUTO")->AsCurrency(), Curr("60"));
    EXPECT_EQ(h.FieldByName("FTI_BASEIMPONIBLE")->AsCurrency(), Curr("60"));
    EXPECT_EQ(h.FieldByName("FTI_IMPUESTO1MONTO")->AsCurrency(), Curr("9.6"));
    EXPECT_EQ(h.FieldByName("FTI_TOTALNETO")->AsCurrency(), Curr("69.6"));
    EXPECT_EQ(h.FieldByName("FTI_SALDOOPERACION")->AsCurrency(), Curr("16"));
    // What was paid is the branch's net less the balance, 69.6 - 16 = 53.6, all in the first entry
    // with the rest at zero.
    const AFormadePago pagos = DecodeFormasdePago(h.FieldByName("FTI_FORMADEPAGO")->AsBytes());
    EXPECT_EQ(pagos[0].MontoPago, Curr("53.6"));
    for (std::size_t i = 1; i < pagos.size(); ++i) EXPECT_EQ(pagos[i].MontoPago, Currency());
  }
  EXPECT_TRUE(found);

  // The same package again: every document "Procesado", nothing posted.
  const auto after = Written();
  fs::copy_file(SucursalesFolder(kProcesados) + file, SucursalesFolder(kRecibos) + file);
  TBranchDocumentPosting again(*modules);
  ASSERT_TRUE(again.Abrir(file, message)) << message;
  for (const TDocumentoRecibido& d : again.Documentos) EXPECT_TRUE(d.Procesado && !d.Marcado);
  // A package with nothing left to post still counts as a success, with 0 documents processed.
  const TBranchPostingResult second = again.Procesar();
  EXPECT_TRUE(second.Ok) << second.Mensaje;
  EXPECT_EQ(second.Procesados, 0);
  EXPECT_EQ(Written(), after);

  // The same invoice in a later package is skipped.
  fs::remove_all(package);
  // The folder is emptied so the new set holds the invoice alone. Its identifier is again
  // "HQ00000077", and that marks it as processed although package, date and sequence are new.
  fs::create_directories(package);
  const std::string later = Package("20260316", true);
  TBranchDocumentPosting third(*modules);
  ASSERT_TRUE(third.Abrir(later, message)) << message;
  ASSERT_EQ(third.Documentos.size(), 1u);
  EXPECT_TRUE(third.Documentos[0].Procesado);
  EXPECT_EQ(third.Procesar().Procesados, 0);
  const auto last = Written();
  EXPECT_EQ(last.at("SOperacionInv"), after.at("SOperacionInv"));
  EXPECT_EQ(last.at("SinvDep"), after.at("SinvDep"));
}

// Makes write number k fail, with k rising from 1, until k lies beyond the last write and the
// posting succeeds. Each failed run must leave the tables as they were and the package waiting, so
// the next round starts from the same state.
TEST_F(BranchPostingTest, AFailureAtAnyWriteOrACancelPostsNothing) {
  const std::string file = Package();
  const auto before = Written();
  TDataModuleTrans& trans = modules->DataModuleTrans;
  int k = 1;
  for (;; ++k) {
    // Declared outside the block so that it outlives the posting and the injected faults; both are
    // gone before the tables are read for comparison.
    TBranchPostingResult result;
    {
      kelvo_test::TWriteFaults faults({&trans.FTI_OPERACIONINV, &trans.FTI_ITEMINV, &trans.FTI_ITEMSCOMP,
                                       &trans.FTI_ITEMSVTA, &modules->InventarioFiles.FT_INVDEPO,
                                       &modules->SistemaFiles.F_CONFIGINIT, &modules->SistemaFiles.FX_FIXED});
      faults.FailAt(k);
      TBranchDocumentPosting posting(*modules);
      std::string message;
      ASSERT_TRUE(posting.Abrir(file, message)) << message;
      result = posting.Procesar();
    }
    if (result.Ok) break;
    EXPECT_NE(result.Mensaje.find(kelvo_test::TWriteFaults::kFailure), std::string::npos) << result.Mensaje;
    EXPECT_EQ(Written(), before) << "write " << k;
    EXPECT_TRUE(fs::exists(SucursalesFolder(kRecibos) + file));
    EXPECT_FALSE(fs::exists(SucursalesFolder(kRecibos) + kExchangeLockName));
    // Stops the loop if the posting never succeeds.
    ASSERT_LT(k, 200);
  }
  // At least six runs must have failed, or the faults would hardly have touched the posting.
  EXPECT_GT(k, 6);
}

// Killed at every step of the commit, the branch has all the package's
// documents or none, counters and journal included; the package waits in
// "RECIBOS\" until the commit, and the marker a killed station left is
// taken over.
TEST_F(BranchPostingTest, AKillAtEveryCommitStepLeavesAllOrNothing) {
  const std::string file = Package();
  const auto before = Written();
  for (auto& table : opened) table->Close();
  opened.clear();
  // The modules are closed before the folder is copied, so the copy is taken from files this
  // process no longer has open. Each kill then starts from that copy.
  modules.reset();
  nuxtor::FreeDefaultComponents();
  const std::string pristine = dir.File("pristine");
  fs::copy(folder, pristine, fs::copy_options::recursive);
  // The modules must be closed before the folder is deleted and replaced under them.
  const auto restore = [&] {
    modules.reset();
    nuxtor::FreeDefaultComponents();
    fs::remove_all(folder);
    fs::copy(pristine, folder, fs::copy_options::recursive);
  };
  kelvo_test::ScenarioServer children("branch_posting_killed_at");
  // The arguments arrive in the child as folder, package and commit step, in that order.
  const auto run_child = [&](int32_t at) { return children.Run({folder, file, std::to_string(at)}); };
  // Opens the company afresh, so it reads what the killed child left on disk and nothing held in
  // memory. It closes everything again to free the folder for the next round.
  const auto snapshot = [&] {
    modules = std::make_unique<TKelvoDataModules>(terminator);
    ConnectCompany(*modules);
    Settings().FechaSistema = "15/03/2026";
    auto rows = Written();
    // Nothing posted: the package still waits where it arrived.
    if (rows.at("SIntercambio") == before.at("SIntercambio")) {
      EXPECT_TRUE(fs::exists(SucursalesFolder(kRecibos) + file));
    }
    modules.reset();
    nuxtor::FreeDefaultComponents();
    return rows;
  };
  using TRows = std::map<std::string, std::vector<std::string>>;
  // The lower bound of four keeps the test from passing when hardly any commit step was exercised.
  EXPECT_GE(kelvo_test::ExpectAllOrNothingAtEveryCommitStep<TRows>(restore, run_child, snapshot), 4);
  // After a kill the next station posts the package once.
  restore();
  // The child dies at the first commit step, so its lock is still there when the package is opened
  // below.
  EXPECT_NE(run_child(1), 0);
  modules = std::make_unique<TKelvoDataModules>(terminator);
  ConnectCompany(*modules);
  Settings().FechaSistema = "15/03/2026";
  Settings().CodigoMonedaLocal = "1";
  TBranchDocumentPosting posting(*modules);
  std::string message;
  ASSERT_TRUE(posting.Abrir(file, message)) << message;
  const TBranchPostingResult result = posting.Procesar();
  EXPECT_TRUE(result.Ok) << result.Mensaje;
  EXPECT_EQ(result.Procesados, 3);
  restore();
}

TEST_F(BranchPostingTest, ACancelBeforeTheCommitLeavesNothing) {
  const std::string file = Package();
  const auto before = Written();
  TBranchDocumentPosting posting(*modules);
  std::string message;
  ASSERT_TRUE(posting.Abrir(file, message));
  int asked = 0;
  // Answers yes to the third question only, so the posting has already got past two checks and
  // must stop at this one.
  posting.CheckCancel = [&] { return ++asked == 3; };
  const TBranchPostingResult result = posting.Procesar();
  EXPECT_FALSE(result.Ok);
  EXPECT_NE(result.Mensaje.find("Proceso cancelado"), std::string::npos);
  EXPECT_EQ(Written(), before);
  EXPECT_TRUE(fs::exists(SucursalesFolder(kRecibos) + file));
}

// The head office's package is applied once, whatever its Id or sequence
// says; one edited without the key changes nothing and is moved aside.
TEST_F(BranchPostingTest, AHeadOfficePackageIsAppliedOnceAndAForgedOneChangesNothing) {
  const std::string file = Package();
  // The copy is taken before the posting, which moves the package out of the inbox. Each case
  // below starts from it.
  const std::string copy = dir.File("copia.zip");
  fs::copy_file(SucursalesFolder(kRecibos) + file, copy);
  {
    TBranchDocumentPosting posting(*modules);
    std::string message;
    ASSERT_TRUE(posting.Abrir(file, message)) << message;
    ASSERT_TRUE(posting.Procesar().Ok);
  }
  const auto after = Written();
  const std::string applied = "El paquete " + file + " ya fue aplicado.";
  // Each case has a new Id, so the Id alone cannot reveal the repeat. The first two are repacked
  // with the key and must be recognised as applied, even with the sequence lowered to 1. The third
  // also has a fresh, high sequence, so only the missing key gives it away.
  const std::vector<kelvo_test::TRepackCase> cases = {
      {"con otro Id", [](const std::string&, TPackageManifest& m) { m.Id = std::string(32, 'B'); }, true, applied},
      {"con la secuencia rebajada",
       [](const std::string&, TPackageManifest& m) {
         m.Id = std::string(32, 'C');
         m.Secuencia = 1;
       },
       true, applied},
      {"con una cantidad de 50 sin la clave",
       [](const std::string& folder, TPackageManifest& m) {
         m.Id = std::string(32, 'D');
         m.Secuencia = 9999;
         kelvo_test::SetFirstRow(folder, "SDetalleVenta", "FDI_CANTIDAD", Curr("50"));
       },
       false, "El paquete " + file + " no fue generado por la casa matriz registrada."},
  };
  for (const kelvo_test::TRepackCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A refused package can still lie in the inbox from the case before, so overwriting is
    // allowed.
    fs::copy_file(copy, SucursalesFolder(kRecibos) + file, fs::copy_options::overwrite_existing);
    kelvo_test::RepackPackage(SucursalesFolder(kRecibos) + file, dir.File("rezip"), c.edit,
                              c.with_key ? std::optional(kelvo_test::BranchKey()) : std::nullopt);
    TBranchDocumentPosting posting(*modules);
    std::string message;
    // The refusal comes on opening, before any posting, and must leave no lock behind.
    EXPECT_FALSE(posting.Abrir(file, message));
    EXPECT_EQ(message, c.expected);
    EXPECT_EQ(Written(), after);
    EXPECT_FALSE(fs::exists(SucursalesFolder(kRecibos) + kExchangeLockName));
  }
  // The forged one was listed and moved aside.
  EXPECT_FALSE(fs::exists(SucursalesFolder(kRecibos) + file));
  EXPECT_TRUE(fs::exists(SucursalesFolder(kRechazados) + file));
}

TEST_F(BranchPostingTest, AnotherHeadOfficesPackageIsRefused) {
  TRegCasaMatriz record;
  record.DepositoSucursal = "7";
  record.IdentidadMatriz = "FFFFFFFFFFFFFFFFFFFF";
  record.ClaveSucursal = kelvo_test::BranchKeyHex();
  const std::string file = Package();
  // The record is replaced after the package was made for kMatriz. Branch number and key stay the
  // same, so the head office identity alone decides the refusal.
  ASSERT_EQ(GrabarRegCasaMatriz(SucursalesFolder("REGISTRO\\") + "qzMatConfig.CFG", record), "");
  TBranchDocumentPosting posting(*modules);
  std::string message;
  EXPECT_FALSE(posting.Abrir(file, message));
  EXPECT_NE(message.find("pertenece a otra empresa"), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(SucursalesFolder(kRecibos) + kExchangeLockName));
}

// SumarMontosDocumento by hand: one line of 60.00 kept of 100.00, tax
// 16 %, 16.00 owed, 100.00 paid.
TEST(DocumentTotalsTest, TheBranchsShareOfADocument) {
  // The 10 per cent case traced: 60 - 6 = 54 is the base, 16 per cent of it is 8.64, the net is
  // 62.64, and less the 16 owed that leaves 46.64 paid.
  struct TCase {
    const char* descuento;  // per cent; "" none
    const char* bruto, *dcto, *base, *tax, *neto, *pago;
    const char* saldo_antes, *saldo;
  } cases[] = {
      {"", "60", "0", "60", "9.6", "69.6", "53.6", "16", "16"},
      {"10", "60", "6", "54", "8.64", "62.64", "46.64", "16", "16"},
      // A balance above the new net is capped; nothing was paid then.
      {"", "60", "0", "60", "9.6", "69.6", "0", "80", "69.6"},
  };
  for (const TCase& c : cases) {
    RegEncOperacion h;
    // The header starts with the whole document's figures; the call replaces them in place with
    // those of the lines that were kept, so each case needs a fresh header.
    h.Total_Imp1Moneda = Curr("16");
    h.Total_Neto = Curr("116");
    h.Total_SaldoOperacion = Curr(c.saldo_antes);
    if (*c.descuento != '\0') {
      h.Total_Dcto1Porcent = Curr(c.descuento);
      // The discount amount of the whole document, 10 of 100. It must be worked out again from the
      // percentage, giving 6 of 60.
      h.Total_Dcto1Moneda = Curr("10");
    }
    h.Total_RegistroCancelado[0].MontoPago = Curr("100");
    // A second payment entry shows that the new amount goes entirely into the first one and the
    // others are cleared.
    h.Total_RegistroCancelado[1].MontoPago = Curr("0.5");
    auto item = std::make_shared<RegItemsProducto>();
    item->PrecioConDescuento = Curr("60");
    item->CostoPrecio = Curr("45");
    item->Cantidad = Curr("1");
    // The line's tax is the amount before the document discount; at 10 per cent off, 9.6 becomes
    // 8.64.
    item->MontoImpuesto1 = Curr("9.6");
    // The entry without an item must be passed over and add nothing to the totals.
    TDocumentEntries items{{"P0003", item}, {"A", nullptr}};
    SumarMontosDocumento(h, items, false);
    EXPECT_EQ(h.Total_Bruto, Curr(c.bruto));
    EXPECT_EQ(h.Total_Dcto1Moneda, Curr(c.dcto));
    EXPECT_EQ(h.Total_BaseImponible, Curr(c.base));
    EXPECT_EQ(h.Total_Imp1Moneda, Curr(c.tax));
    EXPECT_EQ(h.Total_Neto, Curr(c.neto));
    EXPECT_EQ(h.Total_SaldoOperacion, Curr(c.saldo));
    EXPECT_EQ(h.Total_RegistroCancelado[0].MontoPago, Curr(c.pago));
    EXPECT_EQ(h.Total_RegistroCancelado[1].MontoPago, Currency());
  }
  // A purchase is priced at its cost.
  RegEncOperacion h;
  auto item = std::make_shared<RegItemsProducto>();
  item->PrecioConDescuento = Curr("60");
  item->CostoPrecio = Curr("45");
  item->Cantidad = Curr("2");
  // The last argument selects the cost instead of the price: 2 * 45 = 90, not 2 * 60. The line has
  // no tax, so the net equals the gross.
  SumarMontosDocumento(h, {{"P", item}}, true);
  EXPECT_EQ(h.Total_Bruto, Curr("90"));
  EXPECT_EQ(h.Total_Neto, Curr("90"));
}

}  // namespace
