/*
 * Drives one print job through a small window of stacked pages: the progress page, or the
 * confirmation page when the job asks for one. Showing the window opens the job's sources and
 * queues the activation step, which runs the job from the progress page; on the confirmation page
 * the buttons start or cancel it instead. The job reports back through OnDispose, which lifts the
 * lock on closing and starts the timer that closes the window. InActive keeps a late activation
 * from starting the job again, and CloseFormUpdate holds the window open until OnDispose has come.
 */
#include "printing/windows/report_designer_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/widgets/keyboard_entry.h"
#include "printing/report/printer_catalogue.h"

TReportDesignerForm* TReportDesignerForm::ReportDesignerForm = nullptr;

namespace {

QPushButton* Button(const QString& name, const QString& caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  // In a Qt dialog Enter presses an auto-default button even from another field, so the buttons
  // give that up.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

TReportDesignerForm::TReportDesignerForm(PrintJobOptions options, QWidget* owner, TKelvoDataModules* data)
    : TEForm(owner), job_(options, data) {
  setObjectName(QStringLiteral("ReportDesignerForm"));
  // A pop-up with a border and no caption bar.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
  setFixedSize(352, 220);
  auto* layout = new QVBoxLayout(this);
  PagePrinting = new QStackedWidget(this);
  PagePrinting->setObjectName(QStringLiteral("PagePrinting"));
  layout->addWidget(PagePrinting);

  TabPrint = new QWidget(PagePrinting);
  TabPrint->setObjectName(QStringLiteral("TabPrint"));
  auto* print = new QVBoxLayout(TabPrint);
  LabelUpdate = new QLabel(QStringLiteral("Espere Imprimiendo ..."), TabPrint);
  LabelUpdate->setObjectName(QStringLiteral("LabelUpdate"));
  LabelUpdate->setWordWrap(true);
  UpdateAnimate = new QProgressBar(TabPrint);
  UpdateAnimate->setObjectName(QStringLiteral("UpdateAnimate"));
  UpdateAnimate->setTextVisible(false);
  UpdateAnimate->setRange(0, 1);
  B_CancelarPrint002 = Button(QStringLiteral("B_CancelarPrint002"), QStringLiteral("&Cancelar"), TabPrint);
  B_CancelarPrint002->setVisible(false);
  print->addStretch();
  print->addWidget(LabelUpdate);
  print->addWidget(UpdateAnimate);
  auto* cancel_row = new QHBoxLayout;
  cancel_row->addStretch();
  cancel_row->addWidget(B_CancelarPrint002);
  print->addLayout(cancel_row);
  print->addStretch();
  connect(B_CancelarPrint002, &QPushButton::clicked, this, &TReportDesignerForm::B_CancelarPrint002Click);

  TabConfig = new QWidget(PagePrinting);
  TabConfig->setObjectName(QStringLiteral("TabConfig"));
  auto* config = new QGridLayout(TabConfig);
  Edit_Titulo = new QLineEdit(TabConfig);
  Edit_Titulo->setObjectName(QStringLiteral("Edit_Titulo"));
  Edit_Titulo->setMaxLength(30);
  ComboPrinter = new QComboBox(TabConfig);
  ComboPrinter->setObjectName(QStringLiteral("ComboPrinter"));
  ComboPrinter->setEnabled(false);
  Edit_Copias = new QSpinBox(TabConfig);
  Edit_Copias->setObjectName(QStringLiteral("Edit_Copias"));
  // Zero is allowed: B_Aceptar001Click then passes 0 to the job without turning to the progress
  // page.
  Edit_Copias->setRange(0, 999);
  Edit_Copias->setValue(1);
  const auto add_row = [config](int row, const QString& caption, QWidget* field) {
    auto* label = new QLabel(caption, field->parentWidget());
    label->setBuddy(field);
    config->addWidget(label, row, 0);
    config->addWidget(field, row, 1);
  };
  add_row(0, QStringLiteral("Titulo Reporte :"), Edit_Titulo);
  add_row(1, QStringLiteral("Impresora :"), ComboPrinter);
  add_row(2, QStringLiteral("Número de copias :"), Edit_Copias);
  B_Aceptar001 = Button(QStringLiteral("B_Aceptar001"), QStringLiteral("&Aceptar"), TabConfig);
  B_Cancelar002 = Button(QStringLiteral("B_Cancelar002"), QStringLiteral("&Cancelar"), TabConfig);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(B_Aceptar001);
  buttons->addWidget(B_Cancelar002);
  config->addLayout(buttons, 3, 0, 1, 2);
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { B_Aceptar001Click(0); });
  connect(B_Cancelar002, &QPushButton::clicked, this, [this] { B_Aceptar001Click(1); });

  TabQrDesign = new QWidget(PagePrinting);
  TabQrDesign->setObjectName(QStringLiteral("TabQrDesign"));
  PagePrinting->addWidget(TabPrint);
  PagePrinting->addWidget(TabConfig);
  PagePrinting->addWidget(TabQrDesign);
  PagePrinting->setCurrentWidget(TabPrint);

  MTimer = new QTimer(this);
  MTimer->setObjectName(QStringLiteral("MTimer"));
  MTimer->setSingleShot(true);
  // With interval 0 the close waits for the next turn of the event loop, so the window is not
  // closed from inside the job's own call to OnDispose.
  MTimer->setInterval(0);
  connect(MTimer, &QTimer::timeout, this, [this] { close(); });

  job_.OnDispose = [this] { DisposeResource(); };
  // The job runs on the window's thread; pumping events lets the progress bar move and a click on
  // "&Cancelar" arrive meanwhile.
  job_.Pump = [] { QCoreApplication::processEvents(); };
  job_.Warn = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };

  const RegConfigPrint& format = job_.NodoLocal->DataFile;
  const QString title = QString::fromStdString(format.NameReport.str());
  setWindowTitle(title);
  Edit_Titulo->setText(title.left(30));
  if (job_.NeedsConfirmation()) {
    Edit_Copias->setValue(job_.InitialCopies());
    const QString wanted = QString::fromStdString(format.PrinterName.str());
    // The printer is a choice only when the format confirms and is not tied to the default
    // printer. NeedsConfirmation may hold without ConfirmPrint, and then both the printer and the
    // copies are shown but locked.
    ComboPrinter->setEnabled(format.ConfirmPrint && !format.UsePredeterminada);
    if (ComboPrinter->isEnabled()) {
      // Qt selects the first item added to an empty combo, so when no printer matches, the first
      // one stays selected.
      ComboPrinter->addItems(Catalogue().Printers());
      // Every match is selected in turn, so the last one stays.
      for (int i = 0; i < ComboPrinter->count(); ++i)
        if (TPrintJob::PrinterMatches(ComboPrinter->itemText(i), wanted)) ComboPrinter->setCurrentIndex(i);
    } else {
      // The locked combo still carries the format's printer, because B_Aceptar001Click takes the
      // printer's name from it.
      ComboPrinter->addItem(wanted);
      ComboPrinter->setCurrentIndex(0);
    }
    Edit_Copias->setEnabled(format.ConfirmPrint);
    PagePrinting->setCurrentWidget(TabConfig);
  }
}

// Covers a window destroyed without an accepted close. The job is a member, so it is still alive
// while this body runs.
TReportDesignerForm::~TReportDesignerForm() {
  if (sources_open_) job_.DeActiveFileOperation();
}

// A catalogue given to the job comes before the shared one, so the list and the progress text
// follow the same source as each other.
TPrinterCatalogue& TReportDesignerForm::Catalogue() {
  return job_.Catalogue ? *job_.Catalogue : TPrinterCatalogue::Shared();
}

void TReportDesignerForm::showEvent(QShowEvent* event) {
  // A job printed at once, with nothing to confirm or cancel, only shows
  // itself working: it takes no keyboard (the show event comes before the
  // window is mapped), and what the clerk types meanwhile waits for the
  // window after it.
  const bool printing_only = PagePrinting->currentWidget() == TabPrint && !job_.VisibleCancel;
  setAttribute(Qt::WA_ShowWithoutActivating, printing_only);
  SetHoldsNoKeys(this, printing_only);
  TEForm::showEvent(event);
  // Once the job has been started or confirmed, showing the window again must not open the sources
  // a second time.
  if (!InActive) {
    FormShow();
    // Activation may not reach a window of every platform; the first turn
    // of the event loop stands in for it.
    QTimer::singleShot(0, this, &TReportDesignerForm::FormActivate);
  }
}

