/*
 * Runs an editor for the list of products related to one product, which serve as its substitutes
 * or as the parts of a composite. list_ holds the lines and parts_ does the table work, while the
 * QListWidget mirrors the line texts and the delegate paints quantities and costs straight from
 * the nodes in list_. A code typed or chosen is looked up in FTempoInv, checked, added to list_
 * and given a node. Code that changes list_ must then call RefreshList and, where costs show,
 * TotalizarCosto. FTipoOperacion decides which columns, nodes and edits exist, and ModList tells
 * whether the quantity editor is open over a row.
 */
#include "inventory/pricing/windows/sustitutos_form.h"

#include <QApplication>
#include <QFocusEvent>
#include <QAction>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/under_construction.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/qt_text.h"

// These start null and the class does not register itself in them, so code that uses one has to
// test it first.
TSustitutosForm* SustitutosForm = nullptr;
TSustitutosForm* PartesCompuesto = nullptr;
TSustitutosForm* SustitutosHelp = nullptr;
TSustitutosForm* PartesCompuestoHelp = nullptr;

namespace {

constexpr int kInquirySubsystem = 16;
// The row height is also the height of EditNumber, so the quantity editor covers exactly one row.
constexpr int kLineHeight = 18;
// Must hold the rows that LayoutControls places at fixed heights: the buttons start at 52 and are
// 26 high, so they end at 78.
constexpr int kPanelHeight = 84;
constexpr int kHeaderHeight = 22;
// Besides being the prompt, this text marks "no description yet": IncluirSustituto compares Label1
// with it.
constexpr const char* kSeleccione = "Seleccione :";

QColor ColorOf(int32_t value) {
  // Stored colours are BGR; system colours (negative) fall back to the
  // palette's highlight.
  if (value < 0) return QColor(0, 0, 128);
  // The lowest byte is red: 0x00C08040 gives red 64, green 128 and blue 192.
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// Paints the list's lines through the window's (overridable) drawing.
class TLineDelegate : public QStyledItemDelegate {
 public:
  explicit TLineDelegate(TSustitutosForm& form) : QStyledItemDelegate(&form), form_(form) {}
  // The row number is used as the index into list_, so items and lines must stay in the same order
  // and number. Save and restore keep the pen and the bold font of one row from leaking into the
  // next.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    form_.ListSustitutosDrawItem(*painter, index.row(), option.rect, option.state & QStyle::State_Selected);
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {600, kLineHeight}; }

 private:
  TSustitutosForm& form_;
};

}  // namespace

