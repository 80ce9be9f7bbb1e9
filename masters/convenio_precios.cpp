/*
 * Edits a customer's agreements on prices and discounts, one line for a category, a product or a
 * general rule, with a last date. The lines live as nodes in the inherited Lista(); the list
 * widget only paints them, and a small panel laid over the current row edits one in place:
 * EnabledList fills it and DisableList reads it back. The editor class at the end connects the
 * window to the customer screen and holds back reading until the window is shown or a save needs
 * it. The currency must be set before lines are loaded, since loading uses it.
 */
#include "masters/convenio_precios.h"

#include <optional>

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/environment.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/kelvo_radio_group.h"
#include "engine/dataset/fields.h"
#include "masters/formas_pago_cliente_form.h"
#include "masters/master_screen_parts.h"
#include "core/qt_text.h"

namespace {

constexpr int kHelpContextConvenioPrecios = 21750;
constexpr int kLineHeight = 18;
constexpr int kPanelHeight = 142;
constexpr int kButtonsTop = 108;
// The list's vertical rules; the line editor starts just right of the
// description.
constexpr int kRules[] = {97, 297, 377, 489};
constexpr int kEditLeft = 298;
constexpr const char* kSeleccione = "Seleccione :";
constexpr const char* kSinInformacion = "Archivo sin información";

std::string Trimmed(const std::string& text) { return TrimI(text, false, '\0'); }

}  // namespace

TKelvoConvenioPrecios::TKelvoConvenioPrecios(TKelvoDataModules& modules, QWidget* parent)
    : TSustitutosForm(&modules, parent), data_(modules) {
  setObjectName("KelvoConvenioPrecios");
  setWindowTitle("Convenio de Precios y Descuentos");
  SetIntegerProperty(this, QStringLiteral("HelpContext"), kHelpContextConvenioPrecios);
  SetTipoOperacion(3);
  MaxSustitutos = kMaxSustitutosLimit;

  auto* header = qobject_cast<QStandardItemModel*>(HeaderControl1->model());
  header->setColumnCount(5);
  header->setHorizontalHeaderLabels({"Código", "Descripción", "Tipo", "Precio/Descuento", "Fecha Hasta"});
  // Widths follow the painted rules, 97, 200, 80 and 112, with a fixed 150 for the date, so
  // headings and columns line up and a changed rule moves both.
  const int widths[] = {kRules[0], kRules[1] - kRules[0], kRules[2] - kRules[1], kRules[3] - kRules[2], 150};
  for (int section = 0; section < 5; ++section) HeaderControl1->resizeSection(section, widths[section]);

  RadioGroup1 = new TKelvoRadioGroup(Panel1);
  RadioGroup1->setObjectName("RadioGroup1");
  RadioGroup1->setTitle("Tipo de Convenio");
  RadioGroup1->SetItems({"Departamentos", "Inventario", "General"});
  for (QRadioButton* item : RadioGroup1->findChildren<QRadioButton*>())
    connect(item, &QRadioButton::toggled, this, [this](bool on) {
      if (on) RadioGroup1Click();
    });
  LabelPrecio = new QLabel("Precio por Defecto", Panel1);
  LabelPrecio->setObjectName("Label2");
  ComboPrecio = new QComboBox(Panel1);
  ComboPrecio->setObjectName("ComboPrecio");
  ComboPrecio->setToolTip("Seleccione precio por defecto");
  // The combo's items and precios_ share their order, so they must be refilled together;
  // NumeroDePrecio turns an item position into a price number through precios_.
  precios_ = PreciosDefecto(Settings().PreciosInv);
  for (const TPrecioDefecto& precio : precios_) ComboPrecio->addItem(Q(precio.Caption));
  Label_MonedaCargos = new QLabel(Panel1);
  Label_MonedaCargos->setObjectName("Label_MonedaCargos");
  ComboMonedas = new QComboBox(Panel1);
  ComboMonedas->setObjectName("ComboMonedas");
  ComboMonedas->addItems({"Nacional", "Extranjera"});
  // Amounts are turned into text while painting, in the currency chosen at that moment, so a
  // repaint is enough.
  connect(ComboMonedas, &QComboBox::currentIndexChanged, this, [this] { ListSustitutos->viewport()->update(); });
  CategoriaLookUp = new TKelvoLookupCombo(Panel1);
  CategoriaLookUp->setObjectName("CategoriaLookUp");
  CategoriaLookUp->setToolTip("Seleccion item");
  CategoriaLookUp->hide();
  connect(CategoriaLookUp, &TKelvoLookupCombo::DropDown, this, [this] { CategoriaLookUp->RefreshLookup(); });
  B_Recalcular022->setText("&Recalcular");
  B_Formas021 = new QPushButton("&Formas Pago", Panel1);
  B_Formas021->setObjectName("B_Formas021");
  B_Formas021->setAutoDefault(false);
  connect(B_Formas021, &QPushButton::clicked, this, [this] { EjecutarFormasDePago(true, 4, std::string()); });

  // The line editor: price or discount, the value, the date.
  EditActive = new QComboBox(PanelEdit);
  EditActive->setObjectName("EditActive");
  EditActive->addItems({"Precio", "Descuento"});
  // Coordinates are relative to the panel, which starts one pixel right of the rule at 297: the
  // kind takes 0 to 79, the value 79 to 191, and the date starts at 489 - 297 - 1 = 191.
  EditActive->setGeometry(0, 0, kRules[2] - kRules[1] - 1, kLineHeight);
  EditNumber->setToolTip("Indique valor  (Moneda o %)");
  EditNumber->SetPorcent(Ambos);
  EditNumber->KelvoNumberObject().SetDecimales(4);
  EditNumber->setGeometry(kRules[2] - kRules[1] - 1, 0, kRules[3] - kRules[2], kLineHeight);
  EditDate = new TKelvoDateEdit(PanelEdit);
  EditDate->setObjectName("EditDate");
  EditDate->setToolTip("Seleccione fecha tope del convenio");
  EditDate->setGeometry(kRules[3] - kRules[1] - 1, 0, 110, kLineHeight);
  PanelEdit->resize(EditDate->geometry().right() + 1, kLineHeight);
  for (QWidget* edit : std::initializer_list<QWidget*>{EditActive, EditNumber, EditDate}) edit->installEventFilter(this);

  // The categories, the window's own table (FD_KEYDESCRIPCION: the lookup's
  // order).
  const TKelvoSettings& s = Settings();
  categories_ = std::make_unique<nuxtor::TNUXTORTable>();
  data_.SistemaFiles.Openfiles(*categories_, "Scategoria" + s.PREFIJOINV + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                               &data_.SistemaFiles.qzDataBaseI, true);
  resize(640, 440);
  PlaceControls();
}

