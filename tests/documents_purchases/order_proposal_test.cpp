// Orders proposed from marked requisitions: the best offer by days or by
// cost, lines merged by product and lot, the summary per supplier, the
// taxes and headers worked out by hand, and the posting of every order with
// the marks in one transaction (a failure at any write leaves nothing).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>

#include "core/settings.h"
#include "documents/posting/posting_run.h"
#include "documents/purchases/order_proposal.h"
#include "documents/purchases/print_solicitud_form.h"
#include "printing/report/page_painter.h"
#include "printing/report/text_measurer.h"
#include "tests/printing_report/fake_measurer.h"
#include "tests/documents_purchases/requisition_fixture.h"
#include "tests/support/scenario.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// Carries stored requisitions through to proposed, posted and printed purchase orders, and checks
// each stage against figures worked by hand. The tests store requisitions, add supplier offers to
// a RequisitionProcessing, and let PreliminarDeOrden turn the marked documents and offers into
// lines. ActiveResumen then groups those lines by supplier, so it has to run after any change to
// them; the totals, headers and printed report are checked from that state. The company files in
// `modules` are shared by the steps of a test, and two tests compare snapshots of them: one throws
// at each write in turn, the other kills a child process halfway through posting.
class OrderProposalTest : public RequisitionProcessingTest {
 protected:
  // An offer of `supplier` for line `serial` of requisition `number`.
  static RRNodoSolicitudes Offer(const std::string& number, int32_t serial, const char* product, const char* supplier,
                                 const char* quantity, int32_t days, const char* cost, const char* memo = "") {
    // The field names don't match their use here: Numero carries the product code and Responsable
    // the free-text memo. The requisition number goes into both document fields, and together with
    // the serial it ties the offer to one requisition line.
    RRNodoSolicitudes n;
    n.Numero = product;
    n.Responsable = memo;
    n.NAutoInc = serial;
    n.NDocumentoOrigen = n.Documento = number;
    n.NumeroProveedor = supplier;
    n.Cantidad = Curr(quantity);
    n.NDiasEntrega = days;
    n.Costo = Curr(cost);
    return n;
  }
  // Marks a local copy and returns it; callers hand that copy to PreliminarDeOrden, which takes
  // the marked documents as an argument.
  std::vector<TDocumentoPendiente> Marked(RequisitionProcessing& p) {
    auto documents = p.LoadOperacionesTransito();
    for (auto& d : documents) d.Marcado = true;
    return documents;
  }
  // P0001 × 10 and P0004 × 2, with the offers of the worked example.
  int32_t Example(RequisitionProcessing& p) {
    // Serials 1001 and 1002 used by the offers below stand for the first and second line of R-1.
    // The returned key is the header's FTI_AUTOINCREMENT, which later finds the requisition again.
    const int32_t key = AddPending(30, "R-1", {{"P0001", 10, 10}, {"P0004", 2, 2}});
    p.InsertNodoOperaciones(Offer("R-1", 1001, "P0001", "PR001", "10", 3, "1.20"));
    p.InsertNodoOperaciones(Offer("R-1", 1001, "P0001", "PR002", "10", 5, "1.10"));
    p.InsertNodoOperaciones(Offer("R-1", 1002, "P0004", "PR002", "2", 2, "4.50"));
    return key;
  }
};

