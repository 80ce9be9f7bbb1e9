// Stored documents printed again from the reprint selection: which
// documents a run takes, what each rebuilt document hands the engine, the
// messages of an empty run, a cancel, and the PDFs of a real run; nothing
// written to the document tables.
#include "printing/reprint_run.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QProcess>
#include <QDir>
#include <QFile>
#include <map>
#include <set>

#include "core/company_folder.h"
#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/data/stored_document.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/startup/user_options.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/document_mailer.h"
#include "printing/print_job.h"
#include "printing/report/layout_cache.h"
#include "tests/core/installed_company.h"
#include "tests/printing/print_job_fixture.h"
#include "tests/support/loopback_smtp.h"

namespace {

using nuxtor::Curr;

// What a recording engine was handed for one format.
struct THanded {
  // One record per engine call, so a document printed through two formats gives two records with
  // the same Numero.
  std::string Numero;
  int Kind = 0;
  std::string Format;
  std::vector<std::pair<std::string, Currency>> Lines;  // code, quantity
  // Runs parallel to Lines: entry i is the cost of the product in Lines[i].
  std::vector<Currency> Costs;
  Currency FirstPayment;
  bool Reimpresion = false;
  std::string Hora;
};

// Fixture with the installed company's tables open and one main format for each of kinds 9, 10, 11
// and 14. Tests store documents with Header and Line, then pass a selection to Run, which replaces
// the real engine with a recorder. Messages and texts raised by a run gather in the two vectors
// below and stay there until the test clears them.
class ReprintRunTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    TSistemaFiles& s = modules->SistemaFiles;
    // The system connections come first, because the transaction tables below are opened on the
    // qzDataBaseI connection that belongs to this module.
    s.InitConexionesDatos(false);
    s.SistemaOpenFiles();
    modules->InventarioFiles.InventarioOpenFiles();
    modules->BancosFiles.BancosOpenFiles();
    modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&s.qzDataBaseI, false);
    // An empty setting falls back to currency 1, since std::stoi throws on an empty string.
    local_ = std::stoi(Settings().CodigoMonedaLocal.empty() ? "1" : Settings().CodigoMonedaLocal);
    // User options and the layout cache are shared beyond one fixture, so both are reset here; an
    // option or layout left by an earlier test would otherwise change what this one prints.
    ResetUserOptions();
    LayoutCache::Shared().Clear();
    // Kind 23 is left without a format on purpose: the message 108 test depends on it.
    for (int kind : {9, 10, 11, 14}) Format(kind, "Principal", true);
  }
  void TearDown() override {
    // Modules close in the reverse order of SetUp, so the system files, whose connection the
    // transactions use, go last, and the base fixture is torn down after them.
    modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
    modules->BancosFiles.BancosCloseFiles();
    modules->InventarioFiles.InventarioCloseFiles();
    modules->SistemaFiles.SistemaCloseFiles();
    ResetUserOptions();
    InstalledCompanyTest::TearDown();
  }

  // An active format of `kind` printing the mark layout.
  static void Format(int kind, const std::string& name, bool main = false, bool disk = false,
                     bool preliminary = false) {
    // The parts are joined without separators, so each setting and the folder name must bring its
    // own. The configuration (.PFG) and the layout (.SPR) share folder and base name, which is
    // what pairs them.
    const std::string folder = Settings().DATABASEPATH + Settings().REPORTCONFIGPATH + PrintFormatFolder(kind, 0);
    QDir().mkpath(QString::fromStdString(ResolvePath(folder)));
    RegConfigPrint config;
    config.NameReport = name;
    config.NCopias = 1;
    config.EstaActivo = true;
    config.EsUnFormatoPrincipal = main;
    config.SalidaADisco = disk;
    config.ActivarPreliminar = preliminary;
    WriteConfigPrint(folder + name + ".PFG", config);
    print_job_test::MarkLayout().SaveToFile(QString::fromStdString(ResolvePath(folder + name + ".SPR")));
  }

  // A stored header; returns its key.
  int32_t Header(int kind, int status, const std::string& number, int currency = 0, const char* factor = "0",
                 bool payments = false, const std::string& format = "") {
    // The table is left standing on the new record after Post, and
    // TheStoredHeaderCarriesItsColumnsMemosAndChangeOnlyWhenGiven edits that record without
    // searching for it.
    nuxtor::TNUXTORTable& h = modules->DataModuleTrans.FTI_OPERACIONINV;
    h.Append();
    h.FieldByName("FTI_DOCUMENTO")->SetAsString(number);
    h.FieldByName("FTI_TIPO")->SetAsInteger(kind);
    h.FieldByName("FTI_STATUS")->SetAsInteger(status);
    h.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
    h.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(EncodeDate(2026, 3, 2));
    h.FieldByName("FTI_RESPONSABLE")->SetAsString("C0001");
    // Zero stands for the local currency, so a test names a currency just for a foreign document.
    h.FieldByName("FTI_MONEDA")->SetAsInteger(currency ? currency : local_);
    h.FieldByName("FTI_FACTORCAMBIO")->SetAsCurrency(Curr(factor));
    h.FieldByName("FTI_NAMEFORMATO")->SetAsString(format);
    h.FieldByName("FTI_HORA")->SetAsDateTime(EncodeTime(10, 30, 0, 0));
    if (payments) {
      // The braces zero every payment slot, so the encoded bytes hold one payment of 150 in slot 0
      // and nothing else.
      AFormadePago pagos{};
      pagos[0].MontoPago = Curr("150");
      h.FieldByName("FTI_FORMADEPAGO")->SetAsBytes(EncodeFormasdePago(pagos));
    }
    h.Post();
    // Read after Post, once the record is stored, because Line needs this key to tie its lines to
    // the header.
    return h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  }
  // A stored sales line.
  void Line(int32_t key, int kind, int status, const std::string& number, int line, const std::string& code,
            const char* quantity, const char* pending = "0", int currency = 0, bool visible = true) {
    nuxtor::TNUXTORTable& t = modules->DataModuleTrans.FTI_ITEMSVTA;
    t.Append();
    // The header's key links the line to its document. Kind, status and number are repeated on the
    // line as well, so callers must pass the same values they gave to Header.
    t.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(key);
    t.FieldByName("FDI_LINEA")->SetAsInteger(line);
    t.FieldByName("FDI_DOCUMENTO")->SetAsString(number);
    t.FieldByName("FDI_CODIGO")->SetAsString(code);
    t.FieldByName("FDI_VISIBLE")->SetAsBoolean(visible);
    t.FieldByName("FDI_STATUS")->SetAsInteger(status);
    t.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(kind);
    t.FieldByName("FDI_CANTIDAD")->SetAsCurrency(Curr(quantity));
    // Pending defaults to 0, which matters for orders printed under the pending-lines option: a
    // line stored without a pending quantity is left out there.
    t.FieldByName("FDI_CANTIDADPENDIENTE")->SetAsCurrency(Curr(pending));
    t.FieldByName("FDI_MONEDA")->SetAsInteger(currency ? currency : local_);
    t.FieldByName("FDI_PRECIODEVENTA")->SetAsCurrency(Curr("10"));
    t.Post();
  }
  // Sets the average cost of one product in the fixed-data table, creating its record when there
  // is none. An existing record is decoded first so that its other costs are written back along
  // with the new average.
  void AverageCost(const std::string& code, const char* cost) {
    nuxtor::TNUXTORTable& fixed = modules->SistemaFiles.FX_FIXED;
    // The empty name selects the table's own key order, which FindKey needs here to search by type
    // and code together.
    fixed.SetIndexName("");
    RegCostos costs;
    if (fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)})) {
      costs = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
      ReadFixedCostos(costs);
      fixed.Edit();
    } else {
      fixed.Append();
      fixed.FieldByName("FX_TIPO")->SetAsString("B");
      fixed.FieldByName("FX_CODIGO")->SetAsString(code);
    }
    // The average alone is replaced; the rest of the structure keeps what was read above, or its
    // defaults for a new record.
    costs.CostoPromedioBs = Curr(cost);
    const auto image = FixedCostosImage(costs);
    fixed.FieldByName("FX_COSTOS")->SetAsBytes(std::vector<uint8_t>(image.begin(), image.end()));
    fixed.Post();
  }

  // A run over `selection` whose engine records what it is handed.
  std::vector<THanded> Run(ReprintSelection& selection, ReprintRun* run_out = nullptr,
                           std::function<bool(int)> continue_after = nullptr) {
    std::vector<THanded> handed;
    ReprintRun run(*modules, selection);
    run.Message = [this](int number) { messages.push_back(number); };
    run.Inform = [this](const std::string& text) { informed.push_back(text); };
    // Stands in for the real engine. It builds a job, lets the run fill it through the callback,
    // and copies out what the tests compare. The job dies when the lambda returns, so nothing may
    // point into it afterwards.
    run.ShowEngine = [&](RegLoadFormatos& format, const ReprintRun::TFill& fill) {
      TPrintJob job(PrintJobOptions{&format, true, 0}, nullptr);
      fill(job);
      THanded h;
      h.Numero = job.FormatEnc.NumeroDocumento.str();
      h.Kind = job.SourceOpePrint;
      h.Format = format.DataFile.NameReport.str();
      h.Reimpresion = job.FromReimpresion;
      h.FirstPayment = job.FormatEnc.Total_RegistroCancelado[0].MontoPago;
      h.Hora = job.FormatEnc.Total_HoraEmision;
      for (const TDocumentEntry& entry : *job.ArrayItems) {
        // An entry without an item is a text marker, expected to read "A". It is checked and
        // skipped, so Lines and Costs hold products alone.
        if (!entry.Item) {
          EXPECT_EQ(entry.Text, "A");
          continue;
        }
        h.Lines.emplace_back(entry.Item->Code.str(), entry.Item->Cantidad);
        h.Costs.push_back(entry.Item->CostoReal);
      }
      // The list must also close with a marker, not with a product line.
      EXPECT_EQ(job.ArrayItems->back().Text, "A");
      // Recorded before the outcome is built, so the count given to continue_after includes this
      // engine: it receives 1 for the first.
      handed.push_back(h);
      ReprintRun::TOutcome outcome;
      outcome.Shown = true;
      // Without a callback the run goes on to the end. A callback returning false is how a test
      // plays the user's cancel.
      outcome.ContinuarImpresion = !continue_after || continue_after(static_cast<int>(handed.size()));
      return outcome;
    };
    run.ElaborarReimpresion();
    // The run is local to this method, so the two flags are copied into the caller's object, which
    // serves as a holder and is never run itself.
    if (run_out) {
      run_out->HasPrinted = run.HasPrinted;
      run_out->CancelarReporte = run.CancelarReporte;
    }
    return handed;
  }
  // Folds neighbouring records of the same document, since each format adds one: 10, 10, 11
  // becomes 10, 11. A number coming back later is kept, so a document taken twice out of sequence
  // still shows up.
  static std::vector<std::string> Numbers(const std::vector<THanded>& handed) {
    std::vector<std::string> numbers;
    for (const THanded& h : handed)
      if (numbers.empty() || numbers.back() != h.Numero) numbers.push_back(h.Numero);
    return numbers;
  }
  // Hashes the data and blob files of the document, serial and fixed tables in a fixed order, so
  // two equal digests mean no stored byte of them changed. Both letter cases are tried for file
  // systems that tell them apart, and a name that does not open adds nothing. Index files are not
  // covered.
  QByteArray TablesDigest() const {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const char* name : {"SOperacionInv", "SDetalleVenta", "SDetallePartes", "Sseriales", "SFixed"}) {
      for (const char* ext : {".dat", ".DAT", ".blb", ".BLB"}) {
        QFile file(QString::fromStdString(DataFile(std::string(name) + ext)));
        if (file.open(QIODevice::ReadOnly)) hash.addData(file.readAll());
      }
    }
    return hash.result();
  }

  int local_ = 1;
  // Gathers across runs of one test, so a test that checks several runs clears it between them.
  std::vector<int> messages;
  std::vector<std::string> informed;
};

