/*
 * Runs a purchase planning window for one supplier: it loads products with stock and sales, lets
 * quantities and replacement costs be typed or filled from a menu, and ends in a preview or an
 * import. The planner reads data and settings, Propuestas applies keys and menu actions, and the
 * form keeps the results in Nodos, Celdas and Ordenes. The list widgets hold blank rows matched by
 * index to those vectors, and one delegate draws the text. Loading starts from a timer after the
 * first show, and a mask of ones and zeros picks the buttons for the page on view.
 */
#include "documents/purchases/qz_leer_compras_form.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_list.h"
#include "documents/framework/window_parts.h"
#include "documents/purchases/qz_leer_compras_report_form.h"
#include "printing/report/preview_seam.h"
#include "printing/report/text_measurer.h"

namespace {

// A number in its column: decimals when asked (or when it has a fraction).
std::string NumeroTexto(Currency value, bool decimals) {
  // Trimmed so that padding from the format cannot push the figure off the right edge of its
  // column.
  return QString::fromStdString(Format(GetFormatNumero(decimals), {value})).trimmed().toStdString();
}
// True when cutting the decimals changes the value: 12.5 becomes 12 and differs, 12.00 does not.
// Quantities use it to show decimals just where they have some.
bool Fraccion(Currency value) { return value.TruncTo(0) != value; }

// A section at least as wide as its title ("Cto.Reposición" was cut at
// 75 points); it never narrows.
void FitTitle(QHeaderView* header, int section) {
  const QString title = header->model()->headerData(section, Qt::Horizontal).toString();
  // The 12 pixels leave a margin around the text, which is measured in the header's own font.
  const int needed = header->fontMetrics().horizontalAdvance(title) + 12;
  if (header->sectionSize(section) < needed) header->resizeSection(section, needed);
}

// Builds a header that stands alone, outside a table view. It needs a model for its titles, so it
// gets one with columns and no rows, owned by the header itself. The sections serve as the column
// positions the delegate draws by, so the list below carries no columns of its own.
QHeaderView* Header(QWidget* parent, const char* name, const std::vector<std::pair<const char*, int>>& sections) {
  auto* header = new QHeaderView(Qt::Horizontal, parent);
  header->setObjectName(name);
  auto* model = new QStandardItemModel(0, static_cast<int>(sections.size()), header);
  for (std::size_t i = 0; i < sections.size(); ++i)
    model->setHeaderData(static_cast<int>(i), Qt::Horizontal, QString::fromUtf8(sections[i].first));
  header->setModel(model);
  header->setSectionResizeMode(QHeaderView::Fixed);
  header->setStretchLastSection(false);
  header->setSectionsClickable(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The asked widths go in first and FitTitle runs after them; in the other order a narrow width
  // would undo the widening.
  for (std::size_t i = 0; i < sections.size(); ++i) header->resizeSection(static_cast<int>(i), sections[i].second);
  for (int i = 0; i < model->columnCount(); ++i) FitTitle(header, i);
  header->setFixedHeight(header->fontMetrics().height() + 8);
  return header;
}

// Use this instead of setHeaderData when a title changes at run time, so that a longer text still
// fits. Going back to a shorter one leaves the section wide.
void SetTitle(QHeaderView* header, int section, const QString& text) {
  header->model()->setHeaderData(section, Qt::Horizontal, text);
  FitTitle(header, section);
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption, int tag) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(name);
  // The tag is the action code: the shared click handler reads it back from this property and
  // switches on it.
  button->setProperty("Tag", tag);
  // In a dialog an auto-default button can be pressed by Enter, which would start an action while
  // the user is typing in a list.
  button->setAutoDefault(false);
  button->setFixedSize(90, 25);
  return button;
}

TKelvoList* List(QWidget* parent, const char* name, int tag) {
  auto* list = new TKelvoList(parent);
  list->setObjectName(name);
  list->setProperty("Tag", tag);
  // Lets the view measure one row and use that height for the rest, which holds because the
  // delegate's height depends on the list and the menu, not on the row.
  list->setUniformItemSizes(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  // With this policy a right click emits customContextMenuRequested, which BuildControls connects
  // for the lists that have a menu.
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  return list;
}

// The three lists drawn by their headers' sections (by the list's tag).
class TPlanningDelegate : public QStyledItemDelegate {
 public:
  // Keeps a reference to the form, so the form must outlive the delegate; the delegate's parent is
  // a list inside that form. Tag 0 draws products, 1 purchase orders and 2 the cells of a matrix.
  TPlanningDelegate(TqzLeerComprasForm& form, int tag, QObject* parent)
      : QStyledItemDelegate(parent), form_(form), tag_(tag) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    PaintListEntry(*painter, option);
    const QHeaderView& header = tag_ == 0 ? *form_.HeaderSeleccion : tag_ == 1 ? *form_.HeaderOrdenes : *form_.HeaderTallas;
    const QWidget* list = tag_ == 0 ? static_cast<QWidget*>(form_.ListaItems)
                                    : tag_ == 1 ? static_cast<QWidget*>(form_.ListaOrden) : form_.ListaMatrices;
    const int row = index.row();
    // Draws one text inside a header section, so resizing or hiding a section moves the drawing
    // with it. A number ends 4 pixels before the right edge. Text starts 3 pixels in, plus the
    // indent: a section at 125 and 275 wide gives text from 128 with a width of 270.
    auto cell = [&](int section, const std::string& text, bool number, int indent = 0) {
      const int left = header.sectionPosition(section);
      const int width = header.sectionSize(section);
      const QRect box = number ? QRect(left, option.rect.top() + 2, width - 4, option.rect.height() - 2)
                               : QRect(left + 3 + indent, option.rect.top() + 2, width - 5 - indent, option.rect.height() - 2);
      painter->drawText(box, (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop, Q(text));
    };
    // A disabled list holds one blank placeholder row that stands for no product, so nothing but
    // its background and the section edges is drawn.
    if (list->isEnabled()) {
      if (tag_ == 1 && row >= 0 && row < static_cast<int>(form_.Ordenes.size())) {
        const TNodoOrden& o = form_.Ordenes[static_cast<std::size_t>(row)];
        cell(0, FormatDateTime("dd/mm/yyyy", o.Fecha), false);
        cell(1, o.Documento, false);
        cell(2, NumeroTexto(o.CtdPendiente, Fraccion(o.CtdPendiente)), true);
        cell(3, NumeroTexto(o.Cantidad, Fraccion(o.Cantidad)), true);
        cell(4, NumeroTexto(o.Costo, true), true);
        cell(5, NumeroTexto(o.Impuesto, true), true);
        cell(6, NumeroTexto(o.Descuentos, true), true);
        cell(7, NumeroTexto(o.Total(), true), true);
        cell(8, o.Proveedor, false);
      } else if (tag_ != 1) {
        const TListaNodos& nodes = tag_ == 0 ? form_.Nodos : form_.Celdas;
        // The range test matters while rows and vector are out of step, as when the back button
        // empties Celdas just before it clears the rows of ListaMatrices.
        if (row >= 0 && row < static_cast<int>(nodes.size())) {
          const TNodoCompra& n = *nodes[static_cast<std::size_t>(row)];
          // The header click switches products between code and reference. Matrix cells ignore
          // that switch and show their code, set in by 15 pixels.
          cell(0, form_.ActiveCode || tag_ == 2 ? n.Codigo : n.Referencia, false, tag_ == 2 ? 15 : 0);
          std::string name = n.Nombre;
          if (tag_ == 0 && form_.MenuAmpliar->isChecked()) {
            // A description wider than its column goes on in a second line.
            const QFontMetrics metrics(painter->font());
            // Cuts two characters at a time until the text fits, so the first line may end a
            // character earlier than it had to. The remainder is taken from the full name by the
            // length kept, so no character is lost between the lines.
            QString first = Q(name);
            const int room = header.sectionSize(1) - 8;
            while (metrics.horizontalAdvance(first) > room && first.size() > 2) first.chop(2);
            const QString rest = Q(name).mid(first.size());
            name = S(first);
            if (!rest.isEmpty()) {
              const int left = header.sectionPosition(1) + 3;
              // The second line starts 19 pixels below the row's top, which fits because sizeHint
              // gives 32 pixels instead of 16 under the same menu check.
              painter->drawText(QRect(left, option.rect.top() + 19, header.sectionSize(1) - 5, 16),
                                Qt::AlignLeft | Qt::AlignTop, rest);
            }
          }
          cell(1, name, false);
          cell(2, NumeroTexto(n.OrdenCompra, Fraccion(n.OrdenCompra)), true);
          cell(3, NumeroTexto(n.Existencia, Fraccion(n.Existencia)), true);
          cell(4, NumeroTexto(n.Cantidad, Fraccion(n.Cantidad)), true);
          cell(5, NumeroTexto(n.CostoReposi, true), true);
          for (int k = 0; k < 3; ++k) {
            // A slot with no period name has its section hidden by IncluirColumna, so there is no
            // column to draw in. Slots 0 to 2 map to sections 6 to 8.
            if (form_.Planner.ListaPeriodos[static_cast<std::size_t>(k)].Name.empty()) continue;
            const Currency sold = n.ArrayVtas[static_cast<std::size_t>(k)];
            cell(6 + k, NumeroTexto(sold, Fraccion(sold)), true);
          }
        }
      }
    }
    PaintSectionEdges(*painter, option, header);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The null test covers the time before the menu exists: BuildControls installs the delegates
    // first and creates MenuAmpliar near its end.
    const bool wide = tag_ == 0 && form_.MenuAmpliar != nullptr && form_.MenuAmpliar->isChecked();
    size.setHeight(wide ? 32 : 16);
    return size;
  }

 private:
  TqzLeerComprasForm& form_;
  int tag_;
};

}  // namespace

// BuildControls must run before ArrangeComponentes, which fills and sizes the widgets it creates.
// The timer is just prepared here; showEvent starts it, so building the form does not load the
// products.
TqzLeerComprasForm::TqzLeerComprasForm(TKelvoDataModules& modules, const std::string& supplier, QWidget* parent)
    : TEForm(parent), CodeOrigen(supplier), Planner(modules, supplier), modules_(modules) {
  setObjectName("qzLeerComprasForm");
  BuildControls();
  ArrangeComponentes();
  TimerLoad = new QTimer(this);
  TimerLoad->setObjectName("TimerLoad");
  TimerLoad->setInterval(200);
  TimerLoad->setSingleShot(true);
  connect(TimerLoad, &QTimer::timeout, this, [this] { TimerLoadTimer(); });
  // Gives Propuestas a way to ask for a product's last purchase without holding the planner. The
  // lambda captures the form, so it is valid while the form lives.
  Propuestas.UltimaCompra = [this](const std::string& code) { return Planner.GetUltimaCompra(code); };
}

TqzLeerComprasForm::~TqzLeerComprasForm() = default;

void TqzLeerComprasForm::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 0);
  MainPage = new QStackedWidget(this);
  MainPage->setObjectName("MainPage");
  layout->addWidget(MainPage, 1);

  TabBasico = new QWidget(MainPage);
  TabBasico->setObjectName("TabBasico");
  {
    auto* column = new QVBoxLayout(TabBasico);
    column->setContentsMargins(0, 0, 0, 0);
    LabelVentas = new QLabel(QString::fromUtf8("Ventas en Und."), TabBasico);
    LabelVentas->setObjectName("LabelVentas");
    column->addWidget(LabelVentas);
    // The three untitled sections are reserved for sales periods; IncluirColumna names or hides
    // them once the planner is set up.
    HeaderSeleccion = Header(TabBasico, "HeaderSeleccion",
                             {{"Código", 125}, {"Descripción", 275}, {"O.Compra", 75}, {"Existencia", 75},
                              {"<Cantidad>", 75}, {"Cto.Reposición", 75}, {"", 75}, {"", 75}, {"", 75}});
    // The helper turns clicks off, and this header turns them on again because its sections act as
    // commands in HeaderSeleccionSectionClick.
    HeaderSeleccion->setSectionsClickable(true);
    column->addWidget(HeaderSeleccion);
    ListaItems = List(TabBasico, "ListaItems", 0);
    ListaItems->setItemDelegate(new TPlanningDelegate(*this, 0, ListaItems));
    column->addWidget(ListaItems, 1);
  }
  TabOrdenes = new QWidget(MainPage);
  TabOrdenes->setObjectName("TabOrdenes");
  {
    auto* column = new QVBoxLayout(TabOrdenes);
    column->setContentsMargins(0, 0, 0, 0);
    PanelOrden = new QLabel(TabOrdenes);
    PanelOrden->setObjectName("PanelOrden");
    column->addWidget(PanelOrden);
    HeaderOrdenes = Header(TabOrdenes, "HeaderOrdenes",
                           {{"Fecha", 75}, {"Documento", 100}, {"Ctd. Pendiente", 85}, {"Cantidad", 85},
                            {"Costo Unitario", 100}, {"Impuestos", 100}, {"Descuentos", 100}, {"Total", 100},
                            {"Proveedor", 1000}});
    column->addWidget(HeaderOrdenes);
    ListaOrden = List(TabOrdenes, "ListaOrden", 1);
    ListaOrden->setItemDelegate(new TPlanningDelegate(*this, 1, ListaOrden));
    column->addWidget(ListaOrden, 1);
  }
  TabMatrices = new QWidget(MainPage);
  TabMatrices->setObjectName("TabMatrices");
  {
    auto* column = new QVBoxLayout(TabMatrices);
    column->setContentsMargins(0, 0, 0, 0);
    PanelMatrices = new QLabel(TabMatrices);
    PanelMatrices->setObjectName("PanelMatrices");
    column->addWidget(PanelMatrices);
    // Keeps the same section order as HeaderSeleccion, because the delegate draws products and
    // cells through one branch with the same section numbers.
    HeaderTallas = Header(TabMatrices, "HeaderTallas",
                          {{"Código Unico", 125}, {"Descripción", 350}, {"O.Compra", 75}, {"Existencia", 75},
                           {"Cantidad", 75}, {"Cto.Reposición", 75}, {"", 75}, {"", 75}, {"", 75}});
    column->addWidget(HeaderTallas);
    ListaMatrices = List(TabMatrices, "ListaMatrices", 2);
    ListaMatrices->setItemDelegate(new TPlanningDelegate(*this, 2, ListaMatrices));
    column->addWidget(ListaMatrices, 1);
  }
  TabConfiguracion = new QWidget(MainPage);
  TabConfiguracion->setObjectName("TabConfiguracion");
  {
    auto* column = new QVBoxLayout(TabConfiguracion);
    CheckHistorico = new QCheckBox(QString::fromUtf8("Incluir ventas de períodos anteriores"), TabConfiguracion);
    CheckHistorico->setObjectName("CheckHistorico");
    CheckActual = new QCheckBox(QString::fromUtf8("Incluir ventas del período actual"), TabConfiguracion);
    CheckActual->setObjectName("CheckActual");
    CheckNotas = new QCheckBox(QString::fromUtf8("Incluir notas de entrega pendientes"), TabConfiguracion);
    CheckNotas->setObjectName("CheckNotas");
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromUtf8("Existencia mínima a evaluar"), TabConfiguracion));
    EditMinimo = new QSpinBox(TabConfiguracion);
    EditMinimo->setObjectName("EditMinimo");
    EditMinimo->setRange(0, 999999);
    row->addWidget(EditMinimo);
    row->addStretch(1);
    for (QWidget* w : {static_cast<QWidget*>(CheckHistorico), static_cast<QWidget*>(CheckActual),
                       static_cast<QWidget*>(CheckNotas)})
      column->addWidget(w);
    column->addLayout(row);
    column->addStretch(1);
    connect(CheckHistorico, &QCheckBox::toggled, this, [this] { CheckHistoricoClick(); });
  }
  // The order fixes the page numbers 0 to 3 that PutTotal and B_Salir016Click compare against, so
  // a new page has to go at the end or those tests must change too.
  for (QWidget* page : {TabBasico, TabOrdenes, TabMatrices, TabConfiguracion}) MainPage->addWidget(page);

  auto* totals = new QHBoxLayout;
  LabelItems = new QLabel(this);
  LabelItems->setObjectName("LabelItems");
  LabelEstimado = new QLabel(this);
  LabelEstimado->setObjectName("LabelEstimado");
  totals->addWidget(LabelItems);
  totals->addStretch(1);
  totals->addWidget(LabelEstimado);
  layout->addLayout(totals);

  // The buttons are laid out by ActiveBotones, left to right from the first.
  auto* bar = new QWidget(this);
  bar->setObjectName("PanelBotones");
  bar->setFixedHeight(33);
  B_Preliminar003 = Button(bar, "B_Preliminar003", "&Preliminar", 1);
  B_Importar009 = Button(bar, "B_Importar009", "&Importar", 15);
  B_Salir016 = Button(bar, "B_Salir016", "&Salir", 20);
  B_Atrar016 = Button(bar, "B_Atrar016", "At&rás", 2);
  B_Grabar009 = Button(bar, "B_Grabar009", "&Grabar", 10);
  // The start position is provisional: ActiveBotones moves the buttons it shows. The pointer is
  // captured by value, since the loop variable is gone by the time a click arrives.
  for (QPushButton* b : {B_Preliminar003, B_Importar009, B_Salir016, B_Atrar016, B_Grabar009}) {
    b->move(4, 4);
    connect(b, &QPushButton::clicked, this, [this, b] { B_Salir016Click(b->property("Tag").toInt()); });
  }
  layout->addWidget(bar);
  qzMeter = AddStatusMeter(*this, *layout);

  PopUpMenu = new QMenu(this);
  PopUpMenu->setObjectName("PopUpMenu");
  // Creates one entry and stores it through the reference in the matching member. The handler
  // captures the form, so popup_matrix_ is read when the entry is chosen, not now; it then tells
  // which list the menu was opened on.
  auto item = [this](QAction*& action, const char* name, const char* caption, int tag, bool checkable = false) {
    action = PopUpMenu->addAction(QString::fromUtf8(caption));
    action->setObjectName(name);
    action->setData(tag);
    action->setCheckable(checkable);
    connect(action, &QAction::triggered, this, [this, tag] { PonerCantidadaCero01Click(tag, popup_matrix_); });
  };
  item(PonerCantidadaCero01, "PonerCantidadaCero01", "Poner Cantidad a Cero (0)", kTagCero);
  // The caption is provisional; PopUpMenuPopup writes the selected quantity into it before the
  // menu opens.
  item(N1, "N1", "...", kTagIgualar);
  item(M_Actual, "M_Actual", "Actual", kTagActual);
  item(M_Historico, "M_Historico", "Actual+Historico", kTagHistorico);
  item(M_Promedio, "M_Promedio", "Promedio", kTagPromedio);
  item(Menu_UltCompra, "Menu_UltCompra", "Asignar cantidad de la última compra", kTagUltCompra);
  item(AsignarExistenciaActual1, "AsignarExistenciaActual1", "Asignar Existencia Actual", kTagExistencia);
  item(MenuMaxima, "MenuMaxima", "Alcanzar existencia máxima", kTagMaxima);
  PopUpMenu->addSeparator();
  item(MenuUpdateReposi, "MenuUpdateReposi", "Actualizar Costos de Reposición", kTagReposicion);
  PopUpMenu->addSeparator();
  item(VerHistricodelproducto1, "VerHistricodelproducto1", "Ver Histórico del producto", kTagHistoricoProd);
  item(Menu_Ordenes, "Menu_Ordenes", "Ver Ordenes de Compra", kTagOrdenes);
  PopUpMenu->addSeparator();
  item(Aplicaratodoslositems1, "Aplicaratodoslositems1", "Aplicar a todos los items", kTagAplicarTodos, true);
  // Checking the entry in code emits toggled but not triggered, so the handler does not run and
  // Propuestas.AplicarTodos is not set here. Its starting value has to agree with this check mark.
  Aplicaratodoslositems1->setChecked(true);
  item(MenuAmpliar, "MenuAmpliar", "Ampliar Descripción", kTagAmpliar, true);
  for (TKelvoList* list : {ListaItems, ListaMatrices}) {
    connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
      PopUpMenuPopup(list == ListaMatrices);
      PopUpMenu->popup(list->viewport()->mapToGlobal(at));
    });
    // Keys reach Propuestas one character at a time, so its buffers are cleared on a row change;
    // what was typed for one product must not run on into the next.
    connect(list, &QListWidget::currentRowChanged, this, [this] { Propuestas.LimpiarBuffers(); });
    list->installEventFilter(this);
  }
  connect(ListaItems, &QListWidget::itemDoubleClicked, this, [this] { EditandoLasMatrices(ListaItems->currentRow()); });
  connect(HeaderSeleccion, &QHeaderView::sectionClicked, this, [this](int s) { HeaderSeleccionSectionClick(s); });
}