TEST_F(OrderProposalTest, TheBestOfferByDaysOrByCost) {
  struct Case {
    int Rule;
    std::vector<std::tuple<const char*, int32_t, const char*>> Offers;  // supplier, days, cost
    const char* Expected;
  };
  // Rule 4 picks by days and rule 5 by cost. In the last row a cost of 0 doesn't count as the
  // cheapest: PR001 at 10 is passed over, PR002 at 0 is ignored, and PR003» wins with 8.
  const Case cases[] = {
      {4, {{"PR001", 5, "1"}, {"PR002", 3, "1"}, {"PR003\xC2\xBB", 3, "1"}}, "PR002"},  // a tie keeps the first
      {4, {{"PR001", 0, "1"}, {"PR002", 7, "1"}}, "PR002"},                            // 0 days is replaced
      {5, {{"PR001", 1, "10"}, {"PR002", 1, "0"}, {"PR003\xC2\xBB", 1, "8"}}, "PR003\xC2\xBB"},
  };
  AddPending(30, "R-1", {{"P0001", 4, 4}});
  for (const Case& c : cases) {
    // A new RequisitionProcessing for each case keeps the offers of earlier rows out of the
    // comparison.
    RequisitionProcessing p(*modules, 30);
    for (const auto& [supplier, days, cost] : c.Offers) p.InsertNodoOperaciones(Offer("R-1", 1001, "P0001", supplier, "4", days, cost));
    OrderProposal o(*modules, p);
    ASSERT_TRUE(o.PreliminarDeOrden(c.Rule, Marked(p)));
    ASSERT_EQ(o.Lineas().size(), 1u);
    EXPECT_EQ(o.Lineas()[0].NumeroProveedor, c.Expected) << "rule " << c.Rule;
  }
  RequisitionProcessing none(*modules, 30);
  OrderProposal o(*modules, none);
  EXPECT_FALSE(o.PreliminarDeOrden(4, none.LoadOperacionesTransito()));  // nothing marked
}

TEST_F(OrderProposalTest, LinesMergeByProductAndTheSummaryGroupsBySupplier) {
  {
    // P0003 gets a description starting with "?". Its two lines with different memos are then
    // expected to stay apart, while the two P0001 lines merge.
    TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
    ASSERT_TRUE(products.FindKey({Variant("P0003")}));
    products.Edit();
    products.FieldByName("FI_DESCRIPCION")->SetAsString("?Aceite a granel");
    products.Post();
  }
  AddPending(30, "R-1", {{"P0001", 4, 4}, {"P0003", 1, 1, "Bidón azul"}, {"P0005", 3, 3}});
  AddPending(30, "R-2", {{"P0001", 6, 6}, {"P0003", 2, 2, "Bidón rojo"}});
  RequisitionProcessing p(*modules, 30);
  // The offer is made for the 4 units of R-1, yet the merged line keeps this supplier for all 10
  // units, R-2's 6 included.
  p.InsertNodoOperaciones(Offer("R-1", 1001, "P0001", "PR003\xC2\xBB", "4", 2, "1.00"));
  p.InsertNodoOperaciones(Offer("R-1", 1002, "P0003", "PR003", "1", 4, "3.00", "Bidón azul"));
  OrderProposal o(*modules, p);
  ASSERT_TRUE(o.PreliminarDeOrden(4, Marked(p)));
  // P0001 once with 4 + 6; the free-text lines stay two; P0005 nobody offered.
  ASSERT_EQ(o.Lineas().size(), 4u);
  // The expected positions follow the supplier code: the two lines without one come first, then
  // PR003, then PR003».
  EXPECT_EQ(o.Lineas()[0].Responsable, "Bidón rojo");
  EXPECT_EQ(o.Lineas()[0].NumeroProveedor, "");  // the offer was for the blue one
  EXPECT_EQ(o.Lineas()[1].Numero, "P0005");
  EXPECT_EQ(o.Lineas()[1].NumeroProveedor, "");
  EXPECT_EQ(o.Lineas()[2].Responsable, "Bidón azul");
  const RRNodoSolicitudes& merged = o.Lineas()[3];
  EXPECT_EQ(merged.Numero, "P0001");
  EXPECT_EQ(merged.Cantidad, Curr("10"));
  EXPECT_EQ(merged.StringProveedores, "Importadora Caribe, C.A.");

  ASSERT_TRUE(o.ActiveResumen());
  ASSERT_EQ(o.Resumen().size(), 1u);  // "PR003»" with "PR003"; P0005 stays out
  // In a summary row NAutoInc holds the number of lines, here the blue bidón and the merged P0001.
  // Costo is 10 × 1.00 + 1 × 3.00 = 13, and NDiasEntrega is the longer of 2 and 4 days.
  EXPECT_EQ(o.Resumen()[0].NAutoInc, 2);
  EXPECT_EQ(o.Resumen()[0].Costo, Curr("13"));
  EXPECT_EQ(o.Resumen()[0].NDiasEntrega, 4);
  EXPECT_EQ(o.GetTotalesOrdenes(), Curr("13"));

  // Tag 0 gives P0005 and the red bidón the blue one's supplier (the
  // blue one sorts second after it), tag 1 its cost.
  o.Asignar(0, 2);
  // The first assignment moved the blue line from index 2 to 1, so the next call has to use its
  // new position. An index taken before Asignar can't be reused after it.
  ASSERT_EQ(o.Lineas()[1].Responsable, "Bidón azul");
  o.Asignar(1, 1);
  // Counts by content because the lines have moved. P0001 stays out: its supplier is PR003» and
  // its cost 1.00, leaving the two bidones and P0005.
  std::size_t assigned = 0;
  for (const auto& l : o.Lineas()) assigned += l.NumeroProveedor == "PR003" && l.Costo == Curr("3");
  EXPECT_EQ(assigned, 3u);
}

