// The layout check catches what a person would see wrong in a window (a cut
// caption, two buttons on top of each other, a field name for a title, a
// widget past the window's edge) and passes a window without them; the
// flowing tool bar puts every button in sight.
#include "tests/support/layout_check.h"

#include <QComboBox>
#include <QDialog>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include "core/widgets/flow_layout.h"
#include "tests/core_widgets/widget_fixture.h"

namespace {

// A test calls Window for the title and size, places its widgets by hand, and calls Show before
// asking for the faults. The widgets belong to window_ and go with it.
class LayoutCheckTest : public WidgetTest {
 protected:
  // A window with absolutely placed widgets, shown.
  QDialog& Window() {
    // The title opens the fault texts, and the 400 x 300 size sets the edges that the tests
    // measure against.
    window_.setWindowTitle(QStringLiteral("Prueba"));
    window_.resize(400, 300);
    return window_;
  }
  // Waits for exposure so that the check sees the widgets as they are really laid out and drawn.
  void Show() {
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  // T needs a constructor taking a text and a parent, as QLabel and QPushButton have. Other
  // widgets are built by hand in the tests.
  template <typename T>
  T* Add(const char* name, const QString& text, const QRect& where) {
    auto* widget = new T(text, &window_);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(where);
    return widget;
  }

  QDialog window_;
};

// Exact counts matter as much as the texts: \"Bien\" is wide enough and must add no fault, and an
// overlapping pair is reported once, not once from each side.
TEST_F(LayoutCheckTest, ACutCaptionAndOverlappingButtonsAreNamed) {
  Window();
  // Tall enough for one line of the current font, so a label can only be cut in its width,
  // whatever font the machine uses.
  const int line = QFontMetrics(window_.font()).height() + 4;
  Add<QLabel>("Corta", QStringLiteral("Descripción del producto"), QRect(10, 10, 40, line));
  Add<QPushButton>("Grabar", QStringLiteral("Grabar"), QRect(10, 60, 100, 30));
  // Grabar covers x 10 to 109 and y 60 to 89; this one starts at (60, 70), so they share 50 x 20
  // pixels.
  Add<QPushButton>("Salir", QStringLiteral("Salir"), QRect(60, 70, 100, 30));
  Add<QLabel>("Bien", QStringLiteral("Código:"), QRect(10, 120, 200, line));
  Show();
  const QStringList faults = LayoutFaults(window_);
  EXPECT_EQ(faults.size(), 2) << faults.join(u'\n').toStdString();
  EXPECT_TRUE(faults.contains(QStringLiteral("Prueba: Corta: texto cortado: \"Descripción del producto\"")))
      << faults.join(u'\n').toStdString();
  EXPECT_TRUE(faults.contains(QStringLiteral("Prueba: Grabar: se superpone con Salir")))
      << faults.join(u'\n').toStdString();
}

// Four faults, one from each cause: a field name as title, a title too wide for its column, rows
// too low for their text, and an edit that ends at 350 + 100 = 450 in a window 400 wide.
TEST_F(LayoutCheckTest, FieldNamesCutRowsAndWidgetsPastTheEdge) {
  Window();
  auto* grid = new QTableView(&window_);
  grid->setObjectName(QStringLiteral("Lista"));
  grid->setGeometry(10, 10, 380, 150);
  QStandardItemModel model(2, 2);
  model.setHorizontalHeaderLabels({QStringLiteral("FI_CODIGO"), QStringLiteral("Descripción")});
  grid->setModel(&model);
  // Wide enough for its title, so this column is faulted for the field name alone.
  grid->setColumnWidth(0, 120);
  grid->setColumnWidth(1, 20);
  // The minimum has to come down first, or the header would raise the 6 pixel rows to its own
  // minimum.
  grid->verticalHeader()->setMinimumSectionSize(4);
  grid->verticalHeader()->setDefaultSectionSize(6);
  auto* edit = new QLineEdit(&window_);
  edit->setObjectName(QStringLiteral("Lejos"));
  edit->setGeometry(350, 200, 100, 24);
  Show();
  const QStringList faults = LayoutFaults(window_);
  const QString all = faults.join(u'\n');
  EXPECT_EQ(faults.size(), 4) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("muestra el nombre de un campo: \"FI_CODIGO\""))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("título de columna cortado: \"Descripción\""))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("Lista: renglones más bajos"))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("Lejos: sale de su ventana"))) << all.toStdString();

  // A field name counts anywhere in the text, as in \"Total FI_PRECIO1\". An underscore alone is
  // not enough: \"RIF_\" has nothing after it and \"A_B\" has a prefix of one letter.
  for (const char* text : {"FC_DESCRIPCION", "Total FI_PRECIO1", "FS_INFOTITLE"}) EXPECT_TRUE(ShowsFieldName(text)) << text;
  for (const char* text : {"Código", "I.V.A.", "RIF_", "A_B", "Precio 1"}) EXPECT_FALSE(ShowsFieldName(text)) << text;
}

