/*
 * Shows the records of a table cursor as a read-only list and gives back the key of one of them.
 * The public fields must be set before LoadRegister, which walks the cursor to Eof and leaves it
 * there. The Aceptar button and a double click both end in Choose, which writes RecFile before it
 * closes the dialog, while Cancelar rejects and leaves RecFile as it was.
 */
#include "core/shell/kelvo_info_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "engine/dataset/nuxtor_table.h"

TKelvoInfoForm::TKelvoInfoForm(QWidget* parent) : QDialog(parent) {
  setObjectName("KelvoInfoForm");
  setWindowTitle("INFORMACION");
  Titulo = new QLabel(this);
  Titulo->setObjectName("Titulo");
  Lista = new QTableWidget(this);
  Lista->setObjectName("Lista");
  Lista->setSelectionBehavior(QAbstractItemView::SelectRows);
  Lista->setSelectionMode(QAbstractItemView::SingleSelection);
  Lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
  B_Aceptar = new QPushButton("&Aceptar", this);
  B_Aceptar->setObjectName("B_Aceptar");
  B_Cancelar = new QPushButton("&Cancelar", this);
  B_Cancelar->setObjectName("B_Cancelar");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(B_Aceptar);
  buttons->addWidget(B_Cancelar);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Titulo);
  layout->addWidget(Lista);
  layout->addLayout(buttons);
  connect(B_Aceptar, &QPushButton::clicked, this, [this] { Choose(Lista->currentRow()); });
  connect(B_Cancelar, &QPushButton::clicked, this, &QDialog::reject);
  connect(Lista, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { Choose(row); });
}

void TKelvoInfoForm::LoadRegister(bool from_first) {
  Titulo->setText(SourceName);
  Lista->clear();
  // clear() drops the items and headers but keeps the table's size, and new rows are numbered from
  // rowCount(), so the old rows have to go here.
  Lista->setRowCount(0);
  if (TableSource == nullptr || !TableSource->Active()) return;
  nuxtor::TNUXTORTable& table = *TableSource;
  const int columns = table.FieldCount();
  Lista->setColumnCount(columns);
  QStringList titles;
  for (int i = 0; i < columns; ++i) titles.append(QString::fromStdString(table.Fields()[i]->FieldName()));
  Lista->setHorizontalHeaderLabels(titles);
  if (from_first) table.First();
  for (; !table.Eof(); table.Next()) {
    const int row = Lista->rowCount();
    Lista->insertRow(row);
    for (int i = 0; i < columns; ++i)
      Lista->setItem(row, i, new QTableWidgetItem(QString::fromStdString(table.Fields()[i]->AsString())));
  }
  Lista->horizontalHeader()->setMinimumSectionSize(ActiveMinWidth);
  if (Lista->rowCount() > 0) Lista->selectRow(0);
}

void TKelvoInfoForm::Choose(int row) {
  // With no current row currentRow() is -1, so Aceptar on an empty list does nothing and the
  // dialog stays open.
  if (row < 0 || row >= Lista->rowCount()) return;
  // Column 0 stands when KeyField is empty or matches no title; if several titles match, the last
  // one wins.
  int column = 0;
  for (int i = 0; i < Lista->columnCount(); ++i) {
    if (!KeyField.empty() && Lista->horizontalHeaderItem(i)->text().toStdString() == KeyField) column = i;
  }
  RecFile = Lista->item(row, column)->text().toStdString();
  done(QDialog::Accepted);
}