TEST_F(OrderProposalTest, ATypedSupplierCode) {
  RequisitionProcessing p(*modules, 30);
  OrderProposal o(*modules, p);
  RRNodoSolicitudes line;
  line.NumeroProveedor = "PR001";
  line.StringProveedores = "Alimentos del Centro, C.A.";
  // The result tells whether the line was changed. A code differing just by the trailing "»"
  // counts as the same one, an unknown code leaves the line alone, and an empty code is accepted
  // and clears both code and name.
  EXPECT_FALSE(o.OkProveedor("PR001\xC2\xBB", line));  // the same code
  EXPECT_FALSE(o.OkProveedor("PR999", line));           // unknown: kept
  EXPECT_EQ(line.NumeroProveedor, "PR001");
  EXPECT_TRUE(o.OkProveedor("PR002", line));
  EXPECT_EQ(line.StringProveedores, "Molinos Nacionales, S.A.");
  EXPECT_TRUE(o.OkProveedor("", line));
  EXPECT_EQ(line.NumeroProveedor + line.StringProveedores, "");
}

TEST_F(OrderProposalTest, TheOrdersOfTheWorkedExample) {
  // With tax 2 off, its total must come out as zero in every header below.
  Settings().Impuesto2 = false;
  struct Expected {
    const char* Supplier;
    const char* Bruto;
    const char* Impuesto;
    const char* Neto;
  };
  // By cost PR002 takes both products: 10 × 1.10 + 2 × 4.50 = 20, with 16 % tax 3.2. By days PR001
  // takes P0001 for 10 × 1.20 = 12 with tax 1.92, and PR002 keeps P0004 for 9 with tax 1.44.
  const std::pair<int, std::vector<Expected>> cases[] = {
      {5, {{"PR002", "20", "3.2", "23.2"}}},
      {4, {{"PR001", "12", "1.92", "13.92"}, {"PR002", "9", "1.44", "10.44"}}},
  };
  RequisitionProcessing p(*modules, 30);
  Example(p);
  for (const auto& [rule, expected] : cases) {
    SCOPED_TRACE("rule " + std::to_string(rule));
    OrderProposal o(*modules, p);
    ASSERT_TRUE(o.PreliminarDeOrden(rule, Marked(p)));
    ASSERT_TRUE(o.ActiveResumen());
    o.GetImpuestos();
    ASSERT_EQ(o.Resumen().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const RegEncOperacion h = o.LoadEncabezadoDocumento(o.Resumen()[i], TDatosOrdenes{});
      EXPECT_EQ(h.Responsable, expected[i].Supplier);
      EXPECT_EQ(h.Total_Bruto, Curr(expected[i].Bruto));
      EXPECT_EQ(h.Total_Imp1Moneda, Curr(expected[i].Impuesto));
      EXPECT_EQ(h.Total_Imp2Moneda, Currency());
      EXPECT_EQ(h.Total_Neto, Curr(expected[i].Neto));
    }
  }
}

