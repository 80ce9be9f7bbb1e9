// The item editor's keyboard over the entry row: Enter, Down, Up, Page Up
// and Esc reach the row's own handling before the base window moves the
// focus or closes; the code typed is resolved as a pick from the look-ups
// would be.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QSpinBox>

#include "core/kelvo_library.h"
#include "core/settings.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "documents/framework/kelvo_traslados_form.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// The codes a closed combo's Up and Down arrive as in key emulation.
constexpr int kKeyComboUp = 1500;
constexpr int kKeyComboDown = 1501;

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

bool LookupDropped(QWidget* control) {
  auto* combo = qobject_cast<TKelvoLookupCombo*>(control);
  return combo != nullptr && combo->PopupShown();
}

}  // namespace

bool TKelvoTrasladosForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (watched == MasterItems && event->type() == QEvent::FocusIn) {
    // Entering the list: the first entry is selected when none is (the
    // placeholder of an empty document opens the row there).
    if (MasterItems->currentRow() < 0 && MasterItems->count() > 0) MasterItems->setCurrentRow(0);
    if (ItemsPanel->isVisible()) SetFocusHInt(EditCode);
    ActiveEmulation(true);
  }
  if (event->type() == QEvent::FocusIn && MasterItems != nullptr && PanelEncabezado != nullptr &&
      watched->isWidgetType()) {
    // The list's key emulation belongs to the list and its entry row: a
    // field of the row taking the focus turns it on, a field of the header
    // (after a posting, or clicked from the row) turns it off, so Enter
    // moves from field to field there again. Decided where the focus
    // arrives: it also arrives when the window is activated again, with no
    // focus-out of the row before it. The row's own panels (warehouse,
    // discount) and the tool buttons leave it as it is.
    const auto* now = static_cast<const QWidget*>(watched);
    if (now == MasterItems || MasterItems->isAncestorOf(now)) {
      ActiveEmulation(true);
    } else if (PanelEncabezado->isAncestorOf(now)) {
      ActiveEmulation(false);
    }
  }
  if (watched == EditCantidad) {
    switch (event->type()) {
      case QEvent::FocusIn: EditCantidadEnter(); break;
      case QEvent::FocusOut: EditCantidadExit(); break;
      case QEvent::MouseButtonDblClick: EditCantidadDblClick(); return true;
      default: break;
    }
  }
  if (event->type() == QEvent::KeyPress && watched == QApplication::focusWidget() && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    auto* widget = static_cast<QWidget*>(watched);
    if (PanelDeposito->isVisible() && PanelDeposito->isAncestorOf(widget) &&
        PanelKey(widget, static_cast<QKeyEvent*>(event)))
      return true;
    const bool entry_row = ItemsPanel->isAncestorOf(widget);
    if (entry_row || widget == MasterItems) {
      try {
        if (EntryKey(widget, static_cast<QKeyEvent*>(event))) return true;
      } catch (const std::exception& error) {
        // Nothing may leave an event handler: the clerk is told, the row stays.
        MessageDlg(error.what(), mtError, mbOK);
        return true;
      }
    }
  }
  return TKelvoMainTransacciones::FormEventFilter(watched, event);
}

bool TKelvoTrasladosForm::EntryKey(QWidget* control, QKeyEvent* event) {
  const Qt::KeyboardModifiers shift = event->modifiers() & ~Qt::KeypadModifier;
  int key = event->key();
  if (control == MasterItems) {
    // In the item list Enter, and Down as Enter, open the selected line;
    // Up and Page Up go back a line; Esc is the window's.
    if (shift & (Qt::AltModifier | Qt::ControlModifier)) return false;
    if (key == Qt::Key_Up || key == Qt::Key_PageUp) {
      EditCodeKeyDown(control, key, shift);
      return key == 0;
    }
    if (!IsEnter(key) && key != Qt::Key_Down) return false;
    EditCodeKeyDown(control, key, shift);
    if (InsideModuleSeriales)
      ActiveSerializacionPostVenta();
    else
      MasterItemsDblClick();
    return true;
  }
  // On a closed lot list Up and Down are the combo codes.
  if (control == SelectDescripcion && !SelectDescripcion->view()->isVisible()) {
    if (key == Qt::Key_Up) key = kKeyComboUp;
    if (key == Qt::Key_Down) key = kKeyComboDown;
  }
  const bool dropped = LookupDropped(control) || (control == SelectDescripcion && SelectDescripcion->view()->isVisible());
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
    case kKeyComboDown:
      if (dropped) return false;  // the open list takes it
      if (IsEnter(key) && control == EditCode) CheckFillCero();
      EditCodeKeyDown(control, key, shift);
      return true;
    case Qt::Key_Escape:
      if (dropped) return false;
      EditCodeKeyDown(control, key, shift);
      return true;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case kKeyComboUp:
      EditCodeKeyDown(control, key, shift);
      return key == 0;
    default:
      return EditCodeKeyPress(control, event);
  }
}

