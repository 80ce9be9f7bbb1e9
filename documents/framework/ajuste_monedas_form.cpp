/*
 * Lists the currencies other than the local one with their last and current factors, takes new
 * factors in a small panel and writes the changed ones back when the window closes. Showing the
 * window starts a one-shot timer whose handler fills Monedas and BackList in the same order, so a
 * row number is also an index into the vector. Edits change NewFactor in memory; done() then runs
 * UpdateCambio before CloseAreas, since the write needs the currency table still open. A second
 * page, reached from the context menu, shows the factors found by a query over a date range, with
 * their average, kept in Cambios and ListaCambios under the same row rule.
 */
#include "documents/framework/ajuste_monedas_form.h"

#include <cmath>
#include <exception>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include "core/al_salir.h"
#include "core/company_folder.h"
#include "core/data/data_modules.h"
#include "core/data/sistema_open.h"
#include "core/data/table_state_guard.h"
#include "core/environment.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/whole_number.h"
#include "documents/framework/framework_windows.h"
#include "documents/framework/window_parts.h"
#include "engine/dataset/nuxtor_query.h"

namespace {

std::string Trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// Both lists: the entry's texts in the header's sections, vertical lines at
// every section edge, the selected line in the active-caption colour.
class TMonedasDelegate : public QStyledItemDelegate {
 public:
  // One class serves both lists: cambios chooses the header and vector to read. The form is held
  // by reference and its data is read at paint time, so a changed node shows up at the next
  // repaint with no change to the list item.
  TMonedasDelegate(TKelvoAjusteMonedasNewForm& form, bool cambios, QObject* parent)
      : QStyledItemDelegate(parent), form_(form), cambios_(cambios) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    PaintListEntry(*painter, option);
    const QHeaderView* header = cambios_ ? form_.TitulosCambios : form_.TitulosHeader;
    const auto& nodes = cambios_ ? form_.Cambios : form_.Monedas;
    const int row = index.row();
    // A row without a node gets just its background and section edges, so the list and its vector
    // may differ for a moment while one is being filled or cleared.
    if (row >= 0 && static_cast<std::size_t>(row) < nodes.size()) {
      const TNodoNonedas& node = nodes[static_cast<std::size_t>(row)];
      auto cell = [&](int section, const QString& text, bool right) {
        // The currency header has no sections until its first resize event reaches ResizeGrid, so
        // a missing section is skipped.
        if (section >= header->count()) return;
        // Three pixels stay free on each side: a section at 75 with width 150 gives a text box
        // starting at 78 and 144 wide.
        QRect box(header->sectionPosition(section) + 3, option.rect.top(), header->sectionSize(section) - 6,
                  option.rect.height());
        painter->drawText(box, Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft), text);
      };
      // FormatNumeros pads to 20 characters; the padding is cut so that AlignRight alone places
      // the number against the edge of the column.
      auto number = [&](Currency value) {
        return QString::fromStdString(Trimmed(Format(form_.FormatNumeros, {value})));
      };
      // A date of zero, as in a currency with no update date, is drawn as an empty cell.
      auto date = [](TDateTime value) {
        return value > 0 ? QString::fromStdString(DateToStr(value)) : QString();
      };
      if (cambios_) {
        cell(0, date(node.FechaFactor), false);
        cell(1, number(node.NewFactor), true);
      } else {
        cell(0, QString::fromStdString(node.Nombre), false);
        cell(1, date(node.FechaFactor), false);
        cell(2, number(node.LastFactor), true);
        cell(3, number(node.NewFactor), true);
      }
    }
    PaintSectionEdges(*painter, option, *header);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Rows are at least 18 pixels high, even with a small font.
    size.setHeight(std::max(size.height(), 18));
    return size;
  }

 private:
  TKelvoAjusteMonedasNewForm& form_;
  bool cambios_;
};

