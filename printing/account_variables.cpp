/*
 * Turns a variable index from a print layout into a value written to one layout component. Values
 * come from the job's header record FormatEnc, from its current account line, or from lookups by
 * TSalesVariables and TDocumentAmounts. RegisterAccountVariables puts the entry points into the
 * shared registry, and each call builds a short-lived TAccountVariables, so the object carries
 * nothing from one variable to the next. Receivables and payables meet in one switch, Shared,
 * while bank transactions and payment orders translate their indexes through two tables into one
 * list of values.
 */
#include "printing/account_variables.h"

#include <exception>
#include <iterator>
#include <stdexcept>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "printing/document_amounts.h"
#include "printing/engine_utilities.h"
#include "printing/print_job.h"
#include "printing/sales_variables.h"
#include "printing/variable_output.h"
#include "printing/variable_registry.h"

namespace out = variable_output;

TAccountVariables::TAccountVariables(TPrintJob& job) : job_(job) {}

void TAccountVariables::AccountLine(int what, LayoutComponent& component) {
  const TKelvoRegCuentas* line = job_.NodoCuentas;
  // Both callers catch this, so a variable printed outside the accounts band leaves its component
  // alone and the print goes on.
  if (!line) throw std::logic_error("no account line is current");
  switch (what) {
    case 0: out::Text(job_, component, ProcessMascara(line->Code, job_.ContabInstalada)); break;
    case 1: out::Text(job_, component, line->Descr.str()); break;
    // SigNo 1 marks a debit and -1 a credit. A line with Monto 50 and SigNo -1 prints empty text
    // for value 2, 50 for value 3 and -50 for value 4.
    case 2:
    case 3:
      // The other side prints empty text, not 0.
      if (line->SigNo == (what == 2 ? 1 : -1)) out::Amount(job_, component, line->Monto);
      else out::Text(job_, component, QString());
      break;
    case 4: out::Amount(job_, component, line->Monto * static_cast<int64_t>(line->SigNo)); break;
    case 5: out::Text(job_, component, line->Tercero); break;
    case 6: out::Text(job_, component, line->CtoCosto); break;
    case 7: out::Amount(job_, component, line->MtoBaseCta); break;
    case 8: out::Amount(job_, component, line->MtoEfectivo); break;
    // The memo comes from the document header, not from the line, yet it still needs a current
    // line because the check above runs first.
    case 9: out::Memo(job_, component, job_.FormatEnc.Total_DetalleComentario, true); break;
    default: break;
  }
}

