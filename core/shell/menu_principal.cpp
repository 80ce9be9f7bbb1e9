/*
 * Builds and runs the main window: its tool bar, status labels and logo, and the path from a menu
 * item or tool button to the code it starts. The menu tree belongs to the menu data module; this
 * window looks items up by name and stores on them a tag and a handler code. InitMenu sets both
 * from a table and copies them to the matching tool buttons, so a click on either ends in the same
 * dispatch. Stored captions and branch rules decide what is visible, and InitMenu reads that
 * visibility, so it has to run after them for the tool bar to agree with the menu. The login is
 * driven by a short timer, started when the window is first shown or becomes active.
 */
#include "core/shell/menu_principal.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/branch_config.h"
#include "core/company_folder.h"
#include "core/kelvo_library.h"
#include "core/live_menu.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/button_text.h"
#include "core/shell/custom_menus.h"
#include "core/shell/menu_bar.h"
#include "core/shell/menu_data_module.h"
#include "core/shell/module_registry.h"
#include "core/shell/shell_services.h"
#include "core/startup/startup.h"
#include "core/text_codec.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_prop.h"

namespace {

// Dynamic property that holds the handler code on menu items and tool buttons alike, which lets
// one Click method serve both.
constexpr const char* kHandlerProperty = "MenuHandler";
constexpr const char* kCompanyLibrary = "QZDll00.DLL";
// Help context that marks the report entries DisposeMenuConfigurados deletes.
constexpr int32_t kCustomReportContext = 1580;
// These two help contexts mark the entries and submenus that DisposeOpcionesDeTerceros deletes.
constexpr int32_t kAddOnOption = 20700;
constexpr int32_t kAddOnMenu = 20800;

void SetHandler(QAction* action, TMenuHandler handler) {
  action->setProperty(kHandlerProperty, static_cast<int>(handler));
}

// An action that was never given a handler has no such property; toInt() then yields 0, so the
// result is the enumerator whose value is 0.
TMenuHandler HandlerOf(const QAction* action) {
  return static_cast<TMenuHandler>(action->property(kHandlerProperty).toInt());
}

// A missing item counts as hidden, so callers can pass the result of a lookup straight in.
bool Visible(const QAction* action) { return action != nullptr && action->isVisible(); }

// Frees the items of the help contexts anywhere under `menu`.
void DeleteItems(QMenu* menu, std::initializer_list<int32_t> contexts) {
  // actions() returns a list by value, so removing items inside the loop does not disturb the
  // iteration.
  for (QAction* action : menu->actions()) {
    const int32_t context = ComponentHelpContext(action);
    bool drop = false;
    for (int32_t c : contexts) drop = drop || c == context;
    if (drop) {
      menu->removeAction(action);
      // A submenu owns the action that represents it. Deleting the menu frees that action and the
      // submenu's own children too; deleting the action as well would free it twice.
      if (QMenu* sub = action->menu()) {
        delete sub;
      } else {
        delete action;
      }
      // The action is gone by now, so the code below must not touch it.
      continue;
    }
    // Only submenus that did not match are searched. A matching one has already been deleted
    // whole, whatever contexts its entries had.
    if (action->menu() != nullptr) DeleteItems(action->menu(), contexts);
  }
}

}  // namespace

