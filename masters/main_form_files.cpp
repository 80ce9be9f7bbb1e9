/*
 * Builds and runs a master record window from a layout file, a data table and a field dictionary.
 * AfterCreate drives the set-up: the layout yields the controls in ListComponent and the user keys
 * yield the tool bar, from whose buttons the menus are then copied. Operacion, the dictionary and
 * the table's unique indexes together decide which controls can be edited. A single timer watches
 * the loading first and inactivity later. FormCreate, the source table and NameFormFile must come
 * before AfterCreate, and FormClose releases the tables both on closing and on destruction.
 */
#include "masters/main_form_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <QApplication>
#include <QComboBox>
#include <QCloseEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/path_mapper.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/menu_principal.h"
#include "core/shell/shell_services.h"
#include "core/system_messages.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/kelvo_imager.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "masters/layout_properties.h"
#include "masters/record_mover.h"
#include "masters/record_pictures.h"
#include "core/statistics_record.h"
#include "engine/cursor/table_read_hold.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/tools/time_out_form.h"

namespace {

constexpr int kButtonWidth = 64;
// Room between the widgets of the tool bar row, as the style leaves it.
constexpr int kBarSpacing = 6;

// The list is created on first use and shared by all master windows. The constructor adds a window
// and the destructor removes it, so the list holds no destroyed window.
QList<TKelvoMainFormFiles*>& Registry() {
  static QList<TKelvoMainFormFiles*> windows;
  return windows;
}

QFrame* Divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// The text of an amount as the number edits take it: without thousands
// separators and percent sign.
Currency ConvertMask(const std::string& text) {
  // With ',' as the thousands separator, "1,250.50 %" is reduced to "1250.50" before it is parsed.
  // Text that still cannot be read, an empty string for instance, counts as a default Currency
  // instead of raising an error.
  std::string plain;
  for (char ch : text)
    if (ch != FormatSettings().ThousandSeparator && ch != '%' && ch != ' ') plain += ch;
  Currency value;
  if (!TryStrToCurr(plain, value)) value = Currency();
  return value;
}

}  // namespace

TKelvoMainFormFiles::TKelvoMainFormFiles(TKelvoDataModules& modules, QWidget* parent)
    : TEForm(parent), modules_(modules) {
  setWindowTitle(QStringLiteral("Archivo de ..."));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // This timer has two uses, one after the other: LoadComponents connects it to TimerLoadTimer,
  // and ActiveMessages later connects it to NetTimerTimer. Each disconnects the earlier slot
  // first. The interval set here holds until FormCreate replaces it with the configured delay.
  TimerLoad = new QTimer(this);
  TimerLoad->setObjectName(QStringLiteral("TimerLoad"));
  TimerLoad->setInterval(30000);

  auto* cool_bar = new QWidget(this);
  cool_bar->setObjectName(QStringLiteral("CoolBar1"));
  cool_bar_ = new QHBoxLayout(cool_bar);
  cool_bar_->setContentsMargins(2, 2, 2, 2);
  MenuBar1 = new QMenuBar(cool_bar);
  MenuBar1->setObjectName(QStringLiteral("MenuBar1"));
  // Keeps the menu inside the window on platforms that would otherwise move it to a global menu
  // bar.
  MenuBar1->setNativeMenuBar(false);
  MenuArchivos = MenuBar1->addMenu(QStringLiteral("&Archivo"));
  MenuArchivos->setObjectName(QStringLiteral("MenuArchivos"));
  MenuDetalles = MenuBar1->addMenu(QStringLiteral("&Detalle"));
  MenuDetalles->setObjectName(QStringLiteral("MenuDetalles"));
  // The menu items are copies of the buttons, so their enabled state is brought up to date each
  // time a menu is about to open.
  for (QMenu* menu : {MenuArchivos, MenuDetalles})
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { FollowButtons(menu); });
  // The bar wraps onto more rows when its buttons do not fit: every
  // button stays in sight, "Grabar" too.
  ToolBar1 = new QWidget(cool_bar);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  auto* tools = new TFlowLayout(ToolBar1);
  tools->setContentsMargins(0, 0, 0, 0);
  Url_Users = new QComboBox(cool_bar);
  Url_Users->setObjectName(QStringLiteral("Url_Users"));
  Url_Users->setMinimumWidth(160);
  auto* rows = new QVBoxLayout;
  rows->addWidget(MenuBar1);
  auto* bar_row = new QHBoxLayout;
  bar_row->addWidget(ToolBar1, 1);
  bar_row->addWidget(Url_Users, 0, Qt::AlignTop);
  rows->addLayout(bar_row);
  cool_bar_->addLayout(rows, 1);
  DockCommandButton(cool_bar_);
  layout->addWidget(cool_bar);

  MainPanelProgress = new QWidget(this);
  MainPanelProgress->setObjectName(QStringLiteral("MainPanelProgress"));
  auto* progress = new QHBoxLayout(MainPanelProgress);
  MainLabel1 = new QLabel(QStringLiteral("Incluyendo seriales ..."), MainPanelProgress);
  MainLabel1->setObjectName(QStringLiteral("MainLabel1"));
  MainProgressBar1 = new QProgressBar(MainPanelProgress);
  MainProgressBar1->setObjectName(QStringLiteral("MainProgressBar1"));
  progress->addWidget(MainLabel1);
  progress->addWidget(MainProgressBar1, 1);
  MainPanelProgress->setVisible(false);
  layout->addWidget(MainPanelProgress);

  Client = new QWidget(this);
  Client->setObjectName(QStringLiteral("ClientArea"));
  auto* client = new QVBoxLayout(Client);
  client->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Client, 1);

  fcStatusBar1 = new QStatusBar(this);
  fcStatusBar1->setObjectName(QStringLiteral("fcStatusBar1"));
  fcStatusBar1->setSizeGripEnabled(false);
  for (int i = 0; i < 3; ++i) {
    Panels[static_cast<size_t>(i)] = new QLabel(fcStatusBar1);
    Panels[static_cast<size_t>(i)]->setObjectName(QStringLiteral("Panel%1").arg(i));
    // Only the first panel stretches; the other two get fixed widths in showEvent.
    fcStatusBar1->addWidget(Panels[static_cast<size_t>(i)], i == 0 ? 1 : 0);
  }
  Panels[2]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(fcStatusBar1);
  PanelHint = fcStatusBar1;

  ActiveParent = Client;
  connect(Url_Users, &QComboBox::activated, this, [this] { RunHandler([&] { Url_UsersChange(); }); });
  Registry().append(this);
}

