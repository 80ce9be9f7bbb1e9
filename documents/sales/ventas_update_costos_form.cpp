/*
 * Shows the lines of a sale with price, cost and profit, and lets the user change the prices
 * before they go back to the transaction. Ajuste holds the lines and does the arithmetic; the
 * list, the totals and the printout read from it, and the radio groups choose its currency, cost
 * and tax view. A timer started by the first show loads the lines, so SourceItems must be filled
 * before then. Edits come from the in-row editor, a percentage or a target total, and each path
 * then refreshes the list and the totals. AplicarAjuste hands the changes over and accepts the
 * window; cancelling rejects it.
 */
#include "documents/sales/ventas_update_costos_form.h"

#include <cmath>
#include <exception>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/framework/window_parts.h"
#include "documents/sales/reporte_costos_form.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/windows/select_printer.h"
#include "inventory/pricing/windows/sustitutos_form.h"
#include "masters/supplier_links_window.h"
#include "printing/report/printer_catalogue.h"
#include "printing/report/text_measurer.h"
#include "core/qt_text.h"

namespace {

// Format pads the figure to 18 places; the trim removes the padding so that labels and cells can
// align the text themselves or add a percent sign.
std::string MontoTexto(Currency value) {
  return QString::fromStdString(Format("%18.2N", {value})).trimmed().toStdString();
}

// ListaItems: each node's figures in the header's sections, the section
// edges drawn over the row; nothing but the background while disabled.
class TCostosDelegate : public QStyledItemDelegate {
 public:
  TCostosDelegate(TKelvoVentasUpdateCostosForm& form, QObject* parent) : QStyledItemDelegate(parent), form_(form) {}

  // The list's items are blank, and the row number is their one link to Ajuste. Items must
  // therefore stand in the same order as its lines, one for one.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    PaintListEntry(*painter, option);
    const int row = index.row();
    // The row is checked against Ajuste as well, because the placeholder item exists before any
    // line is loaded.
    if (form_.ListaItems->isEnabled() && row >= 0 && row < form_.Ajuste.Count()) {
      const QHeaderView& header = *form_.TitulosCostos;
      auto cell = [&](int section, const std::string& text) {
        const int left = header.sectionPosition(section);
        const int width = header.sectionSize(section);
        const bool right = section >= 2;
        // Positions come from the header, so the cells follow its sections. For a section at 300
        // that is 100 wide, a figure's box runs from 300 to 396 and a text's from 302 to 400,
        // which keeps both off the edges.
        const QRect box(left + (right ? 0 : 2), option.rect.top() + 2, width - (right ? 4 : 2),
                        option.rect.height() - 2);
        painter->drawText(box, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop, Q(text));
      };
      const TAjusteFila fila = form_.Ajuste.Fila(row);
      cell(0, form_.Ajuste.Node(row).Code);
      cell(1, form_.Ajuste.Line(row).Descripcion.str());
      cell(2, MontoTexto(fila.Precio));
      cell(3, MontoTexto(fila.Costo));
      cell(4, MontoTexto(fila.Utilidad));
      cell(5, MontoTexto(fila.Margen) + "%");
    }
    PaintSectionEdges(*painter, option, *form_.TitulosCostos);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Rows are at least 20 pixels high, even with a small font.
    size.setHeight(std::max(size.height(), 20));
    return size;
  }

 private:
  TKelvoVentasUpdateCostosForm& form_;
};

// The tag travels as a property of the button, and the common click handler reads it to choose the
// action. Turning autoDefault off keeps Enter in an edit field from pressing a button of the
// dialog.
QPushButton* Button(QWidget* parent, const char* name, const QString& caption, int tag) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setProperty("Tag", tag);
  button->setAutoDefault(false);
  return button;
}

QLabel* Amount(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setMinimumWidth(110);
  return label;
}

// Buttons are appended in the order of the items, so a button's place in the vector is the option
// number that Checked returns. At least one item is needed, since the first is checked at the end.
QGroupBox* Radios(QWidget* parent, const char* name, const QString& caption, const QStringList& items,
                  std::vector<QRadioButton*>& buttons) {
  auto* group = new QGroupBox(caption, parent);
  group->setObjectName(name);
  auto* column = new QVBoxLayout(group);
  for (const QString& item : items) {
    buttons.push_back(new QRadioButton(item, group));
    column->addWidget(buttons.back());
  }
  buttons.front()->setChecked(true);
  return group;
}

TKelvoNumberEdit* RealEdit(QWidget* parent, const char* name, TPorcent porcent) {
  auto* edit = new TKelvoNumberEdit(parent);
  edit->setObjectName(name);
  edit->KelvoNumberObject().SetDecimales(2);
  edit->SetPorcent(porcent);
  return edit;
}

}  // namespace

