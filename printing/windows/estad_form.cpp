/*
 * Shows a statistics model as a grid of periods by value kinds, one year per tab, and starts
 * projection, charting, printing and editing from it. The model holds the numbers and the tables
 * are only a view, so whatever changes the model must call PutValue afterwards. The constructor
 * builds the widgets without data; the opener then fills Model and the mode flags and calls
 * AfterCreate, which makes the columns and shows the first tab. A projection is a second window of
 * the same class working on its own copy of the model.
 */
#include "printing/windows/estad_form.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/widgets/tcolor.h"
#include "printing/windows/mod_est_form.h"
#include "printing/windows/preview_form.h"
#include "printing/windows/print_estadistics.h"
#include "printing/windows/select_grafico_form.h"
#include "printing/report/preview_seam.h"
#include "printing/report/printer_catalogue.h"
#include "printing/report/text_measurer.h"

namespace {

constexpr int kRows = TStatisticsModel::kPeriods;
constexpr int kRowHeight = 18;
constexpr int kColumnWidth = 120;
constexpr int kQuantityTag = 900;

// These rows set the twelve months apart from the rows below them, and row 16, the current period,
// from those above it. PutValue disables their cells and the arrow keys step over them.
bool EmptyRow(int row) { return row == 12 || row == 15; }

// A tool bar shows its buttons through their actions.
void ShowTool(QToolBar* bar, QToolButton* button, bool visible) {
  // The bar's layout governs its widgets through the actions addWidget made for them, so hiding
  // the button directly would not last. A button that is not on the bar matches no action and
  // nothing changes.
  for (QAction* action : bar->actions())
    if (bar->widgetForAction(action) == button) action->setVisible(visible);
}

}  // namespace

