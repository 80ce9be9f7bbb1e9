/*
 * Lets the user tick pending requests and turn them into purchase orders or, in mode 32, into
 * warehouse transfers or discharges. Edited lines go to proceso_, on which propuesta_ (orders) and
 * despacho_ (dispatch) are built. SetSourceOp replaces those three objects, so it has to be called
 * before the constructor's timer runs TimerLoad. The buttons and Esc move between the pages of
 * Paginas through B_Salir016Click. documento_, linea_ and orden_ are row indexes into the
 * documents, the shown lines and the proposal, with -1 for none. A successful posting ends in
 * CerrarTransaccion.
 */
#include "documents/purchases/kelvo_procesar_requisicion_form.h"

#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QFormLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/startup/user_options.h"
#include "core/shell/window_factory.h"
#include "documents/framework/cost_centre_choice.h"
#include "documents/framework/kelvo_main_transacciones.h"
#include "documents/framework/print_form.h"
#include "documents/framework/totales_rules.h"
#include "core/print_formats.h"
#include "documents/purchases/supplier_list_text.h"
#include "documents/purchases/print_requisicion_form.h"
#include "documents/purchases/print_solicitud_form.h"
#include "documents/purchases/requisition_lists.h"
#include "printing/report/preview_seam.h"
#include "printing/report/text_measurer.h"
#include "documents/purchases/requisition_status.h"
#include "documents/purchases/supplier_list_text.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

QString TextoProcesar(const std::string& s) { return QString::fromStdString(s); }

// A line's quantities take the company's quantity decimals only when its
// product keeps decimals.
int DecimalesCantidad(const RRNodoSolicitudes& n) { return n.ManejaDecimales ? Settings().DecimalAllowCtd : 0; }

// Text that doesn't parse counts as zero: emptying a quantity and closing the editor stores 0, not
// the former value.
Currency ValorDeEdicion(const QLineEdit* edit) {
  Currency value;
  if (!Currency::TryParse(edit->text().trimmed().toStdString(), value)) return Currency{};
  return value;
}

// Up/Down/Enter/Esc of the line editor and Enter of the lists, handed to
// the window before the widgets (and the dialog) act on them.
class TProcesarEditorKeys : public QObject {
 public:
  explicit TProcesarEditorKeys(std::function<bool(QObject*, int)> handle, QObject* parent)
      : QObject(parent), handle_(std::move(handle)) {}
  // The handler's true swallows the key press, so neither the widget nor the dialog acts on it;
  // false lets it go its normal way.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    return handle_(watched, static_cast<QKeyEvent*>(event)->key());
  }

 private:
  std::function<bool(QObject*, int)> handle_;
};

// A mouse press on a list's viewport, handed to the window before the list
// acts on it; the list still gets it.
class TProcesarListaPress : public QObject {
 public:
  TProcesarListaPress(std::function<void(const QPoint&)> pressed, QObject* parent)
      : QObject(parent), pressed_(std::move(pressed)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    // The position is in viewport coordinates, which is what itemAt expects in the handlers.
    if (event->type() == QEvent::MouseButtonPress) pressed_(static_cast<QMouseEvent*>(event)->position().toPoint());
    return false;
  }

 private:
  std::function<void(const QPoint&)> pressed_;
};

// The entry texts of a list, one per section of its header.
constexpr int kTextos = Qt::UserRole;
// Flag beside the texts: the delegate draws the entry in red while it isn't selected.
constexpr int kRojo = Qt::UserRole + 1;

// Draws every list by its tag: the entry's colour, a line at each
// section's right edge and each column in its cell.
class TProcesarListaDelegate : public QStyledItemDelegate {
 public:
  TProcesarListaDelegate(int tag, QListWidget* list) : QStyledItemDelegate(list), tag_(tag), list_(list) {}
  // The tag picks the section table paint uses. It has to match the header shown above the list,
  // or the columns drift away from their titles; SetSourceOp therefore changes both together.
  void SetTag(int tag) { tag_ = tag; }
  // A fixed item height: a line of text with room above and below.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // A font 16 pixels high gives entries of 22. The width stays the base delegate's.
    return {QStyledItemDelegate::sizeHint(option, index).width(), option.fontMetrics.height() + 6};
  }
  int Tag() const { return tag_; }

  // Paints in layers: background, section lines, the mark for tag 0, then the texts. The base
  // paint is not called, so whatever an entry should show has to be drawn here. The painter is
  // shared with the other entries, hence save and restore around the changes of pen.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    // The Active colour group is named outright, so the selected entry keeps its colour when the
    // focus goes to the editor or another window.
    painter->fillRect(option.rect, selected ? palette.color(QPalette::Active, QPalette::Highlight)
                                            : palette.color(QPalette::Base));
    QColor text = selected ? palette.color(QPalette::Active, QPalette::HighlightedText) : QColor(Qt::black);
    // Red gives way to the selection's own text colour, which is meant to be read on the
    // highlight.
    if (!selected && index.data(kRojo).toBool()) text = Qt::red;
    const std::vector<TSeccionLista>& secciones = SeccionesDeLista(tag_);
    painter->setPen(palette.color(QPalette::Mid));
    int right = 0;
    for (const TSeccionLista& s : secciones) {
      right += s.Ancho;
      // Widths of 100 and 60 put the lines at x 99 and 159, the last pixel of each section.
      painter->drawLine(right - 1, option.rect.top(), right - 1, option.rect.bottom());
    }
    if (tag_ == 0) {  // the mark of a pending document
      QStyleOptionViewItem check(option);
      check.rect = QRect(option.rect.left() + 2, option.rect.top() + 1, 13, 13);
      // Draws the state kept under CheckStateRole. The click that changes it is still handled by
      // the base delegate, because editorEvent is not overridden here.
      check.state = (check.state & ~QStyle::State_HasFocus) |
                    (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
      list_->style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, list_);
    }
    // A disabled list shows its background and section lines but no texts.
    if (list_->isEnabled()) {
      const QStringList textos = index.data(kTextos).toStringList();
      painter->setPen(text);
      int left = option.rect.left();
      // Bounded by both counts: an entry with fewer texts than sections leaves the remaining cells
      // blank, and surplus texts are not drawn.
      for (int i = 0; i < static_cast<int>(secciones.size()) && i < textos.size(); ++i) {
        const TSeccionLista& s = secciones[static_cast<std::size_t>(i)];
        QRect cell(left + 2, option.rect.top() + 2, s.Ancho - 2, option.rect.height() - 2);
        // Leaves room for the mark: it takes pixels 2 to 14 of the entry, and with the later
        // margin the text starts at 19.
        if (i == 0 && tag_ == 0) cell.setLeft(cell.left() + 15);
        // Right-aligned figures get a wider right margin, which keeps them off the section line.
        cell = cell.adjusted(2, 0, s.Derecha ? -4 : -2, 0);
        painter->drawText(cell, Qt::AlignTop | (s.Derecha ? Qt::AlignRight : Qt::AlignLeft), textos[i]);
        left += s.Ancho;
      }
    }
    painter->restore();
  }

 private:
  int tag_;
  QListWidget* list_;
};

// The header a list is drawn against: fixed sections of its tag.
QHeaderView* CabeceraDeLista(int tag, QWidget* parent) {
  auto* header = new QHeaderView(Qt::Horizontal, parent);
  // setModel doesn't take ownership, so the header is made the model's parent and deletes it with
  // itself.
  auto* model = new QStandardItemModel(header);
  header->setModel(model);
  // The user can't drag the sections: the delegate paints from the table's widths and would not
  // follow a resized header.
  header->setSectionResizeMode(QHeaderView::Fixed);
  header->setStretchLastSection(false);
  // Off by default; the constructor turns it on for OrdenHeader, whose supplier column sorts.
  header->setSectionsClickable(false);
  header->setFixedHeight(header->fontMetrics().height() + 8);
  const auto& secciones = SeccionesDeLista(tag);
  model->setColumnCount(static_cast<int>(secciones.size()));
  for (int i = 0; i < static_cast<int>(secciones.size()); ++i) {
    model->setHeaderData(i, Qt::Horizontal, QString::fromUtf8(secciones[static_cast<std::size_t>(i)].Titulo));
    header->resizeSection(i, secciones[static_cast<std::size_t>(i)].Ancho);
  }
  return header;
}

// The entry of a list: its columns joined (the text a reader finds) and
// the columns the delegate draws.
QListWidgetItem* Entrada(const std::vector<std::string>& textos, bool rojo) {
  QStringList columnas;
  std::string unido;
  for (const std::string& t : textos) {
    columnas << QString::fromStdString(t);
    // Texts "A1" and "Bolt" join as "A1  Bolt". Blank texts at the start add no separator, since
    // unido is still empty then.
    unido += (unido.empty() ? "" : "  ") + t;
  }
  // Made without a list; the caller's addItem hands ownership to the list.
  auto* item = new QListWidgetItem(QString::fromStdString(unido));
  item->setData(kTextos, columnas);
  item->setData(kRojo, rojo);
  return item;
}

}  // namespace

