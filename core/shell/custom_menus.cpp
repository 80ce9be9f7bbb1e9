/*
 * Adds entries to the main window's menus from files read at run time. Configured reports come
 * from an index: each report menu is wired once and filled when it is first opened with a loaded
 * index. Add-on options come from a text file: each line is parsed, placed by its position path
 * and, if it has something to run, connected to NewOpcionClick. Both kinds keep what a click needs
 * in the action's tooltip, and help contexts tell the generated items and the report sections
 * apart.
 */
#include "core/shell/custom_menus.h"

#include <cctype>
#include <exception>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>

#include "core/kelvo_library.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/button_text.h"
#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/menu_tables.h"
#include "core/shell/module_registry.h"
#include "core/text_codec.h"
#include "core/widgets/kelvo_prop.h"

namespace {

constexpr int kReportCaptionLength = 25;
constexpr int kProgressStep = 5;

// The entry point an add-on library exports.
using TAddOnEntry = void (*)(QWidget* main_window);

// Menu items are actions, which carry the help context as a dynamic property
// (ComponentHelpContext reads it back).
void SetHelpContext(QAction* action, int32_t context) { action->setProperty("HelpContext", context); }

// Frees the items of `menu` with help context `context`.
void FreeItems(QMenu* menu, int32_t context) {
  // actions() returns a copy of the list, so removing items does not disturb the loop.
  for (QAction* action : menu->actions()) {
    if (ComponentHelpContext(action) != context) continue;
    menu->removeAction(action);
    if (QMenu* sub = action->menu()) {
      // A submenu owns its menu action, so deleting the submenu frees both; deleting the action as
      // well would free it twice.
      delete sub;
    } else {
      delete action;
    }
  }
}

bool HasSubItems(const QAction* action) { return action->menu() != nullptr && !action->menu()->actions().isEmpty(); }

QString StoredToQString(const std::string& text) { return QString::fromStdString(text); }

std::string Trim(std::string_view text) { return TrimI(text, false, ' '); }

}  // namespace

// ---- Custom reports ----------------------------------------------------------