// The default status position 0 means status 1, the status most tests store, so the stored
// documents match without further setting.
ReprintSelection Sales(int kind, int status_position = 0) {
  ReprintSelection s;
  s.Mode = 1;
  s.Kind = kind;
  s.StatusPosition = status_position;
  return s;
}

TEST_F(ReprintRunTest, TheRangeOfNumbersPrintsEachDocumentWithItsLinesAndNothingIsWritten) {
  // One number is stored on either side of the range 10 to 12, so the check below proves that both
  // ends are included and the neighbours are not.
  for (const char* number : {"00000009", "00000010", "00000011", "00000012", "00000013"}) {
    const int32_t key = Header(11, 1, number);
    Line(key, 11, 1, number, 1, "P0001", "2");
  }
  // Taken after the documents are stored, so the comparison at the end sees just what the reprints
  // did.
  const QByteArray before = TablesDigest();

  ReprintSelection selection = Sales(11);
  selection.Desde = "00000010";
  selection.Hasta = "00000012";
  const std::vector<THanded> handed = Run(selection);
  EXPECT_EQ(Numbers(handed), (std::vector<std::string>{"00000010", "00000011", "00000012"}));
  ASSERT_FALSE(handed.empty());
  EXPECT_EQ(handed[0].Kind, 11);
  EXPECT_TRUE(handed[0].Reimpresion);
  EXPECT_EQ(handed[0].Hora, TimeToStr(EncodeTime(10, 30, 0, 0)));  // the document's time, not the reprint's
  EXPECT_EQ(handed[0].Lines, (std::vector<std::pair<std::string, Currency>>{{"P0001", Curr("2")}}));
  EXPECT_TRUE(messages.empty());
  // By customer: the customer's index (the shared one leads with the user).
  ReprintSelection customer = Sales(11);
  customer.Cliente = "C0001";
  EXPECT_EQ(Numbers(Run(customer)).size(), 5u);
  customer.Cliente = "OTRO";
  EXPECT_TRUE(Run(customer).empty());
  // Compared after all three runs, the one that finds nothing included.
  EXPECT_EQ(TablesDigest(), before);
}

