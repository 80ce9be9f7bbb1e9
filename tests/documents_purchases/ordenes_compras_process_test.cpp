// Purchase orders posted by processes: two stations posting at once draw
// consecutive numbers, and a station killed inside its posting leaves no
// order, line, stock, payment reference or number.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <set>

#include "documents/payments/payment_references.h"
#include "documents/posting/posting_run.h"
#include "documents/purchases/kelvo_ordenes_compras_form.h"
#include "documents/purchases/purchase_header.h"
#include "tests/documents_posting/posting_fixture.h"
#include "tests/support/scenario.h"

namespace {

// An order of PR001 for P0001 × 10 at 1.20 from warehouse 1, posted open
// with its header built as the window builds it.
std::unique_ptr<PostingRun> HeadlessOrder(TKelvoDataModules& modules) {
  auto run = std::make_unique<PostingRun>(modules);
  run->TipoOperacion = _OrdenCompra;
  run->AumentaCorrelativo = true;
  TOrderHeaderWindow w;
  w.NameDocumento = "NO_ORDENCOMPRA";
  w.DepSource = 1;
  w.KeyProveedor = "PR001";
  w.MonedaOperacion = 1;
  // The status has to be set before the header is built, because BuildPurchaseHeader reads it.
  // With 4 the header carries the given key as its number for now, while a parked order (2) would
  // get PENDIENTE.
  run->EncabezadoOperacion.StatusOp = 4;
  BuildPurchaseHeader(w, nullptr, RandomAllow(0, 2147483646), run->EncabezadoOperacion);
  auto line = std::make_shared<RegItemsProducto>();
  line->Code = line->RealCode = "P0001";
  line->Cantidad = Curr("10");
  line->CantDescarga = Curr("1");
  line->CostoPrecio = line->CostoReal = Curr("1.2");
  line->DepositoUpdateS = 1;
  line->UsaDepositos = true;
  line->RandomPosTran = RandomAllow(1, 2147483646);
  // The list closes with an entry that has no line, as the window's own list does with its empty
  // entry row.
  run->ListUpdate = {{"P0001", line}, {"", nullptr}};
  return run;
}

// Takes the company folder and the number of orders to post; at() throws if either is missing.
KELVO_SCENARIO(post_headless_orders) {
  ChildCompany company(args.at(0));
  return PostSideBySide(company, std::stoi(args.at(1)), HeadlessOrder);
}

// The window's references step: a verified cheque registered with the order.
class TOrdenConCheque : public TKelvoOrdenesComprasForm {
 public:
  using TKelvoOrdenesComprasForm::TKelvoOrdenesComprasForm;
  std::vector<TPaymentReference> ReferenciasVerificadas(int32_t kind) override {
    TPaymentReference r;
    r.Modulo = kind;
    r.Code = "2";
    r.Tipo = 1;
    r.Banco = "B01";
    r.Referencia = "000123";
    r.Cliente = "PR001";
    return {r};
  }
};

// Posts one order with a verified reference and dies in its last step,
// inside the transaction.
KELVO_SCENARIO(post_order_and_die) {
  // The platform is chosen while QApplication is constructed, so this must come first for the
  // child to run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
  // locals of the same scope, declared before it.
  int argc = 1;
  char name[] = "child";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  ChildCompany company(args.at(0));
  TKelvoDataModules& modules = *company.modules;
  modules.DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules.SistemaFiles.qzDataBaseI, false);
  modules.SistemaFiles.SistemaOpenFiles();
  modules.InventarioFiles.InventarioOpenFiles();
  TOrdenConCheque window(modules);
  std::unique_ptr<PostingRun> run = HeadlessOrder(modules);
  // The window is never shown. It only hands its cheque to the run, which must happen before Run
  // so that the reference belongs to the same posting.
  window.RegistrarReferencias(*run, _OrdenCompra);
  // SIGKILL cannot be caught, so no destructor or rollback runs in the child; what the parent
  // finds afterwards is what the files themselves hold.
  run->AfterSteps.push_back([](PostingRun&) { ::kill(::getpid(), SIGKILL); });
  run->DeriveSwitches();
  run->Run();
  return 0;  // not reached
}

class OrdenesProcessTest : public PostingTest {
 protected:
  std::vector<std::string> Numeros() {
    std::vector<std::string> all;
    nuxtor::TNUXTORTable& h = LastHeader();
    // Numbers come in table order, and the first test relies on new orders following the earlier
    // ones.
    for (h.First(); !h.Eof(); h.Next())
      if (h.FieldByName("FTI_TIPO")->AsInteger() == _OrdenCompra) all.push_back(h.FieldByName("FTI_DOCUMENTO")->AsString());
    return all;
  }
};

TEST_F(OrdenesProcessTest, TwoStationsPostTwentyOrdersEachWithConsecutiveNumbers) {
  const std::size_t earlier = Numeros().size();
  SetCounter("NO_ORDENCOMPRA", 1001);
  // The parent lets go of its tables before the children work on the same folder, and opens them
  // again afterwards to read what was written.
  modules.reset();
  EXPECT_EQ(kelvo_test::RunSideBySide("post_headless_orders", {folder, "20"}), std::make_pair(0, 0));
  CreateModules();
  ConnectCompany(*modules);
  EXPECT_EQ(Counter("NO_ORDENCOMPRA"), 1041);
  const std::vector<std::string> all = Numeros();
  ASSERT_EQ(all.size(), earlier + 40);
  // Forty distinct numbers from 1001 to 1040 leave no room for a gap or a repeat. The set sorts
  // text, which agrees with numeric order because the numbers are zero-padded to one width.
  std::set<std::string> numbers(all.begin() + static_cast<std::ptrdiff_t>(earlier), all.end());
  ASSERT_EQ(numbers.size(), 40u);
  EXPECT_EQ(*numbers.begin(), "00001001");
  EXPECT_EQ(*numbers.rbegin(), "00001040");
}

TEST_F(OrdenesProcessTest, AStationKilledBeforeItsCommitLeavesNothing) {
  const std::string stock = "SinvDep" + Settings().PREFIJOINV;
  const auto before = CompanySnapshot(*modules);
  const auto references = TableRows(*modules, "SFormasPagoFlag");
  const auto stock_rows = TableRows(*modules, stock);
  modules.reset();
  kelvo_test::ScenarioProcess child("post_order_and_die", {folder});
  // 128 + SIGKILL is 137, the shell's way of reporting death by that signal. A child that missed
  // the kill would return 0 and fail here.
  EXPECT_EQ(child.Wait(), 128 + SIGKILL);
  CreateModules();
  // The snapshots are compared on freshly opened tables, so the comparison does not rest on
  // anything the parent held in memory before the kill.
  ConnectCompany(*modules);
  EXPECT_EQ(CompanySnapshot(*modules), before);
  EXPECT_EQ(TableRows(*modules, "SFormasPagoFlag"), references);
  EXPECT_EQ(TableRows(*modules, stock), stock_rows);
}

}  // namespace
