/*
 * Runs a modal window for browsing a table and choosing one record. The table, columns and cached
 * cell text live in rows_, which a small list model and a delegate put on screen. InitForm has to
 * come first, because it hands the table and field settings to rows_ and lays out the header;
 * LoadRegister then fills the rows, and the first show adds buttons and the index menu. Keys and
 * the scroll bar load another stretch of rows and repaint. Choosing a row stores its key in
 * RecFile and ends the dialog, and closing gives the table back without its range.
 */
#include "core/browser/info_form.h"

#include "core/widgets/tool_windows.h"
#include "core/tools/calculator_form.h"
#include "core/tools/calendario_form.h"
#include "core/tools/info_system_form.h"
#include "core/tools/asociar_teclas_form.h"
#include "core/tools/taxpayer_lookup_form.h"

#include <algorithm>
#include <cmath>

#include <QAbstractListModel>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/company_folder.h"
#include "core/data/sistema_files.h"
#include "core/kelvo_library.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/active_meses_form.h"
#include "core/shell/app_exception.h"
#include "core/shell/record_chooser.h"
#include "core/shell/shell_services.h"
#include "core/system_messages.h"
#include "core/text_codec.h"
#include "core/widgets/interrupt_probe.h"
#include "core/widgets/tcolor.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_query.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/engine_error.h"
#include "core/qt_text.h"

namespace {

constexpr int kItemHeight = 13;
constexpr int kHeaderHeight = 20;
// At 13 pixels a row, 16 rows take 208, so the designed height below comes to 44 + 28 + 20 + 208 +
// 24 = 324 pixels.
constexpr int kVisibleRowsDesigned = 16;
// The designed window: tool bar, search band, header, 16 rows, status bar.
constexpr int kDesignedHeight = 44 + 28 + 20 + kVisibleRowsDesigned * kItemHeight + 24;

// Without its first "&".
QString SinAmpersandText(QString text) {
  // Just one "&" goes, so "A && B" becomes "A & B"; a text without one comes back unchanged.
  const int at = text.indexOf('&');
  if (at >= 0) text.remove(at, 1);
  return text;
}

}  // namespace

// ---- The list's model: the markers of the visible rows ------------------------

class TBrowserListModel : public QAbstractListModel {
 public:
  explicit TBrowserListModel(TKelvoInfoForm& form) : QAbstractListModel(&form), form_(form) {}
  int rowCount(const QModelIndex& parent) const override {
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : static_cast<int>(form_.rows_.Items.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    // Indexes straight into Items, so a change in the number of items must be followed by Reset
    // before the view asks for a row again.
    return Q(form_.rows_.Items[static_cast<size_t>(index.row())]);
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }
  // The items changed wholesale (a new window of rows).
  void Reset() {
    // A model reset also drops the view's current row and selection. Code that wants a row current
    // has to set it after Repaint, as MoveLastRegistro does.
    beginResetModel();
    endResetModel();
  }

 private:
  TKelvoInfoForm& form_;
};

// Draws a row's cells at the columns' positions (ListItemsDrawItem).
class TBrowserDelegate : public QStyledItemDelegate {
 public:
  explicit TBrowserDelegate(TKelvoInfoForm& form) : QStyledItemDelegate(&form), form_(form) {}

  // The row height must stay the one BuildHeader multiplies by MaxItem, or the last rows would be
  // cut off or leave a gap.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {10, kItemHeight}; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const TBrowserRows& rows = form_.rows_;
    const QRect rect = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    if (selected) painter->fillRect(rect, TColorToQColor(Settings().ColorTitleMaster));
    painter->setPen(option.palette.color(QPalette::Mid));
    const int columns = rows.NCampos;
    // Starts at 1 because the first column has no line on its left. A column starting at 120 gets
    // its line at 116, four pixels before its text.
    for (int c = 1; c < columns; ++c) {
      const int x = rect.left() + rows.TabCampo[0][static_cast<size_t>(c)] - 4;
      painter->drawLine(x, rect.top(), x, rect.bottom());
    }
    const int row = index.row();
    // In SQL mode the table's record count does not limit the rows. Otherwise a row at or past
    // ActualRecordCount stays blank, apart from its column lines.
    const bool within = form_.ActiveSQLQuery == 1 || row < form_.ActualRecordCount;
    // The marker test skips rows without data, and the size test keeps a row with no cached cells
    // from being read out of bounds.
    if (within && rows.Items[static_cast<size_t>(row)] != kPlaceholderMarker &&
        row < static_cast<int>(rows.RecordArray[0].size())) {
      painter->setPen(selected ? QColor(Qt::white) : option.palette.color(QPalette::Text));
      const auto& cells = rows.RecordArray[0][static_cast<size_t>(row)];
      const int list_width = form_.ListItems->width();
      for (int c = 0; c < columns; ++c) {
        const int left = c == 0 ? rows.TabCampo[0][0] : rows.TabCampo[0][static_cast<size_t>(c)];
        // A cell ends four pixels before the next column, at the separator line. With columns at 0
        // and 80 the first cell runs from 0 to 76; the last column runs to the list's width less
        // 4.
        const int right = c + 1 < columns ? rows.TabCampo[0][static_cast<size_t>(c) + 1] - 4 : list_width - 4;
        // A column dragged down to four pixels or less has no room for text and is skipped.
        if (right <= left) continue;
        const QRect cell(rect.left() + left, rect.top(), right - left - (rows.RightAligned(c) ? 4 : 0), rect.height());
        painter->save();
        // Clipping keeps a long text out of the next column. The save and restore around it undo
        // the clip, which would otherwise cut off the following cells.
        painter->setClipRect(QRect(rect.left() + left, rect.top(), right - left, rect.height()));
        const QString text = Q(cells[static_cast<size_t>(c)]);
        if (rows.RightAligned(c)) {
          // Blanks at the end of the cell would push a right-aligned text away from the edge, so
          // they are trimmed here; left-aligned text is drawn as it is.
          painter->drawText(cell, Qt::AlignRight | Qt::AlignVCenter, text.trimmed());
        } else {
          painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        painter->restore();
      }
    }
    painter->restore();
  }

