/*
 * Shows inventory history as a list under a resizable header, loading it a page at a time. The
 * first show sets up columns and page size, then a short timer runs the query; the cursor hands
 * each record back through a callback that stores a formatted row and adds a list item. Item i and
 * stored row i describe the same record, and a delegate paints the stored row using the header's
 * current widths. The list's enabled state is shared: disabled means it holds just a placeholder.
 * Moving on from the last loaded row asks the cursor for more.
 */
#include "inquiry/history/display_historico_form.h"

#include <cmath>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include "core/settings.h"
#include "core/under_construction.h"
#include "engine/dataset/nuxtor_query.h"

namespace {

constexpr int kInquirySubsystem = 16;

// Built on the first call, so a handler can be registered even while other files' static objects
// are still being constructed.
THistoryPrintHandler& PrintHandler() {
  static THistoryPrintHandler handler;
  return handler;
}

}  // namespace

// One handler serves all the history windows, and a later call replaces it. With an empty handler,
// the print button falls back to the under-construction notice.
void SetHistoryPrintHandler(THistoryPrintHandler handler) { PrintHandler() = std::move(handler); }

// The list's keys go to the window first.
class THistoryListKeys : public QObject {
 public:
  explicit THistoryListKeys(TKelvoDisplayHistoricoForm& form) : QObject(&form), form_(form) {}
  // Returning true swallows the key before the list sees it; false lets the list handle it as
  // usual.
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    return event->type() == QEvent::KeyPress && form_.ListKey(static_cast<QKeyEvent*>(event));
  }

 private:
  TKelvoDisplayHistoricoForm& form_;
};

// Draws a row's columns as the header lays them out.
class THistoryRowDelegate : public QStyledItemDelegate {
 public:
  explicit THistoryRowDelegate(TKelvoDisplayHistoricoForm& form) : QStyledItemDelegate(&form), form_(form) {}
  // Bypasses the base painting, so the item's own text never appears; the index supplies just the
  // row number.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    form_.PaintRow(*painter, option.rect, index.row(), (option.state & QStyle::State_Selected) != 0);
  }

 private:
  TKelvoDisplayHistoricoForm& form_;
};

TKelvoDisplayHistoricoForm::TKelvoDisplayHistoricoForm(TSistemaFiles& files, QWidget* parent)
    : TEForm(parent), Cursor(files) {
  setObjectName(QStringLiteral("KelvoDisplayHistoricoForm"));
  setWindowTitle(QStringLiteral("Histórico de Inventario"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  ScrollBox = new QScrollArea(this);
  ScrollBox->setObjectName(QStringLiteral("ScrollBoxTitle"));
  ScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBox->setWidgetResizable(true);
  ScrollBox->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget;
  auto* inner_layout = new QVBoxLayout(inner);
  inner_layout->setContentsMargins(0, 0, 0, 0);
  inner_layout->setSpacing(0);
  TitulosHeader = new QHeaderView(Qt::Horizontal, inner);
  TitulosHeader->setObjectName(QStringLiteral("TitulosHeader"));
  // A header view has no sections without a model. This one stays empty until SetupColumns sets
  // its column count.
  TitulosHeader->setModel(new QStandardItemModel(0, 0, TitulosHeader));
  TitulosHeader->setSectionsClickable(true);
  TitulosHeader->setHighlightSections(false);
  TitulosHeader->setStretchLastSection(false);
  TitulosHeader->setMinimumSectionSize(50);
  inner_layout->addWidget(TitulosHeader);
  ListItems = new QListWidget(inner);
  ListItems->setObjectName(QStringLiteral("ListItems"));
  ListItems->setUniformItemSizes(true);
  // Sideways scrolling belongs to ScrollBox, which moves the header and the list together; a
  // scroll bar in the list would let them drift apart.
  ListItems->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ListItems->setItemDelegate(new THistoryRowDelegate(*this));
  ListItems->installEventFilter(new THistoryListKeys(*this));
  inner_layout->addWidget(ListItems, 1);
  ScrollBox->setWidget(inner);
  outer->addWidget(ScrollBox, 1);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(6, 4, 6, 4);
  LabelStatus = new QLabel(this);
  LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
  buttons->addWidget(LabelStatus);
  buttons->addStretch();
  auto button = [&](const QString& caption, const char* name, int tag) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QLatin1String(name));
    connect(b, &QPushButton::clicked, this, [this, tag] { BotonClick(tag); });
    buttons->addWidget(b);
    return b;
  };
  B_Anterior = button(QStringLiteral("&Anterior"), "B_Anterior000", 0);
  B_Siguiente = button(QStringLiteral("&Siguiente"), "B_Siguiente001", 1);
  B_Imprimir = button(QStringLiteral("&Imprimir"), "B_Imprimir002", 2);
  B_Salir = button(QStringLiteral("Sa&lir"), "B_Salir003", 3);
  outer->addLayout(buttons);

  auto* status = new QStatusBar(this);
  PanelStatus = new QLabel(status);
  status->addWidget(PanelStatus, 1);
  qzMeter = new QProgressBar(status);
  qzMeter->setObjectName(QStringLiteral("qzMeter"));
  qzMeter->setMaximumWidth(150);
  qzMeter->hide();
  status->addPermanentWidget(qzMeter);
  outer->addWidget(status);

  TimerSQL = new QTimer(this);
  TimerSQL->setSingleShot(true);
  // The delay lets the window appear before the query starts to occupy the GUI thread.
  TimerSQL->setInterval(250);
  connect(TimerSQL, &QTimer::timeout, this, &TKelvoDisplayHistoricoForm::TimerSQLTimer);
  connect(TitulosHeader, &QHeaderView::sectionClicked, this, &TKelvoDisplayHistoricoForm::HeaderClick);
  // Cells take their widths from the header at paint time, so a dragged section needs just a
  // repaint.
  connect(TitulosHeader, &QHeaderView::sectionResized, this, [this] { ListItems->viewport()->update(); });
  connect(ListItems, &QListWidget::currentRowChanged, this, [this] { UpdateStatus(); });

  Cursor.OnRow = [this](nuxtor::TNUXTORQuery& query, const std::string& prefix) { AddRow(query, prefix); };
  Cursor.OnMeter = [this](bool shown) {
    qzMeter->setValue(0);
    if (shown) {
      qzMeter->show();
    } else {
      DisableMeter(qzMeter, PanelStatus);
    }
  };
  Cursor.OnStatus = [this](const std::string& text) {
    PanelStatus->setText(QString::fromStdString(text));
    // repaint draws at once, so the message shows even while a running query keeps the event loop
    // from painting.
    if (!text.empty()) PanelStatus->repaint();
  };
}