// parts_ starts with an empty set of tables and gets the real ones only when modules is given.
// Without modules the window can still be built and shown, and the methods that need a table test
// the pointer and return.
TSustitutosForm::TSustitutosForm(TKelvoDataModules* modules, QWidget* parent)
    : TEForm(parent),
      SourceKey(parts_.SourceKey),
      MaxSustitutos(list_.MaxSustitutos),
      AllowRepitCargos(list_.AllowRepitCargos),
      modules_(modules),
      parts_(list_, {}) {
  setObjectName("SustitutosForm");
  setWindowTitle("Sustitutos");
  HeaderControl1 = new QHeaderView(Qt::Horizontal, this);
  HeaderControl1->setObjectName("HeaderControl1");
  auto* header_model = new QStandardItemModel(0, 4, HeaderControl1);
  header_model->setHorizontalHeaderLabels({"Código", "Descripción", "Cantidad", "Costo "});
  HeaderControl1->setModel(header_model);
  const int widths[] = {150, 350, 80, 250};
  for (int section = 0; section < 4; ++section) HeaderControl1->resizeSection(section, widths[section]);
  HeaderControl1->setStyleSheet(QString("QHeaderView::section { background: %1; color: white; }")
                                    .arg(ColorOf(Settings().ColorTitleMaster).name()));
  ListSustitutos = new QListWidget(this);
  ListSustitutos->setObjectName("ListSustitutos");
  ListSustitutos->setItemDelegate(new TLineDelegate(*this));
  ListSustitutos->setUniformItemSizes(true);
  ListSustitutos->installEventFilter(this);
  // A scroll area gets its mouse events on the viewport and its keys and focus on the list itself,
  // so both need the filter.
  ListSustitutos->viewport()->installEventFilter(this);
  connect(ListSustitutos, &QListWidget::itemClicked, this, [this] { ListSustitutosClick(); });
  connect(ListSustitutos, &QListWidget::itemDoubleClicked, this, [this] {
    if (ModList) {
      DisableList();
    } else {
      EnabledList();
    }
  });

  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Label1 = new QLabel(kSeleccione, Panel1);
  Label1->setObjectName("Label1");
  EditDesde = new QLineEdit(Panel1);
  EditDesde->setObjectName("EditDesde");
  EditDesde->setMaxLength(30);
  EditDesde->installEventFilter(this);
  // textEdited fires for typing but not for setText. Typing therefore drops the description of the
  // previous code, while B_InfoInv006Click can fill in the code and keep the description it sets
  // next to it.
  connect(EditDesde, &QLineEdit::textEdited, this, [this] { Label1->setText(kSeleccione); });
  B_InfoInv006 = new QToolButton(Panel1);
  B_InfoInv006->setObjectName("B_InfoInv006");
  B_InfoInv006->setText("...");
  // Taking focus here would make EditDesde lose it, and EditDesdeExit would then look up or clear
  // a half-typed code before the chooser opens.
  B_InfoInv006->setFocusPolicy(Qt::NoFocus);
  connect(B_InfoInv006, &QToolButton::clicked, this, [this] { B_InfoInv006Click(); });
  InventarioLookUp = new TKelvoLookupCombo(Panel1);
  InventarioLookUp->setObjectName("InventarioLookUp");
  InventarioLookUp->hide();
  connect(InventarioLookUp, &TKelvoLookupCombo::CloseUp, this, [this](bool chosen) {
    if (chosen) QZEnabled(B_Incluir009, true);
  });
  connect(InventarioLookUp, &TKelvoLookupCombo::DropDown, this, [this] { InventarioLookUp->RefreshLookup(); });
  // Text that matches no product is refused and also blocks "&Incluir" until a choice from the
  // list enables it again.
  connect(InventarioLookUp, &TKelvoLookupCombo::NotInList, this, [this](const QString&, bool& accept) {
    accept = false;
    QZEnabled(B_Incluir009, false);
  });
  // Tags 1 to 3 are routed to B_Incluir009Click, which tells the buttons apart by tag. Tag 0
  // connects nothing here. Auto-default is off so that Enter, which opens and closes the quantity
  // editor, does not press a button of the dialog.
  auto button = [this](const char* caption, const char* name, int tag) {
    auto* b = new QPushButton(caption, Panel1);
    b->setObjectName(name);
    b->setAutoDefault(false);
    SetComponentTag(b, tag);
    if (tag > 0) connect(b, &QPushButton::clicked, this, [this, tag] { B_Incluir009Click(tag); });
    return b;
  };
  B_Incluir009 = button("&Incluir", "B_Incluir009", 1);
  B_Borrar010 = button("&Borrar", "B_Borrar010", 2);
  B_Recalcular022 = button("&Recalcular", "B_Recalcular022", 3);
  B_Recalcular022->hide();
  B_Seriales017 = button("S&eriales", "B_Seriales017", 0);
  B_Seriales017->hide();
  B_Salir016 = button("&Salir", "B_Salir016", 0);
  connect(B_Salir016, &QPushButton::clicked, this, [this] { B_Salir016Click(); });
  LabelCosto = new QLabel("Total Costo :", Panel1);
  LabelCosto->setObjectName("LabelCosto");
  LabelCostoMonto = new QLabel(Panel1);
  LabelCostoMonto->setObjectName("LabelCostoMonto");
  LabelCostoMonto->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  // The panel is a child of the viewport because visualItemRect answers in viewport coordinates,
  // which EnabledList uses unconverted to place it.
  PanelEdit = new QFrame(ListSustitutos->viewport());
  PanelEdit->setObjectName("PanelEdit");
  PanelEdit->hide();
  EditNumber = new TKelvoNumberEdit(PanelEdit);
  EditNumber->setObjectName("EditNumber");
  EditNumber->setToolTip("Indique cantidad");
  EditNumber->setGeometry(0, 0, 78, kLineHeight);
  PanelEdit->resize(78, kLineHeight);
  EditNumber->installEventFilter(this);

  IndexMenu = new QMenu(this);
  IndexMenu->setObjectName("IndexMenu");
  IndexCodigo = IndexMenu->addAction("Código", this, [this] { IndexReferenciaClick(0); });
  IndexDescripcion = IndexMenu->addAction("Descripción", this, [this] { IndexReferenciaClick(1); });
  IndexReferencia = IndexMenu->addAction("Referencia", this, [this] { IndexReferenciaClick(2); });

  // FormCreate: the window's own product table.
  if (modules_ != nullptr) {
    const TKelvoSettings& s = Settings();
    // Searches and index changes move the current record, so the window does them on a table
    // object of its own. It has to be open before parts_ and the lookup combo receive it.
    own_products_ = std::make_unique<nuxtor::TNUXTORTable>();
    modules_->SistemaFiles.Openfiles(*own_products_, "Sinventario" + s.PREFIJOINV + s.EXTDATOS,
                                     s.DATABASEPATH + s.DATAPATH, &modules_->SistemaFiles.qzDataBaseI, true);
    FTempoInv = own_products_.get();
    parts_.SetTables({FTempoInv, &modules_->SistemaFiles.FX_FIXED, &modules_->InventarioFiles.FD_CATEGORIAS});
    PartsTable = &modules_->InventarioFiles.FC_COMPUESTOS;
    InventarioLookUp->SetLookupTable(FTempoInv);
    InventarioLookUp->SetLookupField("FI_CODIGO");
  }
  resize(620, 336);
  RefreshList();
  TotalizarCosto();
}

