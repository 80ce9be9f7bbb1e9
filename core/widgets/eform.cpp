/*
 * Builds and runs the common behaviour of the windows: function-key actions, the command menu, the
 * creation pass, printing, closing and placement on the screen. The constructor makes the actions
 * and the menu and joins the program-wide event filter; the first show runs FormCreate, which
 * needs the derived window's controls to exist. A menu choice carries its number to WMSysCommand,
 * which opens a shared tool or calls a hook. Esc and closing meet in reject, which CanClose can
 * refuse. The print dialog and the button glyphs come from functions shared by the whole program.
 */
#include "core/widgets/eform.h"
#include "core/widgets/keyboard_entry.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QToolButton>

#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "core/under_construction.h"
#include "core/working_period.h"
#include "core/widgets/app_event_filters.h"
#include "core/widgets/kelvo_edit.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/kelvo_shape.h"
#include "core/widgets/screen_fit.h"
#include "core/widgets/tool_windows.h"

TEForm* EForm = nullptr;
QPointer<QWidget> SourceControl;
bool TEForm::CanModifyWindows = false;

namespace {

// The tools subsystem, whose windows the commands open.
constexpr int kToolsSubsystem = 16;
// The command button and the strip reserved for it at the window's top.
constexpr int kCommandButtonSide = 18;
// 18 + 2 = 20: resizeEvent puts the button 1 pixel down, which leaves 1 above and 1 below it.
constexpr int kCommandStrip = kCommandButtonSide + 2;

TPrintDialogSeam& PrintDialogSeam() {
  // Made on the first call, so it can be set whatever the order in which globals are initialised.
  // Empty until then.
  static TPrintDialogSeam seam;
  return seam;
}

TButtonGlyphSource& ButtonGlyphSource() {
  static TButtonGlyphSource source;
  return source;
}

}  // namespace

void SetPrintDialogSeam(TPrintDialogSeam seam) { PrintDialogSeam() = std::move(seam); }

bool AskPrintDialog(QPrinter& printer, QWidget* parent) {
  if (PrintDialogSeam()) return PrintDialogSeam()(printer, parent);
  QPrintDialog dialog(&printer, parent);
  dialog.setObjectName(QStringLiteral("FormDialog"));
  dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintSelection |
                    QAbstractPrintDialog::PrintPageRange);
  return dialog.exec() == QDialog::Accepted;
}

void SetButtonGlyphSource(TButtonGlyphSource source) { ButtonGlyphSource() = std::move(source); }

TEForm::TEForm(QWidget* parent) : QDialog(parent) {
  for (int number = 2; number <= 12; ++number) {
    auto* action = new QAction(QStringLiteral("F%1").arg(number), this);
    action->setObjectName(QStringLiteral("F%1").arg(number));
    // F2 is Key_F1 + 1. The actions are appended in key order, which FunctionKeyAction relies on.
    action->setShortcut(QKeySequence(Qt::Key_F1 + (number - 1)));
    action->setShortcutContext(Qt::WindowShortcut);
    action->setEnabled(false);  // until a component is bound to the key
    addAction(action);
    action_teclas_.append(action);
  }
  command_menu_ = new QMenu(this);
  command_menu_->setObjectName(QStringLiteral("CommandMenu"));
  connect(command_menu_, &QMenu::triggered, this, [this](QAction* action) {
    if (action->data().isValid()) WMSysCommand(action->data().toInt());
  });
  command_button_ = new QToolButton(this);
  command_button_->setObjectName(QStringLiteral("CommandMenuButton"));
  command_button_->setText(QStringLiteral("≡"));
  command_button_->setFocusPolicy(Qt::NoFocus);
  command_button_->setAutoRaise(true);
  command_button_->setFixedSize(kCommandButtonSide, kCommandButtonSide);
  command_button_->setToolTip(QStringLiteral("Menú de la ventana (Alt+Espacio)"));
  // The button has a strip of its own above the window's controls, so that
  // it covers none of them whatever the window's layout.
  setContentsMargins(0, kCommandStrip, 0, 0);
  connect(command_button_, &QToolButton::clicked, this, [this] {
    command_menu_->popup(command_button_->mapToGlobal(QPoint(0, command_button_->height())));
  });
  auto* open_menu = new QAction(this);
  open_menu->setObjectName(QStringLiteral("CommandMenuShortcut"));
  open_menu->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Space));
  open_menu->setShortcutContext(Qt::WindowShortcut);
  connect(open_menu, &QAction::triggered, command_button_, &QToolButton::click);
  addAction(open_menu);
  SetListening(true);
}

