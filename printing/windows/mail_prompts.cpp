/*
 * Ties document mailing to the screens. InstallDocumentMailer keeps one process-wide mailer and
 * gives it two callbacks: one asks for an account's password in a modal login window, the other
 * keeps the program responding while a message goes out. The password callback captures the data
 * modules pointer, so the installer has to be called with nullptr before that object goes away.
 */
#include "printing/windows/mail_prompts.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdlib>
#include <memory>
#include <chrono>

#include "core/data/terminator.h"
#include "core/kelvo_library.h"
#include "core/prompt_service.h"
#include "core/startup/data_module_tables.h"
#include "core/startup/password_controller.h"
#include "core/widgets/kelvo_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/password_form.h"
#include "printing/document_mailer.h"

std::optional<std::string> PedirClaveCorreo(TKelvoDataModules& data, QWidget* owner, const std::string& nombre) {
  TRecordingTerminator terminator;
  TDataModuleStartupTables tables(data, terminator);
  TPasswordController controller(tables);
  if (!controller.FormCreate()) return std::nullopt;
  controller.LocalKeyVerify = "Ok";
  controller.InsideOperation = true;
  controller.Caption = kIndiqueClaveCorreo;
  TKelvoPasswordForm form(controller, owner);
  SetComponentTag(form.B_Aceptar001, 1);
  form.SetUpperCaseKey(false);
  form.UserName->setText(QString::fromStdString(nombre));
  if (form.exec() != mrOk) return std::nullopt;
  return form.TypedKey().toStdString();
}

TResultadoCorreo EsperarEnvio(std::future<TResultadoCorreo>& pending) {
  // The future has to belong to a task that is really running: a deferred one never reports ready
  // and the loop would not end.
  while (pending.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return pending.get();
}

void InstallDocumentMailer(TKelvoDataModules* data) {
  static std::unique_ptr<TAccountMailer> mailer;
  // The old mailer is withdrawn before it is destroyed, so the installed pointer is not left
  // dangling.
  TDocumentMailer::Install(nullptr);
  mailer.reset();
  if (data == nullptr) return;
  const char* spool = std::getenv("KELVO_MAIL_SPOOL");
  MailSettings().Spool = spool != nullptr ? spool : "";
  mailer = std::make_unique<TAccountMailer>();
  mailer->PedirClave = [data](const std::string& nombre) {
    return PedirClaveCorreo(*data, QApplication::activeWindow(), nombre);
  };
  mailer->Esperar = [](std::future<TResultadoCorreo>& pending) { return EsperarEnvio(pending); };
  TDocumentMailer::Install(mailer.get());
}
