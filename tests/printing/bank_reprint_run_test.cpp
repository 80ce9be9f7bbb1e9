// Bank transactions reprinted over an installed company: which rows a run
// prints, each with the format of its type, and what the pages show (the
// prepared pages are the oracle): the amount in words over two fields, the
// account lines named by the program's concepts, a deposit's four totals;
// the messages of a type without formats and of a run that prints nothing.
#include "printing/bank_reprint_run.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/data/data_modules.h"
#include "core/path_mapper.h"
#include "core/print_formats.h"
#include "core/settings.h"
#include "core/startup/user_options.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/account_variables.h"
#include "printing/band_events.h"
#include "printing/company_variables.h"
#include "printing/print_job.h"
#include "printing/report/layout_cache.h"
#include "printing/report/prepared_pages.h"
#include "tests/core/installed_company.h"
#include "tests/printing/print_job_fixture.h"

namespace {

using nuxtor::Curr;

// What one printed format showed.
struct TPrinted {
  // Copied out of the job after it has run, because the job itself ends with the ShowEngine call
  // that built it.
  std::string Numero;
  RegEncOperacion Header;
  std::vector<TKelvoRegCuentas> Cuentas;
  // Filled by the job's PrintSink, so it stays empty when a job hands over no pages.
  PreparedPages Pages;
};

// Fixture over an installed company with its bank tables open. SetUp writes the formats and
// concepts, the helpers add rows, and Run drives a real reprint whose engine is replaced by one
// that keeps the pages.
class BankReprintRunTest : public InstalledCompanyTest {
 protected:
  // The order matters: the base creates the modules, the connections come before the tables, and
  // the shared layout cache is emptied before new layouts are written under names an earlier test
  // may have loaded.
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    modules->SistemaFiles.InitConexionesDatos(false);
    modules->SistemaFiles.SistemaOpenFiles();
    modules->BancosFiles.BancosOpenFiles();
    ResetUserOptions();
    LayoutCache::Shared().Clear();
    InstallBandEvents();
    RegisterCompanyVariables();
    RegisterAccountVariables();
    // The shipped cheque and deposit layouts, with the words, the sums and
    // a deposit's totals added to their summary.
    Format(kBancoCheques, "CHEQUES/Cheque", {{"Label_w1_1_12", 0}, {"Label_w2_1_13", 1}, {"Label_d_1_10", 2}, {"Label_c_1_11", 3}});
    // Five rows of 20 plus 4 make the deposit's summary 104 taller; the cheque's four rows add 84.
    Format(kBancoDepositos, "DEPOSITOS/Deposito",
           {{"Label_t0_1_20", 0}, {"Label_t1_1_21", 1}, {"Label_t2_1_22", 2}, {"Label_t3_1_23", 3}, {"Label_w1_1_12", 4}});
    // These codes are the ones the tests put in FE_CODECUENTA, which is how an account line finds
    // its name.
    Concepto("5105", "Gastos de electricidad");
    Concepto("1102", "Banco Central cuenta corriente");
  }
  // Tables close in the reverse order of opening and before the base tears down the company they
  // belong to.
  void TearDown() override {
    modules->BancosFiles.BancosCloseFiles();
    modules->SistemaFiles.SistemaCloseFiles();
    ResetUserOptions();
    print_job_test::ResetPrintingSeams({18});
    InstalledCompanyTest::TearDown();
  }