TEST_F(OrderProposalTest, AcceptingPostsEveryOrderAndMarksTheRequisitions) {
  RequisitionProcessing p(*modules, 30);
  const int32_t key = Example(p);
  // PR003» offers P0001 last, faster (1 day), for 0 units: no order for
  // it, no number drawn.
  p.SetListaNodos({p.ListaNodos()[1], p.ListaNodos()[2], Offer("R-1", 1001, "P0001", "PR003\xC2\xBB", "0", 1, "1.00")});
  // The replaced list drops the first offer. Under rule 4 the 1 day of PR003» beats the 5 days of
  // PR002 for P0001, which leaves PR002 with P0004 alone.
  OrderProposal o(*modules, p);
  ASSERT_TRUE(o.PreliminarDeOrden(4, Marked(p)));
  ASSERT_TRUE(o.ActiveResumen());
  o.GetImpuestos();
  EXPECT_EQ(o.Resumen().size(), 2u);  // PR002 (P0004) and PR003 (P0001 × 0)
  // The counter holds the next number to draw: starting at 1, the single order becomes 00000001
  // and the counter ends at 2.
  SetCounter("NO_ORDENCOMPRA", 1);
  TDatosOrdenes data;
  data.Deposito = 1;
  // Looks the stock record up again on each call, so it reads the current value both before and
  // after posting. The last key part is the same warehouse 1 set in data.Deposito.
  auto on_order = [this] {
    TNUXTORTable& stock = modules->InventarioFiles.FT_INVDEPO;
    EXPECT_TRUE(stock.FindKey({Variant(4), Variant("P0004"), Variant(1)}));
    return stock.FieldByName("FT_EXISTENCIAORDENCOMPRA")->AsCurrency();
  };
  const Currency ordered = on_order();
  const auto snapshot = CompanySnapshot(*modules);

  // A failure at every write of the run leaves the company as it was.
  int posts = 0;
  {
    std::vector<TNUXTORTable*> failing = PostedTables(*modules);
    // The loop has no end condition of its own: it stops at the first k beyond the number of
    // posts, when nothing throws. That last run is the real posting, and the checks after the loop
    // read its result.
    for (int k = 1;; ++k) {
      SCOPED_TRACE("post " + std::to_string(k));
      // One count is shared by all the tables, so k means the k-th post of the whole run,
      // whichever table makes it.
      int seen = 0;
      for (TNUXTORTable* t : failing)
        t->BeforePost = [&seen, k](nuxtor::TDataSet&) {
          if (++seen == k) throw std::runtime_error("fallo simulado");
        };
      bool failed = false;
      try {
        o.ElaborarOrdenesCompra(data, {key});
      } catch (const std::exception&) {
        failed = true;
      }
      // The handlers hold a reference to `seen`, which dies with this iteration, so they must be
      // removed before it ends. They would also disturb later posts.
      for (TNUXTORTable* t : failing) t->BeforePost = nullptr;
      if (!failed) {
        posts = k;
        break;
      }
      // An unchanged snapshot also means the next attempt starts from the same state, which is
      // what allows reusing the same proposal and key.
      EXPECT_EQ(CompanySnapshot(*modules), snapshot);
      // Stops the test if the posting keeps failing for a reason other than the simulated one.
      ASSERT_LT(k, 200);
    }
  }
  // The successful run made at most posts - 1 writes. A value of 1 would mean that no handler
  // fired and no rollback was tested.
  EXPECT_GT(posts, 3);

  EXPECT_EQ(Counter("NO_ORDENCOMPRA"), 2);  // one order: PR002
  TNUXTORTable& h = modules->DataModuleTrans.FTI_OPERACIONINV;
  int orders = 0;
  for (h.First(); !h.Eof(); h.Next()) {
    if (h.FieldByName("FTI_TIPO")->AsInteger() == _OrdenCompra && h.FieldByName("FTI_DOCUMENTO")->AsString() == "00000001") {
      ++orders;
      EXPECT_EQ(h.FieldByName("FTI_STATUS")->AsInteger(), 4);
      EXPECT_EQ(h.FieldByName("FTI_RESPONSABLE")->AsString(), "PR002");
      EXPECT_EQ(h.FieldByName("FTI_TOTALBRUTO")->AsCurrency(), Curr("9"));
    }
    // The requisition's mark is FTI_FCTDCUOTA going to 1; the kill test below expects it still at
    // 0.
    if (h.FieldByName("FTI_AUTOINCREMENT")->AsInteger() == key) {
      EXPECT_EQ(h.FieldByName("FTI_FCTDCUOTA")->AsInteger(), 1);
    }
  }
  EXPECT_EQ(orders, 1);
  // The order's line in the purchase lines, and its units on order in the
  // warehouse (customer orders count theirs apart).
  std::vector<std::string> lines;
  TNUXTORTable& items = modules->DataModuleTrans.FTI_ITEMSCOMP;
  for (items.First(); !items.Eof(); items.Next())
    if (items.FieldByName("FDI_TIPOOPERACION")->AsInteger() == _OrdenCompra)
      lines.push_back(items.FieldByName("FDI_DOCUMENTO")->AsString() + " " + items.FieldByName("FDI_CODIGO")->AsString() +
                      " " + items.FieldByName("FDI_CANTIDAD")->AsCurrency().ToPlainString());
  // Comparing the whole list also shows that the zero-unit P0001 left no purchase order line
  // behind.
  EXPECT_EQ(lines, std::vector<std::string>{"00000001 P0004 2"});
  EXPECT_EQ(on_order(), ordered + Curr("2"));
}