TKelvoMainFormFiles::~TKelvoMainFormFiles() {
  // Leaving the registry comes first, so the time-out handler cannot reach a window that is being
  // taken apart.
  Registry().removeAll(this);
  FormClose();
  // The controls go before the lookup tables and value sides they use.
  delete Client;
  ListComponent.clear();
}

QList<TKelvoMainFormFiles*> TKelvoMainFormFiles::OpenWindows() { return Registry(); }

void TKelvoMainFormFiles::FormCreate() {
  TEForm::FormCreate();
  // The base FormCreate runs on every call, but the set-up below runs once. A second call
  // therefore cannot wipe the component list or the icon positions a derived window has changed.
  if (base_created_) return;
  base_created_ = true;
  LocalListaImage.clear();
  ListComponent.clear();
  SearchSource.clear();
  ActiveTime = Settings()._MASTERTIMEACTIVE;
  AllowImagenesExternas = Settings().AllowImagenesExternas;
  DataEstadistics.assign(TStatisticsRecord::kSize, 0);
  TimerLoad->setInterval(Settings()._MASTERTIMEDELAY);
  TimerLoad->stop();
  // The nine standard actions, tags 0 to 8, use the icon of the same number. Positions from 9 on
  // are left for the derived window to fill.
  for (int i = 0; i <= 8; ++i) IConosPos[static_cast<size_t>(i)] = i;
}

void TKelvoMainFormFiles::OpenSource(const std::string& name) {
  const TKelvoSettings& s = Settings();
  // The window opens a table object of its own, so moving its cursor or changing its index does
  // not disturb the data module's table of the same name.
  F_Source = std::make_unique<nuxtor::TNUXTORTable>();
  modules_.SistemaFiles.Openfiles(*F_Source, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                  &modules_.SistemaFiles.qzDataBaseI, true);
}

std::string TKelvoMainFormFiles::LayoutFileName(const std::string& screen_number) {
  const TKelvoSettings& s = Settings();
  const std::string folder = s.DATABASEPATH + s.SYSTEMPATH;
  // A layout made for the active user wins over the common one. For screen "04" and user "ANA" the
  // name tried first is "SCUSER04ANA" plus the system extension; if that file does not exist,
  // "FMASTER04" plus the extension is returned without checking that it exists. LoadComponents
  // makes that check.
  const std::string user = folder + "SCUSER" + screen_number + s.ActiveUser + s.EXTSYSTEM;
  if (FileExists(user)) return user;
  return folder + "FMASTER" + screen_number + s.EXTSYSTEM;
}

// --- The overridable operations ---

bool TKelvoMainFormFiles::OkAllowDelete(uint8_t) { return true; }
bool TKelvoMainFormFiles::OkIncluir() { return true; }
std::string TKelvoMainFormFiles::AssignMonedaLocal() { return Settings().MonedaLocal; }

bool TKelvoMainFormFiles::ActivandoRealPath(nuxtor::TNUXTORTable& table) {
  // The data module's one way of addressing a table of the data folder:
  // the main database's session and name when the folder is the company's,
  // the folder itself otherwise, the server's names on a server.
  const TKelvoSettings& s = Settings();
  // The table must already carry its name. The last argument is false here, unlike in OpenSource,
  // and NewTable sets the index and calls Open itself afterwards.
  modules_.SistemaFiles.Openfiles(table, table.TableName(), s.DATABASEPATH + s.DATAPATH,
                                  &modules_.SistemaFiles.qzDataBaseI, false);
  return true;
}

bool TKelvoMainFormFiles::ChequeoEspecial(TNewControl&) { return true; }
bool TKelvoMainFormFiles::EnabledAutoCode(TNewControl&) { return true; }
std::string TKelvoMainFormFiles::GetTitleEstadisticas(uint8_t) { return "Estadisticas"; }
std::string TKelvoMainFormFiles::AssignNameAutorizado(int, const std::string& text) { return text; }
bool TKelvoMainFormFiles::TieneAutoCode() { return false; }
std::string TKelvoMainFormFiles::ReviewMatrices(const std::string& item, const std::string&) { return item; }

bool TKelvoMainFormFiles::LocalFindKey(const std::string& code) {
  // Codes are looked up in capitals, so "ab1" finds "AB1". The conversion goes through QString so
  // that accented letters in UTF-8 are raised too. Without a source table the answer is simply
  // false.
  return F_Source && F_Source->FindKey({nuxtor::Variant(QString::fromStdString(code).toUpper().toStdString())});
}

bool TKelvoMainFormFiles::DeleteOtros(uint8_t) { return true; }
bool TKelvoMainFormFiles::MostrarPrecios(uint8_t mode, char, int) { return mode != 0; }
bool TKelvoMainFormFiles::ImprimirEtiquetasRegistro(uint8_t, uint8_t, const std::string&, int) { return true; }
std::string TKelvoMainFormFiles::GetSufixImagen() { return {}; }
std::string TKelvoMainFormFiles::GetActiveCode() { return {}; }
bool TKelvoMainFormFiles::EstadisticasDepartamento() { return true; }
bool TKelvoMainFormFiles::LoadItemsParticulares(QWidget*, const std::string&) { return true; }

void TKelvoMainFormFiles::GetValueCampo(int index, const std::string&, std::string& value, const std::string&) {
  // By default the position in the list is itself the stored value: item 2 is written as "2", and
  // GetRealIndexCampo reads it back as an integer. A window that stores other codes has to
  // override both, or reading and writing no longer match.
  value = std::to_string(index);
}

int TKelvoMainFormFiles::GetRealIndexCampo(QWidget*, const std::string& field) {
  return F_Source->FieldByName(field)->AsInteger();
}

bool TKelvoMainFormFiles::VerifyRUC() { return true; }
void TKelvoMainFormFiles::MoveInsideData() {}
void TKelvoMainFormFiles::LoadTools() {}
void TKelvoMainFormFiles::ActivarPasarRif() {}
void TKelvoMainFormFiles::MoveDataParticular() {}

