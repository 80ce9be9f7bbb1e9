/*
 * Shows the sales filter that TSalesFilterModel describes and keeps the widgets in step with it.
 * The kRows table drives the edit rows: the constructor builds a label, an edit and a button from
 * each entry, and a button click finds its entry again by tag. ActivarOtros passes the launcher's
 * switches to the model and then refreshes rows and groupings, while ChooseGroup does the same for
 * the subtotal and ordering controls. Rows that show a description keep their code in a Key
 * string, so edit and key have to be cleared and set together.
 */
#include "reports/filtro_ventas_form.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "reports/drop_down_combo.h"

namespace {

// Each edit row: its lookup tag and table, and whether the edit shows a
// name (read-only, the code kept in a Key field) or takes the code.
struct TRowSpec {
  // Its numeric value is the index into edits_, labels_ and buttons_.
  TSalesFilterRow Row;
  const char* Name;
  // Unrelated to the position on screen: EditCategoria comes first but has tag 6. The button's
  // object name carries it, and DetallarCliente006Click switches on it.
  int Tag;
  TLookupKind Kind;
  bool ReadOnly;
};
// An entry's index is also its grid line, because BuildRow reads kRows[line]. Moving an entry
// moves the row on screen without affecting its tag or its stored slot.
constexpr TRowSpec kRows[] = {
    {TSalesFilterRow::Categoria, "EditCategoria", 6, TLookupKind::Departamentos, false},
    {TSalesFilterRow::Inventario, "EditInventario", 7, TLookupKind::Productos, false},
    {TSalesFilterRow::Cliente, "EditCliente", 0, TLookupKind::Clientes, false},
    {TSalesFilterRow::Proveedor, "EditProveedor", 8, TLookupKind::Proveedores, false},
    {TSalesFilterRow::Autorizado, "EditAutorizado", 1, TLookupKind::Autorizados, true},
    {TSalesFilterRow::Deposito, "EditDeposito", 2, TLookupKind::Depositos, true},
    {TSalesFilterRow::Vendedor, "EditVendedor", 3, TLookupKind::Vendedores, false},
    {TSalesFilterRow::Zonas, "EditZonas", 4, TLookupKind::Zonas, false},
    {TSalesFilterRow::Tarjetas, "EditTarjetas", 9, TLookupKind::Tarjetas, true},
    {TSalesFilterRow::Usuario, "EditUsuario", 5, TLookupKind::Usuarios, true},
    {TSalesFilterRow::CentroCosto, "Edit_CentroDeCosto", 10, TLookupKind::CentrosCosto, true},
};

// Searches because the tags are not in table order. An unknown tag such as 11 gives nullptr, which
// the caller must test.
const TRowSpec* SpecOfTag(int tag) {
  for (const TRowSpec& spec : kRows) {
    if (spec.Tag == tag) return &spec;
  }
  return nullptr;
}

}  // namespace

