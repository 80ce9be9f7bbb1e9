// The posting run: its switches per kind and status, the numbering, the
// header row read back from the tables, and that a failure anywhere leaves
// the company as it was.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/data/data_transaction.h"
#include "core/environment.h"
#include "core/import_sheet_record.h"
#include "core/numbering_service.h"
#include "engine/dataset/fields.h"
#include "engine/storage/byte_order.h"
#include "tests/documents_posting/posting_fixture.h"
#include "tests/masters_windows/accounting_tables.h"
#include "tests/support/built_tool.h"

namespace {

// Exercises a posting run against real company tables and checks what it derives, writes or leaves
// alone. A test sets the kind, status and header inputs on a run, calls DeriveSwitches and then,
// where posting is wanted, Run; that order matters because Run is expected to find the switches
// already derived. Results are read back from the run's own fields, from the stored header row,
// from the counters, or by comparing snapshots of the tables taken before and after. The runs
// share the fixture's data modules and settings, so loops reset counters or close tables between
// cases.
struct SwitchCase {
  int kind;
  bool inv, depos, pagar, cobrar;
  int slot;
  int src, tgt, cost, est;  // signs
  bool extra, modify;
};

// The switches of each kind for a final (status 1) document, not deferred,
// statistics on: slot, signs and switches per kind.
constexpr SwitchCase kSwitches[] = {
    {1, false, true, false, false, 13, -1, 1, 1, 1, false, false},
    {2, true, true, false, false, 9, 1, 1, 1, 1, false, true},
    {3, true, true, false, false, 11, -1, 1, 1, 1, false, true},
    {4, true, true, false, false, 11, -1, 1, 1, 1, false, false},
    {5, true, true, false, false, 11, 1, 1, 1, 1, false, false},
    {6, true, true, true, false, 1, 1, 1, 1, 1, false, true},
    {7, true, true, true, false, 1, -1, 1, -1, -1, false, true},
    {8, true, true, false, false, 11, 1, 1, 1, 1, false, false},
    {9, true, false, false, false, 11, -1, 1, 1, 1, false, false},
    {10, true, true, false, false, 11, -1, 1, 1, 1, false, false},
    {11, true, true, false, true, 3, -1, 1, 1, 1, true, true},
    {12, true, true, false, true, 3, 1, 1, 1, -1, true, true},
    {13, true, true, false, false, 11, -1, 1, 1, 1, false, false},
    {14, true, true, false, true, 11, -1, 1, 1, 1, false, false},
    {15, true, true, false, true, 11, -1, 1, 1, 1, false, false},
    {23, false, false, false, false, 11, 1, 1, 1, 1, false, false},
};

// Goes through 16 kinds, 3 statuses and 2 deferral states, 96 combinations in all. Only
// DeriveSwitches is called, so nothing is posted and the fields read below are purely its result.
TEST_F(PostingTest, SwitchesFollowKindStatusAndDeferral) {
  sistema().SistemaOpenFiles();  // as a document window keeps it
  for (const SwitchCase& c : kSwitches) {
    for (int status : {1, 2, 4}) {
      for (bool deferred : {false, true}) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " status " + std::to_string(status) +
                     (deferred ? " deferred" : ""));
        PostingRun run(*modules);
        run.TipoOperacion = static_cast<TOpInventario>(c.kind);
        run.EncabezadoOperacion.StatusOp = status;
        run.TransaccionDiferida = deferred;
        run.DeriveSwitches();
        // Status 2 is a stored document: it turns off the stock, warehouse, payable and receivable
        // switches, while statuses 1 and 4 keep them. Slot and signs do not depend on the status.
        const bool posts = status != 2;
        EXPECT_EQ(run.UpdateInv, c.inv && posts);
        EXPECT_EQ(run.UpdateDepositos, c.depos && posts);
        // Deferral drops payables and receivables but not stock or warehouses. A deferred kind 6
        // with status 1 still has UpdateInv and UpdateDepositos on, with UpdateCtasXPagar off.
        EXPECT_EQ(run.UpdateCtasXPagar, c.pagar && posts && !deferred);
        EXPECT_EQ(run.UpdateCtasXCobrar, c.cobrar && posts && !deferred);
        EXPECT_EQ(run.PosEstadistics, c.slot);
        EXPECT_EQ(run.SignoSource, c.src);
        EXPECT_EQ(run.SignoTarget, c.tgt);
        EXPECT_EQ(run.SignoCosto, c.cost);
        EXPECT_EQ(run.SignoEstadistics, c.est);
        EXPECT_EQ(run.ExtraEstadistics, c.extra);
        // Deferral clears this switch for kinds 11 and 12 alone; kinds 2, 3, 6 and 7 keep it.
        // Status has no part in it, so a stored invoice of kind 11 that is not deferred still has
        // it on.
        EXPECT_EQ(run.ModifyEstadistics, c.modify && !(deferred && (c.kind == 11 || c.kind == 12)));
        EXPECT_EQ(run.StatusOperacion, status);
      }
    }
  }
}