 private:
  TKelvoInfoForm& form_;
};

// ---- Header ------------------------------------------------------------------

TBrowserHeader::TBrowserHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(false);
  setStretchLastSection(false);
  // Dragging a title's edge stays possible; the sectionResized handler set in the constructor
  // carries the new width into rows_.
  setSectionResizeMode(QHeaderView::Interactive);
}

void TBrowserHeader::paintSection(QPainter* painter, const QRect& rect, int logical_index) const {
  painter->save();
  painter->fillRect(rect, TColorToQColor(Settings().ColorTitleMaster));
  painter->setPen(Qt::white);
  painter->drawLine(rect.topRight(), rect.bottomRight());
  const QString title = model() ? model()->headerData(logical_index, Qt::Horizontal).toString() : QString();
  // The indent follows the font: a font 16 pixels high gives 16 / 2 + 2 = 10.
  const int indent = fontMetrics().height() / 2 + 2;
  painter->drawText(rect.adjusted(indent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, SinAmpersandText(title));
  painter->restore();
}

// ---- The SQL session ---------------------------------------------------------

namespace {

TBrowserQuerySession& QuerySession() {
  // A local static is built on first use, so the session can be set or read during start-up in
  // whatever order. One session serves the whole process.
  static TBrowserQuerySession session;
  return session;
}

}  // namespace

void SetBrowserQuerySession(TBrowserQuerySession session) { QuerySession() = std::move(session); }

const TBrowserQuerySession& BrowserQuerySession() { return QuerySession(); }

void InstallBrowserQuerySession(TSistemaFiles& sistema) {
  // Both lambdas keep this pointer inside the process-wide session, so `sistema` must outlive the
  // last use of that session.
  TSistemaFiles* files = &sistema;
  TBrowserQuerySession session;
  session.Prepare = [files](nuxtor::TNUXTORQuery& query, nuxtor::TNUXTORTable&) {
    const TKelvoSettings& settings = Settings();
    // Without a server the query runs in the local session, which is switched on here and needs a
    // private folder. With one it joins the session and database that are already set up.
    if (!settings.DB_TIPOSERVIDOR) {
      // A relative setting names a folder of the company, not of the working folder.
      files->LocalQuerySession.SetPrivateDir(ResolvePath(CompanyFolder(settings.TMPPATH)));
      files->LocalQuerySession.SetActive(true);
      query.SetSessionName(files->LocalQuerySession.SessionName());
      query.SetDatabaseName(ResolvePath(settings.DATABASEPATH + settings.DATAPATH));
    } else {
      query.SetSessionName(files->qzSessionComponent.SessionName());
      query.SetDatabaseName(files->qzDataBaseI.DatabaseName());
    }
  };
  session.Release = [files] {
    // The setting is read again here, so it has to keep its value between Prepare and Release for
    // the two to match. The server session is left as it is.
    if (!Settings().DB_TIPOSERVIDOR) files->LocalQuerySession.SetActive(false);
  };
  QuerySession() = std::move(session);
}

void RegisterInquiryWindows() {
  ToolWindows().Calculator = [](TEForm& owner) {
    // Only a control of the calling window takes "&Pasar" (Ctrl+T names it;
    // the command menu leaves none).
    if (!SourceControl.isNull() && SourceControl->window() != owner.window()) SourceControl = nullptr;
    KelvoCalculator(&owner).exec();
  };
  ToolWindows().Calendar = [](TEForm& owner) { KelvoCalendario(&owner).exec(); };
  ToolWindows().SystemInformation = [](TEForm& owner) { KelvoInfoSystemForm(&owner).exec(); };
  ToolWindows().KeyAssignment = [](TEForm& owner) { AsociarTeclas(owner); };
  ToolWindows().TaxpayerLookup = [](TEForm& owner, const QString& text, bool allow_pasar) {
    return ConsultarRif(&owner, text, allow_pasar);
  };
  // The answer is the chosen row's key. InitForm empties RecFile at the start and
  // ListItemsDblClick fills it, and a table that yields no columns answers the empty string
  // without showing the window.
  SetRecordChooser([](QWidget* owner, const TRecordChoice& choice) {
    TKelvoInfoForm browser(owner);
    browser.SourceName = choice.SourceName;
    browser.TableSource = choice.Table;
    browser.SourceFieldOrigen = choice.KeyField;
    browser.ActiveMinWidth = choice.MinWidth;
    // The browser passes itself as the window to measure, so its own font and width decide the
    // columns.
    if (!browser.InitForm(&browser)) return std::string();
    browser.LoadRegister(true);
    browser.exec();
    return browser.RecFile;
  });
}

// ---- Creation ------------------------------------------------------------------

TKelvoInfoForm::TKelvoInfoForm(QWidget* parent) : TEForm(parent), rows_(*this), search_(rows_) {
  setObjectName("KelvoInfoForm");
  setWindowTitle("INFORMACION");
  FNoAllowKey = true;

  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  ToolBar1->setFixedHeight(44);

  auto* band = new QWidget(this);
  band->setObjectName("CoolBar1");
  auto* band_layout = new QHBoxLayout(band);
  band_layout->setContentsMargins(4, 0, 4, 0);
  SearchBand = new QLabel("Busqueda :", band);
  SearchBand->setObjectName("SearchBand");
  TextSearch = new QComboBox(band);
  TextSearch->setObjectName("TextSearch");
  TextSearch->setEditable(true);
  // Searched texts are not added to the drop-down list by the combo box itself.
  TextSearch->setInsertPolicy(QComboBox::NoInsert);
  TextSearch->setMinimumWidth(200);
  band_layout->addWidget(SearchBand);
  band_layout->addWidget(TextSearch, 1);

  ScrollBoxTitle = new QScrollArea(this);
  ScrollBoxTitle->setObjectName("ScrollBoxTitle");
  // Vertical movement belongs to ScrollV, which moves through the table's records; this area
  // scrolls sideways and nothing else.
  ScrollBoxTitle->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBoxTitle->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ScrollBoxTitle->setFrameShape(QFrame::NoFrame);
  // Titles and list share one inner widget, so a single horizontal scroll moves both and the
  // titles stay above their columns.
  auto* inner = new QWidget;
  Titulos = new TBrowserHeader(inner);
  Titulos->setObjectName("Titulos");
  Titulos->setModel(new QStandardItemModel(0, 0, Titulos));
  ListItems = new QListView(inner);
  ListItems->setObjectName("ListItems");
  // Lets the view measure one row for all, which holds because the delegate's sizeHint is
  // constant.
  ListItems->setUniformItemSizes(true);
  ListItems->setSelectionMode(QAbstractItemView::SingleSelection);
  ListItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListItems->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ListItems->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ListItems->setFrameShape(QFrame::NoFrame);
  model_ = new TBrowserListModel(*this);
  ListItems->setModel(model_);
  ListItems->setItemDelegate(new TBrowserDelegate(*this));
  ScrollBoxTitle->setWidget(inner);
  // Until the first load lays them out, the list already starts under the
  // titles: never one on top of the other.
  Titulos->setGeometry(0, 0, 1, kHeaderHeight);
  ListItems->setGeometry(0, kHeaderHeight, 1, kItemHeight + 2);

  ScrollV = new QScrollBar(Qt::Vertical, this);
  ScrollV->setObjectName("ScrollV");
  // Without tracking, dragging the slider changes the value when it is let go, so the rows are
  // read once and not at each position passed.
  ScrollV->setTracking(false);
  ScrollV->setVisible(false);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  StatusPanel0 = new QLabel("Indique código a buscar", StatusBar1);
  StatusPanel0->setFixedWidth(350);
  StatusPanel1 = new QLabel("Registros :", StatusBar1);
  StatusPanel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  StatusPanel1->setAutoFillBackground(true);
  StatusBar1->addWidget(StatusPanel0);
  StatusBar1->addWidget(StatusPanel1, 1);

  // Belongs to no layout: it floats over the list, and DisplayPanel places it.
  PanelHint = new QLabel(ScrollBoxTitle);
  PanelHint->setObjectName("PanelHint");
  PanelHint->setAutoFillBackground(true);
  PanelHint->setBackgroundRole(QPalette::ToolTipBase);
  PanelHint->hide();
  PanelProgress = new QFrame(this);
  PanelProgress->setObjectName("PanelProgress");
  PanelProgress->setFrameShape(QFrame::Panel);
  PanelProgress->setAutoFillBackground(true);
  auto* progress_layout = new QVBoxLayout(PanelProgress);
  LabelUpdate = new QLabel(PanelProgress);
  LabelUpdate->setObjectName("LabelUpdate");
  ProgressBar1 = new QProgressBar(PanelProgress);
  ProgressBar1->setObjectName("ProgressBar1");
  progress_layout->addWidget(LabelUpdate);
  progress_layout->addWidget(ProgressBar1);
  PanelProgress->resize(300, 60);
  PanelProgress->hide();

  MenuButtom = new QMenu(this);
  MenuButtom->setObjectName("MenuButtom");
  ToolMenu = new QMenu(this);
  ToolMenu->setObjectName("ToolMenu");
  TimerPanel = new QTimer(this);
  TimerPanel->setObjectName("TimerPanel");
  // One shot, a second after the last start; ScrollVAction starts it again with each step, so the
  // panel waits for a pause.
  TimerPanel->setInterval(1000);
  TimerPanel->setSingleShot(true);
  qzQuery = std::make_unique<nuxtor::TNUXTORQuery>();
  qzQuery->SetSessionName("qzQuerySession");

  auto* middle = new QHBoxLayout;
  middle->setSpacing(0);
  middle->addWidget(ScrollBoxTitle, 1);
  middle->addWidget(ScrollV);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ToolBar1);
  layout->addWidget(band);
  layout->addLayout(middle, 1);
  layout->addWidget(StatusBar1);

  // Creation: as many rows as 85% of the screen holds, 90% of its width.
  const QSize screen = ScreenSize();
  // On a screen 1080 pixels high this gives 918. Then (918 - 324) / 13 leaves 45 extra rows, so
  // MaxItem becomes 61.
  const int height = static_cast<int>(std::lround(screen.height() * 0.85));
  const int extra = std::max(0, (height - kDesignedHeight) / kItemHeight);
  rows_.MaxItem = kVisibleRowsDesigned + extra;
  // The title box holds the header, every row and the columns' scroll bar:
  // the designed height guessed the bands' heights, and the last rows of
  // the window fell under that bar, out of sight.
  ScrollBoxTitle->setMinimumHeight(kHeaderHeight + rows_.MaxItem * kItemHeight + 2 +
                                   ScrollBoxTitle->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  // The layout's own minimum wins when the bands need more than the designed height, since the
  // fixed height would otherwise squeeze them.
  const int window_height = std::max(kDesignedHeight + extra * kItemHeight, layout->totalMinimumSize().height());
  setFixedHeight(window_height);
  resize(static_cast<int>(std::lround(screen.width() * 0.9)), window_height);
  // Must follow the assignment of MaxItem: 61 rows give a buffer of 66.
  rows_.MaxRecordBuffer = rows_.MaxItem + 5;
  // The order matters: FirstIndex has to take the old value before ActiveIndex drops to 0, because
  // FormShow compares the two to decide whether to select the earlier index again.
  FirstIndex = ActiveIndex;
  ActiveIndex = 0;
  probe_ = std::make_unique<TInterruptProbe>(this, ListItems);
  // Lets rows_ switch the list's updates back on without knowing the window's widgets.
  rows_.OnUnlock = [this] { DisabledLocked(); };
  LoadImageListFromResource();

  connect(ScrollV, &QScrollBar::valueChanged, this, [this](int value) { ScrollVValue(value); });
  connect(ScrollV, &QScrollBar::actionTriggered, this, [this](int action) { ScrollVAction(action); });
  // Letting go of the slider hides the hint and also stops a pending timer, which would otherwise
  // bring the hint up afterwards.
  connect(ScrollV, &QScrollBar::sliderReleased, this, [this] {
    DisplayPanel(false);
    TimerPanel->stop();
  });
  connect(TimerPanel, &QTimer::timeout, this, [this] { DisplayPanel(true); });
  connect(ListItems, &QListView::doubleClicked, this, [this] { ListItemsDblClick(); });
  connect(TextSearch, &QComboBox::textActivated, this, [this](const QString& text) { SearchText(text); });
  connect(TextSearch, &QComboBox::editTextChanged, this, [this](const QString& text) {
    // Searching while typing needs the setting on. The other two tests keep text changes made
    // before the window shows, or while progress is displayed, from starting a search.
    if (Settings().ActiveFilterHelp && !PanelProgress->isVisible() && isVisible()) SearchText(text);
  });
  connect(Titulos, &QHeaderView::sectionResized, this, [this](int index, int, int width) {
    // The header can report a section that rows_ does not have; such an index is ignored and not
    // used to reach into Sections.
    if (index < 0 || index >= static_cast<int>(rows_.Sections.size())) return;
    rows_.Sections[static_cast<size_t>(index)].Width = width;
    double left = 0;
    for (size_t c = 0; c < rows_.Sections.size(); ++c) {
      left += rows_.Sections[c].Width;
      // Column starts are the running sum of the widths: widths 80 and 120 put the second column
      // at 80 and the end of the last at 200. TabCampo therefore needs one entry more than
      // Sections.
      rows_.TabCampo[0][c + 1] = static_cast<int>(left);
    }
    rows_.RealWidth = left;
    BuildHeader();
  });
  // The line edit inside the combo box receives the typed keys, so it is watched along with the
  // combo box.
  for (QWidget* watched : {static_cast<QWidget*>(ListItems), static_cast<QWidget*>(TextSearch),
                           static_cast<QWidget*>(TextSearch->lineEdit())})
    watched->installEventFilter(this);
}

TKelvoInfoForm::~TKelvoInfoForm() {
  // The children outlive this part of the window: none may call back.
  for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
  // done() may not have run, for instance when InitForm failed and the dialog was never executed;
  // the table still has to be released then.
  if (!closing_done_) FormClose();
}

void TKelvoInfoForm::LoadImageListFromResource() {}

// ---- Set-up --------------------------------------------------------------------

bool TKelvoInfoForm::InitForm(QWidget* window) {
  // The table is a precondition, checked before rows_ or the widgets are touched.
  if (TableSource == nullptr) throw DebugMessages("TKelvoInfoForm : TableSource");
  RecFile.clear();
  // The form's settings pass to rows_ at this point, so a caller has to set them before calling
  // InitForm.
  rows_.TableSource = TableSource;
  rows_.TablePersistent = TablePersistent;
  rows_.AllowField = AllowField;
  rows_.SourceFieldOrigen = SourceFieldOrigen;
  rows_.ActiveMascara = ActiveMascara;
  rows_.ActiveMinWidth = ActiveMinWidth;
  const QFontMetrics metrics(window->font());
  // The metrics are captured by value because rows_ keeps this function after InitForm returns.
  // The text is taken as UTF-8.
  rows_.Measure.TextWidth = [metrics](std::string_view text) {
    return metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
  };
  // Qt answers -1 for a font whose size was set in pixels; the floor of 1 keeps a negative size
  // out of the column widths.
  rows_.Measure.FontSize = std::max(1, window->font().pointSize());
  int window_width = window->width();
  const int client_width = window->contentsRect().width();
  // SetUp may change window_width, which it takes along with the client width. When it finds no
  // column to show, the user is told and the caller must not go on to load rows.
  if (!rows_.SetUp(client_width, window_width)) {
    MessageDlg(std::string(kNoFieldsMessage), mtWarning, mbOK);
    return false;
  }
  // The window is resized just when SetUp asked for another width, and then to no less than 400
  // pixels: a request for 350 gives 400.
  if (window_width != window->width()) window->resize(std::max(window_width, 400), window->height());
  BuildHeader();
  ReviewScroll();
  ListItems->clearSelection();
  LoadIndices();
  UpdateStatusTotal(rows_.RecordCount());
  return true;
}

void TKelvoInfoForm::BuildHeader() {
  auto* model = static_cast<QStandardItemModel*>(Titulos->model());
  const int count = static_cast<int>(rows_.Sections.size());
  // resizeSection would emit sectionResized, whose handler calls this method again. The block
  // covers the header's own signals; the model still tells the header about its new columns.
  const QSignalBlocker block(Titulos);
  model->setColumnCount(count);
  for (int c = 0; c < count; ++c) {
    const TColumnSection& section = rows_.Sections[static_cast<size_t>(c)];
    model->setHeaderData(c, Qt::Horizontal, Q(section.Title));
    Titulos->resizeSection(c, section.Width);
  }
  Titulos->setMinimumSectionSize(ActiveMinWidth);
  // At least one pixel, so the widgets keep a valid size when there are no columns.
  const int width = std::max(static_cast<int>(std::lround(rows_.RealWidth)), 1);
  const int header_height = kHeaderHeight;
  Titulos->setGeometry(0, 0, width, header_height);
  // 61 rows give 61 * 13 + 2 = 795 pixels. The two spare pixels also count in RefrescarDisplay's
  // test.
  ListItems->setGeometry(0, header_height, width, rows_.MaxItem * kItemHeight + 2);
  ScrollBoxTitle->widget()->resize(width, header_height + rows_.MaxItem * kItemHeight + 2);
  ScrollBoxTitle->horizontalScrollBar()->setValue(0);
  ListItems->viewport()->update();
}

void TKelvoInfoForm::ReviewScroll() {
  const int count = rows_.RecordCount();
  // The bar's value is the number of records above the window. With 100 records and 61 rows it
  // runs from 0 to 39, and 39 shows records 40 to 100.
  const bool show = count > rows_.MaxItem;
  ScrollV->setVisible(show);
  if (!show) return;
  // Set before setRange, because a smaller range can already change the value and would make
  // ScrollVValue read rows.
  moving_scroll_ = true;
  ScrollV->setRange(0, count - rows_.MaxItem);
  ScrollV->setPageStep(rows_.MaxItem);
  ScrollV->setValue(0);
  moving_scroll_ = false;
}

void TKelvoInfoForm::UpdateStatusTotal(int count) {
  // This count also bounds the rows the delegate paints and the rows the arrow keys reach, so it
  // has to follow each change in the records browsed.
  ActualRecordCount = count;
  StatusPanel1->setText(QStringLiteral("Total registros : %1").arg(count));
}

// ---- Rows ----------------------------------------------------------------------

void TKelvoInfoForm::Repaint() {
  model_->Reset();
  // The list accepts clicks and focus only while rows_ says so, which is why MoveLastRegistro
  // checks the same flag before focusing it.
  ListItems->setEnabled(rows_.ListEnabled);
  ListItems->viewport()->update();
}

void TKelvoInfoForm::LoadRegister(bool append_rows) {
  // The total is renewed before the repaint, since the delegate would judge the new rows by the
  // old count.
  UpdateStatusTotal(rows_.RecordCount());
  rows_.LoadRegister(append_rows);
  Repaint();
}

void TKelvoInfoForm::ReadRecord(bool append_rows, int start) {
  rows_.ReadRecord(append_rows, start);
  Repaint();
}

void TKelvoInfoForm::InicializarGrid() {
  UpdateStatusTotal(rows_.RecordCount());
  // Empties the grid and leaves it disabled; no rows are read here, so a load has to follow before
  // a row can be chosen.
  CleanGridDatos(true, false);
}

void TKelvoInfoForm::CleanGridDatos(bool clear, bool enabled) {
  rows_.CleanGridDatos(clear, enabled);
  Repaint();
}

void TKelvoInfoForm::DisabledLocked() {
  // Does nothing unless a lock is held, so calling it twice is harmless.
  if (!LockedHasMade) return;
  ListItems->setUpdatesEnabled(true);
  LockedHasMade = false;
}

bool TKelvoInfoForm::ProcesoInterrumpido() { return probe_->Interrupted(); }

// A hidden bar means that all records fit, so the first one shown is record 0. The bar also counts
// as hidden while the window itself is not on screen.
int TKelvoInfoForm::FirstShown() const { return ScrollV->isVisible() ? ScrollV->value() : 0; }

void TKelvoInfoForm::ScrollTo(int first) {
  // Zero and negative positions both load from the start, so ControlNormal can pass the unclamped
  // result of a page up.
  if (first <= 0) {
    rows_.LoadRegister(false);
  } else {
    rows_.ShowFrom(first);
  }
  Repaint();
}

void TKelvoInfoForm::SetScrollSilently(int value) {
  // The flag makes ScrollVValue ignore the change, so the caller decides when the rows are read
  // and they are not read twice.
  moving_scroll_ = true;
  ScrollV->setValue(value);
  moving_scroll_ = false;
}

void TKelvoInfoForm::ScrollVValue(int value) {
  if (moving_scroll_) return;
  ScrollTo(value);
}

void TKelvoInfoForm::ScrollVAction(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepAdd:
    case QAbstractSlider::SliderPageStepSub:
      // Steps and pages start the wait for the hint; dragging does not. While the hint is showing,
      // the timer is left alone.
      if (!PanelHint->isVisible()) TimerPanel->start();
      break;
    default:
      break;
  }
}

