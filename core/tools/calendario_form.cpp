/*
 * Shows a month calendar in a single reusable dialog. The constructor builds the widget once, and
 * showEvent moves it back to the working date whenever the window is shown, so a month browsed to
 * earlier is not kept. KelvoCalendario hands out the shared instance.
 */
#include "core/tools/calendario_form.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

#include "core/date_time.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/widgets/eform.h"

TKelvoCalendarioForm::TKelvoCalendarioForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("KelvoCalendarioForm"));
  setWindowTitle(QStringLiteral("Calendario"));
  auto* layout = new QVBoxLayout(this);
  Calendario = new QCalendarWidget(this);
  Calendario->setObjectName(QStringLiteral("Calendario"));
  Calendario->setGridVisible(true);
  // Month and day names in Spanish whatever the workstation's language; the
  // week starts on Monday.
  Calendario->setLocale(QLocale(QLocale::Spanish, QLocale::Venezuela));
  Calendario->setFirstDayOfWeek(Qt::Monday);
  layout->addWidget(Calendario);
  // A double click chooses nothing: the calendar only shows dates.
  connect(Calendario, &QCalendarWidget::activated, this, [] {});
}

void TKelvoCalendarioForm::showEvent(QShowEvent* event) {
  TDateTime working;
  // Today's date stands in when the FechaSistema setting does not parse as a date.
  QDate date = QDate::currentDate();
  if (TryStrToDate(Settings().FechaSistema, working)) {
    int year = 0, month = 0, day = 0;
    DecodeDate(working, year, month, day);
    date = QDate(year, month, day);
  }
  Calendario->setSelectedDate(date);
  Calendario->setCurrentPage(date.year(), date.month());
  QDialog::showEvent(event);
}

TKelvoCalendarioForm& KelvoCalendario(QWidget* fallback) {
  static QPointer<TKelvoCalendarioForm> window;
  // Qt deletes the window along with its parent; the QPointer then reads null and the next call
  // builds a new one.
  if (window.isNull()) window = new TKelvoCalendarioForm(EForm != nullptr ? EForm : fallback);
  return *window;
}