TEST_F(ReprintRunTest, PaymentsOfLayawaysPendingLinesOfOrdersAndTheLinesLeftOut) {
  // The layaway and the quote share the number and the stored payment of 150. Only the kind
  // differs, so the two results below show that the kind decides whether payments reach the
  // engine.
  const int32_t layaway = Header(14, 1, "00000001", 0, "0", true);
  Line(layaway, 14, 1, "00000001", 1, "P0001", "1");
  const int32_t quote = Header(9, 1, "00000001", 0, "0", true);
  Line(quote, 9, 1, "00000001", 1, "P0001", "1");
  ReprintSelection layaways = Sales(14);
  auto h = Run(layaways);
  ASSERT_FALSE(h.empty());
  EXPECT_EQ(h[0].FirstPayment, Curr("150"));
  ReprintSelection quotes = Sales(9);
  h = Run(quotes);
  ASSERT_FALSE(h.empty());
  // The quote's payment stays in the table, but the job receives a zero amount.
  EXPECT_EQ(h[0].FirstPayment, Currency());

  // An open order under the option: only pending lines, at their pending
  // quantity; a zero line, a hidden one and a deleted product's are out.
  const int32_t order = Header(10, 4, "00000005");
  // Ordered 10 with 4 pending, so the engine must receive 4. Each of the next three lines fails
  // one condition: nothing pending, an unknown product, a hidden line.
  Line(order, 10, 4, "00000005", 1, "P0001", "10", "4");
  Line(order, 10, 4, "00000005", 2, "P0002", "3", "0");
  Line(order, 10, 4, "00000005", 3, "NOEXISTE", "5", "5");
  Line(order, 10, 4, "00000005", 4, "P0003", "5", "5", 0, false);
  const int32_t invoice = Header(11, 1, "00000020");
  // The zero rule holds for invoices too, where the ordinary quantity is tested: this line drops
  // out and the one with quantity 1 remains.
  Line(invoice, 11, 1, "00000020", 1, "P0004", "0");
  Line(invoice, 11, 1, "00000020", 2, "P0005", "1");
  // Must be set before the run. TearDown resets the options, so the other tests do not see it.
  UserOptions().PedidosItem[27] = true;
  ReprintSelection orders = Sales(10, 2);
  h = Run(orders);
  ASSERT_FALSE(h.empty());
  EXPECT_EQ(h[0].Lines, (std::vector<std::pair<std::string, Currency>>{{"P0001", Curr("4")}}));
  ReprintSelection invoices = Sales(11);
  invoices.Desde = invoices.Hasta = "00000020";
  h = Run(invoices);
  ASSERT_FALSE(h.empty());
  EXPECT_EQ(h[0].Lines, (std::vector<std::pair<std::string, Currency>>{{"P0005", Curr("1")}}));
}

