/*
 * Turns an exported report into an outgoing message and keeps the launchers' address box in order.
 * PrepareFileToEmail splits the report's path, takes the recipients from the box and passes them
 * to EnviarReporteEmail, which writes the request file and then calls the mail library on it.
 * TLauncherMailer puts these functions behind the TReportMailer interface, so launchers reach them
 * only once InstallReportMail has run.
 */
#include "reports/report_mail.h"

#include <QComboBox>
#include <QFileInfo>
#include <filesystem>
#include <span>

#include "core/atomic_file.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "printing/windows/report_library.h"
#include "reports/mail_library.h"
#include "reports/report_launcher_form.h"
#include "reports/runner/report_library_runner.h"

namespace {

class TLauncherMailer : public TReportMailer {
 public:
  bool LoadList(int list, QComboBox& box) override { return ExisteListaEmail(list, box); }
  void SaveList(int list, QComboBox& box) override {
    // Runs before the entries are gathered, so a valid address still being typed is saved with the
    // list.
    CheckEmailText(true, box);
    std::vector<QString> items;
    for (const QString& item : ComboItems(box)) items.push_back(item);
    SaveEmailLista(items, list);
  }
  bool ListExists(int list) override {
    std::error_code error;
    // The error_code overload does not throw; a path that cannot be examined counts as no list.
    return std::filesystem::exists(EmailListFile(list), error);
  }
  void Send(const QString& path, const QString& caption, const QComboBox& box) override {
    PrepareFileToEmail(path, caption, box);
  }
};

}  // namespace

bool OkEmailAddress(const QString& text) {
  const QString address = text.trimmed();
  if (address.size() <= 8) return false;
  const qsizetype at = address.indexOf(u'@');
  return at > 0 && at < address.size() - 1;
}

QStringList ComboItems(const QComboBox& box) {
  QStringList items;
  for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
  return items;
}

void CheckEmailText(bool clear, QComboBox& box) {
  const QString text = box.currentText();
  const QString address = text.trimmed();
  if (OkEmailAddress(text) && box.findText(address, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
    box.addItem(address);
    // Adding the first item to an empty combo box selects it and changes the edit text, so the
    // typed text is put back.
    box.setEditText(text);
  } else if (clear) {
    box.setEditText({});
  }
}

QString PrepararListaCorreo(int index, const QStringList& items) {
  // With items "Todas", "a", "b", index 2 gives "b" and index 0 gives "a;b"; an index past the end
  // gives an empty string.
  if (index >= 1) return items.value(index);
  return items.mid(1).join(u';');
}

std::string MailRequestPath() {
  const TKelvoSettings& s = Settings();
  return ReportExportPath(s.DATABASEPATH, s.REPORTPATH, "CONFIGEMAIL" + s.ActiveUser + ".CFG", 0).toStdString();
}

bool EnviarReporteEmail(const QString& recipients, const QString& folder, const QString& file_name,
                        const QString& subject) {
  const std::string path = MailRequestPath();
  if (path.size() > static_cast<std::size_t>(kMaxRequestPath)) return false;
  std::string text = Utf8ToWin1252((folder + file_name).toStdString()) + "\r\n";
  text += Utf8ToWin1252(subject.toStdString()) + "\r\n";
  // The subject is written a second time to fill the body line.
  text += Utf8ToWin1252(subject.toStdString()) + "\r\n";
  for (const QString& piece : recipients.split(u';', Qt::SkipEmptyParts))
    text += Utf8ToWin1252(piece.toStdString()) + "\r\n";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  if (!WriteFileReplacing(path, std::span<const uint8_t>(bytes, text.size())).empty()) return false;
  return EnviarXEmail(path) == 0;
}

bool PrepareFileToEmail(const QString& path, const QString& caption, const QComboBox& box) {
  const QFileInfo file(path);
  QString folder = file.absolutePath();
  // absolutePath has no closing slash except at a root, and the folder and name are later joined
  // as they are.
  if (!folder.endsWith(u'/')) folder += u'/';
  const QString recipients = PrepararListaCorreo(box.currentIndex(), ComboItems(box));
  const bool sent = EnviarReporteEmail(recipients, folder, file.fileName(), caption);
  if (sent) {
    MessageDlg(kCorreoEnviado, mtConfirmation, mbOK);
  } else {
    MessageDlg(kCorreoNoEnviado, mtError, mbOK);
  }
  return sent;
}

void InstallReportMail() {
  // Static because Install receives its address, which must stay valid after this function
  // returns.
  static TLauncherMailer mailer;
  TReportMailer::Install(&mailer);
  InstallBuiltInMailLibrary();
}

void UninstallReportMail() {
  TReportMailer::Install(nullptr);
  InstallMailLibrary(nullptr);
}
