/*
 * Reprints the bank transactions that pass the filters, each with every format that accepts it.
 * ElaborarReimpresionBancos sets the range, loads the formats and walks the table; each accepted
 * row is joined with its account lines and sent to ShowEngine or, without one, to a print job of
 * its own. The three result fields are reset on entry and read by the caller afterwards. A failed
 * print ends the whole run, not just the current row.
 */
#include "printing/bank_reprint_run.h"

#include <algorithm>

#include "core/data/data_modules.h"
#include "core/prompt_service.h"
#include "core/startup/user_options.h"
#include "core/system_messages.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/print_job.h"
#include "printing/reprint_run_end.h"

namespace {

// The bank options: the program's own concepts name the accounts.
constexpr int kConceptosPropios = 28;

}  // namespace

// A missing code, a closed table or a failed read all give empty text, so a description cannot
// stop a run. The index is restored after the catch, which covers both outcomes.
std::string FindDescr(nuxtor::TNUXTORTable& table, const std::string& code, const char* field) {
  if (!table.Active() || code.empty()) return {};
  const std::string index = table.IndexName();
  table.SetIndexName("");
  std::string text;
  try {
    if (table.FindKey({nuxtor::Variant(code)})) text = table.FieldByName(field)->AsString();
  } catch (const std::exception&) {
    text.clear();
  }
  table.SetIndexName(index);
  return text;
}

void BankReprintRun::ElaborarReimpresionBancos() {
  const auto message = [this](int number) {
    if (Message) Message(number);
    else UsersMessage(number);
  };
  const auto meter = [this](int percent) {
    if (Meter) Meter(percent);
  };
  HasPrinted = false;
  CancelarReporte = false;
  DocumentsPrinted = 0;
  nuxtor::TNUXTORTable& transacciones = data_.BancosFiles.FTB_TRANBANCOS;
  const std::string index = transacciones.IndexName();
  // Built before the range is set, so it is given the caller's index and not the run's. It lives
  // until the method leaves, including the early return when there are no formats.
  const TReprintRunEnd end(transacciones, meter, index);
  transacciones.Refresh();
  const TRangoBancos rango = RangoBancos(filtros_);
  if (rango.Rango) {
    transacciones.SetIndexName(rango.Index);
    transacciones.SetRange(rango.Desde, rango.Hasta);
  }
  transacciones.First();
  meter(0);
  // The selection belongs to the caller, so its mode and kind are set before it loads the formats.
  selection_.Mode = 2;
  selection_.Kind = filtros_.Tipo;
  TListaFormatos formats;
  if (selection_.LoadFormatosDisponibles(formats) == 0) {
    message(108);
    return;
  }
  selection_.GetActualMaster(18);
  // Without accounting data the concepts are the only source. If the chart is wanted but Cuentas
  // is null, descriptions are blank.
  const bool conceptos = !ContabInstalada || UserOptions().CuentasBancoItem[kConceptosPropios];
  const TDescripcionCuenta descripcion = [this, conceptos](const std::string& code) {
    std::string text = conceptos ? FindDescr(data_.BancosFiles.FBC_CONCEPTO, code, "FBC_DESCRIPCION")
                                 : Cuentas ? FindDescr(*Cuentas, code, "DESCRIPCION") : std::string();
    if (text.size() > 200) text.resize(200);
    return text;
  };
  // At least 1, since the meter divides by it.
  const int rows = std::max(1, static_cast<int>(transacciones.RecordCount()));
  int n = 0;
  for (; !transacciones.Eof() && !CancelarReporte; transacciones.Next()) {
    // Rejected rows move the meter too: row 3 of 8 shows 37. The product is taken in 64 bits
    // because 100 times a large row count would overflow an int.
    meter(static_cast<int>(static_cast<int64_t>(++n) * 100 / rows));
    TTransaccionBanco t;
    t.Leer(transacciones);
    if (!OkOperacionBanco(t, filtros_)) continue;
    const std::vector<TLineaCuentaBanco> lineas = LeerCuentasBanco(data_.BancosFiles.FTB_TRANSCUENTAS, t.AutoInc);
    bool printed = false;
    for (const auto& entry : formats) {
      if (CancelarReporte) break;
      RegLoadFormatos& format = *entry;
      if (!selection_.OkFormatoForPrint(format)) continue;
      // Declared outside the fill because the job keeps a pointer to it; it must outlive the job's
      // run.
      std::vector<TKelvoRegCuentas> cuentas;
      const ReprintRun::TFill fill = [&](TPrintJob& job) {
        job.ContabInstalada = !conceptos;
        job.DetallarDescripcion = format.DataFile.IncluirDescripcion;
        job.FromReimpresion = true;
        job.VisibleCancel = true;
        // Each format starts from a new header, since the deposit sums and the words' second field
        // would otherwise keep earlier values.
        job.FormatEnc = RegEncOperacion{};
        FillRegistroImpresion(t, lineas, descripcion, job.FormatEnc, cuentas);
        job.ArrayCuentas = &cuentas;
        job.SourceOpePrint = 18;
        job.BeforePreview = false;
      };
      ReprintRun::TOutcome outcome;
      if (ShowEngine) {
        outcome = ShowEngine(format, fill);
      } else {
        TPrintJob job(PrintJobOptions{&format, true, 0}, &data_);
        fill(job);
        outcome.Shown = job.OkCondicionales();
        if (outcome.Shown) job.Run();
        outcome.OkImpresion = job.OkImpresion;
        outcome.ErrorPrintMsg = job.ErrorPrintMsg;
        outcome.ContinuarImpresion = job.ContinuarImpresion;
      }
      // A format whose conditions refuse the transaction is neither a print nor an error, and the
      // next one is tried.
      if (!outcome.Shown) continue;
      if (outcome.OkImpresion) {
        HasPrinted = true;
        printed = true;
      } else if (Inform) {
        Inform(ReprintErrorText(outcome.ErrorPrintMsg));
      } else {
        MessageDlg(ReprintErrorText(outcome.ErrorPrintMsg), mtInformation, mbOK);
      }
      CancelarReporte = !(outcome.ContinuarImpresion && outcome.OkImpresion);
    }
    // Counted once per transaction, however many formats printed it.
    if (printed) ++DocumentsPrinted;
  }
  // A failed print has already shown its own text and set CancelarReporte, so this message is left
  // for runs that ended with nothing to print.
  if (!HasPrinted && !CancelarReporte) message(9);
}