TKelvoConvenioPrecios::~TKelvoConvenioPrecios() {
  formas_pago_.reset();
  // The combo is a child widget and is destroyed after the members, so it must let go of
  // categories_ before the table is closed and freed.
  CategoriaLookUp->SetLookupTable(nullptr);
  if (categories_ && categories_->Active()) categories_->Close();
}

// --- The chosen currency and price ---

int TKelvoConvenioPrecios::Moneda() const { return ComboMonedas->currentIndex() == 1 ? 1 : 0; }

// A value other than 1 selects the first currency, just as Moneda() reads an index other than 1,
// including none, as 0.
void TKelvoConvenioPrecios::SetMoneda(int moneda) { ComboMonedas->setCurrentIndex(moneda == 1 ? 1 : 0); }

int TKelvoConvenioPrecios::PrecioDefecto() const { return std::max(ComboPrecio->currentIndex(), 0); }

void TKelvoConvenioPrecios::SetPrecioDefecto(int item) {
  ComboPrecio->setCurrentIndex(item >= 0 && item < ComboPrecio->count() ? item : 0);
}

// --- Layout ---

void TKelvoConvenioPrecios::resizeEvent(QResizeEvent* event) {
  TSustitutosForm::resizeEvent(event);
  PlaceControls();
}

// Places the controls by hand, so it must run after visibility changes as well as after a resize:
// the button row depends on which buttons are hidden.
void TKelvoConvenioPrecios::PlaceControls() {
  PlaceListFrame(kPanelHeight);
  RadioGroup1->setGeometry(8, 2, 170, 98);
  LabelPrecio->setGeometry(190, 4, 160, 18);
  ComboPrecio->setGeometry(190, 22, 160, 24);
  Label_MonedaCargos->setGeometry(370, 4, 200, 18);
  ComboMonedas->setGeometry(370, 22, 160, 24);
  Label1->setGeometry(190, 52, 300, 18);
  EditDesde->setGeometry(190, 70, 200, 24);
  B_InfoInv006->setGeometry(392, 70, 24, 24);
  // Same place as EditDesde: RadioGroup1Click shows at most one of the two.
  CategoriaLookUp->setGeometry(190, 70, 300, 24);
  int x = 8;
  for (QPushButton* b : {B_Incluir009, B_Borrar010, B_Recalcular022, B_Formas021}) {
    b->setGeometry(x, kButtonsTop, 96, 26);
    // A hidden button takes no slot. With all four shown they stand at 8, 109, 210 and 311;
    // without B_Recalcular022 the last one moves to 210.
    if (!b->isHidden()) x += 101;
  }
  B_Salir016->setGeometry(476, kButtonsTop, 96, 26);
  if (_ReadOnly) {
    B_Formas021->move(16, kButtonsTop);
    B_Salir016->move(B_Formas021->geometry().right() + 1 + 5, kButtonsTop);
  }
}

