// The sales values that read the company's tables: card and
// classification names, the bills of a reprinted invoice, and the stock
// figures of a line.
#include <gtest/gtest.h>

#include <map>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/print_formats.h"
#include "engine/dataset/fields.h"
#include "printing/band_events.h"
#include "printing/company_variables.h"
#include "printing/print_job.h"
#include "printing/purchase_variables.h"
#include "printing/report/preview_seam.h"
#include "printing/report/printer_catalogue.h"
#include "printing/sales_variables.h"
#include "printing/shipped_formats.h"
#include "printing/value_binder.h"
#include "tests/core/installed_company.h"
#include "tests/printing/print_job_fixture.h"
#include "tests/printing/sales_invoice_fixture.h"

namespace {

// An empty printer source for the one test here that prints through the shared catalogue, which
// then depends only on the "PDF" printer.
class NoPrinterSource : public TPrinterSource {
 public:
  QStringList Printers() const override { return {}; }
  QString DefaultPrinter() const override { return {}; }
};

// Runs the sales values against the tables of an installed company. SetUp opens the client and
// inventory tables and loads the stored invoice into a job that can reach them; tests then add
// rows and ask for single values by group and index. The bank tables are not opened here, and one
// test relies on that.
class SalesCompanyTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    // The base class comes first because it provides the `modules` used by the rest of SetUp.
    InstalledCompanyTest::SetUp();
    Settings().DecimalAllowMto = 2;
    modules->SistemaFiles.InitConexionesDatos(false);
    modules->ClientesFiles.ClientesOpenFiles(true);
    modules->InventarioFiles.InventarioOpenFiles();
    entry_.DataFile.NCopias = 1;
    // The job holds a pointer to entry_ and to the modules, so both must outlive it: entry_ is
    // declared before job_, and TearDown drops the job before the company goes.
    job_ = std::make_unique<TPrintJob>(PrintJobOptions{&entry_, true, 0}, modules.get());
    sales_test::LoadInvoice(*job_);
    RegisterSalesVariables();
  }
  void TearDown() override {
    // The registry is shared by the whole process, so the kinds are taken out again before the
    // next test. Tests that register company or purchase values must undo those themselves.
    for (const int kind : {9, 10, 11, 12, 13, 14, 15, 27}) TVariableRegistry::Shared().Unregister(kind);
    job_.reset();
    InstalledCompanyTest::TearDown();
  }

  // Appends a row to `table` filled by `fill`; answers its first field.
  static std::string Append(nuxtor::TNUXTORTable& table, const std::function<void(nuxtor::TNUXTORTable&)>& fill) {
    table.Append();
    fill(table);
    table.Post();
    // Read after Post, so a code that the table assigns itself is the one returned; the card and
    // currency tests depend on this because they leave the code unset.
    return table.Fields()[0]->AsString();
  }
  static void Set(nuxtor::TNUXTORTable& t, const char* field, const std::string& value) {
    t.FieldByName(field)->SetAsString(value);
  }

  // Binds a fresh component to one value of the job and returns what would print. The placeholder
  // caption is cleared first, so an empty result means no text was supplied. The lines of a memo
  // are joined with "|" to compare them as one string.
  QString Value(int group, int index, ComponentClass type = ComponentClass::Label) {
    LayoutComponent component = sales_test::ValueComponent(group, index, {}, type);
    component.Caption.clear();
    TValueBinder(*job_).Bind(component);
    return type == ComponentClass::Memo ? component.Lines.join(u'|') : component.Caption;
  }
  // Payment slots count from 0 in the order of the JSON; the reference lets a test change the
  // payment inside the job.
  RegFormadePago& Slot(int n) { return job_->FormatEnc.Total_RegistroCancelado[static_cast<std::size_t>(n)]; }

  RegLoadFormatos entry_;
  std::unique_ptr<TPrintJob> job_;
};

