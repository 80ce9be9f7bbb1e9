// Requisitions dispatched from stock: the summary per product and its stock
// check, the header checks in their order, a transfer and a discharge read
// back from the tables, and the run that is all or nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "core/settings.h"
#include "documents/posting/posting_run.h"
#include "documents/purchases/print_requisicion_form.h"
#include "documents/purchases/requisition_dispatch.h"
#include "tests/printing_report/fake_measurer.h"
#include "tests/documents_purchases/requisition_fixture.h"
#include "tests/support/scenario.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// Posts dispatches on a copied company and judges them by what the tables hold afterwards. Pending
// requisitions are added through the base fixture, loaded and ticked with Marked, then handed to a
// RequisitionDispatch together with the header from Transfer. The dispatch works on the same
// RequisitionProcessing that loaded the documents, so the warehouse and the edited lines set there
// take part in the run. Stock, Pending and Status read the outcome back. Two tests break the run,
// by an exception and by killing a child process, and compare company snapshots.
class RequisitionDispatchTest : public RequisitionProcessingTest {
 protected:
  // Ticks all the documents; a test that wants fewer unticks them in the returned copy.
  std::vector<TDocumentoPendiente> Marked(RequisitionProcessing& p) {
    auto documents = p.LoadOperacionesTransito();
    for (auto& d : documents) d.Marcado = true;
    return documents;
  }
  // A header that passes all the checks, so a test can spoil one field and know which check
  // answered. Tipo 1 is a transfer, 3 a discharge.
  static TDatosDespacho Transfer() {
    TDatosDespacho d;
    d.Tipo = 1;
    d.FEmision = 46000;
    d.Responsable = "Almacén", d.Autorizado = "Gerencia", d.Proposito = "Reposición";
    d.Origen = 1, d.Destino = 2;
    d.OrigenNombre = "Principal", d.DestinoNombre = "Tienda";
    return d;
  }
  // A separate model per call lets a test ask about either warehouse without touching the Deposito
  // of the model it dispatches from.
  Currency Stock(const char* product, int32_t warehouse) {
    RequisitionProcessing p(*modules, 32);
    p.Deposito = warehouse;
    return p.GetDisponible(product, "");
  }
  // Adds up the pending quantity over the item rows that carry the header's key. A key without
  // rows gives zero, just like a requisition dispatched in full. The scan leaves the table at its
  // end.
  Currency Pending(int32_t key) {
    Currency total;
    TNUXTORTable& t = modules->DataModuleTrans.FTI_ITEMINV;
    for (t.First(); !t.Eof(); t.Next())
      if (t.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger() == key)
        total += t.FieldByName("FDI_CANTIDADPENDIENTE")->AsCurrency();
    return total;
  }
  // A missing header gives -1, which cannot be mistaken for the statuses the tests expect, 1 and
  // 4.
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
  // In a summary row this field holds a count, not days: P0001 comes from R-1 and R-2, hence 2.
  EXPECT_EQ(summary[0].NDiasEntrega, 2);  // "Transacciones"
  // 70 from R-1 plus 60 from R-2. Each requisition alone fits the 120 in stock; only the merged
  // quantity shows the shortage.
  EXPECT_EQ(summary[0].Cantidad, Curr("130"));
  EXPECT_EQ(summary[0].Disponible, Curr("120"));
  TDatosDespacho data = Transfer();
  EXPECT_EQ(dispatch.DatosCompletosTraslado(data, documents),
            "Transacciones con items sin existencia no pueden efectuarse.");
  // The same shortage of 10 is let through once the header allows it.
  data.AllowSinExistencia = true;
  EXPECT_EQ(dispatch.DatosCompletosTraslado(data, documents), "");
  // Unticked documents take no part in the stock check. The permission is withdrawn as well, so
  // the pass below comes from the quantity alone.
  documents[1].Marcado = false;  // 70 of 120: passes
  data.AllowSinExistencia = false;
  EXPECT_EQ(dispatch.DatosCompletosTraslado(data, documents), "");
}

