/*
 * Edits the option string of the product information window and stores it for all users or for the
 * ticked ones. The constructor builds the controls, showEvent spreads the string in force over
 * them, and PrepareListaConfiguracion puts them back into the same layout: six pairs of price flag
 * and margin digit, then nine flags. Accepting puts that string into the running settings and then
 * saves it. Users and the rows of ListUsuarios are filled together by LeerUsuarios and matched by
 * position, so neither may be sorted or changed alone; itemChanged carries ticks from the list to
 * Users.
 */
#include "masters/config_info_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/data/sistema_files.h"
#include "core/data/table_state_guard.h"
#include "core/menu_tables.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"
#include "core/kelvo_library.h"
#include "core/widgets/kelvo_prop.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

constexpr int kLeft = 16;

QCheckBox* Check(QWidget* parent, const char* name, const QString& caption) {
  auto* check = new QCheckBox(caption, parent);
  check->setObjectName(QString::fromLatin1(name));
  return check;
}

}  // namespace

TKelvoConfigInfoForm::TKelvoConfigInfoForm(TSistemaFiles& sistema, QWidget* parent)
    : TEForm(parent), sistema_(sistema) {
  setObjectName(QStringLiteral("KelvoConfigInfoForm"));
  setWindowTitle(QStringLiteral("Configuración de Ventana"));
  auto* layout = new QVBoxLayout(this);
  Pages = new QTabWidget(this);
  layout->addWidget(Pages, 1);

  auto* precios = new QWidget;
  precios->setMinimumSize(420, 260);
  Pages->addTab(precios, QStringLiteral("Precios"));
  const TKelvoSettings& s = Settings();
  for (int level = 1; level <= 6; ++level) {
    const std::size_t i = static_cast<std::size_t>(level - 1);
    CheckPrecio[i] = Check(precios, ("CheckPrecio" + std::to_string(level)).c_str(), QString());
    SetComponentTag(CheckPrecio[i], level);
    ComboUtilidad[i] = new QComboBox(precios);
    ComboUtilidad[i]->setObjectName(QStringLiteral("ComboUtilidad%1").arg(level));
    ComboUtilidad[i]->addItems({QStringLiteral("<No Mostrar Utilidad>"), QStringLiteral("En base a costo promedio"),
                                QStringLiteral("En base a costo actual")});
    ComboUtilidad[i]->setCurrentIndex(0);
    // Levels without a name get no row; the others are packed from the top.
    const std::string name = TrimI(s.PreciosInv[i], false, ' ');
    // An unnamed level still gets both controls, so the loops in showEvent and
    // PrepareListaConfiguracion can use all six without a null test. The explicit hide is also
    // what PrepareListaConfiguracion looks at.
    if (name.empty()) {
      CheckPrecio[i]->hide();
      ComboUtilidad[i]->hide();
      continue;
    }
    CheckPrecio[i]->setText(QString::fromStdString(SinPuntos(s.PreciosInv[i])));
    CheckPrecio[i]->setChecked(true);
    // FTop carries the next free position: the first row goes to 24 and, with a height of 20, the
    // next to 24 + 20 + 5 = 49. A skipped level leaves FTop alone and so leaves no gap.
    CheckPrecio[i]->setGeometry(kLeft, FTop, 180, CheckPrecio[i]->sizeHint().height());
    ComboUtilidad[i]->setGeometry(kLeft + 190, FTop - 1, 200, ComboUtilidad[i]->sizeHint().height());
    FTop += CheckPrecio[i]->height() + 5;
    ++IndP;
    connect(CheckPrecio[i], &QCheckBox::toggled, this, [this, i](bool on) {
      // A price that is not shown can have no margin, so unticking disables the combo and puts it
      // back to its first item.
      ComboUtilidad[i]->setEnabled(on);
      if (!on) ComboUtilidad[i]->setCurrentIndex(0);
    });
  }
  auto* precios_bottom = new QWidget(precios);
  auto* costs = new QVBoxLayout(precios_bottom);
  CheckCostoAnterior = Check(precios_bottom, "CheckCostoAnterior", QStringLiteral("Activar Costo Anterior"));
  CheckCostoActual = Check(precios_bottom, "CheckCostoActual", QStringLiteral("Costo Actual"));
  CheckCostoPromedio = Check(precios_bottom, "CheckCostoPromedio", QStringLiteral("Costo Promedio"));
  for (QCheckBox* check : {CheckCostoAnterior, CheckCostoActual, CheckCostoPromedio}) costs->addWidget(check);
  // Placed after the loop because only then does FTop stand below the last price row; the size
  // hint needs the three checks already in the layout.
  precios_bottom->setGeometry(kLeft, FTop + 8, 400, precios_bottom->sizeHint().height());

  auto* avanzado = new QWidget;
  auto* advanced = new QVBoxLayout(avanzado);
  Pages->addTab(avanzado, QStringLiteral("Avanzado"));
  CheckImpuesto = Check(avanzado, "CheckImpuesto", QStringLiteral("Activar precios con Impuesto"));
  CheckExistencias = Check(avanzado, "CheckExistencias", QStringLiteral("Mostrar la existencia del producto"));
  CheckApartados = Check(avanzado, "CheckApartados",
                         QString::fromStdString("Rebajar " + MenuCaption("Menu_Apartados") +
                                                " en tránsito del disponible."));
  CheckPedidos = Check(avanzado, "CheckPedidos",
                       QString::fromStdString("Rebajar " + MenuCaption("Menu_Pedidos") + " en tránsito del disponible."));
  CheckMoneda = Check(avanzado, "CheckMoneda", QStringLiteral("Expresarlo siempre en moneda local"));
  CheckUsuarios = Check(avanzado, "CheckUsuarios", QStringLiteral("Aplicar para todos los usuarios"));
  for (QCheckBox* check : {CheckImpuesto, CheckExistencias, CheckApartados, CheckPedidos, CheckMoneda, CheckUsuarios})
    advanced->addWidget(check);
  B_Usuarios = new QPushButton(QStringLiteral("Asignar Usuarios"), avanzado);
  B_Usuarios->setObjectName(QStringLiteral("B_Usuarios028"));
  B_Usuarios->setAutoDefault(false);
  advanced->addWidget(B_Usuarios);
  advanced->addStretch(1);

  auto* usuarios = new QWidget;
  auto* users = new QVBoxLayout(usuarios);
  ListUsuarios = new QListWidget(usuarios);
  ListUsuarios->setObjectName(QStringLiteral("ListUsuarios"));
  ListUsuarios->setContextMenuPolicy(Qt::CustomContextMenu);
  users->addWidget(ListUsuarios);
  Pages->addTab(usuarios, QString());
  Pages->setTabVisible(2, false);
  PopupUsuarios = new QMenu(this);
  connect(PopupUsuarios->addAction(QStringLiteral("Marcar todos")), &QAction::triggered, this,
          [this] { MarcarTodos(true); });
  connect(PopupUsuarios->addAction(QStringLiteral("Desmarcar Todos")), &QAction::triggered, this,
          [this] { MarcarTodos(false); });
  MarcarGrupo = PopupUsuarios->addMenu(QStringLiteral("Marcar Grupo"));
  MarcarGrupo->setEnabled(false);
  connect(ListUsuarios, &QListWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupUsuarios->popup(ListUsuarios->viewport()->mapToGlobal(at)); });
  // Ticks set by code arrive here too, which MarcarTodos relies on.
  connect(ListUsuarios, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    const int row = ListUsuarios->row(item);
    if (row >= 0 && row < static_cast<int>(Users.size()))
      Users[static_cast<std::size_t>(row)].Checked = item->checkState() == Qt::Checked;
  });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  B_Aceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
  B_Aceptar->setObjectName(QStringLiteral("B_Aceptar001"));
  B_Cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
  B_Cancelar->setObjectName(QStringLiteral("B_Cancelar002"));
  for (QPushButton* button : {B_Aceptar, B_Cancelar}) {
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  // Wraps a click handler so that an exception ends in the application's handler instead of
  // leaving the slot and passing through Qt's event loop. The inner lambda copies step, because
  // the connection outlives this call.
  auto guarded = [this](auto step) {
    return [this, step] {
      try {
        step();
      } catch (...) {
        HandleApplicationException(std::current_exception());
      }
    };
  };
  connect(B_Aceptar, &QPushButton::clicked, this, guarded([this] { B_Aceptar001Click(); }));
  connect(B_Cancelar, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(B_Usuarios, &QPushButton::clicked, this, guarded([this] { B_Usuarios028Click(); }));
  connect(CheckUsuarios, &QCheckBox::toggled, this, [this] { SyncChecks(); });
  SyncChecks();
}

TKelvoConfigInfoForm::~TKelvoConfigInfoForm() = default;

void TKelvoConfigInfoForm::SyncChecks() { B_Usuarios->setEnabled(!CheckUsuarios->isChecked()); }

// Loads the options in force at each show. With none stored the controls keep their state, which
// after construction means named prices ticked, no margins and the other options off.
void TKelvoConfigInfoForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  const std::string stored = TrimI(Settings().ActiveInfoString, false, ' ');
  if (stored.empty()) return;
  const std::string options = NormalizeInfoOptions(stored);
  // Positions count from 1, so 13 reads options[12]. There is no range test here: the normalized
  // string must have at least 21 characters.
  auto at = [&options](int position) { return options[static_cast<std::size_t>(position - 1)]; };
  for (int level = 1; level <= 6; ++level) {
    const std::size_t i = static_cast<std::size_t>(level - 1);
    CheckPrecio[i]->setChecked(at(GetIndex(0, level)) == '1');
    // Set directly because toggled stays silent when the tick does not change, and unnamed levels
    // have no handler. The index comes after the tick, as unticking resets the combo; the digit
    // '2' gives index 2.
    ComboUtilidad[i]->setEnabled(CheckPrecio[i]->isChecked());
    ComboUtilidad[i]->setCurrentIndex(at(GetIndex(1, level)) - '0');
  }
  // Positions 13 to 21 in this order; PrepareListaConfiguracion must append the same checks in the
  // same order.
  const std::array<QCheckBox*, 9> options_13_21 = {CheckImpuesto,      CheckExistencias, CheckApartados,
                                                   CheckPedidos,       CheckMoneda,      CheckCostoAnterior,
                                                   CheckCostoActual,   CheckCostoPromedio, CheckUsuarios};
  for (std::size_t k = 0; k < options_13_21.size(); ++k) options_13_21[k]->setChecked(at(13 + static_cast<int>(k)) == '1');
  SyncChecks();
}