// Builds the pages, menus and connections without reading any document; the data arrives with
// TimerLoad. Pages and widgets are Qt children of the window and go with it. The order matters in
// places: the floating editors need their list's viewport, and the key filter at the end needs the
// lists and fields it is installed on.
TKelvoProcesarRequisicionForm::TKelvoProcesarRequisicionForm(TKelvoDataModules& modules, QWidget* parent)
    : TEForm(parent), modules_(modules) {
  setObjectName("KelvoProcesarRequisicionForm");
  // The lists and the line editor move with their own keys (Enter opens and
  // stores, Up and Down walk the editor), not the form's Enter-as-Tab.
  SetListening(false);
  // proceso_ comes first because the other two are built on it.
  proceso_ = std::make_unique<RequisitionProcessing>(modules_, source_op_);
  propuesta_ = std::make_unique<OrderProposal>(modules_, *proceso_);
  despacho_ = std::make_unique<RequisitionDispatch>(modules_, *proceso_);

  auto* root = new QVBoxLayout(this);
  auto* cuerpo = new QHBoxLayout;
  ListaOperaciones = new QListWidget(this);
  ListaOperaciones->setObjectName("ListaOperaciones");
  // The tags pair a list with its section table and its texts: 0 the pending documents, 1 a
  // document's lines, 2 the proposed order lines, 3 the summary by supplier, 4 the dispatch lines,
  // 5 the summary by product.
  ListaOperaciones->setItemDelegate(new TProcesarListaDelegate(0, ListaOperaciones));
  auto* izquierda = new QVBoxLayout;
  SolicitudHeader = CabeceraDeLista(0, this);
  izquierda->addWidget(SolicitudHeader);
  izquierda->addWidget(ListaOperaciones, 1);
  cuerpo->addLayout(izquierda, 0);
  ListaOperaciones->setMinimumWidth(360);
  auto* derecha = new QVBoxLayout;
  // The chosen document's supplier (the origin warehouse in mode 32), its
  // caption before it and the document's number after it.
  auto* proveedor = new QHBoxLayout;
  LabelProveedor = new QLabel(TextoProcesar(MenuCaption("Menu_Proveedores")), this);
  LabelProveedor->setObjectName("LabelProveedor");
  proveedor->addWidget(LabelProveedor);
  ComboProveedores = new QComboBox(this);
  ComboProveedores->setObjectName("ComboProveedores");
  proveedor->addWidget(ComboProveedores, 1);
  ComboDeposito = new QComboBox(this);
  ComboDeposito->setObjectName("ComboDeposito");
  // Stays hidden for the order modes; SetSourceOp shows it in place of ComboProveedores in mode
  // 32.
  ComboDeposito->hide();
  proveedor->addWidget(ComboDeposito, 1);
  derecha->addLayout(proveedor);
  ListaItems = new QListWidget(this);
  ListaItems->setObjectName("ListaItems");
  ListaItems->setItemDelegate(new TProcesarListaDelegate(1, ListaItems));
  ItemHeader = CabeceraDeLista(1, this);
  // ListaItems has two headers, one for orders and one for dispatch. Just one is visible at a
  // time, matching the delegate's tag.
  HeaderDespacho = CabeceraDeLista(4, this);
  HeaderDespacho->hide();
  derecha->addWidget(ItemHeader);
  derecha->addWidget(HeaderDespacho);
  derecha->addWidget(ListaItems, 1);
  cuerpo->addLayout(derecha, 3);
  Paginas = new QStackedWidget(this);
  TabBasico = new QWidget(Paginas);
  // Setting the layout moves the lists and combos, created as children of the window, under this
  // page, so they disappear with it when another page is shown.
  TabBasico->setLayout(cuerpo);
  cuerpo->setContentsMargins(0, 0, 0, 0);
  Paginas->addWidget(TabBasico);
  LabelTitle = new QLabel(this);
  LabelTitle->setObjectName("LabelTitle");
  QFont titulo = LabelTitle->font();
  titulo.setBold(true);
  titulo.setPointSizeF(titulo.pointSizeF() * 1.25);
  LabelTitle->setFont(titulo);
  root->addWidget(LabelTitle);
  root->addWidget(Paginas, 1);

  TabOrdenes = new QWidget(Paginas);
  auto* ordenes = new QVBoxLayout(TabOrdenes);
  ordenes->setContentsMargins(0, 0, 0, 0);
  OrdenHeader = CabeceraDeLista(2, TabOrdenes);
  OrdenHeader->setSectionsClickable(true);
  ListaOrden = new QListWidget(TabOrdenes);
  ListaOrden->setObjectName("ListaOrden");
  ListaOrden->setItemDelegate(new TProcesarListaDelegate(2, ListaOrden));
  ordenes->addWidget(OrdenHeader);
  ordenes->addWidget(ListaOrden, 1);
  Paginas->addWidget(TabOrdenes);
  // A child of the viewport rather than of the page, so that the rectangle from visualItemRect can
  // be used directly to place it over an entry.
  PanelProveedor = new QFrame(ListaOrden->viewport());
  PanelProveedor->setObjectName("PanelProveedor");
  PanelProveedor->setFrameShape(QFrame::Box);
  PanelProveedor->setAutoFillBackground(true);
  auto* fila_orden = new QHBoxLayout(PanelProveedor);
  fila_orden->setContentsMargins(1, 1, 1, 1);
  EditCode = new QLineEdit(PanelProveedor);
  EditCode->setMaxLength(20);
  EditCtd = new QLineEdit(PanelProveedor);
  EditDay = new QLineEdit(PanelProveedor);
  EditCto = new QLineEdit(PanelProveedor);
  EditCode->setObjectName("EditCode");
  EditCtd->setObjectName("EditCtd");
  EditDay->setObjectName("EditDay");
  EditCto->setObjectName("EditCto");
  EditCode->setFixedWidth(290);
  fila_orden->addWidget(EditCode);
  for (QLineEdit* e : {EditCtd, EditDay, EditCto}) {
    e->setAlignment(Qt::AlignRight);
    e->setFixedWidth(95);
    fila_orden->addWidget(e);
  }
  PanelProveedor->hide();

  TabResumen = new QWidget(Paginas);
  auto* resumen = new QVBoxLayout(TabResumen);
  resumen->setContentsMargins(0, 0, 0, 0);
  ProveedorHeader = CabeceraDeLista(3, TabResumen);
  ListaResumen = new QListWidget(TabResumen);
  ListaResumen->setObjectName("ListaResumen");
  ListaResumen->setItemDelegate(new TProcesarListaDelegate(3, ListaResumen));
  resumen->addWidget(ProveedorHeader);
  resumen->addWidget(ListaResumen, 1);
  Paginas->addWidget(TabResumen);

  TabTotalizar = new QWidget(Paginas);
  auto* totales = new QFormLayout(TabTotalizar);
  Edit_Bruto = new QLineEdit(TabTotalizar);
  Edit_Impuesto1 = new QLineEdit(TabTotalizar);
  Edit_Impuesto2 = new QLineEdit(TabTotalizar);
  Edit_TotalNeto = new QLineEdit(TabTotalizar);
  EditTOrdenes = new QLineEdit(TabTotalizar);
  for (QLineEdit* e : {Edit_Bruto, Edit_Impuesto1, Edit_Impuesto2, Edit_TotalNeto, EditTOrdenes}) {
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    e->setMaximumWidth(200);
  }
  Edit_Condiciones = new QLineEdit("Crédito", TabTotalizar);
  Edit_Condiciones->setObjectName("Edit_Condiciones");
  Edit_Condiciones->setMaxLength(80);
  Edit_FEmision = new QLineEdit(TabTotalizar);
  Edit_FEmision->setObjectName("Edit_FEmision");
  Edit_FVence = new QLineEdit(TabTotalizar);
  Edit_FVence->setObjectName("Edit_FVence");
  Edit_DiasVencimiento = new QSpinBox(TabTotalizar);
  Edit_DiasVencimiento->setObjectName("Edit_DiasVencimiento");
  Edit_DiasVencimiento->setRange(0, 999);
  for (QWidget* e : std::initializer_list<QWidget*>{Edit_FEmision, Edit_FVence, Edit_DiasVencimiento})
    e->setMaximumWidth(120);
  ComboOperacion = new QComboBox(TabTotalizar);
  ComboOperacion->setObjectName("ComboOperacion");
  ComboOperacion->setEditable(true);
  // Qt must not add typed text by itself: AceptarClasificacion stores it as a classification first
  // and then reloads the list with its code.
  ComboOperacion->setInsertPolicy(QComboBox::NoInsert);
  ComboDepositoOrden = new QComboBox(TabTotalizar);
  ComboDepositoOrden->setObjectName("ComboDepositoOrden");
  MemoDetalle = new QPlainTextEdit(TabTotalizar);
  MemoDetalle->setObjectName("MemoDetalle");
  MemoDetalle->setMaximumHeight(100);
  totales->addRow("Total Bruto", Edit_Bruto);
  totales->addRow(TextoProcesar(Settings().TituloImpuesto1), Edit_Impuesto1);
  totales->addRow(TextoProcesar(Settings().TituloImpuesto2), Edit_Impuesto2);
  totales->addRow("Total Neto", Edit_TotalNeto);
  totales->addRow("Ordenes", EditTOrdenes);
  totales->addRow("Condiciones", Edit_Condiciones);
  totales->addRow("Fecha de Emisión", Edit_FEmision);
  auto* vence = new QHBoxLayout;
  vence->addWidget(Edit_FVence);
  vence->addWidget(new QLabel("Días", TabTotalizar));
  vence->addWidget(Edit_DiasVencimiento);
  vence->addStretch(1);
  totales->addRow("Vencimiento", vence);
  LabelClasificaOrden = new QLabel(TabTotalizar);
  LabelClasificaOrden->setObjectName("LabelClasificaOrden");
  totales->addRow(LabelClasificaOrden, ComboOperacion);
  LabelDeposito = new QLabel(TabTotalizar);
  LabelDeposito->setObjectName("LabelDeposito");
  totales->addRow(LabelDeposito, ComboDepositoOrden);
  totales->addRow("Detalle", MemoDetalle);
  Paginas->addWidget(TabTotalizar);

  TabResumenProducto = new QWidget(Paginas);
  auto* productos = new QVBoxLayout(TabResumenProducto);
  productos->setContentsMargins(0, 0, 0, 0);
  HeaderResumen = CabeceraDeLista(5, TabResumenProducto);
  ListaProductos = new QListWidget(TabResumenProducto);
  ListaProductos->setObjectName("ListaProductos");
  ListaProductos->setItemDelegate(new TProcesarListaDelegate(5, ListaProductos));
  productos->addWidget(HeaderResumen);
  productos->addWidget(ListaProductos, 1);
  Paginas->addWidget(TabResumenProducto);

  TabTotalCargo = new QWidget(Paginas);
  auto* cargo = new QFormLayout(TabTotalCargo);
  EditEmision = new QLineEdit(TabTotalCargo);
  EditEmision->setObjectName("EditEmision");
  EditEmision->setMaximumWidth(120);
  ComboClasifica = new QComboBox(TabTotalCargo);
  ComboClasifica->setObjectName("ComboClasifica");
  ComboClasifica->setEditable(true);
  ComboClasifica->setInsertPolicy(QComboBox::NoInsert);
  for (QComboBox* combo : {ComboOperacion, ComboClasifica}) {
    combo->lineEdit()->setMaxLength(40);
    connect(combo, &QComboBox::activated, this, [this, combo] { AceptarClasificacion(combo); });
    // Picking an entry and leaving the field can both report the same text. Once the
    // classification is in the list, a second call just finds it and selects it again.
    connect(combo->lineEdit(), &QLineEdit::editingFinished, this, [this, combo] { AceptarClasificacion(combo); });
  }
  ComboTransaccion = new QComboBox(TabTotalCargo);
  ComboTransaccion->setObjectName("ComboTransaccion");
  ComboDestino = new QComboBox(TabTotalCargo);
  ComboDestino->setObjectName("ComboDestino");
  Combo_Tipo = new QComboBox(TabTotalCargo);
  Combo_Tipo->setObjectName("Combo_Tipo");
  Combo_Tipo->addItems({"Normal", "Autoconsumo", "Retiro"});
  EditResponsable = new QLineEdit(TabTotalCargo);
  EditAutorizado = new QLineEdit(TabTotalCargo);
  EditProposito = new QLineEdit(TabTotalCargo);
  EditResponsable->setObjectName("EditResponsable");
  EditAutorizado->setObjectName("EditAutorizado");
  EditProposito->setObjectName("EditProposito");
  for (QLineEdit* e : {EditResponsable, EditAutorizado, EditProposito}) e->setMaxLength(80);
  MemoTraslado = new QPlainTextEdit(TabTotalCargo);
  MemoTraslado->setMaximumHeight(100);
  cargo->addRow("Fecha de Emisión", EditEmision);
  LabelClasifica = new QLabel(TabTotalCargo);
  LabelClasifica->setObjectName("LabelClasifica");
  cargo->addRow(LabelClasifica, ComboClasifica);
  cargo->addRow("Transacción", ComboTransaccion);
  // The warehouse menu's caption as shown, then " destino : ".
  LabelDestino = new QLabel(TextoProcesar(MenuCaption("Menu_Depositos") + " destino : "), TabTotalCargo);
  LabelDestino->setObjectName("LabelDestino");
  cargo->addRow(LabelDestino, ComboDestino);
  cargo->addRow("Tipo", Combo_Tipo);
  cargo->addRow("Responsable", EditResponsable);
  cargo->addRow("Autorizado por", EditAutorizado);
  cargo->addRow("Propósito", EditProposito);
  Edit_CentroDeCosto = new QLineEdit(TabTotalCargo);
  Edit_CentroDeCosto->setObjectName("Edit_CentroDeCosto");
  Edit_CentroDeCosto->setReadOnly(true);
  Edit_CentroDeCosto->setMaxLength(60);
  BInfoCentro_006 = new QPushButton("...", TabTotalCargo);
  BInfoCentro_006->setObjectName("BInfoCentro_006");
  BInfoCentro_006->setFixedWidth(28);
  auto* centro = new QHBoxLayout;
  centro->addWidget(Edit_CentroDeCosto, 1);
  centro->addWidget(BInfoCentro_006);
  LEdit_Centro = new QLabel("Centro de Costo", TabTotalCargo);
  cargo->addRow(LEdit_Centro, centro);
  cargo->addRow("Detalle", MemoTraslado);
  Paginas->addWidget(TabTotalCargo);
  connect(BInfoCentro_006, &QPushButton::clicked, this, [this] { BInfoCentro_006Click(); });
  // Runs when the user switches between transfer and discharge. InitCamposDespacho blocks this
  // signal while it fills the combo, and sets the same fields itself.
  connect(ComboTransaccion, &QComboBox::currentIndexChanged, this, [this](int) {
    const bool traslado = GetUpdateOperacion() == _Traslados;
    // A transfer needs a destination. Data 0 is the placeholder of an empty warehouse table, so
    // the combo stays disabled even for a transfer.
    ComboDestino->setEnabled(traslado && ComboDestino->currentData().toInt() != 0);
    // The discharge type has no meaning for a transfer.
    Combo_Tipo->setEnabled(!traslado);
    InitPoliticasTransaccion();
  });
  connect(ComboDestino, &QComboBox::currentIndexChanged, this, [this](int) {
    // Another destination: the lines shown no longer hold.
    CerrarEdicion();
    ListaItems->clear();
    items_.clear();
    // With no document open, CargarItems returns at once and UpdateStatus hides the item count and
    // number.
    documento_ = -1;
  });
  connect(Edit_DiasVencimiento, &QSpinBox::valueChanged, this, [this](int days) {
    TDateTime emision = 0;
    // inside_fecha_ is set while code changes the dates and days together; without this test
    // setValue would compute the due date a second time over the one just written. An unreadable
    // issue date leaves the due date as it stands.
    if (inside_fecha_ || !TryStrToDate(Edit_FEmision->text().toStdString(), emision)) return;
    Edit_FVence->setText(TextoProcesar(DateToStr(FechaVencePorDias(emision, days))));
  });
  // Both date fields share one handler; the first argument of ReviewFechas tells it whether the
  // issue date or the due date was edited.
  for (QLineEdit* fecha : {Edit_FEmision, Edit_FVence})
    connect(fecha, &QLineEdit::editingFinished, this, [this, fecha] {
      TDateTime emision = 0, vence = 0;
      // Both dates must be readable before anything is adjusted; otherwise the three fields keep
      // what the user typed.
      if (!TryStrToDate(Edit_FEmision->text().toStdString(), emision) ||
          !TryStrToDate(Edit_FVence->text().toStdString(), vence))
        return;
      // Stops the setValue below from running the valueChanged handler, which would overwrite the
      // due date.
      inside_fecha_ = true;
      int32_t dias = Edit_DiasVencimiento->value();
      ReviewFechas(fecha == Edit_FEmision, emision, vence, dias);
      Edit_FEmision->setText(TextoProcesar(DateToStr(emision)));
      Edit_FVence->setText(TextoProcesar(DateToStr(vence)));
      Edit_DiasVencimiento->setValue(dias);
      inside_fecha_ = false;
    });

  connect(ListaOrden, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { EditarOrden(ListaOrden->row(item)); });
  connect(ListaOrden, &QListWidget::itemClicked, this, [this](QListWidgetItem*) {
    PanelProveedor->hide();  // a single click closes the editor without storing
    orden_ = -1;
  });
  connect(OrdenHeader, &QHeaderView::sectionClicked, this, [this](int section) {
    if (section != 2) return;  // "Proveedor" re-sorts by supplier, product and lot
    // orden_ is a row number, so the open editor has to be stored before the sort; afterwards the
    // same row may hold another line.
    AceptarOrden();
    propuesta_->Reordenar();
    PintarOrden();
  });
  PopUpProveedor = new QMenu(this);
  MenuProveedor = PopUpProveedor->addAction(TextoProcesar(MenuCaption("Menu_Proveedores")));
  MenuCosto = PopUpProveedor->addAction("Asignar el costo");
  MenuDiasEntrega = PopUpProveedor->addAction("Asignar días de Entrega");
  // The actions get tags 0, 1 and 2 in the order supplier, cost, delivery days. Asignar receives
  // that tag and the current row as the source line.
  int asignar = 0;
  for (QAction* a : {MenuProveedor, MenuCosto, MenuDiasEntrega})
    connect(a, &QAction::triggered, this, [this, tag = asignar++] {
      const int row = ListaOrden->currentRow();
      if (row < 0) return;
      propuesta_->Asignar(tag, static_cast<std::size_t>(row));
      PintarOrden();
    });
  ListaOrden->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListaOrden, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The captions and enabling depend on the current row, so they are worked out right before the
    // menu opens.
    PopUpProveedorPopup();
    PopUpProveedor->exec(ListaOrden->mapToGlobal(at));
  });

  // The in-place editor: floats over ListaItems on the edited entry.
  PanelEdit = new QFrame(ListaItems->viewport());
  PanelEdit->setObjectName("PanelEdit");
  PanelEdit->setFrameShape(QFrame::Box);
  PanelEdit->setAutoFillBackground(true);
  auto* fila = new QHBoxLayout(PanelEdit);
  fila->setContentsMargins(1, 1, 1, 1);
  EditCantidad = new QLineEdit(PanelEdit);
  EditDias = new QLineEdit(PanelEdit);
  EditCosto = new QLineEdit(PanelEdit);
  EditCantidad->setObjectName("EditCantidad");
  EditDias->setObjectName("EditDias");
  EditCosto->setObjectName("EditCosto");
  for (QLineEdit* e : {EditCantidad, EditDias, EditCosto}) {
    e->setAlignment(Qt::AlignRight);
    e->setFixedWidth(80);
    fila->addWidget(e);
  }
  PanelEdit->hide();

  auto* botones = new QHBoxLayout;
  // Boton is the address of the member pointer the loop fills; Tag is the value B_Salir016Click
  // switches on, not the button's position.
  struct TBoton {
    QPushButton** Boton;
    const char* Nombre;
    const char* Titulo;
    int Tag;
  };
  const TBoton definidos[] = {{&B_Resumen, "B_Resumen030", "&Resumen", 0},
                              {&B_Preliminar, "B_Preliminar006", "&Preliminar", 1},
                              {&B_Totalizar, "B_Totalizar013", "&Totalizar", 2},
                              {&B_Aceptar, "B_Confirm001", "&Aceptar", 3},
                              {&B_Borrar, "B_Borrar010", "&Borrar", 22},
                              {&B_Salir, "B_Salir016", "&Salir", 20}};
  for (const TBoton& d : definidos) {
    auto* b = new QPushButton(d.Titulo, this);
    b->setObjectName(d.Nombre);
    // Dialog buttons are auto-default in Qt, and Enter in a field would press one of them. Here
    // Enter has to walk the editors and open entries.
    b->setAutoDefault(false);
    b->setDefault(false);
    const int tag = d.Tag;
    connect(b, &QPushButton::clicked, this, [this, tag] { B_Salir016Click(tag); });
    botones->addWidget(b);
    *d.Boton = b;
  }
  botones->addStretch(1);  // the shown buttons start at the left edge
  LabelOrden = new QLabel(this);
  LabelItems = new QLabel(this);
  LabelNo = new QLabel(this);
  LabelOrden->setObjectName("LabelOrden");
  LabelItems->setObjectName("LabelItems");
  LabelNo->setObjectName("LabelNo");
  proveedor->addWidget(LabelNo);
  botones->addWidget(LabelOrden);
  botones->addWidget(LabelItems);
  root->addLayout(botones);
  resize(1120, 600);  // room for the editor at the entry's left + 400

  // Keeps documentos_ in step with the mark on screen. Posting, deleting and the menus read
  // Marcado, not the list widget. PintarDocumentos blocks this signal while it rebuilds the
  // entries.
  connect(ListaOperaciones, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    const int row = ListaOperaciones->row(item);
    if (row < 0 || row >= static_cast<int>(documentos_.size())) return;
    documentos_[row].Marcado = item->checkState() == Qt::Checked;
    ReviewDepositos();
  });
  connect(ListaOperaciones, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { AbrirDocumento(ListaOperaciones->row(item)); });
  // A click (also on the mark, which has changed by then) closes what was
  // open and opens the document when it is marked.
  connect(ListaOperaciones, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { ListaOperacionesClick(ListaOperaciones->row(item)); });
  // Another supplier of the same document means another set of lines. The editor closes first
  // because linea_ would point into the reloaded items_.
  connect(ComboProveedores, &QComboBox::currentIndexChanged, this, [this](int) {
    CerrarEdicion();
    CargarItems();
  });
  connect(ComboDeposito, &QComboBox::currentIndexChanged, this, [this](int) {
    // Another warehouse: the stock shown no longer holds.
    proceso_->Deposito = ComboDeposito->currentData().toInt();
    CerrarEdicion();
    ListaItems->clear();
    items_.clear();
    documento_ = -1;
  });
  connect(ListaItems, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { EditarLinea(ListaItems->row(item)); });
  connect(ListaItems, &QListWidget::itemClicked, this, [this](QListWidgetItem*) {
    PanelEdit->hide();  // a single click closes the editor without storing
    linea_ = -1;
  });
  // A press outside any entry closes the open editor, storing its values.
  ListaItems->viewport()->installEventFilter(new TProcesarListaPress(
      [this](const QPoint& at) {
        // A press on an entry is left out here on purpose: it ends in the itemClicked handler,
        // which closes the editor without storing.
        if (PanelEdit->isVisible() && ListaItems->itemAt(at) == nullptr) AceptarLinea();
      },
      this));
  ListaOrden->viewport()->installEventFilter(new TProcesarListaPress(
      [this](const QPoint& at) {
        if (PanelProveedor->isVisible() && ListaOrden->itemAt(at) == nullptr) AceptarOrden();
      },
      this));
  // Leaving a list (its editor included) for another control of the window
  // closes the open editor storing; the focus stays where it went.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    // One side is null when the focus enters or leaves the application, and another window's
    // widget fails the last test. In those cases, such as a message box opening, the editor stays
    // open with its values.
    if (old == nullptr || now == nullptr || now->window() != this) return;
    // The editors are children of their list's viewport, so moving from the list into its editor,
    // or between fields, doesn't count as leaving.
    auto inside = [](QWidget* list, QWidget* w) { return w == list || list->isAncestorOf(w); };
    if (PanelEdit->isVisible() && inside(ListaItems, old) && !inside(ListaItems, now)) AceptarLinea(false);
    if (PanelProveedor->isVisible() && inside(ListaOrden, old) && !inside(ListaOrden, now)) AceptarOrden(false);
  });
  LocateBotones("000001");

  PopupMenu1 = new QMenu(this);
  // The numbers are the tags MarcarTodas1Click understands, not positions in the menu.
  const std::pair<const char*, int> marcas[] = {
      {"&Marcar Todas", 1}, {"&Desmarcar Todas", 0}, {"Dejar solo las marcadas", 3}, {"&Invertir Selección", 2}};
  for (const auto& [titulo, tag] : marcas)
    connect(PopupMenu1->addAction(titulo), &QAction::triggered, this, [this, tag = tag] { MarcarTodas1Click(tag); });
  PopupMenu1->addSeparator()->setObjectName("SeparadorOrden");
  // Orders come with their own run.
  MenuOrdenDias = PopupMenu1->addAction("Orden de Compra en Base a  Dias  de Entrega");
  MenuOrdenCosto = PopupMenu1->addAction("Orden de Compra en Base a  Costo");
  // Rules 4 and 5 reach OrderProposal::PreliminarDeOrden unchanged: 4 proposes by delivery days, 5
  // by cost.
  connect(MenuOrdenDias, &QAction::triggered, this, [this] { PreliminarDeOrden(4); });
  connect(MenuOrdenCosto, &QAction::triggered, this, [this] { PreliminarDeOrden(5); });
  ListaOperaciones->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListaOperaciones, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // Mode 32 makes no orders, so the separator and the two order entries are hidden before the
    // menu opens.
    const bool pedidos = source_op_ != 32;
    for (QAction* a : PopupMenu1->actions())
      if (a->isSeparator() || a == MenuOrdenDias || a == MenuOrdenCosto) a->setVisible(pedidos);
    PopupMenu1->exec(ListaOperaciones->mapToGlobal(at));
  });

  PopupMenu2 = new QMenu(this);
  MenuEntrega = PopupMenu2->addAction("Días de Entrega");
  UltimoCosto = PopupMenu2->addAction("Ultimo Costo");
  connect(MenuEntrega, &QAction::triggered, this, [this] {
    // Shown only: these lines are not stored as edited.
    const int row = ListaItems->currentRow();
    if (row < 0 || row >= static_cast<int>(items_.size())) return;
    const int32_t dias = items_[row].NDiasEntrega;
    // CargarItems fills items_ afresh, so the copied days last until the next reload. A line
    // edited before then goes to proceso_ with the days its editor shows.
    for (RRNodoSolicitudes& n : items_) n.NDiasEntrega = dias;
    PintarItems();
    ListaItems->setCurrentRow(row);
  });
  connect(UltimoCosto, &QAction::triggered, this, [this] {
    // The cost goes into the open editor's field, so without an editor there is nowhere to put it.
    if (!PanelEdit->isVisible() || linea_ < 0) return;
    const RRNodoSolicitudes& n = items_[linea_];
    const Currency costo = proceso_->GetCostoProveedor(true, n.Numero, Sin187(n.NumeroProveedor));
    // Changes just the field; the line takes the cost when AceptarLinea stores the editor.
    EditCosto->setText(TextoProcesar(costo.ToFixedString(Settings().DecimalAllowMto)));
    EditCosto->setFocus();
  });
  // EditCosto is included, so its right click brings this menu instead of the line edit's own cut
  // and paste menu.
  for (QWidget* w : std::initializer_list<QWidget*>{ListaItems, EditCosto}) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& at) {
      PopupMenu2Popup();
      PopupMenu2->exec(w->mapToGlobal(at));
    });
  }

  // One handler serves the lists and both editors. It tests the lists first and then finds the
  // field's place in its editor. Returning true ends the key there; false passes it on, which is
  // how ordinary typing reaches the fields.
  auto* keys = new TProcesarEditorKeys(
      [this](QObject* watched, int key) {
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if ((watched == ListaOperaciones || watched == ListaItems) && key == Qt::Key_Escape) {
          // reject doesn't necessarily close the window: with the line editor open it stores the
          // line and stays.
          reject();
          return true;
        }
        if (watched == ListaOperaciones && enter) {
          AbrirDocumento(ListaOperaciones->currentRow());
          return true;
        }
        if (watched == ListaItems && enter) {
          // The list can have the focus while its editor is open; Enter then stores the values
          // instead of starting another edit.
          if (PanelEdit->isVisible()) AceptarLinea();
          else EditarLinea(ListaItems->currentRow());
          return true;
        }
        if (watched == ListaOrden && enter) {
          if (PanelProveedor->isVisible()) AceptarOrden();
          else EditarOrden(ListaOrden->currentRow());
          return true;
        }
        if (watched == ListaOrden && key == Qt::Key_Escape) {
          // Esc here takes the same road as the Salir button, which stores an open editor and
          // returns to the documents page.
          B_Salir016Click(20);
          return true;
        }
        QLineEdit* orden_campos[] = {EditCode, EditCtd, EditDay, EditCto};
        for (int j = 0; j < 4; ++j) {
          if (orden_campos[j] != watched) continue;
          const bool forward = enter || key == Qt::Key_Down;
          // Leaving either end of the row stores it: Enter or Down in the cost field, or Up in the
          // supplier code. Esc stores as well. In between the focus moves by one: Enter in EditCtd
          // (1) goes to EditDay (2), Up goes to EditCode (0).
          if (key == Qt::Key_Escape || (forward && j == 3) || (key == Qt::Key_Up && j == 0)) {
            AceptarOrden();
            return true;
          }
          if (!forward && key != Qt::Key_Up) return false;
          QLineEdit* next = orden_campos[forward ? j + 1 : j - 1];
          next->setFocus();
          next->selectAll();
          return true;
        }
        QLineEdit* orden[] = {EditCantidad, EditDias, EditCosto};
        int i = 0;
        while (i < 3 && orden[i] != watched) ++i;
        if (i == 3) return false;
        if (key == Qt::Key_Escape) {
          AceptarLinea();  // Esc closes the editor storing its values
          return true;
        }
        const bool forward = enter || key == Qt::Key_Down;
        if (!forward && key != Qt::Key_Up) return false;
        const int next = forward ? i + 1 : i - 1;
        while (true) {
          // The ends are the same as in the order editor: from EditCosto (2) Enter gives 3 and
          // stores, from EditCantidad (0) Up gives -1 and stores.
          if (next < 0 || next > 2) {
            AceptarLinea();
            return true;
          }
          // In mode 32 the first two fields are read-only. Up from EditCosto meets EditDias, which
          // can't be edited, so the line is stored instead of moving there.
          if (!orden[next]->isReadOnly()) {
            orden[next]->setFocus();
            orden[next]->selectAll();
            return true;
          }
          AceptarLinea();
          return true;
        }
      },
      this);
  for (QObject* o : std::initializer_list<QObject*>{ListaOperaciones, ListaItems, EditCantidad, EditDias, EditCosto,
                                                    ListaOrden, EditCode, EditCtd, EditDay, EditCto})
    o->installEventFilter(keys);

  // The load waits for the event loop, which gives the code that creates the window time to call
  // SetSourceOp. TimerLoad chooses its files, combos and documents by that mode.
  QTimer::singleShot(500, this, [this] { TimerLoad(); });
}

