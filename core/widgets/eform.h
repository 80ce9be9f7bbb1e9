// TEForm: the base of nearly every window. It gives all windows the same
// keyboard (Enter and the arrows move between fields, Esc closes with
// mrCancel), status-bar hints, Ctrl shortcuts and a command menu for the
// shared tools (calculator, calendar, system information, printing the
// window, key assignment), function keys F2 to F12 that the user may assign
// to any button of a window ("TECLAS.qz"), the working-date check, the
// clearing of input controls, the system messages, and the hooks the
// document, master-file and inquiry windows fill.
//
// Component names are Qt object names, the window's number is its Tag (see
// kelvo_prop.h), and exec() answers a TModalResult.
//
// Lifecycle:
//   constructed  the derived window builds its controls in its constructor
//   created      FormCreate has run: price labels, control set-up, command
//                menu, function keys (run by the first show, or called by
//                the creator once the controls exist)
//   shown        HasShow is set; the focused control's hint is shown
//   closed       done(result); Esc and close() give mrCancel
// CanModifyWindows is a one-shot switch: MenuConfig sets it for the next
// window created, and that window clears it during FormCreate.
//
// Events: the window looks at every event of the program (its controls'
// keys, clicks and focus changes) through FormEventFilter, and at each one
// once: also for the controls it filters itself (installEventFilter(this)),
// which reach it through Qt's eventFilter only while it does not listen to
// the whole program (SetListening).
//
// Keys: the window sees every key of its controls first (an event filter),
// in this order: the dialog-key step for Enter, then Ctrl shortcuts, Esc
// without a focused control, Alt on number and date edits, list-like
// controls (only Esc goes further), the special combo codes, Up/Down moving
// between fields and Esc closing. QDialog's own Enter and Esc handling never
// runs: push buttons are not auto-default.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include "core/prompt_service.h"

class QAction;
class QBoxLayout;
class QIcon;
class QMenu;
class QPrinter;
class QProgressBar;
class QSettings;
class QStatusBar;
class QToolButton;

// Command numbers of the command menu (the window's system menu).
enum TSystemCommand : int {
  kCmdCalculadora = 100,
  kCmdCalendario = 120,
  kCmdSistema = 140,
  kCmdImprimirForma = 160,
  kCmdConfigurarVentana = 220,
  kCmdAsociarTeclas = 240,
  kCmdMetrics = 260,
  kCmdDetalles = 280,
  kCmdMargenes = 300,
  kCmdVentanaInfo = 350,
  kCmdAbstracto380 = 380,
  kCmdAbstracto400 = 400,
  kCmdEmail = 410,
  kCmdLoadExcel = 450,
  kCmdSaveExcel = 451,
};

class TEForm : public QDialog {
  Q_OBJECT

 public:
  explicit TEForm(QWidget* parent = nullptr);
  ~TEForm() override;
  TEForm(const TEForm&) = delete;
  TEForm& operator=(const TEForm&) = delete;

  // The creation pass; runs once (later calls do nothing). Derived windows
  // that add their own creation steps override it and call this first.
  virtual void FormCreate();

  // --- Key modes ---
  // DOS emulation (the default): Enter moves to the next field.
  bool DOSEmulation() const { return FDOSEmulation; }
  // Setting one of the two modes clears the other; with neither, Enter goes
  // to the control first and an unused Enter then moves.
  void SetDOSEmulation(bool on);
  bool StandardKeyHandling() const { return FStandardKeyHandling; }
  void SetStandardKeyHandling(bool on);
  bool FNoAllowKey = false;  // the window moves with the arrows itself
  bool FSpecialKey = false;  // Up/Down on a closed combo box become 1500/1501

  // --- Window state ---
  QStatusBar* PanelHint = nullptr;    // status bar of the hints (found on first use)
  std::unique_ptr<QSettings> FileIni;  // the window's settings file, when it has one
  bool NullEscExit = false;            // Esc does not close
  // A look-up combo of the window is dropped down. Look-up combos carry the
  // property LookupCombo = true; the window does not close while one has
  // the focus with this set.
  bool _DropDown = false;
  bool HasShow = false;                // the window has been shown
  bool NoInitDecimales = false;        // keep the designed decimals of number edits
  int32_t RealHelpTopic = 0;           // help context at creation
  bool AllowPasar = false;             // passed to the taxpayer lookup
  bool DisableRif = false;             // Ctrl+R does nothing

  // Whether the window looks at the whole program's events: from its
  // construction on, unless turned off (a sub-editor kept hidden between
  // uses does not while hidden).
  bool Listening() const;
  void SetListening(bool on);

  // Set by MenuConfig for the next window created; cleared by it.
  static bool CanModifyWindows;
  static void MenuConfig() { CanModifyWindows = true; }

  // The function-key actions F2 … F12 (`ActionTeclas`).
  QAction* FunctionKeyAction(int key_number) const;
  // The command menu (Alt+Space or the small button at the top right).
  QMenu* CommandMenu() const { return command_menu_; }
  // The small button that opens the command menu. It sits in a strip of
  // its own at the window's top (the window's contents margin), so that it
  // covers no control.
  QToolButton* CommandButton() const { return command_button_; }
  // For a window with a bar of its own at the top: the button goes to the
  // end of `row` instead, and the strip is given back to the window.
  void DockCommandButton(QBoxLayout* row);
  // Adds an entry of a descendant; its number reaches WMSysCommand.
  QAction* AddCommand(const QString& caption, int command);