bool TReportDesignerForm::event(QEvent* event) {
  // Queued rather than called, so the job does not run inside the handling of the activation
  // event. This and showEvent may both queue a call; FormActivate lets the first one through.
  if (event->type() == QEvent::WindowActivate) QTimer::singleShot(0, this, &TReportDesignerForm::FormActivate);
  return TEForm::event(event);
}

void TReportDesignerForm::FormShow() {
  CloseFormUpdate = false;
  B_CancelarPrint002->setVisible(job_.VisibleCancel);
  const RegConfigPrint& format = job_.NodoLocal->DataFile;
  setWindowTitle(QString::fromStdString(format.PrinterName.str()));
  // The sources are opened before any route can start the job, and the flag tells closeEvent and
  // the destructor that they have to be closed.
  job_.ActiveFileOperation();
  sources_open_ = true;
  if (PagePrinting->currentWidget() == TabPrint) {
    ActivarUpdate();
  } else if (format.ConfirmPrint && ComboPrinter->isEnabled()) {
    ComboPrinter->setFocus();
  } else if (format.ConfirmPrint) {
    Edit_Copias->setFocus();
  } else {
    B_Aceptar001->setFocus();
  }
}

void TReportDesignerForm::ActivarUpdate() {
  PagePrinting->setCurrentWidget(TabPrint);
  // A range of 0 to 0 makes Qt show a busy bar with no percentage; DisposeResource puts 0 to 1
  // back to stop it.
  UpdateAnimate->setRange(0, 0);
  const RegConfigPrint& format = job_.NodoLocal->DataFile;
  LabelUpdate->setText(QStringLiteral("Espere imprimiendo ... ") +
                       (format.UsePredeterminada ? Catalogue().ApplicationPrinter()
                                                 : QString::fromStdString(format.PrinterName.str())));
}

void TReportDesignerForm::FormActivate() {
  // A queued call may arrive after the window has been hidden, or after an earlier call has done
  // the work.
  if (InActive || !isVisible()) return;
  // Set before Run, because events pumped during the job can bring another activation here.
  InActive = true;
  // On the confirmation page the activation only counts as used; the job waits for
  // B_Aceptar001Click.
  if (PagePrinting->currentWidget() == TabPrint) job_.Run();
}

void TReportDesignerForm::B_Aceptar001Click(int tag) {
  // ActivarUpdate turns to TabPrint, where a late activation would call Run on top of
  // RunConfirmed; setting the flag first prevents that. Tag 0 accepts and tag 1 cancels.
  InActive = true;
  if (tag == 1) {
    job_.CancelConfirmation();
    return;
  }
  const int copies = Edit_Copias->value();
  if (copies > 0) {
    setWindowTitle(ComboPrinter->currentText());
    ActivarUpdate();
  }
  job_.RunConfirmed(copies, ComboPrinter->currentText());
}

void TReportDesignerForm::B_CancelarPrint002Click() { job_.CancelPrinting(); }

// The one place that allows closing, so each way of ending a job, cancelling included, has to come
// through OnDispose for the window to go away.
void TReportDesignerForm::DisposeResource() {
  UpdateAnimate->setRange(0, 1);
  CloseFormUpdate = true;
  MTimer->start();
}

// Escape reaches a Qt dialog as reject and not as a close event, so the lock is tested here as
// well.
void TReportDesignerForm::reject() {
  if (CloseFormUpdate) TEForm::reject();
}

void TReportDesignerForm::closeEvent(QCloseEvent* event) {
  if (!CloseFormUpdate) {
    event->ignore();
    return;
  }
  // Clearing the flag keeps the destructor from closing the same sources again.
  if (sources_open_) {
    job_.DeActiveFileOperation();
    sources_open_ = false;
  }
  TEForm::closeEvent(event);
}