// The order matters: the company library comes first because a failed load throws and ends
// construction, the tool bar and labels exist before the custom menus are installed, and
// FormCreate runs last on a complete window.
TMenuPrincipal::TMenuPrincipal(TMenuDataModule& menus, QWidget* parent)
    : TKelvoFileMenuForm(parent), menus_(menus) {
  setObjectName(QStringLiteral("MenuPrincipal"));
  setWindowTitle(QString::fromStdString(Settings().ModuloName));
  NullEscExit = true;
  setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
  LoadDllEmpresa();
  CreateToolButtons();
  CreateCentralControls();
  InstallCustomMenus(*this);
  // Captions and visibility as the user sees them, for the units that
  // name files or list kinds after the menu.
  SetLiveMenuSource([this](const std::string& name) -> std::optional<TLiveMenuItem> {
    // Looked up again on each request, so a caption or visibility changed later is what the caller
    // gets. An unknown name gives nullopt, which keeps it distinct from an item that exists but is
    // hidden.
    const QAction* item = Item(name.c_str());
    if (item == nullptr) return std::nullopt;
    return TLiveMenuItem{item->text().toStdString(), item->isVisible()};
  });

  // Every item runs the handler InitMenu gives it; until then none.
  for (QAction* item : MenuItemsDepthFirst(menus_.AdminMenu())) {
    if (item->menu() != nullptr || item->isSeparator()) continue;
    // The handler code is read from the item at click time, so InitMenu can change it without
    // connecting again. Submenu titles and separators were skipped above and get no connection.
    connect(item, &QAction::triggered, this, [this, item] { Click(item); });
  }

  TimerPassword = new QTimer(this);
  TimerPassword->setObjectName(QStringLiteral("TimerPassword"));
  // One shot per start: showEvent and changeEvent start it, and the 50 ms delay lets those events
  // finish before the login code runs.
  TimerPassword->setSingleShot(true);
  TimerPassword->setInterval(50);
  connect(TimerPassword, &QTimer::timeout, this, [this] {
    if (login_ == nullptr) return;
    // Exceptions must not escape into Qt's event loop, so they are reported here.
    try {
      login_->TimerPasswordTimer();
    } catch (...) {
      AppOnException(std::current_exception());
    }
    // The keyboard comes back to the main window once the login is gone.
    if (isVisible()) activateWindow();
  });
  FormCreate();
}

bool TMenuPrincipal::FormEventFilter(QObject* watched, QEvent* event) {
  // Qt sends ShortcutOverride before it tries shortcuts. Accepting it makes the key arrive as an
  // ordinary KeyPress instead of triggering the menu bar, so both events have to be caught.
  if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Shift and the keypad flag are ignored: Alt+Shift+U still matches, while Ctrl+Alt+U does not.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    auto* widget = qobject_cast<QWidget*>(watched);
    // As a shortcut it shared Alt+U with the menu bar's "S&ucursales": Qt
    // took it as ambiguous, and the first Alt+U did nothing. Where the
    // login does not apply, the menu bar has the letter.
    if (key->key() == Qt::Key_U && modifiers == Qt::AltModifier && widget != nullptr && widget->window() == this &&
        login_ != nullptr && login_->AltUApplies()) {
      event->accept();
      // Run once the key is delivered: the login is a modal window.
      if (event->type() == QEvent::KeyPress) {
        QTimer::singleShot(0, this, [this] {
          // Checked again because this runs in a later turn of the event loop, when the login may
          // no longer be there.
          if (login_ == nullptr) return;
          try {
            login_->AltU();
          } catch (...) {
            AppOnException(std::current_exception());
          }
        });
      }
      return true;
    }
  }
  return TKelvoFileMenuForm::FormEventFilter(watched, event);
}

// The live menu source captures this window, so it is withdrawn before the window goes away.
TMenuPrincipal::~TMenuPrincipal() { SetLiveMenuSource(nullptr); }

// Limits width and height separately: 1920x1080 on a screen with 1920x1040 available becomes
// 1920x1040. Without a screen the size comes back unchanged.
QSize TMenuPrincipal::WithinAvailable(const QSize& size) const {
  const QScreen* where = screen();
  return where != nullptr ? size.boundedTo(where->availableGeometry().size()) : size;
}

// The handle stays in company_library_ until a close is accepted. Without the library the window
// cannot be constructed, because the exception leaves the constructor.
void TMenuPrincipal::LoadDllEmpresa() {
  company_library_ = LoadModuleLibrary(kCompanyLibrary);
  if (!company_library_) throw ErrorMessages("QZDll00.Dll No puede ser Cargado");
}

