/*
 * Builds and runs the window that picks the document kinds, statuses and narrowing values of a
 * movement report. The form keeps its own copy of the filter model. Kind ticks, user and cost
 * centre reach that copy as they change, while statuses, texts and the remaining switches are
 * copied in by ReadOut. The model is laid out once, at the first showing or the first ReadOut, and
 * row visibility is worked out again at each showing. MakeOperationsFilter fills the model from
 * the settings and the classification table before the form is built, because the form takes the
 * model by value.
 */
#include "reports/filtro_operaciones_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/live_menu.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"
#include "reports/plain_caption.h"

namespace {

// Gives an empty string when the live menu has no such item, so callers test for empty and fall
// back to their own wording.
std::string LiveCaption(const char* item) {
  const std::optional<TLiveMenuItem> live = LiveMenuItem(item);
  return live ? PlainCaption(live->Caption) : std::string();
}

}  // namespace

// Creates the widgets and connects them, but leaves the kind boxes out of their grids: which of
// them are shown is known after the model's Layout, so Sync places them. Captions that the company
// can rename are set at the end, over the default texts.
TKelvoFiltroOperacionesForm::TKelvoFiltroOperacionesForm(TOperationKindFilterModel model, TChooser chooser,
                                                         std::vector<std::pair<std::string, std::string>> classifications,
                                                         QWidget* parent)
    : TEForm(parent), model_(std::move(model)), chooser_(std::move(chooser)), classifications_(std::move(classifications)) {
  setObjectName(QStringLiteral("KelvoFiltroOperacionesForm"));
  setWindowTitle(QStringLiteral("Filtro de Operaciones"));
  auto* layout = new QVBoxLayout(this);
  auto* groups = new QHBoxLayout;
  groups->setSpacing(5);
  const char* group_names[] = {"Inventario", "Compras", "Ventas"};
  std::array<QGridLayout*, 3> grids{};
  for (int g = 0; g < 3; ++g) {
    Groups[static_cast<std::size_t>(g)] = new QGroupBox(QString::fromUtf8(group_names[g]), this);
    // Tags run from 1 to 3 to match both TOperationGroup and the Group numbers of the box design,
    // while the arrays start at 0. The pop-up menu reads the tag back to tell MarkGroup which
    // group to change.
    Groups[static_cast<std::size_t>(g)]->setProperty("Tag", g + 1);
    Groups[static_cast<std::size_t>(g)]->setContextMenuPolicy(Qt::DefaultContextMenu);
    Groups[static_cast<std::size_t>(g)]->installEventFilter(this);
    grids[static_cast<std::size_t>(g)] = new QGridLayout(Groups[static_cast<std::size_t>(g)]);
    groups->addWidget(Groups[static_cast<std::size_t>(g)]);
  }
  layout->addLayout(groups);
  // The design list, the model's Boxes and Kinds share one index, so their order must stay the
  // same. A box whose design Group is 3 goes into Groups[2], the sales group.
  const auto& design = OperationKindBoxes();
  for (std::size_t i = 0; i < Kinds.size(); ++i) {
    const std::size_t g = static_cast<std::size_t>(design[i].Group - 1);
    Kinds[i] = new QCheckBox(Q(model_.Boxes[i].Caption), Groups[g]);
    Kinds[i]->setObjectName(QString::fromUtf8(design[i].Name));
    // Keeps the model in step with the box, which is why ReadOut does not read the kind boxes. The
    // first box also switches CheckDestino, which is created further down, so no kind box may be
    // toggled until the constructor has made it.
    connect(Kinds[i], &QCheckBox::toggled, this, [this, i](bool on) {
      model_.Boxes[i].Ticked = on;
      if (i == 0) CheckDestino->setEnabled(on);
    });
  }
  GroupStatus = new QGroupBox(QStringLiteral("Status Transacción"), this);
  auto* status = new QHBoxLayout(GroupStatus);
  const char* status_names[] = {"Pendientes", "Tránsito", "Procesadas", "Anuladas"};
  const char* status_objects[] = {"CheckPendientes", "CheckTransito", "CheckProcesadas", "CheckAnuladas"};
  for (std::size_t i = 0; i < Status.size(); ++i) {
    Status[i] = new QCheckBox(QString::fromUtf8(status_names[i]), GroupStatus);
    Status[i]->setObjectName(QString::fromUtf8(status_objects[i]));
    Status[i]->setChecked(model_.Status[i]);
    status->addWidget(Status[i]);
  }
  layout->addWidget(GroupStatus);

  auto* rows = new QGridLayout;
  L_Clientes = new QLabel(QStringLiteral("Clientes :"), this);
  Edit_Clientes = new QLineEdit(this);
  Edit_Clientes->setObjectName(QStringLiteral("Edit_Clientes"));
  Edit_Clientes->setMaxLength(60);
  auto* clientes = new QPushButton(QStringLiteral("..."), this);
  // The numbers passed to LookupClick select its branch: 2 for customers, 5 for users, 10 for cost
  // centres.
  connect(clientes, &QPushButton::clicked, this, [this] { LookupClick(2); });
  Edit_Documento = new QLineEdit(this);
  Edit_Documento->setObjectName(QStringLiteral("Edit_Documento"));
  Edit_Documento->setMaxLength(10);
  rows->addWidget(L_Clientes, 0, 0);
  rows->addWidget(Edit_Clientes, 0, 1);
  rows->addWidget(clientes, 0, 2);
  rows->addWidget(new QLabel(QStringLiteral("Documento :"), this), 0, 3);
  rows->addWidget(Edit_Documento, 0, 4);
  L_Clasificacion = new QLabel(QStringLiteral("Clasificación :"), this);
  ComboOperacion = new QComboBox(this);
  ComboOperacion->setObjectName(QStringLiteral("ComboOperacion"));
  ComboOperacion->setToolTip(QStringLiteral("Seleccione clasificación de Operación"));
  // The name is what the user sees and the code travels as item data; ReadOut takes both from the
  // current entry.
  for (const auto& [code, name] : classifications_) ComboOperacion->addItem(Q(name), Q(code));
  Edit_Origen = new QLineEdit(this);
  Edit_Origen->setObjectName(QStringLiteral("Edit_Origen"));
  Edit_Origen->setMaxLength(10);
  rows->addWidget(L_Clasificacion, 1, 0);
  rows->addWidget(ComboOperacion, 1, 1);
  rows->addWidget(new QLabel(QStringLiteral("Documento Origen :"), this), 1, 3);
  rows->addWidget(Edit_Origen, 1, 4);
  EditUsuario = new QLineEdit(this);
  EditUsuario->setObjectName(QStringLiteral("EditUsuario"));
  // Read-only because the text has to match a user picked through the lookup. The event filter is
  // what lets Backspace empty it, since a read-only edit ignores that key.
  EditUsuario->setReadOnly(true);
  EditUsuario->installEventFilter(this);
  DetalleUsuario006 = new QPushButton(QStringLiteral("..."), this);
  connect(DetalleUsuario006, &QPushButton::clicked, this, [this] { LookupClick(5); });
  rows->addWidget(new QLabel(QStringLiteral("Usuario :"), this), 2, 0);
  rows->addWidget(EditUsuario, 2, 1);
  rows->addWidget(DetalleUsuario006, 2, 2);
  Edit_CentroDeCosto = new QLineEdit(this);
  Edit_CentroDeCosto->setObjectName(QStringLiteral("Edit_CentroDeCosto"));
  Edit_CentroDeCosto->setReadOnly(true);
  Edit_CentroDeCosto->installEventFilter(this);
  DetalleCentro006 = new QPushButton(QStringLiteral("..."), this);
  connect(DetalleCentro006, &QPushButton::clicked, this, [this] { LookupClick(10); });
  auto* centro_label = new QLabel(QStringLiteral("Centro de Costo :"), this);
  // The label has no member of its own; ApplyRows finds it by this object name, so the two strings
  // must stay equal.
  centro_label->setObjectName(QStringLiteral("L_CentroDeCosto"));
  rows->addWidget(centro_label, 3, 0);
  rows->addWidget(Edit_CentroDeCosto, 3, 1);
  rows->addWidget(DetalleCentro006, 3, 2);
  CheckClasificacion = new QCheckBox(QStringLiteral("Activar Clasificación"), this);
  CheckClasificacion->setObjectName(QStringLiteral("CheckClasificacion"));
  rows->addWidget(CheckClasificacion, 3, 3, 1, 2);
  layout->addLayout(rows);
  CheckImpuestos = new QCheckBox(QStringLiteral("Expresar las operaciones de venta con el impuesto incluido"), this);
  CheckImpuestos->setObjectName(QStringLiteral("CheckImpuestos"));
  layout->addWidget(CheckImpuestos);
  const std::string warehouses = LiveCaption("Menu_Depositos");
  const std::string transfers = LiveCaption("TransferenciasOption");
  CheckDestino = new QCheckBox(Q("Activar el " + (warehouses.empty() ? std::string("Depositos") : warehouses) +
                                 " destino para las operaciones de " +
                                 (transfers.empty() ? std::string("Transferencias") : transfers)),
                               this);
  CheckDestino->setObjectName(QStringLiteral("CheckDestino"));
  layout->addWidget(CheckDestino);
  CheckMonedas = new QCheckBox(QStringLiteral("Expresar todas las transacciones en  moneda local"), this);
  CheckMonedas->setObjectName(QStringLiteral("CheckMonedas"));
  CheckMonedas->setChecked(true);
  layout->addWidget(CheckMonedas);
  B_Aceptar001 = new QPushButton(QStringLiteral("&Aceptar"), this);
  B_Aceptar001->setObjectName(QStringLiteral("B_Aceptar001"));
  layout->addWidget(B_Aceptar001, 0, Qt::AlignRight);
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { done(mrOk); });

  // The company's name for classifications.
  std::string name = Settings().NameClasificacion;
  while (!name.empty() && (name.back() == ' ' || name.back() == ':')) name.pop_back();
  if (!name.empty()) {
    L_Clasificacion->setText(Q(name + " :"));
    CheckClasificacion->setText(Q("Activar " + name));
  }
  const std::string customers = LiveCaption("Menu_Clientes");
  if (!customers.empty()) L_Clientes->setText(Q(customers + " :"));
  // Taken after the menu caption has been applied, so the model gets the text really shown, with
  // its " :" ending.
  model_.ClienteCaption = L_Clientes->text().toStdString();
}