// A header used on its own, without a table view. It needs a model to have sections at all, so an
// empty one is created as its child and dies with it. Fixed mode leaves the widths to SetSections,
// out of the user's reach.
QHeaderView* NewHeader(QWidget* parent, const char* name) {
  auto* header = new QHeaderView(Qt::Horizontal, parent);
  header->setObjectName(name);
  header->setModel(new QStandardItemModel(0, 0, header));
  header->setSectionResizeMode(QHeaderView::Fixed);
  header->setSectionsClickable(false);
  header->setFixedHeight(header->fontMetrics().height() + 8);
  return header;
}

// Works only on headers made by NewHeader, because the cast relies on the QStandardItemModel
// installed there. The column count goes first: captions and widths can be set only for sections
// that exist.
void SetSections(QHeaderView* header, const std::vector<TGridSection>& sections) {
  auto* model = static_cast<QStandardItemModel*>(header->model());
  model->setColumnCount(static_cast<int>(sections.size()));
  for (std::size_t i = 0; i < sections.size(); ++i) {
    model->setHeaderData(static_cast<int>(i), Qt::Horizontal, QString::fromStdString(sections[i].Text));
    header->resizeSection(static_cast<int>(i), sections[i].Width);
  }
}

QListWidget* NewList(QWidget* parent, const char* name, int tag) {
  auto* list = new QListWidget(parent);
  list->setObjectName(name);
  list->setProperty("Tag", tag);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setUniformItemSizes(true);
  return list;
}

}  // namespace

void RegisterAjusteMonedasForm(TKelvoDataModules& modules) {
  RegisterFrameworkWindow<TKelvoAjusteMonedasNewForm>("TKelvoAjusteMonedasNewForm", modules);
}

TKelvoAjusteMonedasNewForm::TKelvoAjusteMonedasNewForm(TKelvoDataModules& modules, QWidget* parent)
    : TEForm(parent), modules_(modules) {
  setObjectName("KelvoAjusteMonedasNewForm");
  setWindowTitle("Ajuste de Monedas");
  BuildControls();
  // The share handed to ColumnasMonedas when ResizeGrid works out the columns.
  MaxPorcentCode = 0.2;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize available = screen->size();
    // The window takes 60 percent of the primary screen in each direction: 1920 by 1080 gives 1152
    // by 648.
    resize(static_cast<int>(std::trunc(available.width() * 0.6)), static_cast<int>(std::trunc(available.height() * 0.6)));
  }
  // With two decimals this becomes "%20.2N". Both lists and the average label use it.
  FormatNumeros = "%20." + std::to_string(Settings().DecimalAllowMto) + "N";
  GeneraFields();
}

TKelvoAjusteMonedasNewForm::~TKelvoAjusteMonedasNewForm() = default;