// Sets sizes, settings and columns before the first show. The settings are loaded before they are
// copied to the check boxes, and the planner is prepared before IncluirColumna reads its period
// names.
void TqzLeerComprasForm::ArrangeComponentes() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize area = screen->size();
    // Three quarters of the screen each way: 1920 by 1080 gives 1440 by 810.
    resize(static_cast<int>(std::trunc(area.width() * 0.75)), static_cast<int>(std::trunc(area.height() * 0.75)));
  }
  ResizeHeader();
  Planner.LoadConfiguracion();
  InitDataConfiguracion(0);
  Planner.InitArchivosDeMovimiento();
  ListaItems->clear();
  // The blank row in a disabled list is the placeholder for "nothing loaded"; the delegate, the
  // totals and Seleccionado test the enabled state rather than the row count.
  ListaItems->addItem(QString());
  ListaItems->setEnabled(false);
  SetTitle(HeaderSeleccion, 5, QString::fromUtf8("Cto.Reposición"));
  for (int k = 1; k <= 3; ++k) IncluirColumna(k);
  if (Planner.VariosPeriodos) LabelVentas->setText(QString::fromUtf8("Ventas en Unidades."));
  // Adds up the six sections before the sales columns, so the caption's indent puts it over
  // section 6. It has to follow ResizeHeader, which changes the description's width.
  int left = 0;
  for (int s = 0; s <= 5; ++s) left += HeaderSeleccion->sectionSize(s);
  LabelVentas->setIndent(left);
  MainPage->setCurrentWidget(TabBasico);
}

