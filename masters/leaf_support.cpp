/*
 * Holds the steps that several master screens share, as free functions that keep no state and work
 * on the entries of the screen passed in. For codes the order matters: LeafEnabledAutoCode
 * measures the control and hands the width back through len_code, and the caller later passes that
 * width to LeafCodeForSave. Controls are recognised with qobject_cast, so one of another class is
 * left alone.
 */
#include "masters/leaf_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/pers_retencion.h"
#include "core/widgets/kelvo_edit.h"
#include "core/widgets/kelvo_radio_group.h"
#include "engine/dataset/nuxtor_table.h"
#include "masters/auto_code.h"

namespace {
constexpr int kDefaultCodeLength = 10;
}

int LeafCodeLength(const TNewControl& entry) {
  if (entry._Tipo != kControlText) return kDefaultCodeLength;
  int length = entry.MaxLength;
  // 32767 is QLineEdit's default and means that no limit was set, so the entry's MaxLength stands.
  // An edit limited to 6 gives 6; an unlimited one with MaxLength 8 gives 8, and with MaxLength 0
  // gives 10.
  if (auto* edit = qobject_cast<QLineEdit*>(entry._Source); edit != nullptr && edit->maxLength() < 32767)
    length = edit->maxLength();
  return length > 0 ? length : kDefaultCodeLength;
}

void LeafChequeoEspecial(TNewControl& entry, const std::string& field, bool fill) {
  if (entry.NameCampo != field) return;
  if (auto* edit = qobject_cast<TKelvoEdit*>(entry._Source)) edit->FillCero = fill;
}

bool LeafEnabledAutoCode(TKelvoMainFormFiles& screen, TNewControl& entry, const std::string& field, bool auto_code,
                         const std::string& fill_setting, int& len_code) {
  // True means that the control may be edited. On this return len_code is not touched, so the
  // caller keeps the width it had.
  if (screen.Operacion != 1 || entry.NameCampo != field) return true;
  len_code = LeafCodeLength(entry);
  if (!auto_code) return true;
  // The false asks for a preview only. LeafCodeForSave draws the code again with true, so the code
  // saved can differ from the one shown here.
  const std::string preview = screen.GetAutoCode("", false, fill_setting, len_code);
  entry.InitValor = preview;
  if (entry.Access != nullptr) entry.Access->SetText(preview);
  return false;
}

std::string LeafCodeForSave(TKelvoMainFormFiles& screen, const std::string& typed, bool auto_code, bool fill,
                            const std::string& fill_setting, int len_code) {
  if (auto_code) return screen.GetAutoCode("", true, fill_setting, len_code);
  // An empty code is returned as it is, so that zero fill cannot turn a missing code into a row of
  // zeros.
  return fill && !typed.empty() ? FillCodigoCeros(typed, len_code) : typed;
}

void AssignFieldName(TKelvoMainFormFiles& screen, const std::string& field, const std::string& value) {
  if (field.empty() || value.empty()) return;
  TNewControl* entry = nullptr;
  // There is no break, so when several usable controls are bound to the field the last one gets
  // the value.
  for (TNewControl& candidate : screen.ListComponent)
    if (candidate.NameCampo == field && candidate._Source != nullptr && candidate.Access != nullptr) entry = &candidate;
  if (entry == nullptr) return;
  switch (entry->_Tipo) {
    case kControlNumber: {
      Currency number;
      if (TryStrToCurr(Convert_Mask(value, 0), number)) entry->Access->SetAmount(number, false);
      break;
    }
    case kControlMemo: {
      const std::vector<std::string> lines = entry->Access->Lines();
      // A memo with one empty line counts as empty; any other content is kept and the value is
      // dropped.
      if (lines.empty() || (lines.size() == 1 && lines[0].empty())) entry->Access->SetLines({value});
      break;
    }
    case kControlCheck: entry->Access->SetChecked(true); break;
    default: entry->Access->SetText(value); break;
  }
}

// The result answers whether the layout's own items should still be used, so false means that the
// control was filled here. A control that is neither radio group, combo nor TKelvoEdit gives true,
// like an absent file.
bool LoadPersRetencionItems(QWidget* control) {
  const std::optional<std::vector<std::string>> items = LoadPersRetencion();
  if (!items) return true;
  QStringList texts;
  for (const std::string& item : *items) texts << QString::fromStdString(item);
  if (auto* group = qobject_cast<TKelvoRadioGroup*>(control)) {
    group->SetItems(texts);
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    combo->clear();
    combo->addItems(texts);
    // A list that exists but is empty still replaces the combo's items, and -1 then leaves nothing
    // selected.
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
  } else if (auto* edit = qobject_cast<TKelvoEdit*>(control)) {
    edit->Items = texts;
  } else {
    return true;
  }
  return false;
}

bool LeafBusquedaRegistros(TKelvoMainFormFiles& screen) {
  std::string code, text;
  const bool chosen = screen.ChooseInsideInfo(code, text);
  // The record is looked up only after a choice was made; when either step fails, the screen's
  // TakeChosenRecord is not called.
  if (!chosen || !screen.FindChosenRecord(code)) return false;
  QToolButton* save = screen.ToolButton(8);
  // The flag is true when there is no button 8 or it is disabled, and false while it is enabled.
  screen.TakeChosenRecord(code, text, save == nullptr || !save->isEnabled());
  return true;
}
