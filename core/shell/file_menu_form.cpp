/*
 * Builds the main window's frame (menu bar row, tool bar, background pictures, status panels) and
 * a hidden tree that edits a menu. LoadMenuTree makes one node per action and keeps the action's
 * pointer in the node, so TreeItemChanged can apply a later edit of the node straight to its
 * action. Writing to a node raises the same itemChanged signal as a user's edit, so code that
 * fills or corrects the tree sets filling_tree_ around its work. AddOptions changes a menu
 * directly and does not touch the tree.
 */
#include "core/shell/file_menu_form.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/settings.h"
#include "core/shell/menu_bar.h"
#include "core/shell/menu_data_module.h"

namespace {

// Each node carries its action under kActionRole and, under kCaptionRole, the caption last
// accepted, which TreeItemChanged compares with the visible text to tell a rename from a check.
constexpr int kActionRole = Qt::UserRole;
constexpr int kCaptionRole = Qt::UserRole + 1;
constexpr int kMaxCaption = 40;

QAction* NodeAction(const QTreeWidgetItem* node) {
  return qobject_cast<QAction*>(node->data(0, kActionRole).value<QObject*>());
}

// The background pictures are drawn rather than loaded: plain shapes in the
// window's colours.
QPixmap Banner(const QSize& size, const QColor& from, const QColor& to, const QString& text) {
  QPixmap pixmap(size);
  // A new pixmap has undefined contents and the corners outside the rounded rectangle are not
  // painted, so they must be cleared first.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient gradient(0, 0, size.width(), size.height());
  gradient.setColorAt(0, from);
  gradient.setColorAt(1, to);
  painter.setBrush(gradient);
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(QRect(QPoint(0, 0), size), 12, 12);
  if (!text.isEmpty()) {
    QFont font = painter.font();
    font.setPointSize(size.height() / 4);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, text);
  }
  return pixmap;
}

}  // namespace

TKelvoFileMenuForm::TKelvoFileMenuForm(QWidget* parent) : TEForm(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  CoolBar1 = new QWidget(this);
  CoolBar1->setObjectName(QStringLiteral("CoolBar1"));
  auto* cool_layout = new QVBoxLayout(CoolBar1);
  cool_layout->setContentsMargins(0, 0, 0, 0);
  cool_layout->setSpacing(0);
  MenuBar1 = new TMenuBar(CoolBar1);
  ToolBar1 = new QToolBar(CoolBar1);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setMovable(false);
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  // The window's command button ends the menu bar's row.
  auto* menu_row = new QHBoxLayout;
  menu_row->setContentsMargins(0, 0, 0, 0);
  menu_row->addWidget(MenuBar1, 1);
  DockCommandButton(menu_row);
  cool_layout->addLayout(menu_row);
  cool_layout->addWidget(ToolBar1);
  layout->addWidget(CoolBar1);

  PanelCentral = new QWidget(this);
  PanelCentral->setObjectName(QStringLiteral("PanelCentral"));
  PanelCentral->setAutoFillBackground(true);
  // The three pictures are in no layout; PlaceImages positions them whenever this filter sees the
  // panel resized.
  PanelCentral->installEventFilter(this);
  ImageCentro = new QLabel(PanelCentral);
  ImageCentro->setObjectName(QStringLiteral("ImageCentro"));
  ImageCentro->setPixmap(Banner(QSize(360, 120), QColor(0x1f, 0x4e, 0x79), QColor(0x5b, 0x9b, 0xd5),
                                QStringLiteral("Kelvo")));
  ImageCentro->adjustSize();
  ImageDown = new QLabel(PanelCentral);
  ImageDown->setObjectName(QStringLiteral("ImageDown"));
  ImageDown->setPixmap(Banner(QSize(240, 24), QColor(0xbd, 0xd7, 0xee), QColor(0xde, 0xeb, 0xf7), {}));
  ImageDown->adjustSize();
  ImageRight = new QLabel(PanelCentral);
  ImageRight->setObjectName(QStringLiteral("ImageRight"));
  ImageRight->setPixmap(Banner(QSize(24, 160), QColor(0xde, 0xeb, 0xf7), QColor(0xbd, 0xd7, 0xee), {}));
  ImageRight->adjustSize();
  layout->addWidget(PanelCentral, 1);

  TreeMenuConfig = new QTreeWidget(this);
  TreeMenuConfig->setObjectName(QStringLiteral("TreeMenuConfig"));
  TreeMenuConfig->setHeaderHidden(true);
  TreeMenuConfig->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
  TreeMenuConfig->setContextMenuPolicy(Qt::CustomContextMenu);
  TreeMenuConfig->installEventFilter(this);
  TreeMenuConfig->hide();
  layout->addWidget(TreeMenuConfig);
  connect(TreeMenuConfig, &QTreeWidget::itemChanged, this, &TKelvoFileMenuForm::TreeItemChanged);
  // An unchecked node that the user opens is closed again at once; TreeItemChanged does the
  // matching collapse when an open node loses its check.
  connect(TreeMenuConfig, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
    if (node->checkState(0) != Qt::Checked) TreeMenuConfig->collapseItem(node);
  });
  TreePopup = new QMenu(this);
  TreePopup->setObjectName(QStringLiteral("PopupTree"));
  // The position in this list is the tag passed to TreeCommand, so the order must match the cases
  // of its switch.
  const char* commands[] = {"Expandir Todas", "ContraerTodas", "Marcar Todas", "Desmarcar Todas",
                            "Restablecer valores por defecto"};
  for (int tag = 0; tag < 5; ++tag) {
    QAction* action = TreePopup->addAction(QString::fromUtf8(commands[tag]));
    connect(action, &QAction::triggered, this, [this, tag] { TreeCommand(tag); });
  }
  connect(TreeMenuConfig, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    PosMouse = pos;
    // In a scroll area the requested position is relative to the viewport, not to the whole
    // widget, so the viewport maps it.
    TreePopup->popup(TreeMenuConfig->viewport()->mapToGlobal(pos));
  });

  MenuStatusBar = new QStatusBar(this);
  MenuStatusBar->setObjectName(QStringLiteral("MenuStatusBar"));
  MenuStatusBar->setSizeGripEnabled(false);
  for (int i = 0; i < kStatusPanels; ++i) {
    auto* panel = new QLabel(MenuStatusBar);
    panel->setObjectName(QStringLiteral("Panel%1").arg(i));
    panel->setTextFormat(Qt::PlainText);
    panel->setMinimumWidth(i == 0 ? 200 : 60);
    if (i == 0) {
      MenuStatusBar->addWidget(panel, 1);
    } else {
      MenuStatusBar->addPermanentWidget(panel);
    }
    panels_ << panel;
  }
  layout->addWidget(MenuStatusBar);
}