void TKelvoInfoForm::MoveLastRegistro() {
  rows_.MoveLastRegistro();
  // Has to come before the current row is set below, because the model reset inside it would clear
  // that row.
  Repaint();
  if (ScrollV->isVisible()) {
    moving_scroll_ = true;
    ScrollV->setValue(ScrollV->maximum());
    moving_scroll_ = false;
  }
  // The last filled row of the window: 20 records in 61 rows give 19, and no records give -1,
  // which selects nothing.
  const int last = std::min(rows_.MaxItem, rows_.RecordCount()) - 1;
  if (rows_.ListEnabled && last >= 0) {
    ListItems->setCurrentIndex(model_->index(last));
    ListItems->setFocus();
  }
}

void TKelvoInfoForm::DisplayPanel(bool show) {
  if (!show) {
    PanelHint->hide();
    return;
  }
  // A hint already on screen keeps its text until it is hidden. Without columns there is nothing
  // to write.
  if (PanelHint->isVisible() || rows_.Sections.empty()) return;
  const QFontMetrics metrics(PanelHint->font());
  const int width = ScrollBoxTitle->width() - 20;
  QString text;
  // Joins title and value of the first row in the cache, column by column, leaving out the last
  // column.
  for (size_t c = 0; c + 1 < rows_.Sections.size(); ++c) {
    const QString piece = " " + SinAmpersandText(Q(rows_.Sections[c].Title)) + ": " +
                          Q(TrimI(rows_.RecordArray[0][0][c], false, '\0')) + " ";
    // Stops before the first piece that would not fit, so no value is shown cut in half.
    if (metrics.horizontalAdvance(text + piece) >= width) break;
    text += piece;
  }
  PanelHint->setText(text);
  const int height = metrics.height() + 10;
  // The width was taken as the box less 20, so starting at 10 leaves ten pixels on both sides.
  PanelHint->setGeometry(10, (ScrollBoxTitle->height() - height) / 2, width, height);
  PanelHint->show();
  PanelHint->raise();
  TimerPanel->stop();
}

