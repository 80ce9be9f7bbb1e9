/*
 * Shows a batch preliminary for review: customers in the upper list, the current customer's lines
 * in the lower one, and three frames floating over them for editing a line, printing and posting.
 * Both lists are drawn from vectors, customers_ and lines_, in the same order, so a row's position
 * in a tree is its index in the vector. Changes go to the preliminary's line table, after which
 * FillCustomers redraws the customers and, through LoadItems, the lines and totals. An edit takes
 * two or three steps: Modificar, or Insertar and then ActivarProducto, prepares panel_, and
 * AceptarEdicion writes it. Totalizar posts the preliminary through a TBatchRun and keeps only the
 * customers that failed.
 */
#include "documents/batch/ventas_preliminar_form.h"

#include <algorithm>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QRadioButton>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/system_messages.h"
#include "documents/batch/batch_list_report.h"
#include "documents/batch/batch_pickers.h"
#include "documents/batch/batch_print.h"
#include "documents/batch/batch_progress.h"
#include "documents/batch/batch_tables.h"
#include "documents/batch/preliminary_edit.h"
#include "documents/batch/charge_lines.h"
#include "documents/batch/preliminary_insert.h"
#include "documents/posting/posting_support.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/data/data_modules.h"
#include "printing/report/text_measurer.h"

namespace {


// The star takes the number of decimals from DecimalAllowMto. The width of 16 pads short amounts
// on the left, so the text goes through TrimI before it reaches a cell or a label.
QString Amount(Currency value) {
  return Q(TrimI(Format("%16.*N", {Settings().DecimalAllowMto, value}), false, '\0'));
}

}  // namespace

