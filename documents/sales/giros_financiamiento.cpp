/*
 * Handles the instalment plan of a sale: reading a saved one back, storing a new one in the
 * operation header and printing its bills. For a saved document, LeerFinanciamiento copies the
 * table fields into a plain record and LoadFinanciamientoFromFile puts that record into a
 * FinancingPlan and recalculates it. In the other direction, FillDataFinanciamiento writes the
 * plan's edits and labels to the header when a payment line is of type 5. TGirosRun prints one
 * form per bill and format, with FillEncabezadoReporte giving each bill a header of its own.
 */
#include "documents/sales/giros_financiamiento.h"
#include <algorithm>

#include "core/pascal_format.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"
#include "documents/framework/print_plan.h"
#include "documents/payments/classic_payment_model.h"

namespace {

constexpr int kGiroFormatosCxC = 19;

// Counts bytes, and text shorter than the limit comes back whole.
std::string GiroLeft(const std::string& text, std::size_t size) { return text.substr(0, std::min(size, text.size())); }

}  // namespace

RegConfigGiros ReadConfigFinanciamiento() {
  RegConfigGiros record{};
  record.NameExtras = "Gastos de Cobranza :";
  // A stored configuration replaces the whole record, so the caption above survives just when
  // there is none. For the same reason IsLoaded is set afterwards.
  if (ConfigGirosExists()) record = ReadConfigGiros();
  record.IsLoaded = true;
  return record;
}

TFinanciamientoGuardado LeerFinanciamiento(const nuxtor::TNUXTORTable& h) {
  auto whole = [&h](const char* f) {
    // A table without this column gives zero instead of failing; the amount reader below does the
    // same.
    const nuxtor::TField* field = h.FindField(f);
    return field != nullptr ? field->AsInteger() : 0;
  };
  auto amount = [&h](const char* f) {
    const nuxtor::TField* field = h.FindField(f);
    return field != nullptr ? field->AsCurrency() : Currency();
  };
  TFinanciamientoGuardado g;
  g.Cuotas = whole("FTI_FCTDCUOTA");
  g.Extraordinarias = whole("FTI_FCTDEXTRAORDINARIA");
  g.Inicial = amount("FTI_FINICIAL");
  g.Saldo = amount("FTI_SALDOFINANCIAR");
  g.InteresP = amount("FTI_FINTERESESP");
  g.ManejoP = amount("FTI_FMANEJOP");
  g.Cobranza = amount("FTI_FCOBRANZA");
  g.Extraordinaria = amount("FTI_FEXTRAORDINARIA");
  g.IntExtraordinaria = amount("FTI_FINTEXTRAORDINARIA");
  g.BaseImponible = amount("FTI_BASEIMPONIBLE");
  g.BaseImponible2 = amount("FTI_BASEIMPONIBLE2");
  g.CapitalExtra = amount("FTI_CAPITALCUOTAEXTRA");
  // A missing or null date leaves PrimeraCuota at its default, which the loader turns into an
  // empty edit when it is not above zero.
  if (const nuxtor::TField* f = h.FindField("FTI_PRIMERACUOTA"); f != nullptr && !f->IsNull())
    g.PrimeraCuota = f->AsDateTime();
  return g;
}

void LoadFinanciamientoFromFile(FinancingPlan& plan, const TFinanciamientoGuardado& g) {
  if (!g.Existe()) return;
  // Manual mode must end however the function is left. The destructor clears the flag even if a
  // step below throws.
  struct TManual {
    FinancingPlan& plan;
    ~TManual() { plan.ActivarManual = false; }
  } manual{plan};
  plan.LoadDevolucion = true;
  plan.ActivarManual = true;
  // A configuration already in the plan is kept; it is read again just when none was loaded. It
  // goes in before the edits, and the row visibility is consulted after it.
  plan.LoadConfig(plan.RegGiros.IsLoaded ? plan.RegGiros : ReadConfigFinanciamiento());
  plan.MtoInicial = plan.EditInicial = g.Inicial;
  plan.SaldoFinanciar = plan.EditSaldo = g.Saldo;
  plan.EditIntereses = g.InteresP;
  plan.EditManejo = plan.RowManejo.Visible ? g.ManejoP : Currency();
  // The saved charge covers the whole plan while the edit holds the share of one instalment: 120
  // over 12 instalments gives 10. Zero instalments would divide by zero, so the edit gets zero.
  plan.EditExtra = g.Cuotas != 0 && plan.RowExtra.Visible ? plan.Rounded(g.Cobranza / Currency::FromInteger(g.Cuotas))
                                                          : Currency();
  const bool extras = plan.RowExtraOrdinaria.Visible;
  plan.EditExtraOrdinaria = extras ? g.Extraordinaria : Currency();
  plan.EditIntExtras = extras ? g.IntExtraordinaria : Currency();
  plan.EditFirstCuota = g.PrimeraCuota > 0 ? FormatDateTime("dd/mm/yyyy", g.PrimeraCuota) : std::string();
  plan.SourceBaseImponible = g.BaseImponible + g.BaseImponible2;
  if (!plan.RegGiros.ActivarFijo) {
    plan.EditCuotas = g.Cuotas;
  } else {
    // With fixed periods the count must be one of the listed values. No match leaves -1, and if a
    // value is repeated the last position wins.
    plan.PeriodoIndex = -1;
    for (std::size_t i = 0; i < plan.Periodos.size(); ++i)
      if (plan.Periodos[i] == g.Cuotas) plan.PeriodoIndex = static_cast<int32_t>(i);
  }
  // These two steps work from the plan as restored, so they must stay after the last edit is set.
  plan.BuildCuotaExtra(g.CapitalExtra);
  plan.MakeCalculoInteres();
}

