// Row 10 of a period closing on the demo company: which documents the new
// period keeps, their items, serials and dispatch-guide rows pointed to the
// new numbers once, expired customer orders releasing what they held on
// order, memos carried whole, cash closings of the new dates, and the purge
// of processed payment orders.
#include <gtest/gtest.h>

#include <filesystem>

#include "closing/cierre_cuentas.h"
#include "closing/cierre_documentos.h"
#include "closing/history_folders.h"
#include "core/data/data_modules.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/dataset/variant.h"
#include "tests/core/installed_company.h"
#include "tests/documents_posting/posting_fixture.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// Runs the document part of a period closing on an installed demo company and checks what is left
// in the tables. The fixture empties the document tables, and its helpers seed headers, items and
// related rows, each through a table of its own that lasts for one call. Run then opens the
// company's files in single-user mode, carries out Row before AfterRows, and closes the files
// again. A test therefore seeds before Run and reopens the tables afterwards to compare them.
// Items, serials and guide rows are tied to a document by its autoincrement number, the value the
// closing has to renumber consistently.
Currency Money(const char* text) { return Currency::Parse(text); }

// Whole day counts, so kInicio - 1 is the day before the new period. The two dates differ by 7
// days on purpose: documents are judged against kInicio, while payment orders age against kHoy.
constexpr TDateTime kInicio = 46023;  // the new period's first day
constexpr TDateTime kHoy = 46030;     // the working date of the purges

