// The stored-format sales book's rows on a month of the demo company:
// the two selections, the withholding look-up, the split of the amount
// withheld and the book order.
#include "reports/runner/vat_book_selection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/data/data_modules.h"
#include "core/pascal_format.h"
#include "engine/dataset/nuxtor_table.h"
#include "tests/core/installed_company.h"

namespace {

using ::testing::ElementsAre;

// A TDateTime counts days, so the hour is added as a fraction: Day(31, 14) is the start of 31
// March plus 14/24. The default of 10:00 keeps the records off midnight.
TDateTime Day(int d, int hour = 10) { return EncodeDate(2024, 3, d) + hour / 24.0; }

// SetUp fills the three tables with a small March in which nearly every record checks one rule of
// the selection, and Run turns the selected rows into texts. A record added to SetUp shows up in
// the expected rows of several tests.
class VatBookSelectionTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    // The connections come first, because the tables below are opened on one of these databases.
    modules->SistemaFiles.InitConexionesDatos(false);
    const TKelvoSettings& s = Settings();
    const auto open = [this, &s](nuxtor::TNUXTORTable& table, const char* name) {
      modules->SistemaFiles.Openfiles(table, std::string(name) + s.EXTDATOS, s.DATABASEPATH + s.HISTORIADATAPATH,
                                      &modules->SistemaFiles.qzDataBaseIII, true);
    };
    // The three tables stay open during the test. The look-up test passes vouchers straight to
    // GetNumeroRetencion.
    open(documents, "SOperacionInv");
    open(entries, "Scuentasxcobrar");
    open(vouchers, "SRetencioncliente");
    // The month: invoices A-1, B-1, B-2 (on the last day, in the
    // afternoon), one without a series, a return of B-1, an annulled
    // invoice and one of April; entries of kinds 5 and 7; an entry not in
    // the book.
    Document(11, "00000001", "A", "C0001", Day(10), "12.00", "4.00");
    // This invoice shares number, series and customer with the return of 7 March. Only the kind
    // tells them apart, so it must not pick up the return's voucher.
    Document(11, "00000001", "B", "C0002", Day(5), "16.00", "0");
    // At 14:00 it is later than the range's end, which is 31 March at midnight. It tests that the
    // last day counts in full.
    Document(11, "00000002", "B", "O'HARA", Day(31, 14), "8.00", "0");
    Document(11, "00000009", "", "C0001", Day(6), "1.60", "0");
    Document(12, "00000001", "B", "C0002", Day(7), "-12.00", "-4.00");
    // Status 5 instead of the default 1: the annulled invoice, which must not appear.
    Document(11, "00000003", "B", "C0002", Day(8), "5.00", "0", 5);
    // Midnight of 1 April is the first moment past the range, so it catches an end that reaches
    // one day too far.
    Document(11, "00000004", "B", "C0002", EncodeDate(2024, 4, 1), "5.00", "0");
    Entry(5, "ND0001", "B", "C0001", Day(12), true);
    Entry(7, "NC0001", "B", "C0002", Day(13), true);
    // Differs from the other entries in its book mark, the reason it stays out although its date
    // fits.
    Entry(5, "ND0002", "B", "C0002", Day(14), false);
    // Vouchers: A-1's, the return's (negative), one marked as a
    // withholding entry and one of another series for B-1.
    Voucher("C0001", "00000001", "A", 11, "RET-1", "3.00", "12.00", "4.00");
    Voucher("C0002", "00000001", "B", 12, "RET-2", "-16.00", "12.00", "4.00");
    // It matches B-00000001 in customer, number, series and kind, so only the entry mark keeps it
    // from being used.
    Voucher("C0002", "00000001", "B", 11, "RET-X", "9.00", "9.00", "0", true);
    Voucher("C0002", "00000001", "C", 11, "RET-C", "9.00", "9.00", "0");
    // Taken only when vouchers are matched by date (kind 1 for invoices).
    Voucher("C0001", "00000009", "", 1, "RET-9", "1.00", "1.60", "0");
  }
  void TearDown() override {
    // Closed before the base class tears down, while the database they were opened on still
    // exists.
    for (nuxtor::TNUXTORTable* table : {&documents, &entries, &vouchers}) table->Close();
    InstalledCompanyTest::TearDown();
  }

  // Inserts one document. The taxes arrive as text and are parsed to Currency, so no binary
  // fraction gets in. A return is given with negative taxes by the caller.
  void Document(int kind, const char* number, const char* serie, const char* customer, TDateTime when,
                const char* tax1, const char* tax2, int status = 1) {
    documents.Insert();
    documents.FieldByName("FTI_TIPO")->SetAsInteger(kind);
    documents.FieldByName("FTI_DOCUMENTO")->SetAsString(number);
    documents.FieldByName("FTI_SERIE")->SetAsString(serie);
    documents.FieldByName("FTI_RESPONSABLE")->SetAsString(customer);
    documents.FieldByName("FTI_STATUS")->SetAsInteger(status);
    documents.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
    documents.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(when);
    documents.FieldByName("FTI_IMPUESTO1MONTO")->SetAsCurrency(Currency::Parse(tax1));
    documents.FieldByName("FTI_IMPUESTO2MONTO")->SetAsCurrency(Currency::Parse(tax2));
    documents.Post();
  }
  // Inserts an entry, always with a tax of 1.60. The flag `book` is what admits it to the sales
  // book.
  void Entry(int kind, const char* number, const char* serie, const char* customer, TDateTime when, bool book) {
    entries.Insert();
    entries.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(kind);
    entries.FieldByName("FCC_NUMERO")->SetAsString(number);
    entries.FieldByName("FCC_SERIE")->SetAsString(serie);
    entries.FieldByName("FCC_CODIGO")->SetAsString(customer);
    entries.FieldByName("FCC_FECHAEMISION")->SetAsDateTime(when);
    entries.FieldByName("FCC_AFECTALIBROVENTAS")->SetAsBoolean(book);
    entries.FieldByName("FCC_VIENEDE")->SetAsInteger(1);
    entries.FieldByName("FCC_MTOIMPUESTO1")->SetAsCurrency(Currency::Parse("1.60"));
    entries.Post();
  }
  // FCC_NUMERO2 holds the number of the document the voucher belongs to, and FCC_NUMERO the
  // voucher's own.
  void Voucher(const char* customer, const char* number, const char* serie, int kind, const char* voucher,
               const char* amount, const char* tax1, const char* tax2, bool is_entry = false) {
    vouchers.Insert();
    vouchers.FieldByName("FCC_CODIGO")->SetAsString(customer);
    vouchers.FieldByName("FCC_NUMERO2")->SetAsString(number);
    vouchers.FieldByName("FCC_SERIE")->SetAsString(serie);
    vouchers.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(kind);
    vouchers.FieldByName("FCC_VIENEDE")->SetAsInteger(2);
    vouchers.FieldByName("FCC_NUMERO")->SetAsString(voucher);
    vouchers.FieldByName("FCC_MONTORETENCION")->SetAsCurrency(Currency::Parse(amount));
    vouchers.FieldByName("FCC_MTOIMPUESTO1")->SetAsCurrency(Currency::Parse(tax1));
    vouchers.FieldByName("FCC_MTOIMPUESTO2")->SetAsCurrency(Currency::Parse(tax2));
    // The same 15 March at 10:00 for all vouchers. The date limits in the look-up test are chosen
    // around it.
    vouchers.FieldByName("FCC_FECHAEMISION")->SetAsDateTime(Day(15));
    vouchers.FieldByName("FCC_ESRETENCION")->SetAsBoolean(is_entry);
    vouchers.Post();
  }
  // March as whole dates: both limits are midnights, so the end depends on the selection taking in
  // the rest of the 31st.
  TVatBookSelectionOptions Options() const {
    TVatBookSelectionOptions o;
    o.Filters.Desde = EncodeDate(2024, 3, 1);
    o.Filters.Hasta = EncodeDate(2024, 3, 31);
    return o;
  }
  // One text per row: kind, series-number, customer, withheld, voucher.
  std::vector<std::string> Run(const TVatBookSelectionOptions& options) {
    TVatBookSelection selection(*modules);
    // A failed run is reported, but the rows are still turned into text, so the comparison shows
    // what was selected.
    EXPECT_TRUE(selection.Run(options));
    std::vector<std::string> rows;
    for (const TNodoLibro& row : selection.Rows) {
      rows.push_back(std::to_string(row.TipoDocumento) + " " + row.NSerie.toStdString() + "-" +
                     row.DocumentoNo.toStdString() + " " + row.Codigo.toStdString() + " " +
                     CurrToStr(row.MontoRetencion15) + "/" + CurrToStr(row.MontoRetencion08) + " " +
                     row.NRetencionIVA.toStdString());
    }
    return rows;
  }

  nuxtor::TNUXTORTable documents, entries, vouchers;
};