// Writes one value common to receivables and payables. The owner matters only for the account
// balances at 38 to 43. An index without a case leaves the component unchanged, and errors are
// left to the two callers, which catch them.
void TAccountVariables::Shared(int index, int owner, LayoutComponent& component) {
  const RegEncOperacion& e = job_.FormatEnc;
  TSalesVariables sales(job_, e);
  const auto text = [&](const std::string& value) { out::Text(job_, component, value); };
  // Chooses between two ways of printing money: conv passes the value through ConvertCambio for
  // this component, while amount prints it as stored. Percentages and the exchange factor use
  // amount, since converting them would falsify them.
  const auto conv = [&](Currency value) { out::Amount(job_, component, sales.ConvertCambio(component, value)); };
  const auto amount = [&](Currency value) { out::Amount(job_, component, value); };
  // GetCancelado receives the component and does the writing itself, so nothing is printed here.
  // The cases that pass false for number are 15, 17, 19 and 57.
  const auto payment = [&](int mode, int kind_code, bool number = true) {
    sales.GetCancelado(mode, kind_code, true, true, number, &component);
  };
  const auto rate_text = [&](Currency rate) {
    // The rate follows the job's number format; trimming removes any padding that a width in that
    // format adds.
    out::Text(job_, component, QString::fromStdString(Format(job_.FormatNumero.toStdString(), {rate})).trimmed());
  };
  switch (index) {
    case 0: text(e.NumeroDocumento.str()); break;
    case 1: out::Date(job_, component, e.TotalF_Emision); break;
    case 2: out::Date(job_, component, e.TotalF_Vencimiento); break;
    case 3: conv(e.TotalCosto); break;
    case 4: conv(e.Total_SaldoOperacion); break;
    case 5:
      // The seller's name needs a table lookup, so without data modules the component keeps its
      // content.
      if (job_.Data())
        text(FindProveedorCliente(job_.Data()->DataModuleTrans.FSOURCE_VEN, e.Total_VendedorActivo.str(),
                                  "FV_DESCRIPCION"));
      break;
    case 6: conv(e.Total_BaseImponible); break;
    // An exempt document prints 0 here whatever tax amount the header holds. Index 10 does the
    // same for the second tax, but the rates at 8 and 11 are printed regardless of the exemption.
    case 7: conv(e.Total_Excento ? Currency() : e.Total_Imp1Moneda); break;
    case 8: rate_text(job_.Rate1()); break;
    case 9: conv(e.Total_BaseImponibleImp2); break;
    case 10: conv(e.Total_Excento ? Currency() : e.Total_Imp2Moneda); break;
    case 11: rate_text(job_.Rate2()); break;
    case 12: conv(e.Total_Neto); break;
    case 13: payment(0, 0); break;
    case 14: payment(1, 0); break;
    case 15: payment(2, 1, false); break;
    case 16: payment(3, 0); break;
    case 17: payment(4, 0, false); break;
    case 18: payment(5, 0); break;
    case 19: payment(6, 0, false); break;
    case 20: conv(e.Total_FleteMoneda); break;
    case 21: amount(e.Total_FletePorcent); break;
    case 22: conv(e.Total_Dcto1Moneda); break;
    case 23: amount(e.Total_Dcto1Porcent); break;
    case 24: conv(e.Total_Dcto2Moneda); break;
    case 25: amount(e.Total_Dcto2Porcent); break;
    case 26: payment(9, 6); break;
    case 27: payment(11, 7); break;
    case 28: payment(10, 4); break;
    case 29: out::Integer(job_, component, Currency::FromInteger(e.Dep_Source)); break;
    case 30: out::Integer(job_, component, Currency::FromInteger(e.Dep_Target)); break;
    // The part already settled: a net total of 100 with an open balance of 30 gives 70, which is
    // then converted. Subtracting first means only one conversion takes place.
    case 31: conv(e.Total_Neto - e.Total_SaldoOperacion); break;
    case 32: out::Text(job_, component, sales.FindMonedas(e.Total_MonedaPago)); break;
    case 33: out::Memo(job_, component, e.Total_DetalleComentario); break;
    case 34: out::Text(job_, component, sales.FindMonedas(e.MonedaOp)); break;
    case 35: amount(e.Total_FactorCambio); break;
    case 36: text(e.DescripClasify); break;
    case 37: conv(e.Total_DescuentoCuadre); break;
    case 38:
    case 39:
    case 40:
    case 41:
    case 42:
    case 43: {
      // Six indexes cover three selections with two variants each. Index 38 is slot 0 and asks for
      // selection 1, variant 0; index 41 is slot 3 and asks for selection 0, variant 1; index 43
      // is slot 5 and asks for selection 2, variant 1.
      static const int kSelection[] = {1, 1, 0, 0, 2, 2};
      const int slot = index - 38;
      amount(Currency::FromDouble(TDocumentAmounts(job_).GetSaldoCuenta(e.Responsable, owner, kSelection[slot], slot % 2)));
      break;
    }
    case 44: text(e.Total_NumeroControl.str()); break;
    case 45: text(e.Total_OrdenCompra.str()); break;
    // Prints the same date as index 2, just as 59 repeats 49; layouts may use either number, so
    // both have to stay.
    case 46: out::Date(job_, component, e.TotalF_Vencimiento); break;
    case 47: amount(e.Total_OtrosCostos); break;
    case 48: amount(e.Total_PrecioVenta); break;
    case 49: text(e.Total_CentroCosto); break;
    case 50: text(e.Total_PersonaContacto); break;
    case 51: text(e.Total_RifCliente.str()); break;
    case 52: text(e.Total_NitCliente.str()); break;
    case 53: text(e.Total_TelefonoContacto); break;
    case 54: out::Memo(job_, component, e.Total_DireccionDespacho); break;
    case 55: out::Text(job_, component, out::HoraEmision(e)); break;
    case 56: payment(10, 8); break;
    case 57: payment(2, 8, false); break;
    case 58: text(e.Total_Serie); break;
    case 59: text(e.Total_CentroCosto); break;
    // Deliberately separate from its neighbours: this index is accepted and writes nothing.
    case 60: break;
    case 61:
    case 62:
    // Indexes 61, 62 and 63 become amounts 1, 2 and 3.
    case 63: sales.GetCanceladoOtroMontos(index - 60, component, true, true); break;
    case 64: conv(e.TotalCostoReal); break;
    case 65: text(e.Total_ZonaActiva.str()); break;
    default: break;
  }
}

void TAccountVariables::AssignVariablesOperacionesCtasCobrar(int index, LayoutComponent& component) {
  const RegEncOperacion& e = job_.FormatEnc;
  try {
    // Index 66 is handled here because it means something else for payables, where the same change
    // amount sits at 79. When Total_VtanaPago is not 1 the component shows 0 instead of staying
    // unchanged.
    if (index == 66) out::Amount(job_, component, e.Total_VtanaPago == 1 ? e.Total_CambioMonto : Currency());
    else Shared(index, 1, component);
  } catch (const std::exception&) {
    // A value that cannot be computed leaves the component as far as it got.
  }
}

