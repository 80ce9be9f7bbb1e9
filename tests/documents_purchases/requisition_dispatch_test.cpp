// Requisitions dispatched from stock: the summary per product and its stock
// check, the header checks in their order, a transfer and a discharge read
// back from the tables, and the run that is all or nothing.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "documents/posting/posting_run.h"
#include "documents/purchases/requisition_dispatch.h"
#include "tests/documents_purchases/requisition_fixture.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

class RequisitionDispatchTest : public RequisitionProcessingTest {
 protected:
  std::vector<TDocumentoPendiente> Marked(RequisitionProcessing& p) {
    auto documents = p.LoadOperacionesTransito();
    for (auto& d : documents) d.Marcado = true;
    return documents;
  }
  static TDatosDespacho Transfer() {
    TDatosDespacho d;
    d.Tipo = 1;
    d.FEmision = 46000;
    d.Responsable = "Almacén", d.Autorizado = "Gerencia", d.Proposito = "Reposición";
    d.Origen = 1, d.Destino = 2;
    d.OrigenNombre = "Principal", d.DestinoNombre = "Tienda";
    return d;
  }
  Currency Stock(const char* product, int32_t warehouse) {
    RequisitionProcessing p(*modules, 32);
    p.Deposito = warehouse;
    return p.GetDisponible(product, "");
  }
  Currency Pending(int32_t key) {
    Currency total;
    TNUXTORTable& t = modules->DataModuleTrans.FTI_ITEMINV;
    for (t.First(); !t.Eof(); t.Next())
      if (t.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger() == key)
        total += t.FieldByName("FDI_CANTIDADPENDIENTE")->AsCurrency();
    return total;
  }
  int32_t Status(int32_t key) {
    TNUXTORTable& h = modules->DataModuleTrans.FTI_OPERACIONINV;
    return h.FindKey({Variant(key)}) ? h.FieldByName("FTI_STATUS")->AsInteger() : -1;
  }
};

TEST_F(RequisitionDispatchTest, TheSummaryMergesProductsAndChecksTheirStock) {
  AddPending(30, "R-1", {{"P0001", 70, 70}, {"P0004", 1, 1}});
  AddPending(30, "R-2", {{"P0001", 60, 60}});
  RequisitionProcessing p(*modules, 32);
  p.Deposito = 1;
  RequisitionDispatch dispatch(*modules, p);
  auto documents = Marked(p);
  const auto summary = dispatch.ActiveResumenXProductos(documents);
  ASSERT_EQ(summary.size(), 2u);
  EXPECT_EQ(summary[0].Numero, "P0001");
  EXPECT_EQ(summary[0].NDiasEntrega, 2);  // "Transacciones"
  EXPECT_EQ(summary[0].Cantidad, Curr("130"));
  EXPECT_EQ(summary[0].Disponible, Curr("120"));
  TDatosDespacho data = Transfer();
  EXPECT_EQ(dispatch.DatosCompletosTraslado(data, documents),
            "Transacciones con items sin existencia no pueden efectuarse.");
  data.AllowSinExistencia = true;
  EXPECT_EQ(dispatch.DatosCompletosTraslado(data, documents), "");
  documents[1].Marcado = false;  // 70 of 120: passes
  data.AllowSinExistencia = false;
  EXPECT_EQ(dispatch.DatosCompletosTraslado(data, documents), "");
}