TKelvoFiltroOperacionesForm::~TKelvoFiltroOperacionesForm() = default;

// Copies captions, visibility and ticks from the model to the kind boxes and places the shown
// ones. It must follow the model's Layout. setChecked may fire the toggled handler, which just
// writes the same value back to the model.
void TKelvoFiltroOperacionesForm::Sync() {
  const auto& design = OperationKindBoxes();
  // Counts the boxes placed so far in each group, so a hidden box takes no number and leaves no
  // gap in the grid.
  std::array<int, 3> placed{};
  for (std::size_t i = 0; i < Kinds.size(); ++i) {
    const std::size_t g = static_cast<std::size_t>(design[i].Group - 1);
    Kinds[i]->setText(Q(model_.Boxes[i].Caption));
    Kinds[i]->setVisible(model_.Boxes[i].Shown);
    Kinds[i]->setChecked(model_.Boxes[i].Ticked);
    if (!model_.Boxes[i].Shown) continue;
    auto* grid = static_cast<QGridLayout*>(Groups[g]->layout());
    // The sales group continues in a second column after four boxes.
    const int n = placed[g]++;
    // Fills downwards, four to a column: the sixth shown box has n = 5 and lands in row 1, column
    // 1.
    if (g == 2) grid->addWidget(Kinds[i], n % 4, n / 4);
    else grid->addWidget(Kinds[i], n, 0);
  }
  for (int g = 0; g < 3; ++g) {
    const auto group = static_cast<TOperationGroup>(g + 1);
    Groups[static_cast<std::size_t>(g)]->setVisible(model_.GroupShown(group));
    Groups[static_cast<std::size_t>(g)]->setTitle(Q(model_.GroupCaption(group)));
  }
}