// The bool parameter picks the accelerated way of carrying headers. The seeding helpers don't read
// it, so tests without a parameter can share the fixture.
class CierreDocumentosTest : public InstalledCompanyTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Paths come first, because Open falls back to data. Emptying these tables makes the later
  // counts depend on the seeded rows alone; SFixed and SinvDep are left as installed, as the tests
  // need the rows of product P0001.
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    data = folder + "/Empre001/Data";
    history = folder + "/PERIODO_TEST";
    std::filesystem::create_directories(history);
    for (const char* t : {"SOperacionInv", "SDetalleInv", "SDetalleVenta", "SDetalleCompra", "Sseriales",
                          "SGuiaDespachoDetalle", "SGuiaDespachoProductos", "SOrdenesPago", "SOrdenPagoDetalle"}) {
      TNUXTORTable table;
      // Exclusive mode has to be chosen before the table is opened, and EmptyTable needs the table
      // to itself.
      table.SetExclusive(true);
      Open(table, t);
      table.EmptyTable();
    }
  }
  // An empty where means the company's data folder. The extension is added here, so callers pass
  // the bare name; a history copy is reached with its HIST_ prefix and the history folder.
  void Open(TNUXTORTable& table, const std::string& name, const std::string& where = {}) {
    table.SetDatabaseName(where.empty() ? data : where);
    table.SetTableName(name + ".DAT");
    table.Open();
  }
  // Returns the autoincrement number, read after Post, which callers use to link items and
  // serials. The fixed amounts of 10.00 paid and 2.50 in the period let a test see the closing
  // fold one into the other: 12.50 and zero.
  int32_t Doc(const char* numero, int kind, int status, TDateTime date, int saved = 0, bool visible = true) {
    TNUXTORTable t;
    Open(t, "SOperacionInv");
    t.Append();
    t.FieldByName("FTI_DOCUMENTO")->SetAsString(numero);
    t.FieldByName("FTI_TIPO")->SetAsInteger(kind);
    t.FieldByName("FTI_STATUS")->SetAsInteger(status);
    t.FieldByName("FTI_VISIBLE")->SetAsBoolean(visible);
    t.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(date);
    t.FieldByName("FTI_TIMESAVED")->SetAsInteger(saved);
    t.FieldByName("FTI_MONTOPAGADO")->SetAsCurrency(Money("10.00"));
    t.FieldByName("FTI_MONTOPERIODO")->SetAsCurrency(Money("2.50"));
    t.Post();
    return t.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  }
  // Finds the header by document number, so it works for fields Doc has no argument for. It must
  // run after Doc has posted the row; a number that isn't found changes nothing.
  void Set(const char* numero, const char* field, const Variant& value) {
    TNUXTORTable t;
    Open(t, "SOperacionInv");
    for (t.First(); !t.Eof(); t.Next())
      if (t.FieldByName("FTI_DOCUMENTO")->AsString() == numero) {
        t.Edit();
        t.FieldByName(field)->SetAsVariant(value);
        t.Post();
      }
  }
  // Adds one line for product P0001 in deposit 1 and returns its own autoincrement number. Each
  // pending unit counts as 2 stock units through FDI_UNDDESCARGA, so pending 3 stands for 6 on
  // order.
  int32_t Item(const char* table, int32_t doc, int kind, double pending = 0, bool paid = true,
               const std::string& memo = {}, int32_t serial = 0) {
    TNUXTORTable t;
    Open(t, table);
    t.Append();
    t.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(doc);
    t.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(kind);
    t.FieldByName("FDI_LINEA")->SetAsInteger(1);
    // This text differs from the header's FTI_DOCUMENTO ("D5" against "F-START"), so the
    // autoincrement number is the one link between these items and their document.
    t.FieldByName("FDI_DOCUMENTO")->SetAsString("D" + std::to_string(doc));
    t.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
    // Starts false, so a true value after the closing shows that the closing set the mark.
    t.FieldByName("FDI_MARKPERIODO")->SetAsBoolean(false);
    t.FieldByName("FDI_CODIGO")->SetAsString("P0001");
    t.FieldByName("FDI_DEPOSITOSOURCE")->SetAsInteger(1);
    t.FieldByName("FDI_CANTIDADPENDIENTE")->SetAsFloat(pending);
    t.FieldByName("FDI_UNDDESCARGA")->SetAsCurrency(Money("2"));
    t.FieldByName("FDI_COMISIONYAPAGADA")->SetAsBoolean(paid);
    if (!memo.empty()) t.FieldByName("FDI_MEMODETALLE")->SetAsString(memo);
    if (serial != 0) {
      t.FieldByName("FDI_USASERIALES")->SetAsBoolean(true);
      // The same number goes into FS_RANDOMITEM of the Sseriales row, which pairs the serial with
      // this item.
      t.FieldByName("FDI_SERIALNUMBER")->SetAsInteger(serial);
    }
    t.Post();
    return t.FieldByName("FDI_AUTOINCREMENT")->AsInteger();
  }
  // Writes just the named fields, for tables that need no helper of their own. The Variant type
  // has to suit the field, hence the explicit std::string at the calls.
  void Row(const char* table, const std::vector<std::pair<const char*, Variant>>& fields) {
    TNUXTORTable t;
    Open(t, table);
    t.Append();
    for (const auto& [name, value] : fields) t.FieldByName(name)->SetAsVariant(value);
    t.Post();
  }
  // The rows of `table`: `key` field → `value` field as integers.
  std::map<int32_t, int32_t> Pairs(const char* table, const char* key, const char* value) {
    TNUXTORTable t;
    Open(t, table);
    std::map<int32_t, int32_t> pairs;
    // Rows sharing a key collapse into one entry and the last one read wins, so callers use keys
    // that are distinct in their seeded rows.
    for (t.First(); !t.Eof(); t.Next()) pairs[t.FieldByName(key)->AsInteger()] = t.FieldByName(value)->AsInteger();
    return pairs;
  }
  Currency Pedido(const char* table, const char* field) {
    TNUXTORTable t;
    Open(t, table);
    for (t.First(); !t.Eof(); t.Next()) {
      const bool fixed = std::string(table) == "SFixed";
      const std::string code = t.FieldByName(fixed ? "FX_CODIGO" : "FT_CODIGOPRODUCTO")->AsString();
      if (code != "P0001") continue;
      // The on-order quantity is held twice: in the product's row of SFixed, where the type must
      // be "B" as codes can repeat across types, and in SinvDep per deposit, where deposit 1
      // matches the one Item writes.
      if (fixed ? t.FieldByName("FX_TIPO")->AsString() == "B" : t.FieldByName("FT_CODIGODEPOSITO")->AsInteger() == 1)
        return t.FieldByName(field)->AsCurrency();
    }
    // A value no test expects, so a missing row fails the comparison instead of passing as zero.
    return Money("-999");
  }
  // Wider than Pedido: it writes each row with code P0001, whatever its type or deposit, while
  // Pedido reads back one chosen row.
  void SetPedido(const char* table, const char* field, const char* value) {
    TNUXTORTable t;
    Open(t, table);
    for (t.First(); !t.Eof(); t.Next()) {
      const bool fixed = std::string(table) == "SFixed";
      if (t.FieldByName(fixed ? "FX_CODIGO" : "FT_CODIGOPRODUCTO")->AsString() != "P0001") continue;
      t.Edit();
      t.FieldByName(field)->SetAsCurrency(Money(value));
      t.Post();
    }
  }
  void Run(TCierreOptions options = {}) {
    sistema().InitConexionesDatos(false);
    Settings()._MONOUSUARIOS = true;  // the closing opens every table exclusively
    sistema().SistemaOpenFiles();
    TNUXTORTable& c = sistema().F_CONFIGINIT;
    c.Edit();
    // Orders get a limit of 2 closings, so P-2, already saved twice, expires. Quotes get 0, which
    // means no limit.
    c.FieldByName("MESES_PEDIDOS")->SetAsInteger(2);
    c.FieldByName("MESES_PRESUPUESTOS")->SetAsInteger(0);
    c.Post();
    TCierreContext context;
    context.Options = options;
    context.NuevoInicio = kInicio;
    context.NoPeriodoExtendido = true;
    context.DataFolder = data;
    context.HistoryFolder = history;
    context.CopyToHistory = [this](const std::string& t) { CopyToHistory(data, t, history); };
    TCierreDocumentos documentos(sistema());
    // Fixes the working date, so the 60-day purge doesn't depend on the day the test runs.
    documentos.Hoy = kHoy;
    documentos.Row(context);
    documentos.AfterRows(context);
    // Receivables belong to another class, run here in the same context and after the documents,
    // just for the test that asks for them.
    if (options.Check_EstadosCuentasxCobrar) TCierreCuentas(sistema()).Row(3, context);
    // Closing the files lets the test open the tables itself; the global single-user setting is
    // then put back for whatever runs next.
    sistema().SistemaCloseFiles();
    Settings()._MONOUSUARIOS = false;
  }
  std::string data, history;
};

