/*
 * Copies the brushes of the active colour group into the disabled one for four text and background
 * roles, leaving the other roles alone.
 */
#include "core/widgets/read_only_look.h"

#include <QPalette>
#include <QWidget>

void ShowDisabledAsReadOnly(QWidget* control) {
  if (control == nullptr) return;
  QPalette palette = control->palette();
  for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText, QPalette::Base}) {
    palette.setBrush(QPalette::Disabled, role, palette.brush(QPalette::Active, role));
  }
  control->setPalette(palette);
}