void TAccountVariables::AssignVariablesOperacionesCtasPagar(int index, LayoutComponent& component) {
  const RegEncOperacion& e = job_.FormatEnc;
  try {
    // Ten consecutive indexes map onto the account-line values, so 67 becomes 0 (code), 70 becomes
    // 3 (credit) and 76 becomes 9 (memo).
    if (index >= 67 && index <= 76) {
      AccountLine(index - 67, component);
      return;
    }
    switch (index) {
      case 66: out::Text(job_, component, e.Total_VueltoST); break;
      case 77: out::Amount(job_, component, e.Total_CapitalExtra); break;
      case 78: out::Amount(job_, component, e.Total_PesoDocumento); break;
      case 79: out::Amount(job_, component, e.Total_VtanaPago == 1 ? e.Total_CambioMonto : Currency()); break;
      // Whatever is not special to payables goes to the shared list with owner 0; numbers above 79
      // find no case there and write nothing.
      default: Shared(index, 0, component); break;
    }
  } catch (const std::exception&) {
    // An account value outside the accounts band leaves the component.
  }
}

namespace {

// The values a bank transaction or a payment order prints; the two
// variable lists order them differently, so each list is a table of these.
enum BankValue : int {
  // Header values count up from 0 to 25 (kSerie), far below kAccountLine, so one comparison in
  // BankTable tells the two groups apart. A new header value must stay below 100.
  kNumero, kOrdenCompra, kEmision, kVencimiento, kDiasVcto, kCosto, kImp1, kSourceName, kProposito,
  kComentario, kDcto1, kDcto2, kAutorizado, kTelefono, kFactorCambio, kDescuentoCuadre, kNeto,
  kSaldo, kOtrosCostos, kHora, kCentroCosto, kClasify, kVentaBruta, kCostoDeVenta, kNumeroFactLote,
  kSerie,
  kAccountLine = 100,  // + the account-line value (0–9)
};

// The position in this list is the variable index used by layouts, so inserting or moving an entry
// changes what every later index prints. Index 17 holds kAccountLine + 3 and therefore prints the
// credit side of the account line.
constexpr int kBancos[] = {
    kNumero, kOrdenCompra, kEmision, kVencimiento, kDiasVcto, kCosto, kImp1, kSourceName, kProposito,
    kComentario, kDcto1, kDcto2, kAutorizado, kTelefono, kAccountLine + 0, kAccountLine + 1,
    kAccountLine + 2, kAccountLine + 3, kAccountLine + 4, kFactorCambio, kDescuentoCuadre, kNeto, kSaldo,
    kOtrosCostos, kAccountLine + 5, kAccountLine + 6, kAccountLine + 7, kAccountLine + 8, kAccountLine + 9,
    kHora, kCentroCosto, kClasify, kVentaBruta, kCostoDeVenta};

// The same numbers mean other values than in the bank list: index 6 is TotalCosto here but the
// first tax there, and the credit side is at 16 instead of 17.
constexpr int kOrdenesPago[] = {
    kNumero, kEmision, kVencimiento, kProposito, kNumeroFactLote, kSerie, kCosto, kSourceName, kComentario,
    kDcto1, kDcto2, kAutorizado, kTelefono, kAccountLine + 0, kAccountLine + 1, kAccountLine + 2,
    kAccountLine + 3, kAccountLine + 4, kFactorCambio, kAccountLine + 5, kAccountLine + 6,
    kAccountLine + 7, kAccountLine + 8, kAccountLine + 9, kCentroCosto, kClasify};

// Catches an entry added or lost by accident, but not two entries that changed places.
static_assert(std::size(kBancos) == 34 && std::size(kOrdenesPago) == 26);

}  // namespace