// --- Showing ---

void TKelvoConvenioPrecios::FormShow() {
  const QList<QRadioButton*> kinds = RadioGroup1->findChildren<QRadioButton*>();
  const std::string captions[] = {PlainMenuCaption("Menu_Categorias"), PlainMenuCaption("Menu_Inventario"), "General"};
  for (int n = 0; n < 3 && n < kinds.size(); ++n) kinds[n]->setText(Q(captions[n]));
  SetTipoOperacion(3);
  const bool editing = !_ReadOnly;
  for (QWidget* w : std::initializer_list<QWidget*>{ComboPrecio, RadioGroup1, ComboMonedas}) w->setEnabled(editing);
  B_Recalcular022->setVisible(editing);

  TSustitutosForm::FormShow();
  SourceKey.clear();
  MaxSustitutos = kMaxSustitutosLimit;
  auto* header = HeaderControl1->model();
  header->setHeaderData(0, Qt::Horizontal, Q(TitCode));
  header->setHeaderData(1, Qt::Horizontal, Q(TitDescr));
  for (int section = 2; section < 5; ++section) HeaderControl1->setSectionHidden(section, false);

  // The category lookup (InitLookUp).
  F_Source2 = categories_.get();
  // Ordered by description for the drop-down; searches by code switch the index under a guard and
  // must leave this order behind.
  F_Source2->SetIndexName("FD_KEYDESCRIPCION");
  F_Source2->Refresh();
  CategoriaLookUp->SetLookupTable(F_Source2);
  CategoriaLookUp->SetLookupField("FD_CODIGO");
  std::vector<std::string> columns;
  for (const char* field : {"FD_CODIGO", "FD_DESCRIPCION"}) {
    nuxtor::TField* f = F_Source2->FindField(field);
    // A column is written as name, tab, width, two tabs and F. The width is the field's size, or
    // 10 when the table lacks the field.
    columns.push_back(std::string(field) + "\t" + std::to_string(f != nullptr ? f->Size() : 10) + "\t\tF");
  }
  CategoriaLookUp->SetSelected(columns);
  CategoriaLookUp->Clear();
  if (F_Source2->IsEmpty()) {
    CategoriaLookUp->setText(kSinInformacion);
    // The disabled state is also what keeps IncluirCategoria and FocusSelector away from the
    // placeholder text.
    CategoriaLookUp->setEnabled(false);
  } else {
    CategoriaLookUp->setEnabled(true);
    F_Source2->First();
    CategoriaLookUp->SetValue(F_Source2->FieldByName("FD_CODIGO")->AsString());
  }

  // The default-price items from the price names; the item chosen stays.
  const int chosen = ComboPrecio->currentIndex();
  precios_ = PreciosDefecto(Settings().PreciosInv);
  ComboPrecio->clear();
  for (const TPrecioDefecto& precio : precios_) ComboPrecio->addItem(Q(precio.Caption));
  ComboPrecio->setCurrentIndex(chosen >= 0 && chosen < ComboPrecio->count() ? chosen : 0);

  RadioGroup1->SetItemIndex(1);
  // Called outright because the buttons stay silent when this item was already chosen, while
  // _ReadOnly may have changed since the last show.
  RadioGroup1Click();
  const bool monedas = Settings().ManageMonedas && ActiveMonedasCliente;
  Label_MonedaCargos->setText(Q(PlainMenuCaption("Menu_Monedas") + " :"));
  Label_MonedaCargos->setVisible(monedas);
  ComboMonedas->setVisible(monedas);
  PlaceControls();
  FocusSelector();
}