TEST_F(RequisitionDispatchTest, HeaderChecksInTheirOrder) {
  RequisitionProcessing p(*modules, 32);
  RequisitionDispatch dispatch(*modules, p);
  // Each entry pairs one change to a complete header with the message it must produce. The cost
  // centre case sets two flags because the centre is asked for when it is both visible and
  // obligatory, and Transfer names none.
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
    // Built anew for each case, so that one change does not carry over into the next.
    TDatosDespacho d = Transfer();
    change(d);
    // An empty document list leaves nothing for the stock check to refuse, so only the header
    // decides.
    EXPECT_EQ(dispatch.DatosCompletosTraslado(d, {}), message);
  }
  TDatosDespacho d = Transfer();
  d.Tipo = 3;
  // The discharge type travels to the document header as text in Total_Autorizado; a transfer
  // leaves that field empty.
  d.TipoDescargo = 1;
  EXPECT_EQ(dispatch.LoadEncabezadoInventario(d).Total_Autorizado, "1");  // "Autoconsumo"
  EXPECT_EQ(dispatch.LoadEncabezadoInventario(Transfer()).Total_Autorizado, "");
}

// Round k makes the k-th post of the run throw and expects the company unchanged. The rounds go on
// until k exceeds the number of posts; that run succeeds and its results are checked below.
TEST_F(RequisitionDispatchTest, ATransferPostsEveryMarkedRequisitionInOneRun) {
  const int32_t first = AddPending(30, "R-1", {{"P0001", 10, 10}});
  const int32_t second = AddPending(30, "R-2", {{"P0004", 3, 3}});
  const int32_t empty = AddPending(30, "R-3", {{"P0004", 3, 0}});  // nothing pending
  RequisitionProcessing p(*modules, 32);
  p.Deposito = 1;
  auto documents = Marked(p);
  // 4 of R-1's 10 are dispatched now.
  auto line = p.LoadItems(first, "R-1", "", true)[0];
  // The edited line is kept in the processing model, where the dispatch finds it. R-2 has no
  // edited line and goes out with its full pending quantity.
  line.Cantidad = Curr("4");
  p.InsertNodoOperaciones(line);
  RequisitionDispatch dispatch(*modules, p);
  // The counter holds the next number to hand out: the two transfers take 20 and 21 and leave 22.
  SetCounter("NO_TRANSFERENCIAS", 20);
  const auto snapshot = CompanySnapshot(*modules);
  std::vector<TNUXTORTable*> failing = PostedTables(*modules);
  int k = 1;
  for (;; ++k) {
    SCOPED_TRACE("post " + std::to_string(k));
    // One count shared by all the hooked tables, so k numbers the posts of the whole run and not
    // those of a single table.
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
    // The hooks hold a reference to this round's counter and must be gone before it leaves scope.
    // Clearing them also lets later posts go through.
    for (TNUXTORTable* t : failing) t->BeforePost = nullptr;
    if (!failed) {
      ASSERT_EQ(done.size(), 2u);
      EXPECT_EQ(done[0].Encabezado.NumeroDocumento.str(), "00000020");
      EXPECT_EQ(done[1].Encabezado.NumeroDocumento.str(), "00000021");
      break;
    }
    // The next round reuses the same documents, model and dispatch, so each attempt after a
    // failure must start from this state again.
    EXPECT_EQ(CompanySnapshot(*modules), snapshot);
    // Ends the loop if the run keeps failing for a reason other than the simulated one.
    ASSERT_LT(k, 300);
  }
  // The last k is one more than the number of rounds that failed, so at least four different posts
  // have been interrupted.
  EXPECT_GT(k, 4);
  EXPECT_EQ(Counter("NO_TRANSFERENCIAS"), 22);  // none drawn for R-3
  // 120 less the 4 dispatched; the same 4 turn up in warehouse 2.
  EXPECT_EQ(Stock("P0001", 1), Curr("116"));
  EXPECT_EQ(Stock("P0001", 2), Curr("4"));
  // 10 less 4 leaves 6 pending, so R-1 keeps status 4. R-2 has nothing left and changes to 1,
  // while R-3 was skipped and keeps its 4.
  EXPECT_EQ(Pending(first), Curr("6"));
  EXPECT_EQ(Status(first), 4);
  EXPECT_EQ(Pending(second), Currency());
  EXPECT_EQ(Status(second), 1);
  EXPECT_EQ(Status(empty), 4);
  TNUXTORTable& h = modules->DataModuleTrans.FTI_OPERACIONINV;
  int transfers = 0;
  // Requisitions and transfers share this table, so the type is compared as well as the number.
  // The gross total is 4 units at 1.20, or 4.80. Finding exactly one header shows that no failed
  // round left a copy.
  for (h.First(); !h.Eof(); h.Next())
    if (h.FieldByName("FTI_TIPO")->AsInteger() == 1 && h.FieldByName("FTI_DOCUMENTO")->AsString() == "00000020") {
      ++transfers;
      EXPECT_EQ(h.FieldByName("FTI_STATUS")->AsInteger(), 1);
      EXPECT_EQ(h.FieldByName("FTI_TOTALBRUTO")->AsCurrency(), Curr("4.80"));
    }
  EXPECT_EQ(transfers, 1);
}

