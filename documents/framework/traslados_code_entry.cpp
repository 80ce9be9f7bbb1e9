// The item editor's code entry: preparing the entry row for the product
// chosen in a look-up, the code typed, and clearing the row.
#include <QComboBox>
#include <QSpinBox>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/settings.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/framework/kelvo_traslados_form.h"
#include "engine/dataset/nuxtor_table.h"

// Loads the row's costs, stock, description picker and quantity format for the product found in
// the look-up. AcceptLine later reads these fields, so this must run whenever the product changes.
void TKelvoTrasladosForm::ElaborarDescripciones(TKelvoLookupCombo* lookup) {
  nuxtor::TNUXTORTable* product = lookup->LookupTable();
  if (product == nullptr || !product->Active() || product->IsEmpty()) return;
  auto field = [&](const char* name) { return product->FindField(name); };
  // The figures are cleared first because the lot and size branch below does not set them; the
  // previous product's costs would otherwise go into the line.
  InternalExist = InternalExistDet = Currency();
  CostoPromedio = CostoActualNacional = CostoActualDolares = Currency();
  PesoAfectaCosto = field("FI_PESOAFECTACOSTO") != nullptr && field("FI_PESOAFECTACOSTO")->AsBoolean();
  // Without a weight field the product counts as weight 1.
  PesoProducto = field("FI_PESOPRODUCTO") != nullptr ? Currency::FromDouble(field("FI_PESOPRODUCTO")->AsFloat())
                                                     : Currency::FromInteger(1);
  const std::string code = product->FieldByName("FI_CODIGO")->AsString();
  const int manejo = field("FI_MANEJOINVENTARIO") != nullptr ? field("FI_MANEJOINVENTARIO")->AsInteger() : 0;
  // The costs have to be read before the branches, since the conversion below works on
  // CostosProducto.
  Stock().GetCostosProducto(code);
  if (manejo == 1 || manejo == 2) {
    // Filling a combo box emits index changes; the flag marks them as made by the program, not by
    // the user.
    InsideCombo = true;
    const int chosen = manejo == 1 ? Stock().AddLotes(DepParticularOrigen, *product, SelectItems)
                                   : Stock().AddTallas(DepParticularOrigen, *product, SelectItems);
    SelectDescripcion->clear();
    for (const TPickerEntry& entry : SelectItems.Entries()) SelectDescripcion->addItem(QString::fromStdString(entry.Text));
    // The suggested entry is kept within the list: of 3 entries, -1 becomes 0 and 5 becomes 2.
    SelectDescripcion->setCurrentIndex(SelectItems.Count() > 1 ? std::clamp(chosen, 0, SelectItems.Count() - 1) : 0);
    // Read back from the combo because an empty one stays at -1.
    AntIndexCombo = SelectDescripcion->currentIndex();
    InsideCombo = false;
    EditDescripcion->hide();
    // Visibility carries meaning: AcceptLine takes a lot or size from the picker only while it is
    // not hidden.
    SelectDescripcion->show();
  } else {
    CostoPromedio = Stock().ConversionMoneda(CodigoMoneda(product->FieldByName("FI_MONEDA")->AsString()),
                                             CostosProducto, std::nullopt, std::nullopt);
    CostoActualNacional = CostosProducto.CostoActualBs;
    CostoActualDolares = CostosProducto.CostoActualEx;
    SelectDescripcion->hide();
    SelectItems.Clear();
    EditDescripcion->show();
    InternalExist = Stock().FindExistencia(InternalExistDet, false, true, DepParticularOrigen, code, "", 0);
  }
  const bool decimals = field("FI_EXISTDECIMAL") != nullptr && field("FI_EXISTDECIMAL")->AsBoolean();
  TKelvoNumberObject& range = EditCantidad->KelvoNumberObject();
  const int wanted = decimals ? Settings().DecimalAllowCtd : 0;
  // The value is rewritten only when the decimals change, rounded to fit: 3.75 becomes 4 for a
  // product sold in whole units.
  if (range.Decimales() != wanted) {
    range.SetDecimales(wanted);
    EditCantidad->SetInitText(EditCantidad->Value().RoundTo(wanted));
  }
  // A new line opens its other fields freely; a modified one does so only if ComboPrecioFunction
  // gives zero.
  if (ComponentTag(ItemsPanel) == 1 || ComponentTag(ItemsPanel) == 2)
    EnabledOtros(true, InitCostoProducto(), true);
  else
    EnabledOtros(ComboPrecioFunction(0) == Currency(), InitCostoProducto(), true);
}

// Translates the typed code, which may belong to the alternative key named in PrimaryKey, into the
// product's FI_CODIGO. The result is empty when nothing was typed, the table is closed or no
// product matches.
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

// Empties the entry row without touching the document's lines. With the panel not visible it does
// nothing, so the state of a closed row is kept.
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
  // The row's own warehouses return to those of the header, so an override made for one product
  // does not pass to the next. The target exists only for transfers.
  DepParticularOrigen = DepSource;
  DepositoParticularOrigen->setText(DepositoSource->text());
  if (SourceOperacion == _Traslados) {
    DepParticularDestino = DepTarget;
    DepositoParticularDestino->setText(DepositoTarget->text());
  }
}