// The buttons are created without caption, tag or handler; AssignButtonView copies these from the
// matching menu items later.
void TMenuPrincipal::CreateToolButtons() {
  auto add = [this](const char* name, const char* icon, const char* fallback) {
    QAction* button = ToolBar1->addAction(ThemeIcon(icon, fallback), QString());
    button->setObjectName(QString::fromLatin1(name));
    // The button passes itself as sender, so the handler code stored on the button is the one that
    // runs.
    connect(button, &QAction::triggered, this, [this, button] { Click(button); });
    return button;
  };
  auto separator = [this](const char* name) {
    QAction* s = ToolBar1->addSeparator();
    s->setObjectName(QString::fromLatin1(name));
    return s;
  };
  B_Categorias = add("B_Categorias", "view-list-tree", nullptr);
  B_Depositos = add("B_Depositos", "go-home", nullptr);
  B_Inventario = add("B_Inventario", "package", "view-barcode");
  Separator1 = separator("Separator1");
  B_Clientes = add("B_Clientes", "system-users", "user-identity");
  B_Presupuestos = add("B_Presupuestos", "document-edit", nullptr);
  B_Ventas = add("B_Ventas", "view-financial-category-income", "format-currency");
  Separator2 = separator("Separator2");
  B_Proveedores = add("B_Proveedores", "user-group-properties", "system-users");
  B_OrdenCompra = add("B_OrdenCompra", "document-new", nullptr);
  B_Compras = add("B_Compras", "amarok_cart_add", "view-financial-category-expense");
  Separator3 = separator("Separator3");
  B_Bancos = add("B_Bancos", "view-bank", nullptr);
  B_Cheques = add("B_Cheques", "view-financial-transfer-reconcile", "view-financial-list");
  Separator4 = separator("Separator4");
  B_Salida = add("B_Salida", "application-exit", "window-close");
  // Buttons and separators start hidden, since nothing is known yet about which menu items are
  // allowed. InitMenu shows them.
  for (QAction* button : ToolBar1->actions()) button->setVisible(false);
}

void TMenuPrincipal::CreateCentralControls() {
  auto label = [this](const char* name, const QString& text) {
    auto* l = new QLabel(text, PanelCentral);
    l->setObjectName(QString::fromLatin1(name));
    QFont font = l->font();
    font.setBold(true);
    font.setPointSize(font.pointSize() + 4);
    l->setFont(font);
    l->setStyleSheet(QStringLiteral("color: #c00000;"));
    // No layout manages these labels; they are placed with move(), so each must take the size of
    // its text itself, after the font is set.
    l->adjustSize();
    l->hide();
    return l;
  };
  Label_Entrenamiento = label("Label_Entrenamiento", QStringLiteral("Modo de Entrenamiento"));
  Label_Entrenamiento->move(16, 16);
  LabelActivada = label("LabelActivada", QStringLiteral("Estación Desactivada"));
  LabelActivada->move(16, 48);
  LabelSimulacion = label("LabelSimulacion", QStringLiteral("Simulando Reconversión"));
  LabelSimulacion->move(16, 80);
  LogoImage = new QLabel(PanelCentral);
  LogoImage->setObjectName(QStringLiteral("LogoImage"));
  LogoImage->move(16, 120);
  ProgressLoad = new QProgressBar(MenuStatusBar);
  ProgressLoad->setObjectName(QStringLiteral("ProgressLoad"));
  ProgressLoad->setRange(0, 100);
  ProgressLoad->setMaximumWidth(160);
  ProgressLoad->hide();
  MenuStatusBar->addWidget(ProgressLoad);
}

