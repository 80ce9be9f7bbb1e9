// "Asociar Teclas" over a small window: which buttons are offered, a button
// dragged onto a key, the file written, and a window created again with
// its new key.
#include "core/tools/asociar_teclas_form.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <QDragEnterEvent>
#include <QFrame>
#include <QMenu>
#include <QMimeData>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>

#include "core/widgets/kelvo_prop.h"
#include "tests/core_widgets/widget_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// A window of tag 26: two plain buttons, two never offered, one in a frame,
// a tool button with a hint and one with a drop-down.
class TSmallWindow : public TEForm {
 public:
  TSmallWindow() {
    SetComponentTag(this, 26);
    auto add = [this](QWidget* parent, const char* name, const char* caption, const char* hint = "") {
      auto* b = new QPushButton(QString::fromUtf8(caption), parent);
      b->setObjectName(name);
      b->setToolTip(QString::fromUtf8(hint));
      return b;
    };
    auto* bar = new QToolBar(this);
    auto* tool = new QToolButton(bar);
    tool->setObjectName("B_Buscar");
    tool->setText("&Buscar");
    tool->setToolTip("Buscar &documento");
    bar->addWidget(tool);
    auto* menu_tool = new QToolButton(bar);
    menu_tool->setObjectName("B_Opciones");
    menu_tool->setText("Opciones");
    menu_tool->setMenu(new QMenu(menu_tool));
    bar->addWidget(menu_tool);
    Aceptar = add(this, "B_Aceptar001", "&Aceptar");
    Salir = add(this, "B_Salir002", "&Salir");
    add(this, "B_Puntos", "...");
    add(this, "B_Mail", "&Enviar", "Correo @ cliente");
    auto* frame = new QFrame(this);
    add(frame, "B_Marco", "&Marco");
    connect(Aceptar, &QPushButton::clicked, this, [this] { ++accepted; });
    resize(400, 300);
  }
  QPushButton* Aceptar;
  QPushButton* Salir;
  int accepted = 0;
};

class AsociarTeclasTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    Settings().EXECPATH = folder.path() + "/";
    std::filesystem::create_directory(folder.File("Metrics"));
  }
  std::string Teclas() const { return folder.File("Metrics/TECLAS.qz"); }
  std::string Read() const {
    std::ifstream in(Teclas(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Write(const std::string& bytes) const { std::ofstream(Teclas(), std::ios::binary) << bytes; }
  static QStringList Offered(const TKelvoAsociarTeclasForm& dialog) {
    QStringList texts;
    for (int i = 0; i < dialog.ListBotones->count(); ++i) texts << dialog.ListBotones->item(i)->text();
    return texts;
  }
  static int Row(const TKelvoAsociarTeclasForm& dialog, const QString& text) {
    for (int i = 0; i < dialog.ListBotones->count(); ++i)
      if (dialog.ListBotones->item(i)->text() == text) return i;
    return -1;
  }
  kelvo_test::TempDir folder;
};

TEST_F(AsociarTeclasTest, OffersTheRightButtonsAndSavesBehindTheOtherWindowsLines) {
  // Another window's lines, a malformed one between them, and this
  // window's F9 on a button that no longer exists.
  const std::string others = "3=F2,B_Otro\r\nbasura sin formato\r\n5=F3,B_Otro2\r\n";
  Write("3=F2,B_Otro\r\n26=F9,B_Viejo\r\nbasura sin formato\r\n5=F3,B_Otro2\r\n");
  TSmallWindow window;
  window.show();
  TKelvoAsociarTeclasForm dialog(window, &window);
  ASSERT_TRUE(dialog.LoadBotones(&window, 0));
  ASSERT_TRUE(dialog.LoadBotones(&window, 1));
  EXPECT_EQ(Offered(dialog), (QStringList{"Buscar documento ", "Aceptar ", "Salir ", "Marco "}));
  ASSERT_EQ(dialog.CheckStatus->count(), 11);
  EXPECT_EQ(dialog.CheckStatus->item(0)->text(), "F2-Libre");
  EXPECT_EQ(dialog.CheckStatus->item(7)->checkState(), Qt::Checked);  // F9, its button gone

  const int aceptar = Row(dialog, "Aceptar ");
  dialog.DropOnKey(aceptar, 3);  // F5
  EXPECT_EQ(dialog.CheckStatus->item(3)->text(), "F5-Aceptar ");
  EXPECT_EQ(dialog.CheckStatus->item(3)->checkState(), Qt::Checked);
  EXPECT_EQ(dialog.CheckStatus->item(7)->checkState(), Qt::Unchecked);
  dialog.DropOnKey(aceptar, 5);  // moved to F7: F5 is free again
  EXPECT_EQ(dialog.CheckStatus->item(3)->text(), "F5-Libre");
  dialog.DropOnKey(Row(dialog, "Salir "), 5);  // a second button on F7
  EXPECT_EQ(dialog.ListBotones->item(aceptar)->text(), "Aceptar ");
  dialog.DropOnKey(aceptar, 3);
  dialog.DropOnKey(Row(dialog, "Buscar documento "), 0);
  // A click cannot check a free key.
  dialog.CheckStatus->item(1)->setCheckState(Qt::Checked);
  EXPECT_EQ(dialog.CheckStatus->item(1)->checkState(), Qt::Unchecked);

  dialog.B_Grabar->click();
  EXPECT_TRUE(dialog.OkLoad);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(Read(), others + "26=F2,B_Buscar\r\n26=F5,B_Aceptar001\r\n26=F7,B_Salir002\r\n");

  // Created again, the window applies its keys: F5 presses "&Aceptar".
  TSmallWindow again;
  Activate(again);
  EXPECT_EQ(again.Aceptar->text(), "F5-&Aceptar");
  QTest::keyClick(&again, Qt::Key_F5);
  EXPECT_EQ(again.accepted, 1);
}

TEST_F(AsociarTeclasTest, AFileThatCannotBeWrittenSaysMessage41AndTheDialogCloses) {
  // A folder where the file should be: the rename over it fails.
  std::filesystem::create_directories(Teclas() + "/dentro");
  TSmallWindow window;
  window.show();
  TKelvoAsociarTeclasForm dialog(window, &window);
  dialog.LoadBotones(&window, 0);
  ASSERT_TRUE(dialog.LoadBotones(&window, 1));
  dialog.DropOnKey(Row(dialog, "Aceptar "), 3);
  dialog.B_Grabar->click();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "La transacción no pudo ser guardada.");
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(std::filesystem::is_directory(Teclas()));
}

TEST_F(AsociarTeclasTest, ADropFromElsewhereIsRefusedAndCancelWritesNothing) {
  TSmallWindow window;
  window.show();
  TKelvoAsociarTeclasForm dialog(window, &window);
  dialog.LoadBotones(&window, 0);
  dialog.LoadBotones(&window, 1);
  QMimeData data;
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(dialog.CheckStatus->viewport(), &enter);
  EXPECT_FALSE(enter.isAccepted());  // no source of ours
  dialog.B_Cancelar->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(std::filesystem::exists(Teclas()));
}

}  // namespace
