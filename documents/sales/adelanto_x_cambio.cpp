#include "documents/sales/adelanto_x_cambio.h"

#include <memory>
#include <vector>

#include "core/data/data_modules.h"
#include "core/data/module_support.h"
#include "core/settings.h"
#include "core/startup/user_options.h"
#include "documents/posting/ledger_queue_poster.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/posting_support.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// The ledger and the balance and settings tables the queue writes, open
// from before the transaction until the run is freed.
struct TAdelantoTables {
  TAdelantoTables(TKelvoDataModules& modules, const char* ledger) {
    TSistemaFiles& sistema = modules.SistemaFiles;
    sistema.Openfiles(Cuentas, HistoryFile(ledger), HistoryFolder(), &sistema.qzDataBaseI, true);
    Opened.push_back(
        std::make_unique<posting::TTableOpen>(sistema, sistema.FX_FIXED, "SFixed" + Settings().PREFIJOINV));
    Opened.push_back(std::make_unique<posting::TTableOpen>(sistema, sistema.F_CONFIGINIT, "SSistema"));
  }
  ~TAdelantoTables() {
    Opened.clear();
    Cuentas.Close();
  }
  TAdelantoTables(const TAdelantoTables&) = delete;
  TAdelantoTables& operator=(const TAdelantoTables&) = delete;

  nuxtor::TNUXTORTable Cuentas;
  std::vector<std::unique_ptr<posting::TTableOpen>> Opened;
};

}  // namespace

void AgregarAdelantoXCambio(PostingRun& run, TKelvoDataModules& modules, const RegNodoVuelto& vuelto,
                            const TAdelantoContext& context, TAdelantoQueueRunner runner, TAdelantoLedger ledger) {
  auto tables = std::make_shared<TAdelantoTables>(modules, ledger.Tabla);
  run.AfterSteps.push_back([&modules, vuelto, context, tables, runner, ledger](PostingRun& posted) {
    auto queue = std::make_unique<LedgerQueuePoster>(modules, ledger.Prefijo);
    queue->ActiveTrans = UserOptions().CuentasPorItem[11];
    queue->FileCx = &tables->Cuentas;
    TTransacciones advance;
    advance.TransCuentasX = FillDatosCuentasX(posted.EncabezadoOperacion, vuelto, context);
    queue->FormadePago = advance.TransCuentasX.Cx_FormadePago;
    queue->ListUpdate.push_back(advance);
    // Joined to the invoice's transaction, the queue raises its error for
    // the run to roll everything back; a false answer is one all the same.
    std::string error;
    bool posted_ok = false;
    if (runner) {
      posted_ok = runner(std::move(queue), error);
    } else {
      posted_ok = queue->ActualizarTransacciones();
      error = queue->Error;
    }
    if (!posted_ok) throw EPostingError(error);
  });
}
