// TControlAccess: the value side of one master-screen control, as record
// movement and defaults see it: its text, chosen item, tick, memo lines,
// picture, enabled state and tag. The screen builder gives every control
// one over its widget (widget_access.h); tests give fakes, so the movement
// of values runs without a display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/edit_rules.h"
#include "core/money.h"

class TControlAccess {
 public:
  virtual ~TControlAccess() = default;

  // Edits, number and date edits, combos: the shown text.
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;
  // Combos and radio groups: the chosen item, -1 for none.
  virtual int ItemIndex() const = 0;
  virtual void SetItemIndex(int index) = 0;
  // Check boxes.
  virtual bool Checked() const = 0;
  virtual void SetChecked(bool checked) = 0;
  // Memos.
  virtual std::vector<std::string> Lines() const = 0;
  virtual void SetLines(const std::vector<std::string>& lines) = 0;
  // Pictures: the stored bytes and their extension (".Bmp", ".jpg");
  // empty bytes clear the picture.
  virtual std::vector<uint8_t> Picture() const = 0;
  virtual std::string Extension() const = 0;
  virtual void SetPicture(const std::vector<uint8_t>& bytes, const std::string& extension) = 0;

  // Number edits: their bounds, and an amount shown as the edit shows a
  // value it is given ("%" appended when `percent`). Null: default bounds.
  virtual const TKelvoNumberObject* NumberRange() const { return nullptr; }
  virtual void SetAmount(Currency value, bool percent);
  // Date edits: their bounds (null: none).
  virtual const TKelvoDateObject* DateRange() const { return nullptr; }
  // Lookup combos: the stored key of the row shown, and showing the row of
  // `key` (false when no row has it: the combo is emptied).
  virtual std::string LookupKey() const { return Text(); }
  virtual bool SetLookupKey(const std::string& key) {
    SetText(key);
    return true;
  }

  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  // Puts into the control what was kept for it while it could not be seen
  // (see TWidgetAccess), and whether anything is kept; reads through the
  // access already give it.
  virtual void Settle() {}
  virtual bool Kept() const { return false; }
  // The layout's 'P' value: 1 makes the control editable while editing.
  virtual int Tag() const = 0;
};