// Creates the controls once, with the meter, the edit panel and the query page's average label out
// of the user's way until needed. Event filters are installed last, when the widgets
// FormEventFilter compares against exist.
void TKelvoAjusteMonedasNewForm::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  auto* top = new QFrame(this);
  top->setObjectName("PanelTop");
  auto* top_row = new QHBoxLayout(top);
  Label_Descripcion = new QLabel("Ajustes de Monedas", top);
  Label_Descripcion->setObjectName("Label_Descripcion");
  QFont title = Label_Descripcion->font();
  title.setBold(true);
  title.setPointSize(title.pointSize() + 2);
  Label_Descripcion->setFont(title);
  top_row->addWidget(Label_Descripcion);
  layout->addWidget(top);

  MainPages = new QStackedWidget(this);
  MainPages->setObjectName("MainPages");
  TabBasico = new QWidget(MainPages);
  TabBasico->setObjectName("TabBasico");
  auto* basico = new QVBoxLayout(TabBasico);
  basico->setContentsMargins(0, 0, 0, 0);
  basico->setSpacing(0);
  TitulosHeader = NewHeader(TabBasico, "TitulosHeader");
  BackList = NewList(TabBasico, "BackList", 0);
  // The view does not take ownership of its delegate, so the list is made its parent.
  BackList->setItemDelegate(new TMonedasDelegate(*this, false, BackList));
  BackList->setContextMenuPolicy(Qt::DefaultContextMenu);
  basico->addWidget(TitulosHeader);
  basico->addWidget(BackList);
  TabCambios = new QWidget(MainPages);
  TabCambios->setObjectName("TabCambios");
  auto* cambios = new QVBoxLayout(TabCambios);
  cambios->setContentsMargins(0, 0, 0, 0);
  cambios->setSpacing(0);
  TitulosCambios = NewHeader(TabCambios, "TitulosCambios");
  // These two widths are set once here, while the columns of the currency page are recalculated
  // whenever its header is resized.
  SetSections(TitulosCambios, {{75, 75, 75, "Fecha"}, {150, 150, 150, "Factor"}});
  ListaCambios = NewList(TabCambios, "ListaCambios", 1);
  ListaCambios->setItemDelegate(new TMonedasDelegate(*this, true, ListaCambios));
  cambios->addWidget(TitulosCambios);
  cambios->addWidget(ListaCambios);
  MainPages->addWidget(TabBasico);
  MainPages->addWidget(TabCambios);
  layout->addWidget(MainPages, 1);

  auto* back = new QFrame(this);
  back->setObjectName("PanelBack");
  auto* back_row = new QHBoxLayout(back);
  LabelRegistros = new QLabel("Registros : 0", back);
  LabelRegistros->setObjectName("LabelRegistros");
  LabelPrimedio = new QLabel(back);
  LabelPrimedio->setObjectName("LabelPrimedio");
  LabelPrimedio->setVisible(false);
  B_Salir005 = new QPushButton("&Salir", back);
  B_Salir005->setObjectName("B_Salir005");
  back_row->addWidget(LabelRegistros);
  back_row->addWidget(LabelPrimedio, 1);
  back_row->addWidget(B_Salir005);
  layout->addWidget(back);

  qzMeter = AddStatusMeter(*this, *layout);

  // A child of the form that is left out of the layout, so it floats above the pages. ActivePanel
  // centres it on opening and resizeEvent keeps it centred.
  PanelCambio = new QFrame(this);
  PanelCambio->setObjectName("PanelCambio");
  PanelCambio->setFrameShape(QFrame::Panel);
  PanelCambio->setFrameShadow(QFrame::Raised);
  PanelCambio->setAutoFillBackground(true);
  auto* panel = new QVBoxLayout(PanelCambio);
  auto* caption = new QLabel("Cambio", PanelCambio);
  caption->setFont(title);
  panel->addWidget(caption);
  auto* edit_row = new QHBoxLayout;
  edit_row->addWidget(new QLabel("Nuevo cambio :", PanelCambio));
  EditFactor = new QLineEdit(PanelCambio);
  EditFactor->setObjectName("EditFactor");
  EditFactor->setAlignment(Qt::AlignRight);
  edit_row->addWidget(EditFactor);
  panel->addLayout(edit_row);
  auto* buttons = new QHBoxLayout;
  B_AceptarV001 = new QPushButton("&Aceptar", PanelCambio);
  B_AceptarV001->setObjectName("B_AceptarV001");
  B_AceptarV001->setProperty("Tag", 1);
  B_CancelarV002 = new QPushButton("&Cancelar", PanelCambio);
  B_CancelarV002->setObjectName("B_CancelarV002");
  B_CancelarV002->setProperty("Tag", 2);
  buttons->addWidget(B_AceptarV001);
  buttons->addWidget(B_CancelarV002);
  panel->addLayout(buttons);
  PanelCambio->adjustSize();
  PanelCambio->setVisible(false);

  PopupCambios = new QMenu(this);
  PopupCambios->setObjectName("PopupCambios");
  // The tag is the kind of range that LoadFactorsPeriodo receives. The row is looked up when the
  // entry is chosen, not when the menu is built, and checked against Monedas before its name is
  // used.
  auto item = [this](const char* name, const char* text, int tag) {
    QAction* action = PopupCambios->addAction(text);
    action->setObjectName(name);
    action->setData(tag);
    // Hidden until PreparePopup decides, just before the menu opens, whether the current currency
    // has these entries.
    action->setVisible(false);
    connect(action, &QAction::triggered, this, [this, tag] {
      if (QListWidgetItem* current = BackList->currentItem()) {
        const std::size_t row = static_cast<std::size_t>(BackList->row(current));
        if (row < Monedas.size()) LoadFactorsPeriodo(tag, Monedas[row].Nombre);
      }
    });
    return action;
  };
  ValPeriodo = item("ValPeriodo", "Cambios del Período", 0);
  ValMes = item("ValMes", "Cambios del Mes", 1);
  ValSemana = item("ValSemana", "Cambios de la Semana", 2);
  ValDia = item("ValDia", "Cambios del Día", 3);
  connect(PopupCambios, &QMenu::aboutToShow, this, &TKelvoAjusteMonedasNewForm::PreparePopup);

  TimerLoad = new QTimer(this);
  TimerLoad->setObjectName("TimerLoad");
  // The short delay lets the window appear before the table is read, and a single shot keeps the
  // load from repeating.
  TimerLoad->setInterval(100);
  TimerLoad->setSingleShot(true);
  connect(TimerLoad, &QTimer::timeout, this, &TKelvoAjusteMonedasNewForm::TimerLoadTimer);

  connect(BackList, &QListWidget::itemDoubleClicked, this, [this] { EditarMonedas(); });
  connect(B_AceptarV001, &QPushButton::clicked, this, [this] { ActivePanel(1); });
  connect(B_CancelarV002, &QPushButton::clicked, this, [this] { ActivePanel(2); });
  connect(B_Salir005, &QPushButton::clicked, this, &TKelvoAjusteMonedasNewForm::Salir);
  for (QWidget* list : {static_cast<QWidget*>(BackList), static_cast<QWidget*>(ListaCambios)}) {
    list->installEventFilter(this);
  }
  EditFactor->installEventFilter(this);
  // The columns follow the header's own width, known only once laid out.
  TitulosHeader->installEventFilter(this);
}