void FillDataFinanciamiento(RegEncOperacion& h, const FinancingPlan& plan, const ClassicPaymentModel& pagos) {
  bool financed = false;
  for (const auto& line : pagos.Lines) financed = financed || line->Tipo == 5;
  // Without a payment line of type 5 the header is left untouched, including whatever its
  // financing fields already held.
  if (!financed) return;
  h.Total_Inicial = plan.EditInicial;
  h.Total_Intereses = plan.LabelAmount(plan.LabelInteres);
  h.Total_InteresPorcent = plan.EditIntereses;
  h.Total_Manejo = plan.LabelAmount(plan.LabelManejo);
  h.Total_ManejoPorcent = plan.EditManejo;
  h.Total_CuotasExtras = plan.EditExtraOrdinaria;
  h.Total_InteresesExtas = plan.EditIntExtras;
  h.Total_NumeroCuotasExtra = static_cast<int32_t>(plan.ListaEspeciales.size());
  h.Total_MontoCuota = plan.LabelAmount(plan.LabelCuota);
  h.Total_NumeroCuotas = static_cast<int32_t>(plan.ListaGiros.size());
  h.Total_MontoCobranza = plan.LabelAmount(plan.LabelExtra);
  h.Total_Financiamiento = plan.EditTotal;
  h.Total_SaldoAFinanciar = plan.EditSaldo;
  TDateTime first = 0;
  // The date is stored as a whole day number in a Currency field, dropping any time of day. Text
  // that is not a date stores zero.
  h.Total_PrimeraCuota = TryStrToDate(plan.EditFirstCuota, first) ? Currency::FromInteger(static_cast<int64_t>(first))
                                                                   : Currency();
  h.Total_CapitalExtra = plan.GetCapitalMontoExtras();
  h.Total_IvaIntereses = plan.LabelAmount(plan.LabelMtoIntIVA);
}

RegEncOperacion FillEncabezadoReporte(const TDataExtra& bill, int position, int count, const TGirosDocumento& doc) {
  RegEncOperacion h;
  h.NumeroDocumento = GiroLeft(bill.Documento, 30);
  h.Responsable = doc.Responsable;
  h.Total_PersonaContacto = doc.Contacto;
  h.Total_RifCliente = doc.RifCliente;  // cut to its 50 characters
  h.Total_Autorizado = doc.KeyAutorizado;
  h.TotalF_Emision = doc.Emision;
  h.TotalF_Vencimiento = bill.Vencimiento;
  // For its own printout a bill is a complete document, so the instalment amount serves as cost,
  // balance and net total.
  h.TotalCosto = h.Total_SaldoOperacion = h.Total_Neto = bill.MontoCuota;
  h.Total_DetalleComentario[0] = GiroLeft(bill.Detalle, 100);
  // These two fields carry "bill 3 of 12" to the print format: position counts from 1 and count is
  // the size of the bill's own list.
  h.Dep_Source = position;
  h.Dep_Target = count;
  h.Total_VendedorActivo = GiroLeft(doc.Vendedor, 50);
  h.DescripClasify = doc.Clasificacion;
  h.MonedaOp = doc.MonedaOp;
  h.Total_FactorCambio = doc.FactorCambio;
  return h;
}

int TGirosRun::Total() const {
  // A list that was not supplied is a null pointer and counts as empty.
  return static_cast<int>((Giros ? Giros->size() : 0) + (Especiales ? Especiales->size() : 0));
}

bool TGirosRun::Imprime() const {
  return !InTraining && AllowFinanciamiento && PrintGiros && PagoFinanciado && Total() >= 1;
}

int TGirosRun::Print(const TListaFormatos& formats) const {
  if (!Imprime()) return 0;
  int prints = 0;
  // Shared by both lists and all formats through the lambda's reference capture, so one cancel
  // ends the whole run.
  bool cancelled = false;
  // PrintGirosMes: one list on one format.
  auto list = [&](const RegLoadFormatos& format, const std::vector<TDataExtra>* bills) {
    if (bills == nullptr) return;
    const int count = static_cast<int>(bills->size());
    for (int i = 0; i < count && !cancelled; ++i) {
      if (Progress) Progress();
      std::unique_ptr<IPrintForm> form = CreatePrintForm(format);
      form->VisibleCancel = true;
      form->SourceOpePrint = static_cast<TOpInventario>(kGiroFormatosCxC);
      form->FormatEnc = FillEncabezadoReporte((*bills)[static_cast<std::size_t>(i)], i + 1, count, Documento);
      int32_t index = 0;
      // A bill that fails the format's conditions is skipped without being shown or counted, and
      // the run goes on with the next one.
      if (!form->OkCondicionales(format.DataFile.NameReport.str(), index)) continue;
      form->ShowModal();
      ++prints;
      // Read after the form closes, so the bill on which the user cancels is still included in the
      // count.
      if (!form->ContinuarImpresion) cancelled = true;
    }
  };
  // Formats are the outer loop: ordinary bills come first, then the special ones, before the next
  // format starts. Two formats with three ordinary bills and one special bill show up to eight
  // forms.
  for (const auto& format : formats) {
    if (cancelled) break;
    list(*format, Giros);
    list(*format, Especiales);
  }
  return prints;
}