// The controls are built first because every later step uses them. Loading is left to the timer,
// so the constructor reads no product.
TKelvoVentasUpdateCostosForm::TKelvoVentasUpdateCostosForm(TKelvoDataModules& modules, QWidget* parent)
    : TEForm(parent), modules_(modules) {
  setObjectName("KelvoVentasUpdateCostosForm");
  setWindowTitle(QString::fromUtf8("Actualización de Costos"));
  BuildControls();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize area = screen->size();
    // The window takes 85% of the screen's width and 75% of its height: 1632 by 810 on a screen of
    // 1920 by 1080.
    resize(static_cast<int>(std::trunc(area.width() * 0.85)), static_cast<int>(std::trunc(area.height() * 0.75)));
  }
  // Follows the resize, because the column widths are worked out from the window's width.
  AlignTitulos();
  // The radio groups belong to no layout until this call places them on the first page.
  ActivarPagina(TabPrecios);
  TimerLoad = new QTimer(this);
  // The short delay lets the window appear before the load keeps it busy.
  TimerLoad->setInterval(100);
  TimerLoad->setSingleShot(true);
  connect(TimerLoad, &QTimer::timeout, this, [this] {
    TimerLoad->stop();
    LoadProductos();
    UpdateTotales();
  });
}

TKelvoVentasUpdateCostosForm::~TKelvoVentasUpdateCostosForm() = default;

// Creates the header, the list, both pages and the radio groups, then connects them. The pages
// come before the connections because BuildTotals and BuildConfig create the buttons and
// ComboCosto that are connected below.
void TKelvoVentasUpdateCostosForm::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 0);
  TitulosCostos = new QHeaderView(Qt::Horizontal, this);
  TitulosCostos->setObjectName("TitulosCostos");
  // The model has no rows; it is there to carry the six column titles.
  auto* model = new QStandardItemModel(0, 6, TitulosCostos);
  const char* const titles[] = {"Código", "Descripción", "Precio sin Impuesto", "Costo Promedio", "Utilidad",
                                "%Utilidad"};
  for (int i = 0; i < 6; ++i) model->setHeaderData(i, Qt::Horizontal, QString::fromUtf8(titles[i]));
  TitulosCostos->setModel(model);
  // The user can't drag the columns, so the widths set by AlignTitulos are the ones the delegate
  // and the editor find.
  TitulosCostos->setSectionResizeMode(QHeaderView::Fixed);
  TitulosCostos->setSectionsClickable(false);
  TitulosCostos->setFixedHeight(TitulosCostos->fontMetrics().height() + 8);
  layout->addWidget(TitulosCostos);

  ListaItems = new QListWidget(this);
  ListaItems->setObjectName("ListaItems");
  ListaItems->setItemDelegate(new TCostosDelegate(*this, ListaItems));
  ListaItems->setUniformItemSizes(true);
  ListaItems->setSelectionMode(QAbstractItemView::SingleSelection);
  ListaItems->addItem(QString());  // the design-time placeholder
  ListaItems->setEnabled(false);
  ListaItems->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(ListaItems, 1);

  // A child of the viewport, so that the rectangle of a list row can be used directly to place the
  // editor.
  PanelEdit = new QFrame(ListaItems->viewport());
  PanelEdit->setObjectName("PanelEdit");
  EditMonto = RealEdit(PanelEdit, "EditMonto", Ambos);
  PanelEdit->hide();

  MainPages = new QStackedWidget(this);
  MainPages->setObjectName("MainPages");
  TabPrecios = BuildTotals();
  TabConfig = BuildConfig();
  MainPages->addWidget(TabPrecios);
  MainPages->addWidget(TabConfig);
  layout->addWidget(MainPages);

  RadioMonedas = Radios(this, "RadioMonedas", "Monedas", {"Nacional", "Extranjera"}, Monedas);
  RadioCostos = Radios(this, "RadioCostos", "Costos", {"Costo Promedio", "Costo Actual", "Costo Referencia"}, Costos);
  RadioPrecios = Radios(this, "RadioPrecios", "Impuestos", {"Sin Impuesto", "Con Impuesto"}, Precios);
  // A change of option toggles two buttons, the one left and the one chosen. Acting on the one
  // that turns on gives a single refresh.
  for (const auto* group : {&Monedas, &Costos, &Precios})
    for (QRadioButton* radio : *group)
      connect(radio, &QRadioButton::toggled, this, [this](bool on) {
        if (on) RadioMonedasClick();
      });
  qzMeter = AddStatusMeter(*this, *layout);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  const char* const inquiries[] = {"Existencia", "Proveedores", "Sustitutos"};
  // The action's place in the menu is its tag, so the order of the captions must match the cases
  // in Histrico1Click.
  for (int tag = 0; tag < 3; ++tag) {
    QAction* action = PopupMenu1->addAction(inquiries[tag]);
    connect(action, &QAction::triggered, this, [this, tag] { Histrico1Click(tag); });
  }
  // The menu opens on a loaded list with a current row, since the inquiries work on that row.
  connect(ListaItems, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (ListaItems->isEnabled() && ListaItems->currentRow() >= 0) PopupMenu1->popup(ListaItems->mapToGlobal(at));
  });
  connect(ListaItems, &QListWidget::itemDoubleClicked, this, [this] {
    if (EditorOpen())
      DisableList(true);
    else
      EnabledList();
  });
  // The combo's two entries stand for the first two cost options. Checking the radio starts the
  // usual refresh, so the combo needs no refresh of its own.
  connect(ComboCosto, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0 && index < static_cast<int>(Costos.size())) Costos[static_cast<std::size_t>(index)]->setChecked(true);
  });
  for (QPushButton* button : {B_Aceptar001, B_Restablecer026, B_Cancelar002, B_Ajustar024, B_Aju015, B_Cancel002,
                              B_Init015, B_Imprimir004}) {
    connect(button, &QPushButton::clicked, this, [this, button] { B_Aceptar001Click(button->property("Tag").toInt()); });
  }
}