// Builds every control once; the three frames stay hidden until a handler shows them.
// FillCustomers has to come last, because it writes to both lists and both total labels.
TKelvoVentasPreliminarForm::TKelvoVentasPreliminarForm(TKelvoDataModules& modules, TBatchPreliminary& preliminary,
                                                       std::vector<TRegFactLote> customers,
                                                       TBatchRunSettings settings, QWidget* parent)
    : TEForm(parent),
      modules_(modules),
      preliminary_(preliminary),
      customers_(std::move(customers)),
      settings_(std::move(settings)) {
  setObjectName("KelvoVentasPreliminarForm");
  setWindowTitle("Preliminar");
  auto* layout = new QVBoxLayout(this);
  ListClientes = new QTreeWidget(this);
  ListClientes->setObjectName("ListClientes");
  ListClientes->setRootIsDecorated(false);
  // Several customers can be marked for "Items Seleccionados" in the print panel. Editing,
  // inserting and deleting look only at the current row, not at the whole selection.
  ListClientes->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListClientes->setHeaderLabels({"Código", "Descripción", "Items", "Monto", "Ultimo Monto", "Adelantos"});
  layout->addWidget(ListClientes, 3);
  for (const auto& [column, width] : {std::pair{0, 100}, std::pair{1, 260}, std::pair{2, 60}})
    ListClientes->setColumnWidth(column, width);
  LabelTotalClientes = new QLabel(this);
  LabelTotalClientes->setObjectName("LabelTotalClientes");
  layout->addWidget(LabelTotalClientes);
  ListItems = new QTreeWidget(this);
  ListItems->setObjectName("ListItems");
  ListItems->setRootIsDecorated(false);
  ListItems->setHeaderLabels({"Código", "Descripción", "Cantidad", "Monto"});
  layout->addWidget(ListItems, 2);
  ListItems->setColumnWidth(0, 100);
  ListItems->setColumnWidth(1, 320);
  LabelTotalItems = new QLabel(this);
  LabelTotalItems->setObjectName("LabelTotalItems");
  layout->addWidget(LabelTotalItems);
  auto* buttons = new QHBoxLayout();
  auto button = [&](const char* caption, const char* name) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    // In a dialog, Enter can press an auto-default button. With this off, Enter in an edit or a
    // list does not set off one of these, such as Borrar.
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  B_Modificar = button("&Modificar", "B_Modificar");
  B_Insertar = button("&Insertar", "B_Insertar");
  B_Borrar = button("&Borrar", "B_Borrar");
  B_Imprimir = button("Im&primir", "B_Imprimir");
  B_Eliminar = button("&Eliminar", "B_Eliminar");
  B_Totalizar = button("&Totalizar", "B_Totalizar");
  B_Salir = button("&Salir", "B_Salir");
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(B_Insertar, &QPushButton::clicked, this, [this] { RunHandler([this] { Insertar(); }); });
  connect(B_Imprimir, &QPushButton::clicked, this, [this] { Imprimir(); });
  // An engine error reaches the user as a message, never the event loop.
  connect(B_Modificar, &QPushButton::clicked, this, [this] { RunHandler([this] { Modificar(); }); });
  connect(B_Borrar, &QPushButton::clicked, this, [this] { RunHandler([this] { Borrar(); }); });
  connect(B_Eliminar, &QPushButton::clicked, this, [this] { RunHandler([this] { Eliminar(); }); });
  connect(B_Totalizar, &QPushButton::clicked, this, [this] { RunHandler([this] { MostrarTotalizacion(); }); });
  connect(B_Salir, &QPushButton::clicked, this, [this] { done(mrOk); });
  // FillCustomers changes the current row too, so LoadItems can run while the list is being
  // rebuilt. It relies on Selected() returning null when no row is current.
  connect(ListClientes, &QTreeWidget::currentItemChanged, this, [this] { LoadItems(); });
  // Header clicks are reported only for clickable sections. The trees' own sorting stays off,
  // since it would move rows without moving customers_ and lines_, and a row position would then
  // pick the wrong record.
  ListClientes->header()->setSectionsClickable(true);
  ListItems->header()->setSectionsClickable(true);
  connect(ListClientes->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortClientes(column); });
  connect(ListItems->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortItems(column); });

  // The frame belongs to no layout, so it lies over the lists; the handler that shows it centres
  // and raises it. The filled background keeps the lists from showing through.
  PanelEdicion = new QFrame(this);
  PanelEdicion->setObjectName("PanelEdicion");
  PanelEdicion->setFrameShape(QFrame::Panel);
  PanelEdicion->setAutoFillBackground(true);
  auto* form = new QFormLayout(PanelEdicion);
  // Kept for ShowAutorizado, which hides or shows one whole row of this form.
  panel_form_ = form;
  EditCode = new QLineEdit(PanelEdicion);
  EditCode->setObjectName("EditCode");
  connect(EditCode, &QLineEdit::returnPressed, this,
          [this] { RunHandler([this] { ActivarProducto(S(EditCode->text())); }); });
  // Each search button follows its edit in the tab order.
  auto search_row = [this, form](const QString& caption, QLineEdit* edit, const char* name) {
    auto* button = new QToolButton(PanelEdicion);
    button->setObjectName(name);
    button->setText("...");
    auto* row = new QHBoxLayout();
    row->addWidget(edit);
    row->addWidget(button);
    form->addRow(caption, row);
    return button;
  };
  B_BuscarProducto = search_row("Código :", EditCode, "B_BuscarProducto");
  connect(B_BuscarProducto, &QToolButton::clicked, this, [this] { RunHandler([this] { BuscarProducto(); }); });
  EditDescripcion = new QLineEdit(PanelEdicion);
  EditDescripcion->setObjectName("EditDescripcion");
  EditAutorizado = new QLineEdit(PanelEdicion);
  EditAutorizado->setObjectName("EditAutorizado");
  EditAutorizado->setReadOnly(true);
  EditCantidad = new QLineEdit(PanelEdicion);
  EditCantidad->setObjectName("EditCantidad");
  EditPrecio = new QLineEdit(PanelEdicion);
  EditPrecio->setObjectName("EditPrecio");
  EditDescuento = new QLineEdit(PanelEdicion);
  EditDescuento->setObjectName("EditDescuento");
  TipoRedondeo1 = new QComboBox(PanelEdicion);
  TipoRedondeo1->setObjectName("TipoRedondeo1");
  // The position in this list is the value given to SetRedondeo, so the order of the captions must
  // not change. Position 0 means no rounding and is not passed on.
  TipoRedondeo1->addItems({"Sin Redondeo", "Sin Decimales", "Cinco céntimos", "Unidad Superior", "Cinco unidades",
                           "Decena superior", "Centena superior"});
  EditTotal = new QLabel(PanelEdicion);
  EditTotal->setObjectName("EditTotal");
  form->addRow("Descripción :", EditDescripcion);
  // Read just before the row is added, so the count equals the index of the new row: with the code
  // and description rows in place it is 2. This line must stay directly ahead of the search_row
  // call.
  autorizado_row_ = form->rowCount();
  B_BuscarAutorizado = search_row(Q(Settings().NameAutorizados + " :"), EditAutorizado, "B_BuscarAutorizado");
  connect(B_BuscarAutorizado, &QToolButton::clicked, this, [this] { RunHandler([this] { BuscarAutorizado(); }); });
  // This button is created after the quantity, price, discount and rounding controls, so by
  // creation order Tab would reach it last. B_BuscarProducto needs no such call, as it is created
  // right after EditCode.
  QWidget::setTabOrder(EditAutorizado, B_BuscarAutorizado);
  QWidget::setTabOrder(B_BuscarAutorizado, EditCantidad);
  form->addRow("Cantidad :", EditCantidad);
  form->addRow("Precio sin Impuesto :", EditPrecio);
  form->addRow("Descuento :", EditDescuento);
  form->addRow("Redondeo :", TipoRedondeo1);
  form->addRow("Total :", EditTotal);
  auto* panel_buttons = new QHBoxLayout();
  B_Aceptar = new QPushButton("&Aceptar", PanelEdicion);
  B_Aceptar->setObjectName("B_Aceptar");
  B_Cancelar = new QPushButton("&Cancelar", PanelEdicion);
  B_Cancelar->setObjectName("B_Cancelar");
  panel_buttons->addWidget(B_Aceptar);
  panel_buttons->addWidget(B_Cancelar);
  form->addRow(panel_buttons);
  connect(B_Aceptar, &QPushButton::clicked, this, [this] { RunHandler([this] { AceptarEdicion(true); }); });
  connect(B_Cancelar, &QPushButton::clicked, this, [this] { AceptarEdicion(false); });
  PanelEdicion->resize(380, 260);
  // BuscarProducto asks through this member, so another chooser can be put in its place. An empty
  // result means that nothing was chosen.
  Chooser = [this](QWidget* owner, nuxtor::TNUXTORTable& products) {
    return ChooseProductCode(modules_, owner, products);
  };
  PanelEdicion->hide();

  PanelImpresion = new QFrame(this);
  PanelImpresion->setObjectName("PanelImpresion");
  PanelImpresion->setFrameShape(QFrame::Panel);
  PanelImpresion->setAutoFillBackground(true);
  auto* print = new QVBoxLayout(PanelImpresion);
  print->addWidget(new QLabel("Impresión del Preliminar", PanelImpresion));
  RadioSeleccionados = new QRadioButton("Items Seleccionados", PanelImpresion);
  RadioSeleccionados->setObjectName("RadioSeleccionados");
  RadioTodas = new QRadioButton("Todas las Transacciones", PanelImpresion);
  RadioTodas->setObjectName("RadioTodas");
  RadioTodas->setChecked(true);
  CheckDetallar = new QCheckBox("Detallar Items", PanelImpresion);
  CheckDetallar->setObjectName("CheckDetallar");
  for (QWidget* w : std::initializer_list<QWidget*>{RadioSeleccionados, RadioTodas, CheckDetallar}) print->addWidget(w);
  auto* print_buttons = new QHBoxLayout();
  B_AceptarImpresion = new QPushButton("&Aceptar", PanelImpresion);
  B_AceptarImpresion->setObjectName("B_AceptarImpresion");
  B_CancelarImpresion = new QPushButton("&Cancelar", PanelImpresion);
  B_CancelarImpresion->setObjectName("B_CancelarImpresion");
  print_buttons->addWidget(B_AceptarImpresion);
  print_buttons->addWidget(B_CancelarImpresion);
  print->addLayout(print_buttons);
  connect(B_AceptarImpresion, &QPushButton::clicked, this, [this] { RunHandler([this] { AceptarImpresion(true); }); });
  connect(B_CancelarImpresion, &QPushButton::clicked, this, [this] { AceptarImpresion(false); });
  PanelImpresion->resize(260, 150);
  PanelImpresion->hide();
  PanelProgress = new TBatchProgress(this);

  PanelUpdate = new QFrame(this);
  PanelUpdate->setObjectName("PanelUpdate");
  PanelUpdate->setFrameShape(QFrame::Panel);
  PanelUpdate->setAutoFillBackground(true);
  auto* update = new QFormLayout(PanelUpdate);
  update->addRow(new QLabel("Totalización", PanelUpdate));
  Combo_NameFormato = new QComboBox(PanelUpdate);
  Combo_NameFormato->setObjectName("Combo_NameFormato");
  Edit_Condiciones = new QLineEdit("Crédito", PanelUpdate);
  Edit_Condiciones->setObjectName("Edit_Condiciones");
  Edit_Condiciones->setMaxLength(80);
  ComboOperacion = new QComboBox(PanelUpdate);
  ComboOperacion->setObjectName("ComboOperacion");
  ComboOperacion->setEditable(true);
  Edit_DiasVencimiento = new QSpinBox(PanelUpdate);
  Edit_DiasVencimiento->setObjectName("Edit_DiasVencimiento");
  Edit_DiasVencimiento->setRange(0, 999);
  MemoDetalle = new QPlainTextEdit(PanelUpdate);
  MemoDetalle->setObjectName("MemoDetalle");
  MemoDetalle->setMaximumHeight(90);
  CheckImprimir = new QCheckBox("Imprimir documentos ", PanelUpdate);
  CheckImprimir->setObjectName("CheckImprimir");
  CheckTotalAdelantos = new QCheckBox("Aplicar los adelantos pendientes", PanelUpdate);
  CheckTotalAdelantos->setObjectName("CheckTotalAdelantos");
  update->addRow("Formato de Impresión :", Combo_NameFormato);
  update->addRow("Condiciones de Pago :", Edit_Condiciones);
  update->addRow("Clasificación :", ComboOperacion);
  update->addRow("Días de Vencimiento :", Edit_DiasVencimiento);
  update->addRow("Detalle o Comentario:", MemoDetalle);
  update->addRow(CheckImprimir);
  update->addRow(CheckTotalAdelantos);
  auto* update_buttons = new QHBoxLayout();
  B_AceptarUpdate = new QPushButton("&Aceptar", PanelUpdate);
  B_AceptarUpdate->setObjectName("B_AceptarUpdate");
  B_CancelarUpdate = new QPushButton("&Cancelar", PanelUpdate);
  B_CancelarUpdate->setObjectName("B_CancelarUpdate");
  update_buttons->addWidget(B_AceptarUpdate);
  update_buttons->addWidget(B_CancelarUpdate);
  update->addRow(update_buttons);
  // The panel is hidden before the run starts, so progress and messages do not appear behind it.
  // SyncSettings, when set, supplies the settings from this window just before posting; without it
  // the run uses settings_ as it stands.
  connect(B_AceptarUpdate, &QPushButton::clicked, this, [this] {
    PanelUpdate->hide();
    RunHandler([this] {
      if (SyncSettings) settings_ = SyncSettings(*this);
      Totalizar();
    });
  });
  connect(B_CancelarUpdate, &QPushButton::clicked, this, [this] { PanelUpdate->hide(); });
  PanelUpdate->resize(420, 380);
  PanelUpdate->hide();
  resize(760, 520);
  FillCustomers();
}