TEST_F(ReprintRunTest, AForeignDocumentConvertsItsCostsByItsOwnFactor) {
  AverageCost("P0001", "100");
  // Any code other than the local one would do; the header and the line must agree on it.
  const int foreign = local_ + 1;
  const int32_t key = Header(11, 1, "00000030", foreign, "4");
  Line(key, 11, 1, "00000030", 1, "P0001", "1", "0", foreign);
  ReprintSelection selection = Sales(11);
  selection.Desde = selection.Hasta = "00000030";
  const auto h = Run(selection);
  ASSERT_FALSE(h.empty());
  // The average cost of 100 is in local currency and the header's factor is 4, so the engine
  // receives 100 / 4 = 25. One line through one format gives exactly one cost.
  EXPECT_EQ(h[0].Costs, std::vector<Currency>{Curr("25")});
}

TEST_F(ReprintRunTest, MessagesFormatsOfTheHeaderAndCancel) {
  // No formats for service orders: message 108.
  ReprintSelection none = Sales(23);
  none.Mode = 0;
  EXPECT_TRUE(Run(none).empty());
  EXPECT_EQ(messages, std::vector<int>{108});
  // Nothing in range: message 9.
  messages.clear();
  ReprintSelection empty = Sales(11);
  empty.Desde = empty.Hasta = "99999999";
  EXPECT_TRUE(Run(empty).empty());
  EXPECT_EQ(messages, std::vector<int>{9});

  // A cancel after the first engine stops the run.
  messages.clear();
  // The arguments of Line call Header first, so each line is stored under the key just returned.
  for (const char* number : {"00000040", "00000041"}) Line(Header(11, 1, number), 11, 1, number, 1, "P0001", "1");
  ReprintSelection two = Sales(11);
  two.Desde = "00000040";
  two.Hasta = "00000041";
  // Never run; it just receives the flags of the run made inside Run.
  ReprintRun result(*modules, two);
  const auto h = Run(two, &result, [](int) { return false; });
  // Two documents match, and the second never reaches an engine. The cancel itself raises no
  // message.
  EXPECT_EQ(h.size(), 1u);
  EXPECT_TRUE(result.CancelarReporte);
  EXPECT_TRUE(messages.empty());
}

TEST_F(ReprintRunTest, AFormatNamedOnAHeaderAppliesToThatDocumentAlone) {
  Format(11, "X", true);
  Format(11, "Copia", false);
  // This document names a format and the next does not. Their order matters: a choice carried over
  // from the first would show in the second.
  Line(Header(11, 1, "00000050", 0, "0", false, "X"), 11, 1, "00000050", 1, "P0001", "1");
  Line(Header(11, 1, "00000051"), 11, 1, "00000051", 1, "P0001", "1");
  ReprintSelection selection = Sales(11);
  selection.Desde = "00000050";
  selection.Hasta = "00000051";
  std::map<std::string, std::set<std::string>> formats;
  for (const THanded& h : Run(selection)) formats[h.Numero].insert(h.Format);
  // The named main format takes the place of the other main one, "Principal", while the secondary
  // "Copia" still prints.
  EXPECT_EQ(formats["00000050"], (std::set<std::string>{"X", "Copia"}));
  // With no name on the header, each active format applies, both main ones included.
  EXPECT_EQ(formats["00000051"], (std::set<std::string>{"X", "Copia", "Principal"}));
}

// A posted document is reprinted through its final formats: the
// preliminary's layout ("PRELIMINAR") belongs to a document not yet posted.
TEST_F(ReprintRunTest, APreliminaryFormatIsLeftOutOfTheReprint) {
  Format(11, "Preliminar", false, false, true);
  Format(11, "Copia", false);
  Line(Header(11, 1, "00000060"), 11, 1, "00000060", 1, "P0001", "1");
  ReprintSelection selection = Sales(11);
  selection.Desde = selection.Hasta = "00000060";
  std::set<std::string> formats;
  for (const THanded& h : Run(selection)) formats.insert(h.Format);
  // "Principal" comes from SetUp. The preliminary is active like the others, so its flag alone
  // keeps it out.
  EXPECT_EQ(formats, (std::set<std::string>{"Principal", "Copia"}));
}

