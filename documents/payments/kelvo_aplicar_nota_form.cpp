/*
 * Shows a list of documents with check boxes and passes the clerk's ticks on to the spreader,
 * which holds the data and works out the amounts. The first showing starts a timer whose step
 * reads the documents, fills the list and either focuses it or closes the dialog. Later ticks go
 * to the spreader first, and the row and the totals are then redrawn from its answer. Row n of the
 * list is element n of the spreader's list, so both must keep the same order. filling_ marks
 * changes made by code, which must not come back as ticks.
 */
#include "documents/payments/kelvo_aplicar_nota_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/pascal_format.h"
#include "core/system_messages.h"
#include "core/qt_text.h"

namespace {

// "Tipo", "Número", "F.Emisión", "F.Vencimiento", "Saldo", "Monto Aplicado".
constexpr int kWidths[6] = {100, 100, 85, 85, 125, 125};

QLabel* Value(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setMinimumWidth(140);
  return label;
}

}  // namespace

TKelvoAplicarNotaForm::TKelvoAplicarNotaForm(NoteSpreader& spreader, QWidget* parent)
    : TEForm(parent), spreader_(spreader) {
  setObjectName(QStringLiteral("KelvoAplicarNotaForm"));
  setWindowTitle(QStringLiteral("Aplicando Notas"));
  auto* layout = new QVBoxLayout(this);
  ListaTransacciones = new QTreeWidget(this);
  ListaTransacciones->setObjectName(QStringLiteral("ListaTransacciones"));
  ListaTransacciones->setRootIsDecorated(false);
  ListaTransacciones->setHeaderLabels({QStringLiteral("Tipo"), QStringLiteral("Número"), QStringLiteral("F.Emisión"),
                                       QStringLiteral("F.Vencimiento"), QStringLiteral("Saldo"),
                                       QStringLiteral("Monto Aplicado")});
  int width = 0;
  for (int i = 0; i < 6; ++i) {
    ListaTransacciones->header()->resizeSection(i, kWidths[i]);
    width += kWidths[i];
  }
  // The six widths add up to 620, so the list is never narrower than 644 pixels and the columns
  // fit without scrolling sideways.
  ListaTransacciones->setMinimumWidth(width + 24);
  // Stays disabled until FillList takes the state from the spreader, so nothing can be ticked
  // before the documents are read.
  ListaTransacciones->setEnabled(false);
  layout->addWidget(ListaTransacciones, 1);
  auto* status = new QGridLayout;
  LabelPorAsignar = Value(this, "LabelPorAsignar");
  LabelAplicado = Value(this, "LabelAplicado");
  LabelTotalSaldo = Value(this, "LabelTotalSaldo");
  LabelTotalDocumentos = Value(this, "LabelTotalDocumentos");
  status->addWidget(new QLabel(QStringLiteral("Monto x Asignar  :"), this), 0, 0);
  status->addWidget(LabelPorAsignar, 0, 1);
  status->addWidget(new QLabel(QStringLiteral("Total Saldo : "), this), 0, 2);
  status->addWidget(LabelTotalSaldo, 0, 3);
  status->addWidget(new QLabel(QStringLiteral("Monto Aplicado  :"), this), 1, 0);
  status->addWidget(LabelAplicado, 1, 1);
  status->addWidget(new QLabel(QStringLiteral("Total Documentos :"), this), 1, 2);
  status->addWidget(LabelTotalDocumentos, 1, 3);
  layout->addLayout(status);
  auto* bottom = new QHBoxLayout;
  Meter = new QProgressBar(this);
  Meter->setObjectName(QStringLiteral("Meter"));
  Meter->setRange(0, 100);
  Meter->hide();
  bottom->addWidget(Meter, 1);
  B_Aceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
  B_Aceptar->setObjectName(QStringLiteral("B_Aceptar"));
  // Push buttons in a QDialog are auto-default, so without this Enter pressed in the list could
  // accept the dialog.
  B_Aceptar->setAutoDefault(false);
  bottom->addWidget(B_Aceptar);
  layout->addLayout(bottom);
  connect(B_Aceptar, &QPushButton::clicked, this, [this] { done(mrOk); });
  // itemChanged also fires for texts and check marks set by code, hence the test of filling_ and
  // of the check box's column.
  connect(ListaTransacciones, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (filling_ || column != 0) return;
    const int row = ListaTransacciones->indexOfTopLevelItem(item);
    spreader_.ListaTransaccionesClickCheck(static_cast<std::size_t>(row), item->checkState(0) == Qt::Checked);
    RefreshRow(row);
    PutStatus();
  });
  // A negative percentage hides the bar; zero or more shows it at that value.
  spreader_.Meter = [this](int percent) {
    Meter->setVisible(percent >= 0);
    if (percent >= 0) Meter->setValue(percent);
  };
  // With the dialog as context object, Qt drops a pending step if the dialog is destroyed first.
  StartTimer = [this](int msec, std::function<void()> step) { QTimer::singleShot(msec, this, std::move(step)); };
}

void TKelvoAplicarNotaForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  if (spreader_.Loaded) {
    PutStatus();
    return;
  }
  if (StartTimer) StartTimer(100, [this] { TimerLoadTimer(); });
}

// A second step queued by another showing ends here once the spreader is loaded, so the list is
// not read twice.
void TKelvoAplicarNotaForm::TimerLoadTimer() {
  if (spreader_.Loaded) return;
  spreader_.ReadTransacciones();
  FillList();
  PutStatus();
  // FillList must come first: it creates row 0 and enables the list, and a disabled widget cannot
  // take the focus.
  if (spreader_.ListEnabled) {
    ListaTransacciones->setCurrentItem(ListaTransacciones->topLevelItem(0));
    ListaTransacciones->setFocus();
  } else {
    UsersMessage(kArchivoSinInformacion);
    done(mrCancel);
  }
}

void TKelvoAplicarNotaForm::FillList() {
  filling_ = true;
  ListaTransacciones->clear();
  for (const TNodoAplicar& node : spreader_.ListaTransacciones) {
    auto* item = new QTreeWidgetItem(ListaTransacciones);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setText(0, Q(NoteSpreader::TipoNombre(node.TipoDoc)));
    item->setText(1, Q(node.Numero));
    item->setText(2, Q(FormatDateTime("dd/mm/yyyy", node.Emision)));
    item->setText(3, Q(FormatDateTime("dd/mm/yyyy", node.Vencimiento)));
    item->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(5, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(4, Q(NoteSpreader::FormatMonto(node.Saldo)));
    item->setCheckState(0, node.Marcado ? Qt::Checked : Qt::Unchecked);
  }
  // Column 5 is filled only here, by the same code that redraws a row after a tick.
  for (int row = 0; row < ListaTransacciones->topLevelItemCount(); ++row) RefreshRow(row);
  filling_ = false;
  ListaTransacciones->setEnabled(spreader_.ListEnabled);
}

void TKelvoAplicarNotaForm::RefreshRow(int row) {
  QTreeWidgetItem* item = ListaTransacciones->topLevelItem(row);
  // topLevelItem gives null for an index outside the list, -1 included.
  if (item == nullptr || row >= static_cast<int>(spreader_.ListaTransacciones.size())) return;
  const TNodoAplicar& node = spreader_.ListaTransacciones[static_cast<std::size_t>(row)];
  // Restores the earlier value instead of clearing it: called from FillList, the flag must stay
  // set until the last row is done.
  const bool was = filling_;
  filling_ = true;
  item->setCheckState(0, node.Marcado ? Qt::Checked : Qt::Unchecked);
  // An unmarked row shows zero, whatever amount its node still holds.
  item->setText(5, Q(NoteSpreader::FormatMonto(node.Marcado ? node.Monto : Currency())));
  filling_ = was;
}

void TKelvoAplicarNotaForm::PutStatus() {
  const NoteSpreader::TStatus status = spreader_.PutStatus();
  LabelPorAsignar->setText(Q(status.PorAsignar));
  LabelAplicado->setText(Q(status.Aplicado));
  LabelTotalSaldo->setText(Q(status.TotalSaldo));
  LabelTotalDocumentos->setText(Q(status.TotalDocumentos));
}