TSustitutosForm::~TSustitutosForm() { FormDestroy(); }

// The mode is held twice and both copies must agree: the window draws and edits by one, list_
// works by the other. Header columns and button places follow only at the next FormShow.
void TSustitutosForm::SetTipoOperacion(uint8_t mode) {
  FTipoOperacion = mode;
  list_.TipoOperacion = mode;
}

// --- Layout ---

void TSustitutosForm::resizeEvent(QResizeEvent* event) {
  TEForm::resizeEvent(event);
  LayoutControls();
}

// The list takes what the header and panel leave: with a height of 336, a top of 0 and a panel of
// 84, it gets 336 - 22 - 84 = 230 pixels.
void TSustitutosForm::PlaceListFrame(int panel_height) {
  const int w = width();
  const int h = height();
  // Below the command button's strip at the top.
  const int top = contentsRect().top();
  HeaderControl1->setGeometry(0, top, w, kHeaderHeight);
  ListSustitutos->setGeometry(0, top + kHeaderHeight, w, h - top - kHeaderHeight - panel_height);
  Panel1->setGeometry(0, h - panel_height, w, panel_height);
}

void TSustitutosForm::LayoutControls() {
  PlaceListFrame(kPanelHeight);
  const int w = width();
  Label1->setGeometry(8, 4, 300, 18);
  EditDesde->setGeometry(8, 22, 200, 24);
  InventarioLookUp->setGeometry(8, 22, 200, 24);
  B_InfoInv006->setGeometry(210, 22, 24, 24);
  int x = 8;
  // Only buttons that are not hidden use up a place. With "&Recalcular" and "S&eriales" hidden, x
  // runs 8, 101, 194, and "&Salir" lands on 194. isHidden() is asked rather than isVisible(),
  // which is false for every control until the window itself is on screen.
  for (QPushButton* b : {B_Incluir009, B_Borrar010, B_Recalcular022, B_Seriales017, B_Salir016}) {
    b->setGeometry(x, 52, 84, 26);
    if (!b->isHidden()) x += 93;
  }
  LabelCosto->setGeometry(w - 230, 4, 120, 18);
  LabelCostoMonto->setGeometry(w - 230, 22, 220, 24);
  OcultarBotones();
  // "&Recalcular", where a caller shows it, goes after "&Salir".
  if (!B_Recalcular022->isHidden()) {
    B_Recalcular022->move(B_Salir016->x() + B_Salir016->width() + 9, B_Salir016->y());
  }
}

// Places "&Salir" by the first case that applies: after "S&eriales" when that is shown, centred
// when read-only, or right after "&Borrar" in modes 1 and 2. Otherwise it keeps the place
// LayoutControls gave it, so that must have run before.
void TSustitutosForm::OcultarBotones() {
  if (!B_Seriales017->isHidden()) {
    B_Salir016->move(B_Seriales017->x() + B_Seriales017->width() + 5, B_Salir016->y());
  } else if (_ReadOnly) {
    B_Salir016->move((Panel1->width() - B_Salir016->width()) / 2, B_Salir016->y());
  } else if (FTipoOperacion == 1 || FTipoOperacion == 2) {
    B_Salir016->move(B_Borrar010->x() + B_Borrar010->width() + 9, B_Salir016->y());
  }
}

// --- Lines ---

