/*
 * Paints list rows with the painter the caller passes in and builds a status bar whose widgets
 * belong to Qt's parent chain. PaintListEntry leaves its pen set for the caller's texts, while
 * PaintSectionEdges replaces the pen with gray, so texts drawn after the edges need their pen set
 * again.
 */
#include "documents/framework/window_parts.h"

#include <QHeaderView>
#include <QBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyleOptionViewItem>

void PaintListEntry(QPainter& painter, const QStyleOptionViewItem& option) {
  const bool selected = option.state & QStyle::State_Selected;
  const QPalette& palette = option.palette;
  painter.fillRect(option.rect, selected ? palette.color(QPalette::Active, QPalette::Highlight)
                                         : palette.color(QPalette::Base));
  painter.setPen(selected ? palette.color(QPalette::Active, QPalette::HighlightedText) : QColor(Qt::black));
}

void PaintSectionEdges(QPainter& painter, const QStyleOptionViewItem& option, const QHeaderView& header) {
  painter.setPen(QColor(Qt::gray));
  for (int i = 0; i < header.count(); ++i) {
    // A section at 100 with width 50 gets its line at x = 149, its own last pixel.
    const int x = header.sectionPosition(i) + header.sectionSize(i) - 1;
    painter.drawLine(x, option.rect.top(), x, option.rect.bottom());
  }
}

QProgressBar* AddStatusMeter(QWidget& window, QBoxLayout& layout) {
  auto* status = new QStatusBar(&window);
  status->setObjectName("PanelHint");
  status->setSizeGripEnabled(false);
  auto* meter = new QProgressBar(status);
  meter->setObjectName("qzMeter");
  meter->setRange(0, 100);
  meter->setVisible(false);
  status->addPermanentWidget(meter);
  layout.addWidget(status);
  return meter;
}
