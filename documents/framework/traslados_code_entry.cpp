// The item editor's code entry: preparing the entry row for the product
// chosen in a look-up, the code typed, and clearing the row.
#include <QComboBox>
#include <QSpinBox>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/framework/kelvo_traslados_form.h"
#include "engine/dataset/nuxtor_table.h"

void TKelvoTrasladosForm::ElaborarDescripciones(TKelvoLookupCombo* lookup) {
  nuxtor::TNUXTORTable* table = lookup->LookupTable();
  if (table == nullptr || !table->Active() || table->IsEmpty()) return;
  if (lookup != EditDescripcion) EditDescripcion->SetValue(table->FieldByName("FI_DESCRIPCION")->AsString());
}

std::string TKelvoTrasladosForm::GetRealCode() {
  const std::string typed = EditCode->Text();
  if (typed.empty()) return {};
  nuxtor::TNUXTORTable& products = Modules().InventarioFiles.FI_INVENTARIOS;
  if (!products.Active()) return {};
  TTableStateGuard guard(products);
  products.SetIndexName(GetIndicePrimario(PrimaryKey));
  if (!products.FindKey({nuxtor::Variant(typed)})) return {};
  return products.FieldByName("FI_CODIGO")->AsString();
}

void TKelvoTrasladosForm::DeleteSelection() {
  if (!ItemsPanel->isVisible()) return;
  InternalCode.clear();
  InternalName.clear();
  EditCode->Clear();
  EditDescripcion->Clear();
  EditCantidad->setEnabled(false);
  LIncrement->setEnabled(false);
  EditCode->setFocus();
  SelectDescripcion->clear();
  SelectItems.Clear();
  SelectDescripcion->hide();
  EditDescripcion->show();
  CleanSeriales(true);
  EnabledOtros(true, Currency(), false);
  VendedorParticular.clear();
  CtoCostoOrigen.clear();
  DepParticularOrigen = DepSource;
  DepositoParticularOrigen->setText(DepositoSource->text());
  if (SourceOperacion == _Traslados) {
    DepParticularDestino = DepTarget;
    DepositoParticularDestino->setText(DepositoTarget->text());
  }
}

bool TKelvoTrasladosForm::TNDescripcionFilterRecord(nuxtor::TNUXTORTable&, nuxtor::TDataSet&) { return true; }

void TKelvoTrasladosForm::DeleteSeriales(int32_t key, bool) {
  std::erase_if(ItemsSeriales, [key](const TNodosSeriales& node) { return node.RandomTrans == key; });
}