// Defined here because deleting the objects held by panel_ and inserted_ needs their complete
// types.
TKelvoVentasPreliminarForm::~TKelvoVentasPreliminarForm() = default;

// Redraws the list from customers_ and keeps the current row by position, not by customer code.
// The position must be read before clear(), which drops the current item.
void TKelvoVentasPreliminarForm::FillCustomers() {
  const int selected = std::max(ListClientes->indexOfTopLevelItem(ListClientes->currentItem()), 0);
  ListClientes->clear();
  for (const TRegFactLote& row : customers_) {
    auto* item = new QTreeWidgetItem(ListClientes);
    item->setText(0, Q(row.Codigo));
    item->setText(1, Q(row.Descripcion));
    item->setText(2, QString::number(row.Items));
    item->setText(3, Amount(row.MontoNeto));
    item->setText(4, Amount(row.UltMonto));
    item->setText(5, Amount(row.Adelantos));
    for (int column = 2; column < 6; ++column) item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
  }
  // SortClientes tests this flag, so header clicks do nothing on an empty list.
  ListClientes->setEnabled(!customers_.empty());
  // The old position is limited to the last row: if row 4 was current and three customers remain,
  // row 2 becomes current. With no current row before, the position is -1 and was raised to 0.
  if (!customers_.empty())
    ListClientes->setCurrentItem(ListClientes->topLevelItem(std::min(selected, static_cast<int>(customers_.size()) - 1)));
  // Needed for an empty list, where no row becomes current: it empties the lines and brings the
  // totals up to date.
  LoadItems();
}