// Proposes the orders of every pending requisition by delivery days (two
// suppliers) and dies inside the posting of the second order.
KELVO_SCENARIO(orders_and_die) {
  // The parent test passes the company folder as the first argument.
  ChildCompany company(args.at(0));
  TKelvoDataModules& m = *company.modules;
  RequisitionProcessingTest::OpenProcessingFiles(m);
  RequisitionProcessing p(m, 30);
  auto documents = p.LoadOperacionesTransito();
  for (auto& d : documents) d.Marcado = true;
  for (const auto& [serial, product, supplier] :
       {std::tuple{1001, "P0001", "PR001"}, std::tuple{1002, "P0004", "PR002"}}) {
    RRNodoSolicitudes n;
    n.Numero = product;
    n.NAutoInc = serial;
    n.NDocumentoOrigen = n.Documento = "R-1";
    n.NumeroProveedor = supplier;
    n.Cantidad = Curr("2");
    n.NDiasEntrega = 2;
    n.Costo = Curr("1.5");
    p.InsertNodoOperaciones(n);
  }
  OrderProposal o(m, p);
  // Exit code 3 separates a bad setup from the expected death by signal, so the parent's check on
  // the exit status fails.
  if (!o.PreliminarDeOrden(4, documents) || !o.ActiveResumen() || o.Resumen().size() != 2) return 3;
  int orders = 0;
  // The callback receives the run of each order. On its second call it adds a step that kills the
  // process, by which time the first order has already been through its turn. SIGKILL can't be
  // caught, so no destructor or exception handler gets to undo anything.
  o.ElaborarOrdenesCompra(TDatosOrdenes{}, {documents[0].NAutoInc}, [&orders](PostingRun& run) {
    if (++orders == 2) run.AfterSteps.push_back([](PostingRun&) { ::kill(::getpid(), SIGKILL); });
  });
  return 0;  // not reached
}

