/*
 * Shows the planned steps of a data structure upgrade and runs it on request. FormCreate fills the
 * list from the plan, and Actualizar appends the lines reported during the run to that same list.
 * The enabled state of B_Actualizar tells whether a run may start: it is off after a failed plan,
 * during a run and after a success.
 */
#include "core/shell/estructura_form.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/maintenance/structure_upgrade.h"
#include "core/prompt_service.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"

TKelvoEstructuraForm::TKelvoEstructuraForm(TSistemaFiles& sistema, QWidget* owner)
    : TEForm(owner), sistema_(sistema) {
  setObjectName("KelvoEstructuraForm");
  setWindowTitle(QString::fromUtf8("Actualizar la estructura de datos"));
  Mensaje = new QLabel(this);
  Mensaje->setObjectName("Mensaje");
  Mensaje->setWordWrap(true);
  Mensaje->setText(QString::fromUtf8(
      "La estructura de datos de la empresa es anterior a la de este programa. La actualización hará lo "
      "siguiente, después de respaldar las carpetas que cambian:"));
  ListaCambios = new QPlainTextEdit(this);
  ListaCambios->setObjectName("ListaCambios");
  ListaCambios->setReadOnly(true);
  ListaCambios->setLineWrapMode(QPlainTextEdit::NoWrap);
  B_Actualizar = new QPushButton(QString::fromUtf8("&Actualizar la estructura de datos"), this);
  B_Actualizar->setObjectName("B_Actualizar");
  // In a dialog Qt lets Enter press an auto-default button; turning this off keeps a stray Enter
  // from starting the upgrade.
  B_Actualizar->setAutoDefault(false);
  B_Cerrar = new QPushButton(QString::fromUtf8("&Cerrar"), this);
  B_Cerrar->setObjectName("B_Cerrar");
  B_Cerrar->setAutoDefault(false);
  connect(B_Actualizar, &QPushButton::clicked, this, [this] { Actualizar(); });
  connect(B_Cerrar, &QPushButton::clicked, this, [this] { close(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(B_Actualizar);
  buttons->addWidget(B_Cerrar);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Mensaje);
  layout->addWidget(ListaCambios, 1);
  layout->addLayout(buttons);
  resize(720, 420);
}

void TKelvoEstructuraForm::FormCreate() {
  TEForm::FormCreate();
  ListaCambios->clear();
  try {
    for (const std::string& line : TSchemaUpgrade().Plan(ProgramCompany()).Lines()) Add(line);
  } catch (...) {
    // Without a plan to show, the upgrade cannot be started from here; the window still opens and
    // can be closed.
    B_Actualizar->setEnabled(false);
    HandleApplicationException(std::current_exception());
  }
}

void TKelvoEstructuraForm::Add(const std::string& line) {
  ListaCambios->appendPlainText(QString::fromStdString(line));
  // The upgrade reports from within the button's handler, so the list is repainted only if events
  // are processed here. User input is held back to keep clicks and keys from acting in the middle
  // of a run.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Exceptions end inside this method, so the lines after the catch blocks run in every outcome. A
// refusal is both listed and told as a warning; other errors go to the application's handler.
bool TKelvoEstructuraForm::Actualizar() {
  B_Actualizar->setEnabled(false);
  B_Cerrar->setEnabled(false);
  Add("");
  bool done = false;
  try {
    UpgradeProgramCompany(sistema_, [this](const std::string& line) { Add(line); });
    done = true;
  } catch (const EUpgradeRefused& refusal) {
    Add(refusal.what());
    MessageDlg(refusal.what(), mtWarning, mbOK);
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
  B_Cerrar->setEnabled(true);
  // After a refusal or an error the button comes back, so the user can try again.
  B_Actualizar->setEnabled(!done);
  if (done) MessageDlg("Estructura de datos actualizada.", mtInformation, mbOK);
  return done;
}

void RegisterEstructuraForm(TSistemaFiles& sistema) {
  TWindowClass window;
  window.Subsystem = 4;
  window.Create = [&sistema](const TWindowRequest& request) {
    return new TKelvoEstructuraForm(sistema, request.Owner);
  };
  RegisterWindowClass("TKelvoEstructuraForm", window);
}
