/*
 * Lets the user pick a table, see its dictionary fields, queue new ones and have them saved.
 * Choosing a table fills Nodes through the configurator, and the tree is redrawn from Nodes after
 * a change, so Nodes is the state and the rows only mirror it. The buttons carry a tag that one
 * click handler turns into an action. Whether the list is enabled tells the leave and save steps
 * that a dictionary was loaded.
 */
#include "core/shell/config_files_new_form.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/button_text.h"
#include "core/menu_tables.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// The text asks whether to cancel, so it is the answer "No" that goes on with the save.
constexpr const char* kWarmingAlterar =
    "La estructura del archivo será alterada de manera  \rpermanente. Si tiene alguna duda acerca de la nueva\r"
    "configuración, cancele la operación de inmediato.  \rDesea cancelar la operación ?";
constexpr const char* kSalirSinGuardar = "Salir sin guardar los cambios. Confirme su selección.";
constexpr const char* kSoloNuevos = "Solamente los campos nuevos pueden ser borrados.";

// The menu items whose captions name tables 1 to 11.
constexpr const char* kMenuNames[] = {nullptr,         "Menu_Bancos",      "Menu_Beneficiarios", "Menu_Categorias",
                                      "Menu_Clientes", "Menu_Conceptos",   "Menu_Depositos",     "Menu_Inventario",
                                      "Menu_Proveedores", "Menu_Tarjetas", "Menu_Vendedores",    "Menu_Zonas"};

// The caption the running menu shows for `name`, else the designed one.
QString MenuCaption(const char* name) {
  // The first action with this object name in a top-level window wins. Without one the designed
  // menu items are searched, and the name itself is the last resort.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* action = window->findChild<QAction*>(name)) return action->text();
  }
  for (const TMenuItemDef& item : AdminMenuItems()) {
    if (item.Name != nullptr && qstrcmp(item.Name, name) == 0) return QString::fromUtf8(item.Caption);
  }
  return QString::fromUtf8(name);
}

// The constructor's click connection reads the Tag property to tell B_Incluir009Click which button
// was pressed. With autoDefault off, Enter in an edit does not press a button.
QPushButton* TagButton(QWidget* parent, const char* caption, const char* name, int tag) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setProperty("Tag", tag);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

QString TKelvoConfigFilesNewForm::ChooserText(int number) {
  // Table 0 has a null entry in kMenuNames, so its name comes from the settings. Any other number
  // must lie in 1 to 11, the rest of that array.
  const QString caption = number == 0 ? QString::fromStdString(Settings().NameAutorizados)
                                      : MenuCaption(kMenuNames[number]);
  return WithoutAccelerator(caption).toUpper() + " ";
}

