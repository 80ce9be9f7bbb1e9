/*
 * Opens the print preview window on three prepared pages, sends it real key presses, mouse clicks
 * and header section signals, and checks the header texts, scroll position, zoom and visibility
 * that result. Printing and the choice of printer go through callbacks the tests supply, so they
 * can count passes and refuse a dialog. The last zoom is static and outlives a form, which is why
 * the fixture zeroes it before and after a test. Modal tools need their closing timer queued
 * before the key that opens them.
 */
#include "printing/windows/preview_form.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>

#include "core/widgets/eform.h"
#include "core/widgets/tool_windows.h"
#include "core/browser/info_form.h"
#include "printing/report/preview_seam.h"
#include "tests/core_widgets/widget_fixture.h"

namespace {

// Three Letter pages, 816 by 1056 being 8.5 by 11 inches at 96 units an inch. The count fixes the
// "/3" and the last page that the tests expect.
PreparedPages ThreePages() {
  PreparedPages pages;
  for (int p = 1; p <= 3; ++p) {
    PreparedPage page{816, 1056, false, PaperSize::Letter, {}};
    PageItem text;
    text.Rect = QRectF(48, 48, 300, 20);
    text.Text = QStringLiteral("Página de prueba %1").arg(p);
    page.Items.push_back(text);
    pages.Pages.push_back(page);
  }
  return pages;
}

class PreviewFormTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // Without this a form would open at the zoom an earlier test closed at.
    TPreviewState::LastZoom = 0;
  }
  void TearDown() override {
    TPreviewState::LastZoom = 0;
    WidgetTest::TearDown();
  }
  // A key pressed as the keyboard sends it: to the focused control of the
  // active window.
  static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // With no widget named, Qt Test finds the target itself, so the form must have been activated
    // first.
    QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
  }
  QString PageText(TPreview_Form& form) {
    return form.HeaderControl1->model()->headerData(4, Qt::Horizontal).toString();
  }
  // Raised by the print callback a test hands to the form; a new fixture object per test starts it
  // at 0.
  int prints = 0;
};

