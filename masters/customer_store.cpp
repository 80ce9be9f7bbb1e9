/*
 * Keeps the rows that accompany a customer in step with its load, save and delete. A load hands
 * out a snapshot of the totals row, and the later save gets it back to decide whether it may
 * write. For a delete, one call tells whether receivables exist, and two others remove the totals
 * row and the companion rows. The calls share the caller's open tables and move their current
 * rows, and a failure part-way leaves earlier writes for the caller's transaction to undo.
 */
#include "masters/customer_store.h"

#include "core/data/table_state_guard.h"
#include "core/statistics_record.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "masters/excluded_payment_forms.h"

namespace {

using nuxtor::Variant;

// Tests the state first because the failure being handled may come when no edit or insert is
// pending any more.
void CancelPending(nuxtor::TNUXTORTable& table) {
  if (table.State() == nuxtor::dsEdit || table.State() == nuxtor::dsInsert) table.Cancel();
}

}  // namespace

// Leaves the table on the row found, so callers can edit, delete or snapshot it at once. The index
// is set on each call, so the search does not depend on the one last used.
bool TCustomerStore::FindFixed(const std::string& code) {
  nuxtor::TNUXTORTable& fixed = *t_.Fixed;
  fixed.SetIndexName("");
  return fixed.FindKey({Variant(std::string(kFixedCustomerType)), Variant(code)});
}

TCustomerFixed TCustomerStore::LoadFixed(const std::string& code) {
  TCustomerFixed data;
  nuxtor::TNUXTORTable& fixed = *t_.Fixed;
  TProductStore::SeeOthersChanges(fixed);
  // Sized before the search, so a customer without a row still gets a full block of zeros.
  data.Statistics.assign(TStatisticsRecord::kSize, 0);
  if (!FindFixed(code)) return data;
  data.Snapshot = TProductStore::Snapshot(fixed);
  data.Statistics = data.Snapshot.FieldBytes(fixed.FieldByName("FX_ESTADISTICA")->Index());
  data.Statistics.resize(TStatisticsRecord::kSize, 0);
  data.UltimoCorte = fixed.FieldByName("FX_ULTIMOCORTE")->AsDateTime();
  return data;
}

TCustomerStore::TSaveResult TCustomerStore::SaveFixed(bool including, const std::string& code,
                                                      const std::vector<uint8_t>& statistics,
                                                      std::optional<TDateTime> ultimo_corte,
                                                      const TFixedSnapshot& snapshot) {
  nuxtor::TNUXTORTable& fixed = *t_.Fixed;
  if (including) {
    // A row left by an include that never finished is this customer's now.
    const bool appended = fixed.State() == nuxtor::dsInsert;
    // The caller's pending insert is dropped before the search, which has to move the table; the
    // row is then edited or appended anew below.
    if (appended) fixed.Cancel();
    fixed.Refresh();
    if (FindFixed(code)) {
      fixed.Edit();
    } else {
      fixed.Append();
    }
  } else {
    fixed.Refresh();
    const bool found = FindFixed(code);
    // No row at load and none now: nothing can have been overwritten, so one is appended.
    if (!found && !snapshot.Found) {
      fixed.Append();
    } else if (!found || TProductStore::Snapshot(fixed).Bytes != snapshot.Bytes) {
      // Returned before Edit, so no pending change is left behind. A row deleted since the load
      // ends here too, as does one with a single differing byte.
      return TSaveResult::Changed;
    } else {
      fixed.Edit();
    }
  }
  try {
    fixed.FieldByName("FX_TIPO")->SetAsString(kFixedCustomerType);
    fixed.FieldByName("FX_CODIGO")->SetAsString(code);
    fixed.FieldByName("FX_VISIBLE")->SetAsBoolean(true);
    std::vector<uint8_t> bytes = statistics;
    bytes.resize(TStatisticsRecord::kSize, 0);
    fixed.FieldByName("FX_ESTADISTICA")->SetAsBytes(bytes);
    // Without a date, a row being edited keeps the one it has.
    if (ultimo_corte) fixed.FieldByName("FX_ULTIMOCORTE")->SetAsDateTime(*ultimo_corte);
    fixed.Post();
  } catch (...) {
    CancelPending(fixed);
    throw;
  }
  // Runs only once the totals row is posted. An error here therefore leaves that row written, and
  // the caller must roll back both.
  if (ultimo_corte && t_.Cortes != nullptr) {
    nuxtor::TNUXTORTable& cortes = *t_.Cortes;
    cortes.SetIndexName("");
    if (cortes.FindKey({Variant(code)})) {
      cortes.Edit();
    } else {
      cortes.Append();
      cortes.FieldByName("FCU_CODIGO")->SetAsString(code);
    }
    try {
      cortes.FieldByName("FCU_ULTIMOCORTE")->SetAsDateTime(*ultimo_corte);
      cortes.Post();
    } catch (...) {
      CancelPending(cortes);
      throw;
    }
  }
  return TSaveResult::Saved;
}