// The pointer goes straight into customers_, so it must not be used after that vector is sorted,
// replaced or cleared. It is null when no row is current.
TRegFactLote* TKelvoVentasPreliminarForm::Selected() {
  const int index = ListClientes->indexOfTopLevelItem(ListClientes->currentItem());
  if (index < 0 || index >= static_cast<int>(customers_.size())) return nullptr;
  return &customers_[static_cast<size_t>(index)];
}

// Rebuilds lines_ and its list for the current customer. With no customer, or while
// preliminary_.Taken() is false, the table is not touched and the list stays empty.
void TKelvoVentasPreliminarForm::LoadItems() {
  lines_.clear();
  ListItems->clear();
  if (TRegFactLote* customer = Selected(); customer != nullptr && preliminary_.Taken()) {
    nuxtor::TNUXTORTable& d = preliminary_.Lines();
    // The index must be chosen before the range, because range values apply to the fields of the
    // active index. The guards are destroyed in reverse order, so the range is dropped before the
    // former index comes back.
    posting::TIndexRestore index(d);
    d.SetIndexName("FDI_CLIENTE");
    // Only the first field of the index is bounded, which takes in all lines of the customer.
    // FindKey in the edit handlers gives the line's id as a second value to reach a single line.
    d.SetRange({nuxtor::Variant(customer->Codigo)}, {nuxtor::Variant(customer->Codigo)});
    posting::TCancelRange range{d};
    for (d.First(); !d.Eof(); d.Next()) {
      TLine line;
      line.Id = d.FieldByName("FDI_AUTOINCREMENT")->AsInteger();
      line.Codigo = d.FieldByName("FDI_CODIGO")->AsString();
      // The memo's first line is the description.
      line.Descripcion = d.FieldByName("FDI_MEMODETALLE")->AsString();
      // With no line break find_first_of returns npos, and substr then keeps the whole text.
      line.Descripcion = line.Descripcion.substr(0, line.Descripcion.find_first_of("\r\n"));
      line.Cantidad = d.FieldByName("FDI_CANTIDAD")->AsCurrency();
      line.Monto = LineAmount(line.Cantidad, d.FieldByName("FDI_PRECIOCONDESCUENTO")->AsCurrency(),
                              d.FieldByName("FDI_PRECIODEVENTA")->AsCurrency(), customer->EsExento);
      lines_.push_back(std::move(line));
    }
  }
  // A negative item_sort_ leaves the lines in the order they were read. A chosen column stays in
  // force when another customer becomes current, since it is kept in the form.
  if (item_sort_ >= 0) {
    // An item line sorts as a customer line would: code, description,
    // quantity as the items, amount.
    auto key = [this](const TLine& line) {
      TRegFactLote row;
      row.Codigo = line.Codigo;
      row.Descripcion = line.Descripcion;
      // Currency holds four decimals as a scaled integer: 12.75 is cut to 12, scaled 120000, and
      // divided to give 12. So 12.25 and 12.75 sort as equal, and the stable sort leaves them in
      // the order read.
      row.Items = static_cast<int>(line.Cantidad.TruncTo(0).Scaled() / 10000);
      row.MontoNeto = line.Monto;
      return SortKey(row, item_sort_ == 3 ? 3 : item_sort_);
    };
    std::stable_sort(lines_.begin(), lines_.end(),
                     [&key](const TLine& a, const TLine& b) { return key(a) < key(b); });
  }
  for (const TLine& line : lines_) {
    auto* item = new QTreeWidgetItem(ListItems);
    item->setText(0, Q(line.Codigo));
    item->setText(1, Q(line.Descripcion));
    // The quantity is shown without decimals here, but lines_ keeps the full value and Modificar
    // reads it again from the table.
    item->setText(2, Q(TrimI(Format("%16.0N", {line.Cantidad}), false, '\0')));
    item->setText(3, Amount(line.Monto));
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
  }
  ListItems->setEnabled(!lines_.empty());
  if (!lines_.empty()) ListItems->setCurrentItem(ListItems->topLevelItem(0));
  ShowTotals();
}

