// The item editor's lot list SelectDescripcion (drawn in columns), the
// stock columns of the product and warehouse look-ups, and the entry row's
// exits and double clicks.
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "core/data/data_modules.h"
#include "core/data/sistema_open.h"
#include "core/data/table_state_guard.h"
#include "core/settings.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/framework/kelvo_traslados_form.h"
#include "documents/framework/lot_list_rules.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// SelectDescripcionDrawItem: the entry's columns, each closed by a line.
class TLotListDelegate : public QStyledItemDelegate {
 public:
  TLotListDelegate(TKelvoTrasladosForm& form, QObject* parent) : QStyledItemDelegate(parent), form_(form) {}

  // Paints in two passes: the base class draws background and selection, then
  // TLotListRules::Columnas says which text goes where. A row past the end of SelectItems keeps
  // the bare background.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    plain.text.clear();
    // The invalid index matters: with the real one the base class would fetch the text again and
    // draw it beneath the columns.
    QStyledItemDelegate::paint(painter, plain, QModelIndex());
    const int row = index.row();
    if (row < 0 || row >= form_.SelectItems.Count()) return;
    const TPickerEntry& entry = form_.SelectItems.Entries()[static_cast<size_t>(row)];
    const TKelvoSettings& s = Settings();
    TLotListContext context;
    context.Kind = form_.SourceOperacion;
    context.ShowExistencia = form_.ShowExistencia;
    context.DisplayIVAGrid = form_.DisplayIVAGrid;
    context.ExcentoImpuestos = form_.ExcentoImpuestos;
    context.Impuesto1 = s.Impuesto1;
    context.Impuesto2 = s.Impuesto2;
    context.DecimalesMonto = s.DecimalAllowMto;
    context.DecimalesCantidad = s.DecimalAllowCtd;
    const QRect r = option.rect;
    painter->save();
    painter->setPen(option.state & QStyle::State_Selected ? option.palette.highlightedText().color()
                                                           : option.palette.text().color());
    for (const TLotColumn& column :
         TLotListRules::Columnas(entry.Node ? &*entry.Node : nullptr, form_.SelectItems.Count(), r.width(), context)) {
      // The text keeps one pixel free at either side: a column with Left 50 and Width 30 has its
      // text at 51, 28 wide, and its line at 79. The max keeps a column narrower than 2 from
      // getting a negative width.
      const QRect cell(r.left() + column.Left + 1, r.top(), std::max(0, column.Width - 2), r.height());
      painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(column.Text));
      const int right = r.left() + column.Left + column.Width - 1;
      painter->drawLine(right, r.top(), right, r.bottom());
    }
    painter->restore();
  }

 private:
  TKelvoTrasladosForm& form_;
};

// Hands a widget's events to a function (true: consumed).
class TEventHook : public QObject {
 public:
  TEventHook(QObject* parent, std::function<bool(QObject*, QEvent*)> hook) : QObject(parent), hook_(std::move(hook)) {}
  bool eventFilter(QObject* watched, QEvent* event) override { return hook_(watched, event); }

 private:
  std::function<bool(QObject*, QEvent*)> hook_;
};

// A field the table lacks reads as empty text, so callers need no null check of their own.
std::string FieldText(nuxtor::TDataSet& table, const char* name) {
  nuxtor::TField* field = table.FindField(name);
  return field != nullptr ? field->AsString() : std::string();
}

bool FieldFlag(nuxtor::TDataSet& table, const char* name) {
  nuxtor::TField* field = table.FindField(name);
  return field != nullptr && field->AsBoolean();
}

}  // namespace

