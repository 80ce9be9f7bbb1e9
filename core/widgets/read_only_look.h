// A record shown while browsing is read-only but must read as well as one
// being edited: its input controls, disabled while nothing is edited, keep
// the normal text colour instead of the greyed one.
#pragma once

class QWidget;

// Gives `control` (and the children it is made of) the normal text colours
// in its disabled state too.
void ShowDisabledAsReadOnly(QWidget* control);