// The upper label adds up all of customers_, the lower one only the lines of the current customer.
// Both work from the stored values, not from the texts in the lists.
void TKelvoVentasPreliminarForm::ShowTotals() {
  const TReviewTotals totals = ReviewTotals(customers_);
  LabelTotalClientes->setText(QString("Clientes : %1    Monto : %2    Ultimo Monto : %3    Adelantos : %4")
                                  .arg(totals.Customers)
                                  .arg(Amount(totals.MontoNeto), Amount(totals.UltMonto), Amount(totals.Adelantos)));
  Currency sum;
  for (const TLine& line : lines_) sum += line.Monto;
  LabelTotalItems->setText(QString("Items : %1    Monto : %2").arg(lines_.size()).arg(Amount(sum)));
}

// Finds the line through its position in lines_, and does nothing when either list has no current
// row. The reference to the line is good only until FillCustomers, which rebuilds lines_.
void TKelvoVentasPreliminarForm::Borrar() {
  TRegFactLote* customer = Selected();
  const int index = ListItems->indexOfTopLevelItem(ListItems->currentItem());
  if (customer == nullptr || index < 0 || index >= static_cast<int>(lines_.size())) return;
  const TLine& line = lines_[static_cast<size_t>(index)];
  if (MessageDlg("Borrar el concepto de : " + line.Descripcion + "\npor un monto de :" + S(Amount(line.Monto)),
                 mtConfirmation, mbYes | mbNo) != mrYes)
    return;
  DeleteRow(preliminary_.Lines(), *customer, line.Id, line.Monto);
  FillCustomers();
}

// Loads a stored line into the edit panel; nothing is written until AceptarEdicion. If the line is
// no longer in the table, it returns before any edit state has changed.
void TKelvoVentasPreliminarForm::Modificar() {
  TRegFactLote* customer = Selected();
  const int index = ListItems->indexOfTopLevelItem(ListItems->currentItem());
  if (customer == nullptr || index < 0 || index >= static_cast<int>(lines_.size())) return;
  const TLine& line = lines_[static_cast<size_t>(index)];
  nuxtor::TNUXTORTable& d = preliminary_.Lines();
  posting::TIndexRestore restore(d);
  d.SetIndexName("FDI_CLIENTE");
  if (!d.FindKey({nuxtor::Variant(customer->Codigo), nuxtor::Variant(line.Id)})) return;
  auto money = [&d](const char* field) { return d.FieldByName(field)->AsCurrency(); };
  // An exempt customer's line carries no tax.
  const bool exento = customer->EsExento;
  TPanelTax tax1{exento ? Currency() : money("FDI_IMPUESTO1"), d.FieldByName("FDI_PORCENTIMPUESTO1")->AsBoolean(), !exento};
  TPanelTax tax2{exento ? Currency() : money("FDI_IMPUESTO2"), d.FieldByName("FDI_PORCENTIMPUESTO2")->AsBoolean(), !exento};
  // A tax that is not a percentage takes its value from the amount field instead. With
  // FDI_PORCENTIMPUESTO1 true and FDI_IMPUESTO1 at 16 the rate is 16; with it false and
  // FDI_MONTOIMPUESTO1 at 5.50 it is 5.50.
  if (!tax1.Percent && !exento) tax1.Rate = money("FDI_MONTOIMPUESTO1");
  if (!tax2.Percent && !exento) tax2.Rate = money("FDI_MONTOIMPUESTO2");
  panel_ = std::make_unique<TPreliminaryEdit>(tax1, tax2);
  panel_->SetCantidad(money("FDI_CANTIDAD"));
  // The price before discount is loaded because the discount is set separately below. Starting
  // from the discounted price would take it off twice: a price already lowered from 100 to 90
  // would be lowered again.
  panel_->SetPrecio(money("FDI_PRECIOSINDESCUENTO"));
  const Currency descuento = money("FDI_DESCUENTOPARCIAL");
  if (descuento > Currency()) panel_->SetDescuento(descuento.ToPlainString('.'));
  // AceptarEdicion finds the row again by this id, and inserting_ tells it to overwrite that row
  // rather than add one.
  editing_ = line.Id;
  inserting_ = false;
  EditCode->setText(Q(line.Codigo));
  EditCode->setReadOnly(true);
  B_BuscarProducto->setEnabled(false);
  for (QWidget* w : std::initializer_list<QWidget*>{EditDescripcion, EditCantidad, EditPrecio, EditDescuento,
                                                    TipoRedondeo1, B_BuscarAutorizado, B_Aceptar})
    w->setEnabled(true);
  // The amount before the edit, which AceptarEdicion hands to WriteModifiedRow together with the
  // new values and the customer's row.
  original_ = line.Monto;
  key_auto_ = d.FieldByName("FDI_AUTORIZADO")->AsString();
  ShowAutorizado(key_auto_);
  EditDescripcion->setText(Q(line.Descripcion));
  // Only a description of its own ("?...") may change.
  EditDescripcion->setReadOnly(line.Descripcion.rfind('?', 0) != 0);
  // The edits get the plain form with a point, not the display form of Amount, because
  // AceptarEdicion reads these texts back as numbers.
  EditCantidad->setText(Q(panel_->Cantidad.ToPlainString('.')));
  EditPrecio->setText(Q(panel_->Precio.ToPlainString('.')));
  EditDescuento->setText(Q(panel_->Descuento.ToPlainString('.')));
  TipoRedondeo1->setCurrentIndex(0);
  EditTotal->setText(Amount(panel_->Total));
  // Worked out on each opening because the window can be resized. At the initial 760 by 520, a
  // panel of 380 by 260 lands at 190, 130.
  PanelEdicion->move((width() - PanelEdicion->width()) / 2, (height() - PanelEdicion->height()) / 2);
  PanelEdicion->show();
  PanelEdicion->raise();
  EditCantidad->setFocus();
}