// One hook serves three widgets and sorts the events by watched. It has no parent, so Qt does not
// delete it along with a widget; lot_list_hook_ keeps the pointer.
void TKelvoTrasladosForm::ConnectLotList() {
  // setItemDelegate does not take ownership, so the delegate is parented to the combo and goes
  // with it.
  SelectDescripcion->view()->setItemDelegate(new TLotListDelegate(*this, SelectDescripcion));
  auto* hook = new TEventHook(nullptr, [this](QObject* watched, QEvent* event) {
    // Focus also leaves the combo when its own list opens; the visibility test keeps
    // SelectDescripcionExit from picking an entry then.
    if (event->type() == QEvent::FocusOut && watched == SelectDescripcion && !SelectDescripcion->view()->isVisible()) {
      SelectDescripcionExit();
    } else if (event->type() == QEvent::MouseButtonDblClick && (watched == EditCode || watched == EditDescripcion)) {
      // AntCode is brought back only into an empty entry. Returning true keeps the double click
      // from the widget itself.
      if (EditCode->text().isEmpty() && !AntCode.empty()) {
        EditCodeDblClick();
        return true;
      }
    } else if (event->type() == QEvent::FocusOut && (watched == EditCode || watched == EditDescripcion) &&
               static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
      // EditCodeExit (its own drop-down takes the focus only for a moment).
      static_cast<TKelvoLookupCombo*>(watched)->setCursorPosition(0);
    }
    return false;
  });
  for (QWidget* widget : std::initializer_list<QWidget*>{SelectDescripcion, EditCode, EditDescripcion})
    widget->installEventFilter(hook);
  // SelectDescripcionDropDown: the list's popup sets the drop-down mark
  // while it shows.
  auto* popup = new TEventHook(SelectDescripcion, [this](QObject*, QEvent* event) {
    if (event->type() == QEvent::Show) _DropDown = true;
    if (event->type() == QEvent::Hide) _DropDown = false;
    return false;
  });
  SelectDescripcion->view()->installEventFilter(popup);
  lot_list_hook_ = hook;
}

// Leaving the list moves it off entry 0, or off no selection, to entry 1. Of 4 entries, index 0 or
// -1 becomes 1 and index 3 stays; a list with a single entry is not touched.
void TKelvoTrasladosForm::SelectDescripcionExit() {
  if (SelectDescripcion->isHidden() || SelectDescripcion->count() <= 1) return;
  if (SelectDescripcion->currentIndex() > 0) return;
  // setCurrentIndex emits its change signal before it returns, so InsideCombo is up while the
  // handlers run and marks the move as the form's own.
  InsideCombo = true;
  SelectDescripcion->setCurrentIndex(1);
  InsideCombo = false;
  AntIndexCombo = 1;
}

void TKelvoTrasladosForm::EditCodeDblClick() {
  EditCode->setText(QString::fromStdString(AntCode));
  EditCode->setFocus();
  int key = Qt::Key_Return;
  ProcessReturn(0, key, Qt::NoModifier);
}

void TKelvoTrasladosForm::InstallStockColumns() {
  {
    TSistemaOpen sistema(Modules().SistemaFiles);
    nuxtor::TField* field = sistema.Table().FindField("MOSTRARALLDEPOSITOS");
    // The tests run left to right, so a missing field or an empty table is never read. The option
    // is off only when a stored value says false; missing or null counts as on.
    MostrarAllDepositos = field == nullptr || sistema.Table().IsEmpty() || field->IsNull() || field->AsBoolean();
  }
  for (TKelvoLookupCombo* combo : {EditCode, EditDescripcion})
    combo->SetColumnText("FI_EXISTDEP", [this](nuxtor::TDataSet& product) { return TCodeFI_EXISTDEPGetText(product); });
  // The source combo gets tags 0 and 1, the target 2 and 3; even tags ask for the stock, odd ones
  // for the place. The lambdas copy tag because it changes on the next pass.
  int tag = 0;
  for (TKelvoLookupCombo* combo : {DepositoParticularOrigen, DepositoParticularDestino}) {
    combo->SetColumnText("FDP_EXISTENCIA",
                         [this, tag](nuxtor::TDataSet& warehouse) { return FDP_EXISTENCIAGetText(warehouse, tag); });
    combo->SetColumnText("FDP_PUESTO",
                         [this, tag](nuxtor::TDataSet& warehouse) { return FDP_EXISTENCIAGetText(warehouse, tag + 1); });
    tag += 2;
  }
}

// Keeps the stock of a product in ListaExistencia, when there is one, so it is worked out once.
// The search goes by code alone, so a stored node keeps the figures of its first request. Without
// a list the result sits in NodoVExistencia and the next call overwrites it, so the reference must
// be read at once.
const TNodoVExistencia& TKelvoTrasladosForm::InsertNodoExistencia(const std::string& code, bool per_warehouse) {
  if (ListaExistencia) {
    for (const TNodoVExistencia& node : *ListaExistencia)
      if (node.CodeProducto == code) return node;
  }
  Currency warehouse;
  // The total is returned, while the stock of DepParticularOrigen comes back through the warehouse
  // argument.
  const Currency total = Stock().FindTotalExistencia(AfectaTransito(0), AfectaTransito(1), warehouse,
                                                     DepParticularOrigen, per_warehouse, code, "");
  NodoVExistencia = TNodoVExistencia{};
  NodoVExistencia.CodeProducto = code;
  NodoVExistencia.TotExDeposito = warehouse.ToDouble();
  NodoVExistencia.TotExistTotal = total.ToDouble();
  if (!ListaExistencia) return NodoVExistencia;
  ListaExistencia->push_back(NodoVExistencia);
  return ListaExistencia->back();
}