// Builds and wires both pages but opens no table; the chooser stays empty until FormShow fills it.
TKelvoConfigFilesNewForm::TKelvoConfigFilesNewForm(TKelvoDataModules& modules, QWidget* parent)
    : TEForm(parent), configurator_(std::make_unique<TFieldConfigurator>(modules)) {
  setObjectName("KelvoConfigFilesNewForm");
  setWindowTitle("Configuración de Base de Datos");

  TopPanel = new QWidget(this);
  TopPanel->setObjectName("TopPanel");
  LabelEmpresa = new QLabel(TopPanel);
  LabelEmpresa->setObjectName("LabelEmpresa");
  ComboFiles = new QComboBox(TopPanel);
  ComboFiles->setObjectName("ComboFiles");
  auto* top = new QHBoxLayout(TopPanel);
  top->addWidget(LabelEmpresa, 1);
  top->addWidget(new QLabel("Archivo :", TopPanel));
  top->addWidget(ComboFiles, 1);

  Pages = new QStackedWidget(this);
  auto* list_page = new QWidget;
  ListaFields = new QTreeWidget(list_page);
  ListaFields->setObjectName("ListaFields");
  ListaFields->setRootIsDecorated(false);
  ListaFields->setHeaderLabels({"Titulo", "Mensaje", "Tipo"});
  for (auto [column, width] : {std::pair{0, 250}, {1, 310}, {2, 150}}) ListaFields->setColumnWidth(column, width);
  ButtonPanel = new QWidget(list_page);
  ButtonPanel->setObjectName("ButtonPanel");
  B_Incluir = TagButton(ButtonPanel, "&Incluir", "B_Incluir009", 0);
  B_Grabar = TagButton(ButtonPanel, "&Grabar", "B_Grabar", 1);
  B_Borrar = TagButton(ButtonPanel, "&Borrar", "B_Borrar", 2);
  B_Salir = TagButton(ButtonPanel, "&Salir", "B_Salir", 10);
  auto* buttons = new QHBoxLayout(ButtonPanel);
  for (QPushButton* button : {B_Incluir, B_Grabar, B_Borrar}) buttons->addWidget(button);
  buttons->addStretch();
  buttons->addWidget(B_Salir);
  auto* list_layout = new QVBoxLayout(list_page);
  list_layout->addWidget(ListaFields);
  list_layout->addWidget(ButtonPanel);

  auto* entry_page = new QWidget;
  EditTitulo = new QLineEdit(entry_page);
  EditTitulo->setObjectName("EditTitulo");
  EditTitulo->setMaxLength(static_cast<int>(kTituloMaximo));
  EditMensaje = new QLineEdit(entry_page);
  EditMensaje->setObjectName("EditMensaje");
  EditMensaje->setMaxLength(static_cast<int>(kMensajeMaximo));
  ComboTipo = new QComboBox(entry_page);
  ComboTipo->setObjectName("ComboTipo");
  for (const std::string& tipo : TiposOfrecidos()) ComboTipo->addItem(QString::fromStdString(tipo));
  B_Aceptar = TagButton(entry_page, "&Aceptar", "B_Aceptar", 5);
  B_Cancelar = TagButton(entry_page, "&Cancelar", "B_Cancelar", 6);
  auto* entry = new QFormLayout(entry_page);
  entry->addRow("Titulo :", EditTitulo);
  entry->addRow("Mensaje :", EditMensaje);
  entry->addRow("Tipo :", ComboTipo);
  auto* entry_buttons = new QHBoxLayout;
  entry_buttons->addStretch();
  entry_buttons->addWidget(B_Aceptar);
  entry_buttons->addWidget(B_Cancelar);
  entry->addRow(entry_buttons);
  // The order fixes the page numbers used elsewhere: 0 is the list, 1 the entry page.
  Pages->addWidget(list_page);
  Pages->addWidget(entry_page);

  Meter = new QProgressBar(this);
  Meter->setObjectName("Meter");
  Meter->setRange(0, 100);
  Meter->setVisible(false);
  // A negative percent hides the meter; 0 and above shows it at that value.
  configurator_->OnProgress = [this](int percent) {
    Meter->setVisible(percent >= 0);
    if (percent >= 0) Meter->setValue(percent);
  };

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(TopPanel);
  layout->addWidget(Pages);
  layout->addWidget(Meter);
  resize(780, 460);

  // The button is captured by value because the loop variable is gone when the click arrives.
  for (QPushButton* button : {B_Incluir, B_Grabar, B_Borrar, B_Salir, B_Aceptar, B_Cancelar}) {
    connect(button, &QPushButton::clicked, this,
            [this, button] { RunHandler([this, button] { B_Incluir009Click(button->property("Tag").toInt()); }); });
  }
  connect(ComboFiles, &QComboBox::currentIndexChanged, this,
          [this](int number) { RunHandler([this, number] { ComboFilesChange(number); }); });
  ClearLista();
}

TKelvoConfigFilesNewForm::~TKelvoConfigFilesNewForm() = default;

void TKelvoConfigFilesNewForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // Qt sends further show events when a window is hidden and shown again. Running FormShow then
  // would empty the chooser, so it runs for the first one only.
  if (shown_) return;
  shown_ = true;
  RunHandler([this] { FormShow(); });
}

void TKelvoConfigFilesNewForm::FormShow() {
  LabelEmpresa->setText(QString::fromStdString(Settings().Nombre_Empresa));
  Pages->setCurrentIndex(0);
  // The first addItem makes item 0 current, which would open table 0 through ComboFilesChange. The
  // block lasts to the end of the method and so covers the reset to "nothing chosen" too.
  const QSignalBlocker block(ComboFiles);
  ComboFiles->clear();
  for (int number = 0; number < static_cast<int>(ConfigurableTables().size()); ++number)
    ComboFiles->addItem(ChooserText(number));
  ComboFiles->setCurrentIndex(-1);
}

// The tags are the ones given to TagButton in the constructor; an unknown tag does nothing.
void TKelvoConfigFilesNewForm::B_Incluir009Click(int tag) {
  switch (tag) {
    case 0: IncluirField(); break;
    case 1: GrabarConfiguracion(); break;
    case 2: BorrarField(); break;
    case 5: GrabarField(); break;
    // Leaving the entry page drops only what is still typed in it; fields already accepted stay in
    // Nodes.
    case 6: ActiveMainPages(); break;
    case 10:
      if (NotExistenCambios()) done(mrCancel);
      break;
    default: break;
  }
}

// Returns to the state "no table loaded". The disabled list is also read by NotExistenCambios and
// GrabarConfiguracion, so it is more than appearance.
void TKelvoConfigFilesNewForm::ClearLista() {
  Nodes.clear();
  ListaFields->clear();
  ListaFields->setEnabled(false);
  for (QPushButton* button : {B_Incluir, B_Borrar, B_Grabar}) button->setEnabled(false);
}

// Rebuilds the rows in the order of Nodes. BorrarField uses a row's position as the index into
// Nodes, so the list must not be sorted or filtered on its own.
void TKelvoConfigFilesNewForm::FillList() {
  ListaFields->clear();
  for (const TNodoField& node : Nodes) {
    auto* row = new QTreeWidgetItem(ListaFields, {QString::fromStdString(node.TbTitulo),
                                                  QString::fromStdString(node.TbMensaje),
                                                  QString::fromStdString(node.TbTipoStr)});
    // Fields not yet saved stand out in bold; these are the ones BorrarField accepts.
    if (node.NewField) {
      QFont bold = row->font(0);
      bold.setBold(true);
      row->setFont(0, bold);
    }
  }
}