// Must run before the first ResizeGrid, which takes its captions from HeaderTitle.
void TKelvoAjusteMonedasNewForm::GeneraFields() {
  HeaderTitle = TitulosMonedas();
  TitElementos = static_cast<int>(HeaderTitle.size());
}

void TKelvoAjusteMonedasNewForm::ResizeGrid() {
  SetSections(TitulosHeader, ColumnasMonedas(TitulosHeader->width(), MaxPorcentCode, HeaderTitle));
}

void TKelvoAjusteMonedasNewForm::resizeEvent(QResizeEvent* event) {
  TEForm::resizeEvent(event);
  // A hidden panel is left where it is, since ActivePanel centres it again when it opens.
  if (PanelCambio->isVisible()) PanelCambio->move((width() - PanelCambio->width()) / 2, (height() - PanelCambio->height()) / 2);
}

void TKelvoAjusteMonedasNewForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // The "started" mark keeps a second show, after hiding for example, from loading the currencies
  // twice and adding duplicate rows. A window already closed does not load either.
  if (closed_ || TimerLoad->property("started").toBool()) return;
  TimerLoad->setProperty("started", true);
  TimerLoad->start();
  MainPages->setCurrentWidget(TabBasico);
  // Although the timer is already started, its handler runs from the event loop, so
  // CodeMonedaDolar is set before the currencies are loaded.
  GetLocalFactor(CodeMonedaDolar);
}

// Reads the code of the currency that gets the context menu and whose new factor goes into the
// settings. The code is cleared first, so it ends up empty when the table is not active or lacks
// the field.
void TKelvoAjusteMonedasNewForm::GetLocalFactor(std::string& code) {
  TSistemaOpen open(modules_.SistemaFiles);
  nuxtor::TNUXTORTable& table = open.Table();
  code.clear();
  if (!table.Active()) return;
  if (nuxtor::TField* field = table.FindField("UTILIZA_FACTOR")) code = Trimmed(field->AsString());
}