TEST_F(SalesCompanyTest, CardAndClassificationNames) {
  const std::string card = Append(modules->ClientesFiles.FTJ_TARJETA, [](nuxtor::TNUXTORTable& t) {
    Set(t, "FTJ_DESCRIPCION", "VISA");
  });
  // The payment stores the card code with two digits, so code 1 has to become "01" as in the JSON.
  Slot(1).BancoTarjeta = Format("%2.2d", {std::stoi(card)});
  // The classifications are not held open by anyone: read for the call.
  nuxtor::TNUXTORTable classes;
  const TKelvoSettings& s = Settings();
  modules->SistemaFiles.Openfiles(classes, "Sclasificacion" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                  &modules->SistemaFiles.qzDataBaseI, true);
  const std::string code = Append(classes, [](nuxtor::TNUXTORTable& t) { Set(t, "FCL_NOMBRE", "CONTRIBUYENTE ESPECIAL"); });
  // The table is closed before any value is asked for, so the name below can only be found if the
  // value opens the table itself.
  classes.Close();
  Slot(2).BancoTarjeta = code;

  // With a name on file the text is name, colon, detail and a trailing space; without one, as
  // checked at the end, the detail stands alone with neither.
  EXPECT_EQ(Value(1, 47), "VISA:4242 ");
  EXPECT_EQ(Value(1, 73), "CONTRIBUYENTE ESPECIAL");
  EXPECT_EQ(Value(1, 101, ComponentClass::Memo), "   75.00%           32.10  RET-0001  CONTRIBUYENTE ESPECIAL");
  // A card code not on file prints the detail alone.
  Slot(1).BancoTarjeta = std::string("77");
  EXPECT_EQ(Value(1, 47), "4242");
}

TEST_F(SalesCompanyTest, AReprintListsItsBillsFromTheReceivables) {
  nuxtor::TNUXTORTable& ledger = modules->ClientesFiles.FCC_CLIENTE;
  // Adds one row to the receivables of client C001. `number2` ties the row to an invoice and
  // `type` tells its bills (3) from the invoice itself (1).
  const auto bill = [&](const char* number2, int type, const char* due, const char* amount, const char* document) {
    Append(ledger, [&](nuxtor::TNUXTORTable& t) {
      Set(t, "FCC_CODIGO", "C001");
      Set(t, "FCC_NUMERO2", number2);
      t.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(type);
      TDateTime date = 0;
      TryStrToDate(due, date);
      t.FieldByName("FCC_FECHAVENCIMIENTO")->SetAsDateTime(date);
      t.FieldByName("FCC_MONTOORIGINAL")->SetAsCurrency(Curr(amount));
      Set(t, "FCC_NUMERO", document);
    });
  };
  // Of these four rows two qualify: they carry this invoice's number and type 3. The listing
  // numbers them itself, 001 and 002, in order of due date.
  bill("00000041", 3, "05/04/2024", "100", "001/003");
  bill("00000041", 1, "05/03/2024", "404.80", "00000041");  // the invoice itself
  bill("00000041", 3, "05/05/2024", "100", "002/003");
  bill("00000042", 3, "05/04/2024", "55", "001/001");  // another invoice's
  // A particular index is chosen so that the check after printing can show that reading the bills
  // puts it back.
  ledger.SetIndexName("FCC_KEYTIPO");
  sales_test::FakeBills window;  // never read on a reprint
  // The date and amount differ from every row of the ledger, so the output shows at once which
  // source was read.
  window.bills = {{EncodeDate(2030, 1, 1), Curr("1"), QStringLiteral("x")}};
  TFinancingBills::Install(&window);
  job_->FromReimpresion = true;
  EXPECT_EQ(Value(1, 100, ComponentClass::Memo),
            "001   05/04/2024            100.00   001/003|002   05/05/2024            100.00   002/003");
  EXPECT_EQ(ledger.IndexName(), "FCC_KEYTIPO");
  // The same value now comes from the installed window instead of the receivables; the flag alone
  // makes the difference.
  job_->FromReimpresion = false;
  EXPECT_EQ(Value(1, 100, ComponentClass::Memo), "001   01/01/2030              1.00   x");
  // The window is a local object, so it is uninstalled before it goes out of scope.
  TFinancingBills::Install(nullptr);
}