void TMenuPrincipal::FormCreate() {
  TKelvoFileMenuForm::FormCreate();
  // The base part runs on each call, the rest once. A second pass would put the current directory
  // in front of HELPPATH again.
  if (main_created_) return;
  main_created_ = true;
  // Takes nine tenths of the screen first and limits the result afterwards, while showEvent limits
  // first. With a 1920x1080 screen and 1920x1040 available, the minimum height is 972 here and 936
  // after the first show.
  setMinimumSize(WithinAvailable(ScreenSize() * 9 / 10));
  TKelvoSettings& s = Settings();
  // The slash is added before the conversion because file and folder names are appended directly
  // to the result.
  const std::string current = TPathMapper::ToStored(QDir::currentPath().toStdString() + "/");
  s.HELPPATH = current + s.HELPPATH;
  // HelpFile is set without the extension, and only if the file exists with it.
  if (FileExists(s.HELPPATH + "ADMIN" + s.EXTHELP)) HelpFile = s.HELPPATH + "ADMIN";
  s.EXECPATH = current;
}

QAction* TMenuPrincipal::Item(const char* name) const { return menus_.Item(name); }

// --- Window life ---

void TMenuPrincipal::showEvent(QShowEvent* event) {
  TKelvoFileMenuForm::showEvent(event);
  // Geometry, maximising and the first login start happen once; showing the window again later
  // leaves them alone.
  if (first_show_) {
    first_show_ = false;
    // The window covers the screen as the task bar and panels leave it:
    // maximised within the available geometry, never wider or taller.
    setMinimumSize(WithinAvailable(ScreenSize()) * 9 / 10);
    if (const QScreen* where = screen()) setGeometry(where->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    setFocus();
    if (login_ != nullptr && login_->FormActivate()) TimerPassword->start();
  }
}

void TMenuPrincipal::changeEvent(QEvent* event) {
  TKelvoFileMenuForm::changeEvent(event);
  // ActivationChange arrives both when the window gains and when it loses activation;
  // isActiveWindow() keeps only the gain. FormActivate is asked before the timer is checked, so it
  // is called even while a start is pending. A running timer is not restarted, which would put off
  // the login.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && login_ != nullptr &&
      login_->FormActivate() && !TimerPassword->isActive()) {
    TimerPassword->start();
  }
}

void TMenuPrincipal::closeEvent(QCloseEvent* event) {
  TKelvoFileMenuForm::closeEvent(event);
  // The base class may refuse the close. The library is released only once the close is accepted,
  // as otherwise the window goes on working with it.
  if (event->isAccepted()) company_library_.reset();
}

// --- Menus ---