// Asks the model again for the visibility of the optional rows, so flags changed through Model()
// between two showings take effect. It changes no entered value.
void TKelvoFiltroOperacionesForm::ApplyRows() {
  L_Clasificacion->setVisible(model_.ClasificacionShown());
  ComboOperacion->setVisible(model_.ClasificacionShown());
  CheckClasificacion->setVisible(model_.ClasificacionShown());
  EditUsuario->setVisible(model_.UsuarioShown());
  DetalleUsuario006->setVisible(model_.UsuarioShown());
  const bool centro = model_.CentroShown();
  Edit_CentroDeCosto->setVisible(centro);
  DetalleCentro006->setVisible(centro);
  if (QWidget* label = findChild<QWidget*>(QStringLiteral("L_CentroDeCosto"))) label->setVisible(centro);
  CheckImpuestos->setVisible(model_.ImpuestosShown());
  CheckDestino->setVisible(model_.DestinoShown());
  CheckDestino->setEnabled(model_.DestinoEnabled());
  CheckMonedas->setVisible(model_.MonedasShown());
}

void TKelvoFiltroOperacionesForm::showEvent(QShowEvent* event) {
  // The flag is shared with ReadOut, so whichever comes first does the layout. Later showings skip
  // it and the user's ticks stay as they were left.
  if (!laid_out_) {
    laid_out_ = true;
    model_.Layout();
    Sync();
  }
  TEForm::showEvent(event);
  ApplyRows();
}