TKelvoDisplayHistoricoForm::~TKelvoDisplayHistoricoForm() = default;

// A negative or too large index throws std::out_of_range, because at() checks it after the cast.
const THistoryRow& TKelvoDisplayHistoricoForm::Row(int row) const { return rows_.at(static_cast<size_t>(row)); }

// The placeholder is not counted: a disabled list reports 0 although it holds one item.
int TKelvoDisplayHistoricoForm::RowCount() const { return ListItems->isEnabled() ? ListItems->count() : 0; }

// The origin must be set before InitForma, and the columns are read after it. Widths are summed as
// they are applied: 80, 120 and 200 give a RealWidth of 400, which becomes the minimum width of
// the scrolled area.
void TKelvoDisplayHistoricoForm::SetupColumns() {
  Columns.SetOrigin(Filter.OrigenDisplay);
  Columns.InitForma();
  columns_ = Columns.Columns();
  auto* model = static_cast<QStandardItemModel*>(TitulosHeader->model());
  model->setColumnCount(static_cast<int>(columns_.size()));
  RealWidth = 0;
  IndexLibro = -1;
  for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
    const THistoryColumn& column = columns_[static_cast<size_t>(i)];
    model->setHorizontalHeaderItem(i, new QStandardItem(QString::fromStdString(column.Title)));
    TitulosHeader->resizeSection(i, column.Width);
    // Found by title here and kept as an index, since HeaderClick later changes that title. It
    // stays -1 when there is no such column, and header clicks then do nothing.
    if (column.Title == "Fecha") IndexLibro = i;
    RealWidth += column.Width;
  }
  // The floor of 50 matches the minimum section size, so the maximum never falls below it, even
  // with no columns.
  TitulosHeader->setMaximumSectionSize(std::max(50, RealWidth));
  ScrollBox->widget()->setMinimumWidth(RealWidth);
}