void TMenuPrincipal::InitMenu() {
  const int32_t tipo = Settings().TipoSucursal;
  for (const TMenuItemDef& def : AdminMenuItems()) {
    if (def.Name == nullptr) continue;
    QAction* item = Item(def.Name);
    if (item == nullptr) continue;
    const bool branch_ok = def.Branch == TBranchItem::No ||
                           (def.Branch == TBranchItem::HeadOffice && tipo == 1) ||
                           (def.Branch == TBranchItem::BranchOffice && tipo == 2);
    // An item meant for the other kind of branch keeps the tag and handler it had. For example, a
    // HeadOffice entry is skipped when tipo is 2. Its visibility is not decided here.
    if (!branch_ok) continue;
    // A submenu title without a handler only opens its menu, so its present tag is left as it is.
    if (def.Handler == TMenuHandler::None && item->menu() != nullptr) continue;
    SetComponentTag(item, def.Tag);
    SetHandler(item, def.Handler);
  }

  // Hiding a top-level menu does not clear the visible flag of the items inside it, so each button
  // also needs the state of the menu its item belongs to.
  const bool mantenimiento = Visible(Item(kMenuMantenimiento));
  const bool ventas = Visible(Item(kMenuVentas));
  const bool compras = Visible(Item(kMenuCompras));
  const bool bancos = Visible(Item(kMenuBancos));
  AssignButtonView(Item("Menu_Categorias"), B_Categorias, mantenimiento);
  AssignButtonView(Item("Menu_Inventario"), B_Inventario, mantenimiento);
  AssignButtonView(Item("Menu_Depositos"), B_Depositos, mantenimiento);
  AssignButtonView(Item("Menu_Proveedores"), B_Proveedores, mantenimiento);
  AssignButtonView(Item("Menu_Clientes"), B_Clientes, mantenimiento);
  AssignButtonView(Item("Menu_Bancos"), B_Bancos, mantenimiento);
  // The exit button depends on its own item alone, not on a top-level menu.
  AssignButtonView(Item("Menu_Salida"), B_Salida, true);
  AssignButtonView(Item("Menu_TransaccionesBancos"), B_Cheques, bancos);
  AssignButtonView(Item("Menu_OrdenesCompra"), B_OrdenCompra, compras);
  AssignButtonView(Item("Menu_Compras"), B_Compras, compras);
  AssignButtonView(Item("Menu_Facturas"), B_Ventas, ventas);
  AssignButtonView(Item("Menu_Presupuestos"), B_Presupuestos, ventas);

  // Each separator closes the group to its left and shows only if a button of that group does.
  // This reads the buttons' visibility, so it must follow the assignments above. With only
  // B_Ventas visible in its group and ventas true, Separator2 is shown.
  Separator1->setVisible((Visible(B_Categorias) || Visible(B_Depositos) || Visible(B_Inventario)) && mantenimiento);
  Separator2->setVisible((Visible(B_Clientes) && mantenimiento) ||
                         ((Visible(B_Presupuestos) || Visible(B_Ventas)) && ventas));
  Separator3->setVisible((Visible(B_Proveedores) && mantenimiento) ||
                         ((Visible(B_OrdenCompra) || Visible(B_Compras)) && compras));
  Separator4->setVisible((Visible(B_Bancos) && mantenimiento) || (Visible(B_Cheques) && bancos));
}

// Copies the state of the item at this moment; there is no lasting link, so a later change to the
// item reaches the button only through another call. Without an item the button is just hidden.
void TMenuPrincipal::AssignButtonView(QAction* item, QAction* button, bool allowed) {
  if (button == nullptr) return;
  if (item == nullptr) {
    button->setVisible(false);
    return;
  }
  SetComponentTag(button, ComponentTag(item));
  SetHandler(button, HandlerOf(item));
  button->setVisible(item->isVisible() && allowed);
  const QString caption = WithoutAccelerator(item->text());
  button->setToolTip(caption);
  // ButtonText gets the caption with its accelerator mark still in it, unlike the tool tip, which
  // uses the stripped one.
  button->setText(ButtonText(item->text()));
  // Tool buttons show "&" as a mark; the text has none to show.
  button->setIconText(button->text().replace(QLatin1Char('&'), QLatin1String("&&")));
}

void TMenuPrincipal::GetToolBarFont() {
  switch (ToolBarFontFor(ScreenSize().width())) {
    case TToolBarFont::Unchanged:
      break;
    case TToolBarFont::Small: {
      QFont font(QStringLiteral("Ms Serif"));
      font.setPointSize(6);
      ToolBar1->setFont(font);
      break;
    }
    case TToolBarFont::NoCaptions:
      // The captions remain available as the tool tips set by AssignButtonView.
      ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
      break;
  }
}

// Applies the stored option lines to the admin menu, then the branch rules, and attaches the menu
// to the bar again.
void TMenuPrincipal::LoadMenuOptions(const std::vector<uint8_t>& name_menu_adm) {
  // The stored lines are single-byte text.
  const std::string bytes(name_menu_adm.begin(), name_menu_adm.end());
  QStringList lines = QString::fromStdString(Win1252ToUtf8(bytes)).split(QLatin1Char('\n'));
  for (QString& line : lines) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  }
  // A final line break leaves one empty string after the split: "A\r\nB\r\n" gives A, B and an
  // empty one, which is dropped. Empty input also splits into a single empty string and so becomes
  // an empty list. Blank lines elsewhere are kept.
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  // Items past the end of the list are hidden; an empty list hides them all.
  AddOptions(menus_.AdminMenu(), lines);
  // Must follow AddOptions, because it narrows or overrides the visibility set there.
  ActivarMenuDeSucursales();
  MenuBar1->SetMenu(nullptr);
  MenuBar1->SetMenu(menus_.AdminMenu());
}

