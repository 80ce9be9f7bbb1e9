/*
 * Draws a dialog whose tabs fill one list with lines from SystemInfoLines, painted in two columns
 * by the list's delegate. Choosing a tab leads to TabSystemChange, which reads the facts anew
 * except for the disk tab, whose lines ShowDiskInformation keeps in DiskStatusList. PlaceButtons
 * lays out the children by hand, so it has to run after a resize and after B_Reload appears or
 * disappears.
 */
#include "core/tools/info_system_form.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>

#include "core/widgets/eform.h"

namespace {

constexpr int kDivider = 299;

// A line is a label, a divider at x = 299 and the trimmed value from 302.
class TStatusLineDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const std::string line = index.data().toString().toStdString();
    std::string label, value;
    SplitSystemInfoLine(line, label, value);
    const QRect r = option.rect;
    const bool selected = (option.state & QStyle::State_Selected) && !line.empty();
    painter->fillRect(r, selected ? option.palette.highlight() : option.palette.base());
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // The divider runs down to the viewport's bottom, not the row's, so it continues through the
    // empty area under the last line.
    const int bottom = view != nullptr ? view->viewport()->height() : r.bottom();
    painter->drawLine(r.left() + kDivider, r.top(), r.left() + kDivider, bottom);
    // The clip keeps a long label out of the value column; restore lifts it before the value,
    // which lies outside it, is drawn.
    painter->save();
    painter->setClipRect(QRect(r.left(), r.top(), kDivider - 1, r.height()));
    painter->drawText(QRect(r.left() + 1, r.top() + 1, kDivider - 2, r.height() - 1), Qt::AlignLeft | Qt::AlignTop,
                      QString::fromStdString(label));
    painter->restore();
    painter->drawText(QRect(r.left() + kDivider + 3, r.top() + 1, r.width() - kDivider - 3, r.height() - 1),
                      Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(value).trimmed());
  }
};

}  // namespace

// Takes ownership of the provider; a null one is replaced by TLinuxSystemInfo, so provider_ can be
// used without a check.
TKelvoInfoSystemForm::TKelvoInfoSystemForm(QWidget* parent, std::unique_ptr<TSystemInfoProvider> provider)
    : QDialog(parent), provider_(provider ? std::move(provider) : std::make_unique<TLinuxSystemInfo>()) {
  setObjectName(QStringLiteral("KelvoInfoSystemForm"));
  setWindowTitle(QStringLiteral("Información de sistema"));
  resize(620, 420);
  ListStatus = new QListWidget(this);
  ListStatus->setObjectName(QStringLiteral("ListStatus"));
  ListStatus->setItemDelegate(new TStatusLineDelegate(ListStatus));
  ListStatus->setUniformItemSizes(true);
  TabSystem = new QTabBar(this);
  TabSystem->setObjectName(QStringLiteral("TabSystem"));
  TabSystem->setShape(QTabBar::RoundedSouth);
  // The order must match TSystemTab, since TabSystemChange casts the tab index to it: index 4 is
  // Disco.
  for (const char* caption : {"Memoria", "Sistema Operativo", "Directorios", "Sistema", "Disco", "Ambiente"}) {
    TabSystem->addTab(QString::fromUtf8(caption));
  }
  B_Aceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
  B_Aceptar->setObjectName(QStringLiteral("B_Aceptar"));
  B_Aceptar->setDefault(true);
  B_Reload = new QPushButton(QStringLiteral("&Actualizar"), this);
  B_Reload->setObjectName(QStringLiteral("B_Reload"));
  B_Reload->hide();
  PanelEspere = new QLabel(QStringLiteral("Espere, leyendo información del sistema ..."), this);
  PanelEspere->setObjectName(QStringLiteral("PanelEspere"));
  PanelEspere->setAlignment(Qt::AlignCenter);
  PanelEspere->setFrameShape(QFrame::Panel);
  PanelEspere->setAutoFillBackground(true);
  PanelEspere->hide();

  // Connected after the tabs are added, because the first addTab emits currentChanged and would
  // read the memory facts during construction.
  connect(TabSystem, &QTabBar::currentChanged, this, &TKelvoInfoSystemForm::TabSystemChange);
  connect(B_Aceptar, &QPushButton::clicked, this, [this] {
    DiskStatusList.reset();
    accept();
  });
  connect(B_Reload, &QPushButton::clicked, this, &TKelvoInfoSystemForm::B_ReloadClick);
}