void TKelvoMainFormFiles::ActiveLookUpCombo(TNewControl&) {}
void TKelvoMainFormFiles::DeleteFixPart() {}
void TKelvoMainFormFiles::AssignIncludeCode() {}
void TKelvoMainFormFiles::GetDataEstadisticas(const std::string&) {}

void TKelvoMainFormFiles::LoadBotonesSource(bool clear, bool inherited, int32_t window_tag) {
  // Only the inherited buttons are handled at this level; with inherited false the call does
  // nothing.
  if (inherited) TEForm::LoadBotonesSource(clear, inherited, window_tag);
}

// --- Building the screen ---

void TKelvoMainFormFiles::AfterCreate() {
  // Nothing may escape into the opener's meta-call: a refused layout is a
  // window the opener frees unshown.
  try {
    // The order of these steps matters. Loading fills ListComponent and the tool bar, which the
    // following steps read. The tool bar can be measured only once its buttons exist, and
    // InitOperation must set their states before LoadMenuLocal copies them into the menus.
    LoadComponents();
    AllowPercentCompanions();
    // A missing mandatory field only sets the flag; the remaining steps still run, and the opener
    // has to look at NoShowForm before showing the window.
    NoShowForm = NotFieldRequired();
    AssignTabOrder();
    FitWrappedToolBar();
    InitOperation();
    LoadMenuLocal();
    // One zeroed byte for each byte of a fixed-data record, allocated only when the window has
    // such a table.
    if (HasFixed && F_SourceFix != nullptr) RecordFixCopy.assign(static_cast<size_t>(F_SourceFix->RecordSize()), 0);
  } catch (...) {
    NoShowForm = true;
    HandleApplicationException(std::current_exception());
  }
}

void TKelvoMainFormFiles::FitWrappedToolBar() {
  // The screen was designed under one row of buttons: the window grows by
  // the rows the bar wraps onto, so the screen keeps its whole height. The
  // window is not laid out yet: the bar's width is what its row leaves.
  const QMargins margins = cool_bar_->contentsMargins();
  // For a window 1000 wide with side margins of 2, a user box 160 wide and three gaps of 6, the
  // buttons are left 1000 - 4 - 160 - 18 = 818 pixels, less the command button when there is one.
  int room = width() - margins.left() - margins.right() - Url_Users->sizeHint().width() - 3 * kBarSpacing;
  if (CommandButton() != nullptr) room -= CommandButton()->sizeHint().width();
  const int one_row = ToolBar1->layout()->sizeHint().height();
  // A very narrow window could make the room zero or negative, so at least one pixel is passed on.
  const int rows = ToolBar1->layout()->heightForWidth(std::max(1, room));
  // If one row needs 60 pixels and the wrapped bar 120, the window grows by 60. It is never made
  // smaller here.
  if (rows > one_row) resize(width(), height() + rows - one_row);
}

void TKelvoMainFormFiles::LoadComponents() {
  // Drops any earlier connection, so that loading again does not make one timeout call two slots.
  disconnect(TimerLoad, nullptr, this, nullptr);
  connect(TimerLoad, &QTimer::timeout, this, &TKelvoMainFormFiles::TimerLoadTimer);
  TimerLoad->start();
  // Runs on every way out, including the exceptions thrown below. Without it a failed load would
  // leave the timer running, asking whether to cancel an operation that is already over.
  struct TEnd {
    TKelvoMainFormFiles& window;
    ~TEnd() {
      window.WellLoad = true;
      window.TimerLoad->stop();
    }
  } end{*this};
  if (!FileExists(NameFormFile)) throw ErrorMessages("No existe el archivo " + NameFormFile);
  std::ifstream file(ResolvePath(NameFormFile), std::ios::binary);
  // The file is read whole and in binary mode, so ParseLayout gets its bytes exactly as stored,
  // with no line-end conversion.
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const TLayoutDocument document = ParseLayout(bytes);
  builder_ = std::make_unique<TScreenBuilder>(*this, *Client, *this);
  // Takes over what the builder made even when Build throws halfway, so the window knows the
  // controls that already exist. Being declared after TEnd, it is destroyed first: the list is in
  // place before WellLoad is set.
  struct TTake {
    TKelvoMainFormFiles& window;
    ~TTake() {
      TScreenBuilder& builder = *window.builder_;
      window.ListComponent = std::move(builder.ListComponent);
      // A moved-from container is valid but its content is unspecified, so it is emptied
      // explicitly.
      builder.ListComponent.clear();
      window.Plantilla = builder.Plantilla;
      window.ActiveParent = builder.ActiveParent;
      window.ActiveShadow = builder.ActiveShadow;
      window.NextCompo = builder.NextCompo;
    }
  } take{*this};
  builder_->Build(document);
  // A page made current shows what its controls were given meanwhile.
  if (auto* pages = qobject_cast<QTabWidget*>(builder_->Plantilla))
    connect(pages, &QTabWidget::currentChanged, this, &TKelvoMainFormFiles::SettleControls);
  // Missing user keys do not stop the load: a debug message is shown and the tool bar is planned
  // from whatever the document holds.
  if (!document.HasUserKeys) ::DisplayDebugMessage(windowTitle().toStdString(), 1);
  ProcessUsersKey(document.UserKeys);
}

void TKelvoMainFormFiles::AllowPercentCompanions() {
  // An amount whose row keeps a companion "P" flag may be typed as a
  // percentage: the save sets the flag from the "%" of the text, which the
  // edit refused to take.
  if (!F_Source) return;
  for (TNewControl& entry : ListComponent) {
    // Only number controls bound to a field qualify; an empty name and the word "None" both mean
    // that the control has no field.
    if (entry._Tipo != kControlNumber || entry.NameCampo.empty() || entry.NameCampo == "None") continue;
    // For a control on field "DESCUENTO" the companion looked for is "DESCUENTOP". Without it the
    // edit keeps its plain amount mode.
    if (F_Source->FindField(entry.NameCampo + "P") == nullptr) continue;
    if (auto* number = qobject_cast<TKelvoNumberEdit*>(entry._Source)) number->SetPorcent(Ambos);
  }
}

void TKelvoMainFormFiles::SettleControls() {
  // Called when another page becomes current, so that controls which kept their values while
  // hidden now display them.
  for (TNewControl& entry : ListComponent)
    if (entry.Access != nullptr) entry.Access->Settle();
}