// Gives the description what the other columns leave, reserving 75 for each of three sales columns
// even when they are hidden. With a window 1440 wide and no widened title: 1425 - 425 - 15 - 225 =
// 760. It never goes below 100, and both headers get the same width.
void TqzLeerComprasForm::ResizeHeader() {
  const int total = width() - 15;
  int fixed = 0;
  for (int s : {0, 2, 3, 4, 5}) fixed += HeaderSeleccion->sectionSize(s);
  const int description = std::max(total - fixed - 15 - 3 * 75, 100);
  HeaderSeleccion->resizeSection(1, description);
  HeaderTallas->resizeSection(1, description);
}

// slot runs from 1 to 3: slot 1 reads ListaPeriodos[0] and controls section 6. Both headers are
// changed together so products and cells show the same periods.
void TqzLeerComprasForm::IncluirColumna(int slot) {
  const std::string& name = Planner.ListaPeriodos[static_cast<std::size_t>(slot - 1)].Name;
  const bool shown = !name.empty();
  for (QHeaderView* header : {HeaderSeleccion, HeaderTallas}) {
    SetTitle(header, slot + 5, shown ? Q(name) : QString());
    header->setSectionHidden(slot + 5, !shown);
  }
}

void TqzLeerComprasForm::CentrarWindow() {
  // Centres across the screen and keeps the current height on it, so opening or leaving the
  // settings page does not move the window up or down.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) move((screen->size().width() - width()) / 2, y());
}

