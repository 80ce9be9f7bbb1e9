// Stored bank transactions reprinted: the header and account lines a deposit
// and a cheque hand the print engine, the amount in words over two fields,
// which rows a run prints, the range it walks and what a change of bank or
// type empties.
#include <gtest/gtest.h>

#include <memory>

#include "core/data/data_modules.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/bank_reprint.h"
#include "tests/core/installed_company.h"

namespace {

using nuxtor::Curr;

// Builds a visible line. `transaccion` 0 makes it an account line and 1 a deposit's sum, whose
// total is picked by `operacion`.
TLineaCuentaBanco LineaBanco(int32_t transaccion, int32_t operacion, const char* monto, const char* code = "1.1.01") {
  TLineaCuentaBanco l;
  l.TipoTransaccion = transaccion;
  l.TipoOperacion = operacion;
  l.Monto = Curr(monto);
  l.CodeCuenta = code;
  return l;
}

// Stands in for the concept lookup; the prefix shows that a description came through this callback
// and was asked with the line's own code.
std::string DescripcionBanco(const std::string& code) { return "Cuenta " + code; }

TEST(BankReprintTest, ADepositSumsItsLinesByOperationTypeAndHasNoWords) {
  TTransaccionBanco t;
  t.Tipo = kBancoDepositos;
  t.Banco = "BANCO1";
  t.Documento = "D-0001";
  t.Fecha = EncodeDate(2025, 3, 14);
  t.Monto = Curr("100");
  // The empty line in the middle is dropped, so the second text lands in comment 1 and not in
  // comment 2.
  t.Memo = "Depósito del día\r\n\r\nsegunda línea";
  t.NroComprobante = "C-77";
  t.FactorOriginal = Curr("1");
  // Four sums, one per operation type, and a single account line with another code, so the two
  // kinds can be told apart in the result.
  std::vector<TLineaCuentaBanco> lineas = {LineaBanco(1, 0, "10"), LineaBanco(1, 1, "20"), LineaBanco(1, 2, "30"),
                                           LineaBanco(1, 3, "40"), LineaBanco(0, 0, "100", "1.1.02")};
  // If hidden lines were counted, the first total would be 15 and not 10.
  TLineaCuentaBanco oculta = LineaBanco(1, 0, "5");
  oculta.Visible = false;
  lineas.push_back(oculta);
  RegEncOperacion h;
  std::vector<TKelvoRegCuentas> cuentas;
  FillRegistroImpresion(t, lineas, DescripcionBanco, h, cuentas);
  EXPECT_EQ(h.Total_DescuentoCuadre, Curr("10"));
  EXPECT_EQ(h.Total_Neto, Curr("20"));
  EXPECT_EQ(h.Total_SaldoOperacion, Curr("30"));
  EXPECT_EQ(h.Total_OtrosCostos, Curr("40"));
  EXPECT_EQ(h.TotalCosto, Curr("100"));
  // No release date was given; for this deposit the due date is the transaction's own date.
  EXPECT_EQ(h.TotalF_Vencimiento, t.Fecha);
  EXPECT_EQ(h.NumeroDocumento.str(), "D-0001");
  EXPECT_EQ(h.Responsable, "BANCO1");
  EXPECT_TRUE(h.Total_Autorizado.empty()) << "no amount in words";
  EXPECT_TRUE(h.Total_TelefonoContacto.empty());
  EXPECT_EQ(h.Total_DetalleComentario[0].str(), "Depósito del día");
  EXPECT_EQ(h.Total_DetalleComentario[1].str(), "segunda línea");
  EXPECT_EQ(h.Total_OrdenCompra.str(), "C-77");
  ASSERT_EQ(cuentas.size(), 1u) << "the sums are no account lines";
  EXPECT_EQ(cuentas[0].Descr.str(), "Cuenta 1.1.02");
  // Only the account line counts as a debit. With the four sums added in, this would be 200.
  EXPECT_EQ(h.Total_Dcto1Moneda, Curr("100"));
}

TEST(BankReprintTest, AChequeSplitsItsWordsAndSumsDebitsAndCredits) {
  TTransaccionBanco t;
  t.Tipo = kBancoCheques;
  t.Documento = "00012345";
  t.Fecha = EncodeDate(2025, 3, 14);
  // Ten days after the transaction's date, which is the number expected in Total_DiasVcto.
  t.FechaLiberacion = EncodeDate(2025, 3, 24);
  // Differs from the 100 of the lines, so the checks show which totals follow the transaction and
  // which follow its lines.
  t.Monto = Curr("1234567.89");
  t.Beneficiario = "Juan Pérez";
  t.CodeBeneficiario = "B001";
  TLineaCuentaBanco debito = LineaBanco(0, 0, "100", "6.1.01");
  debito.DescripcionComprobante = "Pago de servicios";
  const std::vector<TLineaCuentaBanco> lineas = {debito, LineaBanco(0, 0, "-100", "1.1.02")};
  RegEncOperacion h;
  std::vector<TKelvoRegCuentas> cuentas;
  FillRegistroImpresion(t, lineas, DescripcionBanco, h, cuentas);
  // The cut falls between words: 60 characters and the space go here, and the other 18 go to the
  // second field.
  EXPECT_EQ(h.Total_Autorizado, "UN MILLON DOSCIENTOS TREINTA Y CUATRO MIL QUINIENTOS SESENTA ");
  EXPECT_EQ(h.Total_TelefonoContacto, "Y SIETE CON 89/100");
  // Taken from the transaction's amount, not from its lines.
  EXPECT_EQ(h.TotalCosto, Curr("1234567.89"));
  EXPECT_EQ(h.Total_Imp1Moneda, Curr("1234567.89"));
  EXPECT_EQ(h.Total_DiasVcto, 10);
  EXPECT_EQ(h.Dep_SourceName, "Juan Pérez");
  EXPECT_EQ(h.AutorizadoPor, "B001");
  EXPECT_EQ(h.Total_Dcto1Moneda, Curr("100"));
  EXPECT_EQ(h.Total_Dcto2Moneda, Curr("100"));
  ASSERT_EQ(cuentas.size(), 2u);
  EXPECT_EQ(cuentas[0].SigNo, 1);
  // The line's own voucher text, kept apart from the description the callback gives for the code.
  EXPECT_EQ(cuentas[0].DescrContab[0].str(), "Pago de servicios");
  EXPECT_EQ(cuentas[1].SigNo, -1);
  // The sign moves into SigNo and the amount is stored positive: -100 becomes -1 and 100.
  EXPECT_EQ(cuentas[1].Monto, Curr("100"));
  EXPECT_EQ(cuentas[1].Code, "1.1.02");

  // Words of at most 60 characters stay in one field.
  RegEncOperacion corto;
  // Called directly, without a transaction; the result is 15 characters long, so the second field
  // stays empty.
  AlignMontoLetras(Curr("100"), corto);
  EXPECT_EQ(corto.Total_Autorizado, "CIEN CON 00/100");
  EXPECT_TRUE(corto.Total_TelefonoContacto.empty());
}

// Checks the row filter without any table. The row starts with an empty status, which
// "Conciliadas" refuses and "Transito" would take; with "X" it is the other way round.
TEST(BankReprintTest, WhichRowsARunPrints) {
  TFiltrosBanco f;
  f.Banco = "BANCO1";
  f.Tipo = kBancoCheques;
  TTransaccionBanco t;
  t.Banco = "BANCO1";
  t.Documento = "0005";
  t.Fecha = EncodeDate(2025, 3, 14);
  EXPECT_TRUE(OkOperacionBanco(t, f)) << "nothing else filled: every row of the type";
  f.Status = TStatusBanco::Conciliadas;
  EXPECT_FALSE(OkOperacionBanco(t, f));
  t.Status = "X";
  EXPECT_TRUE(OkOperacionBanco(t, f)) << "\"Conciliadas\" takes only \"X\"";
  f.Status = TStatusBanco::Transito;
  EXPECT_FALSE(OkOperacionBanco(t, f));
  // Back to all statuses, or the "X" row would fail every case below for its status alone.
  f.Status = TStatusBanco::Todas;
  // `set` changes a filter that already accepts the row, and `what` names the case when it fails.
  struct Case {
    const char* what;
    std::function<void(TFiltrosBanco&)> set;
    bool passes;
  };
  // Each refused case changes only what its name says, so nothing else can cause the refusal. A
  // limit left unset is open: a lone Hasta of "0004" refuses "0005", while a lone FechaDesde equal
  // to the row's date accepts it, as limits are inclusive.
  const Case cases[] = {
      {"another type", [](TFiltrosBanco& x) { x.Tipo = kBancoDepositos; }, false},
      {"another bank", [](TFiltrosBanco& x) { x.Banco = "BANCO2"; }, false},
      {"within the numbers", [](TFiltrosBanco& x) { x.Desde = "0001", x.Hasta = "0009"; }, true},
      {"after them", [](TFiltrosBanco& x) { x.Desde = "0006", x.Hasta = "0009"; }, false},
      {"before them", [](TFiltrosBanco& x) { x.Hasta = "0004"; }, false},
      {"on the first date", [](TFiltrosBanco& x) { x.FechaDesde = EncodeDate(2025, 3, 14); }, true},
      {"before the dates", [](TFiltrosBanco& x) { x.FechaDesde = EncodeDate(2025, 3, 15); }, false},
      {"after the dates", [](TFiltrosBanco& x) { x.FechaHasta = EncodeDate(2025, 3, 13); }, false},
      {"another user", [](TFiltrosBanco& x) { x.PorUsuario = true, x.Usuario = 2; }, false},
  };
  for (const Case& c : cases) {
    // A fresh copy each time, so the changes of one case don't add to the next.
    TFiltrosBanco x = f;
    c.set(x);
    EXPECT_EQ(OkOperacionBanco(t, x), c.passes) << c.what;
  }
}

TEST(BankReprintTest, TheRangeAndWhatAChangeEmpties) {
  TFiltrosBanco f;
  // An empty string means a bank is chosen; otherwise the result is the text to show.
  EXPECT_EQ(BancoNoSeleccionado(f), "Seleccione un banco primero.");
  f.CambioDeBanco("BANCO1");
  EXPECT_EQ(BancoNoSeleccionado(f), "");
  // A bank alone sets no range; it takes dates, numbers or a payee.
  EXPECT_FALSE(RangoBancos(f).Rango);
  f.FechaDesde = EncodeDate(2025, 3, 1);
  f.FechaHasta = EncodeDate(2025, 3, 31);
  TRangoBancos r = RangoBancos(f);
  EXPECT_TRUE(r.Rango);
  EXPECT_EQ(r.Index, "FTB_KEYLOTE") << "the bank's transactions of the type; the row check keeps the dates";
  ASSERT_EQ(r.Desde.size(), 2u);
  // The dates stay set, yet the index changes: document numbers take precedence over dates when
  // the range is chosen.
  f.Desde = f.Hasta = "0005";
  f.KeyDesde = f.KeyHasta = "17";
  r = RangoBancos(f);
  EXPECT_EQ(r.Index, "FTB_KEYORDEN");
  // The range is built from KeyDesde, not from the document number "0005" the user sees, and the
  // text "17" becomes an integer key.
  EXPECT_EQ(r.Desde[1].AsInteger(), 17);
  // A payee in turn takes precedence over the numbers, which are still filled here.
  f.Beneficiario = "B001";
  EXPECT_EQ(RangoBancos(f).Index, "FTB_KEYREPORT");

  f.CambioDeBanco("BANCO2");
  EXPECT_TRUE(f.Desde.empty() && f.Hasta.empty() && f.KeyDesde.empty() && f.KeyHasta.empty());
  EXPECT_EQ(f.Beneficiario, "B001") << "a new bank keeps the payee";
  // Filled again because the change of bank has just emptied them; otherwise the next check would
  // prove nothing.
  f.Desde = f.Hasta = "0005";
  // Unlike a change of bank, a change of type also empties the payee.
  f.CambioDeTipo(kBancoNotasDebito);
  EXPECT_TRUE(f.Desde.empty() && f.Hasta.empty() && f.Beneficiario.empty());
}

}  // namespace