void TKelvoMainFormFiles::ProcessUsersKey(const std::vector<TUserKey>& keys) {
  const std::string caption = windowTitle().toStdString();
  const int image_count = static_cast<int>(NormalImages.size());
  // Too few icons only causes a debug message. The window still opens, because value() below
  // returns an empty icon for an index outside the list.
  if (image_count <= static_cast<int>(keys.size())) ::DisplayDebugMessage(caption, 1);
  // The plan decides order, captions and visibility, but asks the window through these two
  // callbacks. That lets a derived class hide a button or rename it without building the bar
  // itself.
  const TToolBarPlan plan(
      keys, image_count, [this](int mode, char flag, int image) { return MostrarPrecios(static_cast<uint8_t>(mode), flag, image); },
      [this](int image, const std::string& text) { return AssignNameAutorizado(image, text); });
  QLayout* bar = ToolBar1->layout();
  int tallest = 0;
  for (const TToolBarEntry& entry : plan.Order) {
    if (entry.Divider) {
      bar->addWidget(Divider(ToolBar1));
      continue;
    }
    auto* button = new QToolButton(ToolBar1);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // As wide as its caption needs, never under the standard width.
    button->setMinimumWidth(kButtonWidth);
    button->setAutoRaise(true);
    if (entry.Exit) {
      button->setObjectName(QStringLiteral("B_Salida920"));
      button->setText(QStringLiteral("Salir"));
      button->setToolTip(QStringLiteral("Salir"));
      button->setIcon(NormalImages.value(plan.ExitImage));
      SetComponentTag(button, kExitTag);
      // The exit button closes the window directly, so it passes through the same close question
      // as any other way of closing.
      connect(button, &QToolButton::clicked, this, &QWidget::close);
    } else {
      const TPlannedButton& planned = plan.Buttons[static_cast<size_t>(entry.Button)];
      button->setObjectName(QString::fromStdString(planned.Name));
      button->setText(QString::fromStdString(planned.Caption));
      button->setToolTip(QString::fromStdString(planned.Hint));
      button->setIcon(NormalImages.value(planned.Image));
      SetComponentTag(button, planned.Image);
      button->setEnabled(planned.Enabled);
      button->setVisible(planned.Visible);
      const int tag = planned.Image;
      connect(button, &QToolButton::clicked, this, [this, tag, button] {
        RunHandler([&] {
          // Tags up to the save image belong to the standard record operations; higher ones go to
          // the derived window's ToolButton1Click. The tag is captured as a number, so the choice
          // does not depend on the button's property later.
          if (tag <= kSaveImage) {
            StandardButton1Click(tag);
          } else {
            ToolButton1Click(button);
          }
        });
      });
    }
    bar->addWidget(button);
    buttons_.append(button);
    tallest = std::max(tallest, button->sizeHint().height());
    // buttons_ and button_tags_ run in parallel: entry i of one describes entry i of the other.
    // Both grow here, once per button, the exit included and dividers left out. Adding to only one
    // would make every lookup by tag return the wrong button.
    button_tags_.push_back(ComponentTag(button));
  }
  // Buttons without a picture are as tall as the others: a wrapped row
  // keeps one line of captions.
  for (QToolButton* button : buttons_) button->setMinimumHeight(tallest);
  // ActiveMessages reads this: a window whose plan does not allow saving gets no inactivity guard.
  EnabledGrabar = plan.EnabledGrabar;
}

QToolButton* TKelvoMainFormFiles::ToolButton(int tag) const {
  // The first button with the tag wins; callers must be ready for a null result when the layout
  // has no such button.
  for (size_t i = 0; i < button_tags_.size(); ++i)
    if (button_tags_[i] == tag) return buttons_[static_cast<int>(i)];
  return nullptr;
}

int TKelvoMainFormFiles::MenuTag(const QAction* item) const {
  // The remembered tag is preferred; an item not in the map is asked for its own tag property.
  const auto known = menu_tags_.constFind(item);
  return known != menu_tags_.cend() ? *known : ComponentTag(item);
}

void TKelvoMainFormFiles::StandardButton1Click(int tag) {
  // These numbers are the same tags InitOperation uses to note the button positions, so the two
  // lists must change together. Tag 0 steps back and tag 1 steps forward; an unknown tag is
  // ignored.
  switch (tag) {
    case 0: SigAntRegistro(false); break;
    case 1: SigAntRegistro(true); break;
    case 2: CancelarOperacion(0, DummyFalse); break;
    case 3: ImprimirRegistro(); break;
    case 4: BusquedaRegistros(); break;
    case 5: IncluirRegistro(); break;
    case 6: ModificarRegistros(); break;
    case 7: BorrarRegistros(); break;
    case 8: GrabarRegistro(); break;
    default: break;
  }
}

QList<QIcon>& TKelvoMainFormFiles::AddCommonImages(QIcon (*source)(int), int last, QList<QIcon>& destination) {
  // The bound is inclusive: last = 3 adds four icons. It is also limited by the size of IConosPos,
  // so a larger value cannot read past the array.
  for (int i = 0; i <= last && i < static_cast<int>(IConosPos.size()); ++i)
    destination.append(source(IConosPos[static_cast<size_t>(i)]));
  return destination;
}

void TKelvoMainFormFiles::AssignTabOrder() {
  std::vector<TTabEntry> entries;
  for (TNewControl& entry : ListComponent) {
    AddTitleInfo(entry);
    const bool windowed = entry._Tipo != kControlRotatedLabel && entry._Tipo != kControlPanel;
    // All windowed controls lose keyboard focus first, and only those picked by the tab order
    // below get it back. A control left out of the order can then not be reached with Tab by
    // accident.
    if (windowed && entry._Source != nullptr && entry._Tipo != kLayoutContainer)
      entry._Source->setFocusPolicy(Qt::NoFocus);
    // One entry is added for each component, even one without a widget, because the indexes that
    // come back are used directly on ListComponent. Skipping an entry would shift all the later
    // ones.
    entries.push_back({entry._Source ? ComponentHelpContext(entry._Source) : 0, entry._Tipo, windowed});
  }
  QWidget* previous = nullptr;
  for (int index : ::AssignTabOrder(entries)) {
    QWidget* control = ListComponent[static_cast<size_t>(index)]._Source;
    if (control == nullptr || ListComponent[static_cast<size_t>(index)]._Tipo == kControlGroup) continue;
    control->setFocusPolicy(Qt::StrongFocus);
    // Qt chains tab order in pairs, each control after the one before, so skipped controls must
    // not become the previous one.
    if (previous != nullptr) QWidget::setTabOrder(previous, control);
    previous = control;
  }
}