// Seven rows by date. The annulled invoice, the April one and ND0002 are missing. The entry of
// kind 7 comes out as kind 5, and a row without a voucher ends in a space, which the expected
// texts must keep.
TEST_F(VatBookSelectionTest, TheMonthsRowsInBookOrder) {
  EXPECT_THAT(Run(Options()), ElementsAre("11 B-00000001 C0002 0/0 ",          // 05/03
                                          "11 -00000009 C0001 0/0 ",           // 06/03
                                          "12 B-00000001 C0002 -16/0 RET-2",   // 07/03
                                          "11 A-00000001 C0001 3/0 RET-1",     // 10/03
                                          "5 B-ND0001 C0001 0/0 ",             // 12/03
                                          "5 B-NC0001 C0002 0/0 ",             // 13/03, kind 7
                                          "11 B-00000002 O'HARA 0/0 "));       // 31/03 14:00
}

TEST_F(VatBookSelectionTest, FiltersSeriesAndOrderBySeries) {
  TVatBookSelectionOptions o = Options();
  // The rows now go by series, the empty one first, then A and B, and by date within a series.
  // That is why B-00000002 of the 31st closes the list.
  o.OrderSerie = true;
  // With this on, the two entries that were kind 5 in the plain run come out as 12.
  o.IgualarCorrelativo = true;
  EXPECT_THAT(Run(o), ElementsAre("11 -00000009 C0001 0/0 ", "11 A-00000001 C0001 3/0 RET-1",
                                  "11 B-00000001 C0002 0/0 ", "12 B-00000001 C0002 -16/0 RET-2",
                                  "12 B-ND0001 C0001 0/0 ", "12 B-NC0001 C0002 0/0 ", "11 B-00000002 O'HARA 0/0 "));

  o = Options();
  // Asks for documents without a series, which differs from the default of not filtering by series
  // at all.
  o.Filters.Serie = TVatBookFilters::TSerie::Ninguna;
  EXPECT_THAT(Run(o), ElementsAre("11 -00000009 C0001 0/0 "));
  o.Filters.Serie = TVatBookFilters::TSerie::Una;
  o.Filters.SerieText = "A";
  EXPECT_THAT(Run(o), ElementsAre("11 A-00000001 C0001 3/0 RET-1"));

  // A code with an apostrophe is a value like any other.
  o = Options();
  o.Filters.Cliente = "O'HARA";
  EXPECT_THAT(Run(o), ElementsAre("11 B-00000002 O'HARA 0/0 "));
  // The right rows alone would not show how the code reached the query, so the statement's text is
  // checked as well: the customer must not be written into it.
  EXPECT_EQ(SalesDocumentsQuery("", o.Filters).Sql.find("HARA"), std::string::npos);
}