TKelvoProcesarRequisicionForm::~TKelvoProcesarRequisicionForm() = default;

// Takes 31 and 32 as they are and turns other values into 30, so 5 becomes 30. It rebuilds the
// working objects and swaps the widgets the mode needs, but loads no documents.
void TKelvoProcesarRequisicionForm::SetSourceOp(int mode) {
  source_op_ = mode == 31 || mode == 32 ? mode : 30;
  // All three are replaced together. The old proposal and dispatch were built on the object this
  // line destroys, so they must not be used before the next two lines have renewed them.
  proceso_ = std::make_unique<RequisitionProcessing>(modules_, source_op_);
  propuesta_ = std::make_unique<OrderProposal>(modules_, *proceso_);
  despacho_ = std::make_unique<RequisitionDispatch>(modules_, *proceso_);
  ComboProveedores->setVisible(source_op_ != 32);
  ComboDeposito->setVisible(source_op_ == 32);
  LabelProveedor->setText(TextoProcesar(MenuCaption(source_op_ == 32 ? "Menu_Depositos" : "Menu_Proveedores")));
  // Mode 32 draws its lines against the dispatch header (tag 4).
  static_cast<TProcesarListaDelegate*>(ListaItems->itemDelegate())->SetTag(source_op_ == 32 ? 4 : 1);
  ItemHeader->setVisible(source_op_ != 32);
  HeaderDespacho->setVisible(source_op_ == 32);
  LocateBotones(source_op_ == 32 ? "101001" : "000001");
}