// A missing or closed table counts as empty, so InitOperation can be called before any data is
// open.
int TKelvoMainFormFiles::RecordCount() const { return F_Source && F_Source->Active() ? F_Source->RecordCount() : 0; }

bool TKelvoMainFormFiles::AllowSucursal(int offset) const {
  // The head office's policies live on the main window, the owner of every
  // master window; without one there are none.
  std::string policies;
  for (QWidget* owner = parentWidget(); owner != nullptr; owner = owner->parentWidget())
    if (auto* main = qobject_cast<TMenuPrincipal*>(owner)) {
      policies = main->MainRegistroMatriz.PoliticasMaestras;
      break;
    }
  return ::AllowSucursal(Settings().TipoSucursal, KeyFixed, policies, offset);
}

void TKelvoMainFormFiles::InitOperation() {
  const int count = RecordCount();
  // The state depends on the record count and on three policy questions, asked with offsets 0, 12
  // and 24 for the key of this window.
  const TBrowseState state = InitOperationState(count, AllowSucursal(0), AllowSucursal(12), AllowSucursal(24),
                                                InsideComprasVenta);
  Panels[1]->clear();
  Panels[2]->setText(QString::fromStdString(state.RecordText));
  for (int i = 0; i < buttons_.size(); ++i) {
    QToolButton* button = buttons_[i];
    const int tag = button_tags_[static_cast<size_t>(i)];
    // The exit keeps its state in every mode, so the window can still be left when all else is
    // disabled.
    if (tag == kExitTag) continue;
    // Each button is given its state once: disabled first and enabled
    // again, it changed twice (an event and an accessibility notice each).
    bool enabled = false;
    // The position counts buttons only, not dividers. If the search button is second in buttons_,
    // B_Busqueda becomes 1. It depends on the layout and is not the same as the tag.
    const auto index = static_cast<uint8_t>(i);
    switch (tag) {
      case 0: B_Anterior = index; break;
      case 1: B_Siguiente = index; break;
      case 2: B_Cancelar = index; break;
      case 3: B_Imprimir = index; break;
      case 4: B_Busqueda = index; enabled = state.Busqueda; break;
      case 5: B_Incluir = index; enabled = state.Incluir; break;
      case 6: B_Modificar = index; enabled = state.Modificar; break;
      case 7: B_Borrar = index; enabled = state.Borrar; break;
      case 8: B_Grabar = index; break;
      // Extra tools, with tags above 8, start disabled like previous, next, cancel, print and
      // save; only the four actions taken from the state can start enabled.
      default: break;
    }
    button->setEnabled(enabled);
  }
}

void TKelvoMainFormFiles::LoadMenuLocal() {
  MenuArchivos->clear();
  MenuDetalles->clear();
  // Clearing the menus deletes the items they own, so the maps keyed by those pointers have to be
  // emptied as well.
  menu_tags_.clear();
  menu_buttons_.clear();
  bool after_divider = false;
  auto* bar = ToolBar1->layout();
  for (int i = 0; i < bar->count(); ++i) {
    QWidget* widget = bar->itemAt(i)->widget();
    if (widget == nullptr) continue;
    // Dividers sort the buttons into menus: those before the first go to the file menu, those
    // after it to the detail menu, and the second ends the walk. The exit item is added separately
    // below.
    if (qobject_cast<QFrame*>(widget) != nullptr && qobject_cast<QToolButton*>(widget) == nullptr) {
      if (after_divider) break;  // the second divider stands before the exit
      after_divider = true;
      continue;
    }
    auto* button = qobject_cast<QToolButton*>(widget);
    // isHidden() is asked rather than isVisible(), which would be false for every button as long
    // as the window itself is not yet shown.
    if (button == nullptr || button->text().isEmpty() || button->isHidden()) continue;
    QMenu* menu = after_divider ? MenuDetalles : MenuArchivos;
    std::vector<std::string> taken;
    // AddChar receives the captions already in the same menu. The list is collected again for each
    // item, since each addition changes it.
    for (QAction* item : menu->actions()) taken.push_back(item->text().toStdString());
    QAction* item = menu->addAction(QString::fromStdString(AddChar(button->text().toStdString(), taken)));
    if (after_divider) item->setObjectName("C" + button->objectName());
    item->setEnabled(button->isEnabled());
    const int tag = ComponentTag(button);
    SetComponentTag(item, tag);
    menu_tags_.insert(item, tag);
    menu_buttons_.insert(item, button);
    // The item clicks its button, so both follow one path, and Qt ignores the click when the
    // button is disabled.
    connect(item, &QAction::triggered, button, &QToolButton::click);
  }
  MenuArchivos->addSeparator();
  std::vector<std::string> taken;
  for (QAction* item : MenuArchivos->actions()) taken.push_back(item->text().toStdString());
  QAction* exit = MenuArchivos->addAction(QString::fromStdString(AddChar("Salir", taken)));
  exit->setObjectName(QStringLiteral("MenuSalir"));
  menu_tags_.insert(exit, ComponentTag(exit));
  connect(exit, &QAction::triggered, this, &QWidget::close);
  // A layout without detail buttons leaves this menu empty, and its title is hidden instead of
  // opening onto nothing.
  MenuDetalles->menuAction()->setVisible(!MenuDetalles->actions().isEmpty());
}

void TKelvoMainFormFiles::InMenu(QToolButton* button, const QString& caption) {
  if (button == nullptr || button->isHidden() || caption.isEmpty()) return;
  const int at = static_cast<int>(buttons_.indexOf(button));
  // The bar's own tag list is used when the button belongs to it; any other button gives its tag
  // property.
  const int tag = at >= 0 ? button_tags_[static_cast<size_t>(at)] : ComponentTag(button);
  for (QAction* item : MenuArchivos->actions()) {
    // Separators are passed over before tags are compared. The first matching item gets the
    // caption, and only the file menu is searched.
    if (item->isSeparator() || MenuTag(item) != tag) continue;
    item->setText(caption);
    return;
  }
}