TEForm::~TEForm() {
  // The registered callback holds this and must not outlive it.
  AppEventFilters::Remove(this);
  if (EForm == this) EForm = nullptr;
}

bool TEForm::Listening() const { return AppEventFilters::Contains(this); }

void TEForm::SetListening(bool on) {
  if (on == Listening()) return;
  if (on) {
    AppEventFilters::Add(this, [this](QObject* watched, QEvent* event) {
      return PressAltButton(*this, watched, event) || FormEventFilter(watched, event);
    });
  } else {
    AppEventFilters::Remove(this);
  }
}

void TEForm::SetDOSEmulation(bool on) {
  FDOSEmulation = on;
  if (on) FStandardKeyHandling = false;
}

void TEForm::SetStandardKeyHandling(bool on) {
  FStandardKeyHandling = on;
  if (on) FDOSEmulation = false;
}

QAction* TEForm::FunctionKeyAction(int key_number) const {
  if (key_number < 2 || key_number > 12) return nullptr;
  return action_teclas_[key_number - 2];
}

QAction* TEForm::AddCommand(const QString& caption, int command) {
  QAction* action = command_menu_->addAction(caption);
  action->setData(command);
  return action;
}

void TEForm::FormCreate() {
  if (created_) return;
  // Set before the work, so that a call from within the pass returns at once and a pass that
  // raised is not run again.
  created_ = true;
  RealHelpTopic = ComponentHelpContext(this);
  // Errors while dressing labels and pages leave the window usable.
  try {
    const auto& prices = Settings().PreciosInv;
    for (QObject* component : findChildren<QObject*>()) {
      if (auto* pages = qobject_cast<QTabWidget*>(component); pages != nullptr && pages->count() > 0) {
        pages->setCurrentIndex(0);
      } else if (auto* label = qobject_cast<QLabel*>(component)) {
        const int32_t tag = ComponentTag(label);
        // Tags 1001 to 1006 pick entries 0 to 5: a label with tag 1003 shows prices[2].
        if (tag >= 1001 && tag <= 1006) label->setText(QString::fromStdString(prices[tag - 1001]));
      }
    }
  } catch (const std::exception&) {
  }
  for (QPushButton* button : findChildren<QPushButton*>()) {
    // Qt makes the buttons of a dialog auto-default, and a focused one would then answer Enter;
    // both flags have to go.
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  InitComponent(this);
  BuildCommandMenu();
  LoadConfigInfo();
  LoadConfigFiltros();
  // Cleared after BuildCommandMenu, which reads it, and after the configuration hooks, which can
  // still do so; the next window starts without it.
  CanModifyWindows = false;
  LoadBotonesSource(false, false, ComponentTag(this));
}

void TEForm::InitComponent(QWidget* root) {
  const TKelvoSettings& settings = Settings();
  for (QWidget* control : root->findChildren<QWidget*>()) {
    if (auto* shape = qobject_cast<TShape*>(control)) {
      // Lines and thin bars, up to 10 high or 1 wide, and shapes tagged TagShape or above keep
      // their designed visibility.
      if (shape->height() > 10 && shape->width() > 1 && ComponentTag(shape) < settings.TagShape) {
        shape->setVisible(settings.ShowShadow);
      }
      continue;
    }
    if (auto* number = qobject_cast<TKelvoNumberEdit*>(control)) {
      // A field designed with no decimals keeps none; one with 2 takes DecimalAllowMto instead.
      if (number->KelvoNumberObject().Decimales() > 0 && !NoInitDecimales) {
        number->KelvoNumberObject().SetDecimales(settings.DecimalAllowMto);
        number->SetInitText(number->InitText());
      }
    }
    // Codes, names and typed values may hold "<": a label of the window
    // that did not ask for rich text shows its text as it is.
    if (auto* label = qobject_cast<QLabel*>(control); label != nullptr && label->textFormat() == Qt::AutoText) {
      label->setTextFormat(Qt::PlainText);
    }
    if (control->inherits("QLineEdit") || control->inherits("QPlainTextEdit") || control->inherits("QTextEdit") ||
        control->inherits("QComboBox") || control->inherits("QAbstractSpinBox")) {
      SetBooleanProperty(control, QStringLiteral("Ctl3D"), settings.Show3D);
    }
    if (auto* button = qobject_cast<QPushButton*>(control); button != nullptr && ButtonGlyphSource()) {
      // Glyph n of a button named "…nnn" is image n − 1 of the shared list.
      const QString name = button->objectName();
      bool numbered = false;
      // "BitBtn012" gives 12 and so image 11; "Btn1" ends in "tn1", which is no number, and keeps
      // its look.
      const int glyph = name.size() >= 3 ? name.right(3).toInt(&numbered) : 0;
      if (numbered && glyph > 0) {
        try {
          button->setIcon(ButtonGlyphSource()(glyph - 1));
        } catch (const std::exception&) {
        }
      }
    }
  }
}

void TEForm::BuildCommandMenu() {
  const TKelvoSettings& settings = Settings();
  command_menu_->addSeparator();
  AddCommand(QStringLiteral("&Calculadora   CTRL+T"), kCmdCalculadora);
  AddCommand(QStringLiteral("&Calendario"), kCmdCalendario);
  if (settings.AllowPrinter) AddCommand(QStringLiteral("&Imprimir Forma"), kCmdImprimirForma);
  if (settings.ShowSystemModule) {
    command_menu_->addSeparator();
    AddCommand(QStringLiteral("&Sistema"), kCmdSistema);
  }
  // Key assignment needs the setting, a positive window tag, user "1" and an existing metrics
  // directory, all together.
  const bool may_assign = settings.AllowAsociar && ComponentTag(this) > 0 && settings.ActiveUser == "1" &&
                          DirectoryExists(settings.EXECPATH + settings.METRICSPATH);
  // A window opened for configuration runs LoadTeclasFuncion even when keys may not be assigned;
  // otherwise it takes may_assign.
  if (CanModifyWindows) {
    command_menu_->addSeparator();
    AddCommand(QStringLiteral("&Configurar Ventana"), kCmdConfigurarVentana);
    if (may_assign) AddCommand(QStringLiteral("&Asociar Teclas"), kCmdAsociarTeclas);
    LoadTeclasFuncion();
  } else if (may_assign) {
    command_menu_->addSeparator();
    AddCommand(QStringLiteral("&Asociar Teclas"), kCmdAsociarTeclas);
    LoadTeclasFuncion();
  }
}

void TEForm::OpenTool(const std::function<void(TEForm&)>& tool) {
  // Calling an empty function would throw, so a tool not installed gives the under-construction
  // notice.
  if (tool) {
    tool(*this);
  } else {
    OpcionEnConstruccion(kToolsSubsystem);
  }
}

void TEForm::WMSysCommand(int command) {
  switch (command) {
    case kCmdCalculadora: OpenTool(ToolWindows().Calculator); break;
    case kCmdCalendario: OpenTool(ToolWindows().Calendar); break;
    case kCmdSistema: OpenTool(ToolWindows().SystemInformation); break;
    case kCmdImprimirForma: PrintForm(); break;
    case kCmdConfigurarVentana: ConfigurarVentana(); break;
    case kCmdAsociarTeclas: OpenTool(ToolWindows().KeyAssignment); break;
    case kCmdMetrics: LoadMetricsWindow(); break;
    case kCmdDetalles: LoadDetalles(); break;
    case kCmdMargenes: ConfigMargenes(0); break;
    case kCmdVentanaInfo: ConfigurarVentanaInfo(); break;
    case kCmdAbstracto380: SystemCommand380(); break;
    case 400:
    case 405:
    case 406:
    case 407: SystemCommand400(command); break;
    case kCmdEmail: ConfigurarEmail(); break;
    case kCmdLoadExcel: LoadConfigExcel(); break;
    case kCmdSaveExcel: SaveConfigExcel(); break;
    // Unknown numbers are ignored, so a descendant has to handle the entries it added in its own
    // override.
    default: break;
  }
}

void TEForm::UsersMessage(int n) { ::UsersMessage(n, windowTitle().toStdString()); }

void TEForm::DisplayDebugMessage(int n) { ::DisplayDebugMessage(windowTitle().toStdString(), n); }

bool TEForm::FechaPeriodoNoOk(bool force, std::string_view date, bool validate) {
  return ::FechaPeriodoNoOk(force, date, validate);
}

void TEForm::PrintForm() {
  QPrinter printer(QPrinter::HighResolution);
  if (!AskPrintDialog(printer, this)) return;
  // Declared after the printer, so that it is destroyed before the device it paints on.
  QPainter painter;
  bool printed = painter.begin(&printer);
  if (printed) {
    // The whole window on one page, scaled down when it does not fit.
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    // At 1200 dots per inch on a 96 dpi screen the scale is 12.5: a window 1000 pixels wide needs
    // 12500 dots, and on a page of 9600 it drops to 9.6. The height can lower it further but not
    // raise it, and one scale serves both directions, so the proportions hold.
    const qreal to_device = printer.resolution() / qreal(logicalDpiX());
    qreal scale = to_device;
    if (width() * scale > page.width()) scale = page.width() / width();
    if (height() * scale > page.height()) scale = std::min(scale, page.height() / height());
    painter.scale(scale, scale);
    render(&painter);
    // Ended here and not by the destructor, so that a failure can still be reported.
    printed = painter.end();
  }
  if (!printed) UsersMessage(38);
}

void TEForm::ConsultaRIF() {
  if (DisableRif) return;
  QString initial;
  // The focused field fills the lookup when it belongs to this window and is a TKelvoEdit or
  // exactly a QLineEdit; comparing the meta-objects keeps out other subclasses.
  if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
      edit != nullptr && edit->window() == this &&
      (qobject_cast<TKelvoEdit*>(edit) != nullptr || edit->metaObject() == &QLineEdit::staticMetaObject)) {
    initial = edit->text();
  }
  const auto& lookup = ToolWindows().TaxpayerLookup;
  if (!lookup) {
    OpcionEnConstruccion(kToolsSubsystem);
    return;
  }
  ProcesarRifTercero(lookup(*this, initial, AllowPasar));
}