// Builds the page with the totals and the main buttons. Its radio column is left empty here, for
// ActivarPagina to fill.
QWidget* TKelvoVentasUpdateCostosForm::BuildTotals() {
  auto* page = new QWidget(MainPages);
  page->setObjectName("TabPrecios");
  auto* row = new QHBoxLayout(page);
  radios_precios_ = new QVBoxLayout;
  row->addLayout(radios_precios_);
  auto* totals = new QGridLayout;
  auto caption = [page](const char* text) { return new QLabel(QString::fromUtf8(text), page); };
  LabelMontoEt = caption("Total Bruto :");
  LabelMontoEt->setObjectName("LabelMontoEt");
  // Room for the longer caption of the view with tax.
  LabelMontoEt->setMinimumWidth(LabelMontoEt->fontMetrics().horizontalAdvance("Total con Impuesto :") + 6);
  LabelMonto = Amount(page, "LabelMonto");
  LabelCostoP = Amount(page, "LabelCostoP");
  LabelUtilidadP = Amount(page, "LabelUtilidadP");
  LabelPromedioP = Amount(page, "LabelPromedioP");
  LabelCostoA = Amount(page, "LabelCostoA");
  LabelUtilidadA = Amount(page, "LabelUtilidadA");
  LabelActualP = Amount(page, "LabelActualP");
  totals->addWidget(LabelMontoEt, 0, 0);
  totals->addWidget(LabelMonto, 0, 1);
  totals->addWidget(caption("Costo Promedio :"), 1, 0);
  totals->addWidget(LabelCostoP, 1, 1);
  totals->addWidget(caption("Utilidad :"), 2, 0);
  totals->addWidget(LabelUtilidadP, 2, 1);
  totals->addWidget(LabelPromedioP, 2, 2);
  totals->addWidget(caption("Costo Actual :"), 3, 0);
  totals->addWidget(LabelCostoA, 3, 1);
  totals->addWidget(caption("Utilidad :"), 4, 0);
  totals->addWidget(LabelUtilidadA, 4, 1);
  totals->addWidget(LabelActualP, 4, 2);
  row->addLayout(totals);
  row->addStretch(1);
  auto* buttons = new QVBoxLayout;
  B_Aceptar001 = Button(page, "B_Aceptar001", "&Aplicar", 0);
  B_Restablecer026 = Button(page, "B_Restablecer026", "&Restablecer", 1);
  B_Cancelar002 = Button(page, "B_Cancelar002", "&Cancelar", 2);
  B_Ajustar024 = Button(page, "B_Ajustar024", "&Ajustar", 3);
  B_Imprimir004 = Button(page, "B_Imprimir004", "&Imprimir", 7);
  for (QPushButton* button : {B_Aceptar001, B_Restablecer026, B_Ajustar024, B_Imprimir004, B_Cancelar002})
    buttons->addWidget(button);
  buttons->addStretch(1);
  // There is nothing to apply or restore until EnableCambios runs after a change.
  B_Aceptar001->setEnabled(false);
  B_Restablecer026->setEnabled(false);
  row->addLayout(buttons);
  return page;
}