// The mask has one character per button in the order of the array below, not of the tags: "000011"
// shows Borrar and Salir, "101001" shows Resumen, Totalizar and Salir. A mask that is too short
// hides the buttons it doesn't reach.
void TKelvoProcesarRequisicionForm::LocateBotones(const std::string& mask) {
  QPushButton* orden[] = {B_Resumen, B_Preliminar, B_Totalizar, B_Aceptar, B_Borrar, B_Salir};
  for (std::size_t i = 0; i < 6; ++i) orden[i]->setVisible(i < mask.size() && mask[i] == '1');
}

// Single entry for the six buttons; the key handler and reject also call it with tag 20 to go
// back. Resumen, Preliminar, Totalizar and Aceptar split by mode between the dispatch objects and
// the order proposal.
void TKelvoProcesarRequisicionForm::B_Salir016Click(int tag) {
  switch (tag) {
    case 0:  // Resumen
      if (source_op_ == 32) ActiveResumenXProductos(true);
      else ActiveResumen(true);
      break;
    case 1:  // Preliminar
      if (source_op_ == 32) {
        // Closes the editor without storing, so the report shows the lines as last accepted.
        CerrarEdicion();
        ImprimirPreliminarDeDespacho();
      } else if (ActiveResumen(false)) {
        try {
          FontTextMeasurer measurer;
          // The report is built from the proposal that ActiveResumen(false) has just refreshed.
          // That call also stores an open editor, and it reports an empty proposal itself.
          TPrintSolicitudForm report(*propuesta_, measurer);
          ShowPreview(report.Prepare(), QStringLiteral("Reporte preliminar de Ordenes de compra"), true, {});
        } catch (const std::exception& e) {
          MessageDlg(e.what(), mtError, mbOK);
        }
      }
      break;
    case 2:  // Totalizar
      if (source_op_ != 32) {
        // The summary has to be computed before the totals page, which reads its totals and its
        // number of orders.
        if (ActiveResumen(false)) TotalizaLaOrden(0);
      } else if (ActiveResumenXProductos(false)) {
        // Leaves Preliminar, Aceptar and Salir: the dispatch can be printed for checking before it
        // is posted.
        LocateBotones("010101");
        Paginas->setCurrentWidget(TabTotalCargo);
        EditEmision->setFocus();
      } else {
        UsersMessage(9);
      }
      break;
    case 3:  // Aceptar
      if (source_op_ == 32) ElaborarTrasladosDescargos();
      else ElaborarOrdenesCompra();
      break;
    case 22:
      BorrarDocumentos();
      break;
    // Goes back one page from wherever the window is; only on the documents page does it go on to
    // leave the window.
    case 20:
      if (Paginas->currentWidget() == TabOrdenes) {
        AceptarOrden();
        LocateBotones("000011");
        Paginas->setCurrentWidget(TabBasico);
        UpdateStatus();
        ListaOperaciones->setFocus();
        break;
      }
      if (Paginas->currentWidget() == TabResumen) {
        // ActiveResumen had put the total cost and number of orders into these labels, and they
        // would be out of place on the proposal page.
        LabelItems->clear();
        LabelOrden->clear();
        LocateBotones("111001");
        Paginas->setCurrentWidget(TabOrdenes);
        ListaOrden->setFocus();
        break;
      }
      if (Paginas->currentWidget() == TabTotalizar) {
        // Mode 1 just returns to the proposal; no totals are computed.
        TotalizaLaOrden(1);
        break;
      }
      if (Paginas->currentWidget() == TabResumenProducto || Paginas->currentWidget() == TabTotalCargo) {
        Paginas->setCurrentWidget(TabBasico);
        LocateBotones("101001");
        ListaOperaciones->setFocus();
        break;
      }
      // Mode 32 asks here. Mode 31 asks in reject, where the question is about keeping the work.
      if (source_op_ == 32 &&
          MessageDlg("Salir del módulo. Confirme su selección.", mtConfirmation, mbYes | mbNo) != mrYes)
        break;
      reject();
      break;
    default:
      break;
  }
}