void TKelvoInfoForm::RefrescarDisplay() {
  // Goes on just when the records do not fill the list. At 795 pixels, 61 records take 793 and are
  // reloaded, while 62 take 806 and are left as they are.
  if (kItemHeight * ActualRecordCount >= ListItems->height()) return;
  // Emptying the text would start a search of its own through editTextChanged; blocked, the call
  // below is the single reload.
  const QSignalBlocker block(TextSearch);
  TextSearch->setEditText(QString());
  BusquedaButton1Click(nullptr);
}

// ---- Closed periods --------------------------------------------------------------

void TKelvoInfoForm::ActivarHistorico(QObject*) {
  if (!VerifySimulacion()) return;
  TKelvoActiveMesesForm chooser(this);
  if (!chooser.ActivePeriodos()) {
    UsersMessage(9);
    return;
  }
  chooser.NoLoadPath = true;
  chooser.exec();
  TKelvoSettings& settings = Settings();
  // DocumentTables(false) has to run under the old path and prefix and DocumentTables(true) under
  // the new ones, so the settings change between the two calls. An unset DocumentTables leaves
  // just the settings changed.
  auto switch_tables = [&](const std::string& path, const std::string& prefix) {
    if (DocumentTables) DocumentTables(false);
    settings.HISTORIADATAPATH = path;
    settings.PREFIXHISTORICO = prefix;
    if (DocumentTables) DocumentTables(true);
  };
  // Three outcomes: a chosen path switches to that period; no path while a history prefix is set
  // returns to DATAPATH; no path and no prefix leaves the tables and the search text untouched.
  if (!chooser.PathReturn.empty()) {
    InfoPeriodos = chooser.SourcePeriodo;
    switch_tables(chooser.PathReturn, std::string(kPrefixHistorico));
    ActiveProcesadas();
  } else if (!settings.PREFIXHISTORICO.empty()) {
    DeActiveProcesadas();
    InfoPeriodos.clear();
    switch_tables(settings.DATAPATH, "");
  } else {
    return;
  }
  {
    // The old search text belongs to the tables just left. It is cleared with signals blocked so
    // that the reload below happens once.
    const QSignalBlocker block(TextSearch);
    TextSearch->setEditText(QString());
  }
  BusquedaButton1Click(nullptr);
}