// Builds the page for adjusting all lines together, by a percentage over a cost or to a target
// total. It has a radio column of its own, because the groups move between the pages.
QWidget* TKelvoVentasUpdateCostosForm::BuildConfig() {
  auto* page = new QWidget(MainPages);
  page->setObjectName("TabConfig");
  auto* row = new QHBoxLayout(page);
  radios_config_ = new QVBoxLayout;
  row->addLayout(radios_config_);
  auto* rows = new QGridLayout;
  EditPorcent = RealEdit(page, "EditPorcent", Ambos);
  ComboCosto = new QComboBox(page);
  ComboCosto->setObjectName("ComboCosto");
  // The entries must keep the order of the first two options in RadioCostos, since they are
  // matched by index.
  ComboCosto->addItems({"Costo Promedio", "Costo Actual"});
  B_Init015 = Button(page, "B_Init015", ">", 6);
  EditTotal = RealEdit(page, "EditTotal", Numero);
  B_Aju015 = Button(page, "B_Aju015", ">", 4);
  rows->addWidget(new QLabel("Aplicar un ", page), 0, 0);
  rows->addWidget(EditPorcent, 0, 1);
  rows->addWidget(new QLabel("sobre el ", page), 0, 2);
  rows->addWidget(ComboCosto, 0, 3);
  rows->addWidget(B_Init015, 0, 4);
  rows->addWidget(new QLabel(QString::fromUtf8("Cuadrar la operación a un monto de :"), page), 1, 0, 1, 3);
  rows->addWidget(EditTotal, 1, 3);
  rows->addWidget(B_Aju015, 1, 4);
  row->addLayout(rows);
  row->addStretch(1);
  B_Cancel002 = Button(page, "B_Cancel002", "&Cancelar", 5);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(B_Cancel002);
  buttons->addStretch(1);
  row->addLayout(buttons);
  return page;
}

// The caller's titles for code and description; the printout reads them back from the header, and
// the substitutes window takes the second.
void TKelvoVentasUpdateCostosForm::SetTitulos(const QString& code, const QString& description) {
  TitulosCostos->model()->setHeaderData(0, Qt::Horizontal, code);
  TitulosCostos->model()->setHeaderData(1, Qt::Horizontal, description);
}

void TKelvoVentasUpdateCostosForm::AlignTitulos() {
  std::array<int, 6> widths = AlignTitulosWidths(width());
  // The screen's font is wider than the one these widths were set for: a
  // figure's title that would be cut takes its room from the description.
  const QFontMetrics metrics = TitulosCostos->fontMetrics();
  // Only the figure columns are widened, and the description pays for it. A title needing 110
  // pixels in a column of 100 lacks 22 with the margin of 12, so a description of 300 drops to
  // 278.
  for (std::size_t i = 2; i < widths.size(); ++i) {
    const QString title = TitulosCostos->model()->headerData(static_cast<int>(i), Qt::Horizontal).toString();
    const int missing = metrics.horizontalAdvance(title) + 12 - widths[i];
    // The description keeps at least 100 pixels; a title that would take more stays cut, while a
    // later one that lacks less can still be widened.
    if (missing > 0 && widths[1] - missing >= 100) {
      widths[i] += missing;
      widths[1] -= missing;
    }
  }
  for (int i = 0; i < 6; ++i) TitulosCostos->resizeSection(i, widths[static_cast<std::size_t>(i)]);
}

// The two pages share one set of radio groups, so the chosen options hold when the page changes.
// Each group is given the new page as parent and added to that page's column.
void TKelvoVentasUpdateCostosForm::ActivarPagina(QWidget* page) {
  QVBoxLayout* into = page == TabPrecios ? radios_precios_ : radios_config_;
  for (QGroupBox* group : {RadioMonedas, RadioCostos, RadioPrecios}) {
    // Qt hides a widget when its parent changes, which is why the groups are shown again below.
    group->setParent(page);
    into->addWidget(group);
  }
  MainPages->setCurrentWidget(page);
  // The groups keep their visibility across pages.
  RadioMonedas->setVisible(!Ajuste.EsExtranjera && (!loaded_ || Ajuste.MonedasVisible()));
  RadioCostos->show();
  RadioPrecios->show();
}

void TKelvoVentasUpdateCostosForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  RadioMonedas->setVisible(!Ajuste.EsExtranjera);
  // Showing the window again after the load does not start it a second time, which would discard
  // the edits.
  if (!loaded_) TimerLoad->start();
}