TEST_F(VatBookSelectionTest, TheWithheldAmountSplitOverTheTaxes) {
  TVatBookSelectionOptions o = Options();
  o.BaseReducida = true;
  o.Filters.Cliente = "C0002";
  const std::vector<std::string> rows = Run(o);
  // The invoice of the 5th, the return of the 7th and the entry of the 13th. The count is asserted
  // because rows[1] is read next.
  ASSERT_EQ(rows.size(), 3u);
  // The −16 is shared out by the taxes 12 and 4: 16 × 12/16 = 12 and the other 4, both negative.
  EXPECT_EQ(rows[1], "12 B-00000001 C0002 -12/-4 RET-2");

  // The first part is the amount times tax 1 over both taxes. For 10 with taxes 1 and 2 that is
  // 3.3333 at four decimals, and 6.6667 makes up the 10. With both taxes zero there is no ratio,
  // and the whole amount goes to the second part.
  const struct {
    const char *Amount, *Tax1, *Tax2;
    int Sign;
    const char *First, *Second;
  } cases[] = {{"100", "75", "25", 1, "75", "25"},
               {"100", "0", "0", 1, "0", "100"},
               {"16", "12", "4", -1, "-12", "-4"},
               {"10", "1", "2", 1, "3.3333", "6.6667"}};
  for (const auto& c : cases) {
    TVatWithholding w;
    w.Monto = Currency::Parse(c.Amount);
    w.Impuesto1 = Currency::Parse(c.Tax1);
    w.Impuesto2 = Currency::Parse(c.Tax2);
    w.Signo = c.Sign;
    const auto [first, second] = SplitRetencion(w, true);
    EXPECT_EQ(first, Currency::Parse(c.First)) << c.Amount << " " << c.Tax1;
    EXPECT_EQ(second, Currency::Parse(c.Second)) << c.Amount << " " << c.Tax1;
    // Without the split the first part carries everything, sign included: 16 with sign −1 gives
    // −16, as in the plain run's "-16/0".
    EXPECT_EQ(SplitRetencion(w, false).first, Currency::Parse(c.Amount) * c.Sign);
  }
}