TEST_F(ReprintRunTest, ARealRunWritesOnePdfPerInvoice) {
  for (const char* number : {"00000010", "00000011", "00000012"})
    Line(Header(11, 1, number), 11, 1, number, 1, "P0001", "1");
  ReprintSelection selection = Sales(11);
  selection.Desde = "00000010";
  selection.Hasta = "00000012";
  // ShowEngine is left unset here, so the run uses its own engine and writes real files.
  ReprintRun run(*modules, selection);
  run.Message = [this](int number) { messages.push_back(number); };
  run.Inform = [this](const std::string& text) { informed.push_back(text); };
  // A mailed reprint goes to a PDF; no mailer is installed, so the run
  // ends listing every document as not mailed.
  run.Email = [](const std::string&) { return std::string("cliente@example.com"); };
  run.ElaborarReimpresion();
  // The failures of all three documents arrive in one text at the end, not one text per document.
  ASSERT_EQ(informed.size(), 1u);
  // A result of 0 from rfind with start 0 means the text begins with this heading.
  EXPECT_EQ(informed[0].rfind("Los siguientes documentos no pudieron ser enviados por correo:", 0), 0u);
  // Each failed document takes a line of its own, opened by a carriage return: number, address in
  // brackets, then the reason, whose wording is not checked.
  for (const char* number : {"00000010", "00000011", "00000012"})
    EXPECT_NE(informed[0].find(std::string("\r") + number + " (cliente@example.com): "), std::string::npos) << number;
  // Having printed is separate from having mailed: the PDFs were made, so the flag is true
  // although no message went out.
  EXPECT_TRUE(run.HasPrinted);
  const QDir reports(QString::fromStdString(ResolvePath(CompanyFolder(Settings().REPORTPATH))));
  for (const char* number : {"00000010", "00000011", "00000012"})
    EXPECT_TRUE(reports.exists(QString("FACTURAS%1.Pdf").arg(number))) << number;
}

// The reprint of invoice 00000012 (three copies) mailed with the user's
// account through a loopback server, the PDF attached.
class MailedReprintTest : public ReprintRunTest {
 protected:
  void SetUp() override {
    ReprintRunTest::SetUp();
    // The remembered password outlives a single run, so it is cleared before and after each test;
    // otherwise the count of password requests would depend on the test order.
    ClaveCorreoRecordada().clear();
    // The program folder inside the test's company: the account files go there.
    Settings().EXECPATH = Settings().DATABASEPATH;
    const std::string folder = Settings().EXECPATH + Settings().METRICSPATH;
    QDir().mkpath(QString::fromStdString(ResolvePath(folder)));
    // The invoice format in three copies, its title a fixed text.
    const std::string formats = Settings().DATABASEPATH + Settings().REPORTCONFIGPATH + PrintFormatFolder(11, 0);
    // Overwrites the "Principal" that the base SetUp wrote, so it must come after that call. It
    // stays the one format for invoices, now with three copies.
    RegConfigPrint config;
    config.NameReport = "Principal";
    config.NCopias = 3;
    config.EstaActivo = true;
    config.EsUnFormatoPrincipal = true;
    WriteConfigPrint(formats + "Principal.PFG", config);
    LayoutDocument layout = print_job_test::MarkLayout();
    // A known text gives the test something to look for in the PDF taken from the mail.
    LayoutComponent text;
    text.Name = "Texto";
    text.Caption = "Factura reimpresa";
    text.Top = 20;
    text.Width = 300;
    text.Height = 20;
    layout.AddComponent(0, text);
    layout.SaveToFile(QString::fromStdString(ResolvePath(formats + "Principal.SPR")));
    // The installed mailer is shared and points at this fixture's member, so TearDown must
    // uninstall it before the fixture is destroyed.
    TDocumentMailer::Install(&mailer);
    mailer.PedirClave = [this](const std::string& nombre) {
      // Each request is noted, so a test can check both how often and for which user the password
      // was asked.
      asked.push_back(nombre);
      return std::optional<std::string>("s3creta");
    };
  }
  void TearDown() override {
    TDocumentMailer::Install(nullptr);
    // A spool folder left set would make later mails go to disk instead of to the server.
    MailSettings().Spool.clear();
    ClaveCorreoRecordada().clear();
    ReprintRunTest::TearDown();
  }
  // Saves the active user's mail account, aimed at this machine without encryption. An empty
  // password makes the mailer ask through PedirClave; a stored one is used as it is.
  void Account(int port, const std::string& password) {
    RegMail account;
    account.NameCorreo = "caja@empresa.com.ve";
    account.Password = password;
    account.NameUsuario = "Caja";
    account.TipoServidor = kOtra;
    account.IndyHost = "127.0.0.1";
    account.IndyPuerto = port;
    account.IndyConexion = kSinCifrar;
    GuardarCuentaCorreo(ArchivoCuentaCorreo(Settings().ActiveUser), account);
  }
  // Reprints the invoices from 00000012 to `hasta`, each to the next address.
  bool Reprint(const char* hasta, std::vector<std::string> addresses) {
    ReprintSelection selection = Sales(11);
    selection.Desde = "00000012";
    selection.Hasta = hasta;
    ReprintRun run(*modules, selection);
    run.Message = [this](int number) { messages.push_back(number); };
    run.Inform = [this](const std::string& text) { informed.push_back(text); };
    std::size_t next = 0;
    // Addresses are handed out in the order the run asks, one per request. A request too many
    // throws from at(), so the list must have one entry for each document expected.
    run.Email = [&](const std::string&) { return addresses.at(next++); };
    run.ElaborarReimpresion();
    return run.HasPrinted;
  }
  // Passes the PDF through pdftotext, where the two dashes mean standard input and standard
  // output. If the tool does not start or does not finish in 60 seconds the result is empty, so
  // the caller's text check fails.
  static QString PdfText(const QByteArray& pdf) {
    QProcess tool;
    tool.start("pdftotext", {"-", "-"});
    tool.write(pdf);
    // Marks the end of the input; without it the tool would keep waiting for more of the file.
    tool.closeWriteChannel();
    if (!tool.waitForFinished(60000)) return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
  }