// Gives 12 characters for the prices and 9 for the flags, 21 in all. A shown price with the margin
// on current cost gives "12", one not shown "00". The test uses isHidden, which reports an
// explicit hide, because isVisible would also be false for a named price while another page is in
// front.
std::string TKelvoConfigInfoForm::PrepareListaConfiguracion() const {
  std::string options;
  for (std::size_t i = 0; i < 6; ++i) {
    // A hidden level (no name) is not shown and has no margin.
    const bool shown = !CheckPrecio[i]->isHidden() && CheckPrecio[i]->isChecked();
    options += shown ? '1' : '0';
    // A combo without a choice reports -1, which would give the character before '0'; it counts as
    // no margin.
    const int margin = shown ? std::max(0, ComboUtilidad[i]->currentIndex()) : 0;
    options += static_cast<char>('0' + margin);
  }
  for (const QCheckBox* check : {CheckImpuesto, CheckExistencias, CheckApartados, CheckPedidos, CheckMoneda,
                                 CheckCostoAnterior, CheckCostoActual, CheckCostoPromedio, CheckUsuarios})
    options += check->isChecked() ? '1' : '0';
  return options;
}

void TKelvoConfigInfoForm::B_Usuarios028Click() {
  Pages->setCurrentIndex(2);
  if (!LoadUsuarios) LeerUsuarios();
}