TEST_F(VatBookSelectionTest, TheLookupUnderBothWithholdingModes) {
  TVatWithholdingQuery q;
  q.Cliente = "C0001";
  q.Numero = "00000001";
  q.Serie = "A";
  q.TipoDocumento = 11;
  // Without the mode: a voucher of the document's own kind.
  TVatWithholding found = GetNumeroRetencion(vouchers, q);
  EXPECT_TRUE(found.Found);
  EXPECT_EQ(found.Numero, "RET-1");
  EXPECT_EQ(found.Monto, Currency::Parse("3"));
  // With it: kind 1 for an invoice, within the dates.
  q.ModoRetencionVenta = true;
  // A-00000001 only has a voucher of kind 11, which this mode does not look for.
  EXPECT_FALSE(GetNumeroRetencion(vouchers, q).Found);
  q.Numero = "00000009";
  q.Serie = "";
  q.Desde = EncodeDate(2024, 3, 1);
  // RET-9 is dated the 15th at 10:00 and this limit is that day's midnight, yet it must be found:
  // the end day counts in full. The 14th, tried below, leaves it out.
  q.Hasta = EncodeDate(2024, 3, 15);
  found = GetNumeroRetencion(vouchers, q);
  EXPECT_TRUE(found.Found);
  EXPECT_EQ(found.Numero, "RET-9");
  q.Hasta = EncodeDate(2024, 3, 14);
  EXPECT_FALSE(GetNumeroRetencion(vouchers, q).Found);
  // After look-ups that found something and look-ups that did not, the table must be back without
  // an index, since the caller goes on using it.
  EXPECT_EQ(vouchers.IndexName(), "");

  // A whole run in that mode keeps the vouchers it used.
  TVatBookSelectionOptions o = Options();
  o.ModoRetencionVenta = true;
  o.Filters.Cliente = "C0001";
  TVatBookSelection selection(*modules);
  ASSERT_TRUE(selection.Run(o));
  // C0001 has two invoices in the month, but in this mode only the one numbered 00000009 finds a
  // voucher, so one is kept.
  EXPECT_EQ(selection.ListaRetencionesIn.size(), 1u);
}

}  // namespace