// Changes the model first and then the check boxes, matching them by the group number in the
// design list. The tag must be 1, 2 or 3, as set on the group boxes.
void TKelvoFiltroOperacionesForm::MarkGroup(int tag, bool tick) {
  model_.MarkGroup(static_cast<TOperationGroup>(tag), tick);
  const auto& design = OperationKindBoxes();
  for (std::size_t i = 0; i < Kinds.size(); ++i)
    if (design[i].Group == tag) Kinds[i]->setChecked(tick);
}

void TKelvoFiltroOperacionesForm::LookupClick(int tag) {
  // Calling an empty std::function would throw, so without a chooser the lookup buttons do
  // nothing.
  if (!chooser_) return;
  if (tag == 2) {
    const TLookupChoice chosen = chooser_(TLookupKind::Clientes);
    if (chosen.Chosen()) Edit_Clientes->setText(Q(chosen.Code));
  } else if (tag == 5) {
    // The old user is dropped before the lookup opens, so cancelling it, or choosing an entry
    // without a description, leaves the filter with no user. The customer and cost centre branches
    // keep their earlier value on cancel.
    model_.ClearUsuario();
    EditUsuario->clear();
    const TLookupChoice chosen = chooser_(TLookupKind::Usuarios);
    if (!chosen.Chosen() || chosen.Description.empty()) return;
    model_.ChooseUsuario(chosen.Description, chosen.Code);
    EditUsuario->setText(Q(chosen.Description));
  } else if (tag == 10) {
    const TLookupChoice chosen = chooser_(TLookupKind::CentrosCosto);
    if (!chosen.Chosen()) return;
    // Joins code and description with a dash, so code 01 and description Taller are passed as
    // "01-Taller". The edit then shows the model's Centro.
    model_.ChooseCentro(chosen.Code + "-" + chosen.Description, chosen.Code);
    Edit_CentroDeCosto->setText(Q(model_.Centro));
  }
}