void TKelvoConfigInfoForm::LeerUsuarios() {
  LoadUsuarios = true;
  sistema_.SistemaOpenFiles();
  nuxtor::TNUXTORTable& table = sistema_.F_USUARIOS;
  // The table belongs to the data module and the loop changes its index and current record, so the
  // guard has to be in place before those steps.
  TTableStateGuard guard(table);
  table.SetIndexName("");
  table.Refresh();
  Users.clear();
  const std::string& active = Settings().ActiveUser;
  for (table.First(); !table.Eof(); table.Next()) {
    TInfoUser user;
    user.Code = table.FieldByName("Code")->AsInteger();
    user.Text = table.FieldByName("Nombre")->AsString() + "-" + table.FieldByName("Descripcion")->AsString();
    user.Group = QString::fromStdString(table.FieldByName("Grupo")->AsString()).toUpper().toStdString();
    user.Checked = std::to_string(user.Code) == active;
    Users.push_back(std::move(user));
  }
  // Without the blocker setFlags would emit itemChanged while the new row is still unticked, and
  // the handler would clear Checked in Users before setCheckState reads it through the reference.
  const QSignalBlocker blocker(ListUsuarios);
  ListUsuarios->clear();
  for (const TInfoUser& user : Users) {
    auto* item = new QListWidgetItem(QString::fromStdString(user.Text), ListUsuarios);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(user.Checked ? Qt::Checked : Qt::Unchecked);
  }
  MarcarGrupo->clear();
  const std::vector<std::string> groups = InfoUserGroups(Users);
  for (const std::string& group : groups) {
    QAction* action = MarcarGrupo->addAction(QString::fromStdString(group));
    action->setToolTip(QString::fromStdString(group));
    connect(action, &QAction::triggered, this, [this, group] { ExecuteMarcaGrupo(group); });
  }
  MarcarGrupo->setEnabled(!groups.empty());
  ListUsuarios->setEnabled(ListUsuarios->count() > 0);
  if (ListUsuarios->count() > 0) ListUsuarios->setCurrentRow(0);
}