TKelvoFiltroVentasForm::TKelvoFiltroVentasForm(TSalesFilterContext context, TChooser chooser, QWidget* parent)
    : TEForm(parent), model_(std::move(context)), chooser_(std::move(chooser)) {
  setObjectName(QStringLiteral("KelvoFiltroVentasForm"));
  setWindowTitle(Q(model_.Caption()));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  int line = 0;
  for (const TRowSpec& spec : kRows) BuildRow(grid, spec.Row, line++);
  // These public pointers name the same widgets as edits_. They can be set only after the rows are
  // built.
  EditCategoria = Edit(TSalesFilterRow::Categoria);
  EditInventario = Edit(TSalesFilterRow::Inventario);
  EditCliente = Edit(TSalesFilterRow::Cliente);
  EditProveedor = Edit(TSalesFilterRow::Proveedor);
  EditAutorizado = Edit(TSalesFilterRow::Autorizado);
  EditDeposito = Edit(TSalesFilterRow::Deposito);
  EditVendedor = Edit(TSalesFilterRow::Vendedor);
  EditZonas = Edit(TSalesFilterRow::Zonas);
  EditTarjetas = Edit(TSalesFilterRow::Tarjetas);
  EditUsuario = Edit(TSalesFilterRow::Usuario);
  Edit_CentroDeCosto = Edit(TSalesFilterRow::CentroCosto);
  // A new customer, department, product or supplier text drops the
  // authorised person chosen for the old one.
  for (QLineEdit* edit : {EditCliente, EditCategoria, EditInventario, EditProveedor}) {
    // textChanged also fires for setText and clear from code, so a pick through the lookup button
    // drops the authorised person just as typing does.
    connect(edit, &QLineEdit::textChanged, this, [this] { ClearAutorizado(); });
  }

  auto* clasificacion = new QLabel(Q(model_.RowLabel(TSalesFilterRow::Clasificacion)), this);
  // Only the label of this row is stored. Its slots in edits_ and buttons_ stay null, as do those
  // of the series row, which is why ShowRows tests for null.
  labels_[static_cast<int>(TSalesFilterRow::Clasificacion)] = clasificacion;
  ComboOperacion = new TFormDropDownCombo(*this, this);
  ComboOperacion->setObjectName(QStringLiteral("ComboOperacion"));
  CheckClasificacion = new QCheckBox(QStringLiteral("Activar clasificación"), this);
  grid->addWidget(clasificacion, line, 0);
  grid->addWidget(ComboOperacion, line, 1);
  grid->addWidget(CheckClasificacion, line++, 2);

  auto* serie = new QLabel(Q(model_.RowLabel(TSalesFilterRow::Serie)), this);
  labels_[static_cast<int>(TSalesFilterRow::Serie)] = serie;
  EditSerie = new QComboBox(this);
  EditSerie->setObjectName(QStringLiteral("EditSerie"));
  for (const std::string& item : model_.SeriesItems()) EditSerie->addItem(Q(item));
  // Has to follow the items, since an index set on an empty combo would not hold.
  EditSerie->setCurrentIndex(model_.SeriesChosen());
  grid->addWidget(serie, line, 0);
  grid->addWidget(EditSerie, line++, 1);

  GroupAgrupados = new QGroupBox(QStringLiteral("Agrupar Operaciones por"), this);
  group_grid_ = new QGridLayout(GroupAgrupados);
  for (int tag = 1; tag <= 12; ++tag) {
    auto* button = new QRadioButton(Q(model_.GroupCaption(tag)), GroupAgrupados);
    button->setObjectName(QStringLiteral("Grupo%1").arg(tag));
    // groups_ has 13 slots so that a tag from 1 to 12 is its own index; slot 0 stays null.
    groups_[static_cast<std::size_t>(tag)] = button;
    // Changing the choice toggles two radio buttons, one off and one on. Reacting only to the one
    // going on gives a single ChooseGroup call per change.
    connect(button, &QRadioButton::toggled, this, [this, tag](bool on) {
      if (on) ChooseGroup(tag);
    });
  }
  layout->addWidget(GroupAgrupados);

  auto* bottom = new QHBoxLayout;
  CheckSubtotales = new QCheckBox(QStringLiteral("Totales por cada Grupo"), this);
  LComboCriterio = new QLabel(QStringLiteral("Criterio Orden :"), this);
  ComboCriterio = new QComboBox(this);
  for (const std::string& item : model_.Criteria()) ComboCriterio->addItem(Q(item));
  ComboCriterio->setCurrentIndex(0);
  B_Aceptar001 = new QPushButton(QStringLiteral("&Aceptar"), this);
  B_Aceptar001->setDefault(true);
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(CheckSubtotales, &QCheckBox::toggled, this, [this](bool on) { model_.SetSubtotals(on); });
  bottom->addWidget(CheckSubtotales);
  bottom->addWidget(LComboCriterio);
  bottom->addWidget(ComboCriterio);
  bottom->addStretch();
  bottom->addWidget(B_Aceptar001);
  layout->addLayout(bottom);

  // Ticking the button already runs ChooseGroup through toggled, which touches the subtotal and
  // criterion widgets, so this has to wait until they exist. It also has to precede ActivarOtros,
  // because LayOutGroups uses the model's group as an index into groups_.
  groups_[1]->setChecked(true);
  ChooseGroup(1);
  ActivarOtros(false, false);
}