// Handles Backspace on the two read-only edits and the right click on the group boxes. Returning
// true ends the event there; whatever is not handled goes on to TEForm.
bool TKelvoFiltroOperacionesForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
    if (watched == EditUsuario) {
      // Text and model are cleared together; clearing one alone would leave the window showing
      // something other than what the report filters by.
      EditUsuario->clear();
      model_.ClearUsuario();
      return true;
    }
    if (watched == Edit_CentroDeCosto) {
      Edit_CentroDeCosto->clear();
      model_.ClearCentro();
      return true;
    }
  }
  if (event->type() == QEvent::ContextMenu) {
    for (QGroupBox* group : Groups) {
      if (watched != group) continue;
      QMenu menu(this);
      const int tag = group->property("Tag").toInt();
      menu.addAction(QStringLiteral("Marcar Todas"), this, [this, tag] { MarkGroup(tag, true); });
      menu.addAction(QStringLiteral("Desmarcar Todas"), this, [this, tag] { MarkGroup(tag, false); });
      // exec blocks until the menu closes and the chosen action runs within it, so the menu can
      // live on the stack.
      menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    }
  }
  return TEForm::FormEventFilter(watched, event);
}

// Works on a form that was never shown too, by doing the layout first. User, cost centre and kind
// ticks are not copied here because their handlers have already stored them in the model.
TOperationKindReadOut TKelvoFiltroOperacionesForm::ReadOut() {
  if (!laid_out_) {
    laid_out_ = true;
    model_.Layout();
    Sync();
  }
  for (std::size_t i = 0; i < Status.size(); ++i) model_.Status[i] = Status[i]->isChecked();
  model_.Cliente = Edit_Clientes->text().toStdString();
  model_.Documento = Edit_Documento->text().toStdString();
  model_.Origen = Edit_Origen->text().toStdString();
  model_.Clasificacion = ComboOperacion->currentText().toStdString();
  // With no classifications the combo has no current entry, and both text and code come out empty.
  model_.ClasificacionCode = ComboOperacion->currentData().toString().toStdString();
  model_.CheckClasificacion = CheckClasificacion->isChecked();
  model_.CheckDestino = CheckDestino->isChecked();
  model_.CheckMonedas = CheckMonedas->isChecked();
  model_.CheckImpuestos = CheckImpuestos->isChecked();
  return model_.ReadOut();
}

// The settings are read at this moment, so later changes to them do not reach a form already made.
// The caller owns the result, yet a Qt parent also deletes its children, so the form must be
// destroyed before its parent.
std::unique_ptr<TKelvoFiltroOperacionesForm> MakeOperationsFilter(TKelvoDataModules& modules,
                                                                 TKelvoFiltroOperacionesForm::TChooser chooser,
                                                                 QWidget* parent) {
  const TKelvoSettings& s = Settings();
  TOperationKindFilterModel model;
  model.IncludeCentrosDeCosto = true;
  model.HasUser = !s.ActiveUser.empty();
  model.TaxActive = s.Impuesto1 || s.Impuesto2;
  model.ManageMonedas = s.ManageMonedas;
  std::vector<std::pair<std::string, std::string>> classifications;
  try {
    nuxtor::TNUXTORTable table;
    modules.SistemaFiles.Openfiles(table, "Sclasificacion" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                   &modules.SistemaFiles.qzDataBaseI, false);
    // The index is chosen before the table opens and sets the order of the rows read, which is
    // also the order of the combo's entries.
    table.SetIndexName("FCL_KEYNOMBRE");
    table.Open();
    for (table.First(); !table.Eof(); table.Next())
      classifications.emplace_back(table.FieldByName("FCL_CODIGO")->AsString(),
                                   table.FieldByName("FCL_NOMBRE")->AsString());
  } catch (const std::exception&) {
    // No classifications: the row stays hidden.
  }
  // Set after the try block, so a table that cannot be opened gives an empty list and false here,
  // and the form is still made.
  model.HasClasificaciones = !classifications.empty();
  return std::make_unique<TKelvoFiltroOperacionesForm>(model, std::move(chooser), classifications, parent);
}
