/*
 * Sets up the two list boxes around one delegate, which fills each row and draws its text without
 * calling the base paint, so no style decoration such as a focus frame appears.
 */
#include "core/widgets/kelvo_list.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace {

class TKelvoListDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
    painter->setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
    painter->setFont(option.font);
    // Keeps two pixels free at each side: a row 100 wide starting at 0 gets text from 2, 96 wide.
    const QRect text_rect = option.rect.adjusted(2, 0, -2, 0);
    painter->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
  }
};

}  // namespace

TKelvoListFocus::TKelvoListFocus(QWidget* parent) : QListWidget(parent) {
  // A view does not own its delegate; the parent passed here is what deletes it.
  setItemDelegate(new TKelvoListDelegate(this));
  // An empty list shows only its background.
  setAutoFillBackground(true);
}

TKelvoList::TKelvoList(QWidget* parent) : TKelvoListFocus(parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}