TEST_F(PreviewFormTest, SectionsStretchToTheScreenAndPagesComeFromThePreparedPages) {
  TPreview_Form form(ThreePages(), [this] { ++prints; });
  Activate(form);
  std::vector<int> widths;
  for (int i = 0; i < 10; ++i) widths.push_back(form.HeaderControl1->sectionSize(i));
  // The ten widths add up to 800, so these numbers hold for a header of that width.
  EXPECT_EQ(widths, (std::vector<int>{89, 64, 74, 74, 104, 84, 84, 74, 74, 79}));
  EXPECT_EQ(form.HeaderControl1->model()->headerData(0, Qt::Horizontal).toString(), "Imprimir Ctrl-P");
  EXPECT_EQ(form.PageCount(), 3);
  EXPECT_EQ(PageText(form), "Pág. 1/3");
  Press(Qt::Key_PageDown);
  Press(Qt::Key_PageDown);
  EXPECT_EQ(PageText(form), "Pág. 3/3");
  // Already on page 3 of 3: the key must neither wrap to page 1 nor pass the end.
  Press(Qt::Key_PageDown);
  EXPECT_EQ(PageText(form), "Pág. 3/3");
  Press(Qt::Key_Home);
  EXPECT_EQ(PageText(form), "Pág. 1/3");
  Press(Qt::Key_End);
  EXPECT_EQ(PageText(form), "Pág. 3/3");
  Press(Qt::Key_PageUp);
  EXPECT_EQ(PageText(form), "Pág. 2/3");
  // Alt+Down goes to the foot of the page, Alt+Up back to its top.
  QScrollBar* vertical = form.QRPreview1->verticalScrollBar();
  // If the range were one step or less, a plain arrow scroll would also reach the foot and the
  // next check would prove nothing.
  ASSERT_GT(vertical->maximum(), vertical->singleStep());
  Press(Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(vertical->value(), vertical->maximum());
  Press(Qt::Key_Up, Qt::AltModifier);
  EXPECT_EQ(vertical->value(), 0);
  form.grab().save(QStringLiteral("preview_form.png"));  // kept as a test artifact
}

TEST_F(PreviewFormTest, ZoomStopsAt205And55AndTheMouseZooms) {
  TPreview_Form form(ThreePages(), {});
  Activate(form);
  // More clicks than needed, to push against the limit: at 5 points a click, 205 down to 55 takes
  // 30.
  for (int i = 0; i < 40; ++i) emit form.HeaderControl1->sectionClicked(2);
  EXPECT_EQ(form.State().Zoom, 205);
  EXPECT_EQ(form.HeaderControl1->model()->headerData(1, Qt::Horizontal).toString(), "205 %");
  for (int i = 0; i < 40; ++i) emit form.HeaderControl1->sectionClicked(3);
  EXPECT_EQ(form.State().Zoom, 55);
  // The click goes to the viewport, the part of a scroll area that receives the mouse. Left adds
  // 5, right takes 5 away.
  QTest::mouseClick(form.QRPreview1->viewport(), Qt::LeftButton);
  EXPECT_EQ(form.State().Zoom, 60);
  QTest::mouseClick(form.QRPreview1->viewport(), Qt::RightButton);
  EXPECT_EQ(form.State().Zoom, 55);
  QTest::keyClick(&form, Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(form.State().Zoom, 60);
}

TEST_F(PreviewFormTest, TheNextPreviewOpensAtTheZoomTheLastClosedAt) {
  {
    // The inner block destroys this form before the next is built, so the 80 can reach it only
    // through the shared state.
    TPreview_Form form(ThreePages(), {});
    Activate(form);
    while (form.State().Zoom > 80) form.ZoomOut();
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
  }
  TPreview_Form again(ThreePages(), {});
  Activate(again);
  EXPECT_EQ(again.State().Zoom, 80);
  QTest::keyClick(&again, Qt::Key_S);
  EXPECT_FALSE(again.isVisible());
}

TEST_F(PreviewFormTest, CalendarAndCalculatorKeysOpenTheSharedTools) {
  TEForm shared;
  // The global points at a local object, so it is set back to null before the function ends.
  EForm = &shared;
  RegisterInquiryWindows();
  TPreview_Form form(ThreePages(), {});
  Activate(form);
  std::vector<std::string> opened;
  auto close_modal = [&] {
    // A modal dialog holds up the key call until it closes. The timer queued beforehand fires
    // inside the dialog's own loop, notes its name and rejects it; an empty name stands for no
    // dialog.
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      opened.push_back(modal != nullptr ? modal->objectName().toStdString() : std::string());
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
  };
  close_modal();
  QTest::keyClick(&form, Qt::Key_D);
  close_modal();
  QTest::keyClick(&form, Qt::Key_T);
  close_modal();
  QTest::keyClick(&form, Qt::Key_F5);
  EXPECT_EQ(opened, (std::vector<std::string>{"KelvoCalendarioForm", "KelvoCalculator", "KelvoCalculator"}));
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(form.isVisible());
  ResetToolWindows();
  EForm = nullptr;
}

TEST_F(PreviewFormTest, PrintRespectsTheUsersRightAndRunsANewPass) {
  TPreview_Form form(ThreePages(), [this, &form] {
    // Checked from inside the print pass: the form is disabled while it runs and enabled again
    // afterwards.
    EXPECT_FALSE(form.isEnabled());
    ++prints;
  });
  Activate(form);
  Settings().AllowPrinter = false;
  QTest::keyClick(&form, Qt::Key_P);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Operación no permitida por el administrador del sistema.");
  EXPECT_EQ(prints, 0);

  Settings().AllowPrinter = true;
  int dialogs = 0;
  // The expression counts the dialog and accepts it at once, since the count is above 0 after the
  // increment.
  SetPrintDialogSeam([&dialogs](QPrinter&, QWidget*) { return ++dialogs > 0; });
  QTest::keyClick(&form, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(prints, 1);
  EXPECT_TRUE(form.isEnabled());
  // A cancelled dialog must leave the count at 1.
  SetPrintDialogSeam([](QPrinter&, QWidget*) { return false; });
  emit form.HeaderControl1->sectionClicked(0);
  EXPECT_EQ(prints, 1);
}

TEST_F(PreviewFormTest, TheSeamShowsAModelessPreviewThatFreesItself) {
  TPreview_Form::InstallAsPreviewSeam();
  ASSERT_TRUE(ShowPreview(ThreePages(), "Generando reportes, espere ...", false, {}));
  // A QPointer turns null when its object is destroyed, so the freeing can be checked without
  // touching the form.
  QPointer<TPreview_Form> form = TPreview_Form::Preview_Form;
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->windowTitle(), "Generando reportes, espere ...");
  form->close();
  // No event loop runs here to carry out a deferred delete, so it is delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
  EXPECT_TRUE(TPreview_Form::Preview_Form.isNull());
  // Opened from a modal window (a master screen), the preview is that
  // window's, so the modal window does not block it; it goes with it.
  auto screen = std::make_unique<QDialog>();
  screen->setModal(true);
  screen->show();
  ASSERT_EQ(QApplication::activeModalWidget(), screen.get());
  ASSERT_TRUE(ShowPreview(ThreePages(), "Registro", false, {}));
  form = TPreview_Form::Preview_Form;
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->parentWidget(), screen.get());
  EXPECT_TRUE(form->isWindow());
  // A parent deletes its children at once, so no posted event is needed this time.
  screen.reset();
  EXPECT_TRUE(form.isNull());
  SetPreviewSeam(nullptr);
}

}  // namespace
