// The totals window's pages of a request for quotation (kind 31): the
// suppliers asked to quote, generated from the products' suppliers or added
// by hand, and a supplier's products with their last cost or purchase date;
// the checks of acceptance and the hand-over of the source requisitions.
#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/widgets/kelvo_prop.h"
#include "documents/framework/kelvo_totales_form.h"
#include "documents/framework/kelvo_traslados_form.h"
#include "documents/framework/supplier_browser.h"

namespace {

// Widths go to the columns by position, so a caller passes them in the order of the titles.
QTreeWidget* Lista(QWidget* parent, const char* name, const QStringList& titles, const std::vector<int>& widths) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(name);
  list->setRootIsDecorated(false);
  list->setColumnCount(titles.size());
  list->setHeaderLabels(titles);
  for (std::size_t i = 0; i < widths.size(); ++i) list->setColumnWidth(static_cast<int>(i), widths[i]);
  return list;
}

// Cuts the two bytes that IncluirProveedor appends to a hand-added code: the mark is one character
// but takes two bytes in UTF-8. "P01»" is five bytes long and comes back as "P01"; a code without
// the mark comes back unchanged.
std::string Sin187(const std::string& code) {
  return ProveedorIncluidoAMano(code) ? code.substr(0, code.size() - 2) : code;
}

// The suppliers menu caption as messages take it (its blank kept).
std::string ProveedoresCaption() { return MenuCaption("Menu_Proveedores"); }

}  // namespace

void TKelvoTotales::BuildProveedores() {
  TabProveedor = new QWidget(MainPage);
  TabProveedor->setObjectName("TabProveedor");
  MainPage->addWidget(TabProveedor);
  QWidget* p = TabProveedor;
  // Laid out, not placed: the window is as high as the basic page's rows.
  auto* page = new QVBoxLayout(p);
  auto* search = new QHBoxLayout;
  EditProveedor = new QLineEdit(p);
  EditProveedor->setObjectName("EditProveedor");
  EditProveedor->setToolTip("Indique código");
  EditProveedor->setFixedWidth(120);
  B_InfoInv006 = TotalesBoton(p, "B_InfoInv006", "...", 1);
  B_InfoInv006->setFixedSize(24, 22);
  LabelName = new QLabel(p);
  LabelName->setObjectName("LabelName");
  search->addWidget(EditProveedor);
  search->addWidget(B_InfoInv006);
  search->addWidget(LabelName, 1);
  page->addLayout(search);
  ListaProveedores = Lista(p, "ListaProveedores", {"Código", "Descripción"}, {100, 340});
  ListaProveedores->header()->setObjectName("ProveedorHeader");
  page->addWidget(ListaProveedores, 1);
  B_Generar025 = TotalesBoton(p, "B_Generar025", "&Generar", 0);
  B_Incluir009 = TotalesBoton(p, "B_Incluir009", "&Incluir", 2);
  B_Acepta001 = TotalesBoton(p, "B_Acepta001", "&Aceptar", 5);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton* button : {B_Generar025, B_Incluir009, B_Acepta001}) buttons->addWidget(button);
  buttons->addStretch(1);
  page->addLayout(buttons);
  // Stays disabled until BuscarProveedor has found a supplier, since IncluirProveedor takes its
  // code and name from the two fields which that lookup fills.
  B_Incluir009->setEnabled(false);
  connect(B_Generar025, &QPushButton::clicked, this, [this] { GenerarProveedores(); });
  connect(B_InfoInv006, &QPushButton::clicked, this, [this] { BuscarProveedor(true, ""); });
  connect(B_Incluir009, &QPushButton::clicked, this, [this] { IncluirProveedor(); });
  connect(B_Acepta001, &QPushButton::clicked, this, [this] { MainPage->setCurrentWidget(TabBasico); });
  // Fires on Enter and when the field loses focus, so a typed code is looked up before another
  // control is used. The false keeps an empty field from opening the browser; it then only clears
  // the name.
  connect(EditProveedor, &QLineEdit::editingFinished, this,
          [this] { BuscarProveedor(false, EditProveedor->text().trimmed().toStdString()); });
  // A row's position is its index in Proveedores, because ShowProveedores adds one item per node
  // in order. The enabled and range tests keep out the blank line of an empty list, which has no
  // node behind it.
  connect(ListaProveedores, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    const int row = ListaProveedores->indexOfTopLevelItem(item);
    if (ListaProveedores->isEnabled() && row >= 0 && row < static_cast<int>(Proveedores.size()))
      DisplayDetalleProductos(Proveedores[static_cast<std::size_t>(row)].Code);
  });
}