TEST_F(PostingTest, StatisticsSwitchIsTheRunsOwn) {
  PostingRun run(*modules);
  run.TipoOperacion = _Ventas;
  run.EncabezadoOperacion.StatusOp = 1;
  // Must be set before DeriveSwitches, which takes it into account when it works out
  // ModifyEstadistics.
  run.UpdateEstadisticasPtoVenta = false;
  run.DeriveSwitches();
  EXPECT_FALSE(run.ModifyEstadistics);
  EXPECT_TRUE(Settings()._USEESTADISTICAS);  // the session's setting is untouched
  // A second run on the same modules shows that switching statistics off in one run does not carry
  // over to the next.
  PostingRun next(*modules);
  next.TipoOperacion = _Ventas;
  next.EncabezadoOperacion.StatusOp = 1;
  next.DeriveSwitches();
  EXPECT_TRUE(next.ModifyEstadistics);
}

// Posts one three-line invoice and checks the order of the steps, the number drawn, the counter
// and the stored header, column by column.
TEST_F(PostingTest, InvoiceHeaderRowReadBack) {
  auto run = TestInvoice(*modules);
  run->DeriveSwitches();
  run->Run();
  ASSERT_TRUE(run->OkUpdate);
  EXPECT_EQ(run->Steps, (std::vector<std::string>{
                            "UpdateRealCostoDeVentas", "UpdateComisionesDeVenta 0", "GoUpdateInventario 0",
                            "UpdateProveedoresOperacion 0", "UpdateClientesOperacion 0", "UpdateComisionesDeVenta 1",
                            "UpdateProveedoresOperacion 1", "UpdateClientesOperacion 1", "UpdateComisionesDeVenta 2",
                            "GoUpdateInventario 2", "UpdateProveedoresOperacion 2", "UpdateClientesOperacion 2",
                            "GoUpdateCuentasXCobrar", "UpdateCargoXTransformacion"}));
  EXPECT_EQ(run->EncabezadoOperacion.NumeroDocumento, "00000125");
  EXPECT_EQ(run->EncabezadoOperacion.Total_NumeroDocumento, "00000125");
  // The counter holds the next number to hand out: it gave 125 to this invoice and now stands at
  // 126.
  EXPECT_EQ(Counter("NO_FACTURA"), 126);
  nuxtor::TNUXTORTable& h = LastHeader();
  // The run copies the stored row's autoincrement value back into AutoCode, so the caller can find
  // the header again. The check for more than zero rules out both sides merely being unset.
  EXPECT_EQ(h.FieldByName("FTI_AUTOINCREMENT")->AsInteger(), run->EncabezadoOperacion.AutoCode);
  EXPECT_GT(run->EncabezadoOperacion.AutoCode, 0);
  // Compared as text, so booleans read True or False and numbers carry no padding, except the
  // document number, which is text itself.
  const std::map<std::string, std::string> expected = {
      {"FTI_DOCUMENTO", "00000125"}, {"FTI_TIPO", "11"},          {"FTI_STATUS", "1"},
      {"FTI_VISIBLE", "True"},       {"FTI_TOTALITEMS", "3"},     {"FTI_TOTALITEMSINICIAL", "3"},
      {"FTI_DEPOSITOSOURCE", "1"},   {"FTI_USER", "1"},           {"FTI_UPDATEITEMS", "True"},
      {"FTI_TIENELOTES", "False"},   {"FTI_MULTIPLEDEPOSITO", "False"},
      {"FTI_MULTIPLEVENDEDOR", "False"}, {"FTI_EXISTEPLANILLAIMPORTACION", "False"},
      {"FTI_DETALLECOMENTARIO", ""}, {"FTI_DIRECCIONDESPACHO", ""}, {"FTI_TIPOOPERACIONORIGEN", "0"},
  };
  for (const auto& [field, text] : expected) EXPECT_EQ(h.FieldByName(field)->AsString(), text) << field;
  EXPECT_EQ(h.FieldByName("FTI_TOTALCOSTO")->AsCurrency(), Curr("215"));
  EXPECT_EQ(h.FieldByName("FTI_TOTALCOSTOREAL")->AsCurrency(), Curr("150"));
  EXPECT_EQ(h.FieldByName("FTI_DESCUENTOPARCIAL")->AsCurrency(), Curr("15"));
  EXPECT_EQ(h.FieldByName("FTI_TOTALBRUTO")->AsCurrency(), Curr("215"));
  EXPECT_EQ(h.FieldByName("FTI_TOTALNETO")->AsCurrency(), Curr("100"));
  EXPECT_EQ(h.FieldByName("FTI_FECHAEMISION")->AsDateTime(), EncodeDate(2026, 3, 15));
  EXPECT_EQ(h.FieldByName("FTI_FECHALIBRO")->AsDateTime(), EncodeDate(2026, 3, 15));
  // An invoice has no target warehouse, and none is stored as null, not as 0. The due date here is
  // likewise null and not a zero date.
  EXPECT_TRUE(h.FieldByName("FTI_DEPOSITODESTINO")->IsNull());
  EXPECT_TRUE(h.FieldByName("FTI_FECHAVENCIDO")->IsNull());
  // The column keeps at most the first 16 characters of the machine name, so the expected value is
  // cut the same way.
  EXPECT_EQ(h.FieldByName("FTI_MACHINENAME")->AsString(), GetComputerName().substr(0, 16));
  // The payment blob has a fixed size and is checked at byte offsets. Amounts are 64-bit integers
  // with four implied decimals: 1000000 at offset 152 is 100.0000. Moving a field in the image
  // breaks these offsets.
  const std::vector<uint8_t> pagos = h.FieldByName("FTI_FORMADEPAGO")->AsBytes();
  ASSERT_EQ(pagos.size(), 1680u);
  EXPECT_EQ(nuxtor::ReadI32(pagos, 0), 0);
  EXPECT_EQ(nuxtor::ReadI64(pagos, 152), 1000000);
}

