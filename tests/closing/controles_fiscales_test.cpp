// The fiscal control numbers without a display: the numbers proposed and
// renumbered (a table worked out by hand), the query on a fixture of
// documents in two series (kinds, status, series with a quote, the padded
// number range, empty dates) and the save of the changed rows only, all or
// none.
#include "closing/controles_fiscales.h"

#include <gtest/gtest.h>

#include "core/data/data_transaction.h"
#include "tests/closing/anulacion_fixture.h"

namespace {

using nuxtor::Variant;

// Takes out the control texts in list order, so that a whole numbering can be compared at once.
std::vector<std::string> Controls(const std::vector<TNodoControles>& rows) {
  std::vector<std::string> out;
  for (const TNodoControles& r : rows) out.push_back(r.Control);
  return out;
}

TEST(ControlesFiscalesTest, ProposedAndRenumbered) {
  std::vector<TNodoControles> rows(7);
  const int pages[] = {1, 3, 1, 1, 1, 2, 1};
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].TPaginas = pages[i];
  // Each document takes one number per page, and one of several pages gets a range. The pages add
  // up to 10, so from 1001 the next free number is 1011.
  EXPECT_EQ(TControlesFiscales::AsignarControles(rows, 1001), 1011);  // the next number to give
  EXPECT_EQ(Controls(rows), (std::vector<std::string>{"1001", "1002-1004", "1005", "1006", "1007", "1008-1009",
                                                      "1010"}));
  // Row 5 edited to 2000 and renumbered from there: rows 1 to 4 kept.
  rows[4].Control = "2000";
  // The index counts from 0, so 4 is the fifth row. It keeps 2000 for its single page, the two
  // pages after it take 2001-2002, and the last row 2003.
  EXPECT_TRUE(TControlesFiscales::Numerar(rows, 4));
  EXPECT_EQ(Controls(rows), (std::vector<std::string>{"1001", "1002-1004", "1005", "1006", "2000", "2001-2002",
                                                      "2003"}));
  // From a range, an empty or a text number: refused, nothing changed.
  for (const char* bad : {"1002-1004", "", "A12", "-5"}) {
    // A fresh copy for each bad text, so that one refusal cannot hide what another changed.
    std::vector<TNodoControles> copy = rows;
    copy[1].Control = bad;
    EXPECT_FALSE(TControlesFiscales::Numerar(copy, 1)) << bad;
    EXPECT_EQ(copy[2].Control, rows[2].Control);
  }
  // Padded with zeros on the left up to the length given.
  EXPECT_EQ(NumeroDocumento(100, 10), "0000000100");
}

// Adds document headers to the history table of the annulment fixture and reads them back through
// the query under test.
class ControlesFiscalesDbTest : public AnulacionTest {
 protected:
  // Returns the key of the new header, by which the save tests find or delete it later.
  int32_t Add(int kind, int status, const std::string& number, const std::string& serie, int pages,
              TDateTime fecha = EncodeDate(2026, 3, 10)) {
    header.Append();
    posting::TRowWriter w{header};
    w.S("FTI_DOCUMENTO", number);
    w.I("FTI_TIPO", kind);
    w.I("FTI_STATUS", status);
    w.B("FTI_VISIBLE", true);
    w.S("FTI_SERIE", serie);
    w.S("FTI_PERSONACONTACTO", "CLIENTE " + number);
    w.D("FTI_FECHAEMISION", fecha);
    w.I("FTI_TOTALPAGINAS", pages);
    // A recognizable old number made from the document's own, so a row the save did not touch can
    // be told from one it wrote.
    w.S("FTI_NUMEROCONTROL", "OLD" + number);
    header.Post();
    return header.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  }
  // Gives "document/pages" texts, so one comparison covers which rows are listed, their order and
  // the page count used.
  std::vector<std::string> Read(const TFiltroControles& f) {
    TControlesFiscales controles(*modules);
    std::vector<TNodoControles> rows;
    EXPECT_TRUE(controles.Leer(f, nullptr, rows));
    std::vector<std::string> numbers;
    for (const TNodoControles& r : rows) numbers.push_back(r.Documento + "/" + std::to_string(r.TPaginas));
    return numbers;
  }
};