void TqzLeerComprasForm::ActivarPagina(QWidget* page) { MainPage->setCurrentWidget(page); }

// The rows are blank items that do not change when the vectors do, so the view has to be told. The
// new layout asks for row heights again, which the wider description needs; the update redraws the
// text.
void TqzLeerComprasForm::Repaint(TKelvoList* list) {
  list->doItemsLayout();
  list->viewport()->update();
}

void TqzLeerComprasForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // A window gets further show events, for example after being hidden, and loading again then
  // would throw away the quantities typed.
  if (loaded_) return;
  loaded_ = true;
  SetTitle(HeaderSeleccion, 0, Q(TitleCode));
  SetTitle(HeaderSeleccion, 1, Q(TitleDescripcion));
  Propuestas.LimpiarBuffers();
  ActiveBotones("11100");
  LoadItems = false;
  // Despite its name, true goes with the quantity column being the one in angle brackets;
  // HeaderSeleccionSectionClick pairs them the same way.
  Propuestas.EditandoCostos = true;
  // Loading waits for the timer so that the window can be drawn first; LoadProductos runs in the
  // interface thread and would otherwise hold back the first paint.
  TimerLoad->start();
}

void TqzLeerComprasForm::TimerLoadTimer() {
  TimerLoad->stop();
  HeaderSeleccion->setEnabled(true);
  ListaItems->setEnabled(true);
  ListaItems->clear();
  qzMeter->show();
  // Turns the planner's progress into a percentage: 3 of 12 gives 25. A total of zero gives 0
  // instead of a division by zero.
  Planner.Meter = [this](int done, int total) {
    qzMeter->setValue(total > 0 ? done * 100 / total : 0);
  };
  std::vector<TNodoCompra> nodes;
  try {
    // If this throws, nodes stays empty and the code goes on to the branch for no products, which
    // leaves the window open with just the exit button.
    nodes = Planner.LoadProductos();
  } catch (const std::exception& e) {
    qzMeter->hide();
    MessageDlg(e.what(), mtError, mbOK);
  }
  Nodos.clear();
  for (TNodoCompra& n : nodes) {
    // The vector and the list grow together, one blank row for each node, because the delegate
    // finds a product by its row number.
    Nodos.push_back(std::make_shared<TNodoCompra>(std::move(n)));
    ListaItems->addItem(QString());
  }
  if (Nodos.empty()) {
    // With nothing to plan, just B_Salir016 remains. Disabling the list also marks the row added
    // below as a placeholder, so the total reads 0 and not 1.
    ActiveBotones("00100");
    HeaderSeleccion->setEnabled(false);
    ListaItems->setEnabled(false);
    ListaItems->addItem(QString());
    UsersMessage(9);
  }
  qzMeter->hide();
  LabelItems->setText(QString::fromUtf8("Total Items. ") +
                      QString::number(ListaItems->isEnabled() ? ListaItems->count() : 0));
  LabelEstimado->clear();
  ListaItems->setCurrentRow(0);
  SetFocusHInt(ListaItems);
}