// No data is read here: the value table starts with no columns, and titles, widths and cells wait
// for AfterCreate.
TKelvoEstad::TKelvoEstad(QWidget* parent) : TEForm(parent) {
  setObjectName(QStringLiteral("KelvoEstad"));
  setWindowTitle(QStringLiteral("Estadísticas de ...."));
  _Color = palette().color(QPalette::Highlight);
  auto* layout = new QVBoxLayout(this);
  ToolBar = new QToolBar(this);
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto button = [this](const char* name, const char* caption) {
    auto* b = new QToolButton(ToolBar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromUtf8(caption));
    ToolBar->addWidget(b);
    return b;
  };
  B_Vista = button("B_Vista", "&Visualizar");
  PM1 = new QMenu(this);
  B_Vista->setMenu(PM1);
  B_Vista->setPopupMode(QToolButton::InstantPopup);
  ToolBar->addSeparator();
  B_Proyeccion = button("B_Proyeccion", "&Proyecciones");
  B_Graficos = button("B_Graficos", "&Graficos");
  B_Imprimir = button("B_Imprimir", "&Imprimir");
  ToolBar->addSeparator();
  ButtonClean = button("ButtonClean", "I&nicializar");
  B_Salir = button("B_Salir", "&Salir");
  layout->addWidget(ToolBar);

  auto* body = new QHBoxLayout;
  body->setSpacing(0);
  // The periods: a one-column table beside the values, under a "Meses"
  // header of the same height, so that its rows line up with theirs.
  ListMesesEstad = new QTableWidget(kRows, 1, this);
  ListMesesEstad->setObjectName(QStringLiteral("ListMesesEstad"));
  ListMesesEstad->setHorizontalHeaderLabels({QStringLiteral("Meses")});
  ListMesesEstad->horizontalHeader()->setStretchLastSection(true);
  ListMesesEstad->verticalHeader()->setVisible(false);
  ListMesesEstad->verticalHeader()->setDefaultSectionSize(kRowHeight);
  ListMesesEstad->setShowGrid(false);
  ListMesesEstad->setFixedWidth(140);
  ListMesesEstad->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A scroll bar that is always there but disabled takes the same height as the one under the
  // values, which keeps both viewports equally tall and the rows level.
  ListMesesEstad->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ListMesesEstad->horizontalScrollBar()->setEnabled(false);
  ListMesesEstad->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListMesesEstad->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListMesesEstad->setFocusPolicy(Qt::NoFocus);
  // The period list takes neither clicks nor focus; its selection only follows that of ListItems.
  ListMesesEstad->setAttribute(Qt::WA_TransparentForMouseEvents);
  ListItems = new QTableWidget(kRows, 0, this);
  ListItems->setObjectName(QStringLiteral("ListItems"));
  ListItems->verticalHeader()->setVisible(false);
  ListItems->verticalHeader()->setDefaultSectionSize(kRowHeight);
  ListItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListItems->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListItems->setSelectionMode(QAbstractItemView::SingleSelection);
  ListItems->setShowGrid(true);
  ListItems->horizontalHeader()->setObjectName(QStringLiteral("Titulos"));
  ListItems->horizontalHeader()->setToolTip(QStringLiteral("Presione para modificar estadísticas"));
  ListItems->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ListItems->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ListItems->installEventFilter(this);
  body->addWidget(ListMesesEstad);
  body->addWidget(ListItems, 1);
  layout->addLayout(body, 1);
  TabControl1 = new QTabBar(this);
  TabControl1->setObjectName(QStringLiteral("TabControl1"));
  TabControl1->setShape(QTabBar::RoundedSouth);
  // The tabs are added before currentChanged is connected. The first addTab already emits that
  // signal, which would otherwise run TabControl1Change on a half-built window.
  for (int year = 0; year < 3; ++year) TabControl1->addTab(Q(StatisticsYearCaption(year)));
  layout->addWidget(TabControl1);
  auto* status = new QStatusBar(this);
  layout->addWidget(status);
  ShowTool(ToolBar, B_Imprimir, Settings().AllowPrinter);
  ListItems->setFocusPolicy(Qt::StrongFocus);

  connect(B_Proyeccion, &QToolButton::clicked, this, [this] { Guarded(&TKelvoEstad::B_ProyeccionClick); });
  connect(B_Graficos, &QToolButton::clicked, this, [this] { Guarded(&TKelvoEstad::B_GraficosClick); });
  connect(B_Imprimir, &QToolButton::clicked, this, [this] { Guarded(&TKelvoEstad::B_ImprimirClick); });
  connect(ButtonClean, &QToolButton::clicked, this, [this] { Guarded(&TKelvoEstad::ButtonCleanClick); });
  connect(B_Salir, &QToolButton::clicked, this, [this] { done(mrOk); });
  connect(TabControl1, &QTabBar::currentChanged, this, [this](int tab) { TabControl1Change(tab); });
  // Guarded accepts only members without parameters, so this handler, like the menu items in
  // AfterCreate, carries its own try block.
  connect(ListItems->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    try {
      TitulosSectionClick(section);
    } catch (...) {
      AppOnException(std::current_exception());
    }
  });
  // Covers changes of the current cell made with the mouse, which do not pass through SelectRow.
  connect(ListItems, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int, int) { ListMesesEstad->selectRow(row); });
}

TKelvoEstad::~TKelvoEstad() = default;

// Runs a button's action and hands any exception to the application's handler, because Qt does not
// support exceptions leaving a slot.
void TKelvoEstad::Guarded(void (TKelvoEstad::*action)()) {
  try {
    (this->*action)();
  } catch (...) {
    AppOnException(std::current_exception());
  }
}

// Both flags must be true. A projection can never be edited, since B_ProyeccionClick clears
// _InModify.
bool TKelvoEstad::MayModify() const { return Settings().NoAllowEstad && _InModify; }

// Call once Model, _Color, _InModify and IsProyeccion are set, for the steps below read them.
// InitForm has to come before the tab is shown: it creates the columns that PutValue fills.
void TKelvoEstad::AfterCreate() {
  PM1->clear();
  for (int k = 0; k < Model.Kinds(); ++k) {
    QAction* item = PM1->addAction(Q(Model.ShownTitle(k)));
    item->setData(Model.IsQuantity(k) ? kQuantityTag : 0);
    // The kind is captured by value, so each menu item keeps its own column number after the loop
    // has moved on.
    connect(item, &QAction::triggered, this, [this, k] {
      try {
        OnClickMenu(k);
      } catch (...) {
        AppOnException(std::current_exception());
      }
    });
  }
  InitForm();
  // Called directly because the current tab has not changed since the signal was connected, so
  // nothing else would fill the tables.
  TabControl1Change(TabControl1->currentIndex() < 0 ? 0 : TabControl1->currentIndex());
  ListItems->setFocus();
  created_ = true;
}

