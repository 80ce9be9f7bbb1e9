// Keeps a window inside the part of its screen that task bars and panels
// leave (QScreen::availableGeometry): a window larger than that part is made
// smaller, down to its minimum size (with `shrink`), and then moved so that
// its frame lies inside it. Every TEForm window goes through it each time it
// opens, and is moved back in (not resized) when it grows once shown.
#pragma once

class QWidget;

void FitInAvailableScreen(QWidget& window, bool shrink = true);
