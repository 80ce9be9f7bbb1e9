/*
 * Fills one layout component with one value of a purchase document, chosen by a numeric index. One
 * routine reads the header in the job's FormatEnc, the other a single entry of ArrayItems; both
 * borrow TSalesVariables for currency conversion and write through the variable_output helpers.
 * The registration at the end ties them to their document kinds, and the line routine then takes
 * its position from the job's PosItem, so PosItem must already point at the line being printed.
 * Stock figures travel through the job's RegOtros rather than through return values.
 */
#include "printing/purchase_variables.h"

#include <exception>

#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/settings.h"
#include "printing/company_variables.h"
#include "printing/document_amounts.h"
#include "printing/engine_utilities.h"
#include "printing/print_job.h"
#include "printing/sales_variables.h"
#include "printing/variable_output.h"
#include "printing/variable_registry.h"

namespace out = variable_output;

// Holds a reference, since a TPrintJob cannot be copied, so the job must outlive this object.
TPurchaseVariables::TPurchaseVariables(TPrintJob& job) : job_(job) {}

// An index without a case leaves the component as it was. Exceptions end here, so one value that
// fails does not stop the rest of the pass.
void TPurchaseVariables::AssignVariablesOperacionesCompra(int index, LayoutComponent& component) {
  const TKelvoSettings& s = Settings();
  const RegEncOperacion& e = job_.FormatEnc;
  TSalesVariables sales(job_, e);
  const auto text = [&](const std::string& value) { out::Text(job_, component, value); };
  const auto conv = [&](Currency value) { out::Amount(job_, component, sales.ConvertCambio(component, value)); };
  // SubTotal receives the amount before ConvertCambio does; swapping the two would hand it
  // converted figures.
  const auto sub_conv = [&](int code, Currency value) { conv(out::SubTotal(job_, code, component, value)); };
  // The amount goes through GetIndexIVA first, then the subtotal, then the conversion. tax2
  // selects which of the two purchase freight settings GetIndexIVA is given. The callers' codes
  // follow the index: 21 to 26 use 4 to 9, so each has a subtotal code of its own.
  const auto rate = [&](int mode, int code, Currency value, bool tax2) {
    sub_conv(code, sales.GetIndexIVA(tax2 ? s.FleteSCompras2 : s.FleteScompras1, mode, value, component));
  };
  // Payments: ReviewFactor, ApplyFactor and EsNumero on unless said.
  const auto payment = [&](int mode, int kind_code, bool apply = true, bool number = true) {
    // Nothing is taken back from GetCancelado here; it gets the component's address and does any
    // writing itself.
    sales.GetCancelado(mode, kind_code, true, apply, number, &component);
  };
  try {
    switch (index) {
      case 0: text(e.NumeroDocumento.str()); break;
      case 1: text(e.Total_OrdenCompra.str()); break;
      case 2: out::Date(job_, component, e.TotalF_Emision); break;
      case 3: out::Date(job_, component, e.TotalF_Vencimiento); break;
      case 4: out::Integer(job_, component, Currency::FromInteger(e.Total_DiasVcto)); break;
      case 5: out::Text(job_, component, sales.FindMonedas(e.MonedaOp)); break;
      case 6: out::Amount(job_, component, e.Total_FactorCambio); break;
      case 7: text(e.Dep_SourceName); break;
      case 8: text(e.Total_PersonaContacto); break;
      case 9: text(e.Total_TelefonoContacto); break;
      case 10: out::Memo(job_, component, e.Total_DireccionDespacho); break;
      case 11: text(e.AutorizadoPor); break;
      case 12: out::Integer(job_, component, out::SubTotal(job_, 0, component, Currency::FromInteger(e.TotalItems))); break;
      case 13: out::Memo(job_, component, e.Total_DetalleComentario); break;
      case 14: text(e.DescripClasify); break;
      case 15: sub_conv(3, e.Total_Bruto); break;
      case 16: conv(e.Total_Dcto1Moneda); break;
      // Percentages skip ConvertCambio because they are not money and must not change with the
      // exchange rate.
      case 17: out::Amount(job_, component, e.Total_Dcto1Porcent, false); break;
      case 18: conv(e.Total_Dcto2Moneda); break;
      case 19: out::Amount(job_, component, e.Total_Dcto2Porcent, false); break;
      case 20: conv(e.Total_FleteMoneda); break;
      case 21: rate(0, 4, e.Total_BaseImponible, false); break;
      case 22: rate(1, 5, sales.GetMontoExento(), false); break;
      case 23: rate(3, 6, e.Total_BaseImponibleImp2, true); break;
      // The part outside the second tax is derived, not stored: a gross of 1000 with a base of 800
      // gives 200.
      case 24: rate(5, 7, e.Total_Bruto - e.Total_BaseImponibleImp2, true); break;
      case 25: rate(2, 8, e.Total_Imp1Moneda, false); break;
      case 26: rate(4, 9, e.Total_Imp2Moneda, true); break;
      // The total before taxes: a gross of 1000, discounts of 100 and 50 and a freight of 20 give
      // 870.
      case 27: conv(e.Total_Bruto - e.Total_Dcto1Moneda - e.Total_Dcto2Moneda + e.Total_FleteMoneda); break;
      case 28: conv(e.Total_Neto); break;
      // The part already settled is the net less the open balance: 500 with 120 still open gives
      // 380.
      case 29: conv(e.Total_Neto - e.Total_SaldoOperacion); break;
      case 30: conv(e.Total_SaldoOperacion); break;
      case 31: payment(0, 0); break;
      case 32: payment(1, 0); break;
      case 33: payment(2, 1, true, false); break;
      case 34: payment(3, 0); break;
      case 35: payment(4, 0, true, false); break;
      case 36: payment(5, 0); break;
      case 37: payment(6, 0, true, false); break;
      case 38: payment(7, 4); break;
      case 39: payment(8, 4); break;
      case 40: payment(9, 6); break;
      case 41: payment(10, 5); break;
      case 42: payment(12, 5, false); break;
      case 43: out::Text(job_, component, sales.FindMonedas(e.Total_MonedaPago)); break;
      case 44: text(e.Total_RifCliente.str()); break;
      case 45: text(e.Total_NitCliente.str()); break;
      case 46:
      case 47:
      // The mode cannot be computed from the index: 31 to 41 map to 0 to 10, but 42 passes 12, and
      // 61 and 62 pass 18 and 19.
      case 48:
      case 49: {
        // The supplier's balance: selection 1 for 46/47, 0 for 48/49.
        const int selection = index < 48 ? 1 : 0;
        // The last argument is the index's parity, so 46 and 48 pass 0 while 47 and 49 pass 1. The
        // balance is printed without ConvertCambio.
        out::Amount(job_, component,
                    Currency::FromDouble(TDocumentAmounts(job_).GetSaldoCuenta(e.Responsable, 0, selection, index % 2)));
        break;
      }
      case 50: text(e.Total_CentroCosto); break;
      case 51: text(e.Total_NumeroControl.str()); break;
      case 52:
      case 53:
      case 54:
      // Indexes 52 to 55 become 1 to 4, and only 55 sets the final flag.
      case 55: sales.GetDetalleRetencion(component, index - 51, index == 55 ? 1 : 0); break;
      case 56: out::Text(job_, component, out::HoraEmision(e)); break;
      case 57: sales.PrepararDetalleRetenciones(component); break;
      case 58:
      case 59:
      case 60: sales.GetCanceladoOtroMontos(index - 57, component, true, true); break;
      case 61: payment(18, 0); break;
      case 62: payment(19, 0, true, false); break;
      default: break;
    }
  } catch (const std::exception&) {
    // A value that cannot be computed leaves the component as far as it got.
  }
}

