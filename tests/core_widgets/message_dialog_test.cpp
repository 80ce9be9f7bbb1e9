/*
 * Checks the message boxes that MessageDlg, ShowMessageBox and MessageDlgCaption open once
 * InstallMessageBoxHandler has replaced the recording handler set by WidgetTest. Each call waits
 * in a modal box, so AnswerWith has to come first: it queues a click that runs while the box is
 * open and leaves what it saw in captions, title and text. The tests compare those fields after
 * the call has returned.
 */
#include "core/widgets/message_dialog.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include "tests/core_widgets/widget_fixture.h"

class MessageDialogTest : public WidgetTest {
 protected:
  // Clicks the button captioned `caption` of the next message box; records
  // the box's captions, title and text.
  void AnswerWith(const QString& caption) {
    QTimer::singleShot(0, [this, caption] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      text = box->text();
      for (QAbstractButton* button : box->buttons()) {
        captions << button->text();
        // The loop goes on after the click, so the captions of the buttons behind the chosen one
        // are recorded too.
        if (button->text() == caption) button->click();
      }
    });
  }

  QStringList captions;
  QString title;
  QString text;
};

TEST_F(MessageDialogTest, MessageDlgShowsSpanishButtonsAndAnswersTheOneChosen) {
  InstallMessageBoxHandler();
  AnswerWith(QStringLiteral("&No"));
  EXPECT_EQ(MessageDlg("¿Desea continuar?\rSí o no", mtConfirmation, mbYes | mbNo | mbCancel), mrNo);
  // Sorted because the order of the buttons in a QMessageBox depends on the platform's style.
  captions.sort();
  EXPECT_EQ(captions, (QStringList{"&Cancelar", "&No", "&Sí"}));
  EXPECT_EQ(title, QStringLiteral("Confirmación"));
  EXPECT_EQ(text, QStringLiteral("¿Desea continuar?\nSí o no"));

  // AnswerWith appends to captions but overwrites title and text, so only the list needs emptying.
  captions.clear();
  AnswerWith(QStringLiteral("&Reintentar"));
  EXPECT_EQ(ShowMessageBox("Falló", mtError, mbAbort | mbRetry | mbIgnore | mbAll | mbOK), mrRetry);
  captions.sort();
  EXPECT_EQ(captions, (QStringList{"&Abortar", "&Aceptar", "&Ignorar", "&Reintentar", "&Todos"}));
}

TEST_F(MessageDialogTest, ACaptionedBoxShowsItsCaptionInsteadOfTheKinds) {
  InstallMessageBoxHandler();
  AnswerWith(QStringLiteral("&Aceptar"));
  EXPECT_EQ(MessageDlgCaption("Error Inicialización", "La aplicación no puede ser inicializada", mtError, mbOK),
            mrOk);
  EXPECT_EQ(title, QStringLiteral("Error Inicialización"));
  EXPECT_EQ(text, QStringLiteral("La aplicación no puede ser inicializada"));

  // A plain handler installed afterwards sees captioned boxes too.
  std::vector<std::string> seen;
  SetMessageDlgHandler([&seen](const std::string& shown_text, TMsgDlgType, TMsgDlgButtons) {
    seen.push_back(shown_text);
    return mrOk;
  });
  MessageDlgCaption("Título", "Texto", mtWarning, mbOK);
  EXPECT_EQ(seen, std::vector<std::string>{"Texto"});
}