void TKelvoAjusteMonedasNewForm::TimerLoadTimer() {
  LoadMonedas();
  // The list is enabled only when at least one currency was loaded. With none there is nothing to
  // edit, so the user gets a message and the window closes.
  if (BackList->count() > 0 && BackList->isEnabled()) {
    BackList->setCurrentRow(0);
    BackList->setFocus();
    return;
  }
  UsersMessage(9);
  CloseWindow();
}

void TKelvoAjusteMonedasNewForm::ShowRegistros() {
  // A disabled list counts as zero, whatever rows it holds.
  const int count = BackList->isEnabled() ? BackList->count() : 0;
  LabelRegistros->setText("Registros : " + QString::number(count));
}

void TKelvoAjusteMonedasNewForm::LoadMonedas() {
  // Runs on each way out, including the early return when the currency table cannot be opened, so
  // the meter is hidden and the count label is right in both cases.
  TAlSalir registros([this] {
    qzMeter->setVisible(false);
    ShowRegistros();
  });
  BackList->setEnabled(false);
  nuxtor::TNUXTORTable& sistema = modules_.SistemaFiles.F_CONFIGINIT;
  nuxtor::TNUXTORTable& monedas = modules_.BancosFiles.FM_MONEDAS;
  // A table already active is used as it is. The flag records that this window did the opening, so
  // CloseAreas leaves alone what others had open.
  if (!sistema.Active()) {
    modules_.SistemaFiles.SistemaOpenFiles();
    opened_sistema_ = sistema.Active();
  }
  if (!monedas.Active()) {
    modules_.BancosFiles.BancosOpenFiles();
    opened_bancos_ = monedas.Active();
  }
  if (!monedas.Active()) return;
  const std::string local = Trimmed(Settings().CodigoMonedaLocal);
  // At least 1, so the progress calculation cannot divide by zero.
  const int total = std::max(1, monedas.RecordCount());
  qzMeter->setValue(0);
  qzMeter->setVisible(true);
  int row = 0;
  for (monedas.First(); !monedas.Eof(); monedas.Next()) {
    // Counts the local currency too, though it is skipped below: three records give 33, 66 and
    // 100.
    qzMeter->setValue(static_cast<int>(std::trunc(static_cast<double>(++row) / total * 100)));
    TNodoNonedas node;
    node.Code = Trimmed(monedas.FieldByName("FM_CODE")->AsString());
    // The local currency is left out, so its factor can be neither shown nor changed here.
    if (node.Code == local) continue;
    node.Nombre = monedas.FieldByName("FM_DESCRIPCION")->AsString();
    node.LastFactor = monedas.FieldByName("FM_LASTFACTOR")->AsCurrency();
    node.ActualFactor = monedas.FieldByName("FM_FACTOR")->AsCurrency();
    // Starts equal to the stored factor. ActualFactor stays as read, as the value before the
    // change for UpdateCambio.
    node.NewFactor = node.ActualFactor;
    node.FechaFactor = monedas.FieldByName("FM_LASTUPDATE")->AsFloat();
    // The first currency kept empties and enables the list; if there is none it stays disabled,
    // which TimerLoadTimer checks.
    if (Monedas.empty()) {
      BackList->clear();
      BackList->setEnabled(true);
    }
    // Node and list entry are added together and in table order. Sorting or removing in one
    // without the other would make an edit hit the wrong currency.
    Monedas.push_back(node);
    BackList->addItem(QString::fromStdString(node.Nombre));
  }
}

void TKelvoAjusteMonedasNewForm::EditarMonedas() {
  if (BackList->currentRow() >= 0 && BackList->isEnabled()) ActivePanel(0);
}