void TKelvoMainFormFiles::FollowButtons(QMenu* menu) {
  for (QAction* item : menu->actions()) {
    const auto button = menu_buttons_.constFind(item);
    // Items with no linked button, such as the exit, keep their state, and so do those whose
    // button is hidden.
    if (button != menu_buttons_.cend() && !(*button)->isHidden()) item->setEnabled((*button)->isEnabled());
  }
}

void TKelvoMainFormFiles::DisableTools(bool enabled) {
  // The argument is the wanted state: false disables the extra tools and true enables them. The
  // standard buttons, tags 0 to 8, are left alone.
  for (size_t i = 0; i < button_tags_.size(); ++i)
    if (button_tags_[i] > 8) buttons_[static_cast<int>(i)]->setEnabled(enabled);
}

bool TKelvoMainFormFiles::ExisteDetalle(int tag) const {
  const QList<QAction*> items = MenuDetalles->actions();
  // The search starts at the end, so if two items share a tag the last one decides. A tag that is
  // not in the menu gives false.
  for (auto item = items.rbegin(); item != items.rend(); ++item)
    if (MenuTag(*item) == tag) return (*item)->isVisible();
  return false;
}

const TNewControl* TKelvoMainFormFiles::FindTitle(const std::string& field) const {
  for (const TNewControl& entry : ListComponent)
    if (entry.NameCampo == field) return &entry;
  return nullptr;
}

TNewControl* TKelvoMainFormFiles::BoundControl(const std::string& field) {
  for (TNewControl& entry : ListComponent)
    if (entry.NameCampo == field && entry._Source != nullptr && entry.Access != nullptr) return &entry;
  return nullptr;
}

std::string TKelvoMainFormFiles::GetNodoString(int mode, const std::string& field) const {
  if (!F_Source || F_Source->FindField(field) == nullptr) return {};
  // The field's own spelling of its name is passed on, because FindTitle compares names exactly.
  const TNewControl* entry = FindTitle(F_Source->FindField(field)->FieldName());
  if (entry == nullptr) return {};
  if (mode == 0) return entry->_Tipo == kControlText && entry->Access ? entry->Access->Text() : std::string();
  if (mode == 1) {
    // Surrounding blanks go first, so that the colon is the last character: "  Nombre: " becomes
    // "Nombre". Only one colon is removed.
    QString caption = QString::fromStdString(entry->LabelCapt).trimmed();
    if (caption.endsWith(':')) caption.chop(1);
    return caption.toStdString();
  }
  return {};
}

bool TKelvoMainFormFiles::CheckIndices(int mode, const std::string& field) const {
  // The index rule applies only to the mode in progress. ActiveForm asks with mode 2, so while
  // Operacion is 1 the answer is true at once and no index is read.
  if (!F_Source || mode != Operacion) return true;
  // A table's indexes stay as they are while the window has it open: read
  // once, not for every control at every change of mode.
  if (unique_indexes_source_ != F_Source.get()) {
    unique_indexes_.clear();
    for (const std::string& fields : SingleFieldUniqueIndexes(*F_Source)) unique_indexes_.push_back({fields, true});
    // Remembering which table the list was read from makes a newly opened table object trigger a
    // fresh read.
    unique_indexes_source_ = F_Source.get();
  }
  return ::CheckIndices(mode, Operacion, field, unique_indexes_);
}

const TDictionaryEntry* TKelvoMainFormFiles::KnownDictionaryEntry(const std::string& field) {
  if (F_ConfigSource == nullptr || !F_ConfigSource->Active() || field.empty()) return nullptr;
  // The dictionary does not change while the window is open: each field's
  // row is read once, and looked at where it is kept.
  if (const auto known = dictionary_.find(field); known != dictionary_.end()) {
    return known->second ? &*known->second : nullptr;
  }
  // The empty slot is made before the read. A field without a dictionary row is thus remembered as
  // having none, and later calls return null without searching again; the same holds if the read
  // throws.
  std::optional<TDictionaryEntry>& row = dictionary_[field];
  row = ReadDictionaryEntry(*F_ConfigSource, field);
  return row ? &*row : nullptr;
}

std::optional<TDictionaryEntry> TKelvoMainFormFiles::DictionaryEntry(const std::string& field) {
  const TDictionaryEntry* row = KnownDictionaryEntry(field);
  if (row == nullptr) return std::nullopt;
  // Returns a copy, which the caller may keep regardless of the cache.
  return *row;
}

bool TKelvoMainFormFiles::CheckEnabledEdit(TNewControl& entry) {
  // Asked for every control at every change of mode: the row is not copied.
  const TDictionaryEntry* row = nullptr;
  try {
    row = KnownDictionaryEntry(entry.NameCampo);
  } catch (const std::exception&) {
    ::DisplayDebugMessage(windowTitle().toStdString(), 6);
  }
  // A field the dictionary does not know, or whose row could not be read, is not restricted: the
  // control may be edited.
  if (row == nullptr) return true;
  // The dictionary's Edit flag counts only while modifying, Operacion 2. In other modes a field
  // with the flag off can still be filled in, subject to the two overridable checks below.
  if (Operacion == 2 && !row->Edit) return false;
  return ChequeoEspecial(entry) && EnabledAutoCode(entry);
}

void TKelvoMainFormFiles::AddTitleInfo(TNewControl& entry) {
  try {
    const std::optional<TDictionaryEntry> row = DictionaryEntry(entry.NameCampo);
    entry.IncludeInfo = row && row->InfoTitle;
  } catch (const std::exception&) {
    ::DisplayDebugMessage(windowTitle().toStdString(), 7);
  }
}

bool TKelvoMainFormFiles::NotFieldRequired() {
  if (!F_Source) return false;
  for (int i = 0; i < F_Source->FieldCount(); ++i) {
    const nuxtor::TField* field = F_Source->Fields()[i];
    // Auto-increment fields get their value from the engine, so the layout need not offer them.
    if (!field->Required() || field->DataType() == nuxtor::ftAutoInc) continue;
    const bool bound = std::any_of(ListComponent.begin(), ListComponent.end(),
                                   [&](const TNewControl& entry) { return entry.NameCampo == field->FieldName(); });
    if (bound) continue;
    // Only the first missing field is reported. Returning true here is what makes AfterCreate set
    // NoShowForm.
    MessageDlg("El campo " + field->DisplayLabel() + " debe ser incluido en la " +
                   "forma. Este campo es obligatorio, seleccione la configuración " +
                   "de los usuarios para modificar la forma.",
               mtWarning, mbOK);
    hide();
    return true;
  }
  return false;
}

