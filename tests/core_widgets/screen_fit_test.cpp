// Every TEForm window opens inside the available part of its screen: one
// that sizes itself as it opens (as the history view takes 90 % of the
// screen's height) is moved in, one larger than the screen is made smaller
// down to its minimum size, and one that grows once shown is moved back in.
#include "core/widgets/screen_fit.h"

#include <QScreen>

#include "core/widgets/eform.h"
#include "tests/core_widgets/widget_fixture.h"

namespace {

// Sizes and places itself in its show event, after the base window's steps.
class TGrowingForm : public TEForm {
 public:
  QRect Wanted;

 protected:
  void showEvent(QShowEvent* event) override {
    TEForm::showEvent(event);
    if (Wanted.isValid()) setGeometry(Wanted);
  }
};

class ScreenFitTest : public WidgetTest {
 protected:
  QRect Area() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
  // The window shown, and whether its frame lies in the available area.
  bool ShownInside(QWidget& window) {
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    return Area().contains(window.frameGeometry());
  }
};

TEST_F(ScreenFitTest, AWindowThatSizesItselfAsItOpensIsMovedInside) {
  TGrowingForm form;
  const QRect area = Area();
  // 855 wide and 90 % of the screen's height, placed 172 pixels down.
  const int height = area.height() * 9 / 10;
  form.Wanted = QRect(area.left() + 20, area.top() + 172, std::min(855, area.width() - 40), height);
  EXPECT_TRUE(ShownInside(form)) << form.frameGeometry().y() << " + " << form.frameGeometry().height();
  EXPECT_EQ(form.height(), height) << "it fitted: only moved";
}

TEST_F(ScreenFitTest, AWindowLargerThanTheScreenShrinksDownToItsMinimum) {
  const QRect area = Area();
  TGrowingForm large;
  large.setMinimumSize(300, 200);
  large.Wanted = QRect(area.topLeft(), area.size() * 2);
  EXPECT_TRUE(ShownInside(large));
  EXPECT_LT(large.width(), area.width());

  // One whose minimum is larger keeps it, its top left corner on the screen.
  TGrowingForm huge;
  huge.setMinimumSize(area.width() + 100, 100);
  huge.Wanted = QRect(area.left() + 50, area.top() + 50, area.width() + 100, 100);
  huge.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&huge));
  EXPECT_EQ(huge.width(), area.width() + 100);
  EXPECT_EQ(huge.frameGeometry().left(), area.left());
}

TEST_F(ScreenFitTest, AWindowThatGrowsOnceShownIsMovedBackInside) {
  const QRect area = Area();
  TEForm form;
  form.setGeometry(area.left() + area.width() / 2, area.top() + 40, 200, 150);
  ASSERT_TRUE(ShownInside(form));
  form.resize(area.width() * 3 / 4, 150);
  QApplication::processEvents();
  EXPECT_TRUE(Area().contains(form.frameGeometry())) << form.frameGeometry().x() << " + " << form.width();
}

}  // namespace