bool TEForm::CanClose() const {
  // A dropped-down look-up combo takes Esc and clicks for itself.
  QWidget* focus = QApplication::focusWidget();
  // Both are needed: the flag alone, with the focus elsewhere, does not hold the window open.
  return !(_DropDown && focus != nullptr && GetBooleanProperty(focus, QStringLiteral("LookupCombo")));
}

void TEForm::CloseWindow() { close(); }

void TEForm::reject() {
  if (CanClose()) done(mrCancel);
}

void TEForm::closeEvent(QCloseEvent* event) {
  // Asked before accepting, since reject would otherwise refuse silently while the accepted event
  // went on to hide the window.
  if (!CanClose()) {
    event->ignore();
    return;
  }
  event->accept();
  reject();
}

void TEForm::setVisible(bool visible) {
  // done() hides the dialog through here as well, so closing hands the keyboard back too.
  if (!visible) HandKeyboardBack(this);
  QDialog::setVisible(visible);
}

void TEForm::showEvent(QShowEvent* event) {
  // Comes first, so that the controls are set up before the window counts as shown; on later shows
  // the creation pass is not repeated.
  FormCreate();
  QDialog::showEvent(event);
  HasShow = true;
  if (QWidget* focus = focusWidget()) ShowControlHint(focus);
}

bool TEForm::event(QEvent* event) {
  // The base runs first, because showEvent runs inside it and FormCreate may still change the
  // size. A form embedded in another widget is not moved here.
  const bool handled = QDialog::event(event);
  if (isWindow() && event->type() == QEvent::Show) FitInAvailableScreen(*this);
  // Grown once shown (its layout asking for more room): moved back in, the
  // size it was given kept.
  if (isWindow() && event->type() == QEvent::Resize && isVisible()) FitInAvailableScreen(*this, false);
  return handled;
}

void TEForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (command_button_docked_) return;
  // A window 400 wide puts the button at 400 - 18 - 1 = 381. Controls made after the button would
  // lie above it, hence the raise.
  command_button_->move(width() - command_button_->width() - 1, 1);
  command_button_->raise();
}

void TEForm::DockCommandButton(QBoxLayout* row) {
  // From now on the row's layout places the button, and resizeEvent leaves it alone.
  command_button_docked_ = true;
  setContentsMargins(0, 0, 0, 0);
  row->addWidget(command_button_, 0, Qt::AlignRight | Qt::AlignVCenter);
}
