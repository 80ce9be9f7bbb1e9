/*
 * Shows a modal pick list of package counts beside what they hold and turns the picked row into a
 * quantity. LoadCapacidad fills rows_ and the tree in the same order, so a tree row number is also
 * an index into rows_; Chosen relies on that. NCapacidad has to be set and LoadCapacidad run
 * before the window shows, because showEvent selects the first row only if there is one. The
 * buttons set ActiveOrigen before closing with mrOk, and Chosen then combines row and origin.
 */
#include "documents/sales/kelvo_help_empaque_form.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

TKelvoHelpEmpaqueForm::TKelvoHelpEmpaqueForm(QWidget* parent) : TEForm(parent) {
  setObjectName("KelvoHelpEmpaqueForm");
  setWindowTitle("Información de Empaque");
  auto* layout = new QVBoxLayout(this);
  ListaCapacidad = new QTreeWidget(this);
  ListaCapacidad->setObjectName("ListaCapacidad");
  ListaCapacidad->setRootIsDecorated(false);
  ListaCapacidad->setUniformRowHeights(true);
  ListaCapacidad->setColumnCount(2);
  ListaCapacidad->setHeaderLabels({"Cantidad", "Capacidad o Contenido"});
  QHeaderView* header = ListaCapacidad->header();
  header->setSectionsClickable(false);
  header->setSectionResizeMode(QHeaderView::Fixed);
  header->setStretchLastSection(false);
  header->resizeSection(0, 110);
  header->resizeSection(1, 125);
  QFont bold = ListaCapacidad->font();
  bold.setBold(true);
  ListaCapacidad->setFont(bold);
  ListaCapacidad->setStyleSheet("QTreeView::item { height: 18px; }");
  layout->addWidget(ListaCapacidad);
  auto* buttons = new QHBoxLayout;
  B_Cantidad = new QPushButton("&Cantidad", this);
  B_Cantidad->setObjectName("B_Cantidad");
  B_Capacidad = new QPushButton("C&apacidad", this);
  B_Capacidad->setObjectName("B_Capacidad");
  buttons->addWidget(B_Cantidad);
  buttons->addWidget(B_Capacidad);
  layout->addLayout(buttons);
  connect(B_Cantidad, &QPushButton::clicked, this, [this] {
    ActiveOrigen = 0;
    done(mrOk);
  });
  connect(B_Capacidad, &QPushButton::clicked, this, [this] {
    ActiveOrigen = 1;
    done(mrOk);
  });
  ListaCapacidad->installEventFilter(this);
  setFixedWidth(110 + 125 + 40);
}

void TKelvoHelpEmpaqueForm::LoadCapacidad() {
  // The leading :: picks the free function; without it the name would mean this method, which
  // takes no argument.
  rows_ = ::LoadCapacidad(NCapacidad);
  ListaCapacidad->clear();
  for (const TNodoCapacity& row : rows_) {
    auto* item = new QTreeWidgetItem(
        ListaCapacidad, {QString::fromStdString(CantidadText(row)), QString::fromStdString(CapacidadText(row))});
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  }
}

Currency TKelvoHelpEmpaqueForm::Chosen() const {
  QTreeWidgetItem* item = ListaCapacidad->currentItem();
  // -1 stands for no current row and is passed on for ChosenQuantity to deal with.
  const int selected = item == nullptr ? -1 : ListaCapacidad->indexOfTopLevelItem(item);
  return ChosenQuantity(rows_, selected, ActiveOrigen);
}

void TKelvoHelpEmpaqueForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    // Multiplied before dividing, since 65 / 100 alone is 0 in integers: a screen 1080 high gives
    // 702.
    resize(width(), area.height() * 65 / 100);
    move(area.left() + 100, y());
  }
  if (ListaCapacidad->topLevelItemCount() > 0) ListaCapacidad->setCurrentItem(ListaCapacidad->topLevelItem(0));
  SetDOSEmulation(true);
  SetStandardKeyHandling(true);
  ListaCapacidad->setFocus();
}

bool TKelvoHelpEmpaqueForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (watched == ListaCapacidad && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      done(mrOk);
      // Answering true stops the tree from also acting on the key.
      return true;
    }
  }
  return TEForm::FormEventFilter(watched, event);
}
