/*
 * Sets up the customer-return window and decides when a return needs the key and how it lowers the
 * pending delivery of its source lines. The key check leaves its finding in chequeo_ and
 * PasosDelPosteo consumes it, so the check has to run before the steps of the same posting are
 * built. Source lines are split there: those without a history folder are lowered by a step of the
 * posting, the others wait in historia_. A committed posting works historia_ off period by period,
 * a failed one discards it.
 */
#include "documents/sales/kelvo_ventas_devoluciones_form.h"

#include <QLabel>

#include "core/data/data_transaction.h"
#include "core/data/table_paths.h"
#include "core/data/table_state_guard.h"
#include "core/prompt_service.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/startup/user_options.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/password_form.h"
#include "engine/dataset/nuxtor_database.h"
#include "engine/dataset/nuxtor_table.h"
#include "fiscal/station_record.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {
constexpr int kClaveDevolucion = 29;  // of DevolucionItemSpecial, counted from 0
constexpr int kDocumentoVencido = 78;
}  // namespace

void RegisterVentasDevolucionesForm(TKelvoDataModules& modules) {
  RegisterWindowClass("TKelvoVentasDevolucionesForm",
                      DocumentWindowClass(modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                        return new TKelvoVentasDevolucionesForm(data, request.Owner);
                      }));
}

TKelvoVentasDevolucionesForm::TKelvoVentasDevolucionesForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoVentasDocumentoForm(modules, _DevVentas, "Menu_Devoluciones", "NO_DEVOLUCION", parent) {
  setObjectName("KelvoVentasDevolucionesForm");
}

void TKelvoVentasDevolucionesForm::FormCreate() {
  TKelvoVentasDocumentoForm::FormCreate();
  // The base creation runs at each call, but the settings below are taken once, so a repeated call
  // does not overwrite flags changed since.
  if (return_created_) return;
  return_created_ = true;
  if (RegEstacion.ModeloImpresoraFiscal == 13 && RegEstacion.ActivarNoDctoFiscal) FirstPrint = true;
  AplicarAdelantos = false;
  ActivarClaveDevolucion = UserOptions().DevolucionItemSpecial[kClaveDevolucion];
}

bool TKelvoVentasDevolucionesForm::NoShowModule(bool argument) {
  InitMenuFiscal(true);
  return TKelvoVentasDocumentoForm::NoShowModule(argument);
}

bool TKelvoVentasDevolucionesForm::EstaVencida(const RegUnicoOperacion& chosen) {
  TDateTime today = 0;
  TryStrToDate(Settings().FechaSistema, today);
  // The rule gives two separate answers. Vencido only shows a message and refuses nothing; the
  // value returned is Recalcular, whether the loaded source gets its prices recomputed.
  const TRecalculoDevolucion r =
      RecalculoDevolucion(chosen.Actual_Status, chosen.Tipo_Document, chosen.FVencimiento, today);
  if (r.Vencido) UsersMessage(kDocumentoVencido);
  return r.Recalcular;
}

bool TKelvoVentasDevolucionesForm::OkPasswordOperacion() {
  // Forgetting the earlier finding first means that each early return below leaves the posting
  // with nothing to compare.
  chequeo_.reset();
  // With the flag on, the key is asked whatever the origin is and no count is kept, so the recount
  // inside the posting is skipped.
  if (ActivarClaveDevolucion) return MasterPassWordTransaction("", false);
  const std::string origin = DocumentoOrigen();
  if (origin.empty()) return true;
  TNUXTORTable& headers = Modules().DataModuleTrans.FTI_OPERACIONINV;
  // What the posting compares with, inside its transaction.
  chequeo_ = TChequeoPrevio{origin, DevolucionesPrevias(headers, origin).Cuantas};
  // The count is already recorded here even if it is 0: a return posted by another station
  // meanwhile makes it 1 in the recount, and 1 > 0 refuses the posting.
  const std::optional<TDateTime> returned = FechaDevolucionPrevia(headers, origin);
  if (!returned) return true;
  return ::MasterPassWordTransaction(Modules(), DevolucionPreviaCaption(*returned), 3, SourceOperacion, this);
}

void TKelvoVentasDevolucionesForm::UpdateStatusCosto() {
  TKelvoVentasForm::UpdateStatusCosto();
  // Has to follow the base call, so that this chain is the one that stands. CadenaEnTotales
  // answers true for returns, so the totals window shows it as the origin.
  ChainOrdenCompra = CadenaOrigenDevolucion(Lines.Entries);
}