TEST_F(PostingTest, NxtoolSeesNumberAndKind) {
  auto run = TestInvoice(*modules);
  run->DeriveSwitches();
  run->Run();
  // Releases the data modules before a separate process opens the same folder, so the tool reads
  // what is on disk. Nothing after this may use modules.
  modules.reset();
  int exit_code = 0;
  const std::string out = kelvo_test::RunNxtool(
      "sql " + kelvo_test::ShellQuote(folder + "/Empre001/Data") + " \"SELECT FTI_DOCUMENTO, FTI_TIPO FROM SOperacionInv\"",
      exit_code);
  EXPECT_EQ(exit_code, 0) << out;
  // The tool separates columns with a tab, so this matches number and kind in one row.
  EXPECT_NE(out.find("00000125\t11"), std::string::npos) << out;
}

// ---- Numbering.

TEST_F(PostingTest, NumberFormatsToTheConfiguredWidth) {
  EXPECT_EQ(FormatNumeroDocumento(7, 8), "00000007");
  // The width is a minimum: a nine-digit number at width 8 comes out whole.
  EXPECT_EQ(FormatNumeroDocumento(123456789, 8), "123456789");
  // Width 0 still gives one digit, not an empty text.
  EXPECT_EQ(FormatNumeroDocumento(0, 0), "0");
  // The minus sign counts towards the width: -7 at width 5 is the sign and four digits.
  EXPECT_EQ(FormatNumeroDocumento(-7, 5), "-0007");
  EXPECT_EQ(FormatNumeroDocumento(42, 40), std::string(38, '0') + "42");  // never cut
  NumberingService numbering(sistema());
  SetCounter("NO_FACTURA", 7);
  // Draw returns the counter's present value, formatted, and moves the counter on by one: 7 is
  // handed out as 00000007 and 8 is left.
  EXPECT_EQ(numbering.Draw("NO_FACTURA", ""), "00000007");
  EXPECT_EQ(Counter("NO_FACTURA"), 8);
  SetCounter("NO_FACTURA", 123456789);
  EXPECT_EQ(numbering.Draw("NO_FACTURA", ""), "123456789");
  EXPECT_TRUE(numbering.Has("NO_FACTURAPENDIENTE"));
  EXPECT_FALSE(numbering.Has("NO_NADA"));
  EXPECT_THROW(numbering.Draw("NO_NADA", ""), nuxtor::EDatabaseError);
  // The failed draw above moved nothing; the counter still stands one past 123456789, the last
  // number drawn.
  EXPECT_EQ(Counter("NO_FACTURA"), 123456790);
}

