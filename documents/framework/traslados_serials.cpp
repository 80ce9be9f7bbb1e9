// The item editor's serial numbers: the serials the dialog assigned to the
// entry row, kept beside the lines (ItemsSeriales) under each line's key,
// the checks before a serialised line is taken, and the check that every
// line taken over from a document has all of its serials.
#include <QListWidget>
#include <QToolButton>

#include "core/system_messages.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/framework/kelvo_traslados_form.h"
#include "documents/framework/serial_lists.h"
#include "documents/framework/trans_seriales_form.h"

void TKelvoTrasladosForm::CleanSeriales(bool) {
  TKelvoTransSerialesForm* dialog = SerialesForm();
  if (dialog == nullptr || !ToolButtonShown(B_Seriales)) return;
  dialog->OnLoadSeriales = 0;
  dialog->ListSeriales->clear();
  dialog->Disponibles.clear();
  dialog->ListAsignados->clear();
  dialog->Asignados.clear();
  dialog->LoadSeriales = true;
  dialog->AlignTitulos();
}

void TKelvoTrasladosForm::DeleteSeriales(int32_t key, bool keep) {
  if (!ToolButtonShown(B_Seriales) || ItemsSeriales.empty()) return;
  if (!keep) {
    ::DeleteSeriales(ItemsSeriales, key);
    return;
  }
  // The line's serials listed as assigned in the dialog.
  TKelvoTransSerialesForm* dialog = SerialesForm();
  if (dialog == nullptr) return;
  for (const TRegBaseSerial& serial : SerialesDeLinea(ItemsSeriales, key)) {
    dialog->ListAsignados->addItem(QString::fromStdString(serial.Code));
    dialog->Asignados.push_back(serial);
  }
}

void TKelvoTrasladosForm::ReloadSeriales(const std::string& code, int32_t key) {
  TKelvoTransSerialesForm* dialog = SerialesForm();
  if (dialog == nullptr) return;
  dialog->OnLoadSeriales = key;
  dialog->LoadSeriales = true;
  // The dialog now holds this product's serials: the product it served last
  // must not make the line's serials look like another product's.
  dialog->ActualCode = dialog->Producto = code;
  DeleteSeriales(key, true);
}

bool TKelvoTrasladosForm::OkIncludeSeriales(bool check) {
  TKelvoTransSerialesForm* dialog = SerialesForm();
  if (!check || !ToolButtonShown(B_Seriales) || !ManageSeriales || dialog == nullptr) return true;
  const Currency quantity = EditCantidad->Value().TruncTo(0);
  const std::size_t wanted = quantity > Currency() ? static_cast<std::size_t>(quantity.Scaled() / Currency::kScale) : 0;
  auto refuse = [this](int message) {
    UsersMessage(message);
    SetFocusHInt(EditCantidad);
    return false;
  };
  // The dialog opened for this row; it must end with exactly the quantity.
  auto ask = [&] {
    B_SerialesClick();
    return dialog->Asignados.size() == wanted ? true : refuse(50);
  };
  if (dialog->ActualCode != dialog->Producto) {
    // The dialog holds the serials of another product.
    CleanSeriales(!dialog->Producto.empty());
    return ForceSeriales ? refuse(48) : true;
  }
  const std::size_t assigned = dialog->Asignados.size();
  if (wanted < assigned) {
    UsersMessage(49);
    return ask();
  }
  if (wanted == assigned || !ForceSeriales) return true;
  return ask();
}

bool TKelvoTrasladosForm::SerialesIncluidos() {
  if (!ToolButtonShown(B_Seriales) || !ManageSeriales || !ForceSeriales) return true;
  const int missing = LineaSinSeriales(Lines.Entries, ItemsSeriales);
  if (missing < 0) return true;
  MessageDlg("Los seriales del item " + Lines.Entries[static_cast<std::size_t>(missing)].Text +
                 " no han sido incluidos. La operación no puede ser ejecutada.",
             mtWarning, mbOK);
  return false;
}
