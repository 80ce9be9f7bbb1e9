/*
 * Builds modal message boxes from a bit mask of buttons and registers them, with a text prompt, as
 * the handlers behind the program's message calls. One table maps each mask bit to a caption, a
 * role and a result; the result travels on the button as a property and is read back once the box
 * closes. Texts have their line breaks normalised first and are shown as plain text.
 */
#include "core/widgets/message_dialog.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "core/widgets/keyboard_entry.h"

namespace {

struct TButtonText {
  TMsgDlgBtn button;
  const char* caption;
  TModalResult result;
  QMessageBox::ButtonRole role;
};

constexpr TButtonText kButtons[] = {
    {mbYes, "&Sí", mrYes, QMessageBox::YesRole},
    {mbNo, "&No", mrNo, QMessageBox::NoRole},
    {mbOK, "&Aceptar", mrOk, QMessageBox::AcceptRole},
    {mbCancel, "&Cancelar", mrCancel, QMessageBox::RejectRole},
    {mbAbort, "&Abortar", mrAbort, QMessageBox::RejectRole},
    {mbRetry, "&Reintentar", mrRetry, QMessageBox::AcceptRole},
    {mbIgnore, "&Ignorar", mrIgnore, QMessageBox::AcceptRole},
    {mbAll, "&Todos", mrAll, QMessageBox::AcceptRole},
};

// Line breaks as the stored texts write them ("\r\n" or a lone "\r").
QString DisplayText(const std::string& text) {
  QString display = QString::fromStdString(text);
  // The pair goes first: replacing the lone "\r" first would turn "a\r\nb" into "a\n\nb", one line
  // break too many.
  display.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  display.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return display;
}

}  // namespace

TModalResult ShowMessageBox(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                            const std::string& caption) {
  static const struct {
    QMessageBox::Icon icon;
    const char* title;
  } kinds[] = {{QMessageBox::Warning, "Advertencia"},
               {QMessageBox::Critical, "Error"},
               {QMessageBox::Information, "Información"},
               {QMessageBox::Question, "Confirmación"},
               {QMessageBox::NoIcon, ""}};
  // The type's value indexes the rows above, so their order must follow the enum; a value past
  // mtCustom uses the last row, with no icon and an empty title.
  const auto& kind = kinds[type <= mtCustom ? type : mtCustom];
  const QString title = QString::fromStdString(caption.empty() ? std::string(kind.title) : caption);
  // Hiding hands the keyboard back first, as every window does.
  class TMessageBox : public QMessageBox {
   public:
    using QMessageBox::QMessageBox;
    void setVisible(bool visible) override {
      if (!visible) HandKeyboardBack(this);
      QMessageBox::setVisible(visible);
    }
  };
  TMessageBox box(kind.icon, title, DisplayText(text), QMessageBox::NoButton,
                  QApplication::activeWindow());
  box.setObjectName(QStringLiteral("MessageDlg"));
  // The system's texts carry codes, names and typed values ("<B>"): never markup.
  box.setTextFormat(Qt::PlainText);
  // An empty mask matches no row of the table, so it becomes a lone OK button.
  if (buttons == 0) buttons = mbOK;
  QAbstractButton* escape = nullptr;
  for (const auto& entry : kButtons) {
    if ((buttons & entry.button) == 0) continue;
    QPushButton* button = box.addButton(QString::fromUtf8(entry.caption), entry.role);
    button->setProperty("ModalResult", static_cast<int>(entry.result));
    // Esc and closing the window count as this button: Yes, No and Cancel together give Cancel,
    // Yes and No give No. With neither present the choice is left to Qt.
    if (entry.button == mbCancel || (entry.button == mbNo && (buttons & mbCancel) == 0)) escape = button;
  }
  if (escape != nullptr) box.setEscapeButton(escape);
  box.exec();
  const QAbstractButton* clicked = box.clickedButton();
  // Null means the box ended with no button recorded; the fallbacks below then prefer Cancel to
  // No, as the escape button does.
  if (clicked != nullptr) return static_cast<TModalResult>(clicked->property("ModalResult").toInt());
  if (buttons & mbCancel) return mrCancel;
  if (buttons & mbNo) return mrNo;
  return mrOk;
}

void InstallMessageBoxHandler() {
  SetMessageDlgHandler([](const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    return ShowMessageBox(text, type, buttons);
  });
  SetCaptionedMessageHandler(
      [](const std::string& caption, const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
        return ShowMessageBox(text, type, buttons, caption);
      });
  SetInputQueryHandler([](const std::string& caption, const std::string& prompt, std::string& value) {
    bool accepted = false;
    const QString typed = QInputDialog::getText(QApplication::activeWindow(), QString::fromStdString(caption),
                                                QString::fromStdString(prompt), QLineEdit::Normal,
                                                QString::fromStdString(value), &accepted);
    // Cancelling leaves the caller's value untouched.
    if (accepted) value = typed.toStdString();
    return accepted;
  });
}
