// End to end with the posting engine: a credit invoice posted through
// PostingRun, then annulled; every table the posting touched is read back
// and compared with its state before the posting, apart from what an
// annulment keeps on purpose.
#include <gtest/gtest.h>

#include <cmath>

#include "core/statistics_record.h"
#include "tests/closing/anulacion_fixture.h"
#include "tests/documents_posting/advance_documents.h"

namespace {

using nuxtor::Variant;

// Each test posts one kind of document through the posting engine, annuls it by number and
// compares the tables with their contents before the posting. Contents are held as text rows by
// table name, and the running statistics as rounded numbers by master. In between, the posted
// state must differ from the first one, or the final equality would prove nothing. Posting and
// annulment do not overlap: where a test holds the posting object, it releases it before the
// annulment starts.
class AnulacionPostingTest : public AnulacionTest {
 protected:
  // The running statistics row (slots 0 to 17) of every master, by
  // type and code: what posting adds and annulment takes out.
  std::map<std::string, std::vector<double>> RunningRows() {
    nuxtor::TNUXTORTable fixed;
    // Opened anew for each call, so the rows are read as the last posting or annulment left them.
    modules->SistemaFiles.Openfiles(fixed, "SFixed" + Settings().EXTDATOS, DataFolder(),
                                    &modules->SistemaFiles.qzDataBaseI, true);
    std::map<std::string, std::vector<double>> rows;
    for (fixed.First(); !fixed.Eof(); fixed.Next()) {
      const nuxtor::TField* blob = fixed.FieldByName("FX_ESTADISTICA");
      // A master without statistics has a null field; it is decoded from an empty vector, so it
      // still gets its 18 values and can be compared.
      const std::vector<uint8_t> bytes = blob->IsNull() ? std::vector<uint8_t>() : blob->AsBytes();
      // The view only borrows the bytes, which is why they are kept in a named vector that
      // outlives the call.
      const TStatisticsRecord record =
          TStatisticsRecord::FromBlob(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      std::vector<double> values;
      // Adding an amount and taking it out again may leave a tiny remainder in a double: 0.1 + 0.2
      // − 0.2 is not exactly 0.1. Four decimals remove it. A small negative remainder would round
      // to minus zero, which adding 0.0 turns into plain zero.
      for (int k = 0; k < 18; ++k) values.push_back(std::round(record.Get(0, 16, k) * 10000) / 10000 + 0.0);
      // The key joins type and code, as in 9/C0001 or B/P0001 below, since a code alone may occur
      // under more than one type.
      rows[fixed.FieldByName("FX_TIPO")->AsString() + "/" + fixed.FieldByName("FX_CODIGO")->AsString()] = values;
    }
    fixed.Close();
    return rows;
  }
};

TEST_F(AnulacionPostingTest, PostedCreditInvoiceAnnulledLeavesTheTablesAsBeforeThePosting) {
  // The header table is missing on purpose, because its row stays after an annulment. The
  // statistics are compared separately, rounded, through RunningRows.
  const std::vector<std::string> names = {"SDetalleVenta", "Scuentasxcobrar", "SRetencioncliente", "SinvDep",
                                          "Sseriales", "Scargosfijos", "SClientesDetalle"};
  std::map<std::string, std::vector<std::string>> before;
  for (const std::string& name : names) before[name] = TableRows(*modules, name);
  const auto statistics_before = RunningRows();

  PostCreditInvoice();
  std::map<std::string, std::vector<std::string>> posted;
  for (const std::string& name : names) posted[name] = TableRows(*modules, name);
  // ASSERT, because without a change by the posting the rest of the test has no meaning.
  ASSERT_NE(posted, before);  // the posting wrote stock, lines and the receivable
  // The check before is satisfied by a difference in a single table; this one requires that stock
  // moved.
  EXPECT_NE(posted["SinvDep"], before["SinvDep"]);
  const auto statistics_posted = RunningRows();
  // The posting has to reach both the customer's and the product's statistics, or their return to
  // the old values would go untested.
  EXPECT_NE(statistics_posted.at("9/C0001"), statistics_before.at("9/C0001"));
  EXPECT_NE(statistics_posted.at("B/P0001"), statistics_before.at("B/P0001"));

  {
    // The run starts on the sales side, so no SetLado is needed here. The braces end it before the
    // tables are read back.
    TAnulacionRun run(*modules);
    // Here the number identifies the document and the row is 0, since the posting engine chose the
    // row.
    ASSERT_TRUE(run.CheckDocumento("00000125", 0));
    const TAnulacionResultado result = run.AnularTransaccion("Anulada en la prueba");
    ASSERT_EQ(result.Mensaje, "Proceso concluido con éxito.");
  }
  std::map<std::string, std::vector<std::string>> after;
  for (const std::string& name : names) after[name] = TableRows(*modules, name);
  EXPECT_EQ(after, before) << kelvo_test::DescribeDifference(after, before);
  // The statistics the posting added are taken out again, master by master.
  const auto statistics_after = RunningRows();
  // Goes through the masters that existed before the posting. One that has vanished makes at()
  // throw; one that was added since is not looked at.
  for (const auto& [master, values] : statistics_before) {
    const std::vector<double>& now = statistics_after.at(master);
    for (std::size_t k = 0; k < values.size(); ++k) EXPECT_DOUBLE_EQ(now[k], values[k]) << master << " slot " << k;
  }
  // The header stays, marked.
  header.Refresh();
  header.SetIndexName("FTI_KEYDOCUMENTO");
  // The header is looked up by type and number, as its row number is not known to this test.
  ASSERT_TRUE(header.FindKey({Variant(_Ventas), Variant(1), Variant("00000125")}));
  EXPECT_EQ(header.FieldByName("FTI_PERSONACONTACTO")->AsString(), kContactoAnulado);
}

}  // namespace

namespace {

// A credit purchase posted through the posting engine, then annulled: the
// stock, lines and payable as before; the average cost the purchase moved
// is taken back.
TEST_F(AnulacionPostingTest, PostedCreditPurchaseAnnulledLeavesTheTablesAsBeforeThePosting) {
  const std::vector<std::string> names = {"SDetalleCompra", "Scuentasxpagar", "SRetencionProveedor", "SinvDep",
                                          "Sseriales"};
  std::map<std::string, std::vector<std::string>> before;
  for (const std::string& name : names) before[name] = TableRows(*modules, name);
  const auto statistics_before = RunningRows();
  // Declared before the posting that receives it, so it is destroyed after it.
  PaymentSession session;
  auto posting = PurchaseOfPR001(*modules, session, nullptr);
  for (TDocumentEntry& entry : posting->ListUpdate) {
    // The list may hold entries without an item, as the closing one in the sales return test, and
    // these have nothing to set.
    if (!entry.Item) continue;
    // Has the line move one unit of warehouse stock, so that the annulment has stock to take back.
    entry.Item->UsaDepositos = true;
    entry.Item->CantDescarga = Curr("1");
  }
  // Comes after the changes to the entries and before Run, so that the switches are derived from
  // the final list.
  posting->DeriveSwitches();
  posting->Run();
  ASSERT_TRUE(posting->OkUpdate);
  // The posting ends here, so the annulment does not work beside an object that may still hold
  // tables.
  posting.reset();
  std::map<std::string, std::vector<std::string>> posted;
  for (const std::string& name : names) posted[name] = TableRows(*modules, name);
  ASSERT_NE(posted, before);
  {
    TAnulacionRun run(*modules);
    // Side 2 is the purchases. It has to be set before the check, which looks for the number on
    // the chosen side.
    run.SetLado(2);
    ASSERT_TRUE(run.CheckDocumento("C-1", 0));
    ASSERT_EQ(run.AnularTransaccion("Compra duplicada").Mensaje, "Proceso concluido con éxito.");
  }
  std::map<std::string, std::vector<std::string>> after;
  for (const std::string& name : names) after[name] = TableRows(*modules, name);
  EXPECT_EQ(after, before) << kelvo_test::DescribeDifference(after, before);
  const auto statistics_after = RunningRows();
  // The purchase has to leave no trace in the statistics of the masters either, slot by slot.
  for (const auto& [master, values] : statistics_before) {
    const std::vector<double>& now = statistics_after.at(master);
    for (std::size_t k = 0; k < values.size(); ++k) EXPECT_DOUBLE_EQ(now[k], values[k]) << master << " slot " << k;
  }
}

}  // namespace

namespace {

// A sales return with its credit note posted through the posting engine,
// then annulled: stock, lines and the note as before.
TEST_F(AnulacionPostingTest, PostedSalesReturnAnnulledLeavesTheTablesAsBeforeThePosting) {
  const std::vector<std::string> names = {"SDetalleVenta", "Scuentasxcobrar", "SinvDep"};
  std::map<std::string, std::vector<std::string>> before;
  for (const std::string& name : names) before[name] = TableRows(*modules, name);
  const auto statistics_before = RunningRows();
  auto posting = std::make_unique<TReceivableRun>(*modules);
  // The operation type is given twice, to the run and to the header below, and the two have to
  // agree.
  posting->TipoOperacion = _DevVentas;
  posting->ElaborarNotaCredito = true;
  posting->AumentaCorrelativo = true;
  RegEncOperacion& h = posting->EncabezadoOperacion;
  h.Tipo_Documento = _DevVentas;
  h.NameDocumento = "NO_DEVOLUCION";
  h.StatusOp = StatusProcesada;
  h.Dep_Source = 1;
  h.Responsable = "C0001";
  h.Total_FactorCambio = Curr("1");
  // A fixed date, so the result does not depend on the day the test is run.
  TryEncodeDate(2026, 3, 15, h.TotalF_Emision);
  // The amounts belong together: 16 percent of 50 is 8, and 50 + 8 = 58 is both the net total and
  // the open balance.
  h.Total_Bruto = h.Total_BaseImponible = Curr("50");
  h.Total_Imp1Porcent = Curr("16");
  h.Total_Imp1Moneda = Curr("8");
  h.Total_Neto = Curr("58");
  // Not refunded: without a payment session nothing is paid back.
  h.Total_SaldoOperacion = Curr("58");
  auto item = std::make_shared<RegItemsProducto>();
  item->Code = item->RealCode = "P0001";
  item->Cantidad = Curr("1");
  item->CantDescarga = Curr("1");
  item->UsaDepositos = true;
  // The same warehouse as the header's Dep_Source.
  item->DepositoUpdateS = 1;
  // The list ends with an entry that has an empty code and no item.
  posting->ListUpdate = {{"P0001", item}, {"", nullptr}};
  posting->DeriveSwitches();
  posting->Run();
  ASSERT_TRUE(posting->OkUpdate);
  // The test sets no number, so it is read after the posting has given one, and copied before
  // reset destroys the header that holds it.
  const std::string number = posting->EncabezadoOperacion.NumeroDocumento.str();
  posting.reset();
  std::map<std::string, std::vector<std::string>> posted;
  for (const std::string& name : names) posted[name] = TableRows(*modules, name);
  ASSERT_NE(posted, before);
  {
    TAnulacionRun run(*modules);
    run.SetLado(1);
    // The number is not known beforehand, so it is added to the failure message.
    ASSERT_TRUE(run.CheckDocumento(number, 0)) << number;
    ASSERT_EQ(run.AnularTransaccion("Devolución errada").Mensaje, "Proceso concluido con éxito.");
  }
  std::map<std::string, std::vector<std::string>> after;
  for (const std::string& name : names) after[name] = TableRows(*modules, name);
  EXPECT_EQ(after, before) << kelvo_test::DescribeDifference(after, before);
  const auto statistics_after = RunningRows();
  for (const auto& [master, values] : statistics_before) {
    const std::vector<double>& now = statistics_after.at(master);
    for (std::size_t k = 0; k < values.size(); ++k) EXPECT_DOUBLE_EQ(now[k], values[k]) << master << " slot " << k;
  }
}

}  // namespace

namespace {

// A purchase return posted through the posting engine, then annulled.
TEST_F(AnulacionPostingTest, PostedPurchaseReturnAnnulledLeavesTheTablesAsBeforeThePosting) {
  const std::vector<std::string> names = {"SDetalleCompra", "Scuentasxpagar", "SinvDep"};
  std::map<std::string, std::vector<std::string>> before;
  for (const std::string& name : names) before[name] = TableRows(*modules, name);
  const auto statistics_before = RunningRows();
  PaymentSession session;
  // The same builder as for a purchase; type and number are then changed to make it a return,
  // before the switches are derived.
  auto posting = PurchaseOfPR001(*modules, session, nullptr, "2");
  posting->TipoOperacion = _DevCompras;
  // The header's type has to follow the run's, or the two would describe different operations.
  posting->EncabezadoOperacion.Tipo_Documento = _DevCompras;
  posting->EncabezadoOperacion.NumeroDocumento = "DC-1";
  // The number is held in two header fields and both are replaced, so the purchase's own number
  // does not remain in one of them.
  posting->EncabezadoOperacion.Total_NumeroDocumento = "DC-1";
  for (TDocumentEntry& entry : posting->ListUpdate) {
    if (!entry.Item) continue;
    entry.Item->UsaDepositos = true;
    entry.Item->CantDescarga = Curr("1");
  }
  posting->DeriveSwitches();
  posting->Run();
  ASSERT_TRUE(posting->OkUpdate);
  posting.reset();
  std::map<std::string, std::vector<std::string>> posted;
  for (const std::string& name : names) posted[name] = TableRows(*modules, name);
  // Stock is checked by itself because it is what shows that the return moved goods; a new line or
  // payable alone would not.
  ASSERT_NE(posted["SinvDep"], before["SinvDep"]);
  {
    TAnulacionRun run(*modules);
    // Side 3 is the purchase returns; DC-1 is looked up there.
    run.SetLado(3);
    ASSERT_TRUE(run.CheckDocumento("DC-1", 0));
    ASSERT_EQ(run.AnularTransaccion("Devolución errada").Mensaje, "Proceso concluido con éxito.");
  }
  std::map<std::string, std::vector<std::string>> after;
  for (const std::string& name : names) after[name] = TableRows(*modules, name);
  EXPECT_EQ(after, before) << kelvo_test::DescribeDifference(after, before);
  const auto statistics_after = RunningRows();
  // Same rule as in the other tests: a return lowers or raises the running values, and its
  // annulment has to bring them back exactly, to four decimals.
  for (const auto& [master, values] : statistics_before) {
    const std::vector<double>& now = statistics_after.at(master);
    for (std::size_t k = 0; k < values.size(); ++k) EXPECT_DOUBLE_EQ(now[k], values[k]) << master << " slot " << k;
  }
}

}  // namespace
