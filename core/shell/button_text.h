// Texts and fonts of the main window's large tool buttons, which depend on
// the screen width.
#pragma once

#include <QString>

// The button text of a menu caption: the caption without its accelerator
// mark, in capitals; a limit L of 6 characters on screens up to 700 pixels
// wide, 9 up to 1000 and 14 above, less one for every "W" among the first L
// characters (the limit shrinking as they are counted); the first character,
// then characters 2 to L+1 in lower case, then "..." when the trimmed caption
// is longer than L+1.
QString ButtonText(const QString& caption, int screen_width);

// What the tool bar's font becomes on a screen: unchanged at 1200 pixels and
// wider, a small font ("Ms Serif", 6 points) above 1024, no captions below.
enum class TToolBarFont { Unchanged, Small, NoCaptions };
TToolBarFont ToolBarFontFor(int screen_width);

// The caption without its first "&".
QString WithoutAccelerator(const QString& caption);