TEST_F(PostingTest, SeriesDrawsFromItsRowOrTheFirst) {
  AddSeries("B", "NO_FACTURA", 500);
  NumberingService numbering(sistema());
  // Series B has its own row and count: it hands out 500 and moves to 501, while the first row
  // stays at 125.
  EXPECT_EQ(numbering.Draw("NO_FACTURA", "B"), "00000500");
  EXPECT_EQ(Counter("NO_FACTURA", "B"), 501);
  EXPECT_EQ(Counter("NO_FACTURA"), 125);
  // No row exists for series Z, so the draw falls back to the first row and moves that counter,
  // leaving B at 501.
  EXPECT_EQ(numbering.Draw("NO_FACTURA", "Z"), "00000125");
  EXPECT_EQ(Counter("NO_FACTURA"), 126);
  EXPECT_EQ(Counter("NO_FACTURA", "B"), 501);
}

// One row of the numbering table. An empty text means the input is not given, and for the moved
// counter that none moves.
struct NumberCase {
  const char* name;
  int kind;
  int status;
  const char* counter;          // NameDocumento
  const char* given;            // number the caller passes
  const char* supplier;         // Total_NumeroDocumento
  const char* origin;           // DocumentoOrigen of a line from a stored document
  const char* expected;         // number written
  const char* moved;            // counter that moves by one ("" none)
};

