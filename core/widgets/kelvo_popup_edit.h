// What the number and date edits share: a line edit with a drop-down button
// that opens a popup (calculator or calendar), the hint shown in the base
// window's status bar when the edit is entered, Alt keys dropped while the
// button is hidden, and Alt+Down (or the code 1502 of the base window)
// opening the popup. Without AutoSelect, entering it keeps the caret where
// it was instead of selecting the whole text.
#pragma once

#include <QLineEdit>

class QAction;

class TKelvoPopupEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TKelvoPopupEdit(QWidget* parent = nullptr);

  // Whether the drop-down button is shown (it is by default).
  bool ShowButton() const;
  void SetShowButton(bool show);

  // Opens the popup under the edit. REQUIRES: the edit is visible.
  virtual void PopupOpen() = 0;
  // Whether the popup is open now.
  virtual bool PopupShown() const = 0;

  bool AutoSelect = true;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  // Runs when the edit is entered, after the hint is shown.
  virtual void Entered() {}

 private:
  QAction* button_;  // the drop-down button inside the edit
};
