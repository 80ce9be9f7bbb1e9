// What the framework's inquiry windows share: the owner-drawn lists (an
// entry's background, the selected one in the active highlight colour,
// others in the window colour with black text, and the vertical lines at
// the right edge of every section of the list's header) and the status bar
// with its hidden progress meter.
#pragma once

class QBoxLayout;
class QHeaderView;
class QProgressBar;
class QWidget;
class QPainter;
class QStyleOptionViewItem;

// Fills the entry and sets the pen for its texts.
void PaintListEntry(QPainter& painter, const QStyleOptionViewItem& option);
// The section edges over the entry's height.
void PaintSectionEdges(QPainter& painter, const QStyleOptionViewItem& option, const QHeaderView& header);

// Adds the status bar ("PanelHint") to `layout` of `window`; answers its
// meter ("qzMeter", 0 to 100, hidden).
QProgressBar* AddStatusMeter(QWidget& window, QBoxLayout& layout);
