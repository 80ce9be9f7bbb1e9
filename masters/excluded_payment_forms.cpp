/*
 * Keeps the payment forms barred for a customer as a checked list and stores each check as the
 * presence of a row. LoadFormasPago builds the list, DisplayFormasDePago sets the checks from the
 * table, SetChecked and Marcartodos record edits, and SaveFormasDePago writes the edited items.
 * Display and save share one key lookup, so they agree on which row stands for an item.
 */
#include "masters/excluded_payment_forms.h"

#include "core/whole_number.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

using nuxtor::Variant;

// A row of SFormasPago is offered in sales.
bool AppliesToSales(nuxtor::TNUXTORTable& formas) {
  if (formas.FieldByName("PG_TRANSACCIONES")->AsBoolean()) return true;
  // A '1' at any position is enough here, whereas PG_STRINGCUENTAS counts only by its first
  // character or by being empty: "01" fails there.
  if (formas.FieldByName("PG_STRINGVENTAS")->AsString().find('1') != std::string::npos) return true;
  const std::string cuentas = formas.FieldByName("PG_STRINGCUENTAS")->AsString();
  return cuentas.empty() || cuentas[0] == '1';
}

bool FindExclusion(nuxtor::TNUXTORTable& flags, const std::string& code, const TNodoFormaPago& item) {
  // For customer 0042 and Cheque the key is "CLT0042", "3", "0-1". FindKey works on the active
  // index, so callers select the default one first.
  return flags.FindKey({Variant(ExclusionOwner(code)), Variant(std::string(kExclusionKind)), Variant(item.Key())});
}

}  // namespace

std::string ExclusionOwner(const std::string& customer_code) { return "CLT" + customer_code; }

void TExcludedPaymentForms::LoadFormasPago(nuxtor::TNUXTORTable& formas_pago) {
  Items.clear();
  const struct {
    const char* name;
    int code;
  } fixed[] = {{"Efectivo", 0}, {"Cheque", 1}, {"Tarjeta Débito", 2}, {"Tarjeta Crédito", 3}, {"Transferencias", 8}};
  // Origin 0 keeps these apart from table rows with the same code: "0-1" against "1-1".
  for (const auto& form : fixed) Items.push_back({form.code, 0, form.name});
  formas_pago.Refresh();
  for (formas_pago.First(); !formas_pago.Eof(); formas_pago.Next()) {
    const std::optional<int32_t> code = WholeNumber(formas_pago.FieldByName("PG_CODE")->AsString());
    if (!code || !AppliesToSales(formas_pago)) continue;
    Items.push_back({*code, 1, formas_pago.FieldByName("PG_DESCRIPCION")->AsString()});
  }
}

void TExcludedPaymentForms::DisplayFormasDePago(nuxtor::TNUXTORTable& flags, const std::string& code) {
  flags.Refresh();
  flags.SetIndexName("");
  for (TNodoFormaPago& item : Items) item.Checked = FindExclusion(flags, code, item);
}

void TExcludedPaymentForms::SaveFormasDePago(nuxtor::TNUXTORTable& flags, const std::string& code) {
  flags.Refresh();
  flags.SetIndexName("");
  for (const TNodoFormaPago& item : Items) {
    if (!item.HasChanged) continue;
    const bool stored = FindExclusion(flags, code, item);
    if (stored && !item.Checked) {
      // Deletes the row FindExclusion has just made current, so nothing may move the cursor in
      // between.
      flags.Delete();
    } else if (!stored && item.Checked) {
      flags.Append();
      flags.FieldByName("FU_CODEUSER")->SetAsString(ExclusionOwner(code));
      flags.FieldByName("FU_TIPO")->SetAsString(kExclusionKind);
      flags.FieldByName("FU_CODE")->SetAsString(item.Key());
      try {
        flags.Post();
      } catch (...) {
        // Takes the table out of insert state before the error goes on; items already handled in
        // this loop are not undone here.
        flags.Cancel();
        throw;
      }
    }
  }
}

void TExcludedPaymentForms::CleanListaPagos() {
  for (TNodoFormaPago& item : Items) item.Checked = item.HasChanged = false;
}

void TExcludedPaymentForms::SetChecked(int index, bool checked) {
  if (index < 0 || index >= static_cast<int>(Items.size())) return;
  TNodoFormaPago& item = Items[static_cast<std::size_t>(index)];
  item.Checked = checked;
  item.HasChanged = true;
}

void TExcludedPaymentForms::Marcartodos(int tag) {
  for (TNodoFormaPago& item : Items) {
    // Any tag other than 1 or 2 unchecks.
    item.Checked = tag == 2 ? !item.Checked : tag == 1;
    item.HasChanged = true;
  }
}