namespace {

// The readers over an installed company: a transaction's row and only its
// account lines, the index and range of the lines table given back.
class BankReprintTablesTest : public InstalledCompanyTest {
 protected:
  // Only the connections are prepared; each test opens the tables it needs through Open.
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    modules->SistemaFiles.InitConexionesDatos(false);
  }
  // Opens one of the company's tables and keeps it until TearDown. The caller gets a reference,
  // which stays valid when later calls grow the vector because the vector holds pointers, not
  // tables.
  nuxtor::TNUXTORTable& Open(const std::string& name) {
    tables_.push_back(std::make_unique<nuxtor::TNUXTORTable>());
    const TKelvoSettings& s = Settings();
    modules->SistemaFiles.Openfiles(*tables_.back(), name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules->SistemaFiles.qzDataBaseI, true);
    return *tables_.back();
  }
  // The tables must be closed and destroyed while the modules that own their connection still
  // exist.
  void TearDown() override {
    for (auto& t : tables_) t->Close();
    tables_.clear();
    InstalledCompanyTest::TearDown();
  }
  static void Line(nuxtor::TNUXTORTable& t, int32_t transaction, int32_t kind, const char* amount, bool visible) {
    t.Append();
    t.FieldByName("FE_OPERACIONAUTOINC")->SetAsInteger(transaction);
    t.FieldByName("FE_TIPOTRANSACCION")->SetAsInteger(kind);
    // The code carries the transaction's number, so a line of another transaction would be
    // recognised by it.
    t.FieldByName("FE_CODECUENTA")->SetAsString("1.1.0" + std::to_string(transaction));
    t.FieldByName("FE_MONTO")->SetAsCurrency(Curr(amount));
    t.FieldByName("FE_VISIBLE")->SetAsBoolean(visible);
    t.FieldByName("FE_DESCRIPCIONCOMPROBANTE")->SetAsString("Comprobante");
    t.Post();
  }
  std::vector<std::unique_ptr<nuxtor::TNUXTORTable>> tables_;
};

