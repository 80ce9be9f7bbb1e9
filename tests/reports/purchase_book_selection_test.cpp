// The stored-format purchase book's rows: purchases and returns by book
// date, the payable entries that count, the supplier vouchers under both
// withholding modes (number prefixed by the start month, amount at its
// factor) and the order by date and time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/data/data_modules.h"
#include "core/pascal_format.h"
#include "engine/dataset/nuxtor_table.h"
#include "reports/runner/vat_book_selection.h"
#include "tests/core/installed_company.h"

namespace {

using ::testing::ElementsAre;

TDateTime Day(int d) { return EncodeDate(2024, 3, d); }
double Hour(int h) { return h / 24.0; }

class PurchaseBookSelectionTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    modules->SistemaFiles.InitConexionesDatos(false);
    const TKelvoSettings& s = Settings();
    const auto open = [this, &s](nuxtor::TNUXTORTable& table, const char* name) {
      modules->SistemaFiles.Openfiles(table, std::string(name) + s.EXTDATOS, s.DATABASEPATH + s.HISTORIADATAPATH,
                                      &modules->SistemaFiles.qzDataBaseIII, true);
    };
    open(documents, "SOperacionInv");
    open(entries, "Scuentasxpagar");
    open(vouchers, "SRetencionProveedor");
    // Purchase C-1 booked 02/03 10:00 and its return 02/03 09:00 (issued
    // later but stamped earlier); a second purchase at the same minute as
    // C-1, selected after it; a purchase issued in February but booked in
    // March; one booked in April; a zero-amount and an annulled purchase;
    // a sales invoice.
    Document(6, "C-1", "PR001", Day(2), Hour(10), Day(2), "16.00", "4.00");
    Document(7, "C-1", "PR001", Day(3), Hour(9), Day(3), "-16.00", "-4.00", "-20.00");
    Document(6, "C-2", "O'NEIL", Day(2), Hour(10), Day(4), "8.00", "0");
    Document(6, "C-3", "PR002", EncodeDate(2024, 2, 28), Hour(8), Day(1), "1.60", "0");
    Document(6, "C-4", "PR002", Day(20), Hour(8), EncodeDate(2024, 4, 1), "1.60", "0");
    Document(6, "C-5", "PR002", Day(21), Hour(8), Day(21), "0", "0", "0");
    Document(6, "C-6", "PR002", Day(22), Hour(8), Day(22), "1.60", "0", "10", 5);
    Document(11, "V-1", "PR001", Day(5), Hour(8), Day(5), "1.60", "0");
    // Entries: a debit note (kind 2), a kind-5 entry whose voucher names
    // the invoice it affects (FCP_NUMERO2), an entry without fiscal credit,
    // and one not in the book.
    Entry(2, "ND-1", "", "PR001", Day(6), Hour(11), 1, true, false);
    Entry(5, "E-5", "F-77", "PR002", Day(7), Hour(12), 4, true, false);
    Entry(1, "SC-1", "", "PR002", Day(8), Hour(12), 7, true, true);
    Entry(2, "ND-2", "", "PR002", Day(9), Hour(12), 1, false, false);
    // Vouchers: C-1's of 40.00 at factor 2.50, the return's negative one,
    // one marked as a withholding entry and a zero one for C-2; the
    // kind-5 entry's by its affected number and by its own.
    Voucher("PR001", "C-1", 6, 3, "00000012", "40.00", "2.50", "75", "25");
    Voucher("PR001", "C-1", 7, 3, "00000013", "-8.00", "0", "16", "4");
    Voucher("O'NEIL", "C-2", 6, 3, "00000014", "5.00", "0", "8", "0", true);
    Voucher("O'NEIL", "C-2", 6, 3, "00000015", "0", "0", "8", "0");
    Voucher("PR002", "F-77", 5, 1, "00000016", "1.00", "0", "1", "0");
    Voucher("PR002", "E-5", 5, 1, "00000017", "2.00", "0", "2", "0");
    // In the dated mode a purchase's voucher is of kind 1.
    Voucher("PR002", "C-3", 1, 1, "00000018", "3.00", "0", "1.60", "0");
  }
  void TearDown() override {
    for (nuxtor::TNUXTORTable* table : {&documents, &entries, &vouchers}) table->Close();
    InstalledCompanyTest::TearDown();
  }

  void Document(int kind, const char* number, const char* supplier, TDateTime issued, double time, TDateTime booked,
                const char* tax1, const char* tax2, const char* gross = "100", int status = 1) {
    documents.Insert();
    documents.FieldByName("FTI_TIPO")->SetAsInteger(kind);
    documents.FieldByName("FTI_DOCUMENTO")->SetAsString(number);
    documents.FieldByName("FTI_RESPONSABLE")->SetAsString(supplier);
    documents.FieldByName("FTI_STATUS")->SetAsInteger(status);
    documents.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
    documents.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(issued);
    documents.FieldByName("FTI_HORA")->SetAsDateTime(time);
    documents.FieldByName("FTI_FECHALIBRO")->SetAsDateTime(booked);
    documents.FieldByName("FTI_TOTALBRUTO")->SetAsCurrency(Curr(kind == 7 ? "20" : gross));
    documents.FieldByName("FTI_IMPUESTO1MONTO")->SetAsCurrency(Curr(tax1));
    documents.FieldByName("FTI_IMPUESTO2MONTO")->SetAsCurrency(Curr(tax2));
    documents.Post();
  }
  void Entry(int kind, const char* number, const char* number2, const char* supplier, TDateTime when, double time,
             int from, bool book, bool without_credit) {
    entries.Insert();
    entries.FieldByName("FCP_TIPOTRANSACCION")->SetAsInteger(kind);
    entries.FieldByName("FCP_NUMERO")->SetAsString(number);
    entries.FieldByName("FCP_NUMERO2")->SetAsString(number2);
    entries.FieldByName("FCP_CODIGO")->SetAsString(supplier);
    entries.FieldByName("FCP_FECHAEMISION")->SetAsDateTime(when);
    entries.FieldByName("FCP_HORAEMISION")->SetAsDateTime(time);
    entries.FieldByName("FCP_FECHALIBRO")->SetAsDateTime(when);
    entries.FieldByName("FCP_AFECTALIBROCOMPRAS")->SetAsBoolean(book);
    entries.FieldByName("FCP_SINCREDITOFISCAL")->SetAsBoolean(without_credit);
    entries.FieldByName("FCP_VIENEDE")->SetAsInteger(from);
    entries.FieldByName("FCP_MTOIMPUESTO1")->SetAsCurrency(Curr("1.60"));
    entries.Post();
  }
  void Voucher(const char* supplier, const char* number, int kind, int from, const char* voucher, const char* amount,
               const char* factor, const char* tax1, const char* tax2, bool is_entry = false) {
    vouchers.Insert();
    vouchers.FieldByName("FCP_CODIGO")->SetAsString(supplier);
    vouchers.FieldByName("FCP_NUMERO2")->SetAsString(number);
    vouchers.FieldByName("FCP_TIPOTRANSACCION")->SetAsInteger(kind);
    vouchers.FieldByName("FCP_VIENEDE")->SetAsInteger(from);
    vouchers.FieldByName("FCP_NUMERO")->SetAsString(voucher);
    vouchers.FieldByName("FCP_MONTORETENCION")->SetAsCurrency(Curr(amount));
    vouchers.FieldByName("FCP_FACTORCAMBIO")->SetAsCurrency(Curr(factor));
    vouchers.FieldByName("FCP_MTOIMPUESTO1")->SetAsCurrency(Curr(tax1));
    vouchers.FieldByName("FCP_MTOIMPUESTO2")->SetAsCurrency(Curr(tax2));
    vouchers.FieldByName("FCP_FECHAEMISION")->SetAsDateTime(Day(15));
    vouchers.FieldByName("FCP_ESRETENCION")->SetAsBoolean(is_entry);
    vouchers.Post();
  }
  static TVatBookSelectionOptions Options() {
    TVatBookSelectionOptions o;
    o.Side = TVatBookSide::Compras;
    o.Filters.Desde = Day(1);
    o.Filters.Hasta = Day(31);
    o.RetencionDesde = Day(1);
    o.RetencionHasta = Day(31);
    return o;
  }
  // One text per row: origin, kind, number, supplier, withheld, voucher.
  std::vector<std::string> Run(const TVatBookSelectionOptions& options) {
    TVatBookSelection selection(*modules);
    EXPECT_TRUE(selection.Run(options));
    std::vector<std::string> rows;
    for (const TNodoLibro& row : selection.Rows) {
      rows.push_back(std::to_string(row.OrigenFile) + " " + row.TipoDctoOrigen.toStdString() + " " +
                     row.DocumentoOrigen.toStdString() + " " + row.Codigo.toStdString() + " " +
                     CurrToStr(row.MontoRetencion15) + "/" + CurrToStr(row.MontoRetencion08) + " " +
                     row.NRetencionIVA.toStdString());
    }
    last = selection.Rows;
    return rows;
  }

  nuxtor::TNUXTORTable documents, entries, vouchers;
  std::vector<TNodoLibro> last;
};