void TKelvoEstad::InitForm() {
  const bool modify = MayModify();
  ShowTool(ToolBar, ButtonClean, modify && !IsProyeccion);
  ShowTool(ToolBar, B_Proyeccion, !IsProyeccion);
  QHeaderView* header = ListItems->horizontalHeader();
  // The headers react to clicks only when editing is allowed, since a click on one opens the
  // editor for that kind.
  header->setSectionsClickable(modify);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setMinimumSectionSize(50);
  ListItems->setColumnCount(Model.Kinds());
  QStringList titles;
  for (int k = 0; k < Model.Kinds(); ++k) titles << Q(Model.ShownTitle(k));
  ListItems->setHorizontalHeaderLabels(titles);
  for (int k = 0; k < Model.Kinds(); ++k) ListItems->setColumnWidth(k, kColumnWidth);
  // Headers in white on the masters' title colour.
  const QString header_style = QStringLiteral("QHeaderView::section { color: white; background-color: %1; }")
                                   .arg(TColorToQColor(Settings().ColorTitleMaster).name());
  header->setStyleSheet(header_style);
  ListMesesEstad->horizontalHeader()->setStyleSheet(header_style);
  const QString selection = QStringLiteral("QTableWidget { selection-background-color: %1; }").arg(_Color.name());
  ListItems->setStyleSheet(selection);
  ListMesesEstad->setStyleSheet(selection);
  // Period list, one column per kind and a margin, held between 480 and 1000: two kinds need 410
  // and get 480, five get 770, and seven need 1010 and get 1000.
  const int wanted = 140 + Model.Kinds() * kColumnWidth + 30;
  resize(std::min(std::max(wanted, 480), 1000), 480);
}

// Rebuilds every cell of the active year from the model. MakeCalc runs before any text is read, so
// the cells show its results. The table owns the items and deletes the one that setItem replaces.
void TKelvoEstad::PutValue() {
  Model.MakeCalc(ActiveTab);
  ListItems->setRowCount(kRows);
  for (int p = 0; p < kRows; ++p) {
    for (int k = 0; k < Model.Kinds(); ++k) {
      auto* item = new QTableWidgetItem(Q(Model.CellText(ActiveTab, p, k)));
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      if (p == TStatisticsModel::kTotalRow || p == TStatisticsModel::kAverageRow) {
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
      }
      if (EmptyRow(p)) item->setFlags(Qt::NoItemFlags);
      ListItems->setItem(p, k, item);
    }
  }
}

// Shows another year: the period labels are made anew because they depend on the year, then the
// values. A tab of -1, which QTabBar reports when it has no current tab, counts as year 0.
void TKelvoEstad::TabControl1Change(int tab) {
  ActiveTab = tab < 0 ? 0 : tab;
  const std::array<std::string, 17> labels = StatisticsPeriodLabels(ActiveTab);
  for (int p = 0; p < kRows; ++p) {
    auto* item = new QTableWidgetItem(Q(labels[static_cast<std::size_t>(p)]));
    ListMesesEstad->setItem(p, 0, item);
    if (p == TStatisticsModel::kTotalRow || p == TStatisticsModel::kAverageRow) {
      QFont font = item->font();
      font.setBold(true);
      item->setFont(font);
    }
  }
  // A projection starts from the current year only, and cannot be projected again.
  B_Proyeccion->setEnabled(ActiveTab == 0 && !IsProyeccion);
  ListItems->clearContents();
  PutValue();
  // The row selected before the switch stays selected, so the same period can be compared across
  // years.
  SelectRow(ListItems->currentRow() < 0 ? 0 : ListItems->currentRow());
}

void TKelvoEstad::SelectRow(int row) {
  // Without columns there is no cell to make current.
  if (Model.Kinds() == 0) return;
  ListItems->setCurrentCell(row, std::max(0, ListItems->currentColumn()));
  ListItems->selectRow(row);
  // Selected here as well, because currentCellChanged stays silent when the cell was already the
  // current one.
  ListMesesEstad->selectRow(row);
}

