// TPackagePassphraseDialog: the passphrase of an initialization package,
// typed with hidden echo; twice when a package is made, once when one is
// opened. "&Aceptar" refuses a short or unequal one with its message and
// stays open; "&Cancelar" gives nothing. The text lives only in the dialog.
#pragma once

#include <optional>
#include <string>

#include <QDialog>

class QLineEdit;
class QPushButton;

class TPackagePassphraseDialog : public QDialog {
  Q_OBJECT
 public:
  TPackagePassphraseDialog(QWidget* parent, bool twice);

  // Shows the dialog modally: the passphrase, or nothing when cancelled.
  static std::optional<std::string> Ask(QWidget* parent, bool twice);

  QLineEdit* Clave = nullptr;
  QLineEdit* Confirmacion = nullptr;  // null when asked once
  QPushButton* Aceptar = nullptr;
  QPushButton* Cancelar = nullptr;

  void AceptarClick();
};