// A label's text under a field, a code field too narrow for a few
// characters, a combo narrower than its choice, a field name with a prefix
// of three letters, and a window whose frame leaves the screen.
TEST_F(LayoutCheckTest, ALabelUnderAFieldNarrowFieldsAndAWindowOffTheScreen) {
  Window();
  const int line = QFontMetrics(window_.font()).height() + 4;
  Add<QLabel>("Tipo", QStringLiteral("Tipo de Reporte :"), QRect(10, 10, 150, line));
  auto* titulo = new QLineEdit(&window_);
  titulo->setObjectName(QStringLiteral("Titulo"));
  // The label runs from x 10 to 159 and this field starts at 60, so it covers part of the label.
  titulo->setGeometry(60, 10, 200, line);
  auto* desde = new QLineEdit(&window_);
  desde->setObjectName(QStringLiteral("Desde"));
  desde->setMaxLength(20);
  desde->setGeometry(10, 60, 22, line);
  auto* combo = new QComboBox(&window_);
  combo->setObjectName(QStringLiteral("Moneda"));
  combo->addItem(QStringLiteral("Bolívares de la República"));
  combo->setGeometry(10, 110, 60, line);
  Add<QLabel>("Campo", QStringLiteral("FBC_TIPOCONCEPTO :"), QRect(10, 160, 300, line));
  auto* ancho = new QLineEdit(QStringLiteral("P0001"), &window_);
  ancho->setObjectName(QStringLiteral("Ancho"));
  // The counterexample: 200 pixels hold \"P0001\" with room to spare, so this field must not be
  // named.
  ancho->setGeometry(10, 210, 200, line);
  Show();
  const QRect area = window_.screen()->availableGeometry();
  // Only about 100 of the window's 400 pixels stay on the screen. The move comes after showing,
  // and its events are processed before the check reads the position.
  window_.move(area.right() - 100, area.top() + 10);
  QApplication::processEvents();
  const QString all = LayoutFaults(window_).join(u'\n');
  EXPECT_EQ(LayoutFaults(window_).size(), 5) << all.toStdString();
  // Either widget may be named first, so both orders are accepted.
  EXPECT_TRUE(all.contains(QStringLiteral("Tipo: se superpone con Titulo")) ||
              all.contains(QStringLiteral("Titulo: se superpone con Tipo")))
      << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("Desde: campo más angosto"))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("Moneda: campo más angosto"))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("muestra el nombre de un campo: \"FBC_TIPOCONCEPTO :\""))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("Prueba: sale de la pantalla"))) << all.toStdString();
  EXPECT_FALSE(all.contains(QStringLiteral("Ancho"))) << all.toStdString();
}

TEST_F(LayoutCheckTest, AFlowingToolBarWrapsInsteadOfHidingButtons) {
  Window();
  auto* bar = new QWidget(&window_);
  auto* flow = new TFlowLayout(bar);
  flow->setContentsMargins(0, 0, 0, 0);
  QList<QToolButton*> buttons;
  for (int i = 0; i < 12; ++i) {
    auto* button = new QToolButton(bar);
    button->setText(QStringLiteral("Botón %1").arg(i));
    button->setObjectName(button->text());
    flow->addWidget(button);
    buttons << button;
  }
  // The bar is not in a layout of the window, so it gets its height by hand: what the flow asks
  // for at 300 pixels, the same width it is given.
  bar->setGeometry(0, 0, 300, flow->heightForWidth(300));
  Show();
  EXPECT_TRUE(LayoutFaults(window_).isEmpty()) << LayoutFaults(window_).join(u'\n').toStdString();
  // Several rows, each button whole, in order: left to right, then down.
  EXPECT_GT(buttons.back()->y(), buttons.front()->y());
  // A button must start lower than the one before or, on the same row, beyond its last pixel,
  // which rules out overlaps as well as a wrong order.
  for (int i = 1; i < buttons.size(); ++i) {
    const QRect before = buttons[i - 1]->geometry();
    const QRect now = buttons[i]->geometry();
    EXPECT_TRUE(now.top() > before.top() || (now.top() == before.top() && now.left() > before.right()));
    EXPECT_LE(now.right(), 300);
  }
  // With ample width everything fits in one row. The margins were set to zero, so the height is
  // exactly that of one button.
  EXPECT_EQ(flow->heightForWidth(10000), buttons.front()->sizeHint().height());
}

}  // namespace
