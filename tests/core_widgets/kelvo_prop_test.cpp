/*
 * Reads and writes properties of Qt objects by a name given as text, in any letter case, with a
 * pair of functions for each kind of value. The program's own names are translated on the way:
 * Caption reaches a button's text, a group's title or a window's title, and Hint reaches the tool
 * tip. Tag, HelpContext and Ctl3D work although Qt has no such properties. The first test writes
 * by one route and reads by another; the second shows that a missing name or a null object gives
 * an empty result.
 */
#include "core/widgets/kelvo_prop.h"

#include <QAction>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/widgets/memo_kelvo.h"
#include "tests/core_widgets/widget_fixture.h"

class KelvoPropTest : public WidgetTest {};

TEST_F(KelvoPropTest, NamesAreFoundWithoutRegardToCaseAndThroughTheProgramsNames) {
  QDialog window;
  window.setWindowTitle(QStringLiteral("Ventana"));
  QPushButton button(QStringLiteral("&Aceptar"));
  QLineEdit edit(&window);  // a control inside a window has no caption
  QGroupBox group(QStringLiteral("Datos"));
  QObject plain;

  EXPECT_EQ(GetStringProperty(&button, QStringLiteral("Caption")), QStringLiteral("&Aceptar"));
  EXPECT_EQ(GetStringProperty(&group, QStringLiteral("caption")), QStringLiteral("Datos"));
  EXPECT_EQ(GetStringProperty(&window, QStringLiteral("CAPTION")), QStringLiteral("Ventana"));
  // Every QWidget inherits windowTitle, so Caption must not fall back to it for a control inside a
  // window.
  EXPECT_FALSE(PropertyExists(&edit, QStringLiteral("Caption")));

  SetBooleanProperty(&edit, QStringLiteral("ReadOnly"), true);
  EXPECT_TRUE(edit.isReadOnly());
  EXPECT_TRUE(GetBooleanProperty(&edit, QStringLiteral("readonly")));
  SetIntegerProperty(&edit, QStringLiteral("MaxLength"), 12);
  EXPECT_EQ(edit.maxLength(), 12);
  SetStringProperty(&button, QStringLiteral("Hint"), QStringLiteral("Guarda"));
  EXPECT_EQ(button.toolTip(), QStringLiteral("Guarda"));
  SetStringProperty(&button, QStringLiteral("Name"), QStringLiteral("B_Aceptar001"));
  EXPECT_EQ(button.objectName(), QStringLiteral("B_Aceptar001"));

  QFont font(QStringLiteral("Arial"), 7);
  // The value travels in a QVariant, so the reader has to ask for the type that was stored.
  SetPointerProperty(&button, QStringLiteral("Font"), font);
  EXPECT_EQ(GetPointerProperty(&button, QStringLiteral("font")).value<QFont>().pointSize(), 7);

  // Tag on every component, HelpContext, Ctl3D and ShowHint on controls.
  EXPECT_TRUE(PropertyExists(&plain, QStringLiteral("Tag")));
  EXPECT_FALSE(PropertyExists(&plain, QStringLiteral("HelpContext")));
  // A tag reads as 0 until it is set. The write below uses \"TAG\", and ComponentTag must find the
  // same stored number.
  EXPECT_EQ(ComponentTag(&plain), 0);
  SetIntegerProperty(&plain, QStringLiteral("TAG"), 3204);
  EXPECT_EQ(ComponentTag(&plain), 3204);
  // Ctl3D is true before anyone sets it, unlike an unknown name, which reads as false.
  EXPECT_TRUE(GetBooleanProperty(&edit, QStringLiteral("Ctl3D")));
  SetBooleanProperty(&edit, QStringLiteral("ctl3d"), false);
  EXPECT_FALSE(GetBooleanProperty(&edit, QStringLiteral("Ctl3D")));
  SetIntegerProperty(&edit, QStringLiteral("HelpContext"), 1580);
  EXPECT_EQ(ComponentHelpContext(&edit), 1580);
}

TEST_F(KelvoPropTest, AMissingPropertyIsNeverAnError) {
  TMemoKelvo memo;
  EXPECT_FALSE(PropertyExists(&memo, QStringLiteral("MaxLength")));
  // QObject::setProperty would add a dynamic property under an unknown name. These writes must
  // leave none behind, which the PropertyExists check on NoExiste confirms.
  SetIntegerProperty(&memo, QStringLiteral("MaxLength"), 5);
  SetStringProperty(&memo, QStringLiteral("NoExiste"), QStringLiteral("x"));
  SetBooleanProperty(&memo, QStringLiteral("NoExiste"), true);
  SetPointerProperty(&memo, QStringLiteral("NoExiste"), QVariant(1));
  EXPECT_FALSE(PropertyExists(&memo, QStringLiteral("NoExiste")));
  EXPECT_FALSE(GetBooleanProperty(&memo, QStringLiteral("NoExiste")));
  EXPECT_FALSE(GetPointerProperty(&memo, QStringLiteral("NoExiste")).isValid());
  EXPECT_TRUE(GetStringProperty(&memo, QStringLiteral("NoExiste")).isEmpty());
  EXPECT_TRUE(GetStringProperty(nullptr, QStringLiteral("Caption")).isEmpty());
  // An ordinal of 1 reads as true, any other as false.
  SetIntegerProperty(&memo, QStringLiteral("Tag"), 1);
  EXPECT_TRUE(GetBooleanProperty(&memo, QStringLiteral("Tag")));
  SetIntegerProperty(&memo, QStringLiteral("Tag"), 2);
  EXPECT_FALSE(GetBooleanProperty(&memo, QStringLiteral("Tag")));
}