void TKelvoTrasladosForm::EditCodeKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  const int tag = ComponentTag(sender);
  if (IsEnter(key) || key == Qt::Key_Down || key == kKeyComboDown) {
    if (key == kKeyComboDown || (tag == 0 && !_DropDown && !(shift & (Qt::AltModifier | Qt::ControlModifier))))
      key = Qt::Key_Return;
    ProcessReturn(tag, key, shift);
  } else if (key == Qt::Key_Escape) {
    if (ComponentTag(ItemsPanel) == 1) {
      DeleteSelection();
    } else {
      for (TDocumentEntry& entry : Lines.Entries)
        if (entry.Item) entry.Item->IsModify = entry.Item->SameNodo = entry.Item->IsInsert = false;
      ItemsPanel->hide();
      MasterItems->setFocus();
      CleanSeriales(true);
    }
    CheckStatusBotones(true, false);
  } else if (key == Qt::Key_Up || key == Qt::Key_PageUp || key == kKeyComboUp) {
    key = Qt::Key_Up;
    ProcessUpKey(key, tag);
  }
}

bool TKelvoTrasladosForm::SearchLookup(TKelvoLookupCombo* combo, const std::string& text) {
  nuxtor::TNUXTORTable* table = combo->LookupTable();
  if (table == nullptr || !table->Active() || text.empty()) return false;
  const std::string& field = combo->LookupField();
  bool found = false;
  try {
    // As typed, else in another case through an index that ignores case.
    found = table->Locate(field, nuxtor::Variant(text)) ||
            table->Locate(field, nuxtor::Variant(text), {nuxtor::loCaseInsensitive});
  } catch (const std::exception&) {
    // No index serves the field (the description look-up): along its rows.
    const std::string wanted = AnsiUpperCase(text);
    for (table->First(); !table->Eof(); table->Next()) {
      if (AnsiUpperCase(table->FieldByName(field)->AsString()) != wanted) continue;
      found = true;
      break;
    }
  }
  if (!found) return false;
  const std::string value = table->FieldByName(combo->LookupField())->AsString();
  combo->SetValue(value);
  return AnsiUpperCase(value) == AnsiUpperCase(text);
}

void TKelvoTrasladosForm::ProcessReturn(int tag, int& key, Qt::KeyboardModifiers) {
  (void)key;
  RepitKeyUp = false;
  switch (tag) {
    case 0:
    case 1: {
      // The item list shares tag 0: with the row closed its fields are not in use.
      if (_DropDown || ItemsPanel->isHidden()) return;
      TKelvoLookupCombo* combo = tag == 0 ? EditCode : EditDescripcion;
      std::string& internal = tag == 0 ? InternalCode : InternalName;
      const std::string text = combo->Text();
      if (text != internal) {
        if (SearchLookup(combo, text)) {
          internal.clear();
          EditCodeCloseUp(combo, true);
          return;  // the pick moved on
        }
        EditCodeNotInList(combo);
      }
      if (tag == 0 && !EditDescripcion->isHidden()) {
        if (EditCantidad->isEnabled())
          EntradaAceleradaCantidad();
        else
          SetFocusHInt(EditDescripcion);
      } else if (tag == 0) {
        SetFocusHInt(SelectDescripcion);
      } else if (EditCantidad->isEnabled()) {
        EntradaAceleradaCantidad();
      } else {
        SetFocusHInt(EditCode);
      }
      return;
    }
    case 2:
      if (SelectDescripcion->currentIndex() > 0 && !SelectDescripcion->view()->isVisible()) {
        if (!EditCantidad->isEnabled()) EnableCantidad();
        EntradaAceleradaCantidad();
      }
      return;
    case 3: {
      EditCantidad->SetInitText(EditCantidad->Value());
      if (AcceptCantidadCero(EditCantidad->Value(), false)) ActiveItems(EditCantidad);
      return;
    }
    default: return;
  }
}