TKelvoFiltroVentasForm::~TKelvoFiltroVentasForm() = default;

// The row passed in must be the one at kRows[line], as the label text comes from row and the name,
// tag and read-only state from the table.
void TKelvoFiltroVentasForm::BuildRow(QGridLayout* grid, TSalesFilterRow row, int line) {
  const TRowSpec& spec = kRows[line];
  auto* label = new QLabel(Q(model_.RowLabel(row)), this);
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QString::fromLatin1(spec.Name));
  edit->setMaxLength(60);
  edit->setReadOnly(spec.ReadOnly);
  // Only the description rows need Backspace handled by the form; an editable line deletes
  // characters by itself.
  if (spec.ReadOnly) edit->installEventFilter(this);
  // Lets an "&" shortcut in the label's text move the focus to the edit.
  label->setBuddy(edit);
  auto* button = new QPushButton(QStringLiteral("..."), this);
  button->setObjectName(QStringLiteral("Detallar%1").arg(spec.Tag));
  // Keeps the button out of the Tab order, so Tab goes from edit to edit.
  button->setFocusPolicy(Qt::NoFocus);
  const int tag = spec.Tag;
  connect(button, &QPushButton::clicked, this, [this, tag] { DetallarCliente006Click(tag); });
  grid->addWidget(label, line, 0);
  grid->addWidget(edit, line, 1);
  grid->addWidget(button, line, 2);
  const int i = static_cast<int>(row);
  edits_[i] = edit;
  labels_[i] = label;
  buttons_[i] = button;
}

void TKelvoFiltroVentasForm::ShowRows() {
  for (int i = 0; i < kSalesFilterRows; ++i) {
    const bool visible = model_.RowVisible(static_cast<TSalesFilterRow>(i));
    if (labels_[i] != nullptr) labels_[i]->setVisible(visible);
    if (edits_[i] != nullptr) edits_[i]->setVisible(visible);
    if (buttons_[i] != nullptr) buttons_[i]->setVisible(visible);
  }
  ComboOperacion->setVisible(model_.RowVisible(TSalesFilterRow::Clasificacion));
  CheckClasificacion->setVisible(ComboOperacion->isVisible());
  EditSerie->setVisible(model_.RowVisible(TSalesFilterRow::Serie));
}

void TKelvoFiltroVentasForm::LayOutGroups() {
  // Taking a button out of the grid neither hides nor deletes it. The grid is emptied first so the
  // offered buttons can be packed again without gaps.
  for (int tag = 1; tag <= 12; ++tag) group_grid_->removeWidget(groups_[static_cast<std::size_t>(tag)]);
  const std::vector<int> offered = model_.OfferedGroups();
  std::array<int, 2> lines{};
  for (int tag = 1; tag <= 12; ++tag) {
    QRadioButton* button = groups_[static_cast<std::size_t>(tag)];
    const bool shown = std::find(offered.begin(), offered.end(), tag) != offered.end();
    button->setVisible(shown);
    if (!shown) continue;
    const int column = model_.GroupColumn(tag);
    group_grid_->addWidget(button, lines[static_cast<std::size_t>(column)]++, column);
  }
  // Hiding the box does not disturb the test below, because isVisibleTo looks at the button
  // relative to the box. Falling back to button 1 reaches the model through its toggled signal.
  GroupAgrupados->setVisible(!model_.Flags().HideGroups);
  // A grouping no longer offered gives way to "Detallar cada transacción".
  if (!groups_[static_cast<std::size_t>(model_.Group())]->isVisibleTo(GroupAgrupados)) groups_[1]->setChecked(true);
}