TEST_F(PurchaseBookSelectionTest, TheMonthsRowsByDateAndTime) {
  EXPECT_THAT(Run(Options()), ElementsAre("1 6 C-3 PR002 0/0 ",                // 28/02 08:00, booked 01/03
                                          "1 6 C-1 PR001 100/0 20240300000012", // 02/03 10:00
                                          "1 6 C-2 O'NEIL 0/0 ",               // 02/03 10:00, after C-1
                                          "1 7 C-1 PR001 -8/0 20240300000013",  // 03/03 09:00
                                          "2 2 ND-1 PR001 0/0 ",               // 06/03
                                          "2 5 E-5 PR002 1/0 20240300000016",   // 07/03, by FCP_NUMERO2
                                          "2 1 SC-1 PR002 0/0 "));             // 08/03
  // The row's fields of the book.
  ASSERT_EQ(last.size(), 7u);
  EXPECT_EQ(last[1].FechaOperacion, Day(2) + Hour(10));
  EXPECT_EQ(last[1].FechaLibro, Day(2));
  EXPECT_EQ(last[1].FechaRetencion, Day(15));
  EXPECT_EQ(last[0].FechaRetencion, Day(1));  // no voucher: its book date
  EXPECT_EQ(last[5].DocumentoAuxiliar, "F-77");
  EXPECT_EQ(last[6].SignoCredito, 1);
  EXPECT_EQ(last[4].SignoCredito, 0);
}

