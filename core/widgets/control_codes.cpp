/*
 * Registers the control-code event type with Qt on first use.
 */
#include "core/widgets/control_codes.h"

QEvent::Type TControlCodeEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}