// Shows the selector that fits the kind: the product code, the category list, or none for a
// general line. In read-only mode there is no selector at all. isHidden is used because this also
// runs before the window is on screen, when isVisible would be false for both.
void TKelvoConvenioPrecios::RadioGroup1Click() {
  const int item = RadioGroup1->ItemIndex();
  const bool editing = !_ReadOnly;
  Label1->setText(kSeleccione);
  EditDesde->setVisible(editing && item == kConvenioProducto);
  B_InfoInv006->setVisible(editing && item == kConvenioProducto);
  CategoriaLookUp->setVisible(editing && item == kConvenioCategoria);
  ComboPrecio->setEnabled(editing && item != kConvenioCategoria);
  Label1->setVisible(!EditDesde->isHidden() || !CategoriaLookUp->isHidden());
}

void TKelvoConvenioPrecios::FocusSelector() {
  if (_ReadOnly || !isVisible()) return;
  if (!CategoriaLookUp->isHidden() && CategoriaLookUp->isEnabled()) {
    CategoriaLookUp->setFocus();
  } else if (!EditDesde->isHidden()) {
    EditDesde->setFocus();
  }
}

void TKelvoConvenioPrecios::done(int result) {
  // A refused close leaves everything bound. Past this point the lookup is released, and FormShow
  // has to bind it again before the next use.
  if (!FormCloseQuery()) return;
  CloseLocalFile();
  TSustitutosForm::done(result);
}

void TKelvoConvenioPrecios::CloseLocalFile() {
  // The lookup lets go of the categories until the next show.
  CategoriaLookUp->SetLookupTable(nullptr);
  F_Source2 = nullptr;
}

// --- Adding, deleting, recalculating ---

void TKelvoConvenioPrecios::B_Incluir009Click(int tag) {
  // Tag 1 adds a line of the chosen kind, 2 is handled by the base and 3 recalculates prices.
  // These refresh the total and return the focus to the selector; another tag, or adding in
  // read-only mode, leaves before that.
  switch (tag) {
    case 1:
      if (_ReadOnly) return;
      switch (RadioGroup1->ItemIndex()) {
        case kConvenioCategoria: IncluirCategoria(); break;
        case kConvenioProducto: IncluirProducto(); break;
        case kConvenioGeneral: IncluirControlGeneral(); break;
        default: return;
      }
      break;
    case 2:
      TSustitutosForm::B_Incluir009Click(2);
      break;
    case 3:
      Recalcular();
      break;
    default:
      return;
  }
  TotalizarCosto();
  FocusSelector();
}

// Adds one line of any kind and makes it the current row. The list decides on room and repetition.
// A full list also disables the add button; a repeated line is dropped here without a message.
void TKelvoConvenioPrecios::IncluirLinea(int tipo, const std::string& code, const std::string& description) {
  // FCV_DPTOPRODUCTO would cut the code: the agreement would never be found.
  if (const std::string refused = CodigoConvenioExcedido(code); !refused.empty()) {
    MessageDlg(refused, mtWarning, mbOK);
    return;
  }
  const std::string text = LineaRelacionada(1, code, description);
  RelatedItemsList& list = Lista();
  const RelatedItemsList::TCheck check = list.Check(text, code, SourceKey);
  if (check == RelatedItemsList::TCheck::Full) QZEnabled(B_Incluir009, false);
  if (check != RelatedItemsList::TCheck::Ok) return;
  // BuildNodo takes no arguments: it finds the kind in tipo_nuevo_, the line in Nodos and the code
  // in the node, so all three must be set before the call.
  tipo_nuevo_ = tipo;
  Nodos = list.Add(text, [&code](RegPartes& line) { line._Code = code; });
  BuildNodo();
  RefreshList();
  ListSustitutos->setEnabled(true);
  ListSustitutos->setCurrentRow(list.Count() - 1);
  QZEnabled(B_Borrar010, true);
  QZEnabled(B_Incluir009, list.Room());
}