std::string TKelvoProcesarRequisicionForm::SavedWorkPath() {
  // The name is derived from the active user, so the saved work is looked up under whoever is
  // logged in.
  return ResolvePath(SavedWorkFileName(Settings().ActiveUser));
}

// Opens the data files, fills the combos of the mode and then shows the pending documents.
// cargado_ makes a second call harmless, which would otherwise replace documentos_ and lose the
// marks.
void TKelvoProcesarRequisicionForm::TimerLoad() {
  if (cargado_) return;
  cargado_ = true;
  if (!windowTitle().endsWith(' ')) setWindowTitle(windowTitle() + ' ');
  modules_.SistemaFiles.SistemaOpenFiles();
  modules_.InventarioFiles.InventarioOpenFiles();
  modules_.ProveedoresFiles.ProveedoresOpenFiles(false);
  modules_.DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules_.SistemaFiles.qzDataBaseI, false);
  // The files are open by now, which CargarDepositos needs. In mode 32 this also gives proceso_
  // its warehouse before the documents are loaded.
  if (source_op_ == 32) InitCamposDespacho();
  else InitCamposTotalizacion();
  documentos_ = proceso_->LoadOperacionesTransito();
  // Without pending documents the window stays open, but with its lists disabled and just Salir to
  // press.
  if (documentos_.empty()) {
    UsersMessage(9);
    ComboProveedores->setEnabled(false);
    ListaItems->setEnabled(false);
    ListaOperaciones->setEnabled(false);
    LocateBotones("000001");
    UpdateStatus();
    return;
  }
  // Mode 32 keeps the buttons SetSourceOp has already shown.
  if (source_op_ != 32) LocateBotones("000011");
  // Only quotation processing keeps its work for later.
  if (source_op_ == 31) proceso_->LoadFileTemporal(LoadSavedWork(SavedWorkPath()), documentos_);
  // Painted after the saved work has been handed documentos_, so that whatever it changes there is
  // on screen.
  PintarDocumentos();
  ListaOperaciones->setCurrentRow(0);
  ListaOperaciones->setFocus();
  UpdateStatus();
}

void TKelvoProcesarRequisicionForm::PintarDocumentos() {
  // Keeps the rebuild away from the itemChanged handler, which writes marks back into documentos_.
  const QSignalBlocker quiet(ListaOperaciones);
  // This also drops the current row; a caller that needs it, such as AceptarLinea, saves it and
  // sets it again.
  ListaOperaciones->clear();
  for (const TDocumentoPendiente& d : documentos_) {
    QListWidgetItem* item = Entrada(TextosDeDocumento(d), false);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(d.Marcado ? Qt::Checked : Qt::Unchecked);
    ListaOperaciones->addItem(item);
  }
}

// Fills a combo with the warehouses in order of description, keeping the code as the entry's data.
// It serves the origin, the destination and the order's warehouse.
void TKelvoProcesarRequisicionForm::CargarDepositos(QComboBox* combo) {
  const QSignalBlocker quiet(combo);
  combo->clear();
  nuxtor::TNUXTORTable& depositos = modules_.InventarioFiles.FDP_DEPOSITO;
  if (depositos.Active()) {
    TTableStateGuard guard(depositos);
    depositos.SetIndexName("FDP_KEYDESCRIPCION");
    for (depositos.First(); !depositos.Eof(); depositos.Next())
      combo->addItem(TextoProcesar(depositos.FieldByName("FDP_DESCRIPCION")->AsString()),
                     depositos.FieldByName("FDP_CODIGO")->AsInteger());
  }
  if (combo->count() == 0) {
    // A closed or empty table leaves one entry with code 0. The rest of the window reads 0 as no
    // warehouse: ReviewDepositos doesn't enable the combo again and an order gets no warehouse
    // name.
    combo->addItem("Archivo sin información", 0);
    combo->setEnabled(false);
  }
  combo->setCurrentIndex(0);
  // The blocked signals keep the combo's own handler from running, so the first warehouse is
  // passed to proceso_ here.
  if (combo == ComboDeposito) proceso_->Deposito = combo->currentData().toInt();
}

// Locks the origin warehouse as soon as a document is ticked and frees it when none is. The stock
// and quantities shown belong to that warehouse, so it must not change under a selection.
void TKelvoProcesarRequisicionForm::ReviewDepositos() {
  // Code 0 is the placeholder entry; without this test the last line would enable a combo that has
  // nothing to choose.
  if (source_op_ != 32 || ComboDeposito->currentData().toInt() == 0) return;
  const bool marcado =
      std::any_of(documentos_.begin(), documentos_.end(), [](const TDocumentoPendiente& d) { return d.Marcado; });
  ComboDeposito->setEnabled(!marcado);
}

void TKelvoProcesarRequisicionForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  const TKelvoSettings& s = Settings();
  // Read when the window is shown, so a title given after construction still reaches the label.
  LabelTitle->setText(windowTitle());
  // The menu captions as shown end in a blank: two blanks before the colon.
  LabelDeposito->setText(TextoProcesar(MenuCaption("Menu_Depositos") + " :"));
  for (QLabel* label : {LabelClasifica, LabelClasificaOrden}) label->setText(TextoProcesar(s.NameClasificacion + " : "));
}

void TKelvoProcesarRequisicionForm::ListaOperacionesClick(int row) {
  CerrarEdicion();
  ListaItems->clear();
  items_.clear();
  documento_ = -1;
  {
    // Clearing the combo would otherwise run its handler and ask for lines in the middle of the
    // reset.
    const QSignalBlocker quiet(ComboProveedores);
    ComboProveedores->clear();
  }
  // A single click opens just ticked documents; clicking an unticked one leaves the lines empty.
  // Double click and Enter call AbrirDocumento directly and open it in either case.
  if (row >= 0 && row < static_cast<int>(documentos_.size()) && documentos_[row].Marcado) AbrirDocumento(row);
  ReviewDepositos();
  UpdateStatus();
}

void TKelvoProcesarRequisicionForm::AbrirDocumento(int row) {
  if (row < 0 || row >= static_cast<int>(documentos_.size())) return;
  CerrarEdicion();
  documento_ = row;
  // Adding the first supplier already selects it and would load the lines through the combo's
  // handler. With the signal blocked they are loaded once, by the call to CargarItems below.
  const QSignalBlocker quiet(ComboProveedores);
  ComboProveedores->clear();
  // A dispatch has no supplier choice: the combo stays empty and the lines are asked for without
  // one.
  if (source_op_ != 32)
    for (const TProveedorLista& p : proceso_->LoadProveedores(documentos_[row].StringProveedores))
      ComboProveedores->addItem(TextoProcesar(p.Responsable), TextoProcesar(p.Numero));
  if (ComboProveedores->count() > 0) ComboProveedores->setCurrentIndex(0);
  CargarItems();
  ListaItems->setFocus();
  if (ListaItems->count() > 0) ListaItems->setCurrentRow(0);
}

// Replaces the shown lines by those of the open document and the chosen supplier. Callers close
// the editor first, since linea_ and references into items_ don't survive the reload.
void TKelvoProcesarRequisicionForm::CargarItems() {
  ListaItems->clear();
  items_.clear();
  if (documento_ < 0) return;
  const TDocumentoPendiente& d = documentos_[documento_];
  const std::string proveedor = ComboProveedores->currentData().toString().toStdString();
  // An empty combo gives an empty supplier. The last argument is then true, as it is in mode 32.
  items_ = proceso_->LoadItems(d.NAutoInc, d.Numero, proveedor, source_op_ == 32 || proveedor.empty());
  PintarItems();
  UpdateStatus();
}

void TKelvoProcesarRequisicionForm::PintarItems() {
  ListaItems->clear();
  // The same choice SetSourceOp makes for the delegate; texts of one tag drawn with the other's
  // sections would land in the wrong columns.
  const int tag = source_op_ == 32 ? 4 : 1;
  for (const RRNodoSolicitudes& n : items_) ListaItems->addItem(Entrada(TextosDeEntrada(tag, n), EntradaEnRojo(tag, n, true)));
}

void TKelvoProcesarRequisicionForm::MarcarTodas1Click(int tag) {
  CerrarEdicion();
  ListaItems->clear();
  items_.clear();
  ComboProveedores->clear();
  documento_ = -1;
  if (tag == 3) {
    std::vector<TDocumentoPendiente> quedan;
    for (TDocumentoPendiente& d : documentos_) {
      // Tag 3 takes the unticked documents off the list along with what proceso_ holds for them.
      // DeleteOperacionesTransito is not called, unlike in BorrarDocumentos.
      if (d.Marcado) quedan.push_back(d);
      else proceso_->DeleteNodoOperaciones(d.Numero);
    }
    documentos_ = std::move(quedan);
  } else {
    // Tag 1 ticks, tag 0 unticks and tag 2 inverts: a ticked document gives false for both halves
    // with tag 2, an unticked one gives true.
    for (TDocumentoPendiente& d : documentos_) d.Marcado = tag == 1 || (tag == 2 && !d.Marcado);
  }
  PintarDocumentos();
  ReviewDepositos();
  ListaOperaciones->setEnabled(!documentos_.empty());
  UpdateStatus();
}

