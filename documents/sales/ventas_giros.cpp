// The sales window printing the financing bills of the document it just
// posted (TGirosRun over the plan of the payment window).
#include <QComboBox>

#include "core/print_formats.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "documents/framework/print_form.h"
#include "documents/payments/classic_payment_model.h"
#include "documents/posting/posting_support.h"
#include "documents/sales/giros_financiamiento.h"
#include "documents/sales/kelvo_total_ventas_form.h"
#include "documents/sales/kelvo_ventas_form.h"
#include "documents/sales/sales_header_builder.h"

namespace {

constexpr int kVentasGirosCxC = 19;
constexpr uint8_t kVentasGiros = 5;  // receivable formats of bills
constexpr int32_t kVentasPagoFinanciado = 5;

}  // namespace

// Hands the financing plan and the payment lines of the totals window to a TGirosRun and lets it
// print. A sale without a plan or without classic payments leaves at once with no message.
void TKelvoVentasForm::PrintGirosXFinanciamiento(const TKelvoTotalVentasForm& totales) {
  const FinancingPlan* plan = totales.Session.Financiamiento();
  const ClassicPaymentModel* pagos = totales.Session.Classic();
  if (plan == nullptr || pagos == nullptr) return;
  TGirosRun run;
  run.InTraining = Settings().InTraining;
  run.AllowFinanciamiento = AllowFinanciamiento;
  try {
    // The plan's own setting wins when its record is loaded; otherwise the configuration is read,
    // and a failure there is shown and ends the printing.
    run.PrintGiros = plan->RegGiros.IsLoaded ? plan->RegGiros.PrintGiros : ReadConfigFinanciamiento().PrintGiros;
  } catch (const std::exception& failure) {
    MessageDlg(failure.what(), mtError, mbOK);
    return;
  }
  // The flag accumulates with "or", so one line of type 5 among several is enough.
  for (const auto& line : pagos->Lines) run.PagoFinanciado = run.PagoFinanciado || line->Tipo == kVentasPagoFinanciado;
  run.Giros = &plan->ListaGiros;
  run.Especiales = &plan->ListaEspeciales;
  // Asked after the flags and both lists are set, and before the header and the formats are
  // gathered.
  if (!run.Imprime()) return;

  TGirosDocumento& d = run.Documento;
  d.Responsable = KeyCliente;
  d.Contacto = totales.Calc.Edit_Contacto;
  d.RifCliente = totales.Calc.Edit_Fiscal2;
  d.KeyAutorizado = totales.Handover.KeyAutorizado;
  // An emission date of zero falls back to the system date.
  d.Emision = totales.Calc.Edit_FEmision > 0 ? totales.Calc.Edit_FEmision : posting::FechaSistemaDate();
  // The salesman's code, taken as the document's header takes it: the combo
  // shows the name, and the totals window is no longer on screen by now.
  TSalesTotalsSnapshot chosen;
  totales.TomarEncabezado(chosen, std::string());
  d.Vendedor = chosen.VendedorCodigo;
  d.MonedaOp = MonedaOperacion;
  if (ComboMonedas->isVisible() && ComboMonedas->currentIndex() > 0) d.FactorCambio = FactorMonedaCurso;
  run.CreatePrintForm = [this](const RegLoadFormatos& format) { return ::CreatePrintForm(format, false, this, 0); };

  TListaFormatos formats;
  try {
    LoadTransaccionesForPrint(false, kVentasGirosCxC, kVentasGiros, formats, false);
  } catch (const std::exception& failure) {
    MessageDlg(failure.what(), mtError, mbOK);
    return;
  }
  if (formats.empty()) return;
  // Enables the window again on every way out of the method, also when Print throws.
  struct TEnable {
    QWidget& w;
    ~TEnable() { w.setEnabled(true); }
  } enable{*this};
  setEnabled(false);
  int done = 0;
  const int total = run.Total();
  // done is raised before it is passed, so with a total of 3 successive calls report 1, 2 and 3.
  run.Progress = [&] { ActiveProgressBar(total, ++done, "Actualizando Financiamiento ..."); };
  run.Print(formats);
  PanelProgress->hide();
}
