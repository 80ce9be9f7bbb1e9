#pragma once

#include <QEvent>
#include <QObject>

#include "core/widgets/eform.h"

// A window kept hidden between uses (a sub-editor of the product screen)
// looks at the application's events only while it shows. Each window
// (TEForm) filters every event of the program for the keys of its own
// controls; hidden, it has none, and every change the screen made to its
// own controls (a product loaded: texts, enabled states, menu entries) went
// through each hidden editor's filter besides. The hook is a child of the
// window and goes with it.
class TShownEventFilter : public QObject {
 public:
  explicit TShownEventFilter(TEForm& window) : QObject(&window), window_(window) {
    if (!window.isVisible()) window.SetListening(false);
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_) {
      if (event->type() == QEvent::Show) {
        window_.SetListening(true);
      } else if (event->type() == QEvent::Hide) {
        window_.SetListening(false);
      }
    }
    return false;
  }

 private:
  TEForm& window_;
};