// The entry is cleared before the search, so an unknown code leaves an empty field and no line.
// The length is tested on the typed code here and again in IncluirLinea on the code the table
// stores.
void TKelvoConvenioPrecios::IncluirProducto() {
  const std::string code = Trimmed(S(EditDesde->text()));
  if (code.empty() || FTempoInv == nullptr) return;
  EditDesde->clear();
  Label1->setText(kSeleccione);
  if (const std::string refused = CodigoConvenioExcedido(code); !refused.empty()) {
    MessageDlg(refused, mtWarning, mbOK);
    return;
  }
  std::string description;
  std::string found;
  {
    // The guard's block closes before IncluirLinea, so the product search has ended when BuildNodo
    // makes its own look-ups.
    TTableStateGuard guard(*FTempoInv);
    FTempoInv->SetIndexName("");
    FTempoInv->Refresh();
    if (!FTempoInv->FindKey({nuxtor::Variant(code)})) return;
    found = FTempoInv->FieldByName("FI_CODIGO")->AsString();
    description = FTempoInv->FieldByName("FI_DESCRIPCION")->AsString();
  }
  IncluirLinea(kConvenioProducto, found, description);
}

void TKelvoConvenioPrecios::IncluirCategoria() {
  if (CategoriaLookUp->isHidden() || !CategoriaLookUp->isEnabled() || F_Source2 == nullptr) return;
  const std::string code = CategoriaLookUp->Value();
  if (code.empty()) return;
  std::string description;
  {
    // The lookup shares this table and needs it by description, so the change of index for the
    // search by code must stay inside the guard's block.
    TTableStateGuard guard(*F_Source2);
    F_Source2->SetIndexName("");
    if (!F_Source2->FindKey({nuxtor::Variant(code)})) return;
    description = F_Source2->FieldByName("FD_DESCRIPCION")->AsString();
  }
  IncluirLinea(kConvenioCategoria, code, description);
}

void TKelvoConvenioPrecios::IncluirControlGeneral() {
  // A second general line is refused as a repeated line.
  IncluirLinea(kConvenioGeneral, "0", std::string(kConvenioGeneralTexto));
}

// Fills the node just added. Categories and the general line stop at the values NuevaLineaConvenio
// gives; a product also gets SinDecimales and a price worked out from its costs. Without costs the
// price step is skipped.
void TKelvoConvenioPrecios::BuildNodo() {
  if (!Nodos) return;
  RegPartes& line = *Nodos;
  const std::string code = line._Code;
  NuevaLineaConvenio(line, tipo_nuevo_, code, Date());
  if (tipo_nuevo_ != kConvenioProducto) return;
  FindDescripcion(code, "FI_DESCRIPCION", &line.SinDecimales);
  RegCostos costos{};
  if (CostosDeProducto(code, costos)) PrecioDeProducto(line, costos, NumeroDePrecio(precios_, PrecioDefecto()));
}

// Reads a product's costs from the row keyed "B" and the code. Returns false with costs untouched
// when the table is closed or has no such row, and the callers then leave the line's price alone.
bool TKelvoConvenioPrecios::CostosDeProducto(const std::string& code, RegCostos& costos) {
  nuxtor::TNUXTORTable& fixed = data_.SistemaFiles.FX_FIXED;
  if (!fixed.Active()) return false;
  TTableStateGuard guard(fixed);
  fixed.SetIndexName("");
  fixed.Refresh();
  if (!fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)})) return false;
  costos = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
  ReadFixedCostos(costos);
  return true;
}

void TKelvoConvenioPrecios::Recalcular() {
  const int precio = NumeroDePrecio(precios_, PrecioDefecto());
  for (const TNodo& line : Lista().Nodos()) {
    // Discounts keep their values; only product prices follow the price.
    if (!line || line->Status || TipoConvenio(*line) != kConvenioProducto) continue;
    RegCostos costos{};
    if (!CostosDeProducto(line->_Code, costos)) continue;
    // A recalculated price is an amount, so the percentage flag is cleared before the new value is
    // set.
    line->Esporcent = false;
    PrecioDeProducto(*line, costos, precio);
  }
  ListSustitutos->viewport()->update();
}

// --- The line editor ---