// Refused input returns early and leaves the panel open with its entries. Cancelling skips the
// writing and goes straight to the cleanup at the end, which both outcomes share.
void TKelvoVentasPreliminarForm::AceptarEdicion(bool accept) {
  if (accept && panel_) {
    TRegFactLote* customer = Selected();
    Currency quantity, price;
    if (!TryStrToCurr(S(EditCantidad->text()), quantity) || !TryStrToCurr(S(EditPrecio->text()), price)) {
      MessageDlg("El valor indicado no es un número válido.", mtWarning, mbOK);
      return;
    }
    panel_->SetCantidad(quantity);
    panel_->SetPrecio(price);
    // A refused discount comes back as the text to show. Quantity and price are already in panel_
    // by then, which does no harm, because the next accept sets all three again.
    if (const std::string refused = panel_->SetDescuento(S(EditDescuento->text())); !refused.empty()) {
      MessageDlg(refused, mtWarning, mbOK);
      return;
    }
    if (TipoRedondeo1->currentIndex() > 0) panel_->SetRedondeo(TipoRedondeo1->currentIndex());
    nuxtor::TNUXTORTable& d = preliminary_.Lines();
    posting::TIndexRestore restore(d);
    d.SetIndexName("FDI_CLIENTE");
    // inserted_ exists only once ActivarProducto has accepted a product. It supplies what the
    // panel does not show, such as the date, warehouse and user.
    if (customer != nullptr && inserting_ && inserted_) {
      TInsertedLine line = *inserted_;
      line.Descripcion = S(EditDescripcion->text());
      line.KeyAuto = key_auto_;
      // lines_ holds the current customer's lines, so with three of them listed the new line gets
      // number 4.
      line.Linea = static_cast<int32_t>(lines_.size()) + 1;
      InsertRow(d, *panel_, line, *customer);
    } else if (customer != nullptr && d.FindKey({nuxtor::Variant(customer->Codigo), nuxtor::Variant(editing_)})) {
      // FindKey in the condition has placed the table on the row to overwrite. If the row is gone,
      // nothing is written and the panel just closes.
      WriteModifiedRow(d, *panel_, S(EditDescripcion->text()), key_auto_, original_, *customer);
    }
  }
  // Reached after a write or a cancel. If InsertRow or WriteModifiedRow throws, these lines are
  // skipped, so the panel and its state survive for another try.
  inserting_ = false;
  inserted_.reset();
  PanelEdicion->hide();
  panel_.reset();
  FillCustomers();
}

void TKelvoVentasPreliminarForm::Eliminar() {
  if (MessageDlg("Eliminar el preliminar elaborado. Confirme su selección ?", mtConfirmation, mbYes | mbNo) != mrYes)
    return;
  preliminary_.Empty();
  customers_.clear();
  // Set here and after a complete posting, the two endings that finish off the preliminary.
  // B_Salir also closes with mrOk but leaves OkClose alone, so the result code does not tell them
  // apart.
  OkClose = true;
  done(mrOk);
}

// Only opens the panel; posting starts when B_AceptarUpdate is clicked.
void TKelvoVentasPreliminarForm::MostrarTotalizacion() {
  PanelUpdate->move((width() - PanelUpdate->width()) / 2, (height() - PanelUpdate->height()) / 2);
  PanelUpdate->show();
  PanelUpdate->raise();
  B_AceptarUpdate->setFocus();
}

// Each call makes a new run from the current settings_, so values changed after a failed attempt
// count in the next one. The window closes only when no customer failed.
void TKelvoVentasPreliminarForm::Totalizar() {
  TBatchRun run(modules_, settings_);
  run.MakePosting = MakePosting;
  run.PrintDocument = PrintDocument ? PrintDocument : [this](const std::string& number) {
    return PrintBatchDocument(modules_, settings_.Options.Documento, number, settings_.Formato, false, this);
  };
  // The progress panel for more than 15 documents.
  if (customers_.size() > 15) {
    // With 15 customers the panel stays hidden and run.Progress is not set; with 16 it starts with
    // 16 as its total. Step then needs only the position, so the second argument is ignored.
    PanelProgress->Start("Espere actualizando ...", static_cast<int>(customers_.size()));
    run.Progress = [this](int position, int) { PanelProgress->Step(position); };
  }
  // Hides the progress panel however the function is left, also by an exception. It must have a
  // name, since an unnamed temporary would be destroyed at once.
  const TBatchProgress::THide hide{PanelProgress};
  const TBatchOutcome outcome = run.PostPreliminary(preliminary_);
  // A document that failed to print does not keep the window open; only the entries in
  // outcome.Failed do.
  if (!outcome.Unprinted.empty()) MessageDlg(UnprintedText(outcome.Unprinted), mtWarning, mbOK);
  if (!outcome.Failed.empty()) {
    // The rows that failed stay in the preliminary, to be posted again.
    std::string text = "No fueron actualizados:";
    for (const TBatchFailure& failure : outcome.Failed) text += "\n" + failure.Customer + ": " + failure.Message;
    MessageDlg(text, mtWarning, mbOK);
    // Keeps the failed customers in their present order: with A, B and C listed and C and B
    // reported, B and C remain. Each match adds the row, so this counts on one failure per
    // customer.
    std::vector<TRegFactLote> left;
    for (const TRegFactLote& row : customers_)
      for (const TBatchFailure& failure : outcome.Failed)
        if (failure.Customer == row.Codigo) left.push_back(row);
    customers_ = std::move(left);
    FillCustomers();
    // Leaves the window open with OkClose not set here, so the remaining customers can be
    // corrected and posted again.
    return;
  }
  OkClose = true;
  UsersMessage(86);
  done(mrOk);
}

