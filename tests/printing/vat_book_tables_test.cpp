// The VAT book over an installed company: the period's customer vouchers
// loaded from the withholding table by their date index, and the rows'
// entries and customers found by key.
#include <gtest/gtest.h>

#include <functional>

#include "core/data/data_modules.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/vat_book.h"
#include "printing/vat_book_tables.h"
#include "tests/core/installed_company.h"
#include "tests/printing/vat_book_source.h"

namespace {

using namespace vat_book_test;

// Runs the book against real tables of an installed company instead of FakeBookSource. SetUp opens
// the customer tables before each test, and the helpers append the records to be found.
class VatBookTablesTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    // The base class goes first, since the lines below work on the company and the `modules` it
    // provides.
    InstalledCompanyTest::SetUp();
    Settings().DecimalAllowMto = 2;
    modules->SistemaFiles.InitConexionesDatos(false);
    modules->ClientesFiles.ClientesOpenFiles(true);
  }
  // `fill` may set fields because it runs between Append and Post. The table is left on the new
  // record, which lets a caller read back the key it was given.
  static void Append(nuxtor::TNUXTORTable& table, const std::function<void(nuxtor::TNUXTORTable&)>& fill) {
    table.Append();
    fill(table);
    table.Post();
  }
  // Inside the tests this name hides vat_book_test::Voucher: it writes a table record and does not
  // build a node.
  static void Voucher(nuxtor::TNUXTORTable& t, const char* code, TDateTime date, const char* number,
                      const char* document, const char* serie, bool es_retencion) {
    Append(t, [&](nuxtor::TNUXTORTable& r) {
      r.FieldByName("FCC_CODIGO")->SetAsString(code);
      r.FieldByName("FCC_FECHAEMISION")->SetAsDateTime(date);
      r.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(1);
      // FCC_NUMERO holds the voucher's own number and FCC_NUMERO2 the invoice it belongs to; the
      // loader returns them as NoRetencion and Documento.
      r.FieldByName("FCC_NUMERO")->SetAsString(number);
      r.FieldByName("FCC_NUMERO2")->SetAsString(document);
      r.FieldByName("FCC_SERIE")->SetAsString(serie);
      r.FieldByName("FCC_ESRETENCION")->SetAsBoolean(es_retencion);
      // The three amounts agree: 75 percent of 161.13 is 120.8475, rounded to 120.85.
      r.FieldByName("FCC_MTOIMPUESTO1")->SetAsCurrency(Curr("161.13"));
      r.FieldByName("FCC_PAGOORIGINAL")->SetAsCurrency(Curr("75"));
      r.FieldByName("FCC_MONTORETENCION")->SetAsCurrency(Curr("120.85"));
    });
  }
};

// The period's bounds are included; another series and records marked as
// withholdings are skipped; the range is cancelled afterwards.
TEST_F(VatBookTablesTest, VouchersOfThePeriodLoadByDate) {
  nuxtor::TNUXTORTable& table = modules->ClientesFiles.FCC_RETENCIONES;
  // 31 July and 1 September lie one day outside the period, while R-1 and R-4 sit exactly on its
  // bounds. R-2 fails on its series and R-3 on its mark.
  Voucher(table, "C001", Day(31, 7), "R-JULIO", "00000001", "A", false);
  Voucher(table, "C001", Day(1), "R-1", "00000002", "A", false);
  Voucher(table, "C001", Day(15), "R-2", "00000003", "B", false);
  Voucher(table, "C001", Day(20), "R-3", "00000004", "A", true);
  Voucher(table, "C002", Day(31), "R-4", "00000005", "A", false);
  Voucher(table, "C001", Day(1, 9), "R-SEPT", "00000006", "A", false);
  // No source is needed, as loading vouchers reads from the table passed in and no row is
  // selected.
  TVatBook book(26, Modo("0"), nullptr);
  ASSERT_TRUE(book.LoadRetencionesOtroPeriodo(table, 'C', "A", true, Day(1), Day(31)));
  QStringList numbers;
  for (const TNodoRetencionIVA& v : book.ListaOutRetenciones) numbers << v.NoRetencion;
  EXPECT_EQ(numbers, QStringList({"R-1", "R-4"}));
  const TNodoRetencionIVA& first = book.ListaOutRetenciones[0];
  EXPECT_EQ(first.Code, "C001");
  EXPECT_EQ(first.Documento, "00000002");
  EXPECT_EQ(first.TipoDocumento, "1");
  EXPECT_EQ(first.NoSerie, "A");
  EXPECT_EQ(first.FechaDocumento, Day(1));
  EXPECT_EQ(first.MtoImpuesto01, Curr("161.13"));
  EXPECT_EQ(first.PorcentajeRetenido, Curr("75"));
  // No field written above holds this text; it comes from the loader.
  EXPECT_EQ(first.PrefixDocumento, "RET");
  // Every series with "@"; the range is gone: the whole table walks again.
  book.ListaOutRetenciones.clear();
  // R-2 joins R-1 and R-4, whereas R-3 stays out because the withholding mark counts for every
  // series.
  ASSERT_TRUE(book.LoadRetencionesOtroPeriodo(table, 'C', "@", true, Day(1), Day(31)));
  EXPECT_EQ(book.ListaOutRetenciones.size(), 3u);
  int all = 0;
  // A range still set to August would count 4 records here, not 6.
  for (table.First(); !table.Eof(); table.Next()) ++all;
  EXPECT_EQ(all, 6);
}