// Dispatches every pending requisition as transfers from warehouse 1 to 2
// and dies inside the posting of the second one.
KELVO_SCENARIO(dispatch_and_die) {
  // Runs in a process of its own, with the company folder as first argument.
  ChildCompany company(args.at(0));
  TKelvoDataModules& m = *company.modules;
  RequisitionProcessingTest::OpenProcessingFiles(m);
  RequisitionProcessing p(m, 32);
  p.Deposito = 1;
  auto documents = p.LoadOperacionesTransito();
  // A distinct exit code tells a wrong set of documents apart from the expected kill.
  if (documents.size() != 2) return 3;
  for (auto& d : documents) d.Marcado = true;
  TDatosDespacho data;
  data.Tipo = 1;
  data.FEmision = 46000;
  data.Responsable = data.Autorizado = data.Proposito = "x";
  data.Origen = 1, data.Destino = 2;
  RequisitionDispatch dispatch(m, p);
  int posted = 0;
  // The callback receives the posting run of each document. On the second it adds a step that
  // kills the process; SIGKILL cannot be caught, so no destructor or handler gets to undo
  // anything.
  dispatch.ElaborarTrasladosDescargos(data, documents, [&posted](PostingRun& run) {
    if (++posted == 2) run.AfterSteps.push_back([](PostingRun&) { ::kill(::getpid(), SIGKILL); });
  });
  return 0;  // not reached
}

TEST_F(RequisitionDispatchTest, AKillDuringTheSecondDocumentLeavesNothing) {
  const int32_t first = AddPending(30, "R-1", {{"P0001", 10, 10}});
  const int32_t second = AddPending(30, "R-2", {{"P0004", 3, 3}});
  SetCounter("NO_TRANSFERENCIAS", 20);
  const auto before = CompanySnapshot(*modules);
  // The parent lets go of the company before the child opens it.
  modules.reset();
  kelvo_test::ScenarioProcess child("dispatch_and_die", {folder});
  // Death by a signal is reported as 128 plus its number, which differs from the scenario's own
  // exits 0 and 3.
  EXPECT_EQ(child.Wait(), 128 + SIGKILL);
  // The company is opened again, so the comparison sees what the killed process left on disk. Even
  // the first document, which came before the kill, must be gone, and its number returned.
  CreateModules();
  ConnectCompany(*modules);
  EXPECT_EQ(CompanySnapshot(*modules), before);
  EXPECT_EQ(Counter("NO_TRANSFERENCIAS"), 20);
  // Pending reads the item table, which has to be opened in the new modules first.
  modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
  EXPECT_EQ(Pending(first), Curr("10"));
  EXPECT_EQ(Pending(second), Curr("3"));
}