void TKelvoProcesarRequisicionForm::UpdateStatus() {
  LabelOrden->setVisible(ListaOperaciones->isEnabled());
  LabelOrden->setText(QString("No. de operaciones : %1").arg(documentos_.size()));
  // documento_ is tested before it is used as an index below; -1 hides both labels and gives an
  // empty number.
  const bool items = ListaItems->isEnabled() && documento_ >= 0;
  LabelItems->setVisible(items);
  LabelItems->setText(QString("No. de Items : %1").arg(items_.size()));
  LabelNo->setVisible(items);
  LabelNo->setText(items ? TextoProcesar("No. " + documentos_[documento_].Numero) : QString());
}

void TKelvoProcesarRequisicionForm::PopupMenu2Popup() {
  const int row = ListaItems->currentRow();
  // Evening out the delivery days needs a current line to copy from and at least one other line to
  // copy to.
  const bool entrega = ListaItems->isEnabled() && row >= 0 && row < static_cast<int>(items_.size()) &&
                       items_.size() > 1;
  MenuEntrega->setEnabled(entrega);
  MenuEntrega->setText(entrega ? TextoProcesar("Igualar días de Entrega a " + std::to_string(items_[row].NDiasEntrega))
                               : QString("Dias de Entrega"));
  UltimoCosto->setEnabled(PanelEdit->isVisible() && EditCosto->hasFocus());
}

// Opens the editor over a line. The three fields change meaning in mode 32: they show the quantity
// requested, the quantity available and the quantity to dispatch, and just the last can be edited.
// In the other modes they hold quantity, delivery days and cost.
void TKelvoProcesarRequisicionForm::EditarLinea(int row) {
  if (row < 0 || row >= static_cast<int>(items_.size())) return;
  linea_ = row;
  const RRNodoSolicitudes& n = items_[row];
  const int decimales = DecimalesCantidad(n);
  const bool despacho = source_op_ == 32;
  EditCantidad->setText(TextoProcesar((despacho ? n.CantidadOrg : n.Cantidad).ToFixedString(decimales)));
  EditDias->setText(despacho ? TextoProcesar(n.Disponible.ToFixedString(decimales)) : QString::number(n.NDiasEntrega));
  EditCosto->setText(TextoProcesar(despacho ? n.Cantidad.ToFixedString(decimales)
                                            : n.Costo.ToFixedString(Settings().DecimalAllowMto)));
  EditCantidad->setReadOnly(despacho);
  EditDias->setReadOnly(despacho);
  const QRect r = ListaItems->visualItemRect(ListaItems->item(row));
  PanelEdit->adjustSize();
  // The rectangle is in viewport coordinates, the same as those of PanelEdit, whose parent is that
  // viewport.
  PanelEdit->move(r.left() + 400, r.top());
  PanelEdit->show();
  PanelEdit->raise();
  // The one field that can be edited in both layouts, so the editor starts there.
  EditCosto->setFocus();
  EditCosto->selectAll();
}

// Stores the open editor in its line, hands a changed line to proceso_ and reloads the list. With
// refocus false the focus stays where the user has just put it, as the focusChanged handler needs.
void TKelvoProcesarRequisicionForm::AceptarLinea(bool refocus) {
  // Calling it with no editor open does nothing, so callers needn't check first.
  if (!PanelEdit->isVisible() || linea_ < 0) return;
  RRNodoSolicitudes& n = items_[linea_];
  bool cambio;
  if (source_op_ == 32) {
    const Currency cantidad = ValorDeEdicion(EditCosto);
    cambio = !(cantidad == n.Cantidad);
    // With 10 requested, typing 12 stores 10 and typing 4 stores 4.
    n.Cantidad = n.CantidadOrg < cantidad ? n.CantidadOrg : cantidad;  // nothing more than requested
  } else {
    const Currency cantidad = ValorDeEdicion(EditCantidad);
    // The fraction is dropped, so 7.9 days become 7; unreadable text becomes 0.
    const int32_t dias = static_cast<int32_t>(ValorDeEdicion(EditDias).TruncTo(0).ToDouble());
    const Currency costo = ValorDeEdicion(EditCosto);
    // Opening a line and closing it unchanged is not an edit: nothing goes to proceso_ and the
    // document's mark stays as it was.
    cambio = !(cantidad == n.Cantidad && dias == n.NDiasEntrega && costo == n.Costo);
    n.Cantidad = cantidad;
    n.NDiasEntrega = dias;
    n.Costo = costo;
  }
  if (cambio) {
    n.DatosChanged = true;
    // Has to come before CargarItems further down: that call replaces items_, and a change not
    // handed over would be lost. n refers into items_ and must not be used after the reload.
    proceso_->InsertNodoOperaciones(n);
    // An edited document counts as selected; the user doesn't have to tick it as well.
    if (documento_ >= 0) documentos_[documento_].Marcado = true;
    // Rebuilding the document list drops its current row, so it is set again from this copy.
    const int actual = documento_;
    PintarDocumentos();
    ListaOperaciones->setCurrentRow(actual);
    ReviewDepositos();
  }
  // Copied because CerrarEdicion resets linea_ to -1 before the row is selected again.
  const int row = linea_;
  CerrarEdicion();
  CargarItems();
  ListaItems->setCurrentRow(row);
  if (refocus) ListaItems->setFocus();
}

// Closes the editor and drops what was typed; AceptarLinea is the way to keep it.
void TKelvoProcesarRequisicionForm::CerrarEdicion() {
  PanelEdit->hide();
  linea_ = -1;
}

// Deletes the ticked documents after a confirmation, then brings the list, the collected lines and
// the saved file into line with what is left. The window closes when no document remains.
void TKelvoProcesarRequisicionForm::BorrarDocumentos() {
  std::vector<int32_t> keys;
  for (const TDocumentoPendiente& d : documentos_)
    if (d.Marcado) keys.push_back(d.NAutoInc);
  if (keys.empty()) return;
  if (MessageDlg("Eliminar las transacciones marcadas. Confirme su selección ?", mtConfirmation, mbYes | mbNo) !=
      mrYes)
    return;
  try {
    // The deletion comes before any change in memory: if it throws, the list and its marks stay as
    // they were and the user can try again.
    DeleteOperacionesTransito(modules_, keys);
  } catch (const std::exception& e) {
    MessageDlg(e.what(), mtError, mbOK);
    return;
  }
  std::vector<TDocumentoPendiente> quedan;
  for (const TDocumentoPendiente& d : documentos_) {
    if (d.Marcado) proceso_->DeleteNodoOperaciones(d.Numero);
    else quedan.push_back(d);
  }
  documentos_ = std::move(quedan);
  // Only the deleted requests' lines leave the saved work; the rest stays.
  if (source_op_ == 31 && FileExists(SavedWorkFileName(Settings().ActiveUser))) {
    std::vector<RRNodoSolicitudes> guardadas = LoadSavedWork(SavedWorkPath());
    // Keeps a saved line when its document is still in documentos_, which has already been reduced
    // above. With documents 7 and 9 left, a line of 8 goes and a line of 7 stays.
    std::erase_if(guardadas, [this](const RRNodoSolicitudes& n) {
      for (const TDocumentoPendiente& d : documentos_)
        if (d.Numero == n.Documento) return false;
      return true;
    });
    StoreSavedWork(SavedWorkPath(), guardadas);
  }
  // Set before the supplier combo is cleared below. Clearing it runs the combo's handler, and
  // CargarItems must then find no document, because the old row may lie beyond the shortened list.
  documento_ = -1;
  CerrarEdicion();
  ListaItems->clear();
  items_.clear();
  ComboProveedores->clear();
  PintarDocumentos();
  UpdateStatus();
  UsersMessage(86);
  // Closes through done and not through reject, so there is no question about saving work.
  if (documentos_.empty()) done(mrOk);
}

// Returns whether the window may close. Having nothing to save, or the answer No, also gives true;
// false means the file couldn't be written, and the window then stays open with the lines intact.
bool TKelvoProcesarRequisicionForm::GuardarProceso() {
  if (proceso_->ListaNodos().empty()) return true;
  if (MessageDlg("Desea guardar estos cambios para continuar luego ?", mtConfirmation, mbYes | mbNo) != mrYes)
    return true;
  // StoreSavedWork returns a text, and an empty one means success.
  if (!StoreSavedWork(SavedWorkPath(), proceso_->ListaNodos()).empty()) {
    MessageDlg("No es posible grabar el archivo en este momento.", mtError, mbOK);
    return false;
  }
  return true;
}

// Esc and the Salir button both end here, and one press undoes one level: first the open editor,
// then the page, and finally the window itself.
void TKelvoProcesarRequisicionForm::reject() {
  if (PanelEdit->isVisible()) {
    // The line is stored and the window stays; leaving takes another press.
    AceptarLinea();
    return;
  }
  if (Paginas->currentWidget() != TabBasico) {
    // This can't loop: B_Salir016Click calls reject just from the documents page, which the test
    // above has ruled out.
    B_Salir016Click(20);  // Esc goes back a page, as Salir does
    return;
  }
  // Mode 31 keeps its work in a file, so it may refuse to close when that fails.
  if (source_op_ == 31 && !documentos_.empty() && !GuardarProceso()) return;
  TEForm::reject();
}

void TKelvoProcesarRequisicionForm::InitCamposTotalizacion() {
  const TKelvoSettings& s = Settings();
  Edit_Impuesto1->setVisible(s.Impuesto1);
  Edit_Impuesto2->setVisible(s.Impuesto2);
  if (auto* form = qobject_cast<QFormLayout*>(TabTotalizar->layout())) {
    // Hiding the row through the form layout takes the caption away with the field.
    form->setRowVisible(Edit_Impuesto1, s.Impuesto1);
    form->setRowVisible(Edit_Impuesto2, s.Impuesto2);
  }
  CargarDepositos(ComboDepositoOrden);
  CargarClasificaciones(ComboOperacion);
}

// Reads the classifications by name through a table of its own, opened and closed here. The codes
// go in as entry data, which is how AceptarClasificacion finds a new one.
void TKelvoProcesarRequisicionForm::CargarClasificaciones(QComboBox* combo) {
  const TKelvoSettings& s = Settings();
  const QSignalBlocker quiet(combo);
  combo->clear();
  nuxtor::TNUXTORTable clasificaciones;
  try {
    modules_.SistemaFiles.Openfiles(clasificaciones, "Sclasificacion" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules_.SistemaFiles.qzDataBaseI, false);
    clasificaciones.SetIndexName("FCL_KEYNOMBRE");
    clasificaciones.Open();
    for (clasificaciones.First(); !clasificaciones.Eof(); clasificaciones.Next())
      combo->addItem(TextoProcesar(clasificaciones.FieldByName("FCL_NOMBRE")->AsString()),
                     clasificaciones.FieldByName("FCL_CODIGO")->AsInteger());
    clasificaciones.Close();
  } catch (const std::exception&) {
    // A company without classifications: the combo says so below.
  }
  if (combo->count() == 0) {
    combo->addItem("Archivo sin información", 0);
    // Code 0 stands for no classification; the disabled combo also makes AceptarClasificacion
    // return at once.
    combo->setEnabled(false);
  }
  combo->setCurrentIndex(0);
}