void TMenuPrincipal::ActivarMenuDeSucursales() {
  const int32_t tipo = Settings().TipoSucursal;
  // Can only hide: an item the stored options left hidden stays hidden even in a head office.
  if (QAction* matriz = Item(kMenuCasaMatriz)) matriz->setVisible(matriz->isVisible() && tipo == 1);
  if (QAction* oficina = Item(kMenuSucursal)) {
    // A branch that lacks either permission always gets its menu, with fixed captions, whatever
    // the stored options say. With AllowModSistemas true and AllowModUsuarios false the menu is
    // still forced on; only with both true does the stored visibility stand.
    if (tipo == 2 && !(MainRegistroMatriz.AllowModSistemas && MainRegistroMatriz.AllowModUsuarios)) {
      oficina->setText(QStringLiteral("Sucu&rsales"));
      oficina->setVisible(true);
      const std::pair<const char*, const char*> items[] = {
          {"Sucursal_Registrar", "&Registrar Sucursal"},
          {"Sucursal_EnviarTransacciones", "&Enviar Transacciones"},
          {"Sucursal_RecibirTransacciones", "Re&cibir Transacciones"}};
      for (const auto& [name, caption] : items) {
        if (QAction* item = Item(name)) {
          item->setText(QString::fromUtf8(caption));
          item->setVisible(true);
        }
      }
    } else {
      oficina->setVisible(oficina->isVisible() && tipo == 2);
    }
  }
  for (const char* name : {kMenuMantenimiento, kMenuTransacciones, kMenuVentas, kMenuCompras, kMenuBancos,
                           kMenuEnsamblaje, kMenuInformes, "Menu_AboutAdm"}) {
    if (QAction* item = Item(name)) item->setEnabled(true);
  }
  if (QAction* sistema = Item(kMenuSistema); sistema != nullptr && sistema->menu() != nullptr) {
    // Enables the direct entries of this menu only, not those in deeper submenus.
    for (QAction* item : sistema->menu()->actions()) item->setEnabled(true);
  }
  ToolBar1->setVisible(true);
}

// --- TShellHost ---

void TMenuPrincipal::LoadLogoImage(const std::vector<uint8_t>& image) {
  // The old logo is dropped first, so an empty or undecodable image leaves none at all rather than
  // the previous one.
  logo_bytes_.clear();
  LogoImage->clear();
  if (image.empty()) return;
  QPixmap pixmap;
  const QByteArray bytes(reinterpret_cast<const char*>(image.data()), static_cast<qsizetype>(image.size()));
  if (!pixmap.loadFromData(bytes)) return;
  // The bytes are kept as received, so LogoImageBytes returns the original data and not a
  // re-encoded picture. They are stored only after decoding succeeds, which ties LogoHasGraphic to
  // a picture that can be shown.
  logo_bytes_ = bytes;
  LogoImage->setPixmap(pixmap);
  LogoImage->adjustSize();
}

bool TMenuPrincipal::LogoHasGraphic() const { return !logo_bytes_.isEmpty(); }

std::vector<uint8_t> TMenuPrincipal::LogoImageBytes() const {
  return std::vector<uint8_t>(logo_bytes_.begin(), logo_bytes_.end());
}

void TMenuPrincipal::InitMenuDeSucursales(int32_t tipo_sucursal) {
  // The branch record is read before the menus are set up. ActivarMenuDeSucursales uses its
  // permissions later, so this call has to come first. For other types the record in memory is not
  // changed.
  if (tipo_sucursal == 2) LeerRegistroSucursal();
  menus_.InitMenuDeSucursales(tipo_sucursal);
}

