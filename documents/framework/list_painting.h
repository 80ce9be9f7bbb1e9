// The owner-drawn lists of the framework's inquiry windows: an entry's
// background (the selected one in the active highlight colour, others in
// the window colour with black text) and the vertical lines at the right
// edge of every section of the list's header.
#pragma once

class QHeaderView;
class QPainter;
class QStyleOptionViewItem;

// Fills the entry and sets the pen for its texts.
void PaintListEntry(QPainter& painter, const QStyleOptionViewItem& option);
// The section edges over the entry's height.
void PaintSectionEdges(QPainter& painter, const QStyleOptionViewItem& option, const QHeaderView& header);