void TKelvoFileMenuForm::FormCreate() {
  TEForm::FormCreate();
  SetPanelText(6, QString::fromStdString(Settings().FechaSistema));
}

// A panel number outside 0 to 6 is ignored here and reads as an empty string in PanelText.
void TKelvoFileMenuForm::SetPanelText(int panel, const QString& text) {
  if (panel >= 0 && panel < panels_.size()) panels_[panel]->setText(text);
}

QString TKelvoFileMenuForm::PanelText(int panel) const {
  return panel >= 0 && panel < panels_.size() ? panels_[panel]->text() : QString();
}

// Items and lines are paired by position alone, so the list must fit the menu's structure. With
// four items and the lines "Abrir1", "" and "Salir0", the first item becomes "Abrir" and shows,
// the second hides with its caption kept, the third becomes "Salir" and hides, and the fourth
// hides for want of a line. Surplus lines are ignored.
void TKelvoFileMenuForm::AddOptions(QMenu* menu, const QStringList& lines) {
  const std::vector<QAction*> items = MenuItemsDepthFirst(menu);
  for (std::size_t i = 0; i < items.size(); ++i) {
    QAction* item = items[i];
    if (i >= static_cast<std::size_t>(lines.size())) {
      item->setVisible(false);
      continue;
    }
    const QString& line = lines[static_cast<qsizetype>(i)];
    if (line.isEmpty()) {
      // A blank line carries no caption: the item keeps its own.
      item->setVisible(false);
      continue;
    }
    if (!item->isSeparator()) item->setText(line.left(line.size() - 1));
    item->setVisible(line.back() == QLatin1Char('1'));
  }
}

// ImageDown is centred in the space left of ImageRight, so ImageRight must be moved first. In a
// panel 800 wide ImageRight goes to x = 800 - 24 - 15 = 761, ImageDown to (761 - 240) / 2 = 260
// and ImageCentro to (800 - 360) / 2 = 220.
void TKelvoFileMenuForm::PlaceImages() {
  const int width = PanelCentral->width();
  const int height = PanelCentral->height();
  ImageRight->move(width - ImageRight->width() - 15, (height - ImageRight->height()) / 2);
  const int left_space = ImageRight->x();
  ImageDown->move((left_space - ImageDown->width()) / 2, height - ImageDown->height() - 8);
  ImageCentro->move((width - ImageCentro->width()) / 2, (height - ImageCentro->height()) / 2);
}