void TSustitutosForm::RefreshList() {
  const std::vector<TRelatedLine>& lines = list_.Lines();
  // Lines whose texts the list already shows (every product load cleans,
  // then fills) are only drawn again: rebuilding the items costs the
  // model's resets for the same texts and the same selection.
  bool shown = ListSustitutos->count() == static_cast<int>(lines.size());
  for (int i = 0; shown && i < ListSustitutos->count(); ++i)
    shown = ListSustitutos->item(i)->text() == Q(lines[static_cast<size_t>(i)].Text);
  if (shown) {
    ListSustitutos->setEnabled(list_.Enabled());
    // Quantities and costs are painted from the nodes and are not part of the item texts, so equal
    // texts still need a repaint.
    ListSustitutos->viewport()->update();
    return;
  }
  const int selected = Selected();
  ListSustitutos->clear();
  for (const TRelatedLine& line : lines) ListSustitutos->addItem(Q(line.Text));
  ListSustitutos->setEnabled(list_.Enabled());
  if (selected >= 0 && selected < ListSustitutos->count()) ListSustitutos->setCurrentRow(selected);
}

int TSustitutosForm::Selected() const { return ListSustitutos->currentRow(); }

void TSustitutosForm::ListSustitutosDrawItem(QPainter& painter, int index, const QRect& rect, bool selected) {
  const std::vector<TRelatedLine>& lines = list_.Lines();
  // The widget can ask for a row that list_ no longer has between a change of list_ and the next
  // RefreshList.
  if (index < 0 || index >= static_cast<int>(lines.size())) return;
  const TRelatedLine& line = lines[index];
  const bool costs = FTipoOperacion == 1 || FTipoOperacion == 2;
  if (selected && !line.Text.empty()) {
    painter.fillRect(rect, palette().highlight());
    painter.setPen(palette().highlightedText().color());
  } else {
    painter.fillRect(rect, palette().base());
    painter.setPen(palette().text().color());
  }
  // Separators run to the bottom of the viewport, not of the row, so the column lines continue
  // below the last line.
  const int bottom = ListSustitutos->viewport()->height();
  auto separator = [&](int x) { painter.drawLine(x, rect.top(), x, bottom); };
  separator(146);
  if (costs) {
    if (HideCostos) {
      separator(540);
    } else {
      separator(396);
      separator(477);
    }
  }
  if (line.Text.empty()) return;
  QFont font = painter.font();
  // Bold marks the parts whose node has UsaSeriales set, and only while the button "S&eriales" is
  // shown.
  font.setBold((HideCostos || ChangingPartes) && !B_Seriales017->isHidden() && list_.Enabled() && line.Nodo &&
               line.Nodo->UsaSeriales);
  painter.setFont(font);
  const int description_right = 146 + HeaderControl1->sectionSize(1);
  painter.drawText(QRect(3, rect.top(), 143, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   Q(CodigoDeLinea(line.Text)));
  painter.drawText(QRect(148, rect.top(), description_right - 148, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   Q(DescripcionDeLinea(line.Text)));
  // Lines without a node, such as those added in modes 5 and up, show only code and description.
  if (!costs || !list_.Enabled() || !line.Nodo) return;
  // Products flagged SinDecimales show whole quantities whatever the setting says. EnabledList
  // applies the same rule to the editor, so both must change together.
  const int decimals = line.Nodo->SinDecimales ? 0 : Settings().DecimalAllowCtd;
  const QString quantity = Q(TrimI(Format("%8.*N", {decimals, line.Nodo->_Cantidad}), false, '\0'));
  if (HideCostos) {
    painter.drawText(QRect(541, rect.top(), 610 - 541 - 4, rect.height()), Qt::AlignRight | Qt::AlignVCenter,
                     quantity);
  } else {
    painter.drawText(QRect(397, rect.top(), 477 - 397 - 4, rect.height()), Qt::AlignRight | Qt::AlignVCenter,
                     quantity);
    PrintLineaCosto(painter, index, rect, QRect(479, rect.top(), rect.right() - 479, rect.height()));
  }
}

void TSustitutosForm::PrintLineaCosto(QPainter& painter, int index, const QRect&, const QRect& rect) {
  const TNodo nodo = list_.Nodo(index);
  if (!nodo) return;
  const std::string text =
      HideCostoPartes ? std::string("No Disponible")
                      : TrimI(Format("%20.*N", {Settings().DecimalAllowMto, nodo->_RegCCosto.CostoPromedioBs}), false,
                              '\0');
  painter.drawText(QRect(rect.left(), rect.top(), rect.width() - 4, rect.height()), Qt::AlignRight | Qt::AlignVCenter,
                   Q(text));
}

// --- The slots ---

Currency TSustitutosForm::GetExistenciaParte(const std::string&) { return Currency(); }

// Fills the node last added, taking the code from the current record of FTempoInv. Incluir
// therefore has to find the product and set Nodos before calling it, with no other search in
// between.
void TSustitutosForm::BuildNodo() {
  if (!Nodos || FTempoInv == nullptr) return;
  const std::string code = FTempoInv->FieldByName("FI_CODIGO")->AsString();
  parts_.BuildNodo(*Nodos, GetExistenciaParte(code), FTipoOperacion != 0);
}

// Only modes 1 and 2 have a total; in the others the labels are hidden and total_ keeps its former
// value. HideCostoPartes hides the labels but the total is still worked out.
void TSustitutosForm::TotalizarCosto() {
  const bool costs = FTipoOperacion == 1 || FTipoOperacion == 2;
  LabelCosto->setVisible(costs && !HideCostoPartes);
  LabelCostoMonto->setVisible(costs && !HideCostoPartes);
  if (!costs) return;
  total_ = list_.TotalCosto();
  LabelCostoMonto->setText(Q(TrimI(Format("%20.*N", {Settings().DecimalAllowMto, total_}), false, '\0')));
}

// Opens the quantity editor over the selected row, in modes 1 to 4 and only for a line with a
// node.
void TSustitutosForm::EnabledList() {
  if (_ReadOnly || FTipoOperacion < 1 || FTipoOperacion > 4) return;
  const int index = Selected();
  const TNodo nodo = list_.Nodo(index);
  if (!nodo) return;
  // The row is remembered because the selection may have moved by the time DisableList writes the
  // quantity back.
  ActualNodo = index;
  ModList = true;
  Apoint = ListSustitutos->visualItemRect(ListSustitutos->item(index));
  // The editor sits over the quantity column: at 398 normally, or 398 + 143 = 541 when
  // ChangingPartes is set, which is where the quantity is drawn with HideCostos.
  PanelEdit->move(Apoint.left() + 398 + (ChangingPartes ? 143 : 0), Apoint.top());
  EditNumber->KelvoNumberObject().SetDecimales(nodo->SinDecimales ? 0 : Settings().DecimalAllowCtd);
  EditNumber->SetInitText(nodo->_Cantidad);
  // The panel is shown first because a hidden widget cannot take the focus at once. When the list
  // then loses focus, FormEventFilter sees that EditNumber has it and leaves the editor open.
  PanelEdit->show();
  EditNumber->show();
  FNoAllowKey = true;
  EditNumber->setFocus();
  EditNumber->selectAll();
}

// Closes the editor and stores its text in the row where editing began. Enter, Escape, the arrows,
// a click and loss of focus all come through here, so each of them keeps the typed quantity. With
// the panel already hidden nothing is written, which lets callers use it freely.
void TSustitutosForm::DisableList() {
  if (!PanelEdit->isHidden()) {
    list_.SetCantidad(ActualNodo, EditNumber->text().toStdString());
    ListSustitutos->viewport()->update();
  }
  EditNumber->hide();
  PanelEdit->hide();
  FNoAllowKey = false;
  ModList = false;
}

void TSustitutosForm::RebuildData() {
  if (PartsTable != nullptr) parts_.RebuildData(*PartsTable);
}

void TSustitutosForm::SaveData() {
  if (PartsTable != nullptr) parts_.SaveData(*PartsTable);
}

void TSustitutosForm::LoadData(bool costo_actual) {
  if (PartsTable == nullptr) return;
  // The lines are refreshed and totalled before the message, so the user reads it with the loaded
  // parts already in view.
  const CompositeParts::TLoadSums sums = parts_.LoadData(*PartsTable, costo_actual);
  RefreshList();
  TotalizarCosto();
  if (sums.Variaron()) UsersMessage(19);
}

// Empty here; EditNumberKey calls it after Enter, once the new quantity is stored and the total is
// up to date.
void TSustitutosForm::AjustarPrecioCompuesto() {}

// --- Not overridable ---

void TSustitutosForm::Incluir(const std::string& code, const std::string& description, const std::string& excluded) {
  if (FTempoInv == nullptr || code.empty()) return;
  {
    // The product's record stays current for the checks and the node.
    FTempoInv->SetIndexName("");
    if (!FTempoInv->FindKey({nuxtor::Variant(code)})) return;
  }
  const std::string text = LineaRelacionada(1, code, description);
  // Needs the record found above to be current, as does BuildNodo further down.
  if (!OkCompuesto()) return;
  const RelatedItemsList::TCheck check = list_.Check(text, code, excluded);
  if (check == RelatedItemsList::TCheck::Full) QZEnabled(B_Incluir009, false);
  if (check != RelatedItemsList::TCheck::Ok) return;
  // Modes 5 and up keep only the text of the line; the lower ones also get a node with the
  // product's data.
  if (FTipoOperacion < 5) {
    Nodos = list_.Add(text, nullptr);
    BuildNodo();
  } else {
    Nodos = list_.Add(text, nullptr);
  }
  RefreshList();
  ListSustitutos->setEnabled(true);
  QZEnabled(B_Borrar010, true);
  // Adding the last line that fits turns the button off at once, and B_Incluir009Click turns it on
  // again after a deletion.
  QZEnabled(B_Incluir009, list_.Room());
}

void TSustitutosForm::IncluirControl(TKelvoLookupCombo& combo, const std::string& excluded,
                                     const std::string& code_field, const std::string& description_field) {
  nuxtor::TNUXTORTable* table = combo.LookupTable();
  // An empty table has no current record to read the code and description from.
  if (table == nullptr || table->IsEmpty()) return;
  Incluir(table->FieldByName(code_field)->AsString(), table->FieldByName(description_field)->AsString(), excluded);
}

void TSustitutosForm::IncluirSustituto() {
  std::string description = Label1->text().toStdString();
  // The prompt still in the label means that no description was found, so none is passed on.
  if (description == kSeleccione) description.clear();
  Incluir(TrimI(EditDesde->text().toStdString(), false, '\0'), description, SourceKey);
  Label1->setText("Seleccione : ");
  EditDesde->clear();
}

std::string TSustitutosForm::FindDescripcion(const std::string& code, const std::string& field, bool* sin_decimales) {
  return parts_.FindDescripcion(code, field, sin_decimales);
}

Currency TSustitutosForm::FindCostoActual(const std::string& code) { return parts_.FindCostoActual(code); }

// Without a product table there is nothing to check against, and the answer is yes.
bool TSustitutosForm::OkCompuesto() { return FTempoInv == nullptr || parts_.OkCompuesto(); }

void TSustitutosForm::LoadDataSustitutos(nuxtor::TNUXTORTable& product) {
  if (FTempoInv == nullptr) return;
  parts_.LoadDataSustitutos(product);
  RefreshList();
}

void TSustitutosForm::SaveDataSustitutos(nuxtor::TNUXTORTable& product) { parts_.SaveDataSustitutos(product); }

void TSustitutosForm::RecalculaCostosPartes() {
  parts_.RecalculaCostosPartes();
  // The line texts do not change, so a repaint is enough. The total is left to the caller; for the
  // button, AfterButton brings it up to date.
  ListSustitutos->viewport()->update();
}

// Empties the window for the next product without touching the stored parts. Nodos is released
// too, since it would otherwise go on holding a node of the cleared list.
void TSustitutosForm::CleanForm() {
  SourceKey.clear();
  list_.Clear();
  Nodos.reset();
  HasShow = false;
  RefreshList();
  TotalizarCosto();
}

void TSustitutosForm::ActiveEmulation(bool on) {
  SetDOSEmulation(on);
  SetStandardKeyHandling(on);
  FSpecialKey = on;
}

// --- Handlers ---

void TSustitutosForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  FormShow();
}

void TSustitutosForm::FormShow() {
  QZEnabled(B_Borrar010, false);
  QZEnabled(B_Incluir009, true);
  RefreshList();
  // An empty list always leaves "&Incluir" enabled; with lines in it, the button depends on the
  // room left.
  if (list_.Enabled()) QZEnabled(B_Incluir009, list_.Room());
  const bool editing = !_ReadOnly;
  for (QWidget* w : std::initializer_list<QWidget*>{EditDesde, B_InfoInv006, B_Incluir009, B_Borrar010, Label1}) {
    w->setVisible(editing);
  }
  if (!editing) B_Recalcular022->hide();  // shown only where the caller shows it
  HeaderControl1->setSectionHidden(2, !(FTipoOperacion == 1 || FTipoOperacion == 2));
  HeaderControl1->setSectionHidden(3, !(FTipoOperacion == 1 || FTipoOperacion == 2) || HideCostos);
  // The menu takes its captions from the header, so a caller that renames a column sees the same
  // name in both.
  IndexCodigo->setText(HeaderControl1->model()->headerData(0, Qt::Horizontal).toString());
  IndexDescripcion->setText(HeaderControl1->model()->headerData(1, Qt::Horizontal).toString());
  IndexReferencia->setText(Q(CaptionRefere));
  if (ActiveIndexAux) InventarioLookUp->setContextMenuPolicy(Qt::CustomContextMenu);
  // Comes after the controls are shown or hidden, because the layout skips hidden buttons; the
  // focus is set last, as a hidden control cannot take it.
  LayoutControls();
  TotalizarCosto();
  if (editing) {
    EditDesde->setFocus();
  } else {
    ListSustitutos->setFocus();
  }
}

// The window stays open while a quantity is being edited; done() then returns without closing, so
// the editor has to be closed first.
bool TSustitutosForm::FormCloseQuery() { return PanelEdit->isHidden(); }

void TSustitutosForm::done(int result) {
  if (!FormCloseQuery()) return;
  TEForm::done(result);
}

void TSustitutosForm::FormDestroy() {
  // Only the window's own table is closed here; the tables that belong to the modules stay open.
  // Without modules there is none.
  if (own_products_ && own_products_->Active()) own_products_->Close();
}

void TSustitutosForm::B_Incluir009Click(int tag) {
  switch (tag) {
    case 1:
      IncluirSustituto();
      break;
    case 2: {
      const int index = Selected();
      // With no selected row, or when list_ refuses, the list stays as it is, but the total and
      // the focus are still renewed below.
      if (index < 0 || !list_.Borrar(index)) break;
      QZEnabled(B_Incluir009, true);
      RefreshList();
      QZEnabled(B_Borrar010, list_.Enabled());
      if (list_.Enabled()) {
        // RefreshList tries to keep the old row number, which now holds another product, so the
        // selection goes back to the first line.
        ListSustitutos->setCurrentRow(0);
      } else {
        ListSustitutos->setCurrentRow(-1);
      }
      break;
    }
    case 3:
      RecalculaCostosPartes();
      break;
    default:
      return;
  }
  AfterButton();
}

void TSustitutosForm::AfterButton() {
  TotalizarCosto();
  // EditDesde is hidden in read-only use and could not take the focus.
  if (!_ReadOnly) EditDesde->setFocus();
}

void TSustitutosForm::B_InfoInv006Click() {
  if (FTempoInv == nullptr || !Chooser) {
    OpcionEnConstruccion(kInquirySubsystem);
    return;
  }
  const std::string code = Chooser(this, *FTempoInv);
  if (code.empty()) return;
  // The chooser works on the same table and may leave it on another index or record, so the code
  // is searched again before the fields are read.
  FTempoInv->SetIndexName("");
  if (!FTempoInv->FindKey({nuxtor::Variant(code)})) return;
  EditDesde->setText(Q(FTempoInv->FieldByName("FI_CODIGO")->AsString()));
  Label1->setText(Q(FTempoInv->FieldByName("FI_DESCRIPCION")->AsString()));
  SetFocusHInt(B_Incluir009);
}

// Runs when the code field loses focus. A known code gets its description and sends the focus to
// "&Incluir"; an unknown one is cleared together with the label. An empty field changes nothing,
// so leaving it is free.
void TSustitutosForm::EditDesdeExit() {
  const std::string code = TrimI(EditDesde->text().toStdString(), false, '\0');
  if (code.empty()) return;
  if (FTempoInv != nullptr) {
    FTempoInv->SetIndexName("");
    if (FTempoInv->FindKey({nuxtor::Variant(code)})) {
      Label1->setText(Q(FTempoInv->FieldByName("FI_DESCRIPCION")->AsString()));
      SetFocusHInt(B_Incluir009);
      return;
    }
  }
  EditDesde->clear();
  Label1->setText(kSeleccione);
}

// Sets the search order of the lookup combo and the columns it lists. Tag 2, for example, uses the
// index FI_KEYREFERENCIA and shows FI_REFERENCIA first, then FI_DESCRIPCION. The index stays on
// the table afterwards, which is why every search by code sets its own first.
void TSustitutosForm::IndexReferenciaClick(int tag) {
  if (FTempoInv == nullptr) return;
  static const char* const kIndexes[] = {"", "FI_KEYDESCRIPCION", "FI_KEYREFERENCIA"};
  static const char* const kColumns[][2] = {
      {"FI_CODIGO", "FI_DESCRIPCION"}, {"FI_DESCRIPCION", "FI_CODIGO"}, {"FI_REFERENCIA", "FI_DESCRIPCION"}};
  // The tag indexes both arrays, so it has to be within 0 to 2 before either is read.
  if (tag < 0 || tag > 2) return;
  FTempoInv->SetIndexName(kIndexes[tag]);
  std::vector<std::string> columns;
  for (const char* field : kColumns[tag]) {
    nuxtor::TField* f = FTempoInv->FindField(field);
    // Each column is given as field name, width and a closing F, separated by tabs; a field the
    // table lacks gets a width of 10.
    columns.push_back(std::string(field) + "\t" + std::to_string(f != nullptr ? f->Size() : 10) + "\t\tF");
  }
  InventarioLookUp->SetSelected(columns);
  InventarioLookUp->Clear();
}

void TSustitutosForm::ListSustitutosEnter() { ActiveEmulation(true); }

void TSustitutosForm::ListSustitutosClick() {
  QZEnabled(B_Borrar010, list_.Enabled() && !_ReadOnly);
  // Picking a row ends the edit of the previous one and stores its quantity.
  DisableList();
  if (!B_Seriales017->isHidden()) {
    const TNodo nodo = list_.Nodo(Selected());
    QZEnabled(B_Seriales017, nodo && nodo->UsaSeriales);
  }
}

// True means the key is used up. Enter always is, and opens or closes the editor. Escape is used
// up only while editing, so that it ends the edit and not the window; the arrows are passed on, so
// the list still moves its selection.
bool TSustitutosForm::ListSustitutosKeyPress(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (ModList) {
        DisableList();
        TotalizarCosto();
      } else if (Selected() >= 0) {
        EnabledList();
      }
      return true;
    case Qt::Key_Escape:
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (!ModList) return false;
      DisableList();
      TotalizarCosto();
      return key == Qt::Key_Escape;
    default:
      return false;
  }
}

