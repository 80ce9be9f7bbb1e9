// Rows 2 and 3 of a period closing on the demo company: only open entries
// (and payables booked in the new period) carried, with their balances as
// document amounts, sheet lines moved once by the identity map, the
// distribution of a carried purchase kept, and the withholdings emptied on
// request.
#include <gtest/gtest.h>

#include <filesystem>

#include "closing/cierre_cuentas.h"
#include "closing/history_folders.h"
#include "core/data/data_modules.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/dataset/variant.h"
#include "tests/core/installed_company.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

Currency Money(const char* text) { return Currency::Parse(text); }

constexpr TDateTime kInicio = 46023;  // the new period's first day

// The tests fill the tables with the small helpers, call Run and read the result back. Each helper
// opens a table of its own and lets go of it on return, because Run opens the tables exclusively
// and a handle still open would be in its way.
class CierreCuentasTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    // The base class installs the company and sets folder, from which both paths are made.
    InstalledCompanyTest::SetUp();
    data = folder + "/Empre001/Data";
    history = folder + "/PERIODO_TEST";
    std::filesystem::create_directories(history);
    // The demo company's own entries are removed, so that counts and lists hold only what a test
    // adds.
    for (const char* t : {"Scuentasxcobrar", "Scuentasxpagar", "SPlanillaCobroDetalle", "SOrdenPagoDetalle",
                          "SAdmCuentas", "SIGTF"}) {
      TNUXTORTable table;
      table.SetExclusive(true);
      Open(table, t);
      table.EmptyTable();
    }
  }
  void Open(TNUXTORTable& table, const std::string& name, const std::string& where = {}) {
    table.SetDatabaseName(where.empty() ? data : where);
    table.SetTableName(name + ".DAT");
    table.Open();
  }
  // Adds an entry; answers its identity.
  int32_t Entry(const char* p, int kind, const char* saldo, const char* numero, TDateTime libro = 0,
                int viene = 0) {
    TNUXTORTable t;
    // The third letter of the prefix picks the table: FCC_ is receivables, FCP_ payables.
    Open(t, p[2] == 'C' ? "Scuentasxcobrar" : "Scuentasxpagar");
    const std::string f = p;
    t.Append();
    t.FieldByName(f + "CODIGO")->SetAsString("C0001");
    t.FieldByName(f + "NUMERO")->SetAsString(numero);
    t.FieldByName(f + "TIPOTRANSACCION")->SetAsInteger(kind);
    // The amount is 150.00 whatever the balance. An entry carried with 100.00 as its amount
    // therefore shows that the balance took its place.
    t.FieldByName(f + "MONTODOCUMENTO")->SetAsCurrency(Money("150.00"));
    t.FieldByName(f + "SALDODOCUMENTO")->SetAsCurrency(Money(saldo));
    t.FieldByName(f + "SALDOMONEDAEXT")->SetAsCurrency(Currency());
    // The book fields exist for payables only, so libro must stay 0 for an FCC_ entry.
    if (libro > 0) {
      t.FieldByName("FCP_AFECTALIBROCOMPRAS")->SetAsBoolean(true);
      t.FieldByName("FCP_FECHALIBRO")->SetAsDateTime(libro);
      t.FieldByName("FCP_VIENEDE")->SetAsInteger(viene);
    }
    t.Post();
    return t.FieldByName(f + "CODIGOUNICO")->AsInteger();
  }
  void Line(const char* table, const char* field, const char* documento, int32_t entry) {
    TNUXTORTable t;
    Open(t, table);
    t.Append();
    t.FieldByName(std::string(table) == "SPlanillaCobroDetalle" ? "FPC_DOCUMENTO" : "FDO_DOCUMENTO")
        ->SetAsString(documento);
    t.FieldByName(field)->SetAsInteger(entry);
    t.Post();
  }
  int32_t LineOf(const char* table, const char* doc_field, const char* field, const char* documento) {
    TNUXTORTable t;
    Open(t, table);
    for (t.First(); !t.Eof(); t.Next())
      if (t.FieldByName(doc_field)->AsString() == documento) return t.FieldByName(field)->AsInteger();
    // No line with that document; −1 differs from every identity the tests compare with.
    return -1;
  }
  // Number → document amount of the current entries.
  std::map<std::string, Currency> Entries(const char* name, const char* p) {
    TNUXTORTable t;
    Open(t, name);
    std::map<std::string, Currency> entries;
    for (t.First(); !t.Eof(); t.Next())
      entries[t.FieldByName(std::string(p) + "NUMERO")->AsString()] =
          t.FieldByName(std::string(p) + "MONTODOCUMENTO")->AsCurrency();
    return entries;
  }
  int Count(const std::string& name, const std::string& where = {}) {
    TNUXTORTable t;
    Open(t, name, where);
    int n = 0;
    for (t.First(); !t.Eof(); t.Next()) ++n;
    return n;
  }
  void Run(int row, const TCierreOptions& options, bool extended = true) {
    sistema().InitConexionesDatos(false);
    TCierreContext context;
    context.Options = options;
    context.NuevoInicio = kInicio;
    context.NoPeriodoExtendido = extended;
    context.DataFolder = data;
    context.HistoryFolder = history;
    // The closing copies a table to the history through this callback; the tests find the copy
    // there under HIST_ and the table's name.
    context.CopyToHistory = [this](const std::string& t) { CopyToHistory(data, t, history); };
    // The closing runs in single-user mode: every table opened exclusively.
    Settings()._MONOUSUARIOS = true;
    TCierreCuentas cuentas(sistema());
    cuentas.Row(row, context);
    // Set back at once, or the helpers that read the result would also run in single-user mode.
    Settings()._MONOUSUARIOS = false;
  }
  std::string data, history;
};

