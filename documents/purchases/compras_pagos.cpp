// Verified payment forms of supplier documents: a reference (a cheque, a
// transfer) whose payment type is verified pays one document only. It is
// checked before anything prints or posts, and registered inside the
// posting's transaction, so a refused or failed posting leaves no row and
// a retry is not refused for ever.
#include <memory>

#include "core/data/data_modules.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "documents/payments/payment_references.h"
#include "documents/posting/posting_run.h"
#include "documents/purchases/kelvo_compras_form.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;

namespace {

// The table of used references, open on the company's data.
std::shared_ptr<TNUXTORTable> OpenReferencias(TKelvoDataModules& modules) {
  const TKelvoSettings& s = Settings();
  auto table = std::shared_ptr<TNUXTORTable>(new TNUXTORTable, [](TNUXTORTable* t) {
    t->Close();
    delete t;
  });
  modules.SistemaFiles.Openfiles(*table, "SFormasPagoFlag" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                 &modules.SistemaFiles.qzDataBaseI, true);
  return table;
}

}  // namespace

std::vector<TPaymentReference> TKelvoComprasForm::ReferenciasVerificadas(int32_t) { return {}; }

bool TKelvoComprasForm::OkPagoAdicional(int32_t kind) {
  const std::vector<TPaymentReference> references = ReferenciasVerificadas(kind);
  if (references.empty()) return true;
  auto flags = OpenReferencias(Modules());
  const TPaymentReference* taken = FindTakenReference(*flags, references);
  if (taken == nullptr) return true;
  MessageDlg(ReferenciaIncluidaText(*taken), mtConfirmation, mbOK);
  return false;
}

void TKelvoComprasForm::RegistrarReferencias(PostingRun& run, int32_t kind) {
  referencia_tomada_ = false;
  const std::vector<TPaymentReference> references = ReferenciasVerificadas(kind);
  if (references.empty()) return;
  // Opened before the transaction starts, closed with the run.
  std::shared_ptr<TNUXTORTable> flags = OpenReferencias(Modules());
  run.BeforeSteps.insert(run.BeforeSteps.begin(), [this, references, flags](PostingRun&) {
    try {
      RegisterReferences(*flags, references);
    } catch (const EReferenciaIncluida& taken) {
      referencia_tomada_ = true;
      consumo_error_ = taken.what();  // said once everything was rolled back
      throw;
    }
  });
}