// Unlike in the list, the arrows are used up here: they close the editor and return the focus to
// the list without moving to another row.
bool TSustitutosForm::EditNumberKey(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      DisableList();
      TotalizarCosto();
      AjustarPrecioCompuesto();
      ListSustitutos->setFocus();
      return true;
    case Qt::Key_Escape:
    case Qt::Key_Up:
    case Qt::Key_Down:
      ListSustitutosKeyPress(key);
      ListSustitutos->setFocus();
      return true;
    default:
      return false;
  }
}

void TSustitutosForm::B_Salir016Click() { done(mrOk); }

bool TSustitutosForm::FormEventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (watched == EditNumber && EditNumberKey(key)) return true;
    if (watched == ListSustitutos && ListSustitutosKeyPress(key)) return true;
  } else if (type == QEvent::FocusIn && watched == ListSustitutos) {
    ListSustitutosEnter();
  } else if (type == QEvent::FocusOut && watched == ListSustitutos && !EditNumber->hasFocus()) {
    DisableList();
    ActiveEmulation(false);
  } else if (type == QEvent::FocusOut && watched == EditDesde) {
    EditDesdeExit();
  } else if (type == QEvent::MouseButtonPress && watched == ListSustitutos->viewport()) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // A press below the last line hits no item, so itemClicked never fires and the editor has to
    // be closed here.
    if (ListSustitutos->itemAt(mouse->position().toPoint()) == nullptr && ModList) {
      DisableList();
      TotalizarCosto();
    }
  }
  return TEForm::FormEventFilter(watched, event);
}

// Tells whether a loss of focus should leave the editor open. It should when the focus stays
// inside PanelEdit, a popup opens, the user switches windows, or the editor hands over to the
// list. Otherwise an open editor is closed if editor is set. The event must be a focus event,
// since it is cast unchecked.
bool TSustitutosForm::EditorKeepsFocus(QEvent* event, bool editor) {
  const auto reason = static_cast<QFocusEvent*>(event)->reason();
  QWidget* to = QApplication::focusWidget();
  const bool inside = to != nullptr && PanelEdit->isAncestorOf(to);
  if (inside || reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason ||
      (editor && to == ListSustitutos))
    return true;
  if (editor && ModList) DisableList();
  return false;
}