// Fills Ajuste from SourceItems and gives the list one blank item per line. With no lines the list
// stays disabled, and UpdateTotales then shows zeros.
void TKelvoVentasUpdateCostosForm::LoadProductos() {
  // The meter appears from five lines on: 5 + 1 is above 5, while 4 + 1 is not.
  qzMeter->setVisible(SourceItems.size() + 1 > 5);
  // Closes the meter and marks the load as done on every way out, also when Load throws, so the
  // timer is not started again by a later show.
  struct TEnd {
    TKelvoVentasUpdateCostosForm& form;
    ~TEnd() {
      DisableMeter(form.qzMeter, nullptr);
      form.loaded_ = true;
    }
  } end{*this};
  TCostAdjustmentTables tables(modules_);
  Ajuste.Load(SourceItems, tables, Settings().CodigoMonedaLocal);
  // Removes the placeholder first, or the row numbers would not match the lines.
  ListaItems->clear();
  for (int i = 0; i < Ajuste.Count(); ++i) ListaItems->addItem(QString());
  if (Ajuste.Count() > 0) ListaItems->setEnabled(true);
  // The group can be hidden here but not brought back: if it was already hidden for a foreign
  // operation, it stays so.
  RadioMonedas->setVisible(!RadioMonedas->isHidden() && Ajuste.MonedaReferencia > 0);
  RadioMonedas->setTitle(Q(Ajuste.FactorCaption()));
  if (ListaItems->count() > 0) ListaItems->setCurrentRow(0);
  ListaItems->setFocus();
}

// A group with nothing checked counts as its first option.
int TKelvoVentasUpdateCostosForm::Checked(const std::vector<QRadioButton*>& group) const {
  for (std::size_t i = 0; i < group.size(); ++i)
    if (group[i]->isChecked()) return static_cast<int>(i);
  return 0;
}

// Copies the radio choices into Ajuste before asking for the totals, since the figures depend on
// them. The captions, the list and the printout later read the same three values.
void TKelvoVentasUpdateCostosForm::UpdateTotales() {
  // With the currency group hidden the user has no choice, so the first option applies whatever is
  // checked.
  Ajuste.Moneda = RadioMonedas->isHidden() ? 0 : Checked(Monedas);
  Ajuste.Costos = Checked(Costos);
  Ajuste.Precios = Checked(Precios);
  const TAjusteTotales t = ListaItems->isEnabled() ? Ajuste.Totales() : TAjusteTotales{};
  // Puts the current total in the target box, so each refresh replaces what was typed there.
  EditTotal->SetInitText(t.Monto);
  LabelMonto->setText(Q(MontoTexto(t.Monto)));
  LabelCostoP->setText(Q(MontoTexto(t.CostoP)));
  LabelUtilidadP->setText(Q(MontoTexto(t.UtilidadP)));
  LabelPromedioP->setText(Q(MontoTexto(t.PorcentP) + "%"));
  LabelCostoA->setText(Q(MontoTexto(t.CostoA)));
  LabelUtilidadA->setText(Q(MontoTexto(t.UtilidadA)));
  LabelActualP->setText(Q(MontoTexto(t.PorcentA) + "%"));
}

// UpdateTotales must come first: the captions, the cost title and the repainted rows all read the
// options it stores in Ajuste.
void TKelvoVentasUpdateCostosForm::RadioMonedasClick() {
  UpdateTotales();
  ListaItems->viewport()->update();
  LabelMontoEt->setText(Q(Ajuste.TotalCaption()));
  TitulosCostos->model()->setHeaderData(3, Qt::Horizontal, Q(Ajuste.CostoTitle()));
  TitulosCostos->model()->setHeaderData(2, Qt::Horizontal,
                                        Ajuste.Precios == 1 ? "Precio con Impuesto" : "Precio sin Impuesto");
  // The combo has no entry for the third cost option, so option 2 is shown as index 1. Without the
  // blocker that change would check the second radio and undo the user's choice.
  const QSignalBlocker block(ComboCosto);
  ComboCosto->setCurrentIndex(std::min(Ajuste.Costos, ComboCosto->count() - 1));
}

// ---- The in-row editor.

bool TKelvoVentasUpdateCostosForm::EditorOpen() const { return !PanelEdit->isHidden(); }

// Opens the price editor over the current row, with the price as the view shows it, with or
// without tax. Nothing happens on a disabled list or without a valid row.
void TKelvoVentasUpdateCostosForm::EnabledList() {
  const int row = ListaItems->currentRow();
  if (!ListaItems->isEnabled() || row < 0 || row >= Ajuste.Count()) return;
  const QRect at = ListaItems->visualItemRect(ListaItems->item(row));
  // The editor covers the price column: sections of 100 and 300 pixels put its left edge at 402.
  const int left = TitulosCostos->sectionSize(0) + TitulosCostos->sectionSize(1) + 2;
  const int width = TitulosCostos->sectionSize(2);
  PanelEdit->setGeometry(left, at.top(), width, std::max(at.height(), EditMonto->sizeHint().height()));
  EditMonto->setGeometry(0, 0, width - 1, PanelEdit->height());
  EditMonto->SetInitText(Ajuste.GetThePrice(row, Ajuste.Precios));
  PanelEdit->show();
  PanelEdit->raise();
  EditMonto->setFocus();
  EditMonto->selectAll();
}