  // --- Operations ---
  // Runs a command-menu command.
  virtual void WMSysCommand(int command);
  // Shows system message n (message 1124). Raises DebugMessages for an entry
  // that cannot be shown.
  void UsersMessage(int n);
  // Raises DebugMessages with the window caption + " : " + n.
  [[noreturn]] void DisplayDebugMessage(int n);
  bool FechaPeriodoNoOk(bool force, std::string_view date, bool validate);
  // The print dialog and, when confirmed, the window printed on one page.
  // A failure shows system message 38.
  void PrintForm();
  // The taxpayer lookup, unless DisableRif.
  void ConsultaRIF();
  // Close as Esc does: mrCancel, unless the close is refused.
  void CloseWindow();
  // QDialog's accept and reject answer mrOk and mrCancel.
  void accept() override { done(mrOk); }
  void reject() override;

  // --- Hooks (empty in the base unless stated) ---
  virtual void ActivarPage() {}
  // Binds the function keys of "TECLAS.qz" for `window_tag`; with `clear`
  // every action's Tag becomes 0 first.
  virtual void LoadBotonesSource(bool clear, bool inherited, int32_t window_tag);
  virtual void LoadTeclasFuncion() {}
  virtual void LoadConfigInfo() {}
  virtual void LoadConfigFiltros() {}
  virtual void ConfigMargenes(uint8_t) {}
  virtual void ConfigurarVentanaInfo() {}
  virtual void ConfigurarEmail() {}
  virtual void LoadMetricsWindow() {}
  virtual void LoadDetalles() {}
  virtual void ActiveSeriales() {}
  virtual void LoadConfigExcel() {}
  virtual void SaveConfigExcel() {}
  virtual void SystemCommand380() {}
  virtual void SystemCommand400(int /*command*/) {}
  virtual void ProcesarRifTercero(const QString& /*rif*/) {}
  virtual int GetPaginaActiva(int page) { return page; }
  virtual int GetIndicePagina() { return 0; }
  // Resets the input controls among the component's descendants.
  virtual void ClearSelection(QObject* component);
  // Resets the input controls among the container's children (plain
  // container widgets are cleared whole).
  virtual void ClearControles(QWidget* container);
  // Shows the text in the first panel of the window's status bar.
  virtual void ForceHint(const QString& text);
  // Shows the long form of the sender's hint in the active window.
  virtual void DisplayHint(QObject* sender);
  // Focuses the control and shows its hint.
  virtual void SetFocusHInt(QWidget* control);
  virtual void ConfigurarVentana() {}
  virtual void ActiveMonedas() {}
  virtual void OpenGaveta(bool /*ask*/) {}
  virtual void ActiveCapacity() {}

 protected:
  // The window's filter, which derived windows extend (ending with their
  // base's): each event of the program once while the window listens, else
  // the events of the objects it filters itself. true: consumed.
  virtual bool FormEventFilter(QObject* watched, QEvent* event);
  // Qt's entry for the objects the window filters itself: an event there
  // already went through FormEventFilter while the window listens.
  bool eventFilter(QObject* watched, QEvent* event) final;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Hiding hands the keyboard back first (HandKeyboardBack).
  void setVisible(bool visible) override;
  void resizeEvent(QResizeEvent* event) override;
  // After the window's own show steps, which may size it, and whenever it
  // is resized while shown, the window is put inside the available screen
  // (screen_fit.h).
  bool event(QEvent* event) override;

 private:
  bool HandleKey(QWidget* focus, QKeyEvent* event);
  bool DialogKey(QWidget* focus, QKeyEvent* event);
  void MoveFocus(bool next);
  bool CanClose() const;
  void InitComponent(QWidget* root);
  void BuildCommandMenu();
  void OpenTool(const std::function<void(TEForm&)>& tool);
  void BindFunctionKey(QAction* action, QObject* component);

  bool FDOSEmulation = true;
  bool FStandardKeyHandling = false;
  bool created_ = false;                  // FormCreate has run
  QList<QAction*> action_teclas_;         // F2 … F12
  QMenu* command_menu_ = nullptr;         // the command menu, owned as a child
  QToolButton* command_button_ = nullptr;  // opens the command menu
  bool command_button_docked_ = false;     // the button lives in a row of the window
};

// The shared plain tool window, created at start-up.
extern TEForm* EForm;
// The control that was active when the calculator was asked for (Ctrl+T).
extern QPointer<QWidget> SourceControl;

// Shows a control's hint in the status bar of its TEForm window (an empty
// text when its ShowHint is off); nothing outside a TEForm.
void ShowControlHint(QWidget* control);

// The part of the text after the first "-", trimmed; the text itself
// without one.
QString SinRaya(const QString& text);
// Enables the control's function-key action when it has one, else the
// control.
void QZEnabled(QWidget* control, bool flag);
// Shows and enables the component's action when it has one, else shows the
// control.
void QZVisible(QObject* component, bool flag);
// Hides the progress meter and repaints the status panel (when given).
void DisableMeter(QProgressBar* meter, QWidget* panel);

// Where the print dialog is asked: answers whether to print, with the
// printer set up. Tests install their own; nullptr restores QPrintDialog.
using TPrintDialogSeam = std::function<bool(QPrinter& printer, QWidget* parent)>;
void SetPrintDialogSeam(TPrintDialogSeam seam);
// Asks the print dialog through the seam; answers whether to print.
bool AskPrintDialog(QPrinter& printer, QWidget* parent);

// The glyphs of bit buttons: image n of the shared button image list
// (nullptr: none).
using TButtonGlyphSource = std::function<QIcon(int image_index)>;
void SetButtonGlyphSource(TButtonGlyphSource source);