TEST_F(PurchaseBookSelectionTest, TheWithholdingModeAndTheVoucherPrefix) {
  // Matched by date: the kind-5 entry by its own number, the February
  // purchase by a kind-1 voucher.
  TVatBookSelectionOptions o = Options();
  o.ModoRetencionVenta = true;
  std::vector<std::string> rows = Run(o);
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0], "1 6 C-3 PR002 3/0 20240300000018");
  EXPECT_EQ(rows[1], "1 6 C-1 PR001 0/0 ");  // no kind-1 voucher of C-1
  EXPECT_EQ(rows[5], "2 5 E-5 PR002 2/0 20240300000017");
  // A voucher out of the boxes' dates is not taken; an empty box leaves
  // that end open.
  o.RetencionHasta = Day(14);
  EXPECT_EQ(Run(o)[0], "1 6 C-3 PR002 0/0 ");
  o.RetencionHasta = 0;
  EXPECT_EQ(Run(o)[0], "1 6 C-3 PR002 3/0 20240300000018");

  // The prefix is the effective start: a period from 01/01/2024.
  o = Options();
  o.Filters.Desde = EncodeDate(2024, 1, 1);
  EXPECT_EQ(Run(o)[1], "1 6 C-1 PR001 100/0 20240100000012");
  EXPECT_EQ(YearMonth(EncodeDate(2024, 1, 31)), "202401");
}

TEST_F(PurchaseBookSelectionTest, TheSplitAndTheFilters) {
  TVatBookSelectionOptions o = Options();
  o.BaseReducida = true;
  o.Filters.Cliente = "PR001";
  EXPECT_THAT(Run(o), ElementsAre("1 6 C-1 PR001 75/25 20240300000012", "1 7 C-1 PR001 -6.4/-1.6 20240300000013",
                                  "2 2 ND-1 PR001 0/0 "));
  // A supplier code with an apostrophe is a bound value.
  o = Options();
  o.Filters.Cliente = "O'NEIL";
  EXPECT_THAT(Run(o), ElementsAre("1 6 C-2 O'NEIL 0/0 "));
  for (const TVatBookQuery& q : {PurchaseDocumentsQuery("", o.Filters), PayablesQuery("", o.Filters)})
    EXPECT_EQ(q.Sql.find("NEIL"), std::string::npos);

  // The lookup on its own puts the table back.
  TVatWithholdingQuery q;
  q.Side = TVatBookSide::Compras;
  q.Cliente = "PR001";
  q.Numero = "C-1";
  q.TipoDocumento = 6;
  q.Prefijo = Day(1);
  const TVatWithholding found = GetNumeroRetencion(vouchers, q);
  EXPECT_TRUE(found.Found);
  EXPECT_EQ(found.Monto, Curr("100"));
  EXPECT_EQ(vouchers.IndexName(), "");
}

}  // namespace