void TKelvoVentasPreliminarForm::Imprimir() {
  PanelImpresion->move((width() - PanelImpresion->width()) / 2, (height() - PanelImpresion->height()) / 2);
  PanelImpresion->show();
  PanelImpresion->raise();
  RadioTodas->setFocus();
}

// Fills a report from the lists as they stand on screen, in their sorted order, and prints it. The
// customers are copied, while the lines are read from the preliminary's table through a pointer.
void TKelvoVentasPreliminarForm::AceptarImpresion(bool accept) {
  PanelImpresion->hide();
  if (!accept) return;
  FontTextMeasurer measurer;
  TKelvoReportesVentasLoteForm report(measurer);
  report.MainList = customers_;
  report.Selected.assign(customers_.size(), false);
  // The flags run parallel to MainList, one for each customer. They are filled even when all
  // customers are to be printed; AllTrans carries that choice.
  for (int i = 0; i < ListClientes->topLevelItemCount() && i < static_cast<int>(customers_.size()); ++i)
    report.Selected[static_cast<size_t>(i)] = ListClientes->topLevelItem(i)->isSelected();
  report.AllTrans = RadioTodas->isChecked();
  report.IncludeDetalle = CheckDetallar->isChecked();
  report.TableItem = &preliminary_.Lines();
  nuxtor::TNUXTORTable& persons = modules_.ClientesFiles.FCA_AUTORIZADO;
  report.Autorizados = &persons;
  // The factors apply when the customers do not all carry the same one.
  for (const TRegFactLote& row : customers_)
    if (row.FactorCambio != customers_.front().FactorCambio) report.ApplyFactor = true;
  // A cut-off of zero means no date, and FechaTop is then left as it is.
  if (settings_.CutOff > 0) report.FechaTop = DateToStr(settings_.CutOff);
  // Only the first two comment lines are used, joined by a blank: "Enero", "Cuotas" and "Extra"
  // give "Enero Cuotas".
  for (size_t i = 0; i < settings_.Detalle.size() && i < 2; ++i)
    report.LDetalle += (i > 0 ? " " : "") + settings_.Detalle[i];
  // The titles come from the list headers, so the report names its columns as the screen does.
  report.CodeTitle = S(ListClientes->headerItem()->text(0));
  report.NameTitle = S(ListClientes->headerItem()->text(1));
  report.ItemCodeTitle = S(ListItems->headerItem()->text(0));
  report.ItemNameTitle = S(ListItems->headerItem()->text(1));
  // The report is a local object, so a PrintList function must finish with it before returning.
  if (PrintList) {
    PrintList(report);
    return;
  }
  bool printed = false;
  PrintBatchList(report, this, printed);
}

// Opens the panel empty for a new line of the current customer. Until ActivarProducto fills
// panel_, accepting is blocked twice: the button is disabled, and AceptarEdicion writes nothing
// while panel_ is null.
void TKelvoVentasPreliminarForm::Insertar() {
  if (Selected() == nullptr) return;
  panel_.reset();
  inserted_.reset();
  inserting_ = true;
  editing_ = 0;
  key_auto_.clear();
  original_ = Currency();
  EditCode->clear();
  EditCode->setReadOnly(false);
  B_BuscarProducto->setEnabled(true);
  for (QLineEdit* edit : {EditDescripcion, EditCantidad, EditPrecio, EditDescuento}) edit->clear();
  EditTotal->clear();
  TipoRedondeo1->setCurrentIndex(0);
  ShowAutorizado("");
  // Nothing but the code until a product is accepted.
  for (QWidget* w : std::initializer_list<QWidget*>{EditDescripcion, EditCantidad, EditPrecio, EditDescuento,
                                                    TipoRedondeo1, B_BuscarAutorizado, B_Aceptar})
    w->setEnabled(false);
  PanelEdicion->move((width() - PanelEdicion->width()) / 2, (height() - PanelEdicion->height()) / 2);
  PanelEdicion->show();
  PanelEdicion->raise();
  EditCode->setFocus();
}

