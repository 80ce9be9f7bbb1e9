// Steps the supplier, department and seller screens share (leaves of the
// master-file window): the code edit's width and zero fill, automatic codes
// proposed read-only and drawn again under lock at save, filling a field's
// control from a taxpayer lookup, the withholding-person list, and the
// record search that keeps what is being edited.
#pragma once

#include <string>

#include "masters/main_form_files.h"

// LenCode: an edit's maximum length (0 counts as 10); 10 for any other
// control.
int LeafCodeLength(const TNewControl& entry);

// ChequeoEspecial of the code control `field`: zero fill as `fill` says.
void LeafChequeoEspecial(TNewControl& entry, const std::string& field, bool fill);

// EnabledAutoCode of the code control `field`: in include mode `len_code`
// becomes LeafCodeLength; with `auto_code` the next code (unlocked, filled
// as `fill_setting` says) is shown and the control stays read-only (false).
bool LeafEnabledAutoCode(TKelvoMainFormFiles& screen, TNewControl& entry, const std::string& field, bool auto_code,
                         const std::string& fill_setting, int& len_code);

// The code a new record is saved under: with `auto_code` drawn again under
// the code lock; else the typed code, zero-filled to `len_code` when `fill`
// and it is not longer already.
std::string LeafCodeForSave(TKelvoMainFormFiles& screen, const std::string& typed, bool auto_code, bool fill,
                            const std::string& fill_setting, int len_code);

// Puts `value` into the control bound to `field`: an edit gets the text, a
// number edit the number (a text that is not one is ignored), a memo the
// text as its one line only while empty, a check box is checked. No
// control, an empty field name or an empty value do nothing.
void AssignFieldName(TKelvoMainFormFiles& screen, const std::string& field, const std::string& value);

// LoadItemsParticulares of a withholding-person list: the control's items
// from the company's SPersRetencion file, a combo on its first; false when
// the items were the leaf's, true (the layout's) when the file is absent.
bool LoadPersRetencionItems(QWidget* control);

// BusquedaRegistros through the record browser: the chosen record loaded
// with the second MoveDataU flag true only while saving is not possible
// (so the sub-editors keep what is being edited).
bool LeafBusquedaRegistros(TKelvoMainFormFiles& screen);