nuxtor::TNUXTORTable* TKelvoMainFormFiles::NewTable(const std::string& name, const std::string& index, bool& empty) {
  auto table = std::make_unique<nuxtor::TNUXTORTable>();
  F_NewFile = table.get();
  // The window owns the table before it is opened, so a failing Open leaks nothing. The list may
  // grow later without harm to the returned pointer, since only the owning pointers move, not the
  // tables. F_NewFile keeps pointing at the latest table created.
  lookup_tables_.push_back(std::move(table));
  if (!F_NewFile->Active()) {
    F_NewFile->SetTableName(name + Settings().EXTDATOS);
    ActivandoRealPath(*F_NewFile);
    // Name, path and index are all set before Open; an empty index name leaves the table in its
    // default order.
    if (!index.empty()) F_NewFile->SetIndexName(index);
    F_NewFile->Open();
  }
  empty = F_NewFile->RecordCount() == 0;
  return F_NewFile;
}

std::unique_ptr<nuxtor::TNUXTORTable> TKelvoMainFormFiles::OpenPrivateTable(const std::string& name) {
  auto table = std::make_unique<nuxtor::TNUXTORTable>();
  const TKelvoSettings& s = Settings();
  modules_.SistemaFiles.Openfiles(*table, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                  &modules_.SistemaFiles.qzDataBaseI, true);
  // Ownership passes to the caller. The table is not in lookup_tables_, so FormClose does not
  // close it.
  return table;
}

void TKelvoMainFormFiles::ControlCreated(TNewControl& entry) {
  QWidget* control = entry._Source;
  switch (entry._Tipo) {
    case kControlText: {
      auto* edit = qobject_cast<QLineEdit*>(control);
      if (Settings().ActiveEMail)
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { RunHandler([&] { qzSendMailWeb(edit); }); });
      // Only the control bound to the key field checks the record code when editing ends.
      // KeyFieldName must therefore be set before the layout is built.
      if (!KeyFieldName.empty() && entry.NameCampo == KeyFieldName)
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { RunHandler([&] { CheckRecordExit(edit); }); });
      break;
    }
    case kControlPanel: {
      auto* imager = qobject_cast<TKelvoImager*>(control);
      connect(imager, &TKelvoImager::DoubleClicked, this, [this, imager] { RunHandler([&] { ManageImageForm(imager); }); });
      break;
    }
    default:
      // Combos (kinds 4 and 11) need nothing here: their exit rule runs
      // from the window's application-wide event filter on every way of
      // leaving them (Qt reports an edit's end only when its text changed).
      break;
  }
}

// --- Editing state ---

void TKelvoMainFormFiles::ActiveForm(bool enable, bool load_defaults) {
  // Loading defaults also returns the tool bar to its starting state; with load_defaults false
  // only the enabled states change and the values stay.
  if (load_defaults) InitOperation();
  for (TNewControl& entry : ListComponent) {
    if (entry._Source == nullptr || entry._Tipo == kLayoutContainer || entry._Tipo == kControlRotatedLabel) continue;
    // All conditions must hold: the caller enables, the control's tag is 1, the index rule allows
    // it and the dictionary check agrees. The cheap tests come first, so the dictionary is not
    // consulted for a control already ruled out.
    bool on = enable && entry.Access != nullptr && entry.Access->Tag() == 1 && CheckIndices(2, entry.NameCampo) &&
              CheckEnabledEdit(entry);
    TKelvoLookupCombo* combo = TScreenBuilder::LookupOf(entry);
    // A lookup with no table or no rows offers nothing to choose, so it stays disabled.
    if (on && combo != nullptr) on = combo->LookupTable() != nullptr && combo->LookupTable()->RecordCount() > 0;
    if (entry.Access != nullptr) entry.Access->SetEnabled(on);
    if (!load_defaults || entry.Access == nullptr) continue;
    switch (entry._Tipo) {
      case kControlText:
      case kControlDate:
        entry.Access->SetText(entry.InitValor);
        break;
      case kControlNumber:
        if (auto* number = qobject_cast<TKelvoNumberEdit*>(entry._Source)) number->SetInitText(ConvertMask(entry.InitValor));
        break;
      case kControlItems:
      case kControlRadio: {
        // Starts at -1, no choice. A default of "2" selects the third item, while empty or
        // unreadable text makes stoi throw and leaves nothing selected.
        int index = -1;
        try {
          index = std::stoi(entry.InitValor);
        } catch (const std::exception&) {
        }
        entry.Access->SetItemIndex(index);
        break;
      }
      case kControlMemo:
        entry.Access->SetLines({});
        break;
      case kControlPanel:
        entry.Access->SetPicture({}, {});
        break;
      case kControlCheck:
        // Only the exact text "1" ticks the box; anything else, empty text included, clears it.
        entry.Access->SetChecked(entry.InitValor == "1");
        break;
      case kControlLookup:
        if (combo != nullptr) {
          // The default is shown as plain text first. If the lookup table has it as a key, the
          // text is then replaced by the row's display field, so a default code ends up shown as
          // its description.
          combo->setText(QString::fromStdString(entry.InitValor));
          try {
            nuxtor::TNUXTORTable* table = combo->LookupTable();
            if (table != nullptr && table->FindKey({nuxtor::Variant(entry.InitValor)}))
              combo->SetValue(table->FieldByName(combo->LookupField())->AsString());
          } catch (const std::exception&) {
            // the default stays as text
          }
          ActiveLookUpCombo(entry);
        }
        break;
      default:
        break;
    }
  }
  // The user starts at the top again: the first page of a tabbed layout, or the upper left corner
  // of a scrolling one.
  if (auto* pages = qobject_cast<QTabWidget*>(ActiveParent)) {
    if (pages->count() > 0) pages->setCurrentIndex(0);
  } else if (auto* box = qobject_cast<QScrollArea*>(ActiveParent)) {
    box->horizontalScrollBar()->setValue(0);
    box->verticalScrollBar()->setValue(0);
  }
}

// --- The inactivity guard ---

