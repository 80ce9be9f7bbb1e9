/*
 * Lets the user pick a record and hands back plain values, so callers hold no cursor into the
 * tables. Each lookup puts a guard on the table before moving it. The person key that
 * ChooseActivePerson returns is the text AuthorisedPersonName later parses to find the name again.
 */
#include "documents/batch/batch_pickers.h"

#include <memory>

#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/leaf_chooser.h"
#include "documents/batch/charge_lines.h"
#include "masters/master_screen_parts.h"
#include "documents/framework/product_info.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

std::string ChooseProductCode(TKelvoDataModules& modules, QWidget* owner, nuxtor::TNUXTORTable& products) {
  TTableStateGuard guard(products);
  std::unique_ptr<IProductInfoWindow> info = CreateProductInfoWindow(modules);
  // A window that cannot be prepared gives the same empty code as a choice not made.
  if (!info->Prepare(products, products)) return std::string();
  const std::string code = info->Choose(owner, PlainMenuCaption("Menu_Inventario"));
  info->Dispose();
  return code;
}

TPersonChoice ChooseActivePerson(QWidget* owner, nuxtor::TNUXTORTable& persons, const std::string& customer) {
  const TLeafChoice choice = ChooseFromLeaf(owner, "TKelvoInfoAutorizadosForm",
                                            {{"CodeClient", Q(customer)}, {"Title", Q(Settings().NameAutorizados)}});
  TPersonChoice out;
  // The browser's answer is text; one that is no whole number ends as not chosen.
  const std::optional<int32_t> code = WholeNumberOf(S(choice.RecFile));
  if (!code || !persons.Active()) return out;
  TTableStateGuard guard(persons);
  persons.SetIndexName("");
  if (!persons.FindKey({nuxtor::Variant(*code)})) return out;
  if (!persons.FieldByName("FCA_STATUS")->AsBoolean()) {
    MessageDlg(Settings().NameAutorizados + "inactivos no pueden ser incluidos en esta transacción.", mtWarning, mbOK);
    return out;
  }
  // Set only after the status test, so callers cannot tell a refused person from a cancelled
  // choice.
  out.Chosen = true;
  out.Key = std::to_string(*code);
  out.Descripcion = persons.FieldByName("FCA_DESCRIPCION")->AsString();
  return out;
}

std::string AuthorisedPersonName(nuxtor::TNUXTORTable* persons, const std::string& key) {
  const std::optional<int32_t> code = WholeNumberOf(key);
  // The null test must stay first, as Active() is called through the pointer.
  if (persons != nullptr && persons->Active() && code) {
    TTableStateGuard guard(*persons);
    persons->SetIndexName("");
    if (persons->FindKey({nuxtor::Variant(*code)})) return persons->FieldByName("FCA_DESCRIPCION")->AsString();
  }
  return "Descripción no Disponible";
}