// Takes the text of an editable classification combo. A text already listed is selected; another
// one is stored as a new classification, after which the combo is reloaded and the new code
// selected.
void TKelvoProcesarRequisicionForm::AceptarClasificacion(QComboBox* combo) {
  const QString typed = combo->currentText().trimmed();
  if (typed.isEmpty() || !combo->isEnabled()) return;
  // findText compares the whole text with upper and lower case, so "repairs" doesn't find
  // "Repairs" and goes on as a new name.
  int at = combo->findText(typed);
  if (at < 0) {
    // Typed and not in the list: a new classification, or none at all.
    const TKelvoSettings& s = Settings();
    // A plain code and flag: GCC's optimiser takes an optional's value
    // read after the handler for one that may be unset.
    int32_t code = 0;
    bool created = false;
    try {
      nuxtor::TNUXTORTable clasificaciones;
      modules_.SistemaFiles.Openfiles(clasificaciones, "Sclasificacion" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                      &modules_.SistemaFiles.qzDataBaseI, false);
      clasificaciones.Open();
      if (const std::optional<int32_t> made = NuevaClasificacion(clasificaciones, typed.toStdString())) {
        code = *made;
        created = true;
      }
      clasificaciones.Close();
    } catch (const std::exception&) {
      created = false;
    }
    // Reloaded even when nothing was created: the unknown text then disappears from the field and
    // the first entry is selected.
    CargarClasificaciones(combo);
    if (!created) return;
    // Searched by code, because the stored name may differ from the text typed.
    at = combo->findData(code);
  }
  if (at >= 0) combo->setCurrentIndex(at);
}

void TKelvoProcesarRequisicionForm::InitCamposDespacho() {
  CargarDepositos(ComboDeposito);
  CargarDepositos(ComboDestino);
  CargarClasificaciones(ComboClasifica);
  // The handler of this combo would run as soon as the first entry is added. It is kept quiet, and
  // the fields and policies that go with the discharge are set below.
  const QSignalBlocker quiet(ComboTransaccion);
  ComboTransaccion->clear();
  // GetUpdateOperacion goes by position: the transfer has to stay at index 0 and the discharge at
  // 1.
  ComboTransaccion->addItem(TextoProcesar(MenuCaption("TransferenciasOption")), int{_Traslados});
  ComboTransaccion->addItem(TextoProcesar(MenuCaption("DescargosOption")), int{_Descargos});
  ComboTransaccion->setCurrentIndex(1);  // the discharge first
  ComboDestino->setEnabled(false);
  Combo_Tipo->setEnabled(true);
  InitPoliticasTransaccion();
  TDateTime hoy = 0;
  // An unreadable system date leaves the issue date empty for the user to fill in.
  if (TryStrToDate(Settings().FechaSistema, hoy)) EditEmision->setText(TextoProcesar(DateToStr(hoy)));
}

int32_t TKelvoProcesarRequisicionForm::GetUpdateOperacion() const {
  const int index = ComboTransaccion->currentIndex();
  // Gives 0 while the combo has no current entry; InitPoliticasTransaccion then leaves the
  // policies alone.
  return index == 0 ? int32_t{_Traslados} : index == 1 ? int32_t{_Descargos} : 0;
}

// Collects the dispatch page into one record. The preliminary report and the posting both start
// from it, so what is printed for checking matches what is posted while the page stays unchanged.
TDatosDespacho TKelvoProcesarRequisicionForm::DatosDespacho() const {
  const TKelvoSettings& s = Settings();
  TDatosDespacho d;
  d.Tipo = GetUpdateOperacion();
  TDateTime fecha = 0;
  // A date that can't be read leaves the record's own initial value in place; the same holds for
  // the two period dates.
  if (TryStrToDate(EditEmision->text().toStdString(), fecha)) d.FEmision = fecha;
  if (TryStrToDate(s.FechaInitPeriodo, fecha)) d.FechaInitPeriodo = fecha;
  if (TryStrToDate(s.FechaFinPeriodo, fecha)) d.FechaFinPeriodo = fecha;
  d.Responsable = EditResponsable->text().trimmed().toStdString();
  d.Autorizado = EditAutorizado->text().trimmed().toStdString();
  d.Proposito = EditProposito->text().trimmed().toStdString();
  d.Origen = ComboDeposito->currentData().toInt();
  d.OrigenNombre = ComboDeposito->currentText().toStdString();
  d.Destino = ComboDestino->currentData().toInt();
  d.DestinoNombre = ComboDestino->currentText().toStdString();
  // The position in the combo: 0 Normal, 1 Autoconsumo, 2 Retiro.
  d.TipoDescargo = Combo_Tipo->currentIndex();
  d.Clasificacion = ComboClasifica->currentData().toInt();
  // With code 0 the combo shows the placeholder text, which must not end up as a classification's
  // name.
  d.ClasificacionNombre = d.Clasificacion != 0 ? ComboClasifica->currentText().toStdString() : std::string();
  d.AllowSinExistencia = allow_sin_existencia_;
  d.CentroVisible = centro_activo_;
  d.ObligarCentro = obligar_centro_;
  d.CentroCosto = Edit_CentroDeCosto->text().trimmed().toStdString();
  // An empty memo still gives one empty comment line, because split returns the whole text when it
  // finds no separator.
  for (const QString& line : MemoTraslado->toPlainText().split('\n')) d.Comentario.push_back(line.toStdString());
  return d;
}

// Returns whether a document is ticked. With display false it is just that check, used before the
// dispatch data page; with display true it also builds the summary by product and shows it, if
// there is one.
bool TKelvoProcesarRequisicionForm::ActiveResumenXProductos(bool display) {
  // An open editor is closed without storing, so the summary counts the lines as last accepted.
  CerrarEdicion();
  const bool marcado =
      std::any_of(documentos_.begin(), documentos_.end(), [](const TDocumentoPendiente& d) { return d.Marcado; });
  if (!display) return marcado;
  const std::vector<RRNodoSolicitudes> summary = despacho_->ActiveResumenXProductos(documentos_);
  if (summary.empty()) {
    UsersMessage(9);
    return marcado;
  }
  ListaProductos->clear();
  for (const RRNodoSolicitudes& n : summary)
    ListaProductos->addItem(Entrada(TextosDeEntrada(5, n), EntradaEnRojo(5, n, true)));
  Paginas->setCurrentWidget(TabResumenProducto);
  LocateBotones("000001");
  return marcado;
}

// Takes the rules of the chosen kind from the user's options: transfers and discharges each have
// their own flags. Their results travel to the posting checks through DatosDespacho.
void TKelvoProcesarRequisicionForm::InitPoliticasTransaccion() {
  const int32_t kind = GetUpdateOperacion();
  if (kind == 0) return;  // no entry: the policies stay
  const TUserOptions& o = UserOptions();
  const bool traslado = kind == _Traslados;
  const TOptionFlags& special = traslado ? o.TrasladosItemSpecial : o.DescargosItemSpecial;
  // The cost centre is asked for when the kind's option is on and accounting is installed. Without
  // either, its row is hidden.
  centro_activo_ = special[1] && ExisteContabInstalada();
  obligar_centro_ = special[2];
  allow_sin_existencia_ = (traslado ? o.TrasladosItem : o.DescargosItem)[2];
  if (auto* form = qobject_cast<QFormLayout*>(TabTotalCargo->layout())) form->setRowVisible(LEdit_Centro, centro_activo_);
}

void TKelvoProcesarRequisicionForm::BInfoCentro_006Click() {
  const std::optional<std::string> code =
      ChooseCentroDeCosto(this, modules_, [this](int n) { UsersMessage(n); });
  // No choice leaves the field as it was. The field is read-only, so a code can't be typed into
  // it.
  if (code) Edit_CentroDeCosto->setText(TextoProcesar(*code));
}

void TKelvoProcesarRequisicionForm::ImprimirPreliminarDeDespacho() {
  try {
    FontTextMeasurer measurer;
    TPrintRequisicionForm report(*proceso_, documentos_, measurer);
    report.SourceOperacionTitulo = ComboTransaccion->currentText().toStdString();
    const TDatosDespacho data = DatosDespacho();
    report.Etiquetas = EtiquetasDeDespacho(data);
    report.Memo = data.Comentario;
    ShowPreview(report.Prepare(), QStringLiteral("Reporte preliminar de despacho"), true, {});
  } catch (const std::exception& e) {
    MessageDlg(e.what(), mtError, mbOK);
  }
}

// Posts the dispatch in a fixed order: check the data, ask the user, write, print, close. Leaving
// at one of the first three steps keeps the page and the lines as they are.
void TKelvoProcesarRequisicionForm::ElaborarTrasladosDescargos() {
  const TDatosDespacho data = DatosDespacho();
  // Returns the message to show; an empty text means the data is complete.
  const std::string problema = despacho_->DatosCompletosTraslado(data, documentos_);
  if (!problema.empty()) {
    MessageDlg(problema, mtWarning, mbOK);
    return;
  }
  std::string caption = ComboTransaccion->currentText().toStdString();
  if (!caption.empty() && caption.back() != ' ') caption += ' ';
  if (MessageDlg("Elaborar " + caption + ". Confirme su selección.", mtConfirmation, mbYes | mbNo) != mrYes) return;
  std::vector<TOrdenElaborada> documents;
  try {
    documents = despacho_->ElaborarTrasladosDescargos(data, documentos_);
  } catch (const std::exception& e) {
    // Nothing was written: the lines stay for another try.
    MessageDlg(e.what(), mtError, mbOK);
    return;
  }
  // Printed after the posting, so a print failure reported there doesn't undo the documents.
  ImprimirOrdenes(documents, data.Tipo);
  CerrarTransaccion();
}

// Builds the proposed orders from the ticked documents and opens the proposal page. When there is
// nothing to propose, the user is told and stays on the current page.
void TKelvoProcesarRequisicionForm::PreliminarDeOrden(int rule) {
  CerrarEdicion();
  if (!propuesta_->PreliminarDeOrden(rule, documentos_)) {
    ListaOrden->clear();
    MessageDlg("No existen transacciones seleccionadas.", mtWarning, mbOK);
    return;
  }
  // Resumen, Preliminar, Totalizar and Salir: Aceptar appears later, on the totals page.
  LocateBotones("111001");
  LabelItems->clear();
  Paginas->setCurrentWidget(TabOrdenes);
  PintarOrden();
  ListaOrden->setEnabled(true);
  ListaOrden->setFocus();
  if (ListaOrden->count() > 0) ListaOrden->setCurrentRow(0);
}

void TKelvoProcesarRequisicionForm::PintarOrden() {
  // The row is remembered by number. After a new sort the same position is selected, which may
  // hold a different line.
  const int row = ListaOrden->currentRow();
  ListaOrden->clear();
  for (const RRNodoSolicitudes& n : propuesta_->Lineas()) ListaOrden->addItem(Entrada(TextosDeEntrada(2, n), false));
  if (row >= 0 && row < ListaOrden->count()) ListaOrden->setCurrentRow(row);
}

