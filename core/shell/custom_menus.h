// Menu items that do not come from the designed menu, rebuilt after every
// login:
//  - custom reports: the report generator's index "GENMENU" + EXTCONFGEN
//    lists report names above section headers "[nn]"; when report menu nn
//    of "&Informes" is opened it gets, after a separator, up to 15 of the
//    reports nearest its header whose files exist (help context 1580, tag
//    1 on the menu once built). They run through "QZDLL11.DLL", option 1,
//    and are refused while a past period is active.
//  - add-on options: the lines of "SMenuTerceros" + user + EXTCONFIG (else
//    the shared file), "caption,position,program,parameters", inserted
//    along their position path in the admin menu (help context 20700, or
//    20800 for an add-on sub-menu). A program (".EXE") is started detached,
//    its parameters split into arguments without a shell, in its own
//    folder; a library (".DLL") is loaded as a shared object and its named
//    entry point  extern "C" void entry(QWidget* main_window)  is called.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QWidget;
class TMenuPrincipal;

inline constexpr int32_t kCustomReportHelpContext = 1580;
inline constexpr int32_t kAddOnOptionHelpContext = 20700;
inline constexpr int32_t kAddOnMenuHelpContext = 20800;
inline constexpr int kMaxCustomReports = 15;

// The menu caption of a report name: the name when shorter than 26
// characters, else its first 25 and "..."; "&" doubled so Qt shows it.
QString CustomReportCaption(const QString& name);
// Field `n` (from 1) of `text` split at `separator`; the last field when
// there are fewer. With `digits` only its digits.
std::string GetStringOpcion(bool digits, char separator, int n, std::string_view text);
// The report names of section `section` in `index`, nearest the header
// first, at most 15, only those `exists` accepts.
QStringList ReportesDeSeccion(const QStringList& index, int section, const std::function<bool(const QString&)>& exists);

// Installs the custom-report and add-on steps into the main window's
// extensions.
void InstallCustomMenus(TMenuPrincipal& main);

// LoadReportesConfigurados: reloads the index and wires every report menu
// of "&Informes" to build its items when it is opened.
void LoadReportesConfigurados(TMenuPrincipal& main);
// Builds the custom items of one report menu (nothing when its tag is 1 or
// the index is empty).
void BuildOpcionesDelGenerador(TMenuPrincipal& main, QMenu* menu);
void ExecuteReporteConfigurable(TMenuPrincipal& main, QAction* item);

// One line of the add-on file, "caption,position,program,parameters".
struct TAddOnOption {
  std::string Caption;
  std::string Position;  // "2", "2/1", ...
  std::string Run;       // empty: the option is a sub-menu for others
  std::string Args;
};
// The option of a line; nullopt for a blank line or one without caption or
// position.
std::optional<TAddOnOption> ParseAddOnOption(const QString& line);
// The option's item (a sub-menu, help context 20800, when it names no
// program; else an item, help context 20700) owned by `owner` and placed
// along its position in `admin`; null, the item deleted, when the position
// leads to no menu that takes it.
QAction* PlaceAddOnOption(QMenu* admin, QWidget* owner, const TAddOnOption& option);

// LoadOpcionesAdicionales: the add-on file's options into the admin menu.
void LoadOpcionesAdicionales(TMenuPrincipal& main);
// Places `item` along `position` ("2", "2/1", ...) in `admin`; false when
// the path leads to no menu that takes it (the item is then left alone).
bool GetPositionMenu(QMenu* admin, QAction* item, const QString& position);
// Runs an add-on option (its tooltip holds "program<TAB>parameters<TAB>").
// Nothing happens when the program file does not exist; a library that
// cannot be loaded or run raises ErrorMessages.
void NewOpcionClick(QWidget* main_window, QAction* item);