// Six entries go in and two come out. Dropped are the paid one, the one of 0.004, the negative one
// and the one of kind 0, each for a reason of its own.
TEST_F(CierreCuentasTest, ReceivablesKeepOpenEntriesWithTheirBalancesAndSheetLinesFollow) {
  const int32_t paid = Entry("FCC_", 1, "0", "R-PAID");
  const int32_t tiny = Entry("FCC_", 1, "0.004", "R-TINY");
  Entry("FCC_", 1, "-5.00", "R-NEG");
  Entry("FCC_", 0, "10.00", "R-KIND0");
  const int32_t open = Entry("FCC_", 2, "100.00", "R-OPEN");
  const int32_t half = Entry("FCC_", 1, "50.00", "R-HALF");
  // Old and new numbers overlap. If numbering starts at 1, R-OPEN goes from 5 to 1 and R-HALF from
  // 6 to 2, while the lines of R-PAID and R-TINY keep 1 and 2. The document text tells the lines
  // apart.
  Line("SPlanillaCobroDetalle", "FPC_DETALLEAUTO", "PL-OPEN", open);
  Line("SPlanillaCobroDetalle", "FPC_DETALLEAUTO", "PL-HALF", half);
  Line("SPlanillaCobroDetalle", "FPC_DETALLEAUTO", "PL-PAID", paid);
  Line("SPlanillaCobroDetalle", "FPC_DETALLEAUTO", "PL-TINY", tiny);
  TCierreOptions options;
  options.Check_EstadosCuentasxCobrar = true;
  options.CheckRetencionClientes = true;
  // Counted before the run, since the table is emptied by it; the copy in the history must hold as
  // many.
  const int withholdings = Count("SRetencioncliente");
  Run(3, options);

  const std::map<std::string, Currency> expected = {{"R-OPEN", Money("100.00")}, {"R-HALF", Money("50.00")}};
  EXPECT_EQ(Entries("Scuentasxcobrar", "FCC_"), expected);
  // The history takes all six entries, so the copy has to be made before any is dropped.
  EXPECT_EQ(Count("HIST_Scuentasxcobrar", history), 6);
  // The carried entries are numbered afresh in the order they were carried;
  // each line is moved once by the map, whatever the overlap with old
  // numbers; lines of entries not carried keep theirs.
  TNUXTORTable t;
  Open(t, "Scuentasxcobrar");
  std::map<std::string, int32_t> identity;
  for (t.First(); !t.Eof(); t.Next()) identity[t.FieldByName("FCC_NUMERO")->AsString()] = t.FieldByName("FCC_CODIGOUNICO")->AsInteger();
  EXPECT_EQ(LineOf("SPlanillaCobroDetalle", "FPC_DOCUMENTO", "FPC_DETALLEAUTO", "PL-OPEN"), identity["R-OPEN"]);
  EXPECT_EQ(LineOf("SPlanillaCobroDetalle", "FPC_DOCUMENTO", "FPC_DETALLEAUTO", "PL-HALF"), identity["R-HALF"]);
  EXPECT_EQ(LineOf("SPlanillaCobroDetalle", "FPC_DOCUMENTO", "FPC_DETALLEAUTO", "PL-PAID"), paid);
  EXPECT_EQ(LineOf("SPlanillaCobroDetalle", "FPC_DOCUMENTO", "FPC_DETALLEAUTO", "PL-TINY"), tiny);
  EXPECT_EQ(Count("SRetencioncliente"), 0);
  EXPECT_EQ(Count("HIST_SRetencioncliente", history), withholdings);
}