// Classes other than 0 and 3 show no stock, and a missing FI_CLASIFICACION counts as 0. The figure
// has no decimals unless FI_EXISTDECIMAL is set.
std::string TKelvoTrasladosForm::TCodeFI_EXISTDEPGetText(nuxtor::TDataSet& product) {
  nuxtor::TField* kind = product.FindField("FI_CLASIFICACION");
  const int clasificacion = kind != nullptr ? kind->AsInteger() : 0;
  if (clasificacion != 0 && clasificacion != 3) return {};
  const bool depositos = FieldFlag(product, "FI_DEPOSITOS");
  const TNodoVExistencia& node = InsertNodoExistencia(FieldText(product, "FI_CODIGO"), depositos);
  const int decimals = FieldFlag(product, "FI_EXISTDECIMAL") ? Settings().DecimalAllowCtd : 0;
  return TLotListRules::ExistenciaProducto(clasificacion, depositos, decimals,
                                           Currency::FromDouble(node.TotExDeposito),
                                           Currency::FromDouble(node.TotExistTotal), MostrarAllDepositos);
}

// Combines the warehouse row being drawn with the product row the entry's look-up rests on, so the
// column stays blank until a product is chosen.
std::string TKelvoTrasladosForm::FDP_EXISTENCIAGetText(nuxtor::TDataSet& warehouse, int tag) {
  TKelvoLookupCombo* chosen = FromCodeSelected ? EditCode : EditDescripcion;
  nuxtor::TNUXTORTable* products = chosen->LookupTable();
  if (products == nullptr || !products->Active() || products->IsEmpty() || chosen->Value().empty()) return {};
  const std::string code = FieldText(*products, "FI_CODIGO");
  nuxtor::TField* manejo = products->FindField("FI_MANEJOINVENTARIO");
  const bool lots = manejo != nullptr && manejo->AsInteger() != 0;
  std::string lot;
  if (lots) {
    // Takes the lot of the selected entry if that has a Node, else of entry 1. With index 0
    // lacking a Node among 5 entries, NLote comes from entry 1. The test is repeated because entry
    // 1 may lack a Node too, and lot then stays empty.
    int index = SelectDescripcion->currentIndex();
    if (index < 0 || index >= SelectItems.Count() || !SelectItems.Entries()[static_cast<size_t>(index)].Node)
      index = SelectItems.Count() > 1 ? 1 : -1;
    if (index >= 0 && index < SelectItems.Count() && SelectItems.Entries()[static_cast<size_t>(index)].Node)
      lot = SelectItems.Entries()[static_cast<size_t>(index)].Node->NLote;
  }
  const int32_t depot = warehouse.FieldByName("FDP_CODIGO")->AsInteger();
  if (tag == 0 || tag == 2) {
    Currency in_warehouse;
    const Currency total = Stock().FindTotalExistencia(false, false, in_warehouse, depot, true, code, lot);
    return TLotListRules::ExistenciaDeposito(lots, EditCantidad->KelvoNumberObject().Decimales(), in_warehouse,
                                             total);
  }
  nuxtor::TNUXTORTable& stock = Modules().InventarioFiles.FT_INVDEPO;
  if (!stock.Active()) return {};
  TTableStateGuard guard(stock);
  stock.SetIndexName("");
  // Used for both bounds, the key leaves just the rows that match all four parts. The first one
  // gives the place, and no row gives blank text.
  const nuxtor::TKeyValues key{nuxtor::Variant(4), nuxtor::Variant(code), nuxtor::Variant(depot),
                               nuxtor::Variant(lot)};
  stock.SetRange(key, key);
  stock.First();
  const std::string place = stock.Eof() ? std::string() : stock.FieldByName("FT_PUESTO")->AsString();
  stock.CancelRange();
  return place;
}