TEST_F(BankReprintTablesTest, ATransactionAndOnlyItsAccountLines) {
  nuxtor::TNUXTORTable& bank = Open("Stransbanco");
  bank.Append();
  bank.FieldByName("FTB_BANCO")->SetAsString("BANCO1");
  bank.FieldByName("FTB_TIPO")->SetAsInteger(kBancoCheques);
  bank.FieldByName("FTB_DOCUMENTO")->SetAsString("00012345");
  bank.FieldByName("FTB_STATUS")->SetAsString("X");
  bank.FieldByName("FTB_MONTO")->SetAsCurrency(Curr("250.50"));
  bank.FieldByName("FTB_FECHA")->SetAsDateTime(EncodeDate(2025, 3, 14));
  bank.FieldByName("FTB_MEMODETALLE")->SetAsString("Pago de alquiler");
  bank.Post();
  // Leer takes the row under the cursor, so the cursor is placed on it explicitly.
  bank.First();
  TTransaccionBanco t;
  t.Leer(bank);
  EXPECT_EQ(t.Banco, "BANCO1");
  EXPECT_EQ(t.Documento, "00012345");
  EXPECT_EQ(t.Monto, Curr("250.50"));
  EXPECT_EQ(t.Status, "X");
  EXPECT_EQ(t.Fecha, EncodeDate(2025, 3, 14));

  nuxtor::TNUXTORTable& lines = Open("STransCuentas");
  // AutoInc was filled by Leer and is the link between the transaction and its lines.
  Line(lines, t.AutoInc, 0, "250.50", true);
  Line(lines, t.AutoInc + 1, 0, "99", true);  // another transaction's
  Line(lines, t.AutoInc, 0, "-250.50", true);
  Line(lines, t.AutoInc, 0, "7", false);
  // Set to a named index beforehand, so the check below can tell a restored index from one that
  // was merely cleared.
  lines.SetIndexName("FE_KEYREPORT");
  const auto read = LeerCuentasBanco(lines, t.AutoInc);
  // The reader selects by transaction only: the hidden line is among the three and is left out
  // later, when the print record is filled.
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(lines.IndexName(), "FE_KEYREPORT") << "the index given back";
  RegEncOperacion h;
  std::vector<TKelvoRegCuentas> cuentas;
  // No description callback is given; the lines are still filled, with their voucher text coming
  // from the table.
  FillRegistroImpresion(t, read, {}, h, cuentas);
  ASSERT_EQ(cuentas.size(), 2u) << "the hidden line is left out";
  EXPECT_EQ(cuentas[0].DescrContab[0].str(), "Comprobante");
  // The hidden 7 is not in the sum, and the credit of -250.50 is counted apart, in the next total.
  EXPECT_EQ(h.Total_Dcto1Moneda, Curr("250.50"));
  EXPECT_EQ(h.Total_Dcto2Moneda, Curr("250.50"));
  EXPECT_EQ(h.Total_Autorizado, "DOSCIENTOS CINCUENTA CON 50/100");
  EXPECT_EQ(h.Total_DetalleComentario[0].str(), "Pago de alquiler");
}

}  // namespace