TEST_F(PostingTest, NumberingPerStatusAndKind) {
  // A final document draws from its named counter. A stored one draws from the counter whose name
  // ends in PENDIENTE; without such a counter it keeps the number the caller gave, and when its
  // line comes from a stored document it takes that document's number again, 00000033 here, and
  // draws nothing. A purchase uses the supplier's number if there is one and draws only when it is
  // empty.
  const NumberCase cases[] = {
      {"final invoice", 11, 1, "NO_FACTURA", "", "", "", "00000125", "NO_FACTURA"},
      {"stored invoice", 11, 2, "NO_FACTURA", "X", "", "", "00000040", "NO_FACTURAPENDIENTE"},
      {"stored again", 11, 2, "NO_FACTURA", "X", "", "00000033", "00000033", ""},
      {"no pending field", 11, 2, "NO_GUIAS", "X-9", "", "", "X-9", ""},
      {"purchase with supplier number", 6, 1, "NO_COMPRAS", "", "F-778", "", "F-778", ""},
      {"purchase drawing", 6, 1, "NO_COMPRAS", "", "", "", "00000060", "NO_COMPRAS"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The three counters start at different values in each case, so the number written also shows
    // which counter it came from.
    SetCounter("NO_FACTURA", 125);
    SetCounter("NO_FACTURAPENDIENTE", 40);
    SetCounter("NO_COMPRAS", 60);
    TRecordingRun run(*modules);
    run.TipoOperacion = static_cast<TOpInventario>(c.kind);
    run.AumentaCorrelativo = true;
    run.EncabezadoOperacion.NameDocumento = c.counter;
    run.EncabezadoOperacion.StatusOp = c.status;
    run.EncabezadoOperacion.NumeroDocumento = c.given;
    run.EncabezadoOperacion.Total_NumeroDocumento = c.supplier;
    auto item = std::make_shared<RegItemsProducto>();
    item->RealCode = "P0001";
    item->DocumentoOrigen = c.origin;
    // Set in all cases, but only the row with a non-empty DocumentoOrigen reuses a number; status
    // 2 on the line is not enough by itself.
    item->OrigenStatus = 2;
    // The list ends with an unnamed entry that has no item, so code walking ListUpdate must not
    // assume that the pointer is set.
    run.ListUpdate = {{"x", item}, {"", nullptr}};
    run.DeriveSwitches();
    run.Run();
    EXPECT_EQ(LastHeader().FieldByName("FTI_DOCUMENTO")->AsString(), c.expected);
    // Each counter is checked in each case: the named one has moved by exactly one and the other
    // two have not moved.
    EXPECT_EQ(Counter("NO_FACTURA"), std::string(c.moved) == "NO_FACTURA" ? 126 : 125);
    EXPECT_EQ(Counter("NO_FACTURAPENDIENTE"), std::string(c.moved) == "NO_FACTURAPENDIENTE" ? 41 : 40);
    EXPECT_EQ(Counter("NO_COMPRAS"), std::string(c.moved) == "NO_COMPRAS" ? 61 : 60);
  }
}

TEST_F(PostingTest, CorrelativeOfReturnsFollowsTheSetting) {
  PostingRun run(*modules);
  std::string number = "N-1";
  // With the setting off the call returns true and leaves the caller's number alone.
  EXPECT_TRUE(run.ActivadoCorrelativoDeDevolucion(number, 4, "00000125"));
  EXPECT_EQ(number, "N-1");
  nuxtor::TNUXTORTable& table = OpenSistema();
  table.First();
  table.Edit();
  table.FieldByName("IGUALARCORRELATIVO")->SetAsBoolean(true);
  table.Post();
  table.Close();
  // The same run now answers differently, so the setting is read at the time of the call and not
  // when the run is created. The result is false and the number passed by reference is
  // overwritten.
  EXPECT_FALSE(run.ActivadoCorrelativoDeDevolucion(number, 4, "00000125"));
  EXPECT_EQ(number, "0000");
}

// ---- Header fields.

class TSheet : public IImportSheet {
 public:
  bool IsEmpty() const override { return false; }
  std::string NumeroPlanilla() const override { return "IMP-1"; }
  Currency Tasa() const override { return Curr("4.5"); }
  std::array<Currency, 21> ArrayPlanilla() const override {
    std::array<Currency, 21> lines{};
    lines[0] = Curr("250");
    return lines;
  }
};

// Each case posts a document without lines, changes a few inputs, and checks only the header
// columns that depend on them.
TEST_F(PostingTest, HeaderFieldsFromTheRunsInputs) {
  // A collector at 2.5 % (bit 25 of FV_INDEXPORCENT).
  modules->ClientesFiles.ClientesOpenFiles(false);
  nuxtor::TNUXTORTable& v = modules->ClientesFiles.FV_VENDEDORE;
  v.Insert();
  v.FieldByName("FV_CODIGO")->SetAsString("COB1");
  v.FieldByName("FV_DESCRIPCION")->SetAsString("Cobrador");
  v.FieldByName("FV_TIENECOBRO")->SetAsBoolean(true);
  v.FieldByName("FV_INDEXPORCENT")->SetAsInteger(1 << 25);
  v.FieldByName("FV_COMISIONCOB1")->SetAsCurrency(Curr("2.5"));
  v.Post();
  modules->ClientesFiles.ClientesCloseFiles();

  // Runs hold a plain pointer to the sheet, so it is declared ahead of the cases and outlives
  // them.
  TSheet sheet;
  // The set function runs after the invoice defaults and before DeriveSwitches, so a case may
  // replace even the kind and the counter. The check function gets the stored header row.
  struct Case {
    const char* name;
    std::function<void(PostingRun&)> set;
    std::function<void(nuxtor::TNUXTORTable&)> check;
  };
  const Case cases[] = {
      {"tax 1 of 0 stores base 0",
       [](PostingRun& r) { r.EncabezadoOperacion.Total_BaseImponible = Curr("100"); },
       [](nuxtor::TNUXTORTable& h) { EXPECT_EQ(h.FieldByName("FTI_BASEIMPONIBLE")->AsCurrency(), Currency()); }},
      {"blank address lines, kept lines untrimmed",
       [](PostingRun& r) {
         r.EncabezadoOperacion.Total_DireccionDespacho[0] = "   ";
         r.EncabezadoOperacion.Total_DetalleComentario[2] = " Calle 1";
         r.EncabezadoOperacion.Total_DetalleComentario[5] = "Local 3";
       },
       [](nuxtor::TNUXTORTable& h) {
         EXPECT_EQ(h.FieldByName("FTI_DIRECCIONDESPACHO")->AsString(), "");
         EXPECT_EQ(h.FieldByName("FTI_DETALLECOMENTARIO")->AsString(), " Calle 1\r\nLocal 3\r\n");
       }},
      {"collector at 2.5 % of 1,000.00",
       [](PostingRun& r) {
         r.EncabezadoOperacion.Total_SaldoOperacion = Curr("1000");
         r.EncabezadoOperacion.Total_CobradorActivo = "COB1";
       },
       [](nuxtor::TNUXTORTable& h) {
         // 1,000.00 at 2.5 % is 25.00.
         EXPECT_EQ(h.FieldByName("FTI_COMISIONCOBROS")->AsCurrency(), Curr("25"));
         EXPECT_TRUE(h.FieldByName("FTI_COMISIONCOBROSBLOQUEADA")->AsBoolean());
       }},
      {"a dollar document paid in bolívares keeps both currencies",
       [](PostingRun& r) {
         r.EncabezadoOperacion.MonedaOp = 2;
         r.EncabezadoOperacion.Total_MonedaPago = 1;
       },
       [](nuxtor::TNUXTORTable& h) {
         EXPECT_EQ(h.FieldByName("FTI_MONEDA")->AsInteger(), 2);
         EXPECT_EQ(h.FieldByName("FTI_MONEDAPAGO")->AsInteger(), 1);
       }},
      {"transfer: no blobs but the target warehouse",
       [](PostingRun& r) {
         r.TipoOperacion = _Traslados;
         r.EncabezadoOperacion.NameDocumento = "NO_TRANSFERENCIAS";
         r.EncabezadoOperacion.Dep_Target = 2;
       },
       [](nuxtor::TNUXTORTable& h) {
         EXPECT_EQ(h.FieldByName("FTI_DEPOSITODESTINO")->AsInteger(), 2);
         // A transfer leaves both blobs empty, where an invoice stores a 1680-byte payment image.
         EXPECT_TRUE(h.FieldByName("FTI_FORMADEPAGO")->AsBytes().empty());
         EXPECT_TRUE(h.FieldByName("FTI_PLANILLAIMPORTACION")->AsBytes().empty());
       }},
      {"import sheet",
       [&sheet](PostingRun& r) {
         r.TipoOperacion = _Compras;
         r.EncabezadoOperacion.NameDocumento = "NO_COMPRAS";
         r.PlanillaImportacion = &sheet;
       },
       [](nuxtor::TNUXTORTable& h) {
         EXPECT_TRUE(h.FieldByName("FTI_EXISTEPLANILLAIMPORTACION")->AsBoolean());
         const std::vector<uint8_t> bytes = h.FieldByName("FTI_PLANILLAIMPORTACION")->AsBytes();
         ASSERT_EQ(bytes.size(), 544u);
         // The sheet number is stored as a length byte, 5, followed by its characters.
         EXPECT_EQ(bytes[0], 5);
         EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 6), "IMP-1");
         // The rate 4.5 is stored with four implied decimals as 45000; the first sheet line, 250,
         // is 2500000 at offset 184.
         EXPECT_EQ(nuxtor::ReadI64(bytes, 72), 45000);
         EXPECT_EQ(nuxtor::ReadI64(bytes, 184), 2500000);
         // Decoding the stored bytes must give the amount back, so writer and reader of the image
         // have to change together.
         EXPECT_EQ(PlanillaFromImage(bytes).ValorPlanilla[0], Curr("250"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRecordingRun run(*modules);
    run.TipoOperacion = _Ventas;
    run.AumentaCorrelativo = true;
    run.EncabezadoOperacion.NameDocumento = "NO_FACTURA";
    run.EncabezadoOperacion.StatusOp = 1;
    run.ListUpdate = {{"", nullptr}};
    c.set(run);
    run.DeriveSwitches();
    run.Run();
    c.check(LastHeader());
    // Closes the posting tables so that the next case does not start with those of this one still
    // open.
    modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
  }
}

// ---- Failures: nothing written, the caller's data as given.

TEST_F(PostingTest, FailuresWriteNothing) {
  // One snapshot serves all cases, since each must leave the company exactly as it found it.
  const auto before = CompanySnapshot(*modules);
  struct Case {
    const char* name;
    std::function<std::unique_ptr<PostingRun>()> make;
  };
  const Case cases[] = {
      {"missing counter",
       [this] {
         auto run = TestInvoice(*modules);
         run->EncabezadoOperacion.NameDocumento = "NO_NADA";
         return std::unique_ptr<PostingRun>(std::move(run));
       }},
      {"unbuilt step",
       [this] {
         auto run = std::make_unique<TUnbuiltStepRun>(*modules);
         run->TipoOperacion = _Ventas;
         run->AumentaCorrelativo = true;
         run->EncabezadoOperacion.NameDocumento = "NO_FACTURA";
         run->EncabezadoOperacion.StatusOp = 1;
         run->ListUpdate = {{"", nullptr}};
         return run;
       }},
      {"closed period shown",
       [this] {
         // The header table comes from another folder than the data
         // database's, as the history tables of a closed period do.
         sistema().Openfiles(modules->DataModuleTrans.FTI_OPERACIONINV, "SOperacionInv" + Settings().EXTDATOS,
                             Settings().DATABASEPATH + Settings().DATAPATH, nullptr, true);
         return std::unique_ptr<PostingRun>(TestInvoice(*modules));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The run is built here and not with the table of cases, because building the closed-period
    // case also opens the header table, which must not affect the cases before it.
    auto run = c.make();
    run->DeriveSwitches();
    try {
      run->Run();
      ADD_FAILURE() << "no error";
    } catch (const std::exception& error) {
      if (std::string(c.name) == "closed period shown") {
        // The header table was opened with a null database, so the run cannot cover it with its
        // transaction and refuses with this text, naming the table.
        EXPECT_EQ(error.what(), TablaFueraDeTransaccionText("SOperacionInv"));
      }
      if (std::string(c.name) == "unbuilt step") {
        EXPECT_EQ(error.what(), PasoNoDisponibleText("UpdateRealCostoDeVentas"));
      }
    }
    // The closed-period case leaves the header table open; it is closed before the tables are
    // compared.
    modules->DataModuleTrans.FTI_OPERACIONINV.Close();
    // OkUpdate stays false after an exception, so it tells a caller whether the posting went
    // through.
    EXPECT_FALSE(run->OkUpdate);
    EXPECT_EQ(CompanySnapshot(*modules), before);
  }
}

// Counts the posts of a clean run, then fails the k-th post of a fresh run
// for every k: the company stays as it was, counters included.
TEST_F(PostingTest, FailingEveryPostLeavesTheCompanyAsItWas) {
  // The clean run makes five posts, and each is made to fail in turn. A change that adds or
  // removes a post for this invoice has to change this count.
  EXPECT_EQ(FailEveryPost([this] { return std::unique_ptr<PostingRun>(TestInvoice(*modules)); }), 5);
}

TEST_F(PostingTest, TrainingWritesNothing) {
  const auto before = CompanySnapshot(*modules);
  Settings().InTraining = true;
  auto run = TestInvoice(*modules);
  run->DeriveSwitches();
  run->Run();
  // In training the run still reports success although no step is recorded and no table changes,
  // so OkUpdate alone does not prove that something was written.
  EXPECT_TRUE(run->OkUpdate);
  EXPECT_TRUE(run->Steps.empty());
  EXPECT_EQ(CompanySnapshot(*modules), before);
}

TEST_F(PostingTest, ASecondRunDoesNothing) {
  const auto before = CompanySnapshot(*modules);
  auto run = TestInvoice(*modules);
  run->DeriveSwitches();
  run->Run();
  ASSERT_TRUE(run->OkUpdate);
  const auto posted = CompanySnapshot(*modules);
  // Makes sure the first run did write; otherwise the comparison at the end would hold without
  // proving anything.
  ASSERT_NE(posted, before);
  run->Run();
  // The counter is at 126 and not 127: the repeated call draws no second number.
  EXPECT_EQ(Counter("NO_FACTURA"), 126);
  EXPECT_EQ(CompanySnapshot(*modules), posted);
}

// The preliminary posting of batch invoicing: the number is drawn and the
// header and lines go to the caller's work tables; the company's documents,
// stock, receivables and statistics are not written. Posted in full
// afterwards, the same invoice writes each of those tables.
TEST_F(PostingTest, APreliminaryPostingWritesTheNumberAndTheWorkTablesOnly) {
  const std::string work = folder + "/Lote";
  // The work tables are created empty in a folder of their own, with the same names as the
  // company's tables.
  for (const char* name : {"SOperacionInv", "SDetalleVenta"}) CreateAccountingTable(work, name);
  std::vector<std::string> untouched = ReceivableTables();
  // The counters move; the item step still keeps the customer's product
  // history.
  std::erase(untouched, "SSistema");
  std::erase(untouched, "SHistoricoCliente");
  const auto snapshot = [&] {
    std::map<std::string, std::vector<std::string>> rows;
    for (const std::string& name : untouched) rows[name] = TableRows(*modules, name);
    return rows;
  };
  // Taken after the two removals above, because the snapshot reads the list of names each time it
  // is called.
  const auto before = snapshot();

  // The caller owns these tables. The run gets only their addresses, so they must stay open and
  // alive until Run returns.
  nuxtor::TNUXTORTable header, lines;
  sistema().Openfiles(header, "SOperacionInv" + Settings().EXTDATOS, work, nullptr, true);
  sistema().Openfiles(lines, "SDetalleVenta" + Settings().EXTDATOS, work, nullptr, true);
  auto preliminary = CreditInvoice(*modules);
  preliminary->ActivarPreliminar = 1;
  preliminary->LocalTransFile = &header;
  preliminary->LocalDetalleFile = &lines;
  preliminary->DeriveSwitches();
  preliminary->Run();
  ASSERT_TRUE(preliminary->OkUpdate);
  // Closed before the rows are read back from the work folder.
  header.Close();
  lines.Close();

  // The draw is real even in a preliminary posting: the company's counter moves from 125 to 126.
  EXPECT_EQ(Counter("NO_FACTURA"), 126);
  const std::vector<std::string> headers = TableRows(*modules, "SOperacionInv", work);
  ASSERT_EQ(headers.size(), 1u);
  // The bars on both sides make each value match a whole column and not part of a longer one.
  for (const char* value : {"|00000125|", "|C0001|", "|148.77|", "|48.77|"})
    EXPECT_NE(headers[0].find(value), std::string::npos) << value << " in " << headers[0];
  const std::vector<std::string> items = TableRows(*modules, "SDetalleVenta", work);
  ASSERT_EQ(items.size(), 3u);
  for (const char* code : {"|P0001|", "|?Entregar por la tarde|", "|P0002|"}) {
    // Each line must be stored exactly once and carry the drawn number. The text line is stored
    // too, with its text after a question mark.
    EXPECT_EQ(std::count_if(items.begin(), items.end(),
                            [code](const std::string& row) {
                              return row.find(code) != std::string::npos && row.find("|00000125|") != std::string::npos;
                            }),
              1)
        << code;
  }
  const auto after = snapshot();
  EXPECT_EQ(after, before);

  // The same invoice posted in full is the counter-check: it shows that the tables found unchanged
  // above do change when the preliminary switch is off.
  auto full = CreditInvoice(*modules);
  full->DeriveSwitches();
  full->Run();
  ASSERT_TRUE(full->OkUpdate);
  const auto posted = snapshot();
  // These names must be among the tables in the snapshot, as at() throws for a missing one.
  for (const char* name : {"SOperacionInv", "SDetalleVenta", "SinvDep", "Scuentasxcobrar", "SFixed"})
    EXPECT_NE(posted.at(name), before.at(name)) << name;
}

}  // namespace