void TKelvoMainFormFiles::ActiveMessages() {
  if (!ActiveTime || !EnabledGrabar) return;
  // Takes the timer away from the loading slot; otherwise an idle user would also be asked whether
  // to cancel the loading.
  disconnect(TimerLoad, nullptr, this, nullptr);
  connect(TimerLoad, &QTimer::timeout, this, &TKelvoMainFormFiles::NetTimerTimer);
  TimerLoad->setInterval(Settings()._MASTERTIMEDELAY);
  TimerLoad->start();
  // Tells FormEventFilter that the running timer now measures inactivity, so that keys and mouse
  // movement restart it.
  guard_hooked_ = true;
}

void TKelvoMainFormFiles::NetTimerTimer() {
  // The timer repeats, so it can fire again while the warning is open; this keeps a second one
  // from appearing.
  if (TimeOutForm != nullptr) return;
  ShowTimeOut([] {
    // Each open master window drops its edit unasked: nothing is saved
    // and its record is free for others; then the program ends.
    for (TKelvoMainFormFiles* window : OpenWindows()) window->DropPendingEdit();
    CloseProgram();
  });
}

void TKelvoMainFormFiles::DisabledMessages() {
  if (!TimerLoad->isActive()) return;
  // With the flag down, user input no longer restarts the timer, even if LoadComponents starts it
  // again for another load.
  guard_hooked_ = false;
  TimerLoad->stop();
}

void TKelvoMainFormFiles::TimerLoadTimer() {
  // The timer is not single-shot: after a "No" the question comes back at the next interval for as
  // long as loading lasts.
  if (MessageDlg("La configuración no puede ser leida o necesita más tiempo\rCancelar la operación ?", mtConfirmation,
                 mbYes | mbNo) == mrYes)
    close();
}

void TKelvoMainFormFiles::DropPendingEdit() {
  if (F_Source && F_Source->Active() &&
      (F_Source->State() == nuxtor::dsEdit || F_Source->State() == nuxtor::dsInsert))
    F_Source->Cancel();
  // The window counts as idle again once its edit is cancelled, and closing_by_timeout_ records
  // that the close comes from the time-out.
  Operacion = 0;
  closing_by_timeout_ = true;
  DisabledMessages();
}

void TKelvoMainFormFiles::wwDBComboBox1Exit(QWidget* control) {
  if (auto* combo = qobject_cast<TKelvoLookupCombo*>(control)) {
    // Left without text: the lookup table's first row, when it has one.
    nuxtor::TNUXTORTable* table = combo->LookupTable();
    // Text already entered is kept, even if it matches no row; an empty lookup table leaves the
    // combo blank.
    if (!combo->text().isEmpty() || table == nullptr || table->RecordCount() == 0) return;
    table->First();
    combo->SetValue(table->FieldByName(combo->LookupField())->AsString());
  } else if (auto* items = qobject_cast<QComboBox*>(control)) {
    // Left without a choice: its first item, when it has items.
    if (items->currentIndex() < 0 && items->count() > 0) items->setCurrentIndex(0);
  }
}

bool TKelvoMainFormFiles::FormEventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::FocusIn:
      // A control reached while its page was not shown (code and tests
      // can) takes its kept state first.
      for (TNewControl& entry : ListComponent)
        if (entry.Access != nullptr && entry.Access->Kept() && entry._Source != nullptr &&
            (entry._Source == watched || entry._Source->isAncestorOf(qobject_cast<QWidget*>(watched))))
          entry.Access->Settle();
      break;
    default:
      break;
  }
  // A combo also loses focus when its own list pops up. Treating that as leaving would fill in the
  // first row before the user could choose.
  if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
    auto* control = qobject_cast<QWidget*>(watched);
    const bool combo = std::any_of(ListComponent.begin(), ListComponent.end(), [&](const TNewControl& entry) {
      return entry._Source == control && (entry._Tipo == kControlItems || entry._Tipo == kControlLookup);
    });
    if (combo) RunHandler([&] { wwDBComboBox1Exit(control); });
  }
  // Only labels carrying this property act as links; releasing the mouse on any other widget has
  // no effect here.
  if (event->type() == QEvent::MouseButtonRelease && watched->property("KelvoLinkTag").isValid()) {
    if (auto* label = qobject_cast<QWidget*>(watched)) ClickMail(label);
  }
  if (guard_hooked_ && TimerLoad->isActive() &&
      (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseMove)) {
    // Stopping and starting begins a full interval anew, so the warning appears only after that
    // long without a key or mouse movement.
    TimerLoad->stop();
    TimerLoad->start();
    ++GuardRestarts;
  }
  return TEForm::FormEventFilter(watched, event);
}

// --- Showing and closing ---

void TKelvoMainFormFiles::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  if (windowTitle().trimmed().isEmpty()) setWindowTitle(QString::fromStdString(LocalCaption));
  // The 180 pixels are the fixed widths of the other two panels, 80 + 100. At a width of 800 the
  // first gets at least 620; below 180 the minimum stays at zero.
  Panels[0]->setMinimumWidth(std::max(0, width() - 180));
  Panels[1]->setFixedWidth(80);
  Panels[2]->setFixedWidth(100);
}

void TKelvoMainFormFiles::closeEvent(QCloseEvent* event) {
  // A refused question ignores the event, and the window stays open with its tables untouched.
  if (!close_asked_ && !FormCloseQuery()) {
    event->ignore();
    return;
  }
  // The base close handling can come round to reject(), which asks the same question. The flag
  // marks it as answered, so the user is asked once; it is lowered again in case the close is
  // refused further on.
  close_asked_ = true;
  TEForm::closeEvent(event);
  close_asked_ = false;
  if (event->isAccepted()) FormClose();
}

void TKelvoMainFormFiles::reject() {
  // Reached directly, by the Escape key for example, this path has to ask for itself.
  if (!close_asked_ && !FormCloseQuery()) return;
  TEForm::reject();
}

void TKelvoMainFormFiles::FormClose() {
  // May run twice, once on closing and again from the destructor, so each step tolerates being
  // repeated. The mover goes before the source table is closed and freed.
  mover_.reset();
  if (F_Source) {
    F_Source->Close();
    F_Source.reset();
  }
  // The lookup tables are closed but not freed, because the combos still hold pointers to them
  // until the destructor deletes the controls.
  for (auto& table : lookup_tables_) table->Close();
  RecordFixCopy.clear();
  DisabledMessages();
}
