/*
 * Shows and edits prices held in an OfferPriceEditorModel; the widgets keep no prices of their own
 * beyond what is being typed. A user action copies the typed net price and total into the model
 * where they matter, lets the model calculate, and ends in Refresh, which writes the result back
 * to the widgets. The lists hold blank items that the delegate paints straight from the model's
 * nodes. Because filling widgets fires the same signals as the user does, refreshing_ is set
 * meanwhile and the handlers return at once. PrepararEditorDePrecios must load the model before
 * the window is shown, since showEvent builds tabs and lists from it.
 */
#include "documents/posting/editar_ofertas_form.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QVBoxLayout>

#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/widgets/kelvo_number_edit.h"
#include "inventory/pricing/price_calculator.h"
#include "core/qt_text.h"

namespace {

// An amount as the rows show it: "%18.<DecimalAllowCtd>N", trimmed.
QString Amount(Currency value) {
  // A negative decimals setting counts as 0; with 2 the format is "%18.2N". The padding to 18
  // places is trimmed because the delegate aligns the text itself.
  const std::string format = "%18." + std::to_string(std::max(0, Settings().DecimalAllowCtd)) + "N";
  return Q(Format(format, {value})).trimmed();
}

// Draws a row of the lists from its node: the description in the first
// section, the price, taxes and total right-aligned 4 pixels inside the
// others, a line at the right edge of each section.
class TPrecioDelegate : public QStyledItemDelegate {
 public:
  TPrecioDelegate(TqzEditarOfertasForm& form, int kind) : QStyledItemDelegate(&form), form_(form), kind_(kind) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
    painter->setPen(selected ? option.palette.highlightedText().color() : QColor(Qt::black));
    QHeaderView* header = form_.HeaderSeleccion;
    OfferPriceEditorModel& model = form_.Model();
    // The node is looked up by row number at each painting, so a row in the widget must stay at
    // the same position as its node in the model's list.
    const TListaPrecios& list = model.Lista(static_cast<uint8_t>(kind_));
    const int row = index.row();
    std::array<QString, 4> texts;
    // The blank row of an empty list has no node behind it; its four texts stay empty and just the
    // background and lines are drawn.
    if (list.Enabled && row < static_cast<int>(list.Rows.size())) {
      const TNodoPrecio& node = *list.Rows[row];
      texts[0] = Q(node.Descripcion);
      // A composite has one price per level and shows that of the current tab. Any other node is
      // taken to be a TNodoComprasOferta without a check, so a new node type needs its own branch
      // here.
      if (const auto* c = dynamic_cast<const TNodoComprasCompuesto*>(&node)) {
        const RegUnPrecio& p = c->CostoProducto.Precios.at(model.TabIndex);
        texts[1] = Amount(p.SinImpuesto);
        texts[2] = Amount(p.MtoImpuesto1 + p.MtoImpuesto2);
        texts[3] = Amount(p.TotalPrecio);
      } else {
        const auto& o = static_cast<const TNodoComprasOferta&>(node);
        texts[1] = Amount(o.PrecioSinIva);
        texts[2] = Amount(o.Impuesto1 + o.Impuesto2);
        texts[3] = Amount(o.TotalPrecio);
      }
    }
    int left = option.rect.left();
    for (int section = 0; section < 4; ++section) {
      // Widths come from the header widget, which keeps the painted columns under their titles.
      const int width = header->sectionSize(section);
      const QRect cell(left, option.rect.top(), width, option.rect.height());
      if (section == 0)
        painter->drawText(cell.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, texts[0]);
      else
        painter->drawText(cell.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, texts[section]);
      painter->drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
      left += width;
    }
    painter->restore();
  }

 private:
  TqzEditarOfertasForm& form_;
  int kind_;
};

}  // namespace

