// TWidgetAccess: TControlAccess over the widget the screen builder made for
// a control of kind 1 to 11 (see new_control.h): line edits and the edits
// built on them, combo boxes, radio groups, memos, imagers and check boxes.
// What a kind does not have reads empty and is not written.
//
// A control on a page of a tab widget that is not the current one keeps a
// new enabled state in the access instead of the widget: Qt sends an event
// and accessibility notices for every change whether the control shows or
// not, and a screen changing mode enables or disables every control of
// every page. Enabled() gives the kept state; Settle puts it into the
// widget, which the screen does when a page becomes current and when the
// control itself is reached by keys, mouse or focus. A widget enabled or
// disabled directly in between keeps what it was given.
#pragma once

#include <optional>

#include "core/widgets/control_access.h"

class QLineEdit;
class QPlainTextEdit;
class QString;
class QWidget;

// Writes `text` into the edit as QLineEdit::setText does, without laying
// the text out again when the edit already shows it untouched (nothing
// typed, nothing to undo): a screen loading a record writes every control,
// and most keep what the last record had.
void SetEditText(QLineEdit* edit, const QString& text);
// The same for a memo's whole text.
void SetMemoText(QPlainTextEdit* memo, const QString& text);

class TWidgetAccess : public TControlAccess {
 public:
  // `control` must outlive the access.
  TWidgetAccess(QWidget* control, int kind);

  std::string Text() const override;
  void SetText(const std::string& text) override;
  int ItemIndex() const override;
  void SetItemIndex(int index) override;
  bool Checked() const override;
  void SetChecked(bool checked) override;
  std::vector<std::string> Lines() const override;
  void SetLines(const std::vector<std::string>& lines) override;
  std::vector<uint8_t> Picture() const override;
  std::string Extension() const override;
  void SetPicture(const std::vector<uint8_t>& bytes, const std::string& extension) override;
  const TKelvoNumberObject* NumberRange() const override;
  void SetAmount(Currency value, bool percent) override;
  const TKelvoDateObject* DateRange() const override;
  std::string LookupKey() const override;
  bool SetLookupKey(const std::string& key) override;
  bool Enabled() const override;
  void SetEnabled(bool enabled) override;
  int Tag() const override;
  void Settle() override;
  bool Kept() const override;

 private:
  // The control's page when that page is not the current one.
  bool OnHiddenPage() const;
  QWidget* control_;
  int kind_;
  // The tab page holding the control, found on first use (null: none).
  mutable QWidget* page_ = nullptr;
  mutable bool page_found_ = false;
  // The kept state, and the widget's when it was first kept.
  std::optional<bool> enabled_;
  bool enabled_before_ = false;
  // The control's tag, read once: screens give it while they build the
  // control, and every change of mode asks it of every control again.
  mutable int tag_ = 0;
  mutable bool tag_read_ = false;
};