QString CustomReportCaption(const QString& name) {
  // Cut first and doubled afterwards, so a "&&" pair is never split and does not count towards the
  // length. A 30-character name becomes 25 characters plus "...", and "R&D" becomes "R&&D", which
  // a menu shows as "R&D".
  QString caption = name.size() > kReportCaptionLength ? name.left(kReportCaptionLength) + QStringLiteral("...") : name;
  return caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The names of a section stand above its header, so the search walks upwards until the previous
// header. With "A", "B", "[01]", "C", "[02]", section 1 gives B, A and section 2 gives C. An
// unknown section yields -1 as header and the loop does not run.
QStringList ReportesDeSeccion(const QStringList& index, int section, const std::function<bool(const QString&)>& exists) {
  QStringList reports;
  const qsizetype header = index.indexOf(QStringLiteral("[%1]").arg(section, 2, 10, QLatin1Char('0')));
  for (qsizetype line = header - 1; line >= 0; --line) {
    const QString& name = index[line];
    if (name.startsWith(QLatin1Char('['))) break;
    // Names without a report file are skipped before the limit is tested, so they use up none of
    // the kMaxCustomReports places.
    if (!exists(name)) continue;
    if (reports.size() == kMaxCustomReports) break;
    reports << name;
  }
  return reports;
}

namespace {

bool ReportFileExists(const QString& name) {
  const TKelvoSettings& s = Settings();
  return FileExists(s.DATABASEPATH + s.REPORTPATH + name.toStdString() + s.EXTREPORT);
}

void CreateSubMenu(TMenuPrincipal& main, QMenu* menu, const QString& text) {
  QAction* item = nullptr;
  if (text == QStringLiteral("-")) {
    item = new QAction(&main);
    item->setSeparator(true);
  } else {
    item = new QAction(CustomReportCaption(text), &main);
    // The tooltip keeps the full name, because the caption may be shortened and have doubled
    // ampersands; ExecuteReporteConfigurable reads it from there.
    item->setToolTip(text);
    QObject::connect(item, &QAction::triggered, &main, [&main, item] { ExecuteReporteConfigurable(main, item); });
  }
  // Separators are marked too, so FreeItems removes them together with the reports.
  SetHelpContext(item, kCustomReportHelpContext);
  menu->addAction(item);
}

}  // namespace

void BuildOpcionesDelGenerador(TMenuPrincipal& main, QMenu* menu) {
  QAction* owner = menu->menuAction();
  const QStringList& index = main.Menus().StringMenu;
  // Tag 1 marks a menu already built. An empty index returns without setting the tag, so a later
  // opening tries again.
  if (ComponentTag(owner) == 1 || index.isEmpty()) return;
  FreeItems(menu, kCustomReportHelpContext);
  // The help context of the menu's own action is the section number in the index.
  const int section = ComponentHelpContext(owner);
  // The meter only shows that the index is being read: 5 % per line examined.
  main.ProgressLoad->setValue(0);
  main.ProgressLoad->show();
  int examined = 0;
  const QStringList reports = ReportesDeSeccion(index, section, [&](const QString& name) {
    main.ProgressLoad->setValue((++examined * kProgressStep) % 100);
    return ReportFileExists(name);
  });
  for (qsizetype i = 0; i < reports.size(); ++i) {
    // The separator comes with the first report, so a section without reports adds nothing to the
    // menu.
    if (i == 0) CreateSubMenu(main, menu, QStringLiteral("-"));
    CreateSubMenu(main, menu, reports[i]);
  }
  main.ProgressLoad->hide();
  SetComponentTag(owner, 1);
}

void ExecuteReporteConfigurable(TMenuPrincipal& main, QAction* item) {
  if (main.AntActivado()) {
    MessageDlg("Opción no disponible en períodos Anteriores.", mtConfirmation, mbOK);
    return;
  }
  QAction* generador = main.Item("Menu_Generador");
  const QString wait_text = generador != nullptr ? WithoutAccelerator(generador->text()) : QString();
  main.Activate(item);
  try {
    main.LoadCuentas(1, "QZDLL11.DLL", true, item->toolTip().toStdString(), wait_text.toStdString());
  } catch (...) {
    // DeActivate is called on both the failing and the normal path to match Activate, and here
    // before the error is reported.
    main.DeActivate();
    main.AppOnException(std::current_exception());
    return;
  }
  main.DeActivate();
}

void LoadReportesConfigurados(TMenuPrincipal& main) {
  main.Menus().LoadMenuIndex();
  QAction* informes = main.Item(kMenuInformes);
  if (informes == nullptr || informes->menu() == nullptr) return;
  for (QAction* action : informes->menu()->actions()) {
    QMenu* menu = action->menu();
    // Only submenus with a positive help context can name a section; the others are left unwired.
    if (menu == nullptr || ComponentHelpContext(action) <= 0) continue;
    // Wired once per menu: later logins only reload the index.
    if (menu->property("GeneradorConectado").toBool()) continue;
    menu->setProperty("GeneradorConectado", true);
    // Building waits until the menu is about to open, so report files are looked up only for menus
    // the user visits.
    QObject::connect(menu, &QMenu::aboutToShow, &main, [&main, menu] {
      try {
        BuildOpcionesDelGenerador(main, menu);
      } catch (...) {
        main.AppOnException(std::current_exception());
      }
    });
  }
}

// ---- Add-on options ------------------------------------------------------------

std::string GetStringOpcion(bool digits, char separator, int n, std::string_view text) {
  std::string field = GetStringSeparador(n, text, separator);
  if (!digits) return field;
  std::erase_if(field, [](char c) { return !std::isdigit(static_cast<unsigned char>(c)); });
  return field;
}

// Follows `position`, numbers from 1 separated by "/", down the menus as they stand now, so
// options placed earlier shift the count. For "3/2" the third top menu is entered; if its second
// item is a submenu that can be entered, `item` goes to the end of that, otherwise in front of the
// second item. On false nothing was inserted and `item` is still the caller's to free.
bool GetPositionMenu(QMenu* admin, QAction* item, const QString& position) {
  QMenu* current = nullptr;
  int index = -1;
  for (const QString& part : position.split(QLatin1Char('/'))) {
    bool ok = false;
    const int number = part.trimmed().toInt(&ok);
    // 0 is treated like 1, and a part that is no number becomes -1, which later means append at
    // the end.
    index = ok ? std::max(number - 1, 0) : -1;
    if (current == nullptr) {
      const QList<QAction*> top = admin->actions();
      if (index >= 0 && index < top.size() && top[index]->menu() != nullptr) {
        current = top[index]->menu();
        // Entering a menu uses the number up; if no further part follows, the item is appended
        // there.
        index = -1;
      }
      continue;
    }
    const QList<QAction*> items = current->actions();
    // An empty submenu is entered only if it is an add-on one, which starts empty and is filled by
    // later lines.
    if (index >= 0 && index < items.size() && items[index]->menu() != nullptr &&
        (HasSubItems(items[index]) || ComponentHelpContext(items[index]) == kAddOnMenuHelpContext)) {
      current = items[index]->menu();
      index = -1;
    }
  }
  if (current == nullptr) return false;
  if (current->actions().isEmpty() && ComponentHelpContext(current->menuAction()) != kAddOnMenuHelpContext)
    return false;
  const QList<QAction*> items = current->actions();
  if (index >= 0 && index < items.size()) {
    current->insertAction(items[index], item);
  } else {
    current->addAction(item);
  }
  return true;
}

// A line reads caption, position, program, arguments, separated by commas. Blank lines and lines
// lacking caption or position give nullopt; an empty program is allowed and makes the entry a
// submenu.
std::optional<TAddOnOption> ParseAddOnOption(const QString& line) {
  if (line.trimmed().isEmpty()) return std::nullopt;
  const std::string text = line.toStdString();
  TAddOnOption option;
  option.Caption = Trim(GetStringOpcion(false, ',', 1, text));
  option.Position = Trim(GetStringOpcion(false, ',', 2, text));
  if (option.Caption.empty() || option.Position.empty()) return std::nullopt;
  option.Run = Trim(GetStringOpcion(false, ',', 3, text));
  option.Args = GetStringOpcion(false, ',', 4, text);
  return option;
}

QAction* PlaceAddOnOption(QMenu* admin, QWidget* owner, const TAddOnOption& option) {
  QAction* action = nullptr;
  QMenu* sub = nullptr;
  if (option.Run.empty()) {
    sub = new QMenu(StoredToQString(option.Caption), owner);
    action = sub->menuAction();
    SetHelpContext(action, kAddOnMenuHelpContext);
  } else {
    action = new QAction(StoredToQString(option.Caption), owner);
    SetHelpContext(action, kAddOnOptionHelpContext);
  }
  // Program and arguments travel in the tooltip, each closed by a tab; NewOpcionClick takes them
  // apart again.
  action->setToolTip(StoredToQString(option.Run + "\t" + option.Args + "\t"));
  if (GetPositionMenu(admin, action, StoredToQString(option.Position))) return action;
  // Not placed: it must not linger as an orphan.
  if (sub != nullptr) {
    // Deleting the submenu also frees `action`, which is its own menu action.
    delete sub;
  } else {
    delete action;
  }
  return nullptr;
}

void LoadOpcionesAdicionales(TMenuPrincipal& main) {
  const TKelvoSettings& s = Settings();
  const std::string folder = s.DATABASEPATH + s.DATAPATH;
  std::string file = folder + "SMenuTerceros" + s.ActiveUser + s.EXTCONFIG;
  // A file for the active user replaces the general one; the two are not merged.
  if (!FileExists(file)) file = folder + "SMenuTerceros" + s.EXTCONFIG;
  if (!FileExists(file)) return;
  main.ListaOpciones = ReadMenuFile(file);
  for (const QString& line : main.ListaOpciones) {
    const std::optional<TAddOnOption> option = ParseAddOnOption(line);
    if (!option) continue;
    QAction* action = PlaceAddOnOption(main.Menus().AdminMenu(), &main, *option);
    // Submenus have nothing to run, so only options with a program are connected.
    if (action == nullptr || option->Run.empty()) continue;
    QObject::connect(action, &QAction::triggered, &main, [&main, action] {
      // Exceptions must not pass through Qt's signal delivery, so they are handed to the
      // application's handler here.
      try {
        NewOpcionClick(&main, action);
      } catch (...) {
        main.AppOnException(std::current_exception());
      }
    });
  }
  main.ListaOpciones.clear();
}

void NewOpcionClick(QWidget* main_window, QAction* item) {
  const std::string hint = item->toolTip().toStdString();
  const std::string path = Trim(GetStringOpcion(false, '\t', 1, hint));
  const std::string parameters = Trim(GetStringOpcion(false, '\t', 2, hint));
  // A missing program is ignored without a message.
  if (path.empty() || !FileExists(path)) return;
  const QString native = QString::fromStdString(ResolvePath(path));
  const QFileInfo info(native);
  // Brought to upper case with its dot, so "calc.exe" compares as ".EXE".
  const std::string extension = AnsiUpperCase(info.suffix().isEmpty() ? "" : "." + info.suffix().toStdString());
  if (extension == ".EXE") {
    // The program runs on its own, with its folder as working directory, and is not waited for.
    QProcess::startDetached(native, QProcess::splitCommand(QString::fromStdString(parameters)), info.absolutePath());
    return;
  }
  if (extension != ".DLL") return;
  // The library's Linux build sits beside it under the same base name
  // (the registry's rule); else the file itself is the shared object.
  QString library_file = FindSharedObject(info.absolutePath(), info.completeBaseName());
  if (library_file.isEmpty()) library_file = native;
  QLibrary library(library_file);
  // The user sees the option's name, never the library's file or folder.
  const std::string option = WithoutAccelerator(item->text()).trimmed().toStdString();
  if (!library.load()) throw ErrorMessages("La opción " + option + " no puede ser cargada.");
  // For a library the arguments field is the name of the exported function to call, not a
  // parameter passed to it.
  auto entry = reinterpret_cast<TAddOnEntry>(library.resolve(parameters.c_str()));
  bool failed = entry == nullptr;
  if (!failed) {
    try {
      entry(main_window);
      // Pending events are handled while the library's code is still loaded.
      QCoreApplication::processEvents();
    } catch (...) {
      // Only noted here: the exception object may depend on the library's code, so it has to be
      // gone before unload, and the error is thrown after that.
      failed = true;
    }
  }
  library.unload();
  if (failed) throw ErrorMessages("La opción " + option + " no puede ser ejecutada.");
}

// Hands both loaders to the main window as callbacks; each receives the window as its argument, so
// nothing is captured.
void InstallCustomMenus(TMenuPrincipal& main) {
  main.Extensions.LoadReportesConfigurados = [](TMenuPrincipal& m) { LoadReportesConfigurados(m); };
  main.Extensions.LoadOpcionesAdicionales = [](TMenuPrincipal& m) { LoadOpcionesAdicionales(m); };
}
