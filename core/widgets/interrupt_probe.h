// TInterruptProbe: how a long loop in the GUI thread (a wildcard pass, the
// rows of an SQL result, paging) learns that the user wants it to stop,
// without processing every pending event on every row.
//
// Each Interrupted() call lets the event loop run at most once every 50 ms
// (by the injected clock). While it runs, painting of the locked widget is
// off, and a key press or a left click aimed at the window is recorded and
// swallowed: it stops the loop and reaches no control. A call made while
// events are being processed (a filter event re-entered from them) answers
// what is recorded so far and processes nothing.
#pragma once

#include <cstdint>
#include <functional>

#include <QObject>
#include <QPointer>

class QWidget;

class TInterruptProbe : public QObject {
  Q_OBJECT

 public:
  using TClock = std::function<int64_t()>;  // milliseconds, monotonic

  // `window` is the one whose keys and clicks count; `locked`, when given,
  // is not repainted while events run.
  explicit TInterruptProbe(QWidget* window, QWidget* locked = nullptr);
  ~TInterruptProbe() override;
  TInterruptProbe(const TInterruptProbe&) = delete;
  TInterruptProbe& operator=(const TInterruptProbe&) = delete;

  // True once a key press or a left click has been recorded since Reset.
  bool Interrupted();
  // Forgets what was recorded; the next call processes events at once.
  void Reset();
  // The clock that spaces event processing; tests set their own.
  void SetClock(TClock clock) { clock_ = std::move(clock); }

  int MsgChar = 0;        // the key of the last key press taken (0: none)
  bool MsgMouse = false;  // a left click was taken
  int Processed = 0;      // times the event loop ran (for tests)

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> window_;
  QPointer<QWidget> locked_;
  TClock clock_;
  int64_t last_ = INT64_MIN;  // clock of the last processing
  bool processing_ = false;   // the event loop runs inside Interrupted
};