TqzEditarOfertasForm::TqzEditarOfertasForm(TKelvoDataModules* modules, QWidget* parent)
    : TEForm(parent), modules_(modules) {
  setObjectName("qzEditarOfertasForm");
  setWindowTitle("Editar Precios");
  auto* layout = new QVBoxLayout(this);
  HeaderSeleccion = new QHeaderView(Qt::Horizontal, this);
  HeaderSeleccion->setObjectName("HeaderSeleccion");
  auto* titles = new QStandardItemModel(0, 4, HeaderSeleccion);
  titles->setHorizontalHeaderLabels({"Descripción", "Precio", "Impuestos", "Total"});
  HeaderSeleccion->setModel(titles);
  HeaderSeleccion->setSectionResizeMode(QHeaderView::Fixed);
  HeaderSeleccion->resizeSection(0, 250);
  for (int section = 1; section < 4; ++section) HeaderSeleccion->resizeSection(section, 100);
  HeaderSeleccion->setFixedHeight(HeaderSeleccion->fontMetrics().height() + 8);
  layout->addWidget(HeaderSeleccion);
  const char* names[] = {"ListaOfertas", "ListaPresentaciones", "ListaCompuestos"};
  for (int kind = 0; kind < 3; ++kind) {
    QListWidget* list = Listas[kind] = new QListWidget(this);
    list->setObjectName(names[kind]);
    list->setItemDelegate(new TPrecioDelegate(*this, kind));
    list->setMinimumHeight(160);
    list->setMinimumWidth(552);
    list->hide();
    list->setEnabled(false);
    // The signal also fires while FillList clears and refills the list; acting on it then would
    // overwrite the model's ItemIndex.
    connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
      if (!refreshing_) RowChosen(row);
    });
    layout->addWidget(list);
  }
  auto* panel = new QWidget(this);
  auto* grid = new QVBoxLayout(panel);
  // Builds one label and edit pair of the entry panel and hands both back through the reference
  // parameters. The edit starts disabled; ModelToEdits enables it once the model allows editing.
  auto add_row = [&](const char* label_name, const QString& caption, const char* edit_name, const char* hint,
                     QLabel*& label, TKelvoNumberEdit*& edit) {
    auto* row = new QHBoxLayout;
    label = new QLabel(caption, panel);
    label->setObjectName(label_name);
    label->setMinimumWidth(110);
    edit = new TKelvoNumberEdit(panel);
    edit->setObjectName(edit_name);
    edit->setToolTip(hint);
    edit->KelvoNumberObject().SetDecimales(2);
    edit->setEnabled(false);
    row->addWidget(label);
    row->addWidget(edit);
    row->addStretch();
    grid->addLayout(row);
  };
  add_row("LSinImpuesto1", "Sin Impuesto :", "EditSinIva", "Indique precio sin impuesto", LSinImpuesto1, EditSinIva);
  add_row("LabelIva1", Q(Settings().TituloImpuesto1), "EditIva1", "Indique monto impuesto", LabelIva1, EditIva1);
  add_row("LabelIva2", Q(Settings().TituloImpuesto2), "EditIva2", "Indique monto impuesto", LabelIva2, EditIva2);
  add_row("LTotal1", "Total :", "EditTotal", "Indique total", LTotal1, EditTotal);
  // Taxes are results of the model and are not typed, which is why EditsToModel reads back just
  // the net price and the total.
  for (TKelvoNumberEdit* tax : {EditIva1, EditIva2}) {
    tax->setReadOnly(true);
    tax->setFocusPolicy(Qt::ClickFocus);
  }
  // The argument tells the model which value was typed: 0 for the price without tax, 1 for the
  // total. The other values are worked out from it.
  connect(EditSinIva, &QLineEdit::editingFinished, this, [this] { Left(0); });
  connect(EditTotal, &QLineEdit::editingFinished, this, [this] { Left(1); });
  LabelUtilidad = new QLabel("0%", panel);
  LabelUtilidad->setObjectName("LabelUtilidad");
  QFont bold = LabelUtilidad->font();
  bold.setBold(true);
  LabelUtilidad->setFont(bold);
  grid->addWidget(LabelUtilidad);
  CheckCostos = new QCheckBox("Recalcular la utilidad en base al costo actual ", panel);
  CheckCostos->setObjectName("CheckCostos");
  CheckCostos->hide();
  // Refresh sets this box too, hence the guard. The typed values go to the model before it
  // recalculates, or Refresh would replace them with older ones.
  connect(CheckCostos, &QCheckBox::toggled, this, [this](bool on) {
    if (refreshing_) return;
    model_.CheckCostos = on;
    EditsToModel();
    model_.EditandoPrecioCompuesto(false, modules_);
    Refresh();
  });
  grid->addWidget(CheckCostos);
  layout->addWidget(panel);
  MainTab = new QTabBar(this);
  MainTab->setObjectName("MainTab");
  MainTab->setShape(QTabBar::RoundedSouth);
  connect(MainTab, &QTabBar::currentChanged, this, [this](int index) {
    // Qt reports index -1 when the last tab is removed, which must not reach the model as a level.
    if (refreshing_ || index < 0) return;
    // Saved before the change of tab, while the model still points at the level these values
    // belong to.
    EditsToModel();
    model_.ChangeTab(index, modules_);
    HeaderSeleccion->model()->setHeaderData(1, Qt::Horizontal, Q(Settings().PreciosInv.at(index)));
    Refresh();
  });
  layout->addWidget(MainTab);
  auto* buttons = new QHBoxLayout;
  const std::array<std::pair<const char*, const char*>, 3> captions{
      {{"B_Aceptar001", "&Aceptar"}, {"B_Cancelar002", "&Cancelar"}, {"B_Salir016", "&Salir"}}};
  std::array<QPushButton*, 3> made{};
  // The position in captions is the tag that ButtonClick switches on, and also the index used for
  // the three button members below; reordering the captions changes what the buttons do.
  for (int tag = 0; tag < 3; ++tag) {
    made[tag] = new QPushButton(captions[tag].second, this);
    made[tag]->setObjectName(captions[tag].first);
    // Without this, Enter in a price edit could press a button of the dialog.
    made[tag]->setAutoDefault(false);
    connect(made[tag], &QPushButton::clicked, this, [this, tag] { ButtonClick(tag); });
    buttons->addWidget(made[tag]);
  }
  B_Aceptar001 = made[0];
  B_Cancelar002 = made[1];
  B_Salir016 = made[2];
  B_Aceptar001->setEnabled(false);
  layout->addLayout(buttons);
  auto* status = new QStatusBar(this);
  status->setObjectName("StatusBar");
  layout->addWidget(status);
  resize(580, 470);
}