// Marks the group in Users, then copies the ticks to the rows. The copy ticks and does not untick,
// so rows ticked before stay ticked.
void TKelvoConfigInfoForm::ExecuteMarcaGrupo(const std::string& group) {
  MarkInfoGroup(Users, group);
  for (int row = 0; row < ListUsuarios->count(); ++row)
    if (Users[static_cast<std::size_t>(row)].Checked) ListUsuarios->item(row)->setCheckState(Qt::Checked);
}

// Touches the rows only; Users follows through itemChanged, so the list's signals must not be
// blocked here.
void TKelvoConfigInfoForm::MarcarTodos(bool checked) {
  for (int row = 0; row < ListUsuarios->count(); ++row)
    ListUsuarios->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// On the user list page Accept just goes back to the prices; the ticks are already in Users, and a
// further Accept saves.
void TKelvoConfigInfoForm::B_Aceptar001Click() {
  if (Pages->currentIndex() == 2) {
    Pages->setCurrentIndex(0);
    return;
  }
  GuardarConfiguracion();
}

// Saves for all users, or one by one for the ticked ones, stopping at the first failure message.
// If the user list was never read, Users is empty and the options go into the running settings
// alone.
void TKelvoConfigInfoForm::GuardarConfiguracion() {
  const std::string options = PrepareListaConfiguracion();
  // The running program uses the options at once.
  Settings().ActiveInfoString = options;
  std::string failure;
  if (CheckUsuarios->isChecked()) {
    failure = SaveInfoOptionsForAll(options);
  } else {
    for (const TInfoUser& user : Users) {
      if (!user.Checked) continue;
      failure = SaveInfoOptionsForUser(user.Code, options);
      if (!failure.empty()) break;
    }
  }
  // The exception goes to the guarded click handler, and as done is not reached the window stays
  // open with the entries.
  if (!failure.empty()) throw std::runtime_error("La configuración no pudo guardarse: " + failure);
  done(mrOk);
}

void RegisterConfigInfoForm(TSistemaFiles& sistema) {
  TWindowClass window_class;
  window_class.Subsystem = 16;
  window_class.Create = [&sistema](const TWindowRequest& request) -> QDialog* {
    return new TKelvoConfigInfoForm(sistema, request.Owner);
  };
  RegisterWindowClass("TKelvoConfigInfoForm", std::move(window_class));
}