void TKelvoTotales::BuildPrecios() {
  TabPrecios = new QWidget(MainPage);
  TabPrecios->setObjectName("TabPrecios");
  MainPage->addWidget(TabPrecios);
  auto* page = new QVBoxLayout(TabPrecios);
  ListaPrecios = Lista(TabPrecios, "ListaPrecios", {"Código", "Descripción", "Ult.Costo"}, {100, 225, 90});
  ListaPrecios->header()->setObjectName("HeaderInventario");
  // The header emits sectionClicked only while its sections are clickable, and the switch between
  // cost and date depends on that signal.
  ListaPrecios->header()->setSectionsClickable(true);
  page->addWidget(ListaPrecios, 1);
  B_Acept001 = TotalesBoton(TabPrecios, "B_Acept001", "&Aceptar", 6);
  page->addWidget(B_Acept001, 0, Qt::AlignHCenter);
  connect(B_Acept001, &QPushButton::clicked, this, [this] { MainPage->setCurrentWidget(TabProveedor); });
  // The clicked column is ignored: a click on any title switches the third column.
  connect(ListaPrecios->header(), &QHeaderView::sectionClicked, this, [this] { ToggleActiveDate(); });
}

// Opens the table on first use and returns the shared instance, not a copy. Callers here put a
// TTableStateGuard on it before they change its index or range.
nuxtor::TNUXTORTable& TKelvoTotales::TablaProveedores() {
  nuxtor::TNUXTORTable& suppliers = modules_.ProveedoresFiles.FP_PROVEEDOR;
  if (!suppliers.Active()) modules_.ProveedoresFiles.ProveedoresOpenFiles(false);
  return suppliers;
}

nuxtor::TNUXTORTable& TKelvoTotales::TablaProveedorProducto() {
  nuxtor::TNUXTORTable& carried = modules_.InventarioFiles.FTP_PROVEEDOR;
  if (!carried.Active()) modules_.InventarioFiles.InventarioOpenFiles();
  return carried;
}

// ---- The supplier list.

void TKelvoTotales::ShowProveedores() {
  // Keeps the list from emitting signals while its rows are torn down and rebuilt.
  QSignalBlocker block(ListaProveedores);
  ListaProveedores->clear();
  for (const TNodoTotales& node : Proveedores) {
    auto* item = new QTreeWidgetItem(ListaProveedores, {QString::fromStdString(node.Code),
                                                        QString::fromStdString(node.Name)});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Every rebuilt row starts ticked. The ticks are stored nowhere but in the widget, so a caller
    // that wants to keep them must save them before this call, as IncluirProveedor does.
    item->setCheckState(0, Qt::Checked);
  }
  // An empty list is disabled and shows one empty line.
  if (Proveedores.empty()) new QTreeWidgetItem(ListaProveedores, QStringList{QString()});
  // The enabled state also serves as the flag for "holds real rows": ProveedoresMarcados,
  // IncluirProveedor, OkOperacionTotalizar and the double click all test it before they trust a
  // row.
  ListaProveedores->setEnabled(!Proveedores.empty());
}

// Pairs row i with Proveedores[i] and returns the codes as stored, so a hand-added supplier comes
// back with its mark. A disabled list gives no codes.
std::vector<std::string> TKelvoTotales::ProveedoresMarcados() const {
  std::vector<std::string> codes;
  if (!ListaProveedores->isEnabled()) return codes;
  for (int i = 0; i < ListaProveedores->topLevelItemCount() && i < static_cast<int>(Proveedores.size()); ++i)
    if (ListaProveedores->topLevelItem(i)->checkState(0) == Qt::Checked)
      codes.push_back(Proveedores[static_cast<std::size_t>(i)].Code);
  return codes;
}