// ---- Keys ----------------------------------------------------------------------

bool TKelvoInfoForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return TEForm::FormEventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  // Enter on the list chooses the current row. It is consumed even with no current row, so the
  // base never sees it.
  if (enter && watched == ListItems) {
    if (ListItems->currentIndex().isValid()) ListItemsDblClick();
    return true;
  }
  if (enter && (watched == TextSearch || watched == TextSearch->lineEdit())) {
    SearchText(TextSearch->currentText());
    // Consuming the key keeps the combo box from reacting to Enter as well, which could search the
    // same text again through textActivated.
    return true;
  }
  if (watched == ListItems || watched == TextSearch || watched == TextSearch->lineEdit()) {
    // Esc closes (FormKeyPress); the base leaves keys to a window that moves
    // with the arrows itself.
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
      CloseWindow();
      return true;
    }
    // Movement keys act on the list even while the search box has the focus, so Home, End, Left
    // and Right do not move the text caret.
    if (FormKeyDown(key->key())) return true;
  }
  return TEForm::FormEventFilter(watched, event);
}

bool TKelvoInfoForm::FormKeyDown(int key) {
  switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
      break;
    default:
      return false;
  }
  RunHandler([&] {
    // In SQL mode the keys move the current row among the rows the model already holds; otherwise
    // they move a window of rows over the table.
    if (ActiveSQLQuery == 1) {
      ControlSql(key);
    } else {
      ControlNormal(key);
    }
  });
  // The focus goes to the list after a movement key, unless the list is disabled.
  if (ListItems->isEnabled()) SetFocusHInt(ListItems);
  return true;
}