void TMenuPrincipal::LeerRegistroSucursal() {
  // Not registered yet (no file, or a damaged one): nothing is granted.
  const TRegCasaMatriz record = ReadRegCasaMatriz(ResolvePath(BranchOwnConfigFile()));
  // Filled by position, so the order here must match the order of the fields in the struct.
  MainRegistroMatriz = {record.AllowModSistemas, record.AllowModUsuarios, record.PoliticasMaestras,
                        record.PrefixCliente};
}

void TMenuPrincipal::InstallExceptionHandler() {
  SetApplicationExceptionHandler([this](std::exception_ptr error) { AppOnException(error); });
}

void TMenuPrincipal::ClearScopeHint() { ScopeHint = 0; }

bool TMenuPrincipal::ToolBarEnabled() const { return CoolBar1->isEnabled(); }

void TMenuPrincipal::SetToolBarEnabled(bool enabled) { CoolBar1->setEnabled(enabled); }

void TMenuPrincipal::SetEstacionDesactivadaVisible(bool visible) { LabelActivada->setVisible(visible); }

void TMenuPrincipal::ClearMenuBar() { MenuBar1->SetMenu(nullptr); }

void TMenuPrincipal::SetLoginRenewed(bool renewed) { LoginRenewed = renewed; }

// An installed extension replaces the default work completely; it does not run in addition to it.
void TMenuPrincipal::DisposeMenuConfigurados() {
  if (Extensions.DisposeMenuConfigurados) {
    Extensions.DisposeMenuConfigurados(*this);
    return;
  }
  QAction* informes = Item(kMenuInformes);
  if (informes == nullptr || informes->menu() == nullptr) return;
  for (QAction* item : informes->menu()->actions()) {
    SetComponentTag(item, 0);
    // Searches inside the submenus of the reports menu only. Entries directly under that menu
    // stay, with their tag reset to 0.
    if (item->menu() != nullptr) DeleteItems(item->menu(), {kCustomReportContext});
  }
}

void TMenuPrincipal::DisposeOpcionesDeTerceros() { DeleteItems(menus_.AdminMenu(), {kAddOnOption, kAddOnMenu}); }

// Applies the branch rules with the type passed in rather than the one in the settings, and never
// forces the branch menu on as ActivarMenuDeSucursales can.
void TMenuPrincipal::ShowMenusWithoutUsers(int32_t tipo_sucursal) {
  if (QAction* matriz = Item(kMenuCasaMatriz)) matriz->setVisible(matriz->isVisible() && tipo_sucursal == 1);
  if (QAction* oficina = Item(kMenuSucursal)) oficina->setVisible(oficina->isVisible() && tipo_sucursal == 2);
  MenuBar1->SetMenu(menus_.AdminMenu());
}

void TMenuPrincipal::LoadReportesConfigurados() {
  if (Extensions.LoadReportesConfigurados) {
    Extensions.LoadReportesConfigurados(*this);
  } else {
    menus_.LoadMenuIndex();
  }
}

void TMenuPrincipal::LoadOpcionesAdicionales() {
  // Unlike the configured reports, there is no default here: without the extension nothing is
  // loaded.
  if (Extensions.LoadOpcionesAdicionales) Extensions.LoadOpcionesAdicionales(*this);
}

void TMenuPrincipal::SetStatusPanelText(int panel, const std::string& text) {
  SetPanelText(panel, QString::fromStdString(text));
}

void TMenuPrincipal::SetEntrenamientoVisible(bool visible) { Label_Entrenamiento->setVisible(visible); }

void TMenuPrincipal::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

void TMenuPrincipal::HideMensajeriaTexto() {
  if (QAction* item = Item("Menu_MensajeriaTexto")) item->setVisible(false);
}