// Closes the editor and drops its text without applying it. focus is false when the list already
// has the focus or the window is about to change page.
void TKelvoVentasUpdateCostosForm::DisableList(bool focus) {
  PanelEdit->hide();
  EditMonto->SetInitText(Currency());
  EditMonto->clear();
  if (focus) ListaItems->setFocus();
}

// Called by the three ways of changing prices: one line, a percentage on all lines, and a target
// total.
void TKelvoVentasUpdateCostosForm::EnableCambios() {
  B_Restablecer026->setEnabled(true);
  B_Aceptar001->setEnabled(true);
}

// Changes one line, and with update also closes the editor and refreshes the window. UpdatexMargen
// passes false, so that the refresh runs once after its loop and not once per line.
void TKelvoVentasUpdateCostosForm::UpdatePrecioItem(bool update, const std::string& text, int row) {
  if (row < 0 || row >= Ajuste.Count()) return;
  // A text that is not a number leaves the line as it was.
  if (!Ajuste.UpdatePrecioItem(text, row)) return;
  // A rejected text has already returned above, so the editor stays open with it for correction.
  if (!update) return;
  DisableList(true);
  ListaItems->viewport()->update();
  UpdateTotales();
  EnableCambios();
}

// Gives the list and its editor their keys. Returning true consumes a key, so neither the widget
// nor the dialog acts on it.
bool TKelvoVentasUpdateCostosForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == ListaItems || watched == EditMonto)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (watched == EditMonto) {
      if (enter) {
        // The text goes to Ajuste unparsed, for the row that is current when Enter is pressed.
        UpdatePrecioItem(true, EditMonto->text().toStdString(), ListaItems->currentRow());
        return true;
      }
      // These keys leave the editor without applying its text. They are consumed, so the arrows
      // close the editor but do not move the row.
      if (key == Qt::Key_Escape || key == Qt::Key_Up || key == Qt::Key_Down) {
        DisableList(true);
        return true;
      }
    } else if (ListaItems->isEnabled()) {
      if (enter) {
        if (EditorOpen())
          DisableList(true);
        else
          EnabledList();
        return true;
      }
      // Here the list has the focus while the editor is open. Escape is consumed, so the dialog
      // does not close with the editor; the arrows pass on to the list and move the row.
      if (EditorOpen() && (key == Qt::Key_Escape || key == Qt::Key_Up || key == Qt::Key_Down)) {
        DisableList(false);
        return key == Qt::Key_Escape;
      }
    }
  } else if (event->type() == QEvent::FocusIn && watched == ListaItems) {
    // Arriving at a filled list selects its first row, so that Enter has a line to edit.
    if (ListaItems->currentRow() < 0 && ListaItems->count() > 0) ListaItems->setCurrentRow(0);
  }
  return TEForm::FormEventFilter(watched, event);
}

// ---- The buttons.

void TKelvoVentasUpdateCostosForm::B_Aceptar001Click(int tag) {
  // The numbers are the tags given to the buttons in BuildTotals and BuildConfig; a new button
  // needs its case here.
  switch (tag) {
    case 0: AplicarAjuste(); return;
    case 1: RestablecerValoresOriginales(); return;
    case 2: reject(); return;
    case 3:
      // The editor is closed before the change of page, and its text is lost if Enter was not
      // pressed.
      if (EditorOpen()) DisableList(false);
      ActivarPagina(TabConfig);
      return;
    case 4: MakeAjusteXTotal(); return;
    case 5: ActivarPagina(TabPrecios); return;
    case 6: UpdatexMargen(); return;
    case 7: ImprimirOperacion(); return;
    default: return;
  }
}

// Applies the same text to each line in turn, then refreshes once. A text that Ajuste rejects
// changes no line.
void TKelvoVentasUpdateCostosForm::UpdatexMargen() {
  qzMeter->show();
  const std::string text = EditPorcent->text().toStdString();
  for (int i = 0; i < Ajuste.Count(); ++i) {
    UpdatePrecioItem(false, text, i);
    // Counts the lines finished before this one: with 8 lines, the third sets 25 and the last 87.
    qzMeter->setValue(Ajuste.Count() == 0 ? 0 : i * 100 / Ajuste.Count());
  }
  DisableMeter(qzMeter, nullptr);
  ListaItems->viewport()->update();
  UpdateTotales();
  EnableCambios();
}

// Ajuste works out the new prices for the typed total. The refresh then writes the total reached
// back into the box, where it can be compared with the one asked for.
void TKelvoVentasUpdateCostosForm::MakeAjusteXTotal() {
  qzMeter->show();
  Ajuste.MakeAjusteXTotal(EditTotal->Value());
  DisableMeter(qzMeter, nullptr);
  ListaItems->viewport()->update();
  UpdateTotales();
  EnableCambios();
}

