// The windows the main menu opens, created by class name. Each subsystem
// registers its window classes here as it lands; until a class is
// registered, the menu action that would open it tells the user the window
// is not available yet (one message naming the option).
//
// The main window describes each opening as a TWindowRequest: the class,
// how it is opened (master file, document, worksheet, report launcher, other
// window), the caption and fields the caller sets, and the document kind
// whose grid metrics are loaded first. A spy, when installed, sees every
// request before anything is created; tests observe the dispatch with it.
//
// Hooks of the frameworks reach a created window through Qt's meta-object
// system, so a window class declares what it has:
//   Q_INVOKABLE bool NoShowModule(bool)  documents and worksheets: true means
//                                        close without showing
//   Q_INVOKABLE void AfterCreate()       master files, run after creation
//   property NoShowForm (bool)           master files: true means free
//                                        without showing
// Fields the caller sets (SourceOp, SourceTipo, FechaDesde, ...) are Qt
// properties of the window, set from TWindowRequest::Properties.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QVariantMap>

class QDialog;
class QWidget;

enum class TWindowKind { Master, Document, Worksheet, Launcher, Window };

struct TWindowRequest {
  std::string ClassName;
  TWindowKind Kind = TWindowKind::Window;
  int Subsystem = 0;        // the subsystem the class belongs to (1 to 23)
  QString Caption;          // the caption the caller gives it; empty: its own
  QString OptionCaption;    // the caption of the option that asked for it
  int MetricsKind = -1;     // document kind whose grid metrics load first; -1 none
  int ReportNumber = -1;    // a launcher's report number (the item's tag); -1 none
  char Letter = 0;          // a worksheet's operation letter; 0 none
  bool NoShowArgument = false;  // the argument of NoShowModule
  bool ShowWhenReady = false;   // NoShowModule answers readiness: shown when true
  QVariantMap Properties;   // fields set before the window is shown
  QWidget* Owner = nullptr;
};

struct TWindowClass {
  int Subsystem = 0;
  // Creates the window (owned by request.Owner); nullptr when it cannot.
  std::function<QDialog*(const TWindowRequest& request)> Create;
  // Class-level steps run before creation, when the class has them.
  std::function<void(int kind)> LoadMetrics;
  std::function<void(char letter)> InitTipoOperacion;
  // A window created once at start (the working-date window): Create gives
  // the same window each time and the menu does not free it.
  bool LongLived = false;
};

void RegisterWindowClass(std::string_view class_name, TWindowClass window_class);
void UnregisterWindowClass(std::string_view class_name);
// The registration, or nullptr.
const TWindowClass* FindWindowClass(std::string_view class_name);
// The names of every registered class, in name order.
std::vector<std::string> RegisteredWindowClasses();
// Forgets every registration and the spy.
void ResetWindowFactory();

using TWindowFactorySpy = std::function<void(const TWindowRequest& request)>;
// Installs the spy (an empty one removes it).
void SetWindowFactorySpy(TWindowFactorySpy spy);
void NotifyWindowFactorySpy(const TWindowRequest& request);

// Opens a window outside the menu (file maintenance at start, the company
// window on a first run): the spy sees the request; a registered class is
// created, its properties and caption set, shown modally and freed (unless
// long-lived); an unregistered one gives the not-available message. Answers
// whether the window was shown.
// `after_exec`, when given, reads the window once it closed (not when it
// deleted itself while shown).
bool ShowRegisteredWindow(const TWindowRequest& request,
                          const std::function<void(QDialog& window)>& after_exec = {});

// The message of a class that is not registered yet: "Opción en
// construcción: " + the option's caption (the window's caption when the
// request names no option); without either, the area's message
// (OpcionEnConstruccionText). Class names are never shown to the user.
std::string WindowNotAvailableText(const TWindowRequest& request);