// Each position of the mask stands for a button in the array's order, and a mask that is too short
// hides the rest. Shown buttons close up from the left: "00011" puts B_Atrar016 at 4 and
// B_Grabar009 at 99. The mask is kept so that ConfigurarWindow can restore it later.
void TqzLeerComprasForm::ActiveBotones(const std::string& mask) {
  QPushButton* const buttons[] = {B_Preliminar003, B_Importar009, B_Salir016, B_Atrar016, B_Grabar009};
  int left = 4;
  for (int i = 0; i < 5; ++i) {
    const bool shown = i < static_cast<int>(mask.size()) && mask[static_cast<std::size_t>(i)] == '1';
    buttons[i]->setVisible(shown);
    if (!shown) continue;
    buttons[i]->move(left, 4);
    left += 95;
  }
  ActualPageString = mask;
}

void TqzLeerComprasForm::PutTotal() {
  const int page = MainPage->currentIndex();
  // The settings page has no list to count, so the label is emptied.
  if (page == 3) {
    LabelItems->clear();
    return;
  }
  const QListWidget* list = page == 0 ? ListaItems : page == 1 ? ListaOrden : ListaMatrices;
  const int count = page == 0 ? static_cast<int>(Nodos.size()) : page == 1 ? static_cast<int>(Ordenes.size())
                                                                          : static_cast<int>(Celdas.size());
  LabelItems->setText(QString::fromUtf8("Total Items : ") + QString::number(list->isEnabled() ? count : 0));
}

// One line with a quantity above zero is enough. It asks for the preview and the import alike, and
// it warns the user itself, so callers just stop on false.
bool TqzLeerComprasForm::OkCantidad() {
  for (const TNodoCompraPtr& n : Nodos)
    if (n->Cantidad > Currency()) return true;
  MessageDlg(kSinCantidadText, mtWarning, mbOK);
  return false;
}