TqzEditarOfertasForm::~TqzEditarOfertasForm() = default;

void TqzEditarOfertasForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  ArrangeComponentes();
  // The same window can be shown again with another kind of list, so tabs and lists are rebuilt at
  // each showing. Their signals are held off until the rebuild is complete.
  refreshing_ = true;
  MainTab->setVisible(!model_.Tabs.empty());
  while (MainTab->count() > 0) MainTab->removeTab(0);
  // Levels in Tabs count from 1 and the names from 0: level 1 takes the name at position 0.
  for (int level : model_.Tabs) MainTab->addTab(Q(Settings().PreciosInv.at(level - 1)));
  for (int kind = 0; kind < 3; ++kind) {
    FillList(kind);
    Listas[kind]->setVisible(kind == model_.LocalTipoOperacion);
  }
  refreshing_ = false;
  if (model_.LocalTipoOperacion == kListaCompuestos)
    HeaderSeleccion->model()->setHeaderData(1, Qt::Horizontal, Q(Settings().PreciosInv.at(model_.TabIndex)));
  CheckCostos->setVisible(model_.CheckCostosVisible);
  QListWidget* shown = Listas[model_.LocalTipoOperacion];
  SetFocusHInt(shown);
  // Loads the chosen row into the model's edits; Refresh then shows them. It comes after FillList,
  // whose selection signals were ignored.
  model_.EditItems(modules_);
  Refresh();
}

void TqzEditarOfertasForm::FillList(int kind) {
  QListWidget* list = Listas[kind];
  const TListaPrecios& rows = model_.Lista(static_cast<uint8_t>(kind));
  list->clear();
  // The single item stands for no node, so the list is left disabled and RowChosen ignores it.
  const int count = rows.Enabled ? static_cast<int>(rows.Rows.size()) : 1;  // a blank row when empty
  for (int i = 0; i < count; ++i) list->addItem(QString());
  list->setEnabled(rows.Enabled);
  // An ItemIndex of -1, nothing chosen yet, selects the first row.
  list->setCurrentRow(rows.Enabled ? std::max(0, rows.ItemIndex) : 0);
}

void TqzEditarOfertasForm::ArrangeComponentes() {
  model_.ArrangeComponentes();
  LabelIva1->setText(Q(Settings().TituloImpuesto1));
  LabelIva2->setText(Q(Settings().TituloImpuesto2));
  const std::array<std::pair<QLabel*, TKelvoNumberEdit*>, 4> rows{
      {{LSinImpuesto1, EditSinIva}, {LabelIva1, EditIva1}, {LabelIva2, EditIva2}, {LTotal1, EditTotal}}};
  // Same order as the widget pairs above, since the loop matches them by position; label and edit
  // are hidden together.
  const std::array<const TPrecioEdit*, 4> shown{&model_.EditSinIva, &model_.EditIva1, &model_.EditIva2,
                                                &model_.EditTotal};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].first->setVisible(shown[i]->Visible);
    rows[i].second->setVisible(shown[i]->Visible);
  }
}