void TKelvoVentasDevolucionesForm::PutVentanaDeTotalizacion(bool, int autoincrement, const std::string& number) {
  // Lowers the flag on every way out, exceptions included, so it can stay true only while this
  // call runs.
  struct TFlag {
    bool& flag;
    ~TFlag() { flag = false; }
  } clear{ActiveTotalesDelaTransaccion};
  TNUXTORTable& headers = Modules().DataModuleTrans.FTI_OPERACIONINV;
  ActiveTotalesDelaTransaccion = false;
  if (headers.Active()) {
    TTableStateGuard guard(headers);
    headers.SetIndexName("");
    if (headers.FindKey({Variant(autoincrement)})) {
      ActiveTotalesDelaTransaccion = true;
      const Currency factor = headers.FieldByName("FTI_FACTORCAMBIO")->AsCurrency();
      // A hidden factor field or a stored factor of 0 keeps the factor in use. Otherwise the
      // factor is replaced first and the totals recomputed after it.
      if (Edit_FactorCambio->isVisible() && factor > Currency()) {
        // The stored document's own exchange factor.
        FactorMonedaCurso = factor;
        Edit_FactorCambio->SetInitText(factor);
        UpdateStatusCosto();
      }
      RecordarCarga(autoincrement, number);
    }
  }
  // Totalling opens even if the document was not found; the flag is then false and no load was
  // recorded.
  B_Totalizar013Click();
}

void TKelvoVentasDevolucionesForm::PasosDelPosteo(std::vector<std::function<void(PostingRun&)>>& steps) {
  // The pending delivery of the current period's source lines is lowered
  // with the return's rows: a failed posting leaves it as it was.
  std::vector<TPendienteDevuelto> current;
  // Drops lines left by an earlier attempt, which would otherwise be lowered together with this
  // return's.
  historia_.clear();
  for (const TPendienteDevuelto& line : PendientesDevueltos(Lines.Entries))
    (line.Historia.empty() ? current : historia_).push_back(line);
  // Another station's return of the same origin, posted since the key
  // check looked, would return the invoice once more without the key.
  std::optional<TChequeoPrevio> seen;
  // The swap empties the member, so one key check serves one posting. The steps run after this
  // method has returned, which is why they capture seen and current by value.
  seen.swap(chequeo_);
  steps.push_back([this, seen](PostingRun&) {
    if (!seen) return;
    // With 1 return seen at the check, finding 1 again passes, since the key was asked for that
    // one; finding 2 refuses the posting.
    const TDevolucionesPrevias now = DevolucionesPrevias(Modules().DataModuleTrans.FTI_OPERACIONINV, seen->Origen);
    if (now.Cuantas > seen->Cuantas) RechazarPosteo(DevolucionPreviaCaption(now.Ultima));
  });
  steps.push_back([this, current](PostingRun&) {
    TNUXTORTable& detail = Modules().DataModuleTrans.FTI_ITEMSVTA;
    for (const TPendienteDevuelto& line : current) RebajarPendiente(detail, line);
  });
}

namespace {

// Lowers the pending delivery of `lines` of one closed period, in a
// transaction of its own on that period's folder (all of them or none).
void RebajarEnHistoria(const std::string& folder, const std::vector<TPendienteDevuelto>& lines) {
  const TTableLocation location = LocateTableFile(folder + "HIST_SDetalleVenta" + Settings().EXTDATOS);
  nuxtor::TNUXTORDatabase database;
  database.SetDatabaseName("qzDBHistoriaDevolucion");
  database.SetDirectory(location.Directory);
  database.Open();
  TNUXTORTable detail;
  // The table joins the session and name of the private database opened above, the one the
  // transaction below is started on.
  detail.SetSessionName(database.SessionName());
  detail.SetDatabaseName(database.DatabaseName());
  detail.SetTableName(location.TableName);
  detail.Open();
  // Declared after the table and before the transaction: destruction runs in reverse, so the
  // transaction ends first, then the table closes, then the database goes. Errors on closing are
  // swallowed because a destructor that throws while another exception unwinds ends the program.
  struct TClose {
    TNUXTORTable& t;
    ~TClose() {
      try {
        t.Close();
      } catch (...) {
      }
    }
  } close{detail};
  TDataTransaction transaction(database, {&detail});
  for (const TPendienteDevuelto& line : lines) RebajarPendiente(detail, line);
  // A line that throws skips the commit, and its exception travels to RebajarPendientesHistoria,
  // which turns it into the warning.
  transaction.Commit();
}

}  // namespace

void TKelvoVentasDevolucionesForm::RebajarPendientesHistoria() {
  std::vector<TPendienteDevuelto> pending;
  // Emptied before anything else, so in training mode, too, no line is left over for a later
  // posting.
  pending.swap(historia_);
  if (Settings().InTraining) return;
  while (!pending.empty()) {
    // One period at a time, in its own transaction.
    const std::string folder = pending.front().Historia;
    std::vector<TPendienteDevuelto> period;
    std::vector<TPendienteDevuelto> rest;
    // The folder was copied because the lines are moved here. Folders A, B, A give A, A in the
    // first pass and B in the second; the front line always matches its own folder, so each pass
    // shrinks the list and the loop ends.
    for (TPendienteDevuelto& line : pending) (line.Historia == folder ? period : rest).push_back(std::move(line));
    pending.swap(rest);
    try {
      RebajarEnHistoria(folder, period);
    } catch (const std::exception& e) {
      // Caught inside the loop so that the remaining periods still get their turn. The warning
      // names the document of the period's first line only.
      MessageDlg(PendienteNoRebajadoText(period.front().Documento, e.what()), mtWarning, mbOK);
    }
  }
}
