/*
 * Arranges items left to right in rows that wrap at the available width. Arrange does the work for
 * both passes: heightForWidth runs it to measure and setGeometry to place, so the height reported
 * always matches the rows drawn. The preferred size is one single row, while the minimum width is
 * that of the widest item, which leaves Qt free to narrow the layout and ask for the new height.
 * The layout owns its items and deletes them when destroyed.
 */
#include "core/widgets/flow_layout.h"

#include <algorithm>

#include <QWidget>

TFlowLayout::TFlowLayout(QWidget* parent, int spacing) : QLayout(parent) { setSpacing(spacing); }

TFlowLayout::~TFlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void TFlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

int TFlowLayout::count() const { return static_cast<int>(items_.size()); }

// An index out of range gives null, which is how Qt's own loops over a layout find the end.
QLayoutItem* TFlowLayout::itemAt(int index) const { return items_.value(index); }

QLayoutItem* TFlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

Qt::Orientations TFlowLayout::expandingDirections() const { return {}; }

bool TFlowLayout::hasHeightForWidth() const { return true; }

int TFlowLayout::heightForWidth(int width) const { return Arrange(QRect(0, 0, width, 0), false); }

QSize TFlowLayout::minimumSize() const {
  // As narrow as the widest item: everything else can wrap.
  QSize size;
  for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  const QMargins margins = contentsMargins();
  return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize TFlowLayout::sizeHint() const {
  // One row.
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    if (width > 0) width += spacing();
    width += item->sizeHint().width();
    height = std::max(height, item->sizeHint().height());
  }
  const QMargins margins = contentsMargins();
  return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void TFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  Arrange(rect, true);
}

int TFlowLayout::Arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  const int gap = spacing();
  // Rows first, then each row's items centred in its height.
  QList<QList<QLayoutItem*>> rows(1);
  int x = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const int width = item->sizeHint().width();
    // With width 100 and gap 5, items of 40 and 40 reach 85; a third of 30 would reach 120 and
    // starts a new row. The first item of a row is never wrapped, so one wider than the area still
    // gets a row.
    if (!rows.back().isEmpty() && x + gap + width > area.width()) {
      rows.emplace_back();
      x = 0;
    }
    x += (rows.back().isEmpty() ? 0 : gap) + width;
    rows.back().append(item);
  }
  int y = area.top();
  for (const QList<QLayoutItem*>& row : rows) {
    if (row.isEmpty()) continue;
    int height = 0;
    for (const QLayoutItem* item : row) height = std::max(height, item->sizeHint().height());
    int left = area.left();
    for (QLayoutItem* item : row) {
      const QSize size = item->sizeHint();
      if (apply) item->setGeometry(QRect(QPoint(left, y + (height - size.height()) / 2), size));
      left += size.width() + gap;
    }
    y += height + gap;
  }
  // Each row adds a gap after itself, so the last one is taken off: two rows of 20 with gap 5 use
  // 45. Without rows there is no gap to remove.
  const int used = y - area.top() - (y > area.top() ? gap : 0);
  return used + contentsMargins().top() + contentsMargins().bottom();
}
