/*
 * Feeds TInterruptProbe real Qt events and checks which input makes Interrupted() answer true.
 * Events are posted, not sent, so they wait in the queue until a call to Interrupted() processes
 * them. The probe reads the fixture's counter as its clock, so the tests step the 50 ms interval
 * between two looks at the queue exactly.
 */
#include "core/widgets/interrupt_probe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// A window with one edit; the probe's clock is the test's.
class InterruptProbeTest : public ::testing::Test {
 protected:
  InterruptProbeTest() : edit(new QLineEdit(&window)), probe(&window, edit) {
    new QVBoxLayout(&window);
    window.layout()->addWidget(edit);
    // Set in the constructor body, where `now` is already initialised although it is declared
    // after the probe.
    probe.SetClock([this] { return now; });
  }

  void PostKey(QWidget* target, int key) {
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(key))));
  }

  QWidget window;
  QLineEdit* edit;
  TInterruptProbe probe;
  int64_t now = 1000;
};

TEST_F(InterruptProbeTest, AKeyAimedAtTheWindowStopsTheLoopAndReachesNoControl) {
  EXPECT_FALSE(probe.Interrupted());
  EXPECT_EQ(probe.Processed, 1);
  PostKey(edit, Qt::Key_A);
  // Within 50 ms the queue is not looked at.
  now += 49;
  EXPECT_FALSE(probe.Interrupted());
  EXPECT_EQ(probe.Processed, 1);
  // The first look was at 1000; 1049 is still inside the interval, 1050 is 50 ms later and already
  // counts as elapsed.
  now += 1;
  EXPECT_TRUE(probe.Interrupted());
  EXPECT_EQ(probe.MsgChar, Qt::Key_A);
  EXPECT_TRUE(edit->text().isEmpty());  // swallowed
  EXPECT_TRUE(edit->updatesEnabled());  // painting unlocked again
  probe.Reset();
  EXPECT_FALSE(probe.Interrupted());
}

TEST_F(InterruptProbeTest, OnlyLeftClicksOnTheWindowCountAndOtherWindowsKeepTheirKeys) {
  QLineEdit other;
  PostKey(&other, Qt::Key_B);
  const QPointF point(2, 2);
  QCoreApplication::postEvent(edit, new QMouseEvent(QEvent::MouseButtonPress, point, point, Qt::RightButton,
                                                    Qt::RightButton, Qt::NoModifier));
  EXPECT_FALSE(probe.Interrupted());
  EXPECT_EQ(other.text(), "B");
  now += 50;
  QCoreApplication::postEvent(edit, new QMouseEvent(QEvent::MouseButtonPress, point, point, Qt::LeftButton,
                                                    Qt::LeftButton, Qt::NoModifier));
  EXPECT_TRUE(probe.Interrupted());
  EXPECT_TRUE(probe.MsgMouse);
}

TEST_F(InterruptProbeTest, ACallFromInsideTheEventsProcessesNothing) {
  // Both start values are the opposite of what is expected, so the test fails if the queued lambda
  // does not run.
  int nested_processed = -1;
  bool nested_answer = true;
  QMetaObject::invokeMethod(
      &window,
      [&] {
        nested_answer = probe.Interrupted();
        nested_processed = probe.Processed;
      },
      Qt::QueuedConnection);
  EXPECT_FALSE(probe.Interrupted());
  EXPECT_FALSE(nested_answer);
  EXPECT_EQ(nested_processed, 0);  // the outer call had not finished
  EXPECT_EQ(probe.Processed, 1);
}

}  // namespace