void TqzEditarOfertasForm::EditsToModel() {
  model_.EditSinIva.Value = EditSinIva->Value();
  model_.EditTotal.Value = EditTotal->Value();
}

void TqzEditarOfertasForm::ModelToEdits() {
  const std::array<std::pair<TKelvoNumberEdit*, const TPrecioEdit*>, 4> rows{{{EditSinIva, &model_.EditSinIva},
                                                                             {EditIva1, &model_.EditIva1},
                                                                             {EditIva2, &model_.EditIva2},
                                                                             {EditTotal, &model_.EditTotal}}};
  for (const auto& [edit, value] : rows) {
    edit->SetInitText(value->Value);
    edit->setVisible(value->Visible);
  }
  EditSinIva->setEnabled(model_.EditSinIva.Enabled);
  EditTotal->setEnabled(model_.EditTotal.Enabled);
  // The tax edits follow the flag of the net price, not their own, and remain read-only when
  // enabled.
  EditIva1->setEnabled(model_.EditSinIva.Enabled);
  EditIva2->setEnabled(model_.EditSinIva.Enabled);
}

void TqzEditarOfertasForm::Refresh() {
  // The flag is a plain bool that ends as false, so Refresh must not be called inside another
  // guarded stretch that still needs it; showEvent clears it first.
  refreshing_ = true;
  ArrangeComponentes();
  ModelToEdits();
  LabelUtilidad->setText(Q(model_.LabelUtilidad));
  B_Aceptar001->setEnabled(model_.AceptarEnabled);
  CheckCostos->setChecked(model_.CheckCostos);
  // The items carry no text, so the list cannot notice a changed price and has to be told to
  // repaint.
  Listas[model_.LocalTipoOperacion]->viewport()->update();
  refreshing_ = false;
}

void TqzEditarOfertasForm::RowChosen(int row) {
  TListaPrecios& list = model_.ActualLista();
  if (!list.Enabled) return;
  list.ItemIndex = row;
  model_.EditItems(modules_);
  Refresh();
}

void TqzEditarOfertasForm::Left(int source) {
  // Editing also finishes when the edit just loses focus, so this can run with nothing editable in
  // the model; it then calculates nothing.
  if (refreshing_ || !model_.EditSinIva.Enabled) return;
  EditsToModel();
  model_.CalcularPrecio(source);
  Refresh();
}

void TqzEditarOfertasForm::ButtonClick(int tag) {
  switch (tag) {
    case 0:
      // Accept saves what is in the edits at this moment. Cancel does not read them, and its
      // Refresh replaces them with the model's values. Both leave the window open; the last button
      // closes it, with mrOk.
      EditsToModel();
      model_.GrabarCambios();
      Refresh();
      break;
    case 1:
      model_.Cancelar();
      Refresh();
      break;
    default:
      done(mrOk);
      break;
  }
}

bool PrepararEditorDePrecios(std::unique_ptr<TqzEditarOfertasForm>& editor, TKelvoDataModules& modules,
                             const TOrigenAjustePrecios& origin, int kind, const QString& entry_caption) {
  if (!editor) editor = std::make_unique<TqzEditarOfertasForm>(&modules);
  OfferPriceEditorModel& model = editor->Model();
  const auto tipo = static_cast<uint8_t>(kind);
  // The load runs just when InitListaItems answers false. If that also fails, the editor stays
  // created in `editor` for the next call.
  if (!model.InitListaItems(tipo) && !model.OkLoadNodosDeCompra(modules, tipo, origin.CodeProductoOrigen)) {
    editor->UsersMessage(9);
    return false;
  }
  model.InitTabPrecios(tipo);
  model.ListaItemsActual = origin.ListaItemsCompra;
  if (origin.Calculator != nullptr) model.SetOrigen(*origin.Calculator, origin.CapacidadProducto);
  model.FactorAplicadoCompra = origin.SourceFactorCompra;
  QString caption = entry_caption;
  // The menu's shortcut mark is dropped: "&Ofertas" becomes "Ofertas", followed by two spaces and
  // the origin's caption.
  caption.remove('&');
  editor->setWindowTitle(caption + "  " + origin.Caption);
  return true;
}