void TKelvoConfigFilesNewForm::ComboFilesChange(int number) {
  // Clearing comes first, so that a failed open leaves an empty, disabled list and not the
  // previous table's fields.
  ClearLista();
  if (number < 0) return;
  configurator_->ConfigOpenFiles(number);
  // Closes the files on every way out: the return for an inactive dictionary, an exception from
  // GetCampos and the normal end. Nodes holds what the list needs after that.
  struct TClose {
    TFieldConfigurator& configurator;
    int number;
    ~TClose() { configurator.ConfigCloseFiles(number); }
  } close{*configurator_, number};
  if (!configurator_->Dictionary(number).Active()) return;
  Nodes = configurator_->GetCampos(number);
  FillList();
  // An empty dictionary is where the first field goes: the list opens to it
  // as to any other.
  ListaFields->setEnabled(true);
  B_Incluir->setEnabled(true);
}

void TKelvoConfigFilesNewForm::ClearEntry() {
  EditTitulo->clear();
  EditMensaje->clear();
  ComboTipo->setCurrentIndex(0);
  EditTitulo->setFocus();
}

void TKelvoConfigFilesNewForm::IncluirField() {
  // The table cannot be switched while fields are being entered, since ComboFilesChange would
  // discard Nodes.
  TopPanel->setEnabled(false);
  ButtonPanel->setVisible(false);
  Pages->setCurrentIndex(1);
  // Called after the page switch, so that the title edit is on the visible page when it takes the
  // focus.
  ClearEntry();
}

void TKelvoConfigFilesNewForm::ActiveMainPages() {
  TopPanel->setEnabled(true);
  ButtonPanel->setVisible(true);
  Pages->setCurrentIndex(0);
}

// Adds the typed field to Nodes and stays on the entry page, ready for the next one. An empty
// title is ignored.
void TKelvoConfigFilesNewForm::GrabarField() {
  const std::string titulo = EditTitulo->text().toStdString();
  if (titulo.empty()) return;
  // On a repeated title "Yes" discards the entry, while any other answer adds the field in spite
  // of the repetition.
  if (FindTitulo(Nodes, titulo) >= 0) {
    const std::string question =
        "Ya existe un campo con este titulo <" + titulo + ">. Desea cancelar la operación ?";
    if (MessageDlg(question, mtConfirmation, mbYes | mbNo) == mrYes) {
      ClearEntry();
      return;
    }
  }
  // The trailing true marks the field as new, which makes it removable and counts as an unsaved
  // change.
  Nodes.push_back({"", titulo, EditMensaje->text().toStdString(), ComboTipo->currentText().toStdString(), true});
  FillList();
  ClearEntry();
  B_Grabar->setEnabled(true);
  B_Borrar->setEnabled(true);
}

// Needed after a removal: when the last new field goes, there is nothing left to save or remove.
void TKelvoConfigFilesNewForm::SetEnabledBotones() {
  const bool pending = HayCamposNuevos(Nodes);
  B_Grabar->setEnabled(pending);
  B_Borrar->setEnabled(pending);
}

void TKelvoConfigFilesNewForm::BorrarField() {
  // Without a current row the index is -1 and nothing happens.
  const int row = ListaFields->indexOfTopLevelItem(ListaFields->currentItem());
  if (row < 0 || row >= static_cast<int>(Nodes.size())) return;
  // A reference into Nodes, valid only until the erase below; the question reads the title before
  // that.
  const TNodoField& node = Nodes[static_cast<std::size_t>(row)];
  if (!node.NewField) {
    MessageDlg(kSoloNuevos, mtInformation, mbOK);
    return;
  }
  if (MessageDlg("Eliminar el campo <" + node.TbTitulo + ">. Confirme su selección ?", mtConfirmation,
                 mbYes | mbNo) != mrYes)
    return;
  Nodes.erase(Nodes.begin() + row);
  FillList();
  SetEnabledBotones();
}

bool TKelvoConfigFilesNewForm::NotExistenCambios() {
  // With no table loaded or no new field nothing can be lost, so the question is skipped.
  if (!ListaFields->isEnabled() || !HayCamposNuevos(Nodes)) return true;
  return MessageDlg(kSalirSinGuardar, mtConfirmation, mbYes | mbNo) == mrYes;
}

void TKelvoConfigFilesNewForm::GrabarConfiguracion() {
  const int number = ComboFiles->currentIndex();
  // The warning comes last in the condition and appears only when there is a chosen table and
  // something to do.
  const bool go_on = number >= 0 && (!ListaFields->isEnabled() || HayCamposNuevos(Nodes)) &&
                     MessageDlg(kWarmingAlterar, mtWarning, mbYes | mbNo) == mrNo;
  // The destructor closes the window on each path, also when the warning is declined or Grabar
  // throws.
  struct TCloseWindow {
    TKelvoConfigFilesNewForm& form;
    ~TCloseWindow() { form.done(mrOk); }
  } close_window{*this};
  if (go_on) configurator_->Grabar(number, Nodes);
}
