// A child killed at every commit step of a detailed transfer and of a
// charge: a second process sees all of the document or nothing of it.
#include <gtest/gtest.h>

#include "documents/posting/posting_run.h"
#include "tests/documents_posting/posting_fixture.h"
#include "tests/support/scenario.h"

namespace {

// A numbered document of `kind` with three lines of P0003 (the transfer's
// in detailed units of a package of 12), posted and killed at the step
// given last in args (commit_kill.h).
int PostKilled(const std::vector<std::string>& args, TOpInventario kind) {
  ChildCompany company(args.at(0));
  PostingRun run(*company.modules);
  run.TipoOperacion = kind;
  run.AumentaCorrelativo = true;
  RegEncOperacion& h = run.EncabezadoOperacion;
  h.Tipo_Documento = kind;
  h.NameDocumento = kind == _Traslados ? "NO_TRANSFERENCIAS" : "NO_CARGOS";
  h.StatusOp = StatusProcesada;
  h.Dep_Source = 1;
  h.Dep_Target = kind == _Traslados ? 2 : 0;
  h.Total_FactorCambio = Curr("1");
  for (int32_t i = 0; i < 3; ++i) {
    auto item = std::make_shared<RegItemsProducto>();
    item->Code = item->RealCode = "P0003";
    item->Cantidad = item->CantOriginal = Curr("5");
    item->CantDescarga = Curr("1");
    item->VentaDetallada = kind == _Traslados;
    item->Capacity = Curr("12");
    item->CostoPrecio = item->CostoReal = kind == _Traslados ? Curr("0.25") : Curr("3.3");
    item->UsaDepositos = true;
    item->DepositoUpdateS = 1;
    item->DepositoUpdateD = h.Dep_Target;
    item->RandomPosTran = i + 1;
    run.ListUpdate.push_back({item->RealCode.str(), item});
  }
  run.ListUpdate.push_back({"", nullptr});
  run.DeriveSwitches();
  SameRunEveryTime();
  kelvo_test::KillAtCommitStep(std::stoi(args.at(1)));
  run.Run();
  return run.OkUpdate ? 0 : 1;
}

KELVO_SCENARIO(post_detailed_transfer_killed_at) { return PostKilled(args, _Traslados); }
KELVO_SCENARIO(post_charge_killed_at) { return PostKilled(args, _Cargos); }

class InventoryProcessTest : public PostingTest {};

TEST_F(InventoryProcessTest, AKilledDetailedTransferOrChargeLeavesAllOrNothing) {
  EXPECT_GE(KillAtEveryCommitStep("post_detailed_transfer_killed_at", {}, {"SinvDep", "SFixed"}), 3);
  EXPECT_GE(KillAtEveryCommitStep("post_charge_killed_at", {}, {"SinvDep", "SFixed"}), 3);
}

}  // namespace