void TqzLeerComprasForm::B_Salir016Click(int tag) {
  switch (tag) {
    case 1:
      if (OkCantidad()) MakePreliminar();
      break;
    case 2: {
      const int page = MainPage->currentIndex();
      if (page == 3) {
        // Leaving the settings by this button copies Planner.Config back into the controls, which
        // drops edits that were not saved.
        RebuildConfiguracion(true);
        break;
      }
      if (page == 2 && matrix_row_ >= 0 && matrix_row_ < static_cast<int>(Nodos.size())) {
        // The cells' quantities are folded into their product before Celdas is cleared; after that
        // the figures typed in the grid would be gone. matrix_row_ says which product they belong
        // to and goes back to -1 once the page is left.
        Nodos[static_cast<std::size_t>(matrix_row_)]->Cantidad = Propuestas.UpdateListaDeMatrices(Celdas);
        Celdas.clear();
        ListaMatrices->clear();
      }
      matrix_row_ = -1;
      ActivarPagina(TabBasico);
      ActiveBotones("11100");
      PutTotal();
      Repaint(ListaItems);
      SetFocusHInt(ListaItems);
      break;
    }
    case 10: {
      // The controls are copied into Planner.Config first, since that is what the planner saves.
      // An empty string back means success.
      InitDataConfiguracion(1);
      const std::string failure = Planner.GrabarConfiguracion();
      if (!failure.empty()) MessageDlg("No es posible grabar la configuración: " + failure, mtError, mbOK);
      break;
    }
    case 15:
      if (OkCantidad() && MessageDlg(kConfirmarImportarText, mtConfirmation, mbYes | mbNo) == mrYes) {
        // Set before the dialog closes, so the opener can tell an import from a plain exit, where
        // the flag keeps the false from showEvent.
        LoadItems = true;
        done(mrOk);
      }
      break;
    case 20: CloseWindow(); break;
    default: break;
  }
}

// Returns null for the placeholder row and for a row out of range, so callers have to test it. The
// pointer belongs to Nodos and must not be kept across a reload.
TNodoCompra* TqzLeerComprasForm::Seleccionado() {
  const int row = ListaItems->currentRow();
  if (!ListaItems->isEnabled() || row < 0 || row >= static_cast<int>(Nodos.size())) return nullptr;
  return Nodos[static_cast<std::size_t>(row)].get();
}

void TqzLeerComprasForm::HeaderSeleccionSectionClick(int section) {
  switch (section) {
    case 0:
      ActiveCode = !ActiveCode;
      SetTitle(HeaderSeleccion, 0, Q(ActiveCode ? TitleCode : TitleReferencia));
      Repaint(ListaItems);
      break;
    case 2:
      // The orders page opens just for a product with a quantity on order; otherwise the user gets
      // a message and the page stays.
      if (TNodoCompra* n = Seleccionado(); n != nullptr && n->OrdenCompra > Currency())
        ActivandoOrdenesDeCompra(ListaItems->currentRow());
      else
        UsersMessage(9);
      break;
    case 4:
      // The angle brackets show which column typed keys go to. The flag and the two titles have to
      // change together, or the user would edit one column while the header points at the other.
      Propuestas.EditandoCostos = true;
      SetTitle(HeaderSeleccion, 4, QString::fromUtf8("<Cantidad>"));
      SetTitle(HeaderSeleccion, 5, QString::fromUtf8("Cto.Reposición"));
      break;
    case 5:
      Propuestas.EditandoCostos = false;
      SetTitle(HeaderSeleccion, 4, QString::fromUtf8("Cantidad"));
      SetTitle(HeaderSeleccion, 5, QString::fromUtf8("<Cto.Reposición>"));
      break;
    default: break;
  }
}

void TqzLeerComprasForm::ListaItemsKeyPress(bool matrix, char key) {
  TKelvoList* list = matrix ? ListaMatrices : ListaItems;
  TListaNodos& nodes = matrix ? Celdas : Nodos;
  const int row = list->currentRow();
  if (!list->isEnabled() || row < 0 || row >= static_cast<int>(nodes.size())) return;
  TNodoCompra& node = *nodes[static_cast<std::size_t>(row)];
  // Tecla works on the node in place and gets the decimal separator in force, so typed decimals
  // follow the user's format. False means the key was not taken as an edit, and the matrix grid is
  // asked for instead.
  if (!Propuestas.Tecla(node, key, FormatSettings().DecimalSeparator)) {
    EditandoLasMatrices(row);
    return;
  }
  list->viewport()->update();
  PutCostoEstimado();
}

void TqzLeerComprasForm::PutCostoEstimado() {
  if (!ListaItems->isEnabled()) return;
  // While a grid is open, the product's own quantity is still the old one until the back button
  // folds the cells in. Passing the row and the cells lets the estimate follow what is being typed
  // there.
  const bool cells = MainPage->currentWidget() == TabMatrices && ListaMatrices->isEnabled();
  const Currency total = PlanningProposals::CostoEstimado(Nodos, cells ? matrix_row_ : -1, cells ? &Celdas : nullptr);
  LabelEstimado->setText(QString::fromUtf8("Reposición Estimada : ") + Q(NumeroTexto(total, true)));
}

void TqzLeerComprasForm::PopUpMenuPopup(bool matrix) {
  // Recorded before PopupList and PopupNodes are asked, and kept for the handler that runs when an
  // entry is chosen.
  popup_matrix_ = matrix;
  TKelvoList* list = PopupList();
  const TListaNodos& nodes = PopupNodes();
  const int row = list->currentRow();
  const TNodoCompra* selected = row >= 0 && row < static_cast<int>(nodes.size()) ? nodes[static_cast<std::size_t>(row)].get() : nullptr;
  // Copying a quantity to other lines needs one above zero to copy, so the entry disappears
  // without it.
  N1->setVisible(selected != nullptr && selected->Cantidad > Currency());
  if (selected != nullptr) N1->setText(QString::fromUtf8("Igualar cantidad a ") + Q(selected->Cantidad.ToPlainString()));
  const TRegPeriodo& actual = Planner.ListaPeriodos[0];
  M_Actual->setText(QString::fromUtf8("Igualar cantidad con Ventas de") + Q(actual.Name));
  M_Actual->setVisible(!actual.Name.empty());
  M_Historico->setText(QString::fromUtf8("Igualar cantidad con ") + Q(actual.Name) + QString::fromUtf8("+Histórico"));
  M_Promedio->setText(QString::fromUtf8("Igualar cantidad con promedio de las ventas"));
  // History needs both the setting and a file path in the second period slot; without either, the
  // sum and the average are not offered.
  const bool history = Planner.Config.IncludeHistoria && !Planner.ListaPeriodos[1].RealPath.empty();
  M_Historico->setVisible(history);
  M_Promedio->setVisible(history);
  const bool on_matrix = MainPage->currentWidget() == TabMatrices;
  const TNodoCompra* product = Seleccionado();
  // Enabled on the same condition that the header click tests, a selected product with a quantity
  // on order, but not while the grid is open.
  Menu_Ordenes->setEnabled(product != nullptr && product->OrdenCompra > Currency() && !on_matrix);
  Menu_UltCompra->setEnabled(!on_matrix);
  MenuAmpliar->setEnabled(!on_matrix);
  MenuMaxima->setEnabled(!on_matrix);
  MenuUpdateReposi->setEnabled(MainPage->currentWidget() == TabBasico);
}