void TKelvoInfoForm::ControlNormal(int key) {
  const bool bar = ScrollV->isVisible();
  const int position = ScrollV->value();
  auto set_bar = [&](int value) { SetScrollSilently(value); };
  QScrollBar* horizontal = ScrollBoxTitle->horizontalScrollBar();
  switch (key) {
    case Qt::Key_PageUp: {
      if (!bar || position <= 0) break;
      // From position 30 with 61 rows this is -31: the bar goes to 0 and ScrollTo takes the
      // negative value as a load from the start.
      const int next = position - rows_.MaxItem;
      set_bar(std::max(next, 0));
      ScrollTo(next);
      break;
    }
    case Qt::Key_PageDown: {
      if (!bar) break;
      // Capped at the last full window: with 100 records and 61 rows, a page down from 0 stops at
      // 39, not 61.
      const int next = std::min(position + rows_.MaxItem, ScrollV->maximum());
      set_bar(next);
      rows_.ShowFrom(next);
      Repaint();
      break;
    }
    case Qt::Key_End:
      MoveLastRegistro();
      break;
    case Qt::Key_Home:
      set_bar(0);
      ScrollTo(0);
      break;
    case Qt::Key_Left:
      horizontal->setValue(horizontal->value() - horizontal->singleStep());
      break;
    case Qt::Key_Right:
      horizontal->setValue(horizontal->value() + horizontal->singleStep());
      break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      if (!ListItems->isEnabled()) break;
      // Uses the smaller of window and total, so the arrows do not enter the blank rows under a
      // short result.
      const int last = std::min(rows_.MaxItem, ActualRecordCount) - 1;
      if (last < 0) break;
      int row = ListItems->currentIndex().isValid() ? ListItems->currentIndex().row() : -1;
      if (key == Qt::Key_Up) {
        // Up on the first row, or with none current, wraps to the last row shown, and Down past
        // the last wraps to the first. The window itself does not scroll.
        row = row <= 0 ? last : row - 1;
      } else {
        row = row >= last || row < 0 ? 0 : row + 1;
      }
      ListItems->setCurrentIndex(model_->index(row));
      break;
    }
    default:
      break;
  }
}