void TKelvoTrasladosForm::ProcessUpKey(int& key, int tag) {
  switch (tag) {
    case 0:
      if (_DropDown) return;
      key = 0;
      if (MasterItems->currentRow() <= 0) {
        if (Lines.Count() <= 1) {
          DisablePanel();
          if (auto* exit = qvariant_cast<QObject*>(property("ExitControl")); exit != nullptr && exit->isWidgetType())
            SetFocusHInt(static_cast<QWidget*>(exit));
        }
      } else {
        const int previous = MasterItems->currentRow() - 1;
        DisablePanel();
        MasterItems->setCurrentRow(previous);
        CheckStatusBotones(true, false);
        MasterItems->setFocus();
      }
      return;
    case 1:
    case 2:
      if (_DropDown) return;
      key = 0;
      SetFocusHInt(EditCode);
      return;
    case 3:
      key = 0;
      SetFocusHInt(!EditDescripcion->isHidden() ? static_cast<QWidget*>(EditDescripcion) : SelectDescripcion);
      return;
    case 4:
      if (MasterItems->currentRow() <= 0) {
        if (RepitKeyUp) {
          if (auto* exit = qvariant_cast<QObject*>(property("ExitControl")); exit != nullptr && exit->isWidgetType())
            SetFocusHInt(static_cast<QWidget*>(exit));
        }
        RepitKeyUp = true;
      }
      return;
    case 6:
      key = 0;
      SetFocusHInt(EditCantidad);
      return;
    default:
      key = 0;
      FocusOtros(tag);
      return;
  }
}

void TKelvoTrasladosForm::CheckFillCero() {
  const int length = EditCode->maxLength();
  const std::string text = EditCode->Text();
  if (!Settings().FillCodeInventario || length <= 0 || length >= 32767 || PrimaryKey != "FI_CODIGO" || text.empty() ||
      _DropDown)
    return;
  if (static_cast<int>(text.size()) < length) EditCode->setText(QString::fromStdString(Fill('0', length - text.size()) + text));
}

bool TKelvoTrasladosForm::EditCodeKeyPress(QObject* sender, QKeyEvent* event) {
  const QString typed = event->text();
  if (typed.isEmpty() || !typed.at(0).isPrint()) return false;
  if (sender == EditCode) {
    if (typed == " " && EditCode->text().isEmpty() && !AntCode.empty()) {
      EditCode->setText(QString::fromStdString(AntCode));
      int key = Qt::Key_Return;
      ProcessReturn(0, key, Qt::NoModifier);
      return true;
    }
    SelectDescripcion->hide();
    SelectDescripcion->clear();
    SelectItems.Clear();
    EditDescripcion->show();
    EditDescripcion->Clear();
    InternalName.clear();
    InternalCode.clear();
  } else if (sender == EditDescripcion) {
    EditCode->Clear();
    InternalCode.clear();
    InternalName.clear();
  }
  if (typed == "*") {
    if (auto* combo = qobject_cast<TKelvoLookupCombo*>(sender); combo != nullptr && combo->LookupTable() != nullptr)
      combo->LookupTable()->SetFiltered(Settings().AllwBusquedaxAsterisco);
  }
  return false;  // the key goes on into the field
}

void TKelvoTrasladosForm::EditCodeChange(TKelvoLookupCombo* sender) {
  if (sender == picking_) return;
  if (sender == EditCode)
    InternalCode = EditCode->Value();
  else if (sender == EditDescripcion)
    InternalName = EditDescripcion->Value();
}

void TKelvoTrasladosForm::EditCodeNotInList(QObject* sender) {
  if (sender == EditCode) {
    InternalCode.clear();
    ResetEntryState();
    SelectDescripcion->clear();
    SelectItems.Clear();
    SelectDescripcion->hide();
    EditDescripcion->show();
    EditDescripcion->Clear();
  } else if (sender == EditDescripcion) {
    InternalName.clear();
    ResetEntryState();
    EditCode->Clear();
  }
  SelectDescripcion->hide();
  EnableCantidad();
}