TKelvoInfoSystemForm::~TKelvoInfoSystemForm() = default;

void TKelvoInfoSystemForm::PlaceButtons() {
  const int margin = 8;
  const int button_height = B_Aceptar->sizeHint().height();
  const int tabs_height = TabSystem->sizeHint().height();
  const int bottom = height() - margin - button_height;
  // One margin stays free between tabs and buttons: with height 420 and both 25 high, bottom is
  // 387, the list covers 8 to 353 and the tabs 354 to 378.
  ListStatus->setGeometry(margin, margin, width() - 2 * margin, bottom - tabs_height - 2 * margin);
  TabSystem->setGeometry(margin, ListStatus->geometry().bottom() + 1, width() - 2 * margin, tabs_height);
  const int w = 90;
  if (B_Reload->isVisible()) {
    // "&Aceptar" moves 12 pixels to the left of its centred place.
    B_Aceptar->setGeometry((width() - w) / 2 - 12 - w / 2, bottom, w, button_height);
    // At a width of 620, B_Aceptar starts at 208 instead of 265 and ends at 297, so B_Reload
    // starts at 309.
    B_Reload->setGeometry(B_Aceptar->geometry().right() + 12, bottom, w, button_height);
  } else {
    B_Aceptar->setGeometry((width() - w) / 2, bottom, w, button_height);
  }
  PanelEspere->setGeometry(width() / 2 - 160, height() / 2 - 25, 320, 50);
}

void TKelvoInfoSystemForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  B_Reload->hide();
  // setCurrentIndex emits nothing when the index does not change, so tab 0 has to be filled
  // directly in that case.
  if (TabSystem->currentIndex() == 0) {
    TabSystemChange(0);
  } else {
    TabSystem->setCurrentIndex(0);
  }
  PlaceButtons();
}

void TKelvoInfoSystemForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  PlaceButtons();
}

void TKelvoInfoSystemForm::TabSystemChange(int index) {
  B_Reload->hide();
  PlaceButtons();
  if (index == static_cast<int>(TSystemTab::Disco)) {
    ShowDiskInformation(false);
    return;
  }
  ListStatus->clear();
  for (const std::string& line : SystemInfoLines(static_cast<TSystemTab>(index), *provider_)) {
    ListStatus->addItem(QString::fromStdString(line));
  }
}

void TKelvoInfoSystemForm::B_ReloadClick() { ShowDiskInformation(true); }

void TKelvoInfoSystemForm::ShowDiskInformation(bool reload) {
  // A present but empty list also counts as cached. B_Reload first appears when lines from an
  // earlier read are shown, not after the first read.
  if (DiskStatusList && !reload) {
    B_Reload->show();
  } else {
    PanelEspere->show();
    PanelEspere->raise();
    // Lets the waiting panel be painted before the read blocks the event loop; with user input
    // held back, no click can change the tab meanwhile.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    DiskStatusList = SystemInfoLines(TSystemTab::Disco, *provider_);
    PanelEspere->hide();
  }
  PlaceButtons();
  ListStatus->clear();
  for (const std::string& line : *DiskStatusList) ListStatus->addItem(QString::fromStdString(line));
}

TKelvoInfoSystemForm& KelvoInfoSystemForm(QWidget* fallback) {
  static QPointer<TKelvoInfoSystemForm> window;
  // `fallback` matters only when the window is built; later calls ignore it.
  if (window.isNull()) window = new TKelvoInfoSystemForm(EForm != nullptr ? EForm : fallback);
  return *window;
}