// Starts from nothing, so suppliers added by hand and earlier ticks are dropped. Each document
// line is then looked up by product in the product-supplier table, and suppliers are listed in the
// order they are first met.
void TKelvoTotales::GenerarProveedores() {
  Proveedores.clear();
  ShowProveedores();
  ListaProveedores->setEnabled(false);
  qzMeter->setValue(0);
  qzMeter->show();
  nuxtor::TNUXTORTable& suppliers = TablaProveedores();
  nuxtor::TNUXTORTable& carried = TablaProveedorProducto();
  {
    // The inner block ends the guards' life, so both tables have their former state back before
    // the list is shown.
    TTableStateGuard supplier_guard(suppliers);
    TTableStateGuard carried_guard(carried);
    suppliers.SetIndexName("");
    carried.SetIndexName("FTP_KEYPRODUCTO");
    // The conditional yields a temporary, either a copy of the source list or an empty one, and
    // the reference keeps it alive to the end of the block. Without a source list the loop does
    // not run.
    const TDocumentEntries& lines = SourceListaItems != nullptr ? *SourceListaItems : TDocumentEntries();
    const int count = static_cast<int>(lines.size());
    for (int i = 0; i < count; ++i) {
      // Shows the share of lines already done: with four lines the meter reads 0, 25, 50 and 75,
      // and is hidden after the last.
      qzMeter->setValue(i * 100 / std::max(count, 1));
      const RegItemsProducto* line = lines[static_cast<std::size_t>(i)].Item.get();
      if (line == nullptr) continue;
      const nuxtor::TKeyValues key{nuxtor::Variant(line->RealCode.str())};
      // The same key as both bounds leaves only the rows of this line's product.
      carried.SetRange(key, key);
      for (carried.First(); !carried.Eof(); carried.Next()) {
        const std::string code = carried.FieldByName("FTP_CODPROVEEDOR")->AsString();
        // A supplier that carries several of the document's products is listed once.
        if (std::any_of(Proveedores.begin(), Proveedores.end(), [&](const TNodoTotales& n) { return n.Code == code; }))
          continue;
        TNodoTotales node;
        node.Code = code;
        // A code with no row in the suppliers table is still listed, with an empty name.
        if (suppliers.FindKey({nuxtor::Variant(code)})) node.Name = suppliers.FieldByName("FP_DESCRIPCION")->AsString();
        Proveedores.push_back(node);
      }
      carried.CancelRange();
    }
  }
  qzMeter->hide();
  ShowProveedores();
}

// Serves both the browse button and the typed code; either way the result must be found in the
// suppliers table. The include button is disabled first, so a cancelled choice or an unknown code
// leaves it so. On failure only the name is cleared, and the typed text stays.
void TKelvoTotales::BuscarProveedor(bool pick, const std::string& code) {
  B_Incluir009->setEnabled(false);
  std::string chosen = code;
  if (pick && chosen.empty()) chosen = ChooseSupplierCode(this, modules_, SinPuntos(ProveedoresCaption()));
  nuxtor::TNUXTORTable& suppliers = TablaProveedores();
  TTableStateGuard guard(suppliers);
  suppliers.SetIndexName("");
  if (!chosen.empty() && suppliers.FindKey({nuxtor::Variant(chosen)})) {
    EditProveedor->setText(QString::fromStdString(chosen));
    LabelName->setText(QString::fromStdString(suppliers.FieldByName("FP_DESCRIPCION")->AsString()));
    B_Incluir009->setEnabled(true);
  } else {
    LabelName->clear();
  }
}

void TKelvoTotales::IncluirProveedor() {
  // The name is filled only by a successful lookup, so an empty one means there is no supplier to
  // add.
  if (LabelName->text().isEmpty()) return;
  const std::string code = EditProveedor->text().trimmed().toStdString();
  // The mark tells a hand-added supplier from a generated one in the list. Code that searches a
  // table by it has to remove the mark first, as DisplayDetalleProductos does with Sin187.
  const std::string manual = code + "\xC2\xBB";
  // The plain and the marked form count as the same supplier, so one that was generated cannot be
  // added again by hand.
  if (ListaProveedores->isEnabled() &&
      std::any_of(Proveedores.begin(), Proveedores.end(),
                  [&](const TNodoTotales& n) { return n.Code == code || n.Code == manual; }))
    return;
  std::vector<bool> ticks;
  if (!ListaProveedores->isEnabled()) Proveedores.clear();
  // ShowProveedores ticks every row, so the present ticks are saved by position and put back
  // afterwards. The new node goes last, which keeps the positions valid and leaves it ticked: rows
  // on, off become on, off, on.
  for (int i = 0; i < static_cast<int>(Proveedores.size()); ++i)
    ticks.push_back(ListaProveedores->topLevelItem(i)->checkState(0) == Qt::Checked);
  TNodoTotales node;
  node.Code = manual;
  node.Name = LabelName->text().toStdString();
  Proveedores.push_back(node);
  ShowProveedores();
  for (std::size_t i = 0; i < ticks.size(); ++i)
    ListaProveedores->topLevelItem(static_cast<int>(i))->setCheckState(0, ticks[i] ? Qt::Checked : Qt::Unchecked);
}