void TqzLeerComprasForm::PonerCantidadaCero01Click(int tag, bool matrix) {
  popup_matrix_ = matrix;
  // These four entries open a window, switch an option or redraw. They return early because no
  // quantity or cost changes, so the estimate need not be worked out again.
  switch (tag) {
    case kTagHistoricoProd: ActivarHistoricoProducto(); return;
    case kTagAplicarTodos: Propuestas.AplicarTodos = Aplicaratodoslositems1->isChecked(); return;
    case kTagOrdenes: ActivandoOrdenesDeCompra(ListaItems->currentRow()); return;
    case kTagAmpliar: Repaint(ListaItems); return;
    default: break;
  }
  TListaNodos& nodes = PopupNodes();
  if (tag == kTagReposicion) {
    // Collects the nodes whose cost changed and asks before writing. If there are none, the user
    // is told and nothing is written.
    const std::vector<const TNodoCompra*> changed = PlanningProposals::CostosCambiados(nodes);
    if (changed.empty()) {
      MessageDlg(kSinReposicionText, mtWarning, mbOK);
      return;
    }
    if (MessageDlg(kConfirmarReposicionText, mtConfirmation, mbYes | mbNo) != mrYes) return;
    std::vector<std::pair<std::string, Currency>> costs;
    // Just the code and the cost go to the update; the nodes themselves stay with the form.
    for (const TNodoCompra* n : changed) costs.emplace_back(n->Codigo, n->CostoReposi);
    try {
      UpdateCostosDeReposicion(modules_, costs);
    } catch (const std::exception& e) {
      MessageDlg(std::string("No se actualizaron los costos de reposición: ") + e.what(), mtError, mbOK);
      return;
    }
    MessageDlg(kProcesoConcluidoText, mtConfirmation, mbOK);
    PutCostoEstimado();
    return;
  }
  // Gets the row as well as the list, since the action may be for the current line or for the
  // whole list, depending on the check mark.
  const bool dispose = Propuestas.Aplicar(tag, nodes, PopupList()->currentRow());
  (void)dispose;
  Repaint(PopupList());
  PutCostoEstimado();
}

void TqzLeerComprasForm::EditandoLasMatrices(int row) {
  if (row < 0 || row >= static_cast<int>(Nodos.size()) || !ListaItems->isEnabled()) return;
  const TNodoCompra& product = *Nodos[static_cast<std::size_t>(row)];
  // A product without a matrix has no cells to open, so a double click on it does nothing.
  if (!product.CodeMatriz) return;
  // The cells start from the product's replacement cost, and the callback looks up by label what
  // Propuestas already holds for them, so a grid opened again can pick up its earlier entries.
  Celdas = Planner.CeldasDelProducto(product.Codigo, product.CostoReposi,
                                     [this, &product](const std::string& label) {
                                       return Propuestas.ExisteNodo(product.Codigo, label);
                                     });
  if (Celdas.empty()) {
    UsersMessage(9);
    return;
  }
  // Sales and orders are read into the cells before the rows are made, so the first paint finds
  // the figures in place. Delivery notes are added just when the settings include them.
  Planner.ReadVentasDelProducto(+1, &Celdas, product.Codigo, 1, 11, nullptr);
  Planner.ReadVentasDelProducto(-1, &Celdas, product.Codigo, 1, 12, nullptr);
  Planner.ReadOrdenesDeCompra(product.Codigo, &Celdas, nullptr);
  if (Planner.Config.IncludeNotas) Planner.ReadVentasDelProducto(+1, &Celdas, product.Codigo, 4, 13, nullptr);
  // Set after the checks that can still give up, so it names a product just when its grid really
  // opens. The back button writes the cells' total to this row.
  matrix_row_ = row;
  ListaMatrices->clear();
  for (std::size_t i = 0; i < Celdas.size(); ++i) ListaMatrices->addItem(QString());
  ListaMatrices->setEnabled(true);
  PanelMatrices->setText(Q(product.Codigo + "-" + product.Nombre));
  ActivarPagina(TabMatrices);
  ActiveBotones("00010");
  PutTotal();
  ListaMatrices->setCurrentRow(0);
  SetFocusHInt(ListaMatrices);
}

void TqzLeerComprasForm::ActivandoOrdenesDeCompra(int row) {
  if (row < 0 || row >= static_cast<int>(Nodos.size())) return;
  const TNodoCompra& product = *Nodos[static_cast<std::size_t>(row)];
  PanelOrden->setText(Q(product.Codigo + "-" + product.Nombre));
  // Held in a local until it is known not to be empty; with no open orders, Ordenes and the page
  // on view stay as they were.
  std::vector<TNodoOrden> orders = Planner.OrdenesAbiertas(product.Codigo);
  if (orders.empty()) {
    UsersMessage(9);
    return;
  }
  Ordenes = std::move(orders);
  ListaOrden->clear();
  // One blank row for each order, after the vector has been replaced, so that the delegate draws
  // from the new list.
  for (std::size_t i = 0; i < Ordenes.size(); ++i) ListaOrden->addItem(QString());
  ActivarPagina(TabOrdenes);
  ActiveBotones("00010");
  PutTotal();
  ListaOrden->setCurrentRow(0);
}