// For payables the book date decides as well as the balance. Kind 2 with 100.00 open is dropped
// unless it is booked in the new period, and a paid entry is kept if it is. The limit is the first
// day itself: kInicio counts, the day before does not.
TEST_F(CierreCuentasTest, PayablesKeepBookedEntriesAndTheDistributionOfACarriedPurchase) {
  Entry("FCP_", 2, "100.00", "P-K2-NOBOOK");
  Entry("FCP_", 2, "100.00", "P-K2-BOOK", kInicio);
  Entry("FCP_", 1, "0", "P-PAID-BOOK", kInicio, 7);
  Entry("FCP_", 1, "0", "P-PAID-OLD", kInicio - 1, 7);
  {
    TNUXTORTable adm;
    Open(adm, "SAdmCuentas");
    // Both rows have the same code and operation 0, so only the number links each to its purchase.
    for (const char* numero : {"P-PAID-BOOK", "P-PAID-OLD"}) {
      adm.Append();
      adm.FieldByName("FEP_OPERACIONAUTO")->SetAsInteger(0);
      adm.FieldByName("FEP_CODIGO")->SetAsString("C0001");
      adm.FieldByName("FEP_NUMERO")->SetAsString(numero);
      adm.FieldByName("FEP_DESCRIPCIONCOMPROBANTE")->SetAsString(std::string(40000, 'x'));
      adm.Post();
    }
  }
  TCierreOptions options;
  options.Check_EstadosCuentasxPagar = true;
  Run(2, options);

  // The paid entry is carried with its balance as its amount: zero, not the 150.00 it was entered
  // with.
  const std::map<std::string, Currency> expected = {{"P-K2-BOOK", Money("100.00")}, {"P-PAID-BOOK", Currency()}};
  EXPECT_EQ(Entries("Scuentasxpagar", "FCP_"), expected);
  TNUXTORTable adm;
  Open(adm, "SAdmCuentas");
  adm.First();
  ASSERT_FALSE(adm.Eof());
  EXPECT_EQ(adm.FieldByName("FEP_NUMERO")->AsString(), "P-PAID-BOOK");
  EXPECT_EQ(adm.FieldByName("FEP_DESCRIPCIONCOMPROBANTE")->AsString().size(), 40000u);  // whole
  adm.Next();
  EXPECT_TRUE(adm.Eof());
  // Both rows are in the history, the one dropped from the current table included.
  EXPECT_EQ(Count("HIST_SAdmCuentas", history), 2);
}

TEST_F(CierreCuentasTest, WithoutTheOptionOrAnExtendedPeriodTheStatementIsOnlyCopied) {
  Entry("FCC_", 1, "0", "R-PAID");
  Entry("FCC_", 1, "50.00", "R-HALF");
  TCierreOptions ticked;
  ticked.Check_EstadosCuentasxCobrar = true;
  // Entries are dropped only with both the tick and NoPeriodoExtendido set; each pair leaves one
  // of them out.
  for (auto [options, extended] : {std::pair{TCierreOptions{}, true}, std::pair{ticked, false}}) {
    Run(3, options, extended);
    EXPECT_EQ(Count("Scuentasxcobrar"), 2);
    // Still 2 after the second run: the copy replaces the one before it and does not add to it.
    EXPECT_EQ(Count("HIST_Scuentasxcobrar", history), 2);
  }
}

TEST(CierreCuentasRules, KindsAndBalances) {
  // kind, payables, by balance, by book date → carried
  struct Case { int kind; bool proveedores, saldo, libro, carried; };
  // Receivables look at the balance and ignore the book date: kind 1 with only the date is not
  // carried. Kinds 2 and 5 differ by side: as payables they need the book date, while as
  // receivables 2 goes by its balance and 5 is left out. Kinds 4 and 12 stay behind even with both
  // conditions met.
  const Case cases[] = {
      {0, false, true, false, false}, {4, true, true, true, false},   {9, false, true, false, false},
      {1, false, true, false, true},  {1, false, false, true, false}, {1, true, false, true, true},
      {8, true, false, true, true},   {3, false, true, false, true},  {11, true, true, false, true},
      {2, false, true, false, true},  {2, true, true, false, false},  {2, true, false, true, true},
      {5, false, true, false, false}, {5, true, false, true, true},   {12, true, true, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TCierreCuentas::OkTransaccionCuenta(c.proveedores, c.kind, c.saldo, c.libro), c.carried) << c.kind;
  // Either balance, the local one or the one in foreign currency, is enough to keep an entry open.
  // 0.004 is not zero but counts as paid, 0.01 counts as open, and two negative balances do not.
  EXPECT_FALSE(TCierreCuentas::CheckSaldo(Money("0.004"), Currency()));
  EXPECT_TRUE(TCierreCuentas::CheckSaldo(Money("0.01"), Currency()));
  EXPECT_TRUE(TCierreCuentas::CheckSaldo(Currency(), Money("0.01")));
  EXPECT_FALSE(TCierreCuentas::CheckSaldo(Money("-5.00"), Money("-1.00")));
}

}  // namespace
