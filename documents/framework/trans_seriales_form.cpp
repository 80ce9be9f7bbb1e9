/*
 * Form that assigns serials to a product of a transaction, moving them from the available list to
 * the assigned one. A serial arrives through ReviewNewSerial or IncluirOtros, which build NodoS
 * and call AddNewSerial, or through a drop, which takes nodes from Disponibles; NoExisteSerial
 * must agree before Asignar stores it. ListAsignados and Asignados are parallel, row by row, so
 * additions and removals must touch both. While LoadSeriales is set, AddNewSerial hands serials to
 * the base form instead; FormActivate ends that phase.
 */
#include "documents/framework/trans_seriales_form.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "core/prompt_service.h"
#include "core/system_messages.h"
#include "core/text_codec.h"

namespace {

// Strips spaces only; tabs and line breaks stay.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

TKelvoTransSerialesForm::TKelvoTransSerialesForm(nuxtor::TNUXTORTable& serials, QWidget* parent)
    : TKelvoSerialesForm(serials, parent) {
  setObjectName("KelvoTransSerialesForm");
  setWindowTitle("Inclusión de Seriales");
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  SerialesDisponibles = new QLabel("Seriales Disponibles", Panel1);
  SerialesDisponibles->setObjectName("SerialesDisponibles");
  SerialesAsignados = new QLabel("Seriales Asignados", Panel1);
  SerialesAsignados->setObjectName("SerialesAsignados");
  Panel1->setMinimumHeight(SerialesDisponibles->sizeHint().height() + 4);
  // The lists go into a splitter: the available ones left, the assigned right.
  Splitter1 = new QSplitter(Qt::Horizontal, PanelListas);
  Splitter1->setObjectName("Splitter1");
  // The base form's list leaves the panel's layout for the splitter, which then takes its place in
  // the panel.
  PanelListas->layout()->removeWidget(ListSeriales);
  Splitter1->addWidget(ListSeriales);
  ListAsignados = new QListWidget(Splitter1);
  ListAsignados->setObjectName("ListAsignados");
  ListAsignados->setAcceptDrops(true);
  // Drag and drop events of an item view arrive at its viewport, which is the object
  // FormEventFilter tests for.
  ListAsignados->viewport()->installEventFilter(this);
  ListAsignados->installEventFilter(this);
  Splitter1->addWidget(ListAsignados);
  PanelListas->layout()->addWidget(Splitter1);
  // The cast relies on the base form having a vertical box layout; the titles become its second
  // item.
  static_cast<QVBoxLayout*>(layout())->insertWidget(1, Panel1);
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] { AlignTitulos(); });
  connect(ListAsignados, &QListWidget::itemClicked, this, [this] { B_Borrar->setEnabled(ListAsignados->count() > 0); });
  connect(B_Borrar, &QPushButton::clicked, this, [this] { B_BorrarClick(); });
  resize(520, 360);
}

void TKelvoTransSerialesForm::SetRangeDisponibles(nuxtor::TNUXTORTable& table, const std::string& code) {
  TKelvoSerialesForm::SetRangeDisponibles(table, code);
}

// True when the serial may still be assigned: there is room under MaxNewAllow, it is not in
// Asignados, and no other entry of SourceList holds it for the same product.
bool TKelvoTransSerialesForm::NoExisteSerial(const std::string& serial) {
  if (ListAsignados->count() >= MaxNewAllow) return false;
  for (const TRegBaseSerial& node : Asignados)
    if (AnsiSameText(node.Code, serial)) return false;
  if (SourceList != nullptr) {
    for (const TNodosSeriales& node : *SourceList) {
      // Nodes whose RandomTrans equals OnLoadSeriales are passed over, so those serials do not
      // block themselves. This is the one refusal here that shows a message.
      if (node.ProductoOrigen == ActualCode && node.RandomTrans != OnLoadSeriales &&
          AnsiSameText(node.Data.Code, serial)) {
        UsersMessage(51);
        return false;
      }
    }
  }
  return true;
}

bool TKelvoTransSerialesForm::OkSerialInTransaccion(const std::string& serial) {
  // For these operations a serial that ExistKey already finds is refused; the others skip that
  // test.
  switch (MainOperacion) {
    case _Cargos:
    case _OrdenCompra:
    case _Compras:
    case _NEntregaCompras:
    case _DevVentas:
      return !ExistKey(serial);
    default:
      return true;
  }
}

void TKelvoTransSerialesForm::Asignar(const std::string& serial, const TRegBaseSerial& node) {
  // The text and its node are added together, because B_BorrarClick finds the node by the row of
  // the text. Sorting the list would break that match.
  ListAsignados->addItem(QString::fromStdString(Trimmed(serial)));
  Asignados.push_back(node);
  B_Borrar->setVisible(true);
  B_Borrar->setEnabled(false);  // until an entry is clicked
  AlignTitulos();
}

void TKelvoTransSerialesForm::AddNewSerial(bool flag, const std::string& serial) {
  if (LoadSeriales) {
    TKelvoSerialesForm::AddNewSerial(flag, Trimmed(serial));
    return;
  }
  // The checks read NodoS, not the argument, so BuildNodo must have run for this serial first.
  if (NoExisteSerial(NodoS.Code) && OkSerialInTransaccion(NodoS.Code)) Asignar(serial, NodoS);
}

void TKelvoTransSerialesForm::IncluirOtros(const std::string& serial) {
  BuildNodo(serial);
  AddNewSerial(true, serial);
}

