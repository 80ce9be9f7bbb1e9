/*
 * Lets the user pick a printer, a page range and a number of copies, and publishes the result in
 * public fields. The constructor fills the list from the catalogue, showEvent resets part of the
 * input, and a key filter limits what can be typed as copies. Nothing is written back until
 * Aceptar, which stores the numbers, sets the catalogue's printer and accepts the dialog. The
 * caller reads NumCopies, FromPage and ToPage after that.
 */
#include "printing/windows/select_printer.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "printing/report/printer_catalogue.h"

TSelectPrinter::TSelectPrinter(TPrinterCatalogue& catalogue, QWidget* parent)
    : TEForm(parent), catalogue_(catalogue) {
  setObjectName(QStringLiteral("SelectPrinter"));
  setWindowTitle(QStringLiteral("Seleccionar Impresora"));
  auto* layout = new QVBoxLayout(this);
  PrinterComboBox = new QComboBox(this);
  PrinterComboBox->setObjectName(QStringLiteral("PrinterComboBox"));
  PrinterComboBox->addItems(catalogue_.Printers());
  // On a list that cannot be edited, setCurrentText selects a matching entry and changes nothing
  // if there is none, so an unknown printer leaves the initial selection.
  PrinterComboBox->setCurrentText(catalogue_.ApplicationPrinter());
  layout->addWidget(PrinterComboBox);

  RangeGroup = new QGroupBox(QStringLiteral("Rango de Impresión"), this);
  auto* range = new QGridLayout(RangeGroup);
  Todas = new QRadioButton(QStringLiteral("Todas"), RangeGroup);
  Todas->setObjectName(QStringLiteral("Todas"));
  Todas->setChecked(true);
  Paginas = new QRadioButton(QStringLiteral("&Páginas"), RangeGroup);
  Paginas->setObjectName(QStringLiteral("Paginas"));
  FromEdt = new QLineEdit(QStringLiteral("1"), RangeGroup);
  FromEdt->setObjectName(QStringLiteral("FromEdt"));
  ToEdt = new QLineEdit(QStringLiteral("999"), RangeGroup);
  ToEdt->setObjectName(QStringLiteral("ToEdt"));
  auto* from_label = new QLabel(QStringLiteral("&Desde :"), RangeGroup);
  from_label->setBuddy(FromEdt);
  auto* to_label = new QLabel(QStringLiteral("&to:"), RangeGroup);
  to_label->setBuddy(ToEdt);
  range->addWidget(Todas, 0, 0);
  range->addWidget(Paginas, 1, 0);
  range->addWidget(from_label, 1, 1);
  range->addWidget(FromEdt, 1, 2);
  range->addWidget(to_label, 1, 3);
  range->addWidget(ToEdt, 1, 4);
  layout->addWidget(RangeGroup);
  // The two radios exclude each other, so one click toggles both and runs RangeChanged twice. It
  // derives everything from Paginas, so the repeat does no harm.
  connect(Todas, &QRadioButton::toggled, this, &TSelectPrinter::RangeChanged);
  connect(Paginas, &QRadioButton::toggled, this, &TSelectPrinter::RangeChanged);

  CopiesGroup = new QGroupBox(QStringLiteral("Copias"), this);
  auto* copies = new QHBoxLayout(CopiesGroup);
  NCopies = new QLineEdit(QString::number(NumCopies), CopiesGroup);
  NCopies->setObjectName(QStringLiteral("NCopies"));
  // Routes the edit's key presses and focus changes to FormEventFilter, which holds the typing
  // rules.
  NCopies->installEventFilter(this);
  auto* copies_label = new QLabel(QStringLiteral("Número de copias :"), CopiesGroup);
  copies_label->setBuddy(NCopies);
  copies->addWidget(copies_label);
  copies->addWidget(NCopies);
  layout->addWidget(CopiesGroup);

  auto* buttons = new QHBoxLayout;
  B_Aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
  B_Aceptar->setObjectName(QStringLiteral("B_Aceptar"));
  B_Aceptar->setDefault(true);
  B_Cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
  B_Cancelar->setObjectName(QStringLiteral("B_Cancelar"));
  buttons->addStretch();
  buttons->addWidget(B_Aceptar);
  buttons->addWidget(B_Cancelar);
  layout->addLayout(buttons);
  connect(B_Aceptar, &QPushButton::clicked, this, &TSelectPrinter::Aceptar);
  connect(B_Cancelar, &QPushButton::clicked, this, &TEForm::CloseWindow);
  // "Todas" was checked before the signals were connected, so the page edits have to be disabled
  // by hand this first time.
  RangeChanged();
}

// Shows NumCopies as it stands now, so a value the caller set after construction, or one accepted
// earlier, appears. The last page is not reset and keeps what was typed.
void TSelectPrinter::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  FromEdt->setText(QStringLiteral("1"));
  NCopies->setText(QString::number(NumCopies));
}

// The page edits can be used only while "Páginas" is chosen; Aceptar ignores their text otherwise.
void TSelectPrinter::RangeChanged() {
  FromEdt->setEnabled(Paginas->isChecked());
  ToEdt->setEnabled(Paginas->isChecked());
}

// Returning true swallows the event, so the edit never sees the key. Everything let through goes
// on to the base class.
bool TSelectPrinter::FormEventFilter(QObject* watched, QEvent* event) {
  if (watched == NCopies && event->type() == QEvent::KeyPress) {
    // The copies edit's own rule: digits and Backspace only, two digits at
    // most and never past 31; other keys (Enter, Tab, Esc) move on.
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    if (key->key() == Qt::Key_Backspace) return TEForm::FormEventFilter(watched, event);
    if (text.size() == 1 && text[0].isDigit()) {
      const QString current = NCopies->text();
      // The digit is tested as if added at the end: after "3", a 1 gives 31 and passes, while a 2
      // would give 32 and is swallowed. A third digit is refused by length alone.
      if (current.size() >= 2 || (current + text).toInt() > 31) return true;
      return TEForm::FormEventFilter(watched, event);
    }
    // Letters and signs stop here. Enter, Tab and Esc carry control characters and arrows carry no
    // text, so they pass.
    if (!text.isEmpty() && text[0].isPrint()) return true;
  }
  // Backspace can empty the edit, so leaving it empty puts back one copy.
  if (watched == NCopies && event->type() == QEvent::FocusOut && NCopies->text().isEmpty())
    NCopies->setText(QStringLiteral("1"));
  return TEForm::FormEventFilter(watched, event);
}

void TSelectPrinter::Aceptar() {
  // The typing rule allows up to 31, but MaxCopies decides here: with the default of 10, "25"
  // becomes 10. Empty text reads as 0 and becomes 1. The inner max keeps the upper bound at 1 or
  // more, since std::clamp needs a lower bound not above the upper one.
  NumCopies = std::clamp(NCopies->text().toInt(), 1, std::max(1, MaxCopies));
  NCopies->setText(QString::number(NumCopies));
  // Both pages at 0 mean that no range was chosen.
  FromPage = Paginas->isChecked() ? FromEdt->text().toInt() : 0;
  ToPage = Paginas->isChecked() ? ToEdt->text().toInt() : 0;
  // With no printer to choose from the text is empty and the catalogue keeps its setting. This
  // runs on acceptance only, so cancelling leaves the catalogue alone.
  if (!PrinterComboBox->currentText().isEmpty()) catalogue_.SetApplicationPrinter(PrinterComboBox->currentText());
  accept();
}