// Tells the item's own flag only; the item may still sit in a hidden menu.
bool TMenuPrincipal::MonedasMenuVisible() const { return Visible(Item("Menu_Monedas")); }

void TMenuPrincipal::ShowAjusteMonedas() {
  TWindowRequest request;
  request.ClassName = "TKelvoAjusteMonedasNewForm";
  request.Subsystem = 5;
  RunWindow(std::move(request));
}

void TMenuPrincipal::ActiveMonedas() {
  // Opens the window only if the tool bar is enabled, currency handling is on, its menu item is
  // visible and AntActivadoFlag is clear.
  if (ToolBarEnabled() && Settings().ManageMonedas && MonedasMenuVisible() && !AntActivadoFlag) ShowAjusteMonedas();
}

// --- Actions ---

void TMenuPrincipal::Click(QAction* sender) {
  // Last stop for exceptions from menu and button handlers. The wait window is closed before the
  // error is reported, so that it does not stay open over a failed action.
  try {
    Dispatch(HandlerOf(sender), sender);
  } catch (...) {
    DeActivate();
    AppOnException(std::current_exception());
  }
}

void TMenuPrincipal::Activate(QAction* sender) {
  if (sender == nullptr) return;
  // Tool buttons were made by ToolBar1 and have it as parent, which tells them apart from menu
  // items.
  const bool button = sender->parent() == ToolBar1;
  ShowWaitWindow(button ? TWaitKind::ToolButton : TWaitKind::MenuItem, sender->text());
}

void TMenuPrincipal::DeActivate() {
  CloseWaitWindow();
  if (ImageCentro != nullptr) ImageCentro->repaint();
}

// The leading :: picks the free function; without it the method would call itself without end.
void TMenuPrincipal::AppOnException(std::exception_ptr error) { ::AppOnException(error); }

// Builds what a module needs from this window. The titles are copied when the context is made,
// while the functions read or change the menus when they are called, so they need the window to be
// alive at that time.
TModuleCallContext TMenuPrincipal::ModuleContext() {
  TModuleCallContext context;
  context.ApplicationWindow = this;
  auto caption = [this](const char* name) {
    QAction* item = Item(name);
    // A missing item gives an empty title.
    return item != nullptr ? item->text().toStdString() : std::string();
  };
  context.Titles.Clientes = caption("Menu_Clientes");
  context.Titles.Proveedores = caption("Menu_Proveedores");
  context.Titles.Bancos = caption("Menu_Bancos");
  context.Titles.Conceptos = caption("Menu_Conceptos");
  context.Titles.Beneficiarios = caption("Menu_Beneficiarios");
  context.ReportTags = [this] {
    // Starts at zero, so a report menu that is not found reports tag 0. SetReportTags uses the
    // same index order, which lets a module read the tags, change them and write them back.
    std::array<int32_t, kReportMenuCount> tags{};
    for (std::size_t i = 0; i < kReportMenuCount; ++i) {
      if (QAction* menu = Item(kReportMenus[i])) tags[i] = ComponentTag(menu);
    }
    return tags;
  };
  context.SetReportTags = [this](const std::array<int32_t, kReportMenuCount>& tags) {
    for (std::size_t i = 0; i < kReportMenuCount; ++i) {
      if (QAction* menu = Item(kReportMenus[i])) SetComponentTag(menu, tags[i]);
    }
  };
  context.ReloadMenuIndex = [this] { menus_.LoadMenuIndex(); };
  context.RepaintCentralImage = [this] { ImageCentro->repaint(); };
  return context;
}

// Passes the call to the free function of the same name, with a context made afresh so that its
// titles match the current captions.
void TMenuPrincipal::LoadCuentas(uint8_t option, const std::string& library, bool reload, const std::string& field0,
                                 const std::string& wait_text) {
  ::LoadCuentas(ModuleContext(), option, library, reload, field0, wait_text);
}
