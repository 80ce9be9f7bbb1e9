// TKelvoNumberEdit: the program's amount and quantity edit. It keeps its
// bounds and decimals in an owned TKelvoNumberObject, filters keys as they
// are typed, cuts surplus decimals and caps the value at MaxValor on every
// change, and normalises the text when it is left (see core/edit_rules.h).
// Its drop-down button (or Alt+Down) opens a popup calculator whose result
// comes back clamped to the bounds.
//
// Pasting never inserts the raw clipboard text: a number on the clipboard is
// read, clamped and shown as InitText shows a value, and the clipboard is
// emptied in every case.
#pragma once

#include <functional>

#include "core/edit_rules.h"
#include "core/money.h"
#include "core/widgets/kelvo_popup_edit.h"

class TKelvoPopupCalculator;

class TKelvoNumberEdit : public TKelvoPopupEdit {
  Q_OBJECT

 public:
  explicit TKelvoNumberEdit(QWidget* parent = nullptr);
  ~TKelvoNumberEdit() override;

  // Run after a paste or a calculator result is shown, before a cut, and
  // before the text is cleared.
  std::function<void(QObject* sender)> OnPaste;
  std::function<void(QObject* sender)> OnCut;
  std::function<void(QObject* sender)> OnClear;

  // The value last put into the control.
  Currency InitText() const { return init_text_; }
  // Stores the value and shows it with the range's decimals.
  void SetInitText(Currency value);

  TPorcent Porcent() const { return porcent_; }
  // Adds or removes the "%" of the text to suit.
  void SetPorcent(TPorcent porcent);

  bool HideSeparator() const { return hide_separator_; }
  void SetHideSeparator(bool hide) { hide_separator_ = hide; }

  // The owned range object; edit it in place or assign another.
  TKelvoNumberObject& KelvoNumberObject() { return range_; }
  const TKelvoNumberObject& KelvoNumberObject() const { return range_; }
  void SetKelvoNumberObject(const TKelvoNumberObject& range) { range_.Assign(range); }

  // The value the text stands for now (0 when it is not a number).
  Currency Value() const;

  // Pastes as described above; what Ctrl+V and the context menu do.
  void PasteClipboard();
  // Handles `text` as a paste (read, clamped, shown, OnPaste), without the
  // clipboard; false when it was not taken (not a number, read-only).
  bool PasteText(const QString& text);
  // Runs OnCut, then cuts.
  void CutText();
  // Runs OnClear, then removes the selection.
  void ClearText();

  void PopupOpen() override;
  bool PopupShown() const override;

 protected:
  void Entered() override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void TextChanged(const QString& text);
  void Leave();
  void CalculatorResult(Currency value);

  TKelvoNumberObject range_;
  Currency init_text_;
  TPorcent porcent_ = Numero;
  bool hide_separator_ = false;
  bool changing_ = false;  // inside the change rule, which rewrites the text
  TKelvoPopupCalculator* calculator_ = nullptr;  // created on first use, owned as a child
};