TEST_F(ControlesFiscalesDbTest, QueryByKindStatusSeriesRangeAndDates) {
  // Pages 0, 1 and 3; status 1, 4 and 2; two series, one with a quote.
  Add(11, 1, "00000100", "", 0);
  Add(11, 4, "00000105", "A", 1);
  // The quote in the series would end the text early if it went into the SQL as it is.
  Add(12, 1, "00000110", "O'Brien", 3);
  Add(13, 1, "00000120", "", 1);
  Add(11, 2, "00000115", "", 1);  // parked: never listed
  // Dated outside March 2026, so it is listed only while the filter has no dates.
  Add(11, 1, "00000130", "A", 1, EncodeDate(2025, 1, 1));
  TFiltroControles f;
  f.Ventas = true;
  // The document stored with 0 pages is listed with 1, so it still gets a control number. Status 1
  // and 4 are listed, status 2 is not.
  EXPECT_EQ(Read(f), (std::vector<std::string>{"00000100/1", "00000105/1", "00000130/1"}));
  f.Devoluciones = f.NotasEntrega = true;
  f.Desde = EncodeDate(2026, 3, 1);
  f.Hasta = EncodeDate(2026, 3, 31);
  EXPECT_EQ(Read(f), (std::vector<std::string>{"00000100/1", "00000105/1", "00000110/3", "00000120/1"}));
  // The series counts only while SerieVisible is set; kSerieNinguna then selects the documents
  // with a blank series.
  f.SerieVisible = true;
  f.Serie = kSerieNinguna;
  EXPECT_EQ(Read(f), (std::vector<std::string>{"00000100/1", "00000120/1"}));
  f.Serie = "O'Brien";
  EXPECT_EQ(Read(f), (std::vector<std::string>{"00000110/3"}));
  // Serie still holds "O'Brien" here, yet 00000105 of series A is listed: with SerieVisible off it
  // is ignored.
  f.SerieVisible = false;
  f.DocInicio = 105;
  f.DocFinal = 110;
  EXPECT_EQ(Read(f), (std::vector<std::string>{"00000105/1", "00000110/3"}));
  // A final number of 0 means no upper limit, so 00000120 comes in; 00000130 stays out because of
  // its date.
  f.DocFinal = 0;
  EXPECT_EQ(Read(f), (std::vector<std::string>{"00000105/1", "00000110/3", "00000120/1"}));
  f.Ventas = f.Devoluciones = f.NotasEntrega = false;
  EXPECT_TRUE(Read(f).empty());
  // Document numbers of 10 digits compare as 10-digit texts.
  Add(11, 1, "0000000100", "", 1);
  // The limits become 0000000100 and 0000000120. As text the 8-digit 00000100 sorts after both,
  // its sixth character being 1 and not 0, so only the 10-digit document is found.
  TFiltroControles wide;
  wide.LenDocument = 10;
  wide.DocInicio = 100;
  wide.DocFinal = 120;
  EXPECT_EQ(Read(wide), (std::vector<std::string>{"0000000100/1"}));
}