void TKelvoConvenioPrecios::EnabledList() {
  if (_ReadOnly) return;
  const int index = ListSustitutos->currentRow();
  const TNodo line = Lista().Nodo(index);
  if (!line) return;
  // DisableList stores into this row, not into the current one, which may have moved by then.
  ActualNodo = index;
  ModList = true;
  Apoint = ListSustitutos->visualItemRect(ListSustitutos->item(index));
  PanelEdit->move(Apoint.left() + kEditLeft, Apoint.top());
  EditActive->setCurrentIndex(line->Status ? 1 : 0);
  EditNumber->setText(Q(TextoEdicionConvenio(*line, Moneda())));
  EditDate->SetDate(line->DateS);
  PanelEdit->show();
  EditNumber->show();
  FNoAllowKey = true;
  EditActive->setFocus();
}

// Closes the editor, reading the entries into the line first. LeerConvenio returns a refusal text,
// or an empty one when the line took them. The panel is hidden and the flags are reset before the
// message appears, so the message meets a closed editor.
void TKelvoConvenioPrecios::DisableList() {
  if (reading_) return;
  const bool open = !PanelEdit->isHidden();
  std::string refused;
  if (open) {
    if (const TNodo line = Lista().Nodo(ActualNodo)) {
      refused = LeerConvenio(*line, Moneda(), EditActive->currentIndex() == 1, S(EditNumber->text()),
                             S(EditDate->text()), Date());
    }
  }
  PanelEdit->hide();
  FNoAllowKey = false;
  ModList = false;
  if (!open) return;
  ListSustitutos->viewport()->update();
  if (refused.empty()) return;
  // The line stays as it was; the message may move the focus, which would
  // close the editor again.
  reading_ = true;
  MessageDlg(refused, mtWarning, mbOK);
  reading_ = false;
}

// Enter walks from the kind to the value and on to the date, and there closes the editor. Escape
// in the kind or the date ends in the same DisableList call, while Escape in the value is left to
// the base filter.
bool TKelvoConvenioPrecios::FormEventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool editor = watched == EditActive || watched == EditNumber || watched == EditDate;
  if (type == QEvent::KeyPress && editor) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && watched == EditActive) {
      // Price or discount, as a closed combo box steps through its items.
      EditActive->setCurrentIndex(key == Qt::Key_Up ? 0 : 1);
      return true;
    }
    if (enter && watched == EditActive) {
      EditNumber->setFocus();
      EditNumber->selectAll();
      return true;
    }
    if (enter && watched == EditNumber) {
      EditDate->setFocus();
      EditDate->selectAll();
      return true;
    }
    if ((enter || key == Qt::Key_Escape) && watched != EditNumber) {
      DisableList();
      ListSustitutos->setFocus();
      return true;
    }
  } else if (type == QEvent::FocusOut && (editor || watched == ListSustitutos)) {
    // Goes straight to TEForm and skips the filter of TSustitutosForm: while the editor keeps the
    // focus, the line must not be taken as finished.
    if (EditorKeepsFocus(event, editor)) return TEForm::FormEventFilter(watched, event);
  }
  return TSustitutosForm::FormEventFilter(watched, event);
}

// --- Drawing ---

void TKelvoConvenioPrecios::ListSustitutosDrawItem(QPainter& painter, int index, const QRect& rect, bool selected) {
  const std::vector<TRelatedLine>& lines = Lista().Lines();
  if (index < 0 || index >= static_cast<int>(lines.size())) return;
  const TRelatedLine& line = lines[static_cast<size_t>(index)];
  if (selected && !line.Text.empty()) {
    painter.fillRect(rect, palette().highlight());
    painter.setPen(palette().highlightedText().color());
  } else {
    painter.fillRect(rect, palette().base());
    painter.setPen(palette().text().color());
  }
  // The rules run to the bottom of the viewport rather than of the row, so the columns continue
  // below the last line.
  const int bottom = ListSustitutos->viewport()->height();
  for (int x : kRules) painter.drawLine(x, rect.top(), x, bottom);
  if (line.Text.empty() || !line.Nodo) return;
  const RegPartes& nodo = *line.Nodo;
  auto cell = [&](int left, int right, const std::string& text, Qt::Alignment align) {
    painter.drawText(QRect(left + 3, rect.top(), right - left - 6, rect.height()), align | Qt::AlignVCenter, Q(text));
  };
  cell(0, kRules[0], Trimmed(CodigoDeLinea(line.Text)), Qt::AlignLeft);
  cell(kRules[0], kRules[1], Trimmed(DescripcionDeLinea(line.Text)), Qt::AlignLeft);
  cell(kRules[1], kRules[2], nodo.Status ? "Descuento" : "Precio", Qt::AlignLeft);
  cell(kRules[2], kRules[3], Trimmed(TextoValorConvenio(nodo, Moneda(), Settings().DecimalAllowMto)), Qt::AlignRight);
  cell(kRules[3], rect.right(), DateToStr(nodo.DateS), Qt::AlignLeft);
}