// Ajuste brings its prices back, and the list and the totals are redrawn because both show them.
void TKelvoVentasUpdateCostosForm::RestablecerValoresOriginales() {
  qzMeter->show();
  Ajuste.Restablecer();
  DisableMeter(qzMeter, nullptr);
  ListaItems->viewport()->update();
  UpdateTotales();
}

// Only Yes goes on; any other answer returns to the window with the edits still there. The changes
// are applied before accept(), so the caller finds them done when the window closes.
void TKelvoVentasUpdateCostosForm::AplicarAjuste() {
  if (MessageDlg("Aplicar los cambios efectuados a la transacción ?\rConfirme su selección.", mtConfirmation,
                 mbYes | mbNo | mbCancel) != mrYes)
    return;
  qzMeter->show();
  Ajuste.Aplicar();
  DisableMeter(qzMeter, nullptr);
  accept();
}

// ---- The printout.

void TKelvoVentasUpdateCostosForm::FillReport(TKelvoReporteViewCostosForm& report) const {
  auto title = [this](int section) {
    // Titles are read from the header as it stands, so the printout follows the chosen cost and
    // tax view.
    return " " + TitulosCostos->model()->headerData(section, Qt::Horizontal).toString().trimmed().toStdString();
  };
  // Code, description, price and cost take the list's titles.
  report.Titles[0] = title(0);
  report.Titles[1] = title(1);
  // From here the report's numbers run one ahead of the list's, because Titles[2] has no
  // counterpart among the list's columns.
  report.Titles[3] = title(2);
  report.Titles[4] = title(3);
  report.Label_Tipo = "Tipo de Operación :" + SourceTipoOperacion;
  // The option numbers are those last stored by UpdateTotales, and they index the radio buttons
  // directly.
  report.Label_TipoCosto = "Tipo de Costo :" + Costos[static_cast<std::size_t>(Ajuste.Costos)]->text().toStdString();
  report.Label_Iva = "Impuesto :" + Precios[static_cast<std::size_t>(Ajuste.Precios)]->text().toStdString();
  report.Label_Moneda.clear();
  report.Label_Factor.clear();
  // Without a choice of currency both labels stay blank; the factor is printed for the foreign
  // option alone.
  if (!RadioMonedas->isHidden()) {
    report.Label_Moneda = "Moneda : " + Monedas[static_cast<std::size_t>(Ajuste.Moneda)]->text().toStdString();
    if (Ajuste.Moneda == 1) report.Label_Factor = RadioMonedas->title().toStdString();
  }
  report.Rows.clear();
  for (int i = 0; i < Ajuste.Count(); ++i) {
    const RegItemsProducto& line = Ajuste.Line(i);
    const TAjusteFila fila = Ajuste.Fila(i);
    TReporteCostosFila row;
    row.Code = line.Code.str();
    row.Descripcion = line.Descripcion.str();
    // A whole quantity prints without decimals and any other with two: 3 stays "3", while 2.5
    // takes the two-decimal format.
    const bool fraction = line.Cantidad != line.Cantidad.TruncTo(0);
    row.Cantidad = QString::fromStdString(Format(fraction ? "%18.2N" : "%18.0N", {line.Cantidad})).trimmed().toStdString();
    row.Precio = MontoTexto(fila.Precio);
    row.Costo = MontoTexto(fila.Costo);
    row.Utilidad = MontoTexto(fila.Utilidad);
    // The printed percentage comes from MargenReporte, not from the Margen that the list shows.
    row.Porcentaje = MontoTexto(Ajuste.MargenReporte(i)) + "%";
    report.Rows.push_back(row);
  }
  // A disabled list still holds its placeholder, which would otherwise be counted as one item.
  report.LTotal_Items = std::to_string(ListaItems->isEnabled() ? ListaItems->count() : 0);
  report.LTotal_Bruto = LabelMontoEt->text().toStdString();
  // The totals are copied from the labels, not worked out again, so the paper agrees with the
  // screen.
  report.LMTotal_Bruto = LabelMonto->text().toStdString();
  report.LMCosto_Promedio = LabelCostoP->text().toStdString();
  report.LMUtilidad = LabelUtilidadP->text().toStdString();
  report.LPUtilidadPromedio = LabelPromedioP->text().toStdString();
  report.LMCosto_Actual = LabelCostoA->text().toStdString();
  report.LMUtilidad_Actual = LabelUtilidadA->text().toStdString();
  report.LPUtilidad_Actual = LabelActualP->text().toStdString();
}

