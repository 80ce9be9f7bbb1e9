/*
 * Builds a small modal form whose number of fields depends on how the passphrase is asked for, and
 * hands the typed text back to the caller. Ask runs the dialog and reads the field after exec
 * returns; AceptarClick sits between the button and accept, so the two-field form closes as
 * accepted only once ValidarContrasena returns an empty message.
 */
#include "exchange/package_passphrase_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "exchange/branch_register.h"

TPackagePassphraseDialog::TPackagePassphraseDialog(QWidget* parent, bool twice) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Contraseña del paquete"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(twice ? QStringLiteral("El paquete de la sucursal lleva usuarios y claves. Indique la "
                                                      "contraseña con la que se protege;\ncomuníquela a la sucursal "
                                                      "por otra vía, nunca con el paquete.")
                                     : QStringLiteral("Indique la contraseña del paquete de registro."),
                               this));
  auto* form = new QFormLayout;
  Clave = new QLineEdit(this);
  Clave->setObjectName(QStringLiteral("Clave"));
  Clave->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("Contraseña:"), Clave);
  // Confirmacion stays null in the one-field form, and AceptarClick uses that null to know there
  // is nothing to compare.
  if (twice) {
    Confirmacion = new QLineEdit(this);
    Confirmacion->setObjectName(QStringLiteral("Confirmacion"));
    Confirmacion->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Confirme la contraseña:"), Confirmacion);
  }
  layout->addLayout(form);
  // Created without a parent; addLayout below hands it to the main layout, which then owns it.
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  Aceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
  Aceptar->setDefault(true);
  Cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
  buttons->addWidget(Aceptar);
  buttons->addWidget(Cancelar);
  layout->addLayout(buttons);
  connect(Aceptar, &QPushButton::clicked, this, &TPackagePassphraseDialog::AceptarClick);
  connect(Cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void TPackagePassphraseDialog::AceptarClick() {
  const std::string first = S(Clave->text());
  // An empty message from ValidarContrasena means the pair is accepted. With one field the text
  // goes on as typed.
  if (Confirmacion != nullptr) {
    const std::string message = ValidarContrasena(first, S(Confirmacion->text()));
    if (!message.empty()) {
      MessageDlg(message, mtInformation, mbOK);
      Clave->setFocus();
      return;
    }
  }
  accept();
}

std::optional<std::string> TPackagePassphraseDialog::Ask(QWidget* parent, bool twice) {
  TPackagePassphraseDialog dialog(parent, twice);
  // Closing the window or pressing Escape also ends as rejected, so it gives nullopt just as the
  // cancel button does.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return S(dialog.Clave->text());
}
