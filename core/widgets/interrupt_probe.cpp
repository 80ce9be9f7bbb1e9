/*
 * Interrupted() pumps the Qt event loop from within a busy loop and registers eventFilter with
 * AppEventFilters just for that time. The filter records its findings in MsgChar and MsgMouse,
 * which Interrupted() returns as one answer and which stay set until Reset(). processing_ links
 * the two: it blocks a nested pump and makes the filter ignore events outside one.
 */
#include "core/widgets/interrupt_probe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "core/widgets/app_event_filters.h"

namespace {

constexpr int64_t kProcessEveryMs = 50;

int64_t SteadyMilliseconds() {
  static QElapsedTimer timer = [] {
    QElapsedTimer started;
    started.start();
    return started;
  }();
  return timer.elapsed();
}

}  // namespace

TInterruptProbe::TInterruptProbe(QWidget* window, QWidget* locked)
    : window_(window), locked_(locked), clock_(SteadyMilliseconds) {}

TInterruptProbe::~TInterruptProbe() { AppEventFilters::Remove(this); }

void TInterruptProbe::Reset() {
  MsgChar = 0;
  MsgMouse = false;
  last_ = INT64_MIN;
}

bool TInterruptProbe::Interrupted() {
  if (processing_) return MsgChar != 0 || MsgMouse;
  const int64_t now = clock_();
  // INT64_MIN is tested first because subtracting it from a non-negative clock would overflow.
  // With last_ at 1000, a call at 1049 only reports and one at 1050 pumps.
  if (last_ != INT64_MIN && now - last_ < kProcessEveryMs) return MsgChar != 0 || MsgMouse;
  last_ = now;
  processing_ = true;
  const bool was_enabled = locked_ && locked_->updatesEnabled();
  if (was_enabled) locked_->setUpdatesEnabled(false);
  // Among the windows' filters, not Qt's: started by a key, the probe
  // would make Qt call that key's filter again.
  AppEventFilters::Add(this, [this](QObject* watched, QEvent* event) { return eventFilter(watched, event); });
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  AppEventFilters::Remove(this);
  // Tested again: a handler may have destroyed the widget, which leaves the QPointer null.
  if (was_enabled && locked_) locked_->setUpdatesEnabled(true);
  processing_ = false;
  ++Processed;
  return MsgChar != 0 || MsgMouse;
}

bool TInterruptProbe::eventFilter(QObject* watched, QEvent* event) {
  if (!processing_ || window_.isNull()) return false;
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || (widget != window_ && !window_->isAncestorOf(widget))) return false;
  if (type == QEvent::KeyPress) {
    MsgChar = static_cast<QKeyEvent*>(event)->key();
    // A key code of 0 would read as no key, so -1 stands in.
    if (MsgChar == 0) MsgChar = -1;
    return true;
  }
  if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
  MsgMouse = true;
  return true;
}