  // Writes a company format from a shipped one: the layout with one extra label per entry of
  // `extra`, plus the config that activates it. A failed ASSERT leaves only this helper; the test
  // body still runs.
  static void Format(int type, const char* shipped, const std::vector<std::pair<const char*, int>>& extra) {
    const std::string folder =
        Settings().DATABASEPATH + Settings().REPORTCONFIGPATH + PrintFormatFolder(18, static_cast<uint8_t>(type));
    // Opening a file for writing does not create its folder, so the folder has to exist first.
    QDir().mkpath(QString::fromStdString(ResolvePath(folder)));
    QFile in(QStringLiteral(KELVO_SHIPPED_FORMATS "/BANCOS/") + shipped + ".SPR");
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QJsonObject layout = QJsonDocument::fromJson(in.readAll()).object();
    QJsonArray bands = layout["Bands"].toArray();
    for (int b = 0; b < bands.size(); ++b) {
      QJsonObject band = bands[b].toObject();
      if (band["Name"].toString() != "Resumen") continue;
      QJsonArray components = band["Components"].toArray();
      QJsonObject model;
      // The extra labels inherit everything they don't override from this one, so the summary band
      // of the shipped layout must contain it.
      for (const auto& c : components)
        if (c.toObject()["Name"].toString() == "Label_tot2_1_5") model = c.toObject();
      // The old height is where the new rows begin, so they fall below what the band already
      // shows: row 2 sits at top + 40.
      const int top = band["Height"].toInt();
      for (const auto& [name, row] : extra) {
        // A copy, so the changes made for one label don't carry over into the next.
        QJsonObject label = model;
        label["Name"] = QString::fromLatin1(name);
        label["Left"] = 0;
        label["Width"] = 600;
        label["Alignment"] = "Left";
        label["Top"] = top + row * 20;
        components.append(label);
      }
      // The Qt JSON getters return copies, so each level has to be stored back: components into
      // the band, the band into the array, the array into the layout.
      band["Components"] = components;
      band["Height"] = top + static_cast<int>(extra.size()) * 20 + 4;
      bands[b] = band;
    }
    layout["Bands"] = bands;
    // Drops the subfolder: "CHEQUES/Cheque" becomes "Cheque", and the layout and its config then
    // share that name in the type's folder.
    const std::string name = QFileInfo(QString::fromLatin1(shipped)).fileName().toStdString();
    QFile out(QString::fromStdString(ResolvePath(folder + name + ".SPR")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(layout).toJson());
    // A single active format with one copy, so the tests can expect one printed entry per
    // transaction.
    RegConfigPrint config;
    config.NameReport = name;
    config.NCopias = 1;
    config.EstaActivo = true;
    WriteConfigPrint(folder + name + ".PFG", config);
  }
  void Concepto(const char* code, const char* name) {
    nuxtor::TNUXTORTable& t = modules->BancosFiles.FBC_CONCEPTO;
    t.Append();
    t.FieldByName("FBC_CODIGO")->SetAsString(code);
    t.FieldByName("FBC_DESCRIPCION")->SetAsString(name);
    t.Post();
  }
  // Adds a transaction and returns its autoincrement, which Cuenta needs to attach lines. Both
  // dates are fixed, and the date filters in the tests rely on 14 March 2026.
  int32_t Transaccion(const char* bank, int type, const char* number, const char* amount, const char* status = "",
                      const char* payee = "") {
    nuxtor::TNUXTORTable& t = modules->BancosFiles.FTB_TRANBANCOS;
    t.Append();
    t.FieldByName("FTB_BANCO")->SetAsString(bank);
    t.FieldByName("FTB_TIPO")->SetAsInteger(type);
    t.FieldByName("FTB_DOCUMENTO")->SetAsString(number);
    t.FieldByName("FTB_MONTO")->SetAsCurrency(Curr(amount));
    t.FieldByName("FTB_STATUS")->SetAsString(status);
    t.FieldByName("FTB_BENEFICIARIO")->SetAsString(payee);
    t.FieldByName("FTB_FECHA")->SetAsDateTime(EncodeDate(2026, 3, 14));
    t.FieldByName("FTB_FECHALIBERACION")->SetAsDateTime(EncodeDate(2026, 3, 16));
    t.Post();
    // Read after Post, while the cursor is still on the new row.
    return t.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
  }
  // Mode 0 is an account line, where a negative amount is a credit. Mode 1 is one of a deposit's
  // sums, and `operation` 0 to 3 chooses which total it feeds.
  void Cuenta(int32_t transaction, int mode, int operation, const char* code, const char* amount) {
    nuxtor::TNUXTORTable& t = modules->BancosFiles.FTB_TRANSCUENTAS;
    t.Append();
    t.FieldByName("FE_OPERACIONAUTOINC")->SetAsInteger(transaction);
    t.FieldByName("FE_TIPOTRANSACCION")->SetAsInteger(mode);
    t.FieldByName("FE_TIPOOPERACION")->SetAsInteger(operation);
    t.FieldByName("FE_CODECUENTA")->SetAsString(code);
    t.FieldByName("FE_MONTO")->SetAsCurrency(Curr(amount));
    t.FieldByName("FE_VISIBLE")->SetAsBoolean(true);
    t.Post();
  }

  // A run over `f` whose engines print to prepared pages.
  std::vector<TPrinted> Run(const TFiltrosBanco& f) {
    std::vector<TPrinted> printed;
    ReprintSelection selection;
    // The run, its selection and the lambdas capturing locals by reference all live only inside
    // this function, which is enough because the run finishes before it returns.
    BankReprintRun run(*modules, selection, f);
    // Both lists belong to the fixture and grow over successive runs, so a test that checks
    // messages more than once clears them in between.
    run.Message = [this](int number) { messages.push_back(number); };
    run.Inform = [this](const std::string& text) { informed.push_back(text); };
    run.ShowEngine = [&](RegLoadFormatos& format, const ReprintRun::TFill& fill) {
      TPrintJob job(PrintJobOptions{&format, true, 0}, modules.get());
      // The job starts with just its format and the modules; the fill has to come before the
      // conditions are asked and before the job runs.
      fill(job);
      TPrinted p;
      // Must be set before Run, which is when the pages are delivered; they are copied because the
      // job is local.
      job.PrintSink = [&p](const PreparedPages& pages, const QString&, const QString&, int) { p.Pages = pages; };
      ReprintRun::TOutcome outcome;
      // Only reported back to the run. The job is run whatever the answer, so every call of this
      // engine adds one entry to `printed`.
      outcome.Shown = job.OkCondicionales();
      job.Run();
      p.Numero = job.FormatEnc.NumeroDocumento.str();
      p.Header = job.FormatEnc;
      p.Cuentas = *job.ArrayCuentas;
      // Checked for each job, not just once per run: 18 is the same number that picks the format
      // folder in Format.
      EXPECT_EQ(job.SourceOpePrint, 18);
      EXPECT_TRUE(job.FromReimpresion);
      printed.push_back(p);
      outcome.OkImpresion = job.OkImpresion;
      outcome.ErrorPrintMsg = job.ErrorPrintMsg;
      return outcome;
    };
    run.ElaborarReimpresionBancos();
    return printed;
  }

  // Leaves numbers, dates and payee unset, so only bank, type and status narrow the run.
  static TFiltrosBanco Filtros(const char* bank, int type, TStatusBanco status = TStatusBanco::Todas) {
    TFiltrosBanco f;
    f.Banco = bank;
    f.Tipo = type;
    f.Status = status;
    return f;
  }

  std::vector<int> messages;
  std::vector<std::string> informed;
};

TEST_F(BankReprintRunTest, AChequePrintsItsWordsOverTwoFieldsAndItsAccountsByConcept) {
  // The amount is chosen for its length in words: the first 60 characters end exactly after
  // SESENTA, so the text has to continue in the second field.
  const int32_t cheque = Transaccion("BANCO1", kBancoCheques, "00000101", "1234567.89", "", "SERVICIOS ELÉCTRICOS");
  Cuenta(cheque, 0, 0, "5105", "1234567.89");
  Cuenta(cheque, 0, 0, "1102", "-1234567.89");
  // Reconciled through its "X" and without account lines; it must still print, and later it
  // separates the two status filters.
  Transaccion("BANCO1", kBancoCheques, "00000102", "100", "X");
  // The next two rows each differ from the filter in one thing, the bank and then the type.
  Transaccion("BANCO2", kBancoCheques, "00000103", "100");
  Transaccion("BANCO1", kBancoNotasDebito, "00000104", "100");

  const std::vector<TPrinted> all = Run(Filtros("BANCO1", kBancoCheques));
  // The message after << is evaluated only on failure, so front() is never called on an empty
  // list.
  EXPECT_TRUE(informed.empty()) << informed.front();
  ASSERT_EQ(all.size(), 2u) << "the other bank's cheque and the debit note are left out";
  EXPECT_EQ(all[0].Numero, "00000101");
  EXPECT_EQ(all[1].Numero, "00000102");
  const TPrinted& p = all[0];
  // The space at the break stays at the end of the first field; it disappears only in the trimmed
  // page texts below.
  EXPECT_EQ(p.Header.Total_Autorizado, "UN MILLON DOSCIENTOS TREINTA Y CUATRO MIL QUINIENTOS SESENTA ");
  EXPECT_EQ(p.Header.Total_TelefonoContacto, "Y SIETE CON 89/100");
  // Debits and credits are summed apart and both come out positive: the 1102 line of -1234567.89
  // gives a credit total of 1234567.89.
  EXPECT_EQ(p.Header.Total_Dcto1Moneda, Curr("1234567.89"));
  EXPECT_EQ(p.Header.Total_Dcto2Moneda, Curr("1234567.89"));
  ASSERT_EQ(p.Cuentas.size(), 2u);
  EXPECT_EQ(p.Cuentas[1].SigNo, -1);

  // Fatal on purpose, since all that follows reads page 0.
  ASSERT_EQ(p.Pages.PageCount(), 1);
  const QString title = p.Pages.TextsOf(0, "Titulo").join('|');
  EXPECT_TRUE(title.contains("00000101")) << title.toStdString();
  EXPECT_TRUE(title.contains("SERVICIOS ELÉCTRICOS")) << title.toStdString();
  // contains() on a list compares whole strings, so any padding has to go before the lookups.
  QStringList lines = p.Pages.TextsOf(0, "Cuentas");
  for (QString& line : lines) line = line.trimmed();
  EXPECT_TRUE(lines.contains("5105") && lines.contains("Gastos de electricidad") &&
              lines.contains("Banco Central cuenta corriente"))
      << lines.join('|').toStdString();
  QStringList summary = p.Pages.TextsOf(0, "Resumen");
  for (QString& text : summary) text = text.trimmed();
  EXPECT_TRUE(summary.contains("UN MILLON DOSCIENTOS TREINTA Y CUATRO MIL QUINIENTOS SESENTA"))
      << summary.join('|').toStdString();
  EXPECT_TRUE(summary.contains("Y SIETE CON 89/100"));
  // Accepts the amount with or without thousands separators.
  EXPECT_TRUE(summary.join('|').contains("1,234,567.89") || summary.join('|').contains("1234567.89"))
      << summary.join('|').toStdString();

  // Only the reconciled one; only those in transit.
  const std::vector<TPrinted> reconciled = Run(Filtros("BANCO1", kBancoCheques, TStatusBanco::Conciliadas));
  ASSERT_EQ(reconciled.size(), 1u);
  EXPECT_EQ(reconciled[0].Numero, "00000102");
  // In transit means without the "X", so the first cheque is the one that remains.
  const std::vector<TPrinted> transit = Run(Filtros("BANCO1", kBancoCheques, TStatusBanco::Transito));
  ASSERT_EQ(transit.size(), 1u);
  EXPECT_EQ(transit[0].Numero, "00000101");
  // The window's dates (the day of both cheques, then another day).
  TFiltrosBanco dated = Filtros("BANCO1", kBancoCheques);
  dated.FechaDesde = dated.FechaHasta = EncodeDate(2026, 3, 14);
  EXPECT_EQ(Run(dated).size(), 2u);
  dated.FechaDesde = dated.FechaHasta = EncodeDate(2026, 3, 15);
  EXPECT_TRUE(Run(dated).empty());
  // Exactly one 9: the runs above that printed something raised no message, and only the empty one
  // did.
  EXPECT_EQ(messages, std::vector<int>{9});
  messages.clear();
  EXPECT_TRUE(messages.empty());
}

TEST_F(BankReprintRunTest, ADepositSumsItsLinesIntoFourTotalsAndHasNoWords) {
  const int32_t deposit = Transaccion("BANCO1", kBancoDepositos, "00000201", "100");
  const char* sums[] = {"10", "20", "30", "40"};
  // The index serves as operation type and as position in `sums`, so type 2 carries 30 and must
  // end in the third total.
  for (int type = 0; type < 4; ++type) Cuenta(deposit, 1, type, "1102", sums[type]);
  // The deposit's only real account line; its 100 equals 10 + 20 + 30 + 40.
  Cuenta(deposit, 0, 0, "1102", "100");
  const std::vector<TPrinted> printed = Run(Filtros("BANCO1", kBancoDepositos));
  ASSERT_EQ(printed.size(), 1u);
  const RegEncOperacion& h = printed[0].Header;
  EXPECT_EQ(h.Total_DescuentoCuadre, Curr("10"));
  EXPECT_EQ(h.Total_Neto, Curr("20"));
  EXPECT_EQ(h.Total_SaldoOperacion, Curr("30"));
  EXPECT_EQ(h.Total_OtrosCostos, Curr("40"));
  EXPECT_EQ(h.Total_Autorizado, "");
  ASSERT_EQ(printed[0].Cuentas.size(), 1u) << "the sums are not account lines";
  QStringList summary = printed[0].Pages.TextsOf(0, "Resumen");
  for (QString& text : summary) text = text.trimmed();
  // Whole texts are compared, so a total must stand alone in its label with two decimals.
  for (const char* total : {"10.00", "20.00", "30.00", "40.00"})
    EXPECT_TRUE(summary.contains(total)) << total << " in " << summary.join('|').toStdString();
}

TEST_F(BankReprintRunTest, ATypeWithoutFormatsOrNothingToPrintSaysSo) {
  // A matching row exists, so the message can only come from the missing formats.
  Transaccion("BANCO1", kBancoNotasCredito, "00000301", "5");
  // A folder without formats (whatever the company ships) gives message
  // 108; a bank without rows message 9.
  QDir(QString::fromStdString(ResolvePath(Settings().DATABASEPATH + Settings().REPORTCONFIGPATH +
                                          PrintFormatFolder(18, kBancoNotasCredito))))
      .removeRecursively();
  EXPECT_TRUE(Run(Filtros("BANCO1", kBancoNotasCredito)).empty());
  EXPECT_EQ(messages, std::vector<int>{108});
  messages.clear();
  // Cheques do have a format from SetUp, so here the missing rows are the only cause.
  EXPECT_TRUE(Run(Filtros("BANCO9", kBancoCheques)).empty());
  EXPECT_EQ(messages, std::vector<int>{9});
  EXPECT_EQ(modules->BancosFiles.FTB_TRANBANCOS.IndexName(), "") << "the index given back";
}

}  // namespace