// The setup runs on the first show only; showing the window again keeps the loaded rows. Filter
// and PageSize must therefore be set before that show.
void TKelvoDisplayHistoricoForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  if (started_) return;
  started_ = true;
  if (QScreen* screen = this->screen()) resize(width(), static_cast<int>(screen->availableGeometry().height() * 0.9));
  Cursor.Start();
  Rows.PrepareFormats();
  Rows.OrigenDisplay = Filter.OrigenDisplay;
  SetupColumns();
  resize(RealWidth + 25, height());
  ListItems->clear();
  rows_.clear();
  // A dummy row gives sizeHintForRow something to measure. Disabling the list marks it as not real
  // data, and AddRow removes it when the first record arrives.
  ListItems->addItem(QStringLiteral("A"));
  ListItems->setEnabled(false);
  // Lets the pending resize and layout take effect before the viewport height is read below; user
  // input stays queued meanwhile.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  const int item_height = std::max(1, ListItems->sizeHintForRow(0));
  // A positive PageSize wins; otherwise the page is the number of rows that fit, rounded to the
  // nearest. A 615 pixel viewport with 20 pixel rows gives 30.75, so 31.
  Cursor.ItemT = PageSize > 0 ? PageSize
                              : std::max(1, static_cast<int>(std::nearbyint(double(ListItems->viewport()->height()) /
                                                                            item_height)));
  Cursor.ItemA = 0;
  TimerSQL->start();
}

// Records come in through AddRow while EjecutarQuery runs, so a list still disabled afterwards
// means nothing was found: the user is told and the window closes.
void TKelvoDisplayHistoricoForm::TimerSQLTimer() {
  TimerSQL->stop();
  Cursor.EjecutarQuery(Cursor.ActivePath, Cursor.PrefixFile, Cursor.Queries, Cursor.RFilterDesde, Cursor.LocalDateIni,
                       Cursor.RFilterHasta, Cursor.LocalDateFin, true);
  UpdateStatus();
  if (!ListItems->isEnabled()) {
    UsersMessage(9);
    close();
    return;
  }
  ListItems->setFocus();
  if (ListItems->currentRow() < 0) ListItems->setCurrentRow(0);
}

// The first record clears the placeholder and enables the list. The stored row is added and filled
// before its item, so a paint of the new item finds its data.
void TKelvoDisplayHistoricoForm::AddRow(nuxtor::TNUXTORQuery& query, const std::string& prefix) {
  if (!ListItems->isEnabled()) {
    ListItems->clear();
    ListItems->setEnabled(true);
  }
  rows_.emplace_back();
  TQueryRecordSource record(query);
  Rows.ConstructNodoOperaciones(prefix, record, rows_.back());
  ListItems->addItem(QString::fromStdString(query.FieldByName("FDI_AUTOINCREMENT")->AsString()));
}

// Selects the last row after the fetch: with 30 rows loaded and 30 more added, the current index
// becomes 59. If nothing was added, the selection stays on the old last row.
void TKelvoDisplayHistoricoForm::NextPage() {
  Cursor.PrintRenglon();
  if (ListItems->isEnabled()) ListItems->setCurrentRow(ListItems->count() - 1);
}

void TKelvoDisplayHistoricoForm::BotonClick(int tag) {
  const bool enabled = B_Salir->parentWidget()->isEnabled();
  for (QPushButton* b : {B_Anterior, B_Siguiente, B_Imprimir, B_Salir}) b->setEnabled(false);
  // The destructor enables the buttons and returns focus to the list however the function is left.
  // Until then they are disabled, so a second click cannot start another action during a fetch or
  // a print.
  struct TEnableAgain {
    TKelvoDisplayHistoricoForm& form;
    ~TEnableAgain() {
      for (QPushButton* b : {form.B_Anterior, form.B_Siguiente, form.B_Imprimir, form.B_Salir}) b->setEnabled(true);
      form.ListItems->setFocus();
    }
  } again{*this};
  (void)enabled;
  const int count = RowCount();
  const int item_height = std::max(1, ListItems->sizeHintForRow(0));
  // Whole rows that fit, rounded down, unlike the page size worked out in showEvent; at least 1,
  // so a step always moves.
  const int screen_rows = std::max(1, ListItems->viewport()->height() / item_height);
  const int current = ListItems->currentRow();
  switch (tag) {
    case 0:
      if (count > 0) ListItems->setCurrentRow(std::max(0, current - screen_rows));
      break;
    case 1:
      // More records are fetched just from the last row. With 30 rows, a screen of 20 and current
      // 15, the first press stops at 29 and the next one loads a page.
      if (count > 0 && current == count - 1) {
        NextPage();
      } else if (count > 0) {
        ListItems->setCurrentRow(std::min(count - 1, current + screen_rows));
      }
      break;
    case 2:
      if (PrintHandler()) {
        PrintHandler()(*this);
      } else {
        OpcionEnConstruccion(kInquirySubsystem);
      }
      break;
    case 3: close(); break;
    default: break;
  }
  UpdateStatus();
}

// Shows position and count, such as "3/30" for index 2, or the count alone when no row is current.
void TKelvoDisplayHistoricoForm::UpdateStatus() {
  const int n = RowCount();
  const int current = ListItems->isEnabled() ? ListItems->currentRow() : -1;
  LabelStatus->setText(current >= 0 ? QString("%1/%2").arg(current + 1).arg(n) : QString::number(n));
}

