// Documents of the advance and payable posting tests, shared by the
// tests in one process and the children of the process tests: an invoice
// paid with a customer's advance and a purchase of PR001.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "documents/payments/payment_session.h"
#include "tests/documents_posting/ledger_fixture.h"
#include "tests/documents_posting/posting_steps_fixture.h"

// A ticked entry of the payment window's advance list.
inline ClassicPaymentModel::TNodoAplicarAdelanto TickedAdvance(int32_t id) {
  ClassicPaymentModel::TNodoAplicarAdelanto node;
  node.Marcado = true;
  node.NAutoInc = id;
  return node;
}

// An advance of C0001: `amount` foreign received as `local`.
inline int32_t CustomerForeignAdvance(TKelvoDataModules& modules, const char* amount = "100",
                                      const char* local = "400") {
  return ledger_test::Seed(modules, "FCC", ledger_test::AdvanceSeed("C0001", local, amount, "4", 2));
}

// Invoice "00000125" of C0001 at `factor`, net 100.00 in its currency, paid
// with an advance line of `used`, through the classic window with the
// second currency chosen and the advances `ticked`.
inline std::unique_ptr<TReceivableRun> AdvanceInvoice(TKelvoDataModules& modules, PaymentSession& session,
                                                      const char* factor, const char* used,
                                                      const std::vector<int32_t>& ticked) {
  auto run = CreditInvoice(modules);
  RegEncOperacion& h = run->EncabezadoOperacion;
  h.NumeroDocumento = "00000125";
  h.MonedaOp = 2;
  h.Total_FactorCambio = Curr(factor);
  h.Total_Bruto = h.Total_BaseImponible = Curr("100");
  h.Total_Dcto1Porcent = h.Total_Dcto1Moneda = h.Total_Imp1Moneda = Currency();
  h.Total_Neto = Curr("100");
  h.Total_SaldoOperacion = Curr("100") - Curr(used);
  h.Total_RegistroCancelado[0].TipoPago = 6;
  h.Total_RegistroCancelado[0].MontoPago = Curr(used);
  session.KelvoMontoCanceladoForm = std::make_unique<TKelvoMontoCanceladoForm>(modules, 0);
  ClassicPaymentModel& model = *session.Classic();
  model.UpdateStatusCancelado();
  model.EsImportada = true;
  model.GroupMoneda = 1;
  model.ClienteOrigen = "C0001";
  model.DescripMonedaLocal = "Bolívares";
  model.DescripMonedaExt = "Dólares";
  for (int32_t id : ticked) model.DisplayAdelantos.push_back(TickedAdvance(id));
  run->Pagos = &session;
  return run;
}

// The real payable steps on top of the real stock and cost steps.
class TPayablesRun : public TStepsRun {
 public:
  using TStepsRun::TStepsRun;
  void UpdateProveedoresOperacion(int32_t line) override { PostingRun::UpdateProveedoresOperacion(line); }
  void GoUpdateCuentasXPagar() override { PostingRun::GoUpdateCuentasXPagar(); }
};

// Purchase "C-1" of PR001: `quantity` x P0001 at `cost` (10 at 7.00: base
// 70.00, tax 16 % 11.20, net 81.20); `paid` in cash through the classic
// window (none: on credit, without the window).
inline std::unique_ptr<TPayablesRun> PurchaseOfPR001(TKelvoDataModules& modules, PaymentSession& session,
                                                     const char* paid, const char* quantity = "10",
                                                     const char* cost = "7") {
  auto run = std::make_unique<TPayablesRun>(modules);
  run->TipoOperacion = _Compras;
  RegEncOperacion& h = run->EncabezadoOperacion;
  h.Tipo_Documento = _Compras;
  h.StatusOp = StatusProcesada;
  h.Dep_Source = 1;
  h.MonedaOp = 1;
  h.Total_MonedaPago = 1;
  h.NumeroDocumento = "C-1";
  h.Total_NumeroDocumento = "C-1";
  h.Total_NumeroControl = "00-77";
  h.Responsable = "PR001";
  h.Total_FactorCambio = Curr("1");
  TryEncodeDate(2026, 3, 15, h.TotalF_Emision);
  h.Total_Bruto = h.Total_BaseImponible = Curr("70");
  h.Total_Imp1Porcent = Curr("16");
  h.Total_Imp1Moneda = Curr("11.2");
  h.Total_Neto = Curr("81.2");
  h.Total_SaldoOperacion = Curr("81.2");
  auto line = StepItem("P0001", quantity, cost);
  run->ListUpdate = {{"P0001", line}, {"", nullptr}};
  if (paid != nullptr) {
    h.Total_SaldoOperacion = std::max(Currency(), h.Total_Neto - Curr(paid));
    h.Total_RegistroCancelado[0].MontoPago = Curr(paid);
    session.KelvoMontoCanceladoForm = std::make_unique<TKelvoMontoCanceladoForm>(modules, 1);
    session.Classic()->ClienteOrigen = "PR001";
    run->Pagos = &session;
  }
  return run;
}