// Mode 0 opens the panel for the current row, 1 accepts the typed factor and 2 cancels. Accepting
// changes the node in memory; nothing reaches the table until the window closes.
void TKelvoAjusteMonedasNewForm::ActivePanel(int mode) {
  const int row = BackList->currentRow();
  if (row < 0 || static_cast<std::size_t>(row) >= Monedas.size()) return;
  TNodoNonedas& node = Monedas[static_cast<std::size_t>(row)];
  if (mode == 0) {
    PanelCambio->adjustSize();
    PanelCambio->move((width() - PanelCambio->width()) / 2, (height() - PanelCambio->height()) / 2);
    // With the pages and "&Salir" disabled, the current row cannot be changed by the user while
    // the panel is open, so accepting finds the same currency that was opened.
    for (QWidget* part : {static_cast<QWidget*>(MainPages), static_cast<QWidget*>(B_Salir005)}) part->setEnabled(false);
    // Shows NewFactor rather than ActualFactor, so reopening the panel starts from an earlier edit
    // not yet written.
    EditFactor->setText(QString::fromStdString(CurrToStr(node.NewFactor)));
    PanelCambio->setVisible(true);
    PanelCambio->raise();
    EditFactor->setFocus();
    EditFactor->selectAll();
    return;
  }
  if (mode == 1) {
    Currency factor;
    // A factor of 0 or less, or text that is no number, leaves the entry.
    if (TryStrToCurr(EditFactor->text().trimmed().toStdString(), factor) && factor > Currency()) node.NewFactor = factor;
  }
  // Accepting and cancelling both end here, also when the typed text was refused.
  PanelCambio->setVisible(false);
  for (QWidget* part : {static_cast<QWidget*>(MainPages), static_cast<QWidget*>(B_Salir005)}) part->setEnabled(true);
  // Comes after the pages are enabled again, because a disabled widget cannot take the focus.
  BackList->setFocus();
  // The item's own text has not changed, so Qt sees no reason to redraw. The delegate needs this
  // repaint to show the new factor.
  BackList->viewport()->update();
}

void TKelvoAjusteMonedasNewForm::ActiveEmulation(bool on) { SetDOSEmulation(on); }

void TKelvoAjusteMonedasNewForm::PreparePopup() {
  const int row = BackList->currentRow();
  const bool dolar = row >= 0 && static_cast<std::size_t>(row) < Monedas.size() &&
                     Monedas[static_cast<std::size_t>(row)].Code == CodeMonedaDolar;
  // The entries show only on the currency whose code is CodeMonedaDolar; with no current row they
  // stay hidden.
  for (QAction* action : {ValPeriodo, ValMes, ValSemana, ValDia}) action->setVisible(dolar);
}

bool TKelvoAjusteMonedasNewForm::FormEventFilter(QObject* watched, QEvent* event) {
  // The event is not consumed, so the header still handles its own resize after the columns are
  // recalculated.
  if (watched == TitulosHeader && event->type() == QEvent::Resize) ResizeGrid();
  if (watched == BackList || watched == ListaCambios) {
    // Emulation is off while either list has the focus and on again when it leaves.
    if (event->type() == QEvent::FocusIn) ActiveEmulation(false);
    if (event->type() == QEvent::FocusOut) ActiveEmulation(true);
    if (watched == BackList && event->type() == QEvent::ContextMenu) {
      PopupCambios->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    }
    if (watched == BackList && event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Enter opens the panel like a double click. Returning true keeps the key from going on to
      // the list and the form.
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        EditarMonedas();
        return true;
      }
    }
  }
  // Enter and Escape belong to the panel while it is visible; consumed here, they cannot also act
  // on the window behind it.
  if (watched == EditFactor && event->type() == QEvent::KeyPress && PanelCambio->isVisible()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      ActivePanel(1);
      return true;
    }
    if (key == Qt::Key_Escape) {
      ActivePanel(2);
      return true;
    }
  }
  return TEForm::FormEventFilter(watched, event);
}