TEST_F(SalesCompanyTest, StockFiguresOfTheLineAndItsPlace) {
  nuxtor::TNUXTORTable& stock = modules->InventarioFiles.FT_INVDEPO;
  // Adds a stock row for a product in one warehouse, batch and place. The type and the batch
  // counter stay 0 in each row.
  const auto row = [&](const char* product, int warehouse, const char* lot, const char* place, const char* units,
                       bool visible) {
    Append(stock, [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FT_TIPO")->SetAsInteger(0);
      t.FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(0);
      Set(t, "FT_CODIGOPRODUCTO", product);
      t.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(warehouse);
      Set(t, "FT_LOTE", lot);
      Set(t, "FT_PUESTO", place);
      t.FieldByName("FT_EXISTENCIA")->SetAsCurrency(Curr(units));
      t.FieldByName("FT_VISIBLE")->SetAsBoolean(visible);
    });
  };
  row("P1", 1, "", "A-01", "12", true);
  row("P1", 1, "L2", "A-02", "5", true);
  row("P1", 1, "L3", "A-03", "100", false);  // hidden rows count as 0
  row("P1", 2, "", "B-01", "7", true);
  row("P2", 1, "", "C-01", "3", true);
  RegItemsProducto& line = *(*job_->ArrayItems)[0].Item;
  // The line draws its stock from warehouse 1, which makes the first figure below that of one
  // warehouse.
  line.UsaDepositos = true;
  line.DepositoUpdateS = 1;
  // PosItem counts from 1, while ArrayItems counts from 0: 1 means the P1 line changed just above.
  job_->PosItem = 1;
  job_->FormatExistencia = QStringLiteral("%16.2N");
  // Index 25 adds up the visible P1 rows of warehouse 1: 12 + 5 = 17, the hidden 100 counting as
  // 0. Index 27 takes in every warehouse, 17 + 7 = 24. The 3 units of P2 enter neither.
  EXPECT_EQ(Value(2, 25).trimmed(), "17");
  // Reading the stock figure also stores the place in RegOtros, which the next step uses.
  EXPECT_EQ(job_->RegOtros.PuestoDep1, "A-01");
  EXPECT_EQ(Value(2, 27).trimmed(), "24");

  // The place once read is not read again.
  stock.Close();
  EXPECT_EQ(Value(2, 24), "A-01");
  job_->RegOtros = RegVariablesInv();
  EXPECT_EQ(Value(2, 24), "");

  // Of one batch only.
  stock.Open();
  // Naming a batch narrows the same search to its row, so the stock falls from 17 to 5 and the
  // place changes to A-02.
  line.NloteMatriz = std::string("L2");
  EXPECT_TRUE(GetExistenciasActuales(*job_, stock, 1, 0));
  EXPECT_EQ(job_->RegOtros.ExistDep1, Curr("5"));
  EXPECT_EQ(job_->RegOtros.PuestoDep1, "A-02");
}

TEST_F(SalesCompanyTest, CurrencyNamesAndTheDollarFactor) {
  modules->BancosFiles.BancosOpenFiles();
  nuxtor::TNUXTORTable& currencies = modules->BancosFiles.FM_MONEDAS;
  // Collects the names on file by code; the map is used further down to make sure currency 2
  // exists before its factor is changed.
  std::map<int, std::string> names;
  for (currencies.First(); !currencies.Eof(); currencies.Next())
    names[currencies.FieldByName("FM_CODE")->AsInteger()] = currencies.FieldByName("FM_DESCRIPCION")->AsString();
  const std::string dollar = Append(currencies, [](nuxtor::TNUXTORTable& t) {
    Set(t, "FM_DESCRIPCION", "DOLAR DE PRUEBA");
    t.FieldByName("FM_FACTOR")->SetAsCurrency(Curr("36.5"));
  });
  names[std::stoi(dollar)] = "DOLAR DE PRUEBA";
  // The code given by the table is used, because the installed currencies already take up some
  // numbers.
  job_->FormatEnc.MonedaOp = std::stoi(dollar);
  EXPECT_EQ(Value(1, 5).toStdString(), "DOLAR DE PRUEBA");
  // A currency code that is not on file prints nothing.
  job_->FormatEnc.Total_MonedaPago = 999;
  EXPECT_EQ(Value(1, 56), "");
  // Company variable 24: the factor of currency 2.
  RegisterCompanyVariables();
  ASSERT_EQ(names.count(2), 1u);  // the demo company keeps the dollar as currency 2
  currencies.SetIndexName("");
  // Fatal, because Edit changes whatever row the table stands on; after a failed search that could
  // be another currency.
  ASSERT_TRUE(currencies.FindKey({nuxtor::Variant(static_cast<int32_t>(2))}));
  currencies.Edit();
  currencies.FieldByName("FM_FACTOR")->SetAsCurrency(Curr("40.25"));
  currencies.Post();
  // Group 0 holds the company values. The changed factor shows up at once, so the value follows
  // the table and not an earlier reading.
  EXPECT_EQ(Value(0, 24).trimmed(), "40.25");
  // TearDown removes only the sales kinds, so the company values are taken out here.
  TVariableRegistry::Shared().RegisterGlobals(nullptr);
}