// Without the right to choose a printer, one copy is sent with both page limits at 0. Cancelling
// the chooser prints nothing.
void TKelvoVentasUpdateCostosForm::ImprimirOperacion() {
  TPrinterCatalogue& catalogue = TPrinterCatalogue::Shared();
  int copies = 1, from = 0, to = 0;
  if (Settings().AllowSelectPrinter) {
    TSelectPrinter chooser(catalogue, this);
    if (chooser.exec() != mrOk) return;
    copies = chooser.NumCopies;
    from = chooser.FromPage;
    to = chooser.ToPage;
  }
  try {
    FontTextMeasurer measurer;
    // The report is built on the measurer, which is declared first so that it is destroyed last.
    TKelvoReporteViewCostosForm report(measurer);
    FillReport(report);
    catalogue.PrintPages(report.Prepare(), QString(), QStringLiteral("Costos"), copies, from, to);
  } catch (const std::exception& error) {
    MessageDlg(error.what(), mtError, mbOK);
  }
}

// ---- The side inquiries.

void TKelvoVentasUpdateCostosForm::Histrico1Click(int tag) {
  // Places the product table on the current line's product and opens the chosen inquiry, which
  // reads that record. The guard puts the table back once the inquiry has returned.
  const int row = ListaItems->currentRow();
  if (!ListaItems->isEnabled() || row < 0 || row >= Ajuste.Count()) return;
  nuxtor::TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  if (!products.Active()) return;
  TTableStateGuard guard(products);
  if (products.IndexName() != "") products.SetIndexName("");
  // Searches by RealCode and not by the Code that is printed. A product no longer in the table
  // opens nothing.
  if (!products.FindKey({nuxtor::Variant(Ajuste.Line(row).RealCode.str())})) return;
  switch (tag) {
    case 0: ShowExistencias(row); return;
    case 1: ActiveProveedores(row); return;
    case 2: ActiveSustitutos(row); return;
    default: return;
  }
}

// Relies on the caller having placed the product table. Products of a classification other than 0
// or 3 get a message instead of the window.
void TKelvoVentasUpdateCostosForm::ShowExistencias(int) {
  nuxtor::TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  const int clasificacion = products.FieldByName("FI_CLASIFICACION")->AsInteger();
  if (clasificacion != 0 && clasificacion != 3) {
    UsersMessage(14);
    return;
  }
  nuxtor::TNUXTORTable& warehouses = modules_.InventarioFiles.FDP_DEPOSITO;
  // Stops only when the product uses warehouses and the open table has none; a closed table does
  // not stop it.
  if (products.FieldByName("FI_DEPOSITOS")->AsBoolean() && warehouses.Active() && warehouses.IsEmpty()) {
    MessageDlg("No existen " + MenuCaption("Menu_Depositos") + " creados.", mtWarning, mbOK);
    return;
  }
  TWindowRequest request;
  request.ClassName = "TKelvoExistenciasForm";
  request.Subsystem = 14;
  request.Owner = this;
  // The code is passed as a value, so the window opened does not need the product table to stay on
  // this record.
  request.Properties["KeyProducto"] = Q(products.FieldByName("FI_CODIGO")->AsString());
  ShowRegisteredWindow(request);
}

void TKelvoVentasUpdateCostosForm::ActiveProveedores(int) {
  nuxtor::TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  TKelvoInfoProvInv inquiry(modules_, this);
  // Set before ShowLinks, which opens the inquiry. When it answers false the user gets a message
  // in its place.
  inquiry.SoloConsulta = true;
  inquiry.ProductCode = products.FieldByName("FI_CODIGO")->AsString();
  inquiry.ProductTitle = " " + products.FieldByName("FI_DESCRIPCION")->AsString();
  if (!inquiry.ShowLinks()) UsersMessage(9);
}

// Prepares the substitutes window as read-only and loads it from the product the table stands on.
// The lookup happens before exec(), so a product without substitutes gives a message and no empty
// window.
void TKelvoVentasUpdateCostosForm::ActiveSustitutos(int) {
  nuxtor::TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  TSustitutosForm window(&modules_, this);
  window.setWindowTitle(Q("Sustitutos " + products.FieldByName("FI_DESCRIPCION")->AsString()));
  window.SourceKey.clear();
  window.MaxSustitutos = 5;
  window._ReadOnly = true;
  // The header or its model may be missing, and then the window keeps its own titles.
  if (window.HeaderControl1 != nullptr && window.HeaderControl1->model() != nullptr) {
    window.HeaderControl1->model()->setHeaderData(0, Qt::Horizontal, "Item");
    window.HeaderControl1->model()->setHeaderData(1, Qt::Horizontal,
                                                  TitulosCostos->model()->headerData(1, Qt::Horizontal));
  }
  window.LoadDataSustitutos(products);
  if (window.Lista().Count() == 0) {
    UsersMessage(9);
    return;
  }
  window.exec();
}