// Fills the second page with the factors of the chosen range. A failed query gives a message and
// an empty result gives nothing; in both cases the current page stays in front. The page is
// switched only once there are rows to show.
void TKelvoAjusteMonedasNewForm::LoadFactorsPeriodo(int kind, const std::string& nombre) {
  const TKelvoSettings& s = Settings();
  TSistemaFiles& files = modules_.SistemaFiles;
  ListaCambios->clear();
  Cambios.clear();
  qzMeter->setValue(0);
  qzMeter->setVisible(true);
  // A local database gets a session of its own, active just for this query; a server uses the
  // session and database the modules already hold.
  const bool local = !s.DB_TIPOSERVIDOR;
  bool ok = false;
  {
    nuxtor::TNUXTORQuery query;
    // Declared after the query, so it runs while the query still exists. The query is closed
    // before its session is deactivated, and the enclosing block ends before the message below, so
    // the meter is hidden by the time a dialog appears.
    TAlSalir fin([&] {
      try {
        query.Close();
        query.UnPrepare();
      } catch (const std::exception&) {
        // Closing a query that never opened has nothing left to release.
      }
      if (local) files.LocalQuerySession.SetActive(false);
      qzMeter->setVisible(false);
    });
    try {
      if (local) {
        files.LocalQuerySession.SetPrivateDir(ResolvePath(CompanyFolder(s.TMPPATH)));
        files.LocalQuerySession.SetActive(true);
        query.SetSessionName(files.LocalQuerySession.SessionName());
        query.SetDatabaseName(ResolvePath(s.DATABASEPATH + s.DATAPATH));
      } else {
        query.SetSessionName(files.qzSessionComponent.SessionName());
        query.SetDatabaseName(files.qzDataBaseI.DatabaseName());
      }
      // Each date has a starting value before its setting is parsed: today for the working date,
      // and the working date for both ends of the period.
      TDateTime working = Date();
      TryStrToDate(s.FechaSistema, working);
      TDateTime inicio = working, fin_periodo = working;
      TryStrToDate(s.FechaInitPeriodo, inicio);
      TryStrToDate(s.FechaFinPeriodo, fin_periodo);
      const TRangoFechas rango = RangoCambios(kind, working, inicio, fin_periodo);
      query.SetSQLText(SentenciaCambios(rango.Desde, rango.Hasta));
      query.OnQueryProgress = [this](nuxtor::TDataSet&, int32_t percent, bool&) { qzMeter->setValue(percent); };
      query.Prepare();
      query.Open();
      // Looked up once, after Open, and reused for each row, because the fields follow the query's
      // current record.
      nuxtor::TField* factor = query.FieldByName("FTI_FACTORREFERENCIA");
      nuxtor::TField* fecha = query.FieldByName("FTI_FECHAEMISION");
      for (; !query.Eof(); query.Next()) {
        TNodoNonedas node;
        node.FechaFactor = fecha->AsDateTime();
        node.NewFactor = factor->AsCurrency();
        Cambios.push_back(node);
        // The date is just the item's own text; the delegate draws both columns from the node of
        // the same row.
        ListaCambios->addItem(QString::fromStdString(DateToStr(node.FechaFactor)));
      }
      ok = true;
    } catch (const std::exception&) {
      // Rows read before the failure are dropped, so a partial list is never shown or averaged.
      Cambios.clear();
      ListaCambios->clear();
    }
  }
  if (!ok) {
    MessageDlg("No es posible ejecutar la búsqueda", mtWarning, mbOK);
    return;
  }
  if (Cambios.empty()) return;
  Label_Descripcion->setText(QString::fromStdString(nombre + "-Cambios del Período"));
  MainPages->setCurrentWidget(TabCambios);
  // Replaces the currency count with the number of changes; Salir puts the count back through
  // ShowRegistros.
  LabelRegistros->setText(QString::number(Cambios.size()));
  // The average is taken over the rows just loaded, of which there is at least one after the check
  // above.
  LabelPrimedio->setText(QString::fromStdString("Promedio Cambio Período : " +
                                                Trimmed(Format(FormatNumeros, {PromedioCambios(Cambios)}))));
  LabelPrimedio->setVisible(true);
  ListaCambios->setCurrentRow(0);
  ListaCambios->setFocus();
}