// A dollar invoice paid in bolívares prints its payments as paid, in
// bolívares, and its totals and change in dollars: the shipped invoice
// names both currencies, or "Efectivo 6.21" would read as dollars.
TEST_F(SalesCompanyTest, TheShippedInvoiceNamesTheCurrencyOfItsPayments) {
  for (const TInstallFile& file : PackShippedFormats(QStringLiteral(KELVO_SHIPPED_FORMATS))) {
    // A company keeps its formats under its own data folder, so DATABASEPATH goes in front of the
    // configuration path.
    const QString path = QString::fromStdString(ResolvePath(Settings().DATABASEPATH + Settings().REPORTCONFIGPATH + file.StoredPath));
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file.Bytes.data(), static_cast<qint64>(file.Bytes.size()));
  }
  auto catalogue = std::make_unique<TPrinterCatalogue>(std::make_unique<NoPrinterSource>());
  catalogue->SetPdfPrinter(true);
  TPrinterCatalogue::SetShared(std::move(catalogue));
  InstallBandEvents();
  RegisterCompanyVariables();
  TListaFormatos formats;
  LoadTransaccionesForPrint(false, 11, 0, formats, false);
  // Both the main and the preliminary format must name the currencies, so the loop below runs over
  // the two.
  ASSERT_EQ(formats.size(), 2u);
  for (const auto& format : formats) {
    SCOPED_TRACE(format->DataFile.NameReport.str());
    // The job gets the modules because the currency names are read from the company's tables.
    TPrintJob job(PrintJobOptions{format.get(), true, 0}, modules.get());
    sales_test::LoadInvoice(job);
    // The operation is in currency 2, the dollar, and the payment in currency 1, the bolívar; two
    // different codes are needed to see that each caption takes its own.
    job.FormatEnc.MonedaOp = 2;
    job.FormatEnc.Total_MonedaPago = 1;
    std::vector<PreparedPages> passes;
    job.PrintSink = [&](const PreparedPages& pages, const QString&, const QString&, int) { passes.push_back(pages); };
    // The preliminary format is previewed and does not reach the sink, so its pages are caught by
    // the seam; either way they end up in `passes` for the same checks.
    if (format->DataFile.ActivarPreliminar) {
      SetPreviewSeam([&](const PreparedPages& pages, const QString&, bool, std::function<void()>) {
        passes.push_back(pages);
      });
      job.BeforePreview = true;
    }
    job.Run();
    ASSERT_TRUE(job.OkImpresion) << job.ErrorPrintMsg.toStdString();
    ASSERT_FALSE(passes.empty());
    QStringList summary = passes[0].TextsOf(0, "Resumen");
    for (QString& text : summary) text = text.trimmed();
    // Returns the text printed right after a caption, which is the currency name here; "<ninguno>"
    // stands for a missing caption or one at the very end.
    const auto after = [&](const QString& caption) {
      const qsizetype at = summary.indexOf(caption);
      return at < 0 || at + 1 >= summary.size() ? std::string("<ninguno>") : summary[at + 1].toStdString();
    };
    EXPECT_EQ(after("Moneda de pago:"), "Bolívares") << summary.join('|').toStdString();
    EXPECT_EQ(after("Moneda:"), "Dólares");  // the change, on the last row
    EXPECT_TRUE(summary.contains("200.00"));  // the cash, as paid
  }
  // The seam still refers to a vector of the last loop round, which no longer exists, so it is
  // removed before anything else can preview.
  SetPreviewSeam(nullptr);
  TVariableRegistry::Shared().RegisterGlobals(nullptr);
  print_job_test::ResetPrintingGlobals({11});
}