void TKelvoTransSerialesForm::ReviewNewSerial(const std::string& serial) {
  const bool exists = ExistKey(serial);
  // With _NoAllowNewSerial set, sales operations take existing serials only and the others take
  // none. Without it, sales operations take both known and new serials, the others just new ones.
  const bool take = TransaccionesDeVentas.Contains(MainOperacion) ? (exists || !_NoAllowNewSerial)
                                                                  : (!exists && !_NoAllowNewSerial);
  if (!take) return;
  BuildNodo(serial);
  AddNewSerial(true, serial);
}

void TKelvoTransSerialesForm::AlignTitulos() {
  SerialesDisponibles->setFixedWidth(std::max(0, ListSeriales->width()));
  // The titles are placed by hand over their lists: the list's x is mapped to the form, then made
  // relative to Panel1. A list at x 270 with Panel1 at 9 gives 261.
  SerialesDisponibles->move(ListSeriales->mapTo(this, QPoint(0, 0)).x() - Panel1->x(), 2);
  SerialesAsignados->setText(QString("Seriales Asignados %1 de %2").arg(ListAsignados->count()).arg(MaxNewAllow));
  SerialesAsignados->setFixedWidth(std::max(0, ListAsignados->width()));
  SerialesAsignados->move(ListAsignados->mapTo(this, QPoint(0, 0)).x() - Panel1->x() + 2, 2);
}

void TKelvoTransSerialesForm::LoadBotonesSource(bool clear, bool load, int32_t window_tag) {
  // The base's button set-up runs only when asked to load.
  if (load) TKelvoSerialesForm::LoadBotonesSource(clear, load, window_tag);
}

void TKelvoTransSerialesForm::ListAsignadosDragDrop() {
  // The selection is copied before the loop, so deselecting items inside it does not disturb the
  // iteration.
  const QList<QListWidgetItem*> selected = ListSeriales->selectedItems();
  // Hides the progress panel on every way out, an exception included.
  struct TPanelOff {
    QWidget* panel;
    ~TPanelOff() { panel->hide(); }
  } panel_off{PanelProgress};
  if (selected.size() > kSerialesSinProgreso) ActiveProgressBar(ListSeriales->count());
  int position = 0;
  for (QListWidgetItem* item : selected) {
    const int row = ListSeriales->row(item);
    const std::string serial = item->text().toStdString();
    // Disponibles is read by list row, so both must keep the same order. The limit is tested again
    // for each item: with MaxNewAllow 5 and three assigned, dropping four acceptable serials adds
    // the first two.
    if (NoExisteSerial(serial)) Asignar(serial, row >= 0 && row < int(Disponibles.size()) ? Disponibles[row] : NodoS);
    ProgressBar1->setValue(++position);
    item->setSelected(false);
  }
}

void TKelvoTransSerialesForm::B_BorrarClick() {
  const int row = ListAsignados->currentRow();
  if (row < 0 || row >= ListAsignados->count()) return;
  // Nodes marked NoDelete can be removed only while AllowDeleteSeriales is set.
  if (row < int(Asignados.size()) && Asignados[row].NoDelete && !AllowDeleteSeriales) {
    MessageDlg("Los seriales originales de la transaccion no pueden ser reemplazados.", mtWarning, mbOK);
    return;
  }
  // takeItem hands ownership of the item to the caller, hence the delete.
  delete ListAsignados->takeItem(row);
  if (row < int(Asignados.size())) Asignados.erase(Asignados.begin() + row);
  // The entry that moved into this row is selected, or the last one: removing row 3 of four
  // selects row 2, so repeated clicks keep deleting.
  if (ListAsignados->count() > 0) ListAsignados->setCurrentRow(std::min(row, ListAsignados->count() - 1));
  B_Borrar->setEnabled(ListAsignados->count() > 0);
  AlignTitulos();
}

void TKelvoTransSerialesForm::FormShow() {
  TKelvoSerialesForm::FormShow();
  // Passing load as true is what lets the base's button set-up run. A missing "Tag" property reads
  // as 0.
  LoadBotonesSource(false, true, property("Tag").toInt());
  switch (MainOperacion) {
    case _Traslados:
    case _Descargos:
    case _DevCompras:
    case _Presupuestos:
    case _Pedidos:
    case _Ventas:
    case _NEntregaClientes:
    case _Apartados:
      // These operations pick from the available list, so several serials can be selected and
      // dragged at once.
      ListSeriales->setSelectionMode(QAbstractItemView::ExtendedSelection);
      ListSeriales->setDragEnabled(true);
      B_Prefijo->hide();
      break;
    default:
      break;
  }
  EditBuscar->clear();
}

void TKelvoTransSerialesForm::FormActivate() {
  TKelvoSerialesForm::FormActivate();
  SerialesDisponibles->update();
  SerialesAsignados->update();
  B_Borrar->setVisible(ListAsignados->count() > 0);
  // From here on AddNewSerial fills the assigned list.
  LoadSeriales = false;
  AlignTitulos();
}

bool TKelvoTransSerialesForm::FormEventFilter(QObject* watched, QEvent* event) {
  // The null test covers a call made before the assigned list exists.
  if (ListAsignados != nullptr && watched == ListAsignados->viewport()) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      // Drag-enter and drag-move events both derive from QDropEvent, so one cast serves for the
      // two.
      auto* drag = static_cast<QDropEvent*>(event);
      if (drag->source() == ListSeriales && !_ReadOnly) {
        drag->acceptProposedAction();
        return true;
      }
    } else if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      if (drop->source() == ListSeriales && !_ReadOnly) {
        ListAsignadosDragDrop();
        drop->acceptProposedAction();
        // Returning true keeps the list from handling the drop itself, which could add texts
        // without a node in Asignados.
        return true;
      }
    }
  }
  return TKelvoSerialesForm::FormEventFilter(watched, event);
}
