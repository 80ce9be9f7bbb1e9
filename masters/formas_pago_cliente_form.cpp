/*
 * Shows the excluded payment forms as a check list and passes every user change to forms_, which
 * holds the data. Row n of ListaPagos is item n of forms_.Items, so the two must be filled in the
 * same order and never sorted apart. Changes made by code run under showing_, which keeps them
 * from being taken for the user's. Closing the window saves nothing; SaveFormasDePago is a
 * separate call.
 */
#include "masters/formas_pago_cliente_form.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/widgets/kelvo_prop.h"

TqzFormasPagoClienteForm::TqzFormasPagoClienteForm(nuxtor::TNUXTORTable& formas_pago, nuxtor::TNUXTORTable& users_flag,
                                                   QWidget* parent)
    : TEForm(parent), formas_pago_(formas_pago), users_flag_(users_flag) {
  setObjectName("qzFormasPagoClienteForm");
  setWindowTitle("Excluir Formas de Pago");
  auto* pages = new QTabWidget(this);
  pages->setObjectName("PageControl1");
  pages->tabBar()->hide();
  auto* page = new QWidget;
  pages->addTab(page, QString());
  // A table with no rows, fixed to the height of its header, serves only as the column titles
  // above the list.
  auto* header = new QTableWidget(0, 2, page);
  header->setObjectName("HeaderControl1");
  header->setHorizontalHeaderLabels({QString(), "Descripción"});
  header->horizontalHeader()->resizeSection(0, 24);
  header->horizontalHeader()->setStretchLastSection(true);
  header->verticalHeader()->hide();
  header->setFixedHeight(header->horizontalHeader()->sizeHint().height());
  header->setFocusPolicy(Qt::NoFocus);
  ListaPagos = new QListWidget(page);
  ListaPagos->setObjectName("ListaPagos");
  // With this policy Qt emits customContextMenuRequested, which opens the menu below.
  ListaPagos->setContextMenuPolicy(Qt::CustomContextMenu);
  PopupMenu1 = new QMenu(this);
  const struct {
    const char* caption;
    int tag;
  } entries[] = {{"Marcar todos", 1}, {"Desmarcar todos", 0}, {nullptr, -1}, {"Invertir selección", 2}};
  for (const auto& entry : entries) {
    if (entry.caption == nullptr) {
      PopupMenu1->addSeparator();
      continue;
    }
    QAction* action = PopupMenu1->addAction(entry.caption);
    SetComponentTag(action, entry.tag);
    // Copied so that the lambda holds its own value; entry and the array end with the constructor.
    const int tag = entry.tag;
    connect(action, &QAction::triggered, this, [this, tag] { Marcartodos1Click(tag); });
  }
  // For a scrolling widget the point is in viewport coordinates, so the viewport does the mapping.
  connect(ListaPagos, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(ListaPagos->viewport()->mapToGlobal(at)); });
  connect(ListaPagos, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // itemChanged fires for changes made by code as well as by the user. Without this test,
    // showing a customer's checks would mark items as changed and a later save would process them.
    if (showing_) return;
    forms_.SetChecked(ListaPagos->row(item), item->checkState() == Qt::Checked);
  });
  auto* page_layout = new QVBoxLayout(page);
  page_layout->setSpacing(0);
  page_layout->addWidget(header);
  page_layout->addWidget(ListaPagos);
  auto* note = new QLabel("* Registros marcados quedarán excluidos.", this);
  note->setObjectName("Label1");
  auto* salir = new QPushButton("&Salir", this);
  salir->setObjectName("B_Salir");
  connect(salir, &QPushButton::clicked, this, [this] { done(mrOk); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(note);
  bottom->addStretch();
  bottom->addWidget(salir);
  layout->addLayout(bottom);
  resize(360, 380);
  FormCreate();
  // Has to follow the creation of ListaPagos, which it fills.
  LoadFormasPago();
}

void TqzFormasPagoClienteForm::ShowChecks() {
  // Covers the whole loop, since each setCheckState that alters an item emits itemChanged.
  showing_ = true;
  for (int row = 0; row < ListaPagos->count(); ++row)
    ListaPagos->item(row)->setCheckState(forms_.Items[static_cast<std::size_t>(row)].Checked ? Qt::Checked
                                                                                               : Qt::Unchecked);
  showing_ = false;
}

void TqzFormasPagoClienteForm::LoadFormasPago() {
  forms_.LoadFormasPago(formas_pago_);
  showing_ = true;
  ListaPagos->clear();
  for (const TNodoFormaPago& item : forms_.Items) {
    // Giving the list as parent appends the entry at once, so the flag and check calls that follow
    // already emit itemChanged.
    auto* entry = new QListWidgetItem(QString::fromStdString(item.Descripcion), ListaPagos);
    entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
    entry->setCheckState(Qt::Unchecked);
  }
  showing_ = false;
}

void TqzFormasPagoClienteForm::DisplayFormasDePago(const std::string& code) {
  forms_.DisplayFormasDePago(users_flag_, code);
  ShowChecks();
}

void TqzFormasPagoClienteForm::SaveFormasDePago(const std::string& code) { forms_.SaveFormasDePago(users_flag_, code); }

void TqzFormasPagoClienteForm::CleanListaPagos() {
  forms_.CleanListaPagos();
  ShowChecks();
}

void TqzFormasPagoClienteForm::Marcartodos1Click(int tag) {
  // The data changes first and the list is then redrawn from it; forms_ itself marks the items as
  // changed.
  forms_.Marcartodos(tag);
  ShowChecks();
}