// One button with two meanings: on the currency page it closes the window, on the changes page it
// goes back and restores the title, the count and the hidden average.
void TKelvoAjusteMonedasNewForm::Salir() {
  if (MainPages->currentWidget() == TabBasico) {
    CloseWindow();
    return;
  }
  MainPages->setCurrentWidget(TabBasico);
  Label_Descripcion->setText("Ajustes de Monedas");
  ShowRegistros();
  LabelPrimedio->setVisible(false);
  BackList->setFocus();
}

// Writes the changed factors, each currency on its own, so one failure does not stop the rest. The
// answer is false when the table is not active or a write raised an error; a currency skipped for
// lack of a usable code or a matching row does not count as a failure.
bool TKelvoAjusteMonedasNewForm::UpdateCambio() {
  if (Monedas.empty()) return true;
  nuxtor::TNUXTORTable& monedas = modules_.BancosFiles.FM_MONEDAS;
  if (!monedas.Active()) return false;
  qzMeter->setValue(0);
  qzMeter->setVisible(true);
  TAlSalir fin([this] { qzMeter->setVisible(false); });
  // Must stand before the index change, so that the guard meets the table as it was.
  TTableStateGuard guard(monedas);
  monedas.SetIndexName("");
  TDateTime working = Date();
  TryStrToDate(Settings().FechaSistema, working);
  bool all = true;
  for (std::size_t i = 0; i < Monedas.size(); ++i) {
    qzMeter->setValue(static_cast<int>(std::trunc(static_cast<double>(i + 1) / Monedas.size() * 100)));
    TNodoNonedas& node = Monedas[i];
    // A currency that does not count as changed is not written, so its last factor and update date
    // stay as they were.
    if (!FactorCambiado(node)) continue;
    // The table is searched by a number while the node holds text: "2" becomes 2, and a code that
    // is no whole number is skipped without touching the table.
    const std::optional<int32_t> code = WholeNumber(node.Code);
    try {
      if (!code || !monedas.FindKey({nuxtor::Variant(*code)})) continue;
      monedas.Edit();
      // The factor read at load moves to FM_LASTFACTOR and the typed one takes its place: with
      // 36.00 stored and 36.50 typed, the row ends with 36.00 as last and 36.50 as current.
      monedas.FieldByName("FM_LASTFACTOR")->SetAsCurrency(node.ActualFactor);
      monedas.FieldByName("FM_FACTOR")->SetAsCurrency(node.NewFactor);
      // DateOf drops the time of day, so the row records just the working date.
      monedas.FieldByName("FM_LASTUPDATE")->SetAsDateTime(DateOf(working));
      monedas.Post();
      // Reached only when Post raised no error.
      node.Updated = true;
    } catch (const std::exception& error) {
      // Another station holds the row, or the write failed: this currency
      // keeps its factor, the others are still written.
      if (monedas.State() == nuxtor::dsEdit) monedas.Cancel();
      all = false;
      MessageDlg(error.what(), mtError, mbOK);
      continue;
    }
    // Skipped when the write failed, since the handler continues with the next currency. The
    // factor in the settings therefore changes only after the table has taken it.
    if (node.Code == CodeMonedaDolar) Settings().FactorAplicar = node.NewFactor.ToDouble();
  }
  return all;
}

// Closes just what LoadMonedas opened, in reverse order, and leaves the tables open inside a
// transaction. Clearing the flags makes a second call harmless.
void TKelvoAjusteMonedasNewForm::CloseAreas() {
  if (InsideTransaccion) return;
  if (opened_bancos_) modules_.BancosFiles.BancosCloseFiles();
  if (opened_sistema_) modules_.SistemaFiles.SistemaCloseFiles();
  opened_bancos_ = opened_sistema_ = false;
}

void TKelvoAjusteMonedasNewForm::done(int result) {
  if (!closed_) {
    // Set before the work, because a message shown by UpdateCambio can process events and lead
    // back here; the factors must not be written twice.
    closed_ = true;
    // A load still waiting would otherwise run on a window that is closing and open the tables
    // again.
    TimerLoad->stop();
    // Runs whatever the result, so accepted factors are written however done() is reached.
    UpdateCambio();
    CloseAreas();
  }
  TEForm::done(result);
}