// Entries and customers are found by key; a key not on file reads empty.
TEST_F(VatBookTablesTest, RowsAndCustomersAreFoundByKey) {
  nuxtor::TNUXTORTable& customers = modules->ClientesFiles.FC_CLIENTE;
  Append(customers, [](nuxtor::TNUXTORTable& t) {
    t.FieldByName("FC_CODIGO")->SetAsString("LIBRO1");
    t.FieldByName("FC_DESCRIPCION")->SetAsString("CLIENTE DEL LIBRO");
    t.FieldByName("FC_RIF")->SetAsString("J-55555555-5");
    t.FieldByName("FC_CLASIFICACION")->SetAsString("0");
  });
  nuxtor::TNUXTORTable& entries = modules->ClientesFiles.FCC_CLIENTE;
  std::vector<int32_t> keys;
  // Two entries that differ only in number and key show that the lookup uses the key.
  for (const char* number : {"ND-1", "ND-2"}) {
    Append(entries, [number](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FCC_CODIGO")->SetAsString("LIBRO1");
      t.FieldByName("FCC_NUMERO")->SetAsString(number);
      t.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(2);
      t.FieldByName("FCC_MONTODOCUMENTO")->SetAsCurrency(Curr("116"));
      t.FieldByName("FCC_MONTOORIGINAL")->SetAsCurrency(Curr("116"));
      t.FieldByName("FCC_BASEIMPONIBLE")->SetAsCurrency(Curr("100"));
      t.FieldByName("FCC_MTOIMPUESTO1")->SetAsCurrency(Curr("16"));
    });
    // The fill never sets this field, so the key is the one the table assigned. It must be read
    // before the next Append moves off the record.
    keys.push_back(entries.FieldByName("FCC_CODIGOUNICO")->AsInteger());
  }
  const std::string index = entries.IndexName();
  {
    // The first table can be null because both rows have origin 2, which reads from the entries.
    // The prefix is given without an underscore here, unlike in AddEntry.
    TVatBookTables tables(nullptr, &entries, &customers, "FCC");
    TVatBook book(26, Modo("0"), &tables);
    TNodoLibro row;
    // The row gets no customer code, so the customer expected below has to be reached through the
    // entry's FCC_CODIGO.
    row.OrigenFile = 2;
    row.AutoIncremento = keys[1];
    TNodoLibro missing = row;
    missing.AutoIncremento = 987654;
    book.ListaLibros = {row, missing};
    // The variables read the selected row, so each selection must come before the reads that check
    // it.
    book.SelectRow(0);
    EXPECT_EQ(book.GetVariableIvaVentas(5), "ND-2");
    EXPECT_EQ(book.GetVariableIvaVentas(0), "J-55555555-5");
    EXPECT_EQ(book.GetVariableIvaVentas(2), "CLIENTE DEL LIBRO");
    // Transaction type 2 is shown as "N/D".
    EXPECT_EQ(book.GetVariableIvaVentas(4), "N/D");
    EXPECT_EQ(book.GetVariableIvaVentas(10), "116");
    // A row whose record is not found shows nothing of the row before.
    book.SelectRow(1);
    EXPECT_EQ(book.GetVariableIvaVentas(5), "");
    EXPECT_EQ(book.GetVariableIvaVentas(0), "");
    // With no record, text variables are empty but an amount still reads as zero.
    EXPECT_EQ(book.GetVariableIvaVentas(10), "0");
  }
  // Checked after the block, once the book and its tables are destroyed, so the entries table must
  // be back on the index it had before.
  EXPECT_EQ(entries.IndexName(), index);
}

}  // namespace