bool TKelvoFileMenuForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (watched == PanelCentral && event->type() == QEvent::Resize) {
    PlaceImages();
  } else if (watched == TreeMenuConfig && event->type() == QEvent::KeyPress) {
    // Returning true stops the key here; otherwise the tree view would take it as its command to
    // collapse the current node.
    if (static_cast<QKeyEvent*>(event)->text() == QLatin1String("-")) return true;
  }
  return TEForm::FormEventFilter(watched, event);
}

// --- Menu-configuration tree ---

void TKelvoFileMenuForm::LoadMenuTree(QMenu* source) {
  SourceMenu = source;
  filling_tree_ = true;
  TreeMenuConfig->clear();
  if (source != nullptr) AddTreeNodes(source, nullptr);
  filling_tree_ = false;
}

// Goes depth first, in menu order. A null parent marks the first level, whose nodes hang directly
// on the tree.
void TKelvoFileMenuForm::AddTreeNodes(QMenu* menu, QTreeWidgetItem* parent) {
  for (QAction* action : menu->actions()) {
    auto* node = parent == nullptr ? new QTreeWidgetItem(TreeMenuConfig) : new QTreeWidgetItem(parent);
    const QString caption = action->isSeparator() ? QStringLiteral("-") : action->text();
    node->setText(0, caption);
    node->setData(0, kActionRole, QVariant::fromValue<QObject*>(action));
    node->setData(0, kCaptionRole, caption);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    if (caption != QLatin1String("-")) flags |= Qt::ItemIsEditable;
    node->setFlags(flags);
    node->setCheckState(0, action->isEnabled() ? Qt::Checked : Qt::Unchecked);
    if (parent == nullptr) {
      QFont font = node->font(0);
      font.setBold(true);
      node->setFont(0, font);
    }
    if (action->menu() != nullptr) AddTreeNodes(action->menu(), node);
  }
}

// The signal does not say whether text or check state changed, so the text is handled only if it
// differs from the stored caption, while the check state is applied each time.
void TKelvoFileMenuForm::TreeItemChanged(QTreeWidgetItem* node, int /*column*/) {
  if (filling_tree_) return;
  QAction* action = NodeAction(node);
  if (action == nullptr) return;
  // The corrections below raise itemChanged themselves; the flag keeps them from re-entering this
  // method.
  filling_tree_ = true;
  const QString before = node->data(0, kCaptionRole).toString();
  QString text = node->text(0);
  if (text != before) {
    // Cut first, then tested for blanks: a 45-character entry keeps 40, and one whose first 40 are
    // blanks counts as emptied.
    text = text.left(kMaxCaption);
    if (text.trimmed().isEmpty()) text = action->text();
    node->setText(0, text);
    node->setData(0, kCaptionRole, text);
    if (!action->isSeparator()) action->setText(text);
  }
  const bool checked = node->checkState(0) == Qt::Checked;
  action->setEnabled(checked);
  if (!checked) TreeMenuConfig->collapseItem(node);
  filling_tree_ = false;
}

// With the flag set TreeItemChanged does nothing, so the actions are switched here, node by node.
// The iterator reaches nodes at every depth, closed branches included.
void TKelvoFileMenuForm::SetAllChecked(bool checked) {
  filling_tree_ = true;
  QTreeWidgetItemIterator it(TreeMenuConfig);
  for (; *it != nullptr; ++it) {
    (*it)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    if (QAction* action = NodeAction(*it)) action->setEnabled(checked);
  }
  filling_tree_ = false;
}

void TKelvoFileMenuForm::TreeCommand(int tag) {
  TreeMenuConfig->setEnabled(false);
  switch (tag) {
    case 0:
      TreeMenuConfig->expandAll();
      break;
    case 1:
      TreeMenuConfig->collapseAll();
      break;
    case 2:
      SetAllChecked(true);
      break;
    case 3:
      SetAllChecked(false);
      break;
    case 4:
      // This only sets OkDefecto and closes the form. It returns early, so it must enable the tree
      // again itself.
      OkDefecto = true;
      TreeMenuConfig->setEnabled(true);
      close();
      return;
    default:
      break;
  }
  TreeMenuConfig->setEnabled(true);
}
