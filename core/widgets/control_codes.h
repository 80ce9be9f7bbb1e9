// The codes the base window sends to a focused control in place of a key:
// Up and Down on a closed database combo box (1500, 1501) and Alt+Down on a
// number edit, which opens its calculator (1502). They travel as one event
// type carrying the code.
#pragma once

#include <QEvent>

inline constexpr int kCodeComboUp = 1500;
inline constexpr int kCodeComboDown = 1501;
inline constexpr int kCodeOpenPopup = 1502;

class TControlCodeEvent : public QEvent {
 public:
  explicit TControlCodeEvent(int code) : QEvent(EventType()), code_(code) {}
  int Code() const { return code_; }
  // The event type, registered once.
  static QEvent::Type EventType();

 private:
  int code_;  // 1500, 1501 or 1502
};