// Takes the arrow keys and Escape before the table sees them. Left and Right scroll the view
// instead of moving the current cell, and returning true stops the table's own handling.
bool TKelvoEstad::FormEventFilter(QObject* watched, QEvent* event) {
  if (watched == ListItems && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    QScrollBar* bar = ListItems->horizontalScrollBar();
    switch (key->key()) {
      case Qt::Key_Left:
        bar->setValue(bar->value() - bar->singleStep());
        return true;
      case Qt::Key_Right:
        bar->setValue(bar->value() + bar->singleStep());
        return true;
      case Qt::Key_Up:
      case Qt::Key_Down: {
        // Rows 12 and 15 are never selected; the ends wrap.
        const int step = key->key() == Qt::Key_Up ? -1 : 1;
        int row = ListItems->currentRow();
        do {
          // Adding kRows keeps the result from going negative: Up from 0 gives (0 - 1 + 17) % 17 =
          // 16, and Down from 16 gives 0. Down from 11 meets the empty row 12 and goes on to 13.
          row = (row + step + kRows) % kRows;
        } while (EmptyRow(row));
        SelectRow(row);
        return true;
      }
      case Qt::Key_Escape:
        done(mrCancel);
        return true;
      default:
        break;
    }
  }
  return TEForm::FormEventFilter(watched, event);
}

void TKelvoEstad::OnClickMenu(int kind) {
  if (kind < 0 || kind >= Model.Kinds()) DisplayDebugMessage(0);
  const int position = ListItems->columnViewportPosition(kind) + ListItems->horizontalScrollBar()->value();
  ListItems->horizontalScrollBar()->setValue(static_cast<int>(std::lround(0.8 * position)));
  // Moves to the chosen kind's column but stays in the current row, or takes row 0 when there is
  // none.
  ListItems->setCurrentCell(std::max(0, ListItems->currentRow()), kind);
}

void TKelvoEstad::B_ProyeccionClick() {
  if (ActiveTab != 0) return;
  TKelvoEstad projection(this);
  while (projection.TabControl1->count() > 1) projection.TabControl1->removeTab(1);
  // Colour and flags have to be in place before AfterCreate, which uses them for the selection
  // style and the visible buttons.
  projection._Color = QColor(0, 128, 128);
  projection._Title = _Title;
  projection.setWindowTitle(Q("PROYECCIONES " + _Title));
  projection._InModify = false;
  projection.IsProyeccion = true;
  // The projection is worked out on a copy, so this window's figures stay as they are.
  projection.Model = Model;
  projection.Model.ProyectarData(0);
  projection.AfterCreate();
  projection.exec();
}

// The chart window gets the values of all years, while the period labels are those of the active
// tab. Of the 17 rows only 13 are offered as periods: the months as items 0 to 11, and row 16 as
// item 12.
void TKelvoEstad::B_GraficosClick() {
  TSelectGrafico select(this);
  select.setWindowTitle(Q(_Title));
  select.ShowProyeccion = IsProyeccion;
  const std::array<std::string, 17> labels = StatisticsPeriodLabels(ActiveTab);
  std::array<std::string, 13> periods{};
  for (std::size_t p = 0; p < 12; ++p) periods[p] = labels[p];
  periods[12] = labels[16];
  std::vector<std::string> kinds;
  for (int k = 0; k < Model.Kinds(); ++k) kinds.push_back(Model.ShownTitle(k));
  select.EjeX = Model.Kinds();
  // These sizes describe the layout of the flat value vector and must agree with it: four kinds
  // make 3 × 17 × 4 = 204 values.
  select.EjeY = TStatisticsModel::kPeriods;
  select.EjeZ = TStatisticsModel::kYears;
  select.SourceGrafico = Model.Values();
  select.InitValoresPorDefecto(periods, kinds);
  select.exec();
}