// Opens the history window by its class name through the window factory, so this form does not
// depend on that class. The supplier goes along in the properties, and the product's code too when
// one is selected.
void TqzLeerComprasForm::ActivarHistoricoProducto() {
  TWindowRequest request;
  request.ClassName = "TKelvoConsultaHistoricoForm";
  request.Subsystem = 16;
  request.Owner = this;
  request.Caption = windowTitle();
  request.OptionCaption = QString::fromUtf8("Ver Histórico del producto");
  request.Properties.insert("OrigenModulo", 1);
  request.Properties.insert("SourceCode", Q(CodeOrigen));
  if (const TNodoCompra* n = Seleccionado()) request.Properties.insert("CodePlanifica", Q(n->Codigo));
  ShowRegisteredWindow(request);
}

// Copies between the settings and the controls: 0 fills the controls from Planner.Config, another
// value does the reverse. Neither direction touches the stored settings; that takes
// GrabarConfiguracion.
void TqzLeerComprasForm::InitDataConfiguracion(int direction) {
  TPlanningSettings& c = Planner.Config;
  if (direction == 0) {
    // Without the blocker, checking CheckHistorico would run CheckHistoricoClick, which also
    // checks CheckActual and would hide the stored value. The line that enables CheckActual does
    // here what the silenced handler would have done.
    QSignalBlocker block(CheckHistorico);
    CheckNotas->setChecked(c.IncludeNotas);
    CheckActual->setChecked(c.IncludeActual);
    CheckHistorico->setChecked(c.IncludeHistoria);
    // Clamped while still 64 bits wide, before the cast to int: 5000000 becomes 999999 and a
    // negative value becomes 0, the limits of the spin box.
    EditMinimo->setValue(static_cast<int>(std::clamp<int64_t>(c.EvaluaMinima, 0, 999999)));
    CheckActual->setEnabled(!c.IncludeHistoria);
    return;
  }
  c.IncludeNotas = CheckNotas->isChecked();
  c.IncludeActual = CheckActual->isChecked();
  c.IncludeHistoria = CheckHistorico->isChecked();
  c.EvaluaMinima = EditMinimo->value();
}

// Past periods bring the current one with them: checking the history checks CheckActual and locks
// it. Clearing the history unlocks it but leaves it checked.
void TqzLeerComprasForm::CheckHistoricoClick() {
  CheckActual->setEnabled(!CheckHistorico->isChecked());
  if (CheckHistorico->isChecked()) CheckActual->setChecked(true);
}

void TqzLeerComprasForm::ConfigurarWindow() {
  // A second call while the settings are open would store this page as the one to return to and
  // halve the width again.
  if (MainPage->currentWidget() == TabConfiguracion) return;
  ActualIndexPage = MainPage->currentIndex();
  // Must be saved before ActiveBotones below, which overwrites ActualPageString with the mask of
  // the settings page.
  ReturnPageString = ActualPageString;
  ActivarPagina(TabConfiguracion);
  resize(width() / 2, height());
  PutTotal();
  ActiveBotones("00011");
  CentrarWindow();
}

// Undoes ConfigurarWindow: a window of 1440 that went down to 720 is doubled back, and the saved
// page and buttons return. Call it just after ConfigurarWindow, since it doubles the width without
// a test.
void TqzLeerComprasForm::RebuildConfiguracion(bool reload) {
  resize(width() * 2, height());
  MainPage->setCurrentIndex(ActualIndexPage);
  ActiveBotones(ReturnPageString);
  PutTotal();
  CentrarWindow();
  if (reload) InitDataConfiguracion(0);
}

void TqzLeerComprasForm::MakePreliminar() {
  if (printing_) return;  // one print at a time
  printing_ = true;
  try {
    // Declared before the report, which is given it on construction, so it is destroyed after the
    // report.
    FontTextMeasurer measurer;
    TqzLeerComprasReportForm report(Nodos, Propuestas.ListaDetMatrices, measurer);
    report.OrigenCodigo = ActiveCode;
    report.Titulo = windowTitle().toStdString();
    const std::string p = Settings().EncabezadoStyle ? " " : "";
    auto seccion = [this, &p](int s) {
      return p + HeaderSeleccion->model()->headerData(s, Qt::Horizontal).toString().toStdString();
    };
    // Takes the titles from the header as it stands, brackets and period names included. Section
    // 5, the replacement cost, is left out, so the list jumps from 4 to 6.
    report.Titulos = {seccion(0), seccion(1), " O.Compra", " Existencia", seccion(4), seccion(6), seccion(7), seccion(8)};
    report.ActiveColumnas();
    ShowPreview(report.Prepare(), windowTitle(), true, {});
  } catch (const std::exception& e) {
    MessageDlg(e.what(), mtError, mbOK);
  }
  // Placed after the catch so that a reported failure also clears the flag; otherwise no further
  // preview could be opened from this window.
  qzMeter->hide();
  printing_ = false;
}

QString TqzLeerComprasForm::TextoItems() const { return LabelItems->text(); }

bool TqzLeerComprasForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == ListaItems || watched == ListaMatrices)) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Zero means the key is not for editing. Backspace is set by hand and other keys count just
    // when they give one printable ASCII character, so arrows and Enter go on to the base class.
    char typed = 0;
    if (key->key() == Qt::Key_Backspace) typed = '\b';
    else if (text.size() == 1 && text[0].unicode() < 128 && text[0].isPrint()) typed = static_cast<char>(text[0].unicode());
    if (typed != 0) {
      ListaItemsKeyPress(watched == ListaMatrices, typed);
      // Consumes the key, because a Qt item view would otherwise use typed characters to search
      // its rows and could move the selection.
      return true;
    }
  }
  return TEForm::FormEventFilter(watched, event);
}