void TKelvoTrasladosForm::EditCodeCloseUp(TKelvoLookupCombo* sender, bool selected) {
  _DropDown = false;
  EnabledDisablesEx(sender->objectName().toStdString(), 1);
  const int tag = ComponentTag(sender);
  if (tag == 0 || tag == 1) DropDownCode = false;
  if (!selected || (tag != 0 && tag != 1)) return;
  nuxtor::TNUXTORTable* table = sender->LookupTable();
  if (table == nullptr || !table->Active() || table->IsEmpty()) return;
  bool prepared = false;
  if (tag == 0) {
    FromCodeSelected = true;
    if (EditCode->Value() != InternalCode) {
      InternalName.clear();
      CleanSeriales(true);
      EnabledOtros(true, Currency(), true);
      InternalCode = EditCode->Value();
      EditDescripcion->SetValue(table->FieldByName("FI_DESCRIPCION")->AsString());
      ElaborarDescripciones(EditCode);
      prepared = true;
    }
  } else if (EditDescripcion->Value() != InternalName) {
    InternalCode.clear();
    FromCodeSelected = false;
    CleanSeriales(true);
    EnabledOtros(true, Currency(), true);
    InternalName = EditDescripcion->Value();
    EditCode->SetValue(table->FieldByName(PrimaryKey)->AsString());
    ElaborarDescripciones(EditDescripcion);
    prepared = true;
  }
  EnableCantidad();
  if (!prepared) return;
  if (!EditDescripcion->isHidden())
    SelectRealNext(false);
  else
    SetFocusHInt(SelectDescripcion);
}

void TKelvoTrasladosForm::EnableCantidad() {
  const bool texts = !TrimI(EditCode->Text(), false, '\0').empty() && !TrimI(EditDescripcion->Text(), false, '\0').empty();
  const bool lots = SelectDescripcion->isHidden() || SelectDescripcion->count() > 1;
  const bool enabled = texts && lots;
  EditCantidad->setEnabled(enabled);
  LIncrement->setEnabled(enabled && !EditCantidad->isReadOnly());
  if (!enabled) {
    EditCantidad->SetInitText(CantidadPorDefecto);
    EnabledOtros(false, Currency(), true);
  }
}

void TKelvoTrasladosForm::EditDescripcionChange() {
  // While a list of the row is dropped down the typing is its search.
  if (_DropDown) return;
  EnableCantidad();
  CheckStatusBotones(false, false);
  B_Detallado->setChecked(false);
}

void TKelvoTrasladosForm::SelectDescripcionCloseUp(bool selected) {
  _DropDown = false;
  if (selected)
    AntIndexCombo = SelectDescripcion->currentIndex();
  else
    SelectDescripcion->setCurrentIndex(AntIndexCombo);
  if (!selected) return;
  InsideComboLotes = true;
  SelectDescripcionChange();
  InsideComboLotes = false;
  EnabledOtros(true, InitCostoProducto(), true);
}

void TKelvoTrasladosForm::SelectDescripcionChange() {
  if (InsideCombo || SelectDescripcion->currentIndex() != 0) return;
  // The first entry takes the user back to the product choice.
  EditCantidad->SetInitText(CantidadPorDefecto);
  EditCantidad->setEnabled(false);
  LIncrement->setEnabled(false);
  EditCode->Clear();
  EditDescripcion->Clear();
  SelectDescripcion->hide();
  EditDescripcion->show();
  SetFocusHInt(EditDescripcion);
  // Dropped down, which sets the drop-down mark: the texts emptied here
  // change nothing until a product is chosen again.
  EditDescripcion->PopupOpen();
  InternalCode.clear();
  InternalName.clear();
  InternalExist = InternalExistDet = Currency();
  PesoAfectaCosto = false;
  PesoProducto = Currency::FromInteger(1);
}

void TKelvoTrasladosForm::EntradaAceleradaCantidad() {
  if (AllowEntradaAcelerada && AcceptCantidadCero(EditCantidad->Value(), false))
    ActiveItems(EditCantidad);
  else
    SetFocusHInt(EditCantidad);
}

void TKelvoTrasladosForm::SelectRealNext(bool flag) {
  if (!flag) EntradaAceleradaCantidad();
}

bool TKelvoTrasladosForm::ExisteUnoSolo(const std::string& code) {
  int found = 0;
  for (const TDocumentEntry& entry : Lines.Entries)
    if (entry.Item && entry.Item->RealCode.str() == code) ++found;
  return found == 1;
}