// --- Load and save ---

std::string TKelvoConvenioPrecios::Describe(int tipo, const std::string& code) {
  if (tipo == kConvenioProducto) return FindDescripcion(code, "FI_DESCRIPCION");
  TTableStateGuard guard(*categories_);
  categories_->SetIndexName("");
  categories_->Refresh();
  return categories_->FindKey({nuxtor::Variant(code)}) ? categories_->FieldByName("FD_DESCRIPCION")->AsString()
                                                        : std::string(kDescripcionNoDisponible);
}

void TKelvoConvenioPrecios::LoadDataConvenio(const std::string& code) {
  // Creates the payment forms window if there is none, so that a later save has this customer's
  // forms at hand.
  EjecutarFormasDePago(true, 3, code);
  // Moneda() is taken at the time of loading, so the currency has to be chosen before; the
  // callback supplies the descriptions.
  CargarConvenios(data_.ClientesFiles.FCV_CONVENIO, code, Moneda(),
                  [this](int tipo, const std::string& item) { return Describe(tipo, item); }, Lista());
  RefreshList();
}

void TKelvoConvenioPrecios::SaveDataConvenio(nuxtor::TNUXTORTable& convenios, nuxtor::TNUXTORTable& users_flag,
                                             const std::string& code) {
  if (formas_pago_) formas_pago_->Forms().SaveFormasDePago(users_flag, code);
  // Lines are inserted only if the window was shown and the list is enabled; the payment forms
  // above need just their window to exist.
  if (!Lista().Enabled() || !HasShow) return;
  InsertarConvenios(convenios, Lista(), code, Moneda());
}

void TKelvoConvenioPrecios::RebuildDataConvenio(nuxtor::TNUXTORTable& convenios, nuxtor::TNUXTORTable& users_flag,
                                                const std::string& code) {
  // Never shown for this customer, the lines are the rows as loaded: writing
  // them back could only undo what another station saved meanwhile.
  if (HasShow) ReconstruirConvenios(convenios, Lista(), code, Moneda());
  if (formas_pago_) formas_pago_->Forms().SaveFormasDePago(users_flag, code);
}

void TKelvoConvenioPrecios::CleanList() {
  // An open editor is closed while its line still exists, because DisableList reads into it.
  if (ModList) DisableList();
  CleanForm();
  ComboPrecio->setCurrentIndex(ComboPrecio->count() > 0 ? 0 : -1);
  ComboMonedas->setCurrentIndex(0);
  EjecutarFormasDePago(false, 0, std::string());
}

// Creates the payment forms window on first need and runs one action on it: 0 cleans it, 1 drops
// it, 2 saves, 3 loads a customer and 4 opens it. Without force_create a window not made yet stays
// unmade and the call does nothing.
void TKelvoConvenioPrecios::EjecutarFormasDePago(bool force_create, int action, const std::string& code) {
  if (!formas_pago_ && !force_create) return;
  if (action == 1) {
    formas_pago_.reset();
    return;
  }
  if (!formas_pago_)
    formas_pago_ = std::make_unique<TqzFormasPagoClienteForm>(data_.SistemaFiles.F_FormasPago,
                                                              data_.SistemaFiles.FUsersFlag, this);
  switch (action) {
    case 0: formas_pago_->CleanListaPagos(); break;
    case 2: formas_pago_->SaveFormasDePago(code); break;
    case 3: formas_pago_->DisplayFormasDePago(code); break;
    case 4:
      // Follows the add button: where that is hidden, the list of forms is shown disabled.
      formas_pago_->ListaPagos->setEnabled(!B_Incluir009->isHidden());
      formas_pago_->exec();
      break;
    default: break;
  }
}

// --- The customer screen's editor ---

namespace {

// Adapter through which the customer screen reaches the window. LoadDataConvenio only notes the
// code in pending_; Show loads it, and a save loads or discards it. clean_ spares repeated
// cleaning and must be reset by whatever fills or shows the window.
class TConvenioPreciosEditor : public TAgreementsEditor {
 public:
  TConvenioPreciosEditor(TKelvoDataModules& modules, QWidget* owner)
      : window_(std::make_unique<TKelvoConvenioPrecios>(modules, owner)) {}