// Both ways carry the same documents (the accelerated one only on a header
// table whose FTI_KEYCIERRE begins with the status and the date).
TEST_P(CierreDocumentosTest, TheNewPeriodKeepsWhatItNeedsAndEverythingPointsToTheNewNumbers) {
  const bool acelerado = GetParam();
  if (acelerado) {
    TNUXTORTable t;
    t.SetExclusive(true);
    Open(t, "SOperacionInv");
    t.Close();
    // The index is replaced under the same name while the table is closed. Leading with status and
    // date is what ExistIndexCierre looks for; the assertion below stops the test if the
    // accelerated case would not really apply.
    t.DeleteIndex("FTI_KEYCIERRE");
    t.AddIndex("FTI_KEYCIERRE", "FTI_STATUS;FTI_FECHAEMISION;FTI_TIPO", {});
    t.Open();
    ASSERT_TRUE(TCierreDocumentos::ExistIndexCierre(t));
  }
  // Old numbers 1-5 first: 1, 4 and 5 are carried and become 1, 2 and 3.
  const int32_t serial_sale = Doc("F-SERIAL", 11, 1, kInicio);
  Doc("F-HIDDEN", 11, 1, kInicio, 0, false);
  Doc("F-BEFORE", 11, 1, kInicio - 1);
  // Kept for its status 2 although it is 30 days old, while F-BEFORE, with status 1 and just one
  // day old, is dropped.
  const int32_t parked = Doc("F-PARKED", 11, 2, kInicio - 30);
  const int32_t on_start = Doc("F-START", 11, 1, kInicio);
  // Three orders that differ in times saved. With a limit of 2, counts 0 and 1 pass and are raised
  // to 1 and 2; count 2 has reached the limit and is dropped.
  const int32_t order0 = Doc("P-0", 10, 4, kInicio - 40, 0);
  const int32_t order1 = Doc("P-1", 10, 4, kInicio - 40, 1);
  const int32_t order2 = Doc("P-2", 10, 4, kInicio - 40, 2);
  // Same date and status as F-BEFORE, which is dropped. What keeps this one is the assigned seller
  // together with an item whose commission is still unpaid.
  const int32_t commission = Doc("F-COMISION", 11, 1, kInicio - 1);
  Set("F-COMISION", "FTI_VENDEDORASIGNADO", Variant(std::string("V01")));
  // Issued 5 days before the new period but booked on its first day; the book date keeps it.
  const int32_t purchase = Doc("C-BOOKED", 6, 1, kInicio - 5);
  Set("C-BOOKED", "FTI_FECHALIBRO", Variant(kInicio));
  const int32_t quote = Doc("Q-OLD", 9, 4, kInicio - 400, 7);
  const int32_t note = Doc("N-OPEN", 13, 4, kInicio - 10);
  Doc("X-VOID-OLD", 11, 5, kInicio - 1);

  const int32_t serial_item_1 = Item("SDetalleVenta", serial_sale, 11, 0, true, {}, 71);
  // 40000 characters exceed 32767, so a memo cut at a signed 16-bit length would show up in the
  // size check.
  const int32_t item_5 = Item("SDetalleVenta", on_start, 11, 0, true, std::string(40000, 'm'), 75);
  Item("SDetalleVenta", parked, 11);
  Item("SDetalleVenta", order0, 10, 1);
  Item("SDetalleVenta", order1, 10, 1);
  Item("SDetalleVenta", order2, 10, 3);
  Item("SDetalleVenta", commission, 11, 0, false);
  Item("SDetalleCompra", purchase, 6);
  Item("SDetalleVenta", quote, 9);
  Item("SDetalleVenta", note, 13);
  Row("Sseriales", {{"FS_TIPO", Variant(0)}, {"FS_CODIGOP", Variant(std::string("P0001"))},
                    {"FS_SERIAL", Variant(std::string("S-1"))}, {"FS_RANDOMITEM", Variant(71)},
                    {"FS_OPERACIONAUTOINCREMENT", Variant(serial_sale)}});
  Row("Sseriales", {{"FS_TIPO", Variant(0)}, {"FS_CODIGOP", Variant(std::string("P0001"))},
                    {"FS_SERIAL", Variant(std::string("S-5"))}, {"FS_RANDOMITEM", Variant(75)},
                    {"FS_OPERACIONAUTOINCREMENT", Variant(on_start)}});
  Row("SGuiaDespachoDetalle", {{"FGD_TIPO", Variant(0)}, {"FGD_DOCUMENTO", Variant(std::string("G-1"))},
                               {"FGD_AUTOOPERACION", Variant(on_start)}});
  Row("SGuiaDespachoProductos", {{"FGP_DOCUMENTO", Variant(std::string("G-1"))}, {"FGP_PRODUCTOAUTO", Variant(item_5)}});
  SetPedido("SFixed", "FX_EXISTENCIAPEDIDO", "10");
  SetPedido("SinvDep", "FT_EXISTENCIAPEDIDO", "10");
  // 60 and 59 days before kHoy sit on either side of the limit set below: exactly 60 is purged, 59
  // stays.
  Row("SOrdenesPago", {{"FOP_DOCUMENTO", Variant(std::string("OP-60"))}, {"FOP_STATUS", Variant(1)},
                       {"FOP_FECHA", Variant(kHoy - 60)}});
  Row("SOrdenesPago", {{"FOP_DOCUMENTO", Variant(std::string("OP-59"))}, {"FOP_STATUS", Variant(1)},
                       {"FOP_FECHA", Variant(kHoy - 59)}});
  Row("SOrdenPagoDetalle", {{"FDO_DOCUMENTO", Variant(std::string("OP-60"))}, {"FDO_OPERACIONAUTO", Variant(1)}});
  Row("SOrdenPagoDetalle", {{"FDO_DOCUMENTO", Variant(std::string("OP-59"))}, {"FDO_OPERACIONAUTO", Variant(1)}});

  TCierreOptions options;
  options.CheckOrdenesPago = true;
  options.EditOrdenesPago = 60;
  Run(options);

  // Document number → new number, times saved, paid.
  TNUXTORTable t;
  Open(t, "SOperacionInv");
  std::map<std::string, int32_t> number, saved;
  for (t.First(); !t.Eof(); t.Next()) {
    const std::string doc = t.FieldByName("FTI_DOCUMENTO")->AsString();
    number[doc] = t.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    saved[doc] = t.FieldByName("FTI_TIMESAVED")->AsInteger();
    // Checked on each carried header: 10.00 + 2.50 = 12.50 paid, with the period's amount back at
    // zero.
    EXPECT_EQ(t.FieldByName("FTI_MONTOPAGADO")->AsCurrency(), Money("12.50")) << doc;
    EXPECT_EQ(t.FieldByName("FTI_MONTOPERIODO")->AsCurrency(), Currency()) << doc;
  }
  const std::map<std::string, int32_t> expected = {{"F-SERIAL", 1}, {"F-PARKED", 2}, {"F-START", 3},
                                                   {"P-0", 4},      {"P-1", 5},      {"F-COMISION", 6},
                                                   {"C-BOOKED", 7}, {"Q-OLD", 8},    {"N-OPEN", 9}};
  // Both maps are sorted by document number, so the two name lists compare equal whatever order
  // the table is read in. This check holds for both ways; the exact numbers are compared for the
  // full way alone.
  std::vector<std::string> carried, wanted;
  for (const auto& [doc, n] : number) carried.push_back(doc);
  for (const auto& [doc, n] : expected) wanted.push_back(doc);
  EXPECT_EQ(carried, wanted);
  // The full way numbers them in their old order: old 1 stays 1, old 5 → 3.
  if (!acelerado) {
    EXPECT_EQ(number, expected);
  }
  EXPECT_EQ(saved["P-0"], 1);
  EXPECT_EQ(saved["P-1"], 2);
  EXPECT_EQ(saved["Q-OLD"], 8);  // no limit: kept, still counted

  // Serials and guide rows moved once by the map.
  EXPECT_EQ(Pairs("Sseriales", "FS_RANDOMITEM", "FS_OPERACIONAUTOINCREMENT"),
            (std::map<int32_t, int32_t>{{71, number["F-SERIAL"]}, {75, number["F-START"]}}));
  EXPECT_EQ(Pairs("SGuiaDespachoDetalle", "FGD_TIPO", "FGD_AUTOOPERACION"),
            (std::map<int32_t, int32_t>{{0, number["F-START"]}}));
  // Items: the delivery note's keeps its mark, the others get it; the memo
  // whole; the guide's product row follows its item.
  TNUXTORTable items;
  Open(items, "SDetalleVenta");
  int32_t new_item_5 = 0;
  int count = 0;
  for (items.First(); !items.Eof(); items.Next(), ++count) {
    const int kind = items.FieldByName("FDI_TIPOOPERACION")->AsInteger();
    EXPECT_EQ(items.FieldByName("FDI_MARKPERIODO")->AsBoolean(), kind != 13) << kind;
    if (items.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger() == number["F-START"]) {
      new_item_5 = items.FieldByName("FDI_AUTOINCREMENT")->AsInteger();
      EXPECT_EQ(items.FieldByName("FDI_MEMODETALLE")->AsString().size(), 40000u);
    }
  }
  // Nine sales items were seeded and P-2's went with its order. The purchase's item is in
  // SDetalleCompra and isn't counted here.
  EXPECT_EQ(count, 8);  // every carried sales document's one item
  EXPECT_NE(new_item_5, 0);
  EXPECT_EQ(Pairs("SGuiaDespachoProductos", "FGP_PRODUCTOAUTO", "FGP_PRODUCTOAUTO").begin()->first, new_item_5);
  EXPECT_NE(serial_item_1, 0);
  // Order P-2 expired: 3 pending × 2 units released, 10 − 6.
  EXPECT_EQ(Pedido("SFixed", "FX_EXISTENCIAPEDIDO"), Money("4"));
  EXPECT_EQ(Pedido("SinvDep", "FT_EXISTENCIAPEDIDO"), Money("4"));
  // The history copy holds everything.
  TNUXTORTable h;
  Open(h, "HIST_SOperacionInv", history);
  int all = 0;
  for (h.First(); !h.Eof(); h.Next()) ++all;
  // All 13 seeded headers, including the four not carried: F-HIDDEN, F-BEFORE, P-2 and X-VOID-OLD.
  EXPECT_EQ(all, 13);
  // The payment order exactly 60 days old went with its lines; 59 stayed.
  TNUXTORTable ordenes;
  Open(ordenes, "SOrdenesPago");
  ordenes.First();
  ASSERT_FALSE(ordenes.Eof());
  EXPECT_EQ(ordenes.FieldByName("FOP_DOCUMENTO")->AsString(), "OP-59");
  ordenes.Next();
  EXPECT_TRUE(ordenes.Eof());
  TNUXTORTable detalle;
  Open(detalle, "SOrdenPagoDetalle");
  detalle.First();
  EXPECT_EQ(detalle.FieldByName("FDO_DOCUMENTO")->AsString(), "OP-59");
}