  TAccountMailer mailer;
  std::vector<std::string> asked;
};

TEST_F(MailedReprintTest, TheMessageCarriesThePdfAndARefusedAddressIsListedAtTheEnd) {
  kelvo_test::LoopbackSmtp server("LOGIN", "caja@empresa.com.ve", "s3creta", {"nadie@cliente.com"});
  // The port is the one the server is really using, so the server must exist before the account is
  // saved.
  Account(server.Port(), "");
  for (const char* number : {"00000012", "00000013"}) Line(Header(11, 1, number), 11, 1, number, 1, "P0001", "1");
  EXPECT_TRUE(Reprint("00000013", {"cliente@example.com", "nadie@cliente.com"}));
  // Asked once for the password, which the second mail reuses.
  EXPECT_EQ(asked, std::vector<std::string>{"Caja"});
  // The second address is refused, so just one message is complete on the server.
  ASSERT_EQ(server.Messages().size(), 1u);
  const std::string message = server.Messages()[0];
  EXPECT_NE(message.find("To: cliente@example.com\r\n"), std::string::npos);
  EXPECT_NE(message.find("From: \"Caja\" <caja@empresa.com.ve>\r\n"), std::string::npos);
  const std::string company = Settings().Nombre_Empresa;
  // A company name in plain ASCII may stand as it is, while one with accents has to travel as a
  // base64 encoded word, so either form passes.
  EXPECT_TRUE(message.find("Subject: " + company + "\r\n") != std::string::npos ||
              message.find("Subject: =?UTF-8?B?" + QByteArray::fromStdString(company).toBase64().toStdString()) !=
                  std::string::npos)
      << message.substr(0, 400);
  const std::size_t attachment = message.find("filename=\"FACTURAS00000012.Pdf\"");
  // Stops here when the attachment is missing, since the positions computed below would mean
  // nothing.
  ASSERT_NE(attachment, std::string::npos);
  // The attachment's content starts after the blank line that ends its part headers; the 4 skips
  // that \r\n\r\n. It runs up to the next boundary, which starts with two dashes on a new line.
  const std::size_t begin = message.find("\r\n\r\n", attachment) + 4;
  const std::size_t end = message.find("\r\n--", begin);
  // Base64 in mail is broken into lines, and the decoder skips those line breaks.
  const QByteArray pdf = QByteArray::fromBase64(QByteArray::fromStdString(message.substr(begin, end - begin)));
  EXPECT_TRUE(pdf.startsWith("%PDF"));
  EXPECT_TRUE(PdfText(pdf).contains("Factura reimpresa"));
  ASSERT_EQ(informed.size(), 1u);
  EXPECT_NE(informed[0].find("\r00000013 (nadie@cliente.com): "), std::string::npos) << informed[0];
  // The delivered invoice must not appear among the failures.
  EXPECT_EQ(informed[0].find("00000012"), std::string::npos);
}

TEST_F(MailedReprintTest, ThreeCopiesMakeOnePdfAndOneSpooledMessage) {
  const std::string spool = Settings().DATABASEPATH + "Salida\\";
  // With a spool folder set, the mailer leaves each message there as an .eml file, so this test
  // needs no server.
  MailSettings().Spool = ResolvePath(spool);
  // Port 1 has no server set up by this test; the mail must reach the spool without a connection.
  Account(1, "guardada");
  Line(Header(11, 1, "00000012"), 11, 1, "00000012", 1, "P0001", "1");
  EXPECT_TRUE(Reprint("00000012", {"cliente@example.com"}));
  EXPECT_TRUE(asked.empty()) << "the stored password is used";
  // The text after << is evaluated just when the check fails, that is, when there is a first
  // element to show.
  EXPECT_TRUE(informed.empty()) << informed.front();
  const QDir reports(QString::fromStdString(ResolvePath(CompanyFolder(Settings().REPORTPATH))));
  // The wildcard would also catch extra files for the other copies, so the exact list proves that
  // three copies share one PDF.
  EXPECT_EQ(reports.entryList({"FACTURAS00000012*"}, QDir::Files), QStringList{"FACTURAS00000012.Pdf"});
  const QStringList spooled = QDir(QString::fromStdString(MailSettings().Spool)).entryList({"*.eml"}, QDir::Files);
  ASSERT_EQ(spooled.size(), 1);
  QFile eml(QDir(QString::fromStdString(MailSettings().Spool)).filePath(spooled[0]));
  ASSERT_TRUE(eml.open(QIODevice::ReadOnly));
  EXPECT_TRUE(eml.readAll().contains("filename=\"FACTURAS00000012.Pdf\""));
}

}  // namespace