TEST_F(OrderProposalTest, AKillDuringTheSecondOrderLeavesNoOrderAndTheCounter) {
  const int32_t key = AddPending(30, "R-1", {{"P0001", 2, 2}, {"P0004", 2, 2}});
  SetCounter("NO_ORDENCOMPRA", 5);
  const auto before = CompanySnapshot(*modules);
  // Releases this process's modules before the child works on the same folder; they are created
  // and connected again afterwards to read what the child left on disk. The key is a plain number
  // and outlives them.
  modules.reset();
  kelvo_test::ScenarioProcess child("orders_and_die", {folder});
  // 128 + 9 = 137, the usual shell form for a process ended by SIGKILL. Any other value means the
  // child ended before the second order's kill step.
  EXPECT_EQ(child.Wait(), 128 + SIGKILL);
  CreateModules();
  ConnectCompany(*modules);
  EXPECT_EQ(CompanySnapshot(*modules), before);
  EXPECT_EQ(Counter("NO_ORDENCOMPRA"), 5);
  modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
  nuxtor::TNUXTORTable& h = modules->DataModuleTrans.FTI_OPERACIONINV;
  ASSERT_TRUE(h.FindKey({Variant(key)}));
  EXPECT_EQ(h.FieldByName("FTI_FCTDCUOTA")->AsInteger(), 0);
}

TEST(OrderDatesTest, MemoLinesAndDueDates) {
  // Empty and whitespace-only lines are dropped, and a long line is cut at 100 characters: the 105
  // x's fill one line of 100 and a second of 5. Unused entries stay empty.
  const ArrayDetalle lines = GetMemo("Av. Principal\r\n\r\n   \n" + std::string(105, 'x'));
  EXPECT_EQ(lines[0].str(), "Av. Principal");
  EXPECT_EQ(lines[1].str(), std::string(100, 'x'));
  EXPECT_EQ(lines[2].str(), "xxxxx");
  EXPECT_EQ(lines[3].str(), "");

  EXPECT_EQ(FechaVencePorDias(45000, 15), 45015);
  double emision = 45000, vence = 44990;
  int32_t dias = 30;
  // The flag chooses which date gives way. With false the issue date drops to 44990 and the days
  // to 0; a due date of 45010 then gives 45010 - 44990 = 20 days. With true the due date follows
  // the issue date up to 45020.
  ReviewFechas(false, emision, vence, dias);  // a due date before the issue date moves it
  EXPECT_EQ(emision, 44990);
  EXPECT_EQ(dias, 0);
  vence = 45010;
  ReviewFechas(false, emision, vence, dias);
  EXPECT_EQ(dias, 20);
  emision = 45020;
  ReviewFechas(true, emision, vence, dias);
  EXPECT_EQ(vence, 45020);
  EXPECT_EQ(dias, 0);
}

}  // namespace