// Turns a typed or chosen code into a line ready for editing. After an unknown or refused product
// it returns with the panel still open, so another code can be tried.
void TKelvoVentasPreliminarForm::ActivarProducto(const std::string& code) {
  TRegFactLote* customer = Selected();
  // EditCode is shared with Modificar, where inserting_ is false and a code must not replace the
  // line's product.
  if (!inserting_ || customer == nullptr) return;
  // The product and currency files are opened before the lookups below use them.
  modules_.InventarioFiles.InventarioOpenFiles();
  modules_.BancosFiles.MonedasOpenFiles();
  TBatchTables::TTables t;
  t.Fixed = &modules_.SistemaFiles.FX_FIXED;
  t.Products = &modules_.InventarioFiles.FI_INVENTARIOS;
  t.Currencies = &modules_.BancosFiles.FM_MONEDAS;
  TBatchTables tables(t);
  const std::optional<TBatchProduct> product = tables.Product(TrimI(code, false, '\0'));
  if (!product) {
    UsersMessage(9);
    return;
  }
  TInsertCustomer buyer;
  buyer.Exento = customer->EsExento;
  buyer.Importado = customer->EsImportado;
  buyer.Moneda = customer->MonedaCliente;
  buyer.Nivel = customer->AutoIncrem;
  // A currency code that is not a whole number leaves the buyer's currency number and factor at
  // their defaults. If only the factor is missing, the number is still set.
  if (const std::optional<int32_t> moneda = WholeNumberOf(customer->MonedaCliente)) {
    buyer.CodigoMoneda = *moneda;
    if (const std::optional<double> factor = tables.CurrencyFactor(*moneda)) buyer.FactorMoneda = Currency::FromDouble(*factor);
  }
  TInsertChoice choice = ChooseInsertProduct(*product, buyer);
  // Any message number other than 0 is a refusal. panel_ and inserted_ are assigned only below, so
  // a refusal does not disturb them.
  if (choice.Message != 0) {
    UsersMessage(choice.Message);
    return;
  }
  panel_ = std::move(choice.Panel);
  choice.Line.Fecha = settings_.WorkingDate;
  // The condition covers both tests before the choice is made. A product without Depositos and
  // with Clasificacion 1 gets warehouse 0; with Clasificacion 2, or with Depositos, it gets the
  // warehouse of the settings.
  choice.Line.Deposito = product->Depositos || product->Clasificacion == 2 ? settings_.Deposito : 0;
  // An active user that is not a whole number is stored as 0.
  choice.Line.User = WholeNumberOf(Settings().ActiveUser).value_or(0);
  inserted_ = std::make_unique<TInsertedLine>(choice.Line);
  // Shows the code as stored with the product, which may differ from what was typed.
  EditCode->setText(Q(product->Codigo));
  EditDescripcion->setText(Q(product->Descripcion));
  // Searching backwards from position 0 can match only at the start: "?Flete" gives 0 and may be
  // edited, "Flete" gives npos and stays read-only.
  EditDescripcion->setReadOnly(product->Descripcion.rfind('?', 0) != 0);
  EditCantidad->setText(Q(panel_->Cantidad.ToPlainString('.')));
  EditPrecio->setText(Q(panel_->Precio.ToPlainString('.')));
  EditDescuento->setText("0");
  EditTotal->setText(Amount(panel_->Total));
  for (QWidget* w : std::initializer_list<QWidget*>{EditDescripcion, EditCantidad, EditPrecio, EditDescuento,
                                                    TipoRedondeo1, B_BuscarAutorizado, B_Aceptar})
    w->setEnabled(true);
  EditCantidad->setFocus();
  EditCantidad->selectAll();
}

// The chosen code takes the same path as one typed and confirmed with Return, so the same checks
// apply. Choosing nothing leaves the panel as it was.
void TKelvoVentasPreliminarForm::BuscarProducto() {
  if (!inserting_ || Selected() == nullptr || !Chooser) return;
  modules_.InventarioFiles.InventarioOpenFiles();
  const std::string code = Chooser(this, modules_.InventarioFiles.FI_INVENTARIOS);
  if (code.empty()) return;
  EditCode->setText(Q(code));
  ActivarProducto(code);
}

// The choice goes into key_auto_ and reaches the table only when the edit is accepted. That is why
// the panel must be open.
void TKelvoVentasPreliminarForm::BuscarAutorizado() {
  TRegFactLote* customer = Selected();
  if (customer == nullptr || !PanelEdicion->isVisible()) return;
  nuxtor::TNUXTORTable& persons = modules_.ClientesFiles.FCA_AUTORIZADO;
  if (!persons.Active()) modules_.ClientesFiles.ClientesOpenFiles(false);
  const TPersonChoice person = ChooseActivePerson(this, persons, customer->Codigo);
  // Closing the chooser without a choice keeps the person already set.
  if (!person.Chosen) return;
  key_auto_ = person.Key;
  EditAutorizado->setText(Q(person.Descripcion));
}

void TKelvoVentasPreliminarForm::ShowAutorizado(const std::string& key) {
  nuxtor::TNUXTORTable& persons = modules_.ClientesFiles.FCA_AUTORIZADO;
  // An empty key and "0" both mean that no person is set.
  const bool some = !key.empty() && key != "0";
  EditAutorizado->setText(some ? Q(AuthorisedPersonName(&persons, key)) : QString());
  // The row appears when a person is set or when the open table has someone to choose. Active() is
  // tested first, so a closed table is not asked for its record count.
  panel_form_->setRowVisible(autorizado_row_, some || (persons.Active() && persons.RecordCount() > 0));
}

// Sorts customers_ itself, in ascending order, and then redraws. Columns 0 to 5 are the six of the
// list, and equal keys keep their earlier order.
void TKelvoVentasPreliminarForm::SortClientes(int column) {
  if (!ListClientes->isEnabled() || column < 0 || column > 5) return;
  std::stable_sort(customers_.begin(), customers_.end(), [column](const TRegFactLote& a, const TRegFactLote& b) {
    return SortKey(a, column) < SortKey(b, column);
  });
  // Without this, FillCustomers would keep the old position, which may now belong to another
  // customer. Clearing it puts the first customer of the new order on show.
  ListClientes->setCurrentItem(nullptr);
  FillCustomers();
}

// Only records the column; LoadItems reads the lines again, sorts them and makes the first one
// current. A second click on the same column does not reverse the order.
void TKelvoVentasPreliminarForm::SortItems(int column) {
  if (!ListItems->isEnabled() || column < 0 || column > 3) return;
  item_sort_ = column;
  LoadItems();
}
