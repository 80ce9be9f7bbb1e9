/*
 * Collects what to chart and hands it to the chart window. The opener sets the public fields and
 * fills both lists through InitValoresPorDefecto; from then on each click or check change runs
 * ReviewYears, which takes a snapshot with Data() and adjusts the visible year group and the
 * grouping box to it. The widgets hold the choice, and the counts kept in the form are copies from
 * the latest snapshot. "&Ejecutar" takes a new snapshot and opens the chart only if that is
 * complete.
 */
#include "printing/windows/select_grafico_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "core/shell/app_exception.h"
#include "printing/windows/graphics_form.h"
#include "printing/windows/statistics_model.h"

namespace {

// The custom context menu policy makes a right click emit customContextMenuRequested, which the
// constructor connects to the shared mark and unmark menu.
QListWidget* CheckList(QWidget* parent, const char* name, int tag) {
  auto* list = new QListWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setProperty("Tag", tag);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  return list;
}

// The item joins the list, which owns it, before its flags and check state are set, so those calls
// emit itemChanged unless the caller blocks the list's signals. A check box is drawn only once a
// check state is stored.
void AddCheckItem(QListWidget* list, const QString& text, bool checked) {
  auto* item = new QListWidgetItem(text, list);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

}  // namespace

TSelectGrafico::TSelectGrafico(QWidget* parent) : TEForm(parent) {
  setObjectName(QStringLiteral("SelectGrafico"));
  setWindowTitle(QStringLiteral("Configuración de Gráficos"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  layout->addLayout(top, 1);

  auto* left = new QVBoxLayout;
  GroupAnosCheck = new QGroupBox(QStringLiteral("Años"), this);
  GroupAnosCheck->setObjectName(QStringLiteral("GroupAnosCheck"));
  auto* checks = new QVBoxLayout(GroupAnosCheck);
  Check2000 = new QCheckBox(GroupAnosCheck);
  Check1999 = new QCheckBox(GroupAnosCheck);
  Check1998 = new QCheckBox(GroupAnosCheck);
  Check2000->setObjectName(QStringLiteral("Check2000"));
  Check1999->setObjectName(QStringLiteral("Check1999"));
  Check1998->setObjectName(QStringLiteral("Check1998"));
  Check2000->setChecked(true);
  GroupAnosBottom = new QGroupBox(QStringLiteral("Años"), this);
  GroupAnosBottom->setObjectName(QStringLiteral("GroupAnosBottom"));
  auto* radios = new QVBoxLayout(GroupAnosBottom);
  Radio2000 = new QRadioButton(GroupAnosBottom);
  Radio1999 = new QRadioButton(GroupAnosBottom);
  Radio1998 = new QRadioButton(GroupAnosBottom);
  Radio2000->setObjectName(QStringLiteral("Radio2000"));
  Radio1999->setObjectName(QStringLiteral("Radio1999"));
  Radio1998->setObjectName(QStringLiteral("Radio1998"));
  Radio2000->setChecked(true);
  // Position 0 is the current year and 1 and 2 the years before it. The captions, checks and
  // radios must stay in this same order, which Data() repeats for CheckedYears and RadioYear.
  const QString captions[] = {Q(StatisticsYearCaption(0)), Q(StatisticsYearCaption(1)), Q(StatisticsYearCaption(2))};
  QCheckBox* const year_checks[] = {Check2000, Check1999, Check1998};
  QRadioButton* const year_radios[] = {Radio2000, Radio1999, Radio1998};
  for (int y = 0; y < 3; ++y) {
    year_checks[y]->setText(captions[y]);
    year_radios[y]->setText(captions[y]);
    checks->addWidget(year_checks[y]);
    radios->addWidget(year_radios[y]);
    // clicked fires for the user's actions but not for setChecked, so code that checks a year
    // itself has to call ReviewYears afterwards, as showEvent does.
    connect(year_checks[y], &QCheckBox::clicked, this, [this] { ReviewYears(); });
    connect(year_radios[y], &QRadioButton::clicked, this, [this] { ReviewYears(); });
  }
  GroupAnosBottom->setVisible(false);
  left->addWidget(GroupAnosCheck);
  left->addWidget(GroupAnosBottom);

  GroupStat = new QGroupBox(QStringLiteral("Acumulado"), this);
  GroupStat->setObjectName(QStringLiteral("GroupStat"));
  auto* stat = new QVBoxLayout(GroupStat);
  RadioStat = new QButtonGroup(this);
  int id = 0;
  // The button ids 0 to 3 follow this order and Data() passes the checked id on as the grouping,
  // so moving a caption changes its meaning: "Trimestre" is 1 and "Doce períodos" is 3.
  for (const char* caption : {"Un Período", "Trimestre", "Semestre ", "Doce períodos"}) {
    auto* radio = new QRadioButton(QString::fromUtf8(caption), GroupStat);
    RadioStat->addButton(radio, id++);
    stat->addWidget(radio);
  }
  RadioStat->button(0)->setChecked(true);
  left->addWidget(GroupStat);
  left->addWidget(new QLabel(QStringLiteral("Escala :"), this));
  TipoEscala = new QComboBox(this);
  TipoEscala->setObjectName(QStringLiteral("TipoEscala"));
  // Data() stores the position, not the text, so the order matters: position n stands for 1 to the
  // nth power of ten, as "1:1,000" at position 3.
  TipoEscala->addItems({"1:1", "1:10", "1:100", "1:1,000", "1:10,000", "1:100,000", "1:1,000,000", "1:10,000,000",
                        "1:100,000,000"});
  left->addWidget(TipoEscala);
  IncNulo = new QCheckBox(QStringLiteral("Incluir valores nulos "), this);
  IncNulo->setObjectName(QStringLiteral("IncNulo"));
  IncNulo->setChecked(true);
  left->addWidget(IncNulo);
  left->addStretch(1);
  top->addLayout(left);

  auto* lists = new QGridLayout;
  lists->addWidget(new QLabel(QStringLiteral("Períodos"), this), 0, 0);
  lists->addWidget(new QLabel(QStringLiteral("Operaciones"), this), 0, 1);
  ListMeses = CheckList(this, "ListMeses", 0);
  ListOperaciones = CheckList(this, "ListOperaciones", 1);
  lists->addWidget(ListMeses, 1, 0);
  lists->addWidget(ListOperaciones, 1, 1);
  top->addLayout(lists, 1);
  // One menu serves both lists. Its actions do not know which list it was opened on; MarcarTodas
  // finds that in TTag.
  auto* menu = new QMenu(this);
  connect(menu->addAction(QStringLiteral("Marcar todas")), &QAction::triggered, this, [this] { MarcarTodas(true); });
  connect(menu->addAction(QStringLiteral("Desmarcar todas")), &QAction::triggered, this, [this] { MarcarTodas(false); });
  for (QListWidget* list : {ListMeses, ListOperaciones}) {
    // Mouse presses in a list arrive at its viewport rather than at the list widget, so the filter
    // has to sit there for FormEventFilter to see them.
    list->viewport()->installEventFilter(this);
    connect(list, &QListWidget::itemChanged, this, [this] { ReviewYears(); });
    connect(list, &QListWidget::customContextMenuRequested, this,
            [list, menu](const QPoint& at) { menu->popup(list->viewport()->mapToGlobal(at)); });
  }

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  B_Ejecutar001 = new QPushButton(QStringLiteral("&Ejecutar"), this);
  B_Ejecutar001->setObjectName(QStringLiteral("B_Ejecutar001"));
  B_Cancelar002 = new QPushButton(QStringLiteral("&Cancelar"), this);
  B_Cancelar002->setObjectName(QStringLiteral("B_Cancelar002"));
  for (QPushButton* button : {B_Ejecutar001, B_Cancelar002}) {
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  connect(B_Ejecutar001, &QPushButton::clicked, this, [this] {
    // Qt does not support exceptions leaving a slot, so whatever the chart throws is caught here
    // and given to the application's handler.
    try {
      B_Ejecutar001Click();
    } catch (...) {
      AppOnException(std::current_exception());
    }
  });
  connect(B_Cancelar002, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

TSelectGrafico::~TSelectGrafico() = default;

// Notes which list was pressed and leaves the event to the base class. The press comes before the
// menu's action, so MarcarTodas finds TTag already set; before any press it is 0, the periods.
bool TSelectGrafico::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    if (watched == ListMeses->viewport()) TTag = 0;
    if (watched == ListOperaciones->viewport()) TTag = 1;
  }
  return TEForm::FormEventFilter(watched, event);
}

void TSelectGrafico::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // A projection charts the current year alone.
  if (ShowProyeccion) {
    Check1999->setVisible(false);
    Check1998->setVisible(false);
    // Checked and then disabled, so the user cannot take the current year out of a projection.
    Check2000->setChecked(true);
    Check2000->setEnabled(false);
  }
  // Runs on each showing because the opener may have changed fields since the constructor, and
  // setChecked above does not trigger it.
  ReviewYears();
}

void TSelectGrafico::InitValoresPorDefecto(const std::array<std::string, 13>& periods,
                                           const std::vector<std::string>& kinds) {
  // Without the blockers each added item would run ReviewYears through itemChanged while the lists
  // are half filled. One call at the end replaces them all.
  const QSignalBlocker a(ListMeses), b(ListOperaciones);
  ListMeses->clear();
  for (const std::string& period : periods) AddCheckItem(ListMeses, Q(period), true);
  ListOperaciones->clear();
  for (std::size_t k = 0; k < kinds.size(); ++k) AddCheckItem(ListOperaciones, Q(kinds[k]), k == 0);
  ReviewYears();
}

// Works on the list that TTag names and leaves the other as it is.
void TSelectGrafico::MarcarTodas(bool check) {
  QListWidget* list = TTag == 0 ? ListMeses : ListOperaciones;
  {
    // Blocks the list's own signals so that 13 changed items cause one ReviewYears instead of 13.
    // The check boxes still repaint, since the view follows its model, which is not blocked.
    const QSignalBlocker blocker(list);
    for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(check ? Qt::Checked : Qt::Unchecked);
  }
  ReviewYears();
}

// Copies the widgets and the opener's fields into one TChartData without changing the form.
// ReviewYears and B_Ejecutar001Click both work from such a copy, so screen state and chart follow
// the same rules.
TChartData TSelectGrafico::Data() const {
  TChartData data;
  data.EjeX = EjeX;
  data.EjeY = EjeY;
  data.EjeZ = EjeZ;
  data.SourceGrafico = SourceGrafico;
  // Stops at 13, the number of periods InitValoresPorDefecto takes, even if the list were longer;
  // a shorter list leaves the remaining entries at their defaults.
  for (int i = 0; i < ListMeses->count() && i < 13; ++i) {
    data.PeriodLabels[static_cast<std::size_t>(i)] = S(ListMeses->item(i)->text());
    data.CheckedPeriods[static_cast<std::size_t>(i)] = ListMeses->item(i)->checkState() == Qt::Checked;
  }
  // The two vectors run in parallel: entry k of each describes the same operation.
  for (int i = 0; i < ListOperaciones->count(); ++i) {
    data.Operations.push_back(S(ListOperaciones->item(i)->text()));
    data.CheckedOperations.push_back(ListOperaciones->item(i)->checkState() == Qt::Checked);
  }
  data.YearCaptions = {S(Check2000->text()), S(Check1999->text()), S(Check1998->text())};
  data.CheckedYears = {Check2000->isChecked(), Check1999->isChecked(), Check1998->isChecked()};
  // Falls back to 0, the current year, when neither of the older years is chosen.
  data.RadioYear = Radio1999->isChecked() ? 1 : Radio1998->isChecked() ? 2 : 0;
  data.Caption = S(windowTitle());
  data.PrefixAnos = PrefixAnos;
  data.ShowProyeccion = ShowProyeccion;
  data.LengthAbrevia = LengthAbrevia;
  data.Scale = TipoEscala->currentIndex();
  data.IncNulo = IncNulo->isChecked();
  // Has to follow the copying of the checks and precede the grouping, which reads CMeses. With
  // "Trimestre" chosen (id 1), a CMeses of 3 gives grouping 1, while a CMeses of 1 gives 0.
  data.ReviewYears();
  // The grouping counts only while it can be chosen: two periods or more.
  data.Grouping = data.CMeses > 1 && RadioStat->checkedId() > 0 ? RadioStat->checkedId() : 0;
  return data;
}

// Only visibility, enabling and the counts change here, never a check state, so the signals that
// call this method are not raised again by it.
void TSelectGrafico::ReviewYears() {
  const TChartData data = Data();
  COperaciones = data.COperaciones;
  CMeses = data.CMeses;
  CAnos = data.CAnos;
  // The two year groups take turns: radios when a single year must be picked, checks otherwise.
  // Exactly one of them is left unhidden.
  GroupAnosBottom->setVisible(data.RadioMode);
  GroupAnosCheck->setVisible(!data.RadioMode);
  // A disabled group keeps its selected button, which is why Data() tests CMeses again instead of
  // trusting the selection.
  GroupStat->setEnabled(CMeses > 1);
}

void TSelectGrafico::B_Ejecutar001Click() {
  ReviewYears();
  const TChartData data = Data();
  if (!data.Complete()) {
    MessageDlg("Parámetros incompletos", mtWarning, mbOK);
    return;
  }
  // The chart window gets its own snapshot plus the scale as text, since the snapshot holds only
  // the scale's position. exec() blocks until it closes; this form stays open for another chart.
  TKelvoGraphics graphics(data, TipoEscala->currentText(), this);
  graphics.exec();
}