// Position is 1-based. Position 0, which PosItem holds before the first line, is rejected, and so
// is the list's closing entry, which carries no line; in both cases the component stays untouched.
void TPurchaseVariables::AssignVariablesDetalleCompras(int position, int index, LayoutComponent& component) {
  if (!job_.ArrayItems || job_.ArrayItems->empty() || index > 39 || position < 1 ||
      position > static_cast<int>(job_.ArrayItems->size()))
    return;
  const RegItemsProducto* line = (*job_.ArrayItems)[static_cast<std::size_t>(position - 1)].Item.get();
  if (!line) return;
  const RegEncOperacion& e = job_.FormatEnc;
  TSalesVariables sales(job_, e);
  // An exempt purchase prints its lines without taxes.
  const int64_t n = e.Total_Excento ? 0 : 1;
  // With a cost of 10, taxes of 1.60 and 0.40 and a quantity of 3, index 12 prints 12 and index 14
  // prints 36; on an exempt purchase n is 0 and they print 10 and 30.
  const Currency taxes = (line->MontoImpuesto1 + line->MontoImpuesto2) * n;
  const auto text = [&](const std::string& value) { out::Text(job_, component, value); };
  const auto conv = [&](Currency value) { out::Amount(job_, component, sales.ConvertCambio(component, value)); };
  const auto quantity = [&](Currency value) { out::Quantity(job_, component, value, line->_Decimal); };
  // Must run before RegOtros is read, because the cases below take their figure from there. It
  // yields false without source tables, as for a document rendered from a fixture, and the
  // component is then left alone.
  const auto stock = [&](int selector) {
    TKelvoDataModules* data = job_.Data();
    return data && GetExistenciasActuales(job_, data->InventarioFiles.FT_INVDEPO, position, selector);
  };
  try {
    if (index >= 21 && index <= 32) {
      // Price levels 1–6 before (21–26) and with taxes (27–32), from the
      // line's new cost record when it has one.
      const double price =
          TDocumentAmounts(job_).ReadRegistroBlob(true, index >= 27 ? 1 : 0, (index - 21) % 6 + 1, position - 1, false);
      out::Amount(job_, component, Currency::FromDouble(price), false);
      return;
    }
    switch (index) {
      case 0: text(line->Code.str()); break;
      case 1: out::Text(job_, component, SinInterrogacion(QString::fromStdString(line->DetalleDescr.str()))); break;
      case 2:
        AddMemoDetalle(job_, position, QString::fromStdString(line->DetalleDescr.str()).left(1), line->DetalleMemo,
                       component);
        break;
      case 3: text(line->NloteMatriz.str()); break;
      case 4: quantity(line->Cantidad); break;
      case 5: quantity(line->CantOrigen); break;
      case 6: out::Text(job_, component, QString::number(position)); break;
      case 7: conv(line->CostoPrecio); break;
      case 8: conv(line->MontoImpuesto1 * n); break;
      case 9: out::Amount(job_, component, line->IVA1, false, u'%'); break;
      case 10: conv(line->MontoImpuesto2 * n); break;
      case 11: out::Amount(job_, component, line->IVA2, false, u'%'); break;
      case 12: conv(line->CostoPrecio + taxes); break;
      case 13: conv(line->Cantidad * line->CostoPrecio); break;
      case 14: conv((line->CostoPrecio + taxes) * line->Cantidad); break;
      case 15:
        if (job_.Data())
          out::Text(job_, component,
                    GetDepositoDestino(job_, job_.Data()->InventarioFiles.FDP_DEPOSITO, line->DepositoUpdateS));
        break;
      case 16:
        if (stock(2)) out::Text(job_, component, job_.RegOtros.PuestoDep1);
        break;
      case 17:
        if (stock(0)) quantity(job_.RegOtros.ExistDep1);
        break;
      case 18:
        if (stock(1)) quantity(job_.RegOtros.ExistDetDep1);
        break;
      case 19:
        if (stock(6)) quantity(job_.RegOtros.ExistTotal);
        break;
      case 20: out::Text(job_, component, job_.StringSeriales); break;
      case 33:
        // The whole size list becomes the memo's single line, replacing what it held; components
        // of another class are left unchanged.
        if (component.Class == ComponentClass::Memo) component.Lines = QStringList{job_.ListaDeTallas};
        break;
      case 34: text(line->CentroDeCosto.str()); break;
      case 35:
        // A line without a new cost record leaves the component.
        if (line->NewCostos) out::Date(job_, component, line->NewCostos->FechaVencimiento);
        break;
      case 36: conv(line->PrecioSinDescuento); break;
      case 37: conv(line->DescuentoParcialMonto + line->DescuentoParcialMonto2); break;
      case 38: {
        Currency percent;
        // The percentage comes from the two prices, not from the discount amounts: 80 after and
        // 100 before the discount give 100 - 0.8 * 100 = 20. Without a positive discount the
        // division is skipped and the default amount is printed.
        if (line->DescuentoParcialMonto + line->DescuentoParcialMonto2 > Currency()) {
          const Currency hundred = Currency::FromInteger(100);
          percent = RoundedAmount(hundred - DivCero(line->PrecioConDescuento, line->PrecioSinDescuento) * hundred);
        }
        out::Amount(job_, component, percent);
        break;
      }
      case 39: out::Text(job_, component, TDocumentAmounts(job_).GetNameDetalladas(line->VentaDetallada)); break;
      default: break;
    }
  } catch (const std::exception&) {
    // A value that cannot be computed leaves the component as far as it got.
  }
}

void RegisterPurchaseVariables() {
  TVariableRegistry& registry = TVariableRegistry::Shared();
  for (const int kind : {5, 6, 7, 8, 23}) {
    TVariableRoutines routines;
    // Starts from the routines the kind already has, so any besides Header and Line survive the
    // new registration.
    if (const TVariableRoutines* known = registry.Find(kind)) routines = *known;
    routines.Header = [](TPrintJob& job, const TVariableCall& call, LayoutComponent& component) {
      TPurchaseVariables(job).AssignVariablesOperacionesCompra(call.Index, component);
    };
    routines.Line = [](TPrintJob& job, const TVariableCall& call, LayoutComponent& component) {
      TPurchaseVariables(job).AssignVariablesDetalleCompras(job.PosItem, call.Index, component);
    };
    registry.Register(kind, std::move(routines));
  }
}