void TAccountVariables::BankTable(const int* values, int count, int index, LayoutComponent& component) {
  // The index comes from the layout, so it is checked before it is used to read the table; one
  // outside the list leaves the component as it is.
  if (index < 0 || index >= count) return;
  const RegEncOperacion& e = job_.FormatEnc;
  const auto text = [&](const std::string& value) { out::Text(job_, component, value); };
  const auto amount = [&](Currency value) { out::Amount(job_, component, value); };
  const int value = values[index];
  try {
    if (value >= kAccountLine) {
      // Removes the offset again: 103 in the table asks AccountLine for value 3.
      AccountLine(value - kAccountLine, component);
      return;
    }
    switch (value) {
      case kNumero: text(e.NumeroDocumento.str()); break;
      case kOrdenCompra: text(e.Total_OrdenCompra.str()); break;
      case kEmision: out::Date(job_, component, e.TotalF_Emision); break;
      case kVencimiento: out::Date(job_, component, e.TotalF_Vencimiento); break;
      case kDiasVcto: out::Integer(job_, component, Currency::FromInteger(e.Total_DiasVcto)); break;
      // Amounts of bank transactions and payment orders are printed as stored, without the
      // ConvertCambio step that Shared applies to most of its money values.
      case kCosto: amount(e.TotalCosto); break;
      case kImp1: amount(e.Total_Imp1Moneda); break;
      case kSourceName: text(e.Dep_SourceName); break;
      case kProposito: text(e.Proposito); break;
      case kComentario: out::Memo(job_, component, e.Total_DetalleComentario); break;
      case kDcto1: amount(e.Total_Dcto1Moneda); break;
      case kDcto2: amount(e.Total_Dcto2Moneda); break;
      case kAutorizado: text(e.Total_Autorizado); break;
      case kTelefono: text(e.Total_TelefonoContacto); break;
      case kFactorCambio: amount(e.Total_FactorCambio); break;
      case kDescuentoCuadre: amount(e.Total_DescuentoCuadre); break;
      case kNeto: amount(e.Total_Neto); break;
      case kSaldo: amount(e.Total_SaldoOperacion); break;
      case kOtrosCostos: amount(e.Total_OtrosCostos); break;
      case kHora: out::Text(job_, component, out::HoraEmision(e)); break;
      case kCentroCosto: text(e.Total_CentroCosto); break;
      case kClasify: text(e.DescripClasify); break;
      case kVentaBruta: amount(e.Total_VentaBruta); break;
      case kCostoDeVenta: amount(e.Total_CostoDeVenta); break;
      case kNumeroFactLote: text(e.Total_NumeroFactLote); break;
      case kSerie: text(e.Total_Serie); break;
      default: break;
    }
  } catch (const std::exception&) {
    // An account value outside the accounts band leaves the component.
  }
}

void TAccountVariables::AssignVariablesOperacionesBancos(int index, LayoutComponent& component) {
  // The element count travels separately because the array decays to a pointer in the call and
  // BankTable could not recover its size.
  BankTable(kBancos, static_cast<int>(std::size(kBancos)), index, component);
}

void TAccountVariables::AssignVariablesOperacionesOrdenesPago(int index, LayoutComponent& component) {
  BankTable(kOrdenesPago, static_cast<int>(std::size(kOrdenesPago)), index, component);
}

void TAccountVariables::AssignVariablesOperacionesPunto(int index, LayoutComponent& component) {
  const RegEncOperacion& e = job_.FormatEnc;
  if (e.StatusOp == 1) return;
  try {
    switch (index) {
      case 0: out::Text(job_, component, e.NumeroDocumento.str()); break;
      case 1: out::Amount(job_, component, e.TotalCosto); break;
      case 2: out::Memo(job_, component, e.Total_DetalleComentario); break;
      default: break;
    }
  } catch (const std::exception&) {
    // A value that cannot be computed leaves the component as far as it got.
  }
}

void RegisterAccountVariables() {
  TVariableRegistry& registry = TVariableRegistry::Shared();
  // Adds a header routine to a kind without losing what is already registered for it. The existing
  // entry is copied, its Header replaced, and its Line replaced only when gastos is true; then the
  // merged entry is stored.
  const auto add = [&registry](int kind, TVariableRoutine header, bool gastos) {
    TVariableRoutines routines;
    // Without this copy, registering the header would drop a line routine set earlier for the same
    // kind.
    if (const TVariableRoutines* known = registry.Find(kind)) routines = *known;
    routines.Header = std::move(header);
    // The expense lines of receivables and payables show nothing.
    if (gastos) routines.Line = [](TPrintJob&, const TVariableCall&, LayoutComponent&) {};
    registry.Register(kind, std::move(routines));
  };
  add(19, [](TPrintJob& job, const TVariableCall& call, LayoutComponent& component) {
    TAccountVariables(job).AssignVariablesOperacionesCtasCobrar(call.Index, component);
  }, true);
  add(20, [](TPrintJob& job, const TVariableCall& call, LayoutComponent& component) {
    TAccountVariables(job).AssignVariablesOperacionesCtasPagar(call.Index, component);
  }, true);
  add(18, [](TPrintJob& job, const TVariableCall& call, LayoutComponent& component) {
    // Both document types share kind 18, so the choice is made at each call from the header. Index
    // 6 prints the cost when StatusOp is 4 and the first tax for any other status.
    if (job.FormatEnc.StatusOp == 4) TAccountVariables(job).AssignVariablesOperacionesOrdenesPago(call.Index, component);
    else TAccountVariables(job).AssignVariablesOperacionesBancos(call.Index, component);
  }, false);
  // Passing false, as for kind 18, keeps any line routine that is already registered for this
  // kind.
  add(24, [](TPrintJob& job, const TVariableCall& call, LayoutComponent& component) {
    TAccountVariables(job).AssignVariablesOperacionesPunto(call.Index, component);
  }, false);
}