namespace {

// Joins the key values with a semicolon after each, so a range over several fields compares as one
// string: 11, 4 and 00000010 give "11;4;00000010;".
std::string Show(const std::vector<nuxtor::Variant>& values) {
  std::string text;
  for (const nuxtor::Variant& v : values) text += v.AsString() + ";";
  return text;
}

TEST(ReprintSelectionTest, EachFilterCaseGivesItsIndexAndRange) {
  const TDateTime day = EncodeDate(2026, 3, 2);
  struct TCase {
    const char* name;
    std::function<void(ReprintSelection&)> set;
    std::string index;
  };
  // Several cases set more than one filter to fix which wins: document keys beat the customer, the
  // customer beats the user, and a date beats a number. A user together with a date or number
  // moves to the SHARE form of the index, and a user alone takes the date one.
  const std::vector<TCase> cases = {
      {"keys", [](ReprintSelection& s) { s.Desde = s.Hasta = "1"; s.KeyDocumentoInit = "5"; s.KeyDocumentoFinal = "9"; s.Cliente = "C"; }, ""},
      {"customer", [](ReprintSelection& s) { s.Cliente = "C0001"; s.Usuario = "ANA"; }, "FTI_KEYRESPONSABLE"},
      {"user and date", [day](ReprintSelection& s) { s.Usuario = "ANA"; s.ActualKeyUsuario = "3"; s.FechaDesde = day; s.Desde = "1"; }, "FTI_KEYFECHASHARE"},
      {"user and number", [](ReprintSelection& s) { s.Usuario = "ANA"; s.ActualKeyUsuario = "3"; s.Desde = "00000010"; }, "FTI_KEYDOCUMENTOSHARE"},
      {"user", [](ReprintSelection& s) { s.Usuario = "ANA"; s.ActualKeyUsuario = "3"; }, "FTI_KEYFECHASHARE"},
      {"date", [day](ReprintSelection& s) { s.FechaDesde = day; s.Desde = "1"; }, "FTI_KEYFECHA"},
      {"number", [](ReprintSelection& s) { s.Desde = "00000010"; }, "FTI_KEYDOCUMENTO"},
      {"nothing", [](ReprintSelection&) {}, "FTI_KEYFECHA"},
  };
  // Each case starts from a fresh selection, so no filter leaks into the next one.
  for (const TCase& c : cases) {
    ReprintSelection s;
    s.Kind = 11;
    s.StatusPosition = 2;
    c.set(s);
    EXPECT_EQ(s.Range().Index, c.index) << c.name;
  }
  ReprintSelection keys;
  keys.Desde = keys.Hasta = "1";
  keys.KeyDocumentoInit = "5";
  keys.KeyDocumentoFinal = "9";
  // With document keys the range holds the key alone; kind, status and the typed numbers take no
  // part.
  EXPECT_EQ(Show(keys.Range().From), "5;");
  EXPECT_EQ(Show(keys.Range().To), "9;");
  // Status position 2 is status 4; an empty "Hasta" ranges to 9999999999.
  ReprintSelection number;
  number.Kind = 11;
  number.StatusPosition = 2;
  number.Desde = "00000010";
  // The fields come in index order: kind, status, then number.
  EXPECT_EQ(Show(number.Range().From), "11;4;00000010;");
  EXPECT_EQ(Show(number.Range().To), "11;4;9999999999;");
  // An empty "Fecha Hasta" ranges to 1 January 3000.
  ReprintSelection dates;
  dates.FechaDesde = day;
  EXPECT_EQ(dates.GetFechaHasta(), EncodeDate(3000, 1, 1));
  // The upper end adds 86399 of the day's 86400 seconds, reaching 23:59:59, so documents with a
  // time on the last day are still inside.
  EXPECT_EQ(dates.Range().To.back().AsDateTime(), EncodeDate(3000, 1, 1) + 86399.0 / 86400.0);
  EXPECT_EQ(ReprintSelection::StatusCode(0), 1);
  EXPECT_EQ(ReprintSelection::StatusCode(1), 2);
}

TEST(ReprintSelectionTest, EmailTextsAndTheDestination) {
  // A valid text has one @ with something on both sides and a dot in the domain. Blanks,
  // separators and a trailing carriage return are refused, so a list of addresses does not pass as
  // one.
  for (const auto& [text, valid] : std::vector<std::pair<std::string, bool>>{
           {"ana@correo.com", true}, {"ana@correo", false}, {"@correo.com", false}, {"ana@", false},
           {"ana@@correo.com", false}, {"ana @correo.com", false}, {"ana@correo.com;", false},
           {"ana@correo.com,b@c.d", false}, {"ana@x.com\r", false}, {"ana.b@x.com", true}})
    EXPECT_EQ(CheckEmailText(text), valid) << text;
  // An empty choice gives no address even when the customer has one. The choice of the customer's
  // record needs both a customer code and a stored address, and a typed address is returned
  // unchanged whatever the record holds.
  EXPECT_EQ(ReprintSelection::GetEmailDisponibles("", true, "C1", "a@b.c"), "");
  EXPECT_EQ(ReprintSelection::GetEmailDisponibles(kEmailDeLaFicha, true, "", "a@b.c"), "");
  EXPECT_EQ(ReprintSelection::GetEmailDisponibles(kEmailDeLaFicha, true, "C1", "a@b.c"), "a@b.c");
  EXPECT_EQ(ReprintSelection::GetEmailDisponibles(kEmailDeLaFicha, true, "C1", std::nullopt), "");
  EXPECT_EQ(ReprintSelection::GetEmailDisponibles("x@y.z", false, "C1", "a@b.c"), "x@y.z");
}

TEST_F(ReprintRunTest, SeriesFilterNingunaSkipsADocumentOfASeries) {
  const int32_t a = Header(11, 1, "00000060");
  Line(a, 11, 1, "00000060", 1, "P0001", "1");
  nuxtor::TNUXTORTable& h = modules->DataModuleTrans.FTI_OPERACIONINV;
  // Selects the table's own key, so that the value returned by Header finds the record again.
  h.SetIndexName("");
  ASSERT_TRUE(h.FindKey({nuxtor::Variant(a)}));
  h.Edit();
  h.FieldByName("FTI_SERIE")->SetAsString("A");
  h.Post();
  Line(Header(11, 1, "00000061"), 11, 1, "00000061", 1, "P0001", "1");
  ReprintSelection selection = Sales(11);
  selection.Desde = "00000060";
  selection.Hasta = "00000061";
  selection.SerieVisible = true;
  // This choice stands for documents without a series, so 60, now in series A, is left out and 61
  // stays.
  selection.Serie = kSerieNinguna;
  EXPECT_EQ(Numbers(Run(selection)), std::vector<std::string>{"00000061"});
  // The same selection is run again with just the series changed, so the difference in results
  // comes from this filter alone.
  selection.Serie = "A";
  EXPECT_EQ(Numbers(Run(selection)), std::vector<std::string>{"00000060"});
  selection.Serie = kSerieTodas;
  EXPECT_EQ(Numbers(Run(selection)).size(), 2u);
}

}  // namespace