// ProductosSinProveedor gets the document's lines, the ticked suppliers and a lookup that tells
// whether a supplier carries a product. The products it returns are named in a warning and
// acceptance stops. Without a source list there is nothing to check.
bool TKelvoTotales::TodosTienenProveedor() {
  if (SourceListaItems == nullptr) return true;
  nuxtor::TNUXTORTable& carried = TablaProveedorProducto();
  TTableStateGuard guard(carried);
  carried.SetIndexName("FTP_KEYPRODUCTO");
  const std::vector<std::string> missing =
      ProductosSinProveedor(*SourceListaItems, ProveedoresMarcados(),
                            [&](const std::string& product, const std::string& supplier) {
                              // The key values follow the index order, product first and then
                              // supplier; swapped, they would not match.
                              return carried.FindKey({nuxtor::Variant(product), nuxtor::Variant(supplier)});
                            });
  if (missing.empty()) return true;
  MessageDlg(SinProveedoresText(ProveedoresCaption(), missing), mtWarning, mbOK);
  return false;
}

bool TKelvoTotales::OkOperacionTotalizar() {
  // Only kind 31 has suppliers to check; other kinds are accepted at once.
  if (SourceOperacionTot != 31) return true;
  // None ticked is said as such, before the products it leaves uncovered.
  const std::vector<std::string> codes = ProveedoresMarcados();
  // A disabled list has no row to tick, so this message is passed over and the product check
  // decides.
  if (ListaProveedores->isEnabled() && codes.empty()) {
    MessageDlg(IndicarProveedoresText(ProveedoresCaption()), mtInformation, mbOK);
    return false;
  }
  if (!TodosTienenProveedor()) return false;
  auto* document = dynamic_cast<TKelvoTrasladosForm*>(ModuloTransaccion);
  // The document window has the last word and receives the ticked codes. If the module is null or
  // another kind of window, the cast gives null and the checks above suffice.
  return document == nullptr || document->OkProveedoresSolicitud(codes);
}

void TKelvoTotales::MarcarRequisiciones() {
  // The requisitions are marked taken by the request's own posting.
  if (auto* document = dynamic_cast<TKelvoTrasladosForm*>(ModuloTransaccion)) document->B_ConsolidarClick();
}

// ---- The prices page.

void TKelvoTotales::DisplayDetalleProductos(const std::string& code) {
  // Collects the products that the supplier carries and the document also holds, taking the name
  // from the document line and the cost and purchase date from the product-supplier row. The page
  // is switched only when at least one was found.
  Precios.clear();
  nuxtor::TNUXTORTable& carried = TablaProveedorProducto();
  {
    TTableStateGuard guard(carried);
    carried.SetIndexName("FTP_KEYLOAD");
    // A hand-added code carries its mark only in this window's list, so the mark is removed before
    // the table is searched.
    const nuxtor::TKeyValues key{nuxtor::Variant(Sin187(code))};
    carried.SetRange(key, key);
    const TDocumentEntries& lines = SourceListaItems != nullptr ? *SourceListaItems : TDocumentEntries();
    for (carried.First(); !carried.Eof(); carried.Next()) {
      const std::string product = carried.FieldByName("FTP_CODEPRODUCTO")->AsString();
      for (const TDocumentEntry& entry : lines) {
        if (!entry.Item || entry.Item->RealCode.str() != product) continue;
        TNodoTotales node;
        node.Code = product;
        node.Name = entry.Item->Descripcion.str();
        node.Costo = carried.FieldByName("FTP_ULTCOSTO")->AsCurrency();
        node.UltFecha = carried.FieldByName("FTP_FECHACOMPRA")->AsDateTime();
        Precios.push_back(node);
        // The first matching line is enough: a product that stands on two document lines is not
        // shown twice for one table row.
        break;
      }
    }
  }
  if (Precios.empty()) {
    UsersMessage(9);
    return;
  }
  ShowPrecios();
  MainPage->setCurrentWidget(TabPrecios);
}

// Each node in Precios holds both the cost and the date, so switching only redraws the rows and
// reads no table.
void TKelvoTotales::ToggleActiveDate() {
  if (!ListaPrecios->isEnabled()) return;
  ActiveDate = !ActiveDate;
  ListaPrecios->headerItem()->setText(2, ActiveDate ? "Ult.Compra" : "Ult.Costo");
  ShowPrecios();
}

void TKelvoTotales::ShowPrecios() {
  // Removes the rows but not the header, so the title set by ToggleActiveDate stays.
  ListaPrecios->clear();
  for (const TNodoTotales& node : Precios) {
    // The asterisk takes the number of decimals from DecimalAllowMto, so costs follow the
    // configured precision.
    const std::string last = ActiveDate ? DateToStr(node.UltFecha)
                                        : TrimI(Format("%18.*N", {Settings().DecimalAllowMto, node.Costo}), false, '\0');
    auto* item = new QTreeWidgetItem(ListaPrecios, {QString::fromStdString(node.Code), QString::fromStdString(node.Name),
                                                    QString::fromStdString(last)});
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  }
}