// Opens the order editor over a line of the proposal. The values come from propuesta_ itself,
// which AceptarOrden writes back to; no copy of the lines is kept in the window.
void TKelvoProcesarRequisicionForm::EditarOrden(int row) {
  if (row < 0 || row >= static_cast<int>(propuesta_->Lineas().size())) return;
  orden_ = row;
  const RRNodoSolicitudes& n = propuesta_->Lineas()[static_cast<std::size_t>(row)];
  EditCode->setText(TextoProcesar(Sin187(n.NumeroProveedor)));
  EditCtd->setText(TextoProcesar(n.Cantidad.ToFixedString(DecimalesCantidad(n))));
  EditDay->setText(QString::number(n.NDiasEntrega));
  EditCto->setText(TextoProcesar(n.Costo.ToFixedString(Settings().DecimalAllowMto)));
  const QRect r = ListaOrden->visualItemRect(ListaOrden->item(row));
  PanelProveedor->adjustSize();
  PanelProveedor->move(r.left() + 427, r.top());
  PanelProveedor->show();
  PanelProveedor->raise();
  EditCode->setFocus();
  EditCode->selectAll();
}

// Writes the open order editor into its proposal line. Unlike AceptarLinea it makes no test for
// changes and marks no document, since the proposal is already separate from the requests.
void TKelvoProcesarRequisicionForm::AceptarOrden(bool refocus) {
  if (!PanelProveedor->isVisible() || orden_ < 0) return;
  RRNodoSolicitudes& n = propuesta_->Lineas()[static_cast<std::size_t>(orden_)];
  // Runs before the other fields are stored, so the typed quantity, days and cost win over
  // anything it may put into the line.
  propuesta_->OkProveedor(EditCode->text().trimmed().toStdString(), n);
  n.Cantidad = ValorDeEdicion(EditCtd);
  n.NDiasEntrega = static_cast<int32_t>(ValorDeEdicion(EditDay).TruncTo(0).ToDouble());
  n.Costo = ValorDeEdicion(EditCto);
  PanelProveedor->hide();
  orden_ = -1;
  PintarOrden();
  if (refocus) ListaOrden->setFocus();
}

void TKelvoProcesarRequisicionForm::PopUpProveedorPopup() {
  const int row = ListaOrden->currentRow();
  // The three assignments copy from the current line, so they are enabled just when that line has
  // a supplier.
  const bool con = ListaOrden->isEnabled() && row >= 0 && row < static_cast<int>(propuesta_->Lineas().size()) &&
                   !Sin187(propuesta_->Lineas()[static_cast<std::size_t>(row)].NumeroProveedor).empty();
  for (QAction* a : {MenuProveedor, MenuCosto, MenuDiasEntrega}) a->setEnabled(con);
  MenuProveedor->setText(TextoProcesar(MenuCaption("Menu_Proveedores")));
  if (con) {
    const RRNodoSolicitudes& n = propuesta_->Lineas()[static_cast<std::size_t>(row)];
    // The caption names the supplier that would be assigned, so the user sees it before choosing.
    MenuProveedor->setText(
        TextoProcesar("Asignar a todos los items sin valor a : " + FormatearString(n.NumeroProveedor, n.StringProveedores)));
  }
}

// Refreshes the summary by supplier and returns false when there is nothing to order. Preliminar
// and Totalizar call it with display false for that result alone; Resumen also shows the page.
bool TKelvoProcesarRequisicionForm::ActiveResumen(bool display) {
  // Stores an open editor first, so the summary counts the values just typed.
  AceptarOrden();
  if (!propuesta_->ActiveResumen()) {
    UsersMessage(9);
    return false;
  }
  if (!display) return true;
  ListaResumen->clear();
  for (const TResumenProveedor& r : propuesta_->Resumen()) {
    // TextosDeEntrada takes a line, so the supplier's totals are carried in an otherwise empty
    // one.
    RRNodoSolicitudes n;
    n.NumeroProveedor = r.NumeroProveedor;
    n.StringProveedores = r.StringProveedores;
    n.NAutoInc = r.NAutoInc;
    n.NDiasEntrega = r.NDiasEntrega;
    n.Costo = r.Costo;
    ListaResumen->addItem(Entrada(TextosDeEntrada(3, n), false));
  }
  std::string total = Format("%18.2N", {propuesta_->GetTotalesOrdenes()});
  // The format pads to 18 places: 950.00 comes with 12 blanks in front, which are removed for the
  // label.
  total.erase(0, total.find_first_not_of(' '));
  LabelItems->setText(TextoProcesar("Total Costo : " + total));
  LabelOrden->setText(QString("Total Ordenes : %1").arg(propuesta_->Resumen().size()));
  LabelItems->show();
  LabelOrden->show();
  Paginas->setCurrentWidget(TabResumen);
  LocateBotones("000001");
  return true;
}

// Mode 1 goes back to the proposal; otherwise it fills and opens the totals page. It relies on a
// summary that ActiveResumen has just computed, as the Totalizar button does.
void TKelvoProcesarRequisicionForm::TotalizaLaOrden(int mode) {
  if (mode == 1) {
    LocateBotones("111001");
    Paginas->setCurrentWidget(TabOrdenes);
    ListaOrden->setFocus();
    return;
  }
  // Leaves Aceptar and Salir, so this is the page from which orders are made.
  LocateBotones("000101");
  Paginas->setCurrentWidget(TabTotalizar);
  const auto [t1, t2] = propuesta_->GetImpuestos();
  const int decimals = Settings().DecimalAllowMto;
  const Currency bruto = propuesta_->GetTotalesOrdenes();
  EditTOrdenes->setText(QString::number(propuesta_->Resumen().size()));
  Edit_Bruto->setText(TextoProcesar(bruto.ToFixedString(decimals)));
  Edit_Impuesto1->setText(TextoProcesar(t1.ToFixedString(decimals)));
  Edit_Impuesto2->setText(TextoProcesar(t2.ToFixedString(decimals)));
  // The sum of the three fields as shown.
  const Currency neto = ValorDeEdicion(Edit_Bruto) + ValorDeEdicion(Edit_Impuesto1) + ValorDeEdicion(Edit_Impuesto2);
  Edit_TotalNeto->setText(TextoProcesar(neto.ToFixedString(decimals)));
  TDateTime hoy = 0;
  if (!TryStrToDate(Settings().FechaSistema, hoy)) hoy = 0;
  // The date and the days are written together; the flag keeps setValue from computing the due
  // date again.
  inside_fecha_ = true;
  Edit_FEmision->setText(TextoProcesar(DateToStr(hoy)));
  Edit_FVence->setText(TextoProcesar(DateToStr(FechaVencePorDias(hoy, 30))));
  Edit_DiasVencimiento->setValue(30);
  inside_fecha_ = false;
  Edit_Condiciones->setFocus();
}

// Makes the purchase orders after a confirmation: collects the totals page, has propuesta_ write
// them, prints them and closes the window.
void TKelvoProcesarRequisicionForm::ElaborarOrdenesCompra() {
  std::string caption = MenuCaption("Menu_OrdenesCompra");
  if (!caption.empty() && caption.back() != ' ') caption += ' ';
  if (MessageDlg("Elaborar " + caption + ". Confirme su selección.", mtConfirmation, mbYes | mbNo) != mrYes) return;
  TDatosOrdenes data;
  TDateTime fecha = 0;
  // An unreadable date is not copied, and the record keeps its initial value.
  if (TryStrToDate(Edit_FEmision->text().toStdString(), fecha)) data.FEmision = fecha;
  if (TryStrToDate(Edit_FVence->text().toStdString(), fecha)) data.FVence = fecha;
  data.DiasVencimiento = Edit_DiasVencimiento->value();
  data.Condiciones = Edit_Condiciones->text().toStdString();
  data.Deposito = ComboDepositoOrden->currentData().toInt();
  // Code 0 is the placeholder of an empty table, whose text must not be written as a name.
  data.DepositoNombre = data.Deposito != 0 ? ComboDepositoOrden->currentText().toStdString() : std::string();
  data.Clasificacion = ComboOperacion->currentData().toInt();
  data.ClasificacionNombre = data.Clasificacion != 0 ? ComboOperacion->currentText().toStdString() : std::string();
  for (const QString& line : MemoDetalle->toPlainText().split('\n')) data.Comentario.push_back(line.toStdString());
  // The keys of the ticked requests go along with the data, so the posting knows which documents
  // the orders come from.
  std::vector<int32_t> keys;
  for (const TDocumentoPendiente& d : documentos_)
    if (d.Marcado) keys.push_back(d.NAutoInc);
  std::vector<TOrdenElaborada> orders;
  try {
    orders = propuesta_->ElaborarOrdenesCompra(data, keys);
  } catch (const std::exception& e) {
    // Nothing was written: the lines stay for another try.
    MessageDlg(e.what(), mtError, mbOK);
    return;
  }
  ImprimirOrdenes(orders, _OrdenCompra);
  CerrarTransaccion();
}

// Prints the documents just posted, each one through the formats of its kind: 2 orders and 3
// formats give up to 6 print windows, shown one after another. It serves both the orders and the
// dispatch documents.
void TKelvoProcesarRequisicionForm::ImprimirOrdenes(const std::vector<TOrdenElaborada>& orders, int32_t kind) {
  if (orders.empty()) return;
  TListaFormatos formats;
  try {
    // Loaded once for the whole batch. If this fails, the user is told and nothing is printed, but
    // the documents are already posted.
    LoadTransaccionesForPrint(false, kind, 0, formats, false);
  } catch (const std::exception& e) {
    MessageDlg(std::string("Se ha presentado un error durante la impresión del documento\r") + e.what(), mtInformation,
               mbOK);
    return;
  }
  for (const TOrdenElaborada& order : orders)
    for (const auto& entry : formats) {
      const RegLoadFormatos& format = *entry;
      std::unique_ptr<IPrintForm> form = CreatePrintForm(format, true, this, 0);
      form->DetallarDescripcion = format.DataFile.IncluirDescripcion;
      form->VisibleCancel = true;
      form->FormatEnc = order.Encabezado;
      form->ArrayItems = order.Lineas;
      form->SourceOpePrint = static_cast<TOpInventario>(kind);
      form->BeforePreview = false;
      int32_t condition = 0;
      // A format whose conditions this order doesn't meet is skipped for this order alone; the
      // next order is tested again.
      if (!form->OkCondicionales(format.DataFile.NameReport.str(), condition)) continue;
      form->ShowModal();
      // A failed print is reported and the loop goes on with the next format or order.
      if (!form->OkImpresion)
        MessageDlg("Se ha presentado un error durante la impresión del documento\r" + form->ErrorPrintMsg,
                   mtInformation, mbOK);
    }
}

// Ends a successful posting. The collected lines and the saved file belong to documents already
// processed, so both are dropped; otherwise they would be offered again the next time.
void TKelvoProcesarRequisicionForm::CerrarTransaccion() {
  UsersMessage(86);
  proceso_->SetListaNodos({});
  if (source_op_ == 31) std::remove(SavedWorkPath().c_str());
  // Uses done, because reject would go back a page instead of closing: the window is still on the
  // totals or dispatch page.
  done(mrOk);
}

// Registers the window under its class name, so it can be created by request. The lambda keeps a
// reference to modules, which therefore has to outlive the registration. The window starts in its
// initial mode; choosing another takes a call to SetSourceOp.
void RegisterProcesarRequisicionForm(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 11;
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TKelvoProcesarRequisicionForm(modules, request.Owner);
  };
  RegisterWindowClass("TKelvoProcesarRequisicionForm", std::move(window_class));
}
