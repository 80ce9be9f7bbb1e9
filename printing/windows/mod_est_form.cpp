/*
 * Edits either 36 period descriptions or thirteen numbers on one panel of twelve rows plus a
 * current-period row. In the description use the panel moves between three year pages, and a
 * page's tag is the position in LocalPeriodos where its twelve entries start. Changing page first
 * saves the edits at offset_, then loads the new page's entries. LocalPeriodos has to be filled
 * before ShowCurrentYear; UpdatePeriodoActivado later copies all of it to the settings. SetValues
 * and ReadValues serve the number use and leave LocalPeriodos alone.
 */
#include "printing/windows/mod_est_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "core/text_codec.h"
#include "core/widgets/kelvo_prop.h"

namespace {

constexpr std::size_t kDescriptionCapacity = 40;
constexpr int kEditLength = 20;
const char* const kMonths[] = {"Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
                               "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};

}  // namespace

TKelvoModEst::TKelvoModEst(QWidget* parent) : TEForm(parent) {
  setObjectName(QStringLiteral("KelvoModEst"));
  auto* layout = new QVBoxLayout(this);
  MainPages = new QTabWidget(this);
  MainPages->setObjectName(QStringLiteral("MainPages"));
  MainPages->setTabPosition(QTabWidget::South);
  // The current year is the first tab but the last third of the array: row 11 of Tab2003 is entry
  // 24 + 11 = 35, and row 0 of Tab2001 is entry 0.
  const std::pair<QWidget**, int> pages[] = {{&Tab2003, 24}, {&Tab2002, 12}, {&Tab2001, 0}};
  const char* names[] = {"Tab2003", "Tab2002", "Tab2001"};
  for (int i = 0; i < 3; ++i) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(names[i]));
    SetComponentTag(page, pages[i].second);
    new QVBoxLayout(page);
    *pages[i].first = page;
    MainPages->addTab(page, QString());
  }
  PanelBack = new QWidget(Tab2003);
  PanelBack->setObjectName(QStringLiteral("PanelBack"));
  auto* grid = new QGridLayout(PanelBack);
  for (int i = 0; i < 12; ++i) {
    LabelPeriodo[static_cast<std::size_t>(i)] = new QLabel(QString::fromLatin1(kMonths[i]), PanelBack);
    LabelPeriodo[static_cast<std::size_t>(i)]->setObjectName(QStringLiteral("LabelPeriodo%1").arg(i + 1));
    auto* edit = new QLineEdit(PanelBack);
    edit->setObjectName(QStringLiteral("Label") + QString::fromLatin1(kMonths[i]));
    edit->setMaxLength(kEditLength);
    SetComponentTag(edit, i + 1);
    LabelMes[static_cast<std::size_t>(i)] = edit;
    auto* number = new QLineEdit(PanelBack);
    number->setObjectName(QString::fromLatin1(kMonths[i]));
    number->setAlignment(Qt::AlignRight);
    Meses[static_cast<std::size_t>(i)] = number;
    grid->addWidget(LabelPeriodo[static_cast<std::size_t>(i)], i, 0);
    grid->addWidget(edit, i, 1);
    grid->addWidget(number, i, 2);
  }
  LabelPeriodoActual = new QLabel(QStringLiteral("Mes Actual :"), PanelBack);
  LabelPeriodoActual->setObjectName(QStringLiteral("LabelPeriodoActual"));
  MesActual = new QLineEdit(PanelBack);
  MesActual->setObjectName(QStringLiteral("MesActual"));
  MesActual->setAlignment(Qt::AlignRight);
  grid->addWidget(LabelPeriodoActual, 12, 0);
  grid->addWidget(MesActual, 12, 2);
  Tab2003->layout()->addWidget(PanelBack);
  layout->addWidget(MainPages, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  B_Aceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
  B_Aceptar->setObjectName(QStringLiteral("B_Aceptar001"));
  B_Cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
  B_Cancelar->setObjectName(QStringLiteral("B_Cancelar002"));
  for (QPushButton* button : {B_Aceptar, B_Cancelar}) {
    // With autoDefault on, Enter in one of the edits could press a button and close the dialog.
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  connect(B_Aceptar, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(B_Cancelar, &QPushButton::clicked, this, [this] { done(mrCancel); });
  // Connected only after the panel exists: adding the first tab already emits currentChanged, and
  // the handler would work on edits not yet created.
  connect(MainPages, &QTabWidget::currentChanged, this, [this](int index) { MainPagesChange(index); });
}

TKelvoModEst::~TKelvoModEst() = default;

void TKelvoModEst::SetYearCaption(int index, const QString& caption) { MainPages->setTabText(index, caption); }

// `offset` may run from 0 to 24, as offset + t has to stay below 36. An empty description gets its
// month name in the label while the edit stays empty, so the fallback is not saved as a
// description.
void TKelvoModEst::ActivarPeriodos(int offset) {
  offset_ = offset;
  for (std::size_t t = 0; t < 12; ++t) {
    Meses[t]->setVisible(false);
    LabelMes[t]->setVisible(true);
  }
  MesActual->setVisible(false);
  LabelPeriodoActual->setVisible(false);
  for (std::size_t t = 0; t < 12; ++t) {
    const QString text = QString::fromStdString(LocalPeriodos[static_cast<std::size_t>(offset) + t]);
    LabelMes[t]->setText(text);
    LabelPeriodo[t]->setText(text.isEmpty() ? QString::fromLatin1(kMonths[t]) : text);
  }
}

// Writes to the entries recorded in offset_, so it has to run before ActivarPeriodos changes that;
// otherwise one year's texts would land in another's entries.
void TKelvoModEst::ActualizarPeriodos() {
  for (std::size_t t = 0; t < 12; ++t)
    LocalPeriodos[static_cast<std::size_t>(offset_) + t] =
        Utf8Left(LabelMes[t]->text().toStdString(), kDescriptionCapacity);
}

void TKelvoModEst::MainPagesChange(int index) {
  // What was typed on the page left is kept before the panel moves.
  ActualizarPeriodos();
  QWidget* page = MainPages->widget(index);
  if (page == nullptr) return;
  // Adding the panel to another page's layout also reparents it, which takes it off the old page.
  // Going from the current to the previous year saves entries 24-35 and then shows 12-23.
  page->layout()->addWidget(PanelBack);
  ActivarPeriodos(ComponentTag(page));
}

void TKelvoModEst::ShowCurrentYear() {
  // Without the blocker, a change of page here would run MainPagesChange, which writes the edits'
  // old texts over the working copy before it is shown. With signals off, the panel has to be
  // moved by hand.
  const QSignalBlocker blocker(MainPages);
  MainPages->setCurrentWidget(Tab2003);
  Tab2003->layout()->addWidget(PanelBack);
  ActivarPeriodos(24);
}

void TKelvoModEst::UpdatePeriodoActivado() {
  ActualizarPeriodos();
  Settings().PeriodosDescription = LocalPeriodos;
}

void TKelvoModEst::SetValues(const std::array<double, 13>& values, const std::array<std::string, 13>& labels) {
  MainPages->tabBar()->setVisible(false);
  const int decimals = OcultarDecimales ? 0 : SourceDecimales;
  // Two decimals give "%18.2N", a number with thousands separators padded to 18 places; trimming
  // removes the padding.
  const std::string format = "%18." + std::to_string(decimals) + "N";
  auto shown = [&format](double value) { return QString::fromStdString(Format(format, {value})).trimmed(); };
  for (std::size_t t = 0; t < 12; ++t) {
    LabelMes[t]->setVisible(false);
    Meses[t]->setVisible(true);
    Meses[t]->setText(shown(values[t]));
    LabelPeriodo[t]->setText(QString::fromStdString(labels[t]));
  }
  MesActual->setVisible(true);
  MesActual->setText(shown(values[12]));
  LabelPeriodoActual->setVisible(true);
  LabelPeriodoActual->setText(QString::fromStdString(labels[12]));
}

void TKelvoModEst::ReadValues(std::array<double, 13>& values) const {
  std::array<double, 13> read{};
  for (std::size_t t = 0; t < 13; ++t) {
    const QLineEdit* edit = t < 12 ? Meses[t] : MesActual;
    if (!TryStrToFloat(Convert_Mask(edit->text().toStdString(), 1), read[t]))
      ::DisplayDebugMessage(windowTitle().toStdString(), 1);
  }
  values = read;
}