  bool Show(QWidget*, const TCustomerEditorContext& context) override {
    TKelvoConvenioPrecios& w = *window_;
    w.setWindowTitle(Q(context.Caption));
    // An empty title leaves the window's current one. These values have to be set before exec, as
    // FormShow reads the titles, the currency flag and _ReadOnly.
    if (!context.TitCode.empty()) w.TitCode = context.TitCode;
    if (!context.TitDescr.empty()) w.TitDescr = context.TitDescr;
    w.ActiveIndexAux = true;
    w.CaptionRefere = "Referencia";
    w._Operation = context.Operation;
    w.ActiveMonedasCliente = context.MonedasCliente;
    // Only an include or a modify saves what is typed here.
    w._ReadOnly = context.ReadOnly || (context.Operation != 1 && context.Operation != 2);
    clean_ = false;
    Sync();
    // Comes after Sync, because the lines are loaded in the window's currency.
    LoadPending();
    w.exec();
    PrecioDefecto = w.PrecioDefecto();
    // Sync gives the window 0 for a hidden currency, so the customer's own is not overwritten:
    // with Moneda 1 and MonedaVisible false it is still 1 afterwards.
    if (MonedaVisible) Moneda = w.Moneda();
    return true;
  }
  bool Shown() const override { return window_->HasShow; }
  void CleanList() override {
    // Stands before the clean_ test because LoadDataConvenio does not reset clean_: a clean window
    // can still have a customer waiting, who must be forgotten.
    pending_.reset();
    PrecioDefecto = 0;
    Moneda = 0;
    // Every move to another customer cleans: a window untouched since the
    // last clean is left as it is.
    if (clean_) return;
    window_->CleanList();
    clean_ = true;
  }
  // Read when the window is shown: a clerk stepping through customers
  // never looks at most of their agreements, and reading them (with their
  // descriptions and the excluded payment forms) cost as much as loading
  // the rest of the customer.
  void LoadDataConvenio(const std::string& code) override { pending_ = code; }
  void SaveDataConvenio(nuxtor::TNUXTORTable& convenios, nuxtor::TNUXTORTable& users_flag,
                        const std::string& code) override {
    clean_ = false;
    Sync();
    LoadPendingForSave();
    window_->SaveDataConvenio(convenios, users_flag, code);
  }
  void RebuildDataConvenio(nuxtor::TNUXTORTable& convenios, nuxtor::TNUXTORTable& users_flag,
                           const std::string& code) override {
    clean_ = false;
    Sync();
    LoadPendingForSave();
    window_->RebuildDataConvenio(convenios, users_flag, code);
  }

 private:
  void LoadPending() {
    if (!pending_) return;
    const std::string code = std::move(*pending_);
    pending_.reset();
    window_->LoadDataConvenio(code);
  }
  // A save writes the lines only when the window was shown, and the
  // excluded forms only where the clerk changed them: what it needs of a
  // load not made yet is the excluded forms' window, if one is open,
  // standing on this customer (the lines too, should the window have been
  // shown without a clean since).
  void LoadPendingForSave() {
    if (!pending_) return;
    if (window_->HasShow) return LoadPending();
    // Not forced: without a forms window there is nothing to bring into line, and the code is
    // simply forgotten.
    if (window_->FormasPago() != nullptr) window_->EjecutarFormasDePago(false, 3, *pending_);
    pending_.reset();
  }

  // The customer screen's values are the ones the window works with.
  void Sync() {
    window_->SetPrecioDefecto(PrecioDefecto);
    window_->SetMoneda(MonedaVisible ? Moneda : 0);
  }

  // Owned here although owner is passed as its parent, so this editor must be destroyed before
  // owner, which would otherwise delete the window first.
  std::unique_ptr<TKelvoConvenioPrecios> window_;
  std::optional<std::string> pending_;  // the customer whose agreements are still to read
  bool clean_ = false;                  // nothing shown, loaded or synced since CleanList
};

}  // namespace

std::unique_ptr<TAgreementsEditor> ConvenioPreciosEditor(TKelvoDataModules& modules, QWidget* owner) {
  return std::make_unique<TConvenioPreciosEditor>(modules, owner);
}