void TKelvoInfoForm::ControlSql(int key) {
  const int count = model_->rowCount(QModelIndex());
  if (count == 0) return;
  // With no current row the count starts at 0, so a first Down lands on row 1.
  int row = ListItems->currentIndex().isValid() ? ListItems->currentIndex().row() : 0;
  QScrollBar* horizontal = ScrollBoxTitle->horizontalScrollBar();
  switch (key) {
    case Qt::Key_PageUp: row = std::max(0, row - rows_.MaxItem); break;
    // Moves are clamped and do not wrap as in ControlNormal: with 100 rows and pages of 61, a page
    // down from row 50 gives min(99, 111) = 99.
    case Qt::Key_PageDown: row = std::min(count - 1, row + rows_.MaxItem); break;
    case Qt::Key_Home: row = 0; break;
    case Qt::Key_End: row = count - 1; break;
    case Qt::Key_Up: row = std::max(0, row - 1); break;
    case Qt::Key_Down: row = std::min(count - 1, row + 1); break;
    // Sideways scrolling returns at once, leaving the current row as it was.
    case Qt::Key_Left: horizontal->setValue(horizontal->value() - horizontal->singleStep()); return;
    case Qt::Key_Right: horizontal->setValue(horizontal->value() + horizontal->singleStep()); return;
    default: return;
  }
  ListItems->setCurrentIndex(model_->index(row));
  // The list can hold more rows than fit and its own scroll bars are off, so the view must be told
  // to bring the row into sight.
  ListItems->scrollTo(model_->index(row));
}

// ---- Choosing ------------------------------------------------------------------

void TKelvoInfoForm::ListItemsDblClick() {
  const QModelIndex current = ListItems->currentIndex();
  if (!current.isValid()) return;
  const size_t row = static_cast<size_t>(current.row());
  // RecordArray[1] holds the keys that go with the cells in RecordArray[0]. A row without a key or
  // with the placeholder marker cannot be chosen, and the window stays open.
  if (row >= rows_.RecordArray[1].size() || rows_.Items[row] == kPlaceholderMarker) return;
  RectText.clear();
  // Noted before done(), because FormClose sets the table's index name back.
  NameIndex = TableSource->IndexName();
  RecFile = rows_.RecordArray[1][row][0];
  const auto& cells = rows_.RecordArray[0][row];
  // SpecialRecFile goes in as a column number and comes out as that column's value: 2 with "145"
  // in column 2 becomes 145. Text that is no whole number leaves it unchanged, and 0 or less asks
  // for nothing.
  if (SpecialRecFile > 0 && SpecialRecFile < static_cast<int>(cells.size())) {
    const std::string text = TrimI(cells[static_cast<size_t>(SpecialRecFile)], false, '\0');
    bool ok = false;
    const int value = QString::fromStdString(text).toInt(&ok);
    if (ok) SpecialRecFile = value;
  }
  // Joins up to three leading cells, skipping empty ones: "A1", "" and "Caja" give "A1, Caja, "
  // with the closing comma kept.
  for (int c = 0; c < 3 && c < rows_.NCampos; ++c) {
    const std::string& cell = cells[static_cast<size_t>(c)];
    if (!cell.empty()) RectText += cell + ", ";
  }
  // Taken while the table is still positioned and open for browsing; done() runs FormClose.
  StringExit = GetSpecialString();
  done(mrOk);
}

// ---- Tool buttons --------------------------------------------------------------