namespace {

TEST_F(ReprintRunTest, TheStoredHeaderCarriesItsColumnsMemosAndChangeOnlyWhenGiven) {
  Header(11, 1, "00000080", 0, "2.5");
  nuxtor::TNUXTORTable& h = modules->DataModuleTrans.FTI_OPERACIONINV;
  std::string memo;
  // Builds 23 numbered lines, with a line of three blanks after the fifth, to test both the
  // skipping of blank lines and a memo with many lines.
  for (int i = 1; i <= 23; ++i) memo += "Linea " + std::to_string(i) + (i == 5 ? "\r\n   \r\n" : "\r\n");
  memo += "sin salto";
  // Header left the table on the record it stored, so the edit applies to that one.
  h.Edit();
  h.FieldByName("FTI_DIRECCIONDESPACHO")->SetAsString("Calle 1\r\nPiso 2");
  h.FieldByName("FTI_DETALLECOMENTARIO")->SetAsString(memo);
  h.FieldByName("FTI_DCTOIVA")->SetAsFloat(3);
  h.FieldByName("FTI_VTANAPAGO")->SetAsInteger(2);
  // A change currency is stored while the change amount is still unset, the case the first read
  // must treat as no change.
  h.FieldByName("FTI_MONEDACAMBIO")->SetAsString("USD");
  h.FieldByName("FTI_TOTALNETO")->SetAsCurrency(Curr("116.5"));
  h.FieldByName("FTI_DEPOSITOSOURCE")->SetAsInteger(1);
  h.Post();
  RegEncOperacion header;
  ReadStoredHeader(h, header);
  EXPECT_EQ(header.NumeroDocumento.str(), "00000080");
  EXPECT_EQ(header.Total_FactorCambio, Curr("2.5"));
  EXPECT_EQ(header.Total_Neto, Curr("116.5"));
  EXPECT_EQ(header.Total_DireccionDespacho[1].str(), "Piso 2");  // the last line, without a break
  EXPECT_EQ(header.Total_DetalleComentario[5].str(), "Linea 6");  // the blank line takes no slot
  EXPECT_EQ(header.Total_DetalleComentario[20].str(), "Linea 21");
  EXPECT_EQ(header.Total_DctoIVA_Alicuota, Curr("3"));
  EXPECT_EQ(header.Total_VtanaPago, 2);
  EXPECT_EQ(header.Total_CambioCodeMoneda, "") << "no change given: the change fields stay empty";
  h.Edit();
  // With an amount of 5 stored, the second read fills in the currency and the amount that the
  // first one left empty.
  h.FieldByName("FTI_VUELTOORG")->SetAsCurrency(Curr("5"));
  h.Post();
  ReadStoredHeader(h, header);
  EXPECT_EQ(header.Total_CambioCodeMoneda, "USD");
  EXPECT_EQ(header.Total_CambioMonto, Curr("5"));
  EXPECT_EQ(StoredWarehouseName(modules->InventarioFiles.FDP_DEPOSITO, 1), "Almacén principal");
  // An unknown warehouse code gives an empty name, not an error.
  EXPECT_EQ(StoredWarehouseName(modules->InventarioFiles.FDP_DEPOSITO, 999), "");
}

}  // namespace
