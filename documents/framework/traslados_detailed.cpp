// The item editor's "Detallado" switch and "Detalle Item" button: the unit
// mode of the line being entered and its long description.
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>

#include "core/prompt_service.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "documents/framework/detailed_units.h"
#include "documents/framework/kelvo_traslados_form.h"
#include "documents/framework/memo_detalle_form.h"

// Only switching on is tested, since returning to whole units is possible for any product.
void TKelvoTrasladosForm::B_DetalladoClick() {
  const bool down = B_Detallado->isChecked();
  if (down) {
    Currency capacity;
    if (NoManejaDetallados(capacity)) {
      MessageDlg(kNoManejaDetallados, mtWarning, mbOK);
      // The button has already gone down by itself, so it is raised again. setChecked does not
      // emit clicked, and DetalladoCambiado is never told of the failed attempt.
      B_Detallado->setChecked(false);
      return;
    }
  }
  DetalladoCambiado(down);
}

// Opens the long description of the row's product, titled with whichever description is showing,
// the picker's or the editor's.
void TKelvoTrasladosForm::B_DetalleItemClick() {
  if (MemoDetalle == nullptr) return;
  const QString text = !SelectDescripcion->isHidden() ? SelectDescripcion->currentText()
                                                      : QString::fromStdString(EditDescripcion->Text());
  MemoDetalle->setWindowTitle("Detalle de " + text);
  std::string code;
  // The code is read from the look-up the product was chosen in, as the other one may stand on a
  // different record.
  TKelvoLookupCombo* chosen = FromCodeSelected ? EditCode : EditDescripcion;
  if (nuxtor::TNUXTORTable* products = chosen->LookupTable();
      products != nullptr && products->Active() && !products->IsEmpty())
    code = products->FieldByName("FI_CODIGO")->AsString();
  MemoDetalle->SourceCode = code;
  // Without a product the code is empty and the button that depends on it is hidden.
  MemoDetalle->B_Detalle030->setVisible(!code.empty());
  MemoDetalle->exec();
}