TEST_F(ControlesFiscalesDbTest, SaveWritesOnlyChangedRowsAllOrNone) {
  const int32_t a = Add(11, 1, "00000100", "", 1);
  const int32_t b = Add(11, 1, "00000101", "", 2);
  const int32_t c = Add(11, 1, "00000102", "", 1);
  TControlesFiscales controles(*modules);
  std::vector<TNodoControles> rows;
  ASSERT_TRUE(controles.Leer(TFiltroControles{}, nullptr, rows));
  ASSERT_EQ(rows.size(), 3u);
  // With 1, 2 and 1 pages the rows get 1, 2-3 and 4.
  TControlesFiscales::AsignarControles(rows, 1);
  rows[1].Control = rows[1].OldControl;  // unchanged: not written
  // The fixture's table is closed for the save and opened again below to check what was written.
  header.Close();
  {
    std::vector<TNodoControles> attempt = rows;
    TSistemaFiles& files = modules->SistemaFiles;
    nuxtor::TNUXTORTable probe;
    files.Openfiles(probe, HistoryFile("SOperacionInv"), HistoryFolder(), &files.qzDataBaseI, true);
    // Another station deletes row c's header meanwhile.
    probe.SetIndexName("");
    ASSERT_TRUE(probe.FindKey({Variant(c)}));
    probe.Delete();
    probe.Close();
    // Only row a counts: b was unchanged and c no longer has a header. A header that is gone is
    // passed over without undoing the others.
    EXPECT_EQ(controles.Grabar(attempt), 1);
  }
  TSistemaFiles& files = modules->SistemaFiles;
  files.Openfiles(header, HistoryFile("SOperacionInv"), HistoryFolder(), &files.qzDataBaseI, true);
  header.SetIndexName("");
  ASSERT_TRUE(header.FindKey({Variant(a)}));
  EXPECT_EQ(header.FieldByName("FTI_NUMEROCONTROL")->AsString(), "1");
  ASSERT_TRUE(header.FindKey({Variant(b)}));
  // Still the number given by Add, not 2-3.
  EXPECT_EQ(header.FieldByName("FTI_NUMEROCONTROL")->AsString(), "OLD00000101");
}

TEST_F(ControlesFiscalesDbTest, AFailedSaveKeepsNothingAndTheList) {
  Add(11, 1, "00000100", "", 1);
  Add(11, 1, "00000101", "", 1);
  TControlesFiscales controles(*modules);
  std::vector<TNodoControles> rows;
  ASSERT_TRUE(controles.Leer(TFiltroControles{}, nullptr, rows));
  TControlesFiscales::AsignarControles(rows, 500);
  const auto before = TableRows(*modules, "SOperacionInv");
  const std::vector<TNodoControles> kept = rows;
  // The callback gets the index of the row and fails at the second one, in the middle of the save,
  // so the whole of it must be undone.
  EXPECT_THROW(controles.Grabar(rows, [](std::size_t i) {
    if (i == 1) throw std::runtime_error("fallo simulado");
  }),
               std::runtime_error);
  EXPECT_EQ(TableRows(*modules, "SOperacionInv"), before);
  EXPECT_EQ(Controls(rows), Controls(kept));
  EXPECT_EQ(rows[0].OldControl, kept[0].OldControl);  // still to be written
  // Both rows are written on the second try. Had the failed save already updated OldControl in the
  // first, that row would look unchanged and be left out.
  EXPECT_EQ(controles.Grabar(rows), 2);
}

}  // namespace

namespace {

// More documents than the 32,768 the list once stopped at: every one is
// listed and numbered.
TEST_F(ControlesFiscalesDbTest, FortyThousandDocumentsAreAllListedAndNumbered) {
  {
    // All the rows go in under one transaction, which is committed and out of scope before the
    // query runs.
    TDataTransaction transaction(modules->SistemaFiles.qzDataBaseI, {&header});
    for (int i = 0; i < 40000; ++i) {
      header.Append();
      header.FieldByName("FTI_DOCUMENTO")->SetAsString(NumeroDocumento(i + 1, 8));
      header.FieldByName("FTI_TIPO")->SetAsInteger(11);
      header.FieldByName("FTI_STATUS")->SetAsInteger(1);
      header.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
      header.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(EncodeDate(2026, 3, 10));
      header.Post();
    }
    transaction.Commit();
  }
  TControlesFiscales controles(*modules);
  std::vector<TNodoControles> rows;
  ASSERT_TRUE(controles.Leer(TFiltroControles{}, nullptr, rows));
  // Stops the test on a short list, as rows.back() below needs at least one row.
  ASSERT_EQ(rows.size(), 40000u);
  // No page count was stored, and each document still takes one number: 40,000 numbers from 1
  // leave 40001 as the next.
  EXPECT_EQ(TControlesFiscales::AsignarControles(rows, 1), 40001);
  EXPECT_EQ(rows.back().Control, "40000");
  EXPECT_EQ(rows.back().Documento, "00040000");
}

}  // namespace