// The dispatch preview on its prepared pages: only the ticked requisitions,
// a size line as code-description-size, lines at the unit cost the posting
// takes, the settings labels without the destination for a discharge.
TEST_F(RequisitionDispatchTest, TheDispatchPreview) {
  TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
  ASSERT_TRUE(products.FindKey({Variant(std::string("P0001"))}));
  // Read before the edit, to build the expected line texts further down.
  const std::string description = products.FieldByName("FI_DESCRIPCION")->AsString();
  products.Edit();
  products.FieldByName("FI_MANEJOINVENTARIO")->SetAsInteger(2);  // by size
  products.Post();
  AddPending(30, "R-1", {{"P0001", 10, 10}, {"P0001", 2, 2}});
  AddPending(30, "R-2", {{"P0004", 3, 3}});
  TNUXTORTable& items = modules->DataModuleTrans.FTI_ITEMINV;
  // Only the first line of R-1 gets a size. The second stays without one and must print without
  // the suffix.
  for (items.First(); !items.Eof(); items.Next())
    if (items.FieldByName("FDI_DOCUMENTO")->AsString() == "R-1" && items.FieldByName("FDI_LINEA")->AsInteger() == 1) {
      items.Edit();
      items.FieldByName("FDI_LOTE")->SetAsString("ROJO");
      items.Post();
    }
  RequisitionProcessing p(*modules, 32);
  p.Deposito = 1;
  auto documents = p.LoadOperacionesTransito();
  ASSERT_EQ(documents.size(), 2u);
  for (auto& d : documents) d.Marcado = d.Numero == "R-1";
  FakeMeasurer measurer;
  // Discharge first, then transfer, from the same documents: only the labels and the title may
  // differ.
  for (const int32_t kind : {3, 1}) {
    SCOPED_TRACE(kind);
    TDatosDespacho data = Transfer();
    data.Tipo = kind;
    data.ClasificacionNombre = "General";
    data.Comentario = {"Para la tienda"};
    TPrintRequisicionForm report(p, documents, measurer);
    report.SourceOperacionTitulo = kind == 1 ? "Transferencias" : "Descargos";
    report.Etiquetas = EtiquetasDeDespacho(data);
    report.Memo = data.Comentario;
    const PreparedPages pages = report.Prepare();
    ASSERT_EQ(pages.PageCount(), 1);
    const QStringList title = pages.TextsOf(0, "BandaTitulo");
    EXPECT_TRUE(title.contains(QString::fromStdString("Reporte preliminar de " + report.SourceOperacionTitulo)));
    // Compared with the kind, so the label must be present for a transfer and absent for a
    // discharge.
    EXPECT_EQ(title.contains(QString::fromUtf8("Depositos  destino : Tienda")), kind == 1);
    EXPECT_TRUE(title.contains(QString::fromUtf8("Clasificación : General")));
    EXPECT_EQ(pages.CountOf(0, "BandaProveedores"), 1);  // R-2 is not ticked
    const QStringList groups = pages.TextsOf(0, "BandaProveedores");
    EXPECT_TRUE(groups.contains("R-1"));
    EXPECT_TRUE(groups.contains("14.40")) << groups.join("|").toStdString();  // 12 × 1.20
    const QStringList lines = pages.TextsOf(0, "BandaProductos");
    EXPECT_TRUE(lines.contains(QString::fromStdString("P0001-" + description + "-ROJO"))) << lines.join("|").toStdString();
    EXPECT_TRUE(lines.contains(QString::fromStdString("P0001-" + description)));
    // The column heading appears once although the requisition has two lines.
    EXPECT_EQ(lines.count(QString::fromUtf8(" Costo Unitario")), 1);
    const QStringList summary = pages.TextsOf(0, "BandaTotal");
    EXPECT_TRUE(summary.contains("14.40"));
    EXPECT_TRUE(summary.join("\n").contains("Para la tienda"));
    EXPECT_TRUE(pages.TextsOf(0, "BandaContinua").isEmpty());
  }
  EXPECT_EQ(EtiquetasDeDespacho(Transfer()).size(), 6u);
}

}  // namespace
