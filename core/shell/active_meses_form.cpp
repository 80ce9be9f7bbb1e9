/*
 * Shows the closed periods as a list and hands the user's choice back through public fields. The
 * caller sets the selection mode and NoLoadPath, fills the list with ActivePeriodos, and then
 * shows the form, because showEvent picks the starting line from what is already there. Accepting
 * copies data from Nodos, which runs parallel to the lines: line i shows Nodos[i], so the list
 * must keep the order it was filled in.
 */
#include "core/shell/active_meses_form.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/pascal_format.h"
#include "core/settings.h"

TKelvoActiveMesesForm::TKelvoActiveMesesForm(QWidget* owner) : TEForm(owner) {
  setObjectName("KelvoActiveMesesForm");
  setWindowTitle("Activando periodos Anteriores");
  FileList = new QTreeWidget(this);
  FileList->setObjectName("FileList");
  FileList->setRootIsDecorated(false);
  FileList->setColumnCount(3);
  FileList->setHeaderLabels({"Periodo", "Fechas del Periodo", "Directorio Datos"});
  FileList->setColumnWidth(0, 80);
  FileList->setColumnWidth(1, 160);
  FileList->setColumnWidth(2, 363);
  // Stays disabled until ActivePeriodos finds at least one period.
  FileList->setEnabled(false);
  FileList->setContextMenuPolicy(Qt::ActionsContextMenu);
  Marcartodos1 = new QAction("Marcar todos", FileList);
  Desmarcartodos1 = new QAction("Desmarcar Todos", FileList);
  FileList->addAction(Marcartodos1);
  FileList->addAction(Desmarcartodos1);
  connect(Marcartodos1, &QAction::triggered, this, [this] { Marcartodos1Click(1); });
  connect(Desmarcartodos1, &QAction::triggered, this, [this] { Marcartodos1Click(0); });
  connect(FileList, &QTreeWidget::itemClicked, this, [this] { FileListClick(); });
  // Unlike the button, a double click leaves closing to the handler, which calls done only after a
  // single-selection choice with NoLoadPath off.
  connect(FileList, &QTreeWidget::itemDoubleClicked, this, [this] { B_Aceptar001Click(); });

  B_Aceptar001 = new QPushButton("&Aceptar", this);
  B_Aceptar001->setObjectName("B_Aceptar001");
  B_Aceptar001->setEnabled(false);
  B_Cancelar = new QPushButton("&Cancelar", this);
  B_Cancelar->setObjectName("B_Cancelar");
  for (QPushButton* button : {B_Aceptar001, B_Cancelar}) button->setAutoDefault(false);
  // The button's modal result closes the window whatever the handler did.
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] {
    B_Aceptar001Click();
    done(mrOk);
  });
  connect(B_Cancelar, &QPushButton::clicked, this, [this] { done(mrCancel); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(B_Aceptar001);
  buttons->addWidget(B_Cancelar);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FileList);
  layout->addLayout(buttons);
  resize(640, 300);
}

void TKelvoActiveMesesForm::SetMultiSelect(bool multiple) {
  FileList->setSelectionMode(multiple ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
}

// Replaces both Nodos and the lines, so calling it again refreshes the list without leaving old
// indexes behind.
bool TKelvoActiveMesesForm::ActivePeriodos() {
  Nodos = ListPeriodos();
  FileList->clear();
  FileList->setEnabled(!Nodos.empty());
  for (const TNodoHistorico& node : Nodos) {
    auto* line = new QTreeWidgetItem(FileList);
    line->setText(0, QString::fromStdString(node.Name));
    line->setText(1, QString::fromStdString("Del : " + DateToStr(node.FechaI) + " Al " + DateToStr(node.FechaF)));
    line->setText(2, QString::fromStdString(node.DataPathL));
  }
  return !Nodos.empty();
}

// Starts on the last line, which has the highest period key, and enables accepting. With an empty
// list it returns early and the button stays disabled.
void TKelvoActiveMesesForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  if (FileList->topLevelItemCount() == 0) return;
  FileList->setCurrentItem(FileList->topLevelItem(FileList->topLevelItemCount() - 1));
  B_Aceptar001->setEnabled(true);
  B_Aceptar001->setFocus();
}

void TKelvoActiveMesesForm::FileListClick() { B_Aceptar001->setEnabled(true); }

void TKelvoActiveMesesForm::Marcartodos1Click(int tag) {
  for (int i = 0; i < FileList->topLevelItemCount(); ++i) FileList->topLevelItem(i)->setSelected(tag == 1);
}

void TKelvoActiveMesesForm::B_Aceptar001Click() {
  if (FileList->selectionMode() == QAbstractItemView::MultiSelection) {
    // The texts are appended below, so an earlier result must go first; with no line selected
    // PathReturn ends up empty. This branch leaves the dates and SourcePeriodo untouched.
    PathReturn.clear();
    for (int i = 0; i < FileList->topLevelItemCount(); ++i) {
      if (FileList->topLevelItem(i)->isSelected())
        PathReturn += ProcesarDirectorio(Nodos[static_cast<std::size_t>(i)].DataPathL);
    }
    return;
  }
  // The index is -1 when there is no current line, and the result fields then keep their former
  // values.
  const int line = FileList->indexOfTopLevelItem(FileList->currentItem());
  if (line < 0) return;
  const TNodoHistorico& node = Nodos[static_cast<std::size_t>(line)];
  PathReturn = node.DataPathL;
  FActualInit = node.FechaI;
  FFinalInit = node.FechaF;
  // The folder and dates are already set here; this path only adds the caption, such as " del
  // 01/01/2024 al 31/01/2024" for January 2024, and leaves the open tables alone.
  if (NoLoadPath) {
    SourcePeriodo = " del " + DateToStr(node.FechaI) + " al " + DateToStr(node.FechaF);
    return;
  }
  // The callback is optional, and calling an empty std::function would throw. It runs before done,
  // so the tables are closed by the time the form reports mrOk.
  if (CloseTables) CloseTables();
  done(mrOk);
}