TEST_F(RequisitionDispatchTest, HeaderChecksInTheirOrder) {
  RequisitionProcessing p(*modules, 32);
  RequisitionDispatch dispatch(*modules, p);
  const std::pair<std::function<void(TDatosDespacho&)>, const char*> cases[] = {
      {[](TDatosDespacho& d) { d.FEmision = 0; }, "Indique fecha de emisión para la transacción."},
      {[](TDatosDespacho& d) { d.FechaFinPeriodo = d.FEmision - 1; }, "fecha fuera de período."},
      {[](TDatosDespacho& d) { d.Responsable.clear(); }, "Indique responsable para la transacción."},
      {[](TDatosDespacho& d) { d.Autorizado.clear(); }, "Indique autorizado por para la transacción."},
      {[](TDatosDespacho& d) { d.Proposito.clear(); }, "Indique propósito para la transacción."},
      {[](TDatosDespacho& d) { d.Destino = d.Origen; }, "Cambie el valor para el Depositos  destino : "},
      {[](TDatosDespacho& d) { d.CentroVisible = d.ObligarCentro = true; }, "Debe indicar el centro de costo"},
      {[](TDatosDespacho& d) { d.Tipo = 3, d.Destino = d.Origen; }, ""},  // a discharge has no destination
  };
  for (const auto& [change, message] : cases) {
    TDatosDespacho d = Transfer();
    change(d);
    EXPECT_EQ(dispatch.DatosCompletosTraslado(d, {}), message);
  }
  TDatosDespacho d = Transfer();
  d.Tipo = 3;
  d.TipoDescargo = 1;
  EXPECT_EQ(dispatch.LoadEncabezadoInventario(d).Total_Autorizado, "1");  // "Autoconsumo"
  EXPECT_EQ(dispatch.LoadEncabezadoInventario(Transfer()).Total_Autorizado, "");
}

TEST_F(RequisitionDispatchTest, ATransferPostsEveryMarkedRequisitionInOneRun) {
  const int32_t first = AddPending(30, "R-1", {{"P0001", 10, 10}});
  const int32_t second = AddPending(30, "R-2", {{"P0004", 3, 3}});
  const int32_t empty = AddPending(30, "R-3", {{"P0004", 3, 0}});  // nothing pending
  RequisitionProcessing p(*modules, 32);
  p.Deposito = 1;
  auto documents = Marked(p);
  // 4 of R-1's 10 are dispatched now.
  auto line = p.LoadItems(first, "R-1", "", true)[0];
  line.Cantidad = Curr("4");
  p.InsertNodoOperaciones(line);
  RequisitionDispatch dispatch(*modules, p);
  SetCounter("NO_TRANSFERENCIAS", 20);
  const auto snapshot = CompanySnapshot(*modules);
  std::vector<TNUXTORTable*> failing = PostedTables(*modules);
  int k = 1;
  for (;; ++k) {
    SCOPED_TRACE("post " + std::to_string(k));
    int seen = 0;
    for (TNUXTORTable* t : failing)
      t->BeforePost = [&seen, k](nuxtor::TDataSet&) {
        if (++seen == k) throw std::runtime_error("fallo simulado");
      };
    bool failed = false;
    std::vector<TOrdenElaborada> done;
    try {
      done = dispatch.ElaborarTrasladosDescargos(Transfer(), documents);
    } catch (const std::exception&) {
      failed = true;
    }
    for (TNUXTORTable* t : failing) t->BeforePost = nullptr;
    if (!failed) {
      ASSERT_EQ(done.size(), 2u);
      EXPECT_EQ(done[0].Encabezado.NumeroDocumento.str(), "00000020");
      EXPECT_EQ(done[1].Encabezado.NumeroDocumento.str(), "00000021");
      break;
    }
    EXPECT_EQ(CompanySnapshot(*modules), snapshot);
    ASSERT_LT(k, 300);
  }
  EXPECT_GT(k, 4);
  EXPECT_EQ(Counter("NO_TRANSFERENCIAS"), 22);  // none drawn for R-3
  EXPECT_EQ(Stock("P0001", 1), Curr("116"));
  EXPECT_EQ(Stock("P0001", 2), Curr("4"));
  EXPECT_EQ(Pending(first), Curr("6"));
  EXPECT_EQ(Status(first), 4);
  EXPECT_EQ(Pending(second), Currency());
  EXPECT_EQ(Status(second), 1);
  EXPECT_EQ(Status(empty), 4);
  TNUXTORTable& h = modules->DataModuleTrans.FTI_OPERACIONINV;
  int transfers = 0;
  for (h.First(); !h.Eof(); h.Next())
    if (h.FieldByName("FTI_TIPO")->AsInteger() == 1 && h.FieldByName("FTI_DOCUMENTO")->AsString() == "00000020") {
      ++transfers;
      EXPECT_EQ(h.FieldByName("FTI_STATUS")->AsInteger(), 1);
      EXPECT_EQ(h.FieldByName("FTI_TOTALBRUTO")->AsCurrency(), Curr("4.80"));
    }
  EXPECT_EQ(transfers, 1);
}

}  // namespace