// Toggles the date column between its two titles and passes the flag to Rows. Cell texts are
// produced at paint time, so a repaint is enough and no query is run.
void TKelvoDisplayHistoricoForm::HeaderClick(int section) {
  if (section != IndexLibro || IndexLibro < 0) return;
  ActiveLibro = !ActiveLibro;
  Rows.ActiveLibro = ActiveLibro;
  TitulosHeader->model()->setHeaderData(section, Qt::Horizontal,
                                        ActiveLibro ? QStringLiteral("F.Libro") : QStringLiteral("Fecha"));
  ListItems->viewport()->update();
}

// Page Down is taken over just on the last row, where it loads more; elsewhere the list pages by
// itself. Left and Right scroll ScrollBox by 10 pixels, or to the end with Ctrl, and the scroll
// bar clamps the value.
bool TKelvoDisplayHistoricoForm::ListKey(QKeyEvent* key) {
  {
    QScrollBar* bar = ScrollBox->horizontalScrollBar();
    switch (key->key()) {
      case Qt::Key_PageDown:
        if (RowCount() > 0 && ListItems->currentRow() == RowCount() - 1) {
          NextPage();
          UpdateStatus();
          return true;
        }
        break;
      case Qt::Key_Left:
        bar->setValue((key->modifiers() & Qt::ControlModifier) ? bar->minimum() : bar->value() - 10);
        return true;
      case Qt::Key_Right:
        bar->setValue((key->modifiers() & Qt::ControlModifier) ? bar->maximum() : bar->value() + 10);
        return true;
      default: break;
    }
  }
  return false;
}

void TKelvoDisplayHistoricoForm::keyPressEvent(QKeyEvent* event) {
  // The base class goes first so that the label reflects any row change the key caused.
  TEForm::keyPressEvent(event);
  UpdateStatus();
}

void TKelvoDisplayHistoricoForm::closeEvent(QCloseEvent* event) {
  TEForm::closeEvent(event);
  // A refused close keeps the cursor open, so the window can go on fetching pages.
  if (event->isAccepted()) Cursor.Close();
}

void TKelvoDisplayHistoricoForm::PaintRow(QPainter& painter, const QRect& rect, int row, bool selected) {
  const QPalette& palette = ListItems->palette();
  painter.fillRect(rect, selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base));
  painter.setPen(selected ? palette.color(QPalette::HighlightedText) : QColor(Qt::black));
  // The grid lines at every column's right edge, down to the list's bottom.
  int right = 0;
  const int bottom = ListItems->viewport()->height();
  for (int i = 0; i < TitulosHeader->count(); ++i) {
    right += TitulosHeader->sectionSize(i);
    // Each row's background fill wipes the lines drawn from the row above, so they are drawn again
    // here. Widths 80 and 120 put them at x 79 and 199.
    painter.drawLine(right - 1, rect.top(), right - 1, bottom);
  }
  // The placeholder gets its background and grid lines but no text.
  if (!ListItems->isEnabled() || row < 0 || row >= static_cast<int>(rows_.size())) return;
  // GetFieldToPrint works on the row set here. The pointer is cleared at the end because rows_ may
  // move its elements when it grows.
  Rows.NodoDisplay = &rows_[static_cast<size_t>(row)];
  int left = 0;
  for (int i = 0; i < static_cast<int>(columns_.size()) && i < TitulosHeader->count(); ++i) {
    const int width = TitulosHeader->sectionSize(i);
    // Keeps text off the grid lines. With widths 80 and 120, the first cell spans 2 to 79 and the
    // second 82 to 198, or 183 if it is the last, which gives up 15 more pixels.
    int start = i == 0 ? 2 : left + 2;
    int end = left + width - (i == 0 ? 1 : 2);
    if (i == static_cast<int>(columns_.size()) - 1 && i > 0) end -= 15;
    bool numeric = false;
    const QString text = QString::fromStdString(Rows.GetFieldToPrint(columns_[static_cast<size_t>(i)].Id, numeric));
    const QRect cell(start, rect.top(), std::max(0, end - start), rect.height());
    // Saving and restoring keeps one cell's clip from cutting off the next.
    painter.save();
    painter.setClipRect(cell);
    if (numeric) {
      painter.drawText(cell.adjusted(0, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, text);
    } else {
      painter.drawText(cell.adjusted(i == 0 ? 1 : 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    painter.restore();
    left += width;
  }
  Rows.NodoDisplay = nullptr;
}