// Prints the active year only, with thirteen figures per kind: the twelve months and, last, the
// current period. Whatever fails inside, the user gets the single message kImpresionNoGenerada,
// which Guarded passes on.
void TKelvoEstad::B_ImprimirClick() {
  try {
    FontTextMeasurer measurer;
    TPrintEstadistics report(measurer);
    report.Caption = S(windowTitle()) + " " + S(TabControl1->tabText(ActiveTab));
    const std::array<std::string, 17> labels = StatisticsPeriodLabels(ActiveTab);
    for (std::size_t p = 0; p < 12; ++p) report.PeriodNames[p] = labels[p];
    for (int k = 0; k < Model.Kinds(); ++k) {
      std::array<double, 13> data{};
      for (int p = 0; p < 12; ++p) data[static_cast<std::size_t>(p)] = Model.Value(ActiveTab, p, k);
      data[12] = Model.Value(ActiveTab, TStatisticsModel::kCurrentRow, k);
      report.DataPrint.push_back(data);
      report.DataTitulos.push_back(Model.ShownTitle(k));
      report.DeciTitulos.push_back(Model.HideDecimal && Model.IsQuantity(k));
    }
    const PreparedPages pages = report.Prepare();
    QString print_error;
    const QString title = Q(report.Caption);
    // The callback prints on request from within the preview. It stores an error as text instead
    // of letting it escape through the preview's code, and the test after the call picks it up.
    const bool shown = ShowPreview(pages, title, true, [&report, &print_error, &title] {
      try {
        TPrinterCatalogue::Shared().PrintPages(report.Prepare(), QString(), title, 1);
      } catch (const std::exception& e) {
        print_error = QString::fromUtf8(e.what());
      }
    });
    // Thrown only to reach the handler just below, so that a failed preview and a failed print end
    // in the same message.
    if (!shown || !print_error.isEmpty()) throw std::runtime_error("preview");
  } catch (...) {
    throw ErrorMessages(kImpresionNoGenerada);
  }
}

void TKelvoEstad::ButtonCleanClick() {
  // Any answer other than Yes, closing the box included, leaves the model alone.
  if (MessageDlg("Las estadísticas actuales serán eliminadas, confirme su selección ? ", mtConfirmation,
                 mbYes | mbNo) != mrYes)
    return;
  Model.Clear();
  ListItems->clearContents();
  PutValue();
}

// Edits one kind of the active year on local copies. The model is written only when the editor
// returns mrOk, so cancelling changes nothing. The check of MayModify is repeated here,
// independently of the headers being clickable.
void TKelvoEstad::TitulosSectionClick(int kind) {
  if (!MayModify() || kind < 0 || kind >= Model.Kinds()) return;
  TKelvoModEst editor(this);
  const std::array<std::string, 17> labels = StatisticsPeriodLabels(ActiveTab);
  std::array<std::string, 13> shown{};
  std::array<double, 13> values{};
  for (std::size_t p = 0; p < 12; ++p) {
    shown[p] = labels[p];
    values[p] = Model.Value(ActiveTab, static_cast<int>(p), kind);
  }
  shown[12] = labels[16];
  values[12] = Model.Value(ActiveTab, TStatisticsModel::kCurrentRow, kind);
  editor.SourceDecimales = Model.Decimals(kind, false);
  editor.OcultarDecimales = Model.HideDecimal && Model.IsQuantity(kind);
  editor.setWindowTitle(Q(Model.ShownTitle(kind)));
  editor.SetValues(values, shown);
  if (editor.exec() != mrOk) return;
  editor.ReadValues(values);
  for (int p = 0; p < 12; ++p) Model.Value(ActiveTab, p, kind) = values[static_cast<std::size_t>(p)];
  // The thirteenth value goes back to the current period's row, not to row 12, which is empty.
  Model.Value(ActiveTab, TStatisticsModel::kCurrentRow, kind) = values[12];
  ListItems->clearContents();
  PutValue();
}

// In modify mode what the user left comes back for the caller to store.
bool ShowStatistics(QWidget* owner, TStatisticsRequest& request) {
  TKelvoEstad window(owner);
  // The request names the last column, counted from 0, so a last_column of 3 makes four kinds.
  window.Model = TStatisticsModel(request.last_column + 1);
  for (std::size_t k = 0; k < window.Model.Titulos.size() && k < request.column_titles.size(); ++k)
    window.Model.Titulos[k] = request.column_titles[k];
  window.Model.GetMonedaLocal = request.currency;
  window.Model.HideDecimal = request.hide_decimals;
  // Values are taken only if their number fits the model; otherwise the window opens with the
  // model's initial ones.
  if (request.values.size() == window.Model.Values().size()) window.Model.Values() = request.values;
  window._Title = request.title;
  window.setWindowTitle(QString::fromStdString(request.caption));
  window._InModify = request.editable;
  window.AfterCreate();
  window.exec();
  // The result of exec is not consulted: in edit mode the values go back however the window was
  // closed, Escape included. A read-only request is left unchanged.
  if (!request.editable) return false;
  request.values = window.Model.Values();
  return true;
}

// Installs ShowStatistics in the hook that StatisticsWindow returns, so callers can open the
// window without depending on this class.
void RegisterStatisticsWindow() { StatisticsWindow() = ShowStatistics; }