// A document printed right after it was posted finds the currencies
// closed: its currency names and the dollar factor are read all the same,
// and the currencies are left closed as they were.
TEST_F(SalesCompanyTest, CurrencyValuesAreReadWhileTheCurrenciesAreClosed) {
  nuxtor::TNUXTORTable& currencies = modules->BancosFiles.FM_MONEDAS;
  // The test means nothing if the table is already open, so this is checked first and stops the
  // test.
  ASSERT_FALSE(currencies.Active());
  job_->FormatEnc.MonedaOp = 1;
  EXPECT_EQ(Value(1, 5).toStdString(), "Bolívares");
  EXPECT_FALSE(currencies.Active());
  RegisterCompanyVariables();
  // Read once with the table closed and again below with it open; both must give the same factor,
  // and each time the table must stay as it was found.
  const QString closed = Value(0, 24).trimmed();
  EXPECT_FALSE(currencies.Active());
  modules->BancosFiles.BancosOpenFiles();
  EXPECT_EQ(closed, Value(0, 24).trimmed());
  EXPECT_EQ(closed, "36.50");  // the demo company's dollar
  EXPECT_TRUE(currencies.Active());
  TVariableRegistry::Shared().RegisterGlobals(nullptr);
}

TEST_F(SalesCompanyTest, BookRowsAreFoundByTheirKey) {
  nuxtor::TNUXTORTable& ledger = modules->ClientesFiles.FCC_CLIENTE;
  // After Post the table still stands on the new row, so its unique number can be read straight
  // away.
  const auto entry = [&](const char* document) {
    Append(ledger, [&](nuxtor::TNUXTORTable& t) {
      Set(t, "FCC_CODIGO", "C001");
      Set(t, "FCC_NUMERO", document);
    });
    return ledger.FieldByName("FCC_CODIGOUNICO")->AsInteger();
  };
  const int32_t first = entry("A-1");
  // The second row moves the table off the first, so finding A-1 below takes a real search.
  entry("A-2");
  // For book 2 the table to search is the one in the fourth argument, and a hit leaves it standing
  // on the row found.
  EXPECT_TRUE(LoadRecordQuery(2, first, nullptr, &ledger, "FCC_"));
  EXPECT_EQ(ledger.FieldByName("FCC_NUMERO")->AsString(), "A-1");
  // Not found: the query stays where it was.
  EXPECT_FALSE(LoadRecordQuery(2, 987654, nullptr, &ledger, "FCC_"));
  EXPECT_EQ(ledger.FieldByName("FCC_NUMERO")->AsString(), "A-1");
  // Book 3 is refused even with a number that exists and both tables supplied.
  EXPECT_FALSE(LoadRecordQuery(3, first, &ledger, &ledger, "FCC_"));
}

}  // namespace

namespace {

// Purchases name the banks of their payments from the bank accounts, where
// sales use the financial institutions.
TEST_F(SalesCompanyTest, PurchasePaymentsNameTheirBanksFromTheBankAccounts) {
  modules->BancosFiles.BancosOpenFiles();
  modules->BancosFiles.InstitucionOpenFiles();
  // The purchase values are registered beside the sales ones; SourceOpePrint then decides which
  // set answers, as the two halves of this test show.
  RegisterPurchaseVariables();
  const std::string account = "0102-0000-00-0000000001";
  // Whole slots are replaced, not just single fields, so that nothing of the invoice's payments
  // remains, such as the withholding mark in slot 2.
  for (int n = 0; n < 3; ++n) Slot(n) = RegFormadePago();
  const int types[] = {1, 2, 8};
  const char* details[] = {"CH-1", "TD-2", "TR-3"};
  for (int n = 0; n < 3; ++n) {
    Slot(n).TipoPago = types[n];
    Slot(n).BancoTarjeta = account;
    Slot(n).Detalle = std::string(details[n]);
    Slot(n).MontoPago = Curr("10.00");
  }
  // Kind 6 is a purchase. The three payment types 1, 2 and 8 each have a value of their own, at
  // 33, 37 and 62, and all find the bank by its account number.
  job_->SourceOpePrint = 6;
  EXPECT_EQ(Value(1, 33), "Banco de Venezuela:CH-1 ");
  EXPECT_EQ(Value(1, 37), "Banco de Venezuela:TD-2 ");
  EXPECT_EQ(Value(1, 62), "Banco de Venezuela:TR-3 ");
  // The same code is no institution: a sale prints the detail alone.
  job_->SourceOpePrint = 11;
  EXPECT_EQ(Value(1, 45), "CH-1");
  // These are the purchase kinds, which the TearDown of the class does not remove.
  for (const int kind : {5, 6, 7, 8, 23}) TVariableRegistry::Shared().Unregister(kind);
}

}  // namespace