void TCustomerStore::DeleteFixed(const std::string& code) {
  t_.Fixed->Refresh();
  if (FindFixed(code)) t_.Fixed->Delete();
}

// One row under the code is enough; no amount or balance is looked at.
bool TCustomerStore::HasReceivables(const std::string& code) {
  nuxtor::TNUXTORTable& receivables = *t_.Receivables;
  TTableStateGuard guard(receivables);
  receivables.SetIndexName("FCC_KEYTIPO");
  receivables.Refresh();
  receivables.SetRange({Variant(code)}, {Variant(code)});
  receivables.First();
  const bool any = !receivables.Eof();
  receivables.CancelRange();
  return any;
}

void TCustomerStore::DeleteOtros(const std::string& code, const std::string& name_autorizados,
                                 const TCascadeHooks& hooks) {
  // Each key serves as both ends of its range, so a range holds the rows whose leading index
  // fields equal it. The charges index starts with another field, hence the 0 before the code, and
  // the restrictions are keyed by the owner text built from the code. Steps run in this order.
  const struct {
    nuxtor::TNUXTORTable* table;
    const char* index;  // null: no index serves the range
    nuxtor::TKeyValues key;
    std::string text;
  } steps[] = {
      {t_.Convenios, "FCV_KEYCODE", {Variant(code)}, "Borrando convenios de precio"},
      {t_.Cargos, "FCF_KEYLOAD", {Variant(0), Variant(code)}, "Borrando cargos automaticos"},
      {t_.Autorizados, "FCA_KEYCLIENTE", {Variant(code)}, "Borrando " + name_autorizados},
      {t_.Retenciones, "FCC_KEYTIPO", {Variant(code)}, "Borrando Retenciones"},
      {t_.Historico, "FHC_KEYLOAD", {Variant(code)}, "Histórico de Precios"},
      {t_.Detalle, nullptr, {Variant(code)}, "Borrando Detalle "},
      {t_.UsersFlag, "", {Variant(ExclusionOwner(code))}, "Restricciones de Precios"},
  };
  for (const auto& step : steps) {
    if (step.table == nullptr) continue;  // an optional file that is absent
    nuxtor::TNUXTORTable& table = *step.table;
    TTableStateGuard guard(table);
    if (step.index == nullptr) {
      // The detail rows have no index led by the customer: a walk.
      table.SetIndexName("");
      table.Refresh();
      int count = 0;
      // Each match adds one, so the total is known before the first deletion: rows A, B, A give 2
      // for code A.
      for (table.First(); !table.Eof(); table.Next()) count += table.FieldByName("FCH_CLIENTE")->AsString() == code;
      if (hooks.begin) hooks.begin({step.text, count});
      // Next is called only for rows that stay. The loop counts on Delete bringing up the
      // following row, so a Next after it would skip one of two adjacent matches.
      for (table.First(); !table.Eof();) {
        if (table.FieldByName("FCH_CLIENTE")->AsString() != code) {
          table.Next();
          continue;
        }
        table.Delete();
        if (hooks.row) hooks.row();
      }
      continue;
    }
    table.SetIndexName(step.index);
    table.Refresh();
    table.SetRange(step.key, step.key);
    try {
      if (hooks.begin) hooks.begin({step.text, table.RecordCount()});
      // No Next here: every row in the range goes, and the loop ends when the range is empty.
      for (table.First(); !table.Eof();) {
        // The number is read while the person's row is still current; after Delete it could not
        // be.
        if (step.table == t_.Autorizados && hooks.before_person)
          hooks.before_person(table.FieldByName("FCA_CODIGOAUTORIZADO")->AsInteger());
        table.Delete();
        if (hooks.row) hooks.row();
      }
    } catch (...) {
      // An exception from a hook also comes through here, so the table is not left confined to
      // this customer's rows.
      table.CancelRange();
      throw;
    }
    table.CancelRange();
  }
}
