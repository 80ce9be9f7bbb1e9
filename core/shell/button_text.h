// Texts and fonts of the main window's large tool buttons, which depend on
// the screen width.
#pragma once

#include <QString>

// The button text of a menu caption: the caption without its accelerator
// mark, its first character in capitals and the rest in lower case. It is
// never shortened: the button is as wide as its text.
QString ButtonText(const QString& caption);

// What the tool bar's font becomes on a screen: unchanged at 1200 pixels and
// wider, a small font ("Ms Serif", 6 points) above 1024, no captions below.
enum class TToolBarFont { Unchanged, Small, NoCaptions };
TToolBarFont ToolBarFontFor(int screen_width);

// The caption without its first "&".
QString WithoutAccelerator(const QString& caption);