void TKelvoFiltroVentasForm::ActivarOtros(bool monedas, bool clasificacion) {
  // The model comes first, since ShowRows and LayOutGroups read their answers from it.
  model_.ActivarOtros(monedas, clasificacion);
  ComboOperacion->setEnabled(clasificacion);
  ShowRows();
  LayOutGroups();
}

void TKelvoFiltroVentasForm::ChooseGroup(int tag) {
  model_.ChooseGroup(tag);
  // Blocks toggled while the box is made to match the model. Otherwise setChecked would write back
  // through SetSubtotals as if the user had clicked.
  const QSignalBlocker block(CheckSubtotales);
  CheckSubtotales->setEnabled(model_.SubtotalsEnabled());
  CheckSubtotales->setChecked(model_.Subtotals());
  LComboCriterio->setVisible(model_.CriterionVisible());
  ComboCriterio->setVisible(model_.CriterionVisible());
}

void TKelvoFiltroVentasForm::ClearAutorizado() {
  EditAutorizado->clear();
  KeyAutorizado.clear();
}

void TKelvoFiltroVentasForm::DetallarCliente006Click(int tag) {
  const TRowSpec* spec = SpecOfTag(tag);
  if (spec == nullptr || !chooser_) return;
  QLineEdit* edit = Edit(spec->Row);
  std::string customer;
  // Authorised persons are looked up within a customer, so a blank customer, spaces included,
  // stops here with a warning and leaves the row as it was. For other tags customer is passed on
  // empty.
  if (tag == 1) {
    customer = EditCliente->text().trimmed().toStdString();
    if (customer.empty()) {
      MessageDlg("Debe especificarse el campo de " + Label(TSalesFilterRow::Cliente)->text().toStdString(), mtWarning,
                 mbOK);
      return;
    }
  }
  // Text and key are emptied before the chooser opens, so cancelling leaves the row without a
  // filter instead of restoring the old one.
  edit->clear();
  std::string* key = nullptr;
  // The five tags listed are the read-only rows of kRows. A null key marks a row whose edit holds
  // the code itself.
  switch (tag) {
    case 1: key = &KeyAutorizado; break;
    case 2: key = &KeyDeposito; break;
    case 5: key = &KeyUsuario; break;
    case 9: key = &KeyTarjetas; break;
    case 10: key = &KeyCentro; break;
    default: break;
  }
  if (key != nullptr) key->clear();
  const TLookupChoice choice = chooser_(spec->Kind, customer);
  if (!choice.Chosen()) return;
  if (key == nullptr) {
    edit->setText(Q(choice.Code));
  } else {
    *key = choice.Code;
    // The cost centre shows both parts: code "12" with description "Norte" appears as "12-Norte",
    // while KeyCentro keeps "12". The other keyed rows show the description alone.
    edit->setText(Q(tag == 10 ? choice.Code + "-" + choice.Description : choice.Description));
  }
  // A new customer also drops the authorised person (textChanged does it).
}

bool TKelvoFiltroVentasForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
    for (const TRowSpec& spec : kRows) {
      QLineEdit* edit = Edit(spec.Row);
      // Editable rows are passed over, so their Backspace reaches the base class and deletes one
      // character as usual.
      if (edit != watched || !edit->isReadOnly()) continue;
      edit->clear();
      // The key has to go with the text, or a row that looks empty would still carry its code.
      if (edit == EditAutorizado) KeyAutorizado.clear();
      if (edit == EditDeposito) KeyDeposito.clear();
      if (edit == EditUsuario) KeyUsuario.clear();
      if (edit == EditTarjetas) KeyTarjetas.clear();
      if (edit == Edit_CentroDeCosto) KeyCentro.clear();
      return true;
    }
  }
  return TEForm::FormEventFilter(watched, event);
}
