// TKelvoPasswordForm, "Acceso Restringido": the login window, a thin view
// over TPasswordController, which holds every decision. The window shows
// the proposed user name, reads the typed name and key, and closes as the
// controller's outcome says; after a granted login it shows the open
// padlock and closes at TimerPassword's first tick.
#pragma once

#include <QString>

#include "core/document_kinds.h"

#include "core/startup/password_controller.h"
#include "core/widgets/eform.h"

class QFrame;
class TKelvoDataModules;
class QLabel;
class QPushButton;
class QTimer;
class TKelvoEdit;

class TKelvoPasswordForm : public TEForm {
  Q_OBJECT
 public:
  // REQUIRES: `controller` outlives the window and has run FormCreate.
  explicit TKelvoPasswordForm(TPasswordController& controller, QWidget* parent = nullptr);

  TPasswordController& Controller() { return controller_; }

  // Whether UsersKey turns what is typed into capitals (the default; the
  // key prompt of e-mail accounts turns it off).
  void SetUpperCaseKey(bool on) { upper_case_key_ = on; }
  // The key as typed (the key prompt's answer).
  QString TypedKey() const;

  void B_Aceptar001Click();
  void B_Cancelar002Click();
  void B_Inactivar031Click();
  void TimerPasswordTimer();
  // Starts TimerPassword and shows the open padlock.
  void ActivarUnlock();

  TKelvoEdit* UserName = nullptr;
  TKelvoEdit* UsersKey = nullptr;
  QPushButton* B_Aceptar001 = nullptr;
  QPushButton* B_Cancelar002 = nullptr;
  QPushButton* B_Inactivar031 = nullptr;
  QLabel* LabelAnswer = nullptr;
  QLabel* LabelUserName = nullptr;
  QFrame* FrameUserName = nullptr;
  QLabel* ImageLocked = nullptr;
  QLabel* ImageUnlocked = nullptr;
  // 500 ms, off at design; tests shorten it.
  QTimer* TimerPassword = nullptr;

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Follow(TPasswordOutcome outcome);

  TPasswordController& controller_;
  bool upper_case_key_ = true;
  bool finished_ = false;  // FormClose has run
};

// The supervisor prompt of a restricted operation: the window in
// authorisation mode with `caption` (or "Operación restringida. Clave
// requerida" when empty), module 0, the authorisation byte and the rights
// index of document kind `kind`. Shown only when the users table holds
// users. Answers whether a supervisor granted the key.
bool MasterPassWordTransaction(TKelvoDataModules& modules, const std::string& caption, uint8_t autoriza,
                               TOpInventario kind, QWidget* parent);