// false runs the full way on the installed index, true the accelerated way on the replaced one.
INSTANTIATE_TEST_SUITE_P(BothWays, CierreDocumentosTest, ::testing::Values(false, true));

using CierreDocumentosRulesTest = CierreDocumentosTest;

// These tests use an alias of the fixture because GoogleTest doesn't allow TEST_F and TEST_P in
// one suite. GetParam must not be called in them, as they have no parameter.
TEST_F(CierreDocumentosRulesTest, TheLandedIndexIsNotTheAcceleratedOne) {
  TNUXTORTable t;
  Open(t, "SOperacionInv");
  EXPECT_FALSE(TCierreDocumentos::ExistIndexCierre(t));
  // The arguments are the limit and the times saved. Limit 0 never expires; otherwise the count
  // must be below the limit, so 1 of 2 is valid and 2 of 2 has expired.
  EXPECT_TRUE(TCierreDocumentos::NoEstaVencido(0, 40));
  EXPECT_TRUE(TCierreDocumentos::NoEstaVencido(2, 1));
  EXPECT_FALSE(TCierreDocumentos::NoEstaVencido(2, 2));
  EXPECT_FALSE(TCierreDocumentos::NoEstaVencido(2, 5));  // a lowered limit
}

// Two credit invoices posted through the posting engine, the day before
// the new start and on it: the current period keeps the second with every
// item the posting wrote, the history copy both, and both receivables are
// carried with their balance as their amount: the whole net of 148.77, as
// nothing is paid without a payment window.
TEST_F(CierreDocumentosRulesTest, PostedInvoicesStayByTheirDateWithTheirItemsAndBalances) {
  ConnectCompany(*modules);
  for (const TDateTime date : {kInicio - 1, kInicio}) {
    auto posting = CreditInvoice(*modules);
    // The date is set before DeriveSwitches and Run, so that both work with the date under test.
    posting->EncabezadoOperacion.TotalF_Emision = date;
    posting->DeriveSwitches();
    posting->Run();
    ASSERT_TRUE(posting->OkUpdate);
  }
  // The posted documents: number by date, and their items.
  std::map<TDateTime, std::string> posted;
  std::map<std::string, int> lines;
  {
    TNUXTORTable t, items;
    Open(t, "SOperacionInv");
    for (t.First(); !t.Eof(); t.Next())
      posted[t.FieldByName("FTI_FECHAEMISION")->AsDateTime()] = t.FieldByName("FTI_DOCUMENTO")->AsString();
    Open(items, "SDetalleVenta");
    // Posted items carry the real document number, unlike those written by Item, so they can be
    // counted by it.
    for (items.First(); !items.Eof(); items.Next()) ++lines[items.FieldByName("FDI_DOCUMENTO")->AsString()];
  }
  ASSERT_EQ(posted.size(), 2u);
  const std::string before = posted[kInicio - 1], on_start = posted[kInicio];
  // With more than one item, a closing that carried just the first would fail the count below.
  ASSERT_GT(lines[on_start], 1);
  CreateModules();  // the posting's tables closed: the closing opens them exclusively

  TCierreOptions options;
  options.Check_EstadosCuentasxCobrar = true;
  Run(options);

  TNUXTORTable t;
  Open(t, "SOperacionInv");
  std::vector<std::string> carried;
  int32_t number = 0;
  for (t.First(); !t.Eof(); t.Next()) {
    carried.push_back(t.FieldByName("FTI_DOCUMENTO")->AsString());
    number = t.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  }
  EXPECT_EQ(carried, std::vector<std::string>{on_start});
  TNUXTORTable items;
  Open(items, "SDetalleVenta");
  int kept = 0;
  for (items.First(); !items.Eof(); items.Next()) {
    ++kept;
    EXPECT_EQ(items.FieldByName("FDI_DOCUMENTO")->AsString(), on_start);
    // One header is left at this point, so number holds its new autoincrement value and each item
    // must point to it.
    EXPECT_EQ(items.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger(), number);
    EXPECT_TRUE(items.FieldByName("FDI_MARKPERIODO")->AsBoolean());
  }
  EXPECT_EQ(kept, lines[on_start]);
  TNUXTORTable h;
  Open(h, "HIST_SOperacionInv", history);
  int all = 0;
  for (h.First(); !h.Eof(); h.Next()) ++all;
  EXPECT_EQ(all, 2);
  // The receivables of both invoices, their balance now their amount.
  TNUXTORTable cxc;
  Open(cxc, "Scuentasxcobrar");
  std::map<std::string, Currency> receivables;
  for (cxc.First(); !cxc.Eof(); cxc.Next()) {
    const std::string numero = cxc.FieldByName("FCC_NUMERO")->AsString();
    // Scuentasxcobrar isn't emptied by SetUp, so receivables of other documents are skipped.
    if (numero != before && numero != on_start) continue;
    EXPECT_EQ(cxc.FieldByName("FCC_SALDODOCUMENTO")->AsCurrency(), Money("148.77")) << numero;
    // Adding up instead of assigning exposes a receivable carried twice: it would give 297.54
    // instead of 148.77.
    receivables[numero] += cxc.FieldByName("FCC_MONTODOCUMENTO")->AsCurrency();
  }
  EXPECT_EQ(receivables, (std::map<std::string, Currency>{{before, Money("148.77")}, {on_start, Money("148.77")}}));
}

}  // namespace
