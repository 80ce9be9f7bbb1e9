/*
 * Works out what a master window needs for its tool bar, menus, rights and tab sequence without
 * creating a widget. The TToolBarPlan constructor turns the user-key lines into planned buttons
 * and then into a display order that refers to them by index, and WithTag finds a button by its
 * image number. The other functions need no plan and keep no state: each answers from its
 * arguments alone.
 */
#include "masters/tool_bar_plan.h"

#include <QString>

#include "core/pascal_format.h"
#include "core/widgets/new_control.h"
#include "masters/layout_properties.h"

TToolBarPlan::TToolBarPlan(const std::vector<TUserKey>& keys, int image_count, TMostrarPrecios mostrar,
                           TAssignNameAutorizado assign) {
  // Without a callback, mode 0 is refused and mode 1 granted, so a key whose V is not '1' is
  // planned as hidden.
  if (!mostrar) mostrar = [](int mode, char, int) { return mode != 0; };
  if (!assign) assign = [](int, const std::string& text) { return text; };
  ExitImage = image_count - 1;
  int image = image_count - 2;
  for (size_t k = 0; k < keys.size(); ++k, --image) {
    const TUserKey& key = keys[keys.size() - 1 - k];
    TPlannedButton button;
    button.C = key.C;
    button.Name = "Button" + std::to_string(k) + std::string(1, key.C);
    button.Image = image;
    button.Caption = assign(image, key.Caption);
    button.Hint = button.Caption;
    if (image >= kFirstLeafImage) {
      button.Enabled = false;
    } else if (image >= 0) {
      // Images 4 to 7 start enabled; the save button, 8, starts disabled. A negative image would
      // skip both branches and stay disabled.
      button.Enabled = StdEnabled[static_cast<size_t>(image)] == '1';
    }
    // A V of '1' needs only mode 1, while another value needs modes 0 and 1 both. Mode 1 is not
    // asked when mode 0 refuses.
    button.Visible = key.V == '1' ? mostrar(1, key.V, image) : mostrar(0, key.V, image) && mostrar(1, key.V, image);
    if (image == kSaveImage) EnabledGrabar = button.Visible;
    Buttons.push_back(button);
  }
  // The reader walks bottom-up; the bar stands in image order.
  std::vector<int> standard, leaf;
  // Buttons holds descending images, so walking it backwards gives ascending ones: for images 12,
  // 11, 10 index 2 comes first.
  for (int i = static_cast<int>(Buttons.size()) - 1; i >= 0; --i)
    (Buttons[static_cast<size_t>(i)].Image < kFirstLeafImage ? standard : leaf).push_back(i);
  for (int i : standard) Order.push_back({false, i, false});
  // Both dividers are added even when the group beside them is empty.
  Order.push_back({true, -1, false});
  for (int i : leaf) Order.push_back({false, i, false});
  Order.push_back({true, -1, false});
  Order.push_back({false, -1, true});
}

const TPlannedButton* TToolBarPlan::WithTag(int tag) const {
  for (const TPlannedButton& button : Buttons)
    if (button.Image == tag) return &button;
  return nullptr;
}

std::string AddChar(std::string_view caption, const std::vector<std::string>& menu) {
  const QString text = QString::fromUtf8(caption.data(), static_cast<int>(caption.size()));
  if (text.isEmpty()) return {};
  QString taken;
  for (const std::string& item : menu) {
    const QString entry = QString::fromStdString(item);
    const int at = entry.indexOf('&');
    // Only the first '&' of an item counts, and one at the very end names no letter.
    if (at >= 0 && at + 1 < entry.size()) taken += entry.at(at + 1).toLower();
  }
  if (menu.empty()) return ("&" + text).toStdString();
  // With "&Salir" in the menu, "Salida" skips its S and becomes "S&alida".
  for (int i = 0; i < text.size(); ++i) {
    if (taken.contains(text.at(i).toLower())) continue;
    QString out = text;
    out.insert(i, '&');
    return out.toStdString();
  }
  return (text + "&").toStdString();
}

int EntityPosition(char key_fixed) {
  // The place in this text is the answer, so reordering it would shift the rights read by
  // AllowSucursal. 'C' gives 7 and '5' gives 6.
  static const char kLetters[] = "13B295C4A687";
  for (int i = 0; i < 12; ++i)
    if (kLetters[i] == key_fixed) return i + 1;
  return 0;
}

bool AllowSucursal(int tipo_sucursal, char key_fixed, std::string_view politicas, int offset) {
  if (tipo_sucursal != 2 || key_fixed == '\0' || key_fixed == ' ') return true;
  const int entity = EntityPosition(key_fixed);
  if (entity == 0) return true;
  // Positions count from 1, hence the minus one below: 'C' with offset 2 reads position 9, index
  // 8. The sum must be at least 1.
  const size_t position = static_cast<size_t>(entity + offset);
  return position <= politicas.size() && politicas[position - 1] == '1';
}

TBrowseState InitOperationState(int record_count, bool allow_include, bool allow_modify, bool allow_delete,
                                bool inside_compras_venta) {
  TBrowseState state;
  const bool rows = record_count > 0;
  state.Busqueda = rows;
  state.Incluir = allow_include;
  state.Modificar = rows && allow_modify;
  state.Borrar = rows && allow_delete && !inside_compras_venta;
  state.RecordText = Format("%4d Registros.", {record_count});
  return state;
}

std::vector<int> AssignTabOrder(const std::vector<TTabEntry>& entries) {
  std::vector<int> order;
  // One pass per help context keeps equal contexts in entry order. Contexts 2, 0, 0 give the order
  // 1, 2, 0; a context of 3 among three entries would never be reached.
  for (int value = 0; value < static_cast<int>(entries.size()); ++value) {
    for (size_t i = 0; i < entries.size(); ++i) {
      const TTabEntry& entry = entries[i];
      if (!entry.Windowed || entry.Kind == kControlRadio || entry.Kind == kLayoutContainer) continue;
      if (entry.HelpContext == value) order.push_back(static_cast<int>(i));
    }
  }
  return order;
}

bool CheckIndices(int mode, int operacion, std::string_view field, const std::vector<TIndexInfo>& indexes) {
  if (operacion != mode) return true;
  for (const TIndexInfo& index : indexes)
    if (index.Fields == field && index.PrimaryOrUnique) return false;
  return true;
}
