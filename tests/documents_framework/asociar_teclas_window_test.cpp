// The supervisor binds F5 to the transfer window's "&Aceptar" through
// command 240 on a copied demo company; the window opened again shows the
// key and F5 presses the button.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>

#include "core/function_key_file.h"
#include "core/path_mapper.h"
#include "core/widgets/kelvo_prop.h"
#include "inquiry/asociar_teclas_form.h"
#include "inquiry/info_form.h"
#include "tests/documents_framework/traslados_fixture.h"

namespace {

class AsociarTeclasWindowTest : public TrasladosWindowTest {
 protected:
  void SetUp() override {
    TrasladosWindowTest::SetUp();
    TKelvoSettings& s = Settings();
    s.ActiveUser = "1";
    s.AllowAsociar = true;
    s.AllowLoadAsociar = true;
    // Points EXECPATH at the database path of the copied company, so what is written below it
    // stays with the copy.
    s.EXECPATH = s.DATABASEPATH;
    std::filesystem::create_directories(ResolvePath(s.EXECPATH + s.METRICSPATH));
    RegisterInquiryWindows();
  }
  void TearDown() override {
    ResetToolWindows();
    TrasladosWindowTest::TearDown();
  }
  // Reads in binary so that the "\r\n" checked by the test arrives unchanged. A file that cannot
  // be opened gives an empty string.
  static std::string Teclas() {
    std::ifstream in(ResolvePath(FunctionKeyFilePath()), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(AsociarTeclasWindowTest, F5BoundToAceptarWorksTheNextTimeTheWindowOpens) {
  int32_t tag = 0;
  QString name;
  ASSERT_TRUE(OpenTransferencias([&](TKelvoTrasladosForm& w) {
    tag = ComponentTag(&w);
    ASSERT_GT(tag, 0);
    bool saved = false;
    auto* timer = new QTimer;
    timer->setInterval(10);
    // WMSysCommand does not return while the modal dialog is open, so this timer works the dialog
    // from inside its event loop. It ticks until the dialog is visible, then stops itself so that
    // the binding is made once.
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
      auto* dialog = qobject_cast<TKelvoAsociarTeclasForm*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      timer->stop();
      timer->deleteLater();
      EXPECT_EQ(dialog->windowTitle(), "Asociar Teclas");
      int row = -1;
      QStringList offered;
      for (int i = 0; i < dialog->ListBotones->count(); ++i) {
        offered << dialog->ListBotones->item(i)->text();
        if (dialog->ListBotones->item(i)->text() == "Aceptar ") row = i;
      }
      EXPECT_FALSE(offered.contains("... ")) << offered.join('|').toStdString();
      ASSERT_GE(row, 0) << offered.join('|').toStdString();
      // Position 3 is the F5 entry, as the text of item 3 confirms on the next line.
      dialog->DropOnKey(row, 3);
      EXPECT_EQ(dialog->CheckStatus->item(3)->text(), "F5-Aceptar ");
      dialog->B_Grabar->click();
      saved = true;
    });
    timer->start();
    w.WMSysCommand(kCmdAsociarTeclas);
    EXPECT_TRUE(saved);
  }));
  const std::string file = Teclas();
  // The stored line is the window's tag, "=F5," and the button's object name.
  ASSERT_EQ(file.rfind(std::to_string(tag) + "=F5,", 0), 0u) << file;
  EXPECT_EQ(file.find("\r\n"), file.size() - 2);  // one line
  // Takes what lies between the comma and the line end; the 3 stands for the comma, "\r" and "\n".
  // For "7=F5,Abc\r\n" the size is 10 and the comma is at 4, leaving 3 characters.
  name = QString::fromStdString(file.substr(file.find(',') + 1, file.size() - file.find(',') - 3));

  ASSERT_TRUE(OpenTransferencias([&](TKelvoTrasladosForm& w) {
    // Found by the stored name, so the test also proves that the file names a real button of a
    // newly opened window.
    auto* button = w.findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    EXPECT_EQ(button->text(), "F5-&Aceptar");
    QSignalSpy clicks(button, &QPushButton::clicked);
    Key(Qt::Key_F5);
    EXPECT_EQ(clicks.count(), 1);
  }));
}

}  // namespace