namespace {

// The preliminary print of the orders, on its prepared pages: a group per
// supplier headed by code and name ("»" kept), the line titles under each
// group and at the top of a new page, quantities without decimals for a
// product without them, the total on the last page.
TEST_F(OrderProposalTest, ThePreliminaryPrintOfTheOrders) {
  Settings().DecimalAllowCtd = 2;
  Settings().DecimalAllowMto = 2;
  std::vector<Line> lines;
  for (int i = 0; i < 30; ++i) lines.push_back({"P0001", 1, 1});
  // Replaces the first of the 30 lines, so serial 1001 in the offer below is P0004 × 12 and the
  // other 29 are P0001 without an offer.
  lines[0] = {"P0004", 12, 12};
  AddPending(30, "R-1", lines);
  RequisitionProcessing p(*modules, 30);
  p.InsertNodoOperaciones(Offer("R-1", 1001, "P0004", "PR003\xC2\xBB", "12", 2, "4.50"));
  OrderProposal o(*modules, p);
  ASSERT_TRUE(o.PreliminarDeOrden(4, Marked(p)));
  // Many free lines under the hand-added supplier: a second page.
  for (int i = 0; i < 60; ++i) {
    // Taken by value, since push_back below may move the vector's elements. The distinct codes
    // X100 to X159 keep the 60 lines recognisable as separate products.
    RRNodoSolicitudes extra = o.Lineas()[0];
    extra.Numero = "X" + std::to_string(100 + i);
    extra.NumeroProveedor = "PR003\xC2\xBB";
    extra.StringProveedores = "Importadora Caribe, C.A.";
    extra.Cantidad = Curr("1");
    extra.Costo = Curr("1");
    o.Lineas().push_back(extra);
  }
  // Runs after the lines were added by hand, so the supplier's group and the total include them.
  ASSERT_TRUE(o.ActiveResumen());
  FakeMeasurer measurer;
  TPrintSolicitudForm report(o, measurer);
  const PreparedPages pages = report.Prepare();
  ASSERT_GE(pages.PageCount(), 2);
  const QStringList groups = pages.TextsOf(0, "BandaProveedores");
  ASSERT_FALSE(groups.isEmpty());
  EXPECT_EQ(groups[0], QString::fromUtf8("PR003\xC2\xBB-Importadora Caribe, C.A."));
  const QStringList first = pages.TextsOf(0, "BandaProductos");
  // On the first page the titles come once, inside the product band; BandaSubTitulos repeats them
  // just where a group carries on to a new page.
  EXPECT_EQ(first.count(QString::fromUtf8(" Costo Unitario")), 1);
  // Printed as "12" although the settings allow two quantity decimals: the product's own setting
  // decides.
  EXPECT_TRUE(first.contains("12")) << first.join("|").toStdString();
  EXPECT_TRUE(pages.TextsOf(1, "BandaSubTitulos").contains(QString::fromUtf8(" Costo Unitario")));
  EXPECT_TRUE(pages.TextsOf(0, "BandaSubTitulos").isEmpty());
  EXPECT_TRUE(pages.TextsOf(0, "BandaTitulo").contains("Reporte preliminar de Ordenes de compra "));
  EXPECT_TRUE(pages.TextsOf(1, "BandaEncabezado").contains("Reporte preliminar de Ordenes de compra "));
  EXPECT_TRUE(pages.TextsOf(0, "BandaContinua").contains("Continua ..."));
  const int last = pages.PageCount() - 1;
  EXPECT_TRUE(pages.TextsOf(last, "BandaContinua").isEmpty());
  EXPECT_TRUE(pages.TextsOf(last, "BandaTotal").contains("114.00"))  // 12 × 4.50 + 60 × 1
      << pages.TextsOf(last, "BandaTotal").join("|").toStdString() << " / " << last;
}

TEST_F(OrderProposalTest, ThePreliminaryPdfReadsTheTitleAndTheTotal) {
  Settings().DecimalAllowCtd = 2;
  Settings().DecimalAllowMto = 2;
  AddPending(30, "R-1", {{"P0004", 12, 12}});
  RequisitionProcessing p(*modules, 30);
  p.InsertNodoOperaciones(Offer("R-1", 1001, "P0004", "PR002", "12", 2, "4.50"));
  OrderProposal o(*modules, p);
  ASSERT_TRUE(o.PreliminarDeOrden(4, Marked(p)));
  ASSERT_TRUE(o.ActiveResumen());
  // Measures with real fonts, unlike the fake measurer of the test above, because these pages are
  // written to an actual PDF.
  FontTextMeasurer measurer;
  TPrintSolicitudForm report(o, measurer);
  const PreparedPages pages = report.Prepare();
  QTemporaryDir dir;
  const QString pdf = dir.filePath("ordenes.pdf");
  ASSERT_TRUE(PagePainter::WritePdf(pages, pdf));
  QProcess tool;
  // Needs pdftotext installed on the machine. The final "-" sends the text to standard output, and
  // a tool that can't start makes the wait below return false.
  tool.start("pdftotext", {"-layout", pdf, "-"});
  ASSERT_TRUE(tool.waitForFinished(60000));
  const QString text = QString::fromUtf8(tool.readAllStandardOutput());
  EXPECT_TRUE(text.contains("Reporte preliminar de Ordenes de compra")) << text.toStdString();
  EXPECT_TRUE(text.contains("54.00")) << text.toStdString();  // 12 × 4.50
}

}  // namespace