void TKelvoInfoForm::CreateButtons(QWidget* window, QToolBar* tool_bar, bool lookup) {
  QAction* detalle_action = nullptr;
  auto add = [&](const QString& caption, const QString& hint, const char* name, QAction** placed = nullptr) {
    auto* button = new QToolButton(tool_bar);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setMinimumSize(65, 38);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // New buttons go in front of the existing ones, so the last one added stands leftmost and
    // Salir ends up to the right of Detalle and Búsqueda.
    QAction* first = tool_bar->actions().isEmpty() ? nullptr : tool_bar->actions().first();
    QAction* action = tool_bar->insertWidget(first, button);
    if (placed != nullptr) *placed = action;
    return button;
  };
  SalirButton = add("&Salir", "Salir", "SalirButton");
  connect(SalirButton, &QToolButton::clicked, this, [this, lookup] {
    // `lookup` is captured when the buttons are made, so the mode cannot change later for the same
    // button.
    RunHandler([&] { lookup ? SalirButtonClick() : SalirDetalleButtonClick(); });
  });
  LoadOthersButtons(window, tool_bar, lookup);
  if (AllowField != nullptr) {
    DetalleButton = add("&Detalle", "Detalle", "DetalleButton", &detalle_action);
    DetalleButton->setMenu(ToolMenu);
    DetalleButton->setPopupMode(QToolButton::MenuButtonPopup);
    DetalleButton->setEnabled(!lookup);
    // A button in a tool bar shows and hides through its action.
    detalle_action->setVisible(!ToolMenu->actions().isEmpty() && !NoDetail);
    connect(ToolMenu, &QMenu::triggered, this, [this, lookup](QAction* item) {
      RunHandler([&] { lookup ? ItemsButtonClick(item) : ItemsDetalleButtonClick(item); });
    });
  }
  // With a single index there is nothing to choose, so the index button is left out.
  if (lookup && !search_.OneIndex) {
    BusquedaButton = add("&Búsqueda", "Búsqueda", "BusquedaButton");
    BusquedaButton->setMenu(MenuButtom);
    BusquedaButton->setPopupMode(QToolButton::MenuButtonPopup);
    connect(BusquedaButton, &QToolButton::clicked, this,
            [this] { RunHandler([&] { ClickSeleccionarIndice(BusquedaButton); }); });
  }
  ButtonTools = BusquedaButton != nullptr ? 1 : 0;
}

QToolButton* TKelvoInfoForm::AddToolButton(QToolBar* tool_bar, const char* name, const QString& caption,
                                           const QString& hint, const QIcon& icon) {
  auto* button = new QToolButton(tool_bar);
  button->setObjectName(name);
  button->setText(caption);
  button->setToolTip(hint);
  button->setIcon(icon);
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setMinimumSize(65, 38);
  // Appends at the right end, unlike the buttons CreateButtons places in front.
  tool_bar->addWidget(button);
  return button;
}

// CreateButtons connects Salir to this when `lookup` is false; this version throws, as does the
// one for the detail menu below.
void TKelvoInfoForm::SalirDetalleButtonClick() { throw DebugMessages("TKelvoInfoForm : SalirDetalleButtonClick"); }

void TKelvoInfoForm::ItemsDetalleButtonClick(QObject*) {
  throw DebugMessages("TKelvoInfoForm : ItemsDetalleButtonClick");
}

// ---- Show and close ------------------------------------------------------------

void TKelvoInfoForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  RunHandler([this] { FormShow(); });
}

void TKelvoInfoForm::FormShow() {
  // Remembers whether the table arrived without a filter. FormClose removes the filter just in
  // that case, so one the caller had set survives the browser.
  CanUseFilter = TableSource != nullptr && !TableSource->Filtered();
  ActualRegistros = TableSource != nullptr ? TableSource->RecordCount() : 0;
  SetDOSEmulation(true);
  SetStandardKeyHandling(true);
  setWindowTitle(SourceName);
  if (_NoVisible) {
    TextSearch->hide();
    SearchBand->hide();
  }
  // What stands above runs at each show; the buttons, the menu and the index selection below are
  // made once.
  if (OldActive) return;
  OldActive = true;
  CreateButtons(this, ToolBar1, true);
  // The index chosen in the previous browser carries over.
  MenuButtom->clear();
  for (size_t i = 0; i < search_.Menu.size(); ++i) {
    QAction* entry = MenuButtom->addAction(Q(search_.Menu[i].Caption));
    // The position in search_.Menu is what SelectIndexClick expects, so the entries must keep that
    // order.
    entry->setData(static_cast<int>(i));
    connect(entry, &QAction::triggered, this, [this, i] { RunHandler([&] { SelectIndexClick(static_cast<int>(i)); }); });
  }
  // The earlier browser may have had more indexes than this table, so a position past the end of
  // the menu is ignored.
  if (FirstIndex != ActiveIndex && FirstIndex < search_.Menu.size()) SelectIndexClick(FirstIndex);
  TextSearch->setFocus();
  // Comes after the index is selected, since the order of the records decides which are last.
  if (GotoEnd) MoveLastRegistro();
  ActivarOtroIndice();
}

void TKelvoInfoForm::done(int result) {
  if (!closing_done_) {
    // Set before FormClose so that neither a second done() nor the destructor releases the table
    // again.
    closing_done_ = true;
    FormClose();
  }
  TEForm::done(result);
}

void TKelvoInfoForm::FormClose() {
  SqlFields.clear();
  // A table that is missing or already closed is left alone; the query below is released in either
  // case.
  if (TableSource != nullptr && TableSource->Active()) {
    if (CanUseFilter) {
      TableSource->SetFiltered(false);
      TableSource->SetFilter("");
      TableSource->SetOnFilterRecord(nullptr);
    }
    rows_.MarkRec.clear();
    // The range goes before the index name is reset, and the refresh in between lets the table
    // show its records without the range.
    TableSource->CancelRange();
    TableSource->Refresh();
    if (!TableSource->IndexName().empty()) TableSource->SetIndexName("");
  }
  // An open query is closed before it is unprepared; one that was never used passes both tests
  // untouched.
  if (qzQuery->Active()) qzQuery->Close();
  if (qzQuery->Prepared()) qzQuery->UnPrepare();
}
