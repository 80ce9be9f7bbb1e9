/*
 * Gives the sales document windows their common set-up from the kind, menu entry and counter
 * handed to the constructor. Creation fixes the counter, caption and policy once, and the first
 * show loads the source buttons. PrepareModificarCorrelativo reads AllowModifyCorrelativo a single
 * time, so that flag has to be settled, and the header panel built, before it is called.
 */
#include "documents/sales/kelvo_ventas_documento_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "core/menu_tables.h"
#include "core/under_construction.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_prop.h"

void TKelvoVentasDocumentoForm::FormCreate() {
  TKelvoVentasForm::FormCreate();
  if (documento_created_) return;
  documento_created_ = true;
  PrxDocumento = counter_;
  SourceOperacion = kind_;
  setWindowTitle(QString::fromStdString(MenuCaption(menu_entry_)));
  Label_Deposito->setText(QString::fromStdString(MenuCaption("Menu_Depositos") + " : "));
  ApplyPolicy(TSalesPolicy::FromUserOptions(kind_));
  setProperty("ExitControl", QVariant::fromValue<QObject*>(DepositoTarget));
  // Set before PrepareGrid so that the grid is prepared with five columns.
  TitElementos = 5;
  PrepareGrid();
  DisplayPesoTransaccion();
}

void TKelvoVentasDocumentoForm::ActiveBotones() {
  TKelvoVentasForm::ActiveBotones();
  Label_Descripcion->setText(QString::fromStdString(MenuCaption(menu_entry_)));
}

void TKelvoVentasDocumentoForm::InitDescuentosMaximos(Currency maximum) {
  // A maximum of 12 sets both limits to 12 even where the user's policy says 5; 0 or less falls
  // back to the policy, read again from the user's options.
  if (maximum > Currency()) {
    MaxDescuentoParcial = MaxDescuentoGlobal = maximum;
    return;
  }
  const TSalesPolicy policy = TSalesPolicy::FromUserOptions(kind_);
  MaxDescuentoParcial = policy.Otros.T_MaxDescuentoParcial;
  MaxDescuentoGlobal = policy.Otros.T_MaxDescuentoGlobal;
}

void TKelvoVentasDocumentoForm::showEvent(QShowEvent* event) {
  TKelvoVentasForm::showEvent(event);
  // Qt sends a show event each time the window reappears; the buttons are loaded at the first one
  // only.
  if (documento_shown_) return;
  documento_shown_ = true;
  LoadBotonesSource(false, true, ComponentTag(this));
}

void TKelvoVentasDocumentoForm::PrepareModificarCorrelativo() {
  // The pointer doubles as the guard: a second call would add another button to the header.
  if (B_ModificarCorrelativo != nullptr) return;
  B_ModificarCorrelativo = new QPushButton("<>", PanelEncabezado);
  B_ModificarCorrelativo->setObjectName("B_ModificarCorrelativo");
  B_ModificarCorrelativo->setFixedWidth(B_ModificarCorrelativo->fontMetrics().horizontalAdvance("<>") + 16);
  connect(B_ModificarCorrelativo, &QPushButton::clicked, this, [this] { B_ModificarCorrelativoClick(); });
  // The label's grid is found by search: indexOf answers -1 for a grid without it. Label and
  // button then share one box in the label's old cell, so the other cells keep their places.
  for (QGridLayout* grid : PanelEncabezado->findChildren<QGridLayout*>()) {
    const int at = grid->indexOf(Label_Documento);
    if (at < 0) continue;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(at, &row, &column, &rows, &columns);
    grid->removeWidget(Label_Documento);
    auto* box = new QHBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(Label_Documento);
    box->addWidget(B_ModificarCorrelativo);
    grid->addLayout(box, row, column);
    break;
  }
  B_ModificarCorrelativo->setVisible(AllowModifyCorrelativo);
  // A hidden button takes no room in a Qt layout, so the label grows by the button's width and the
  // gap: a minimum of 100 and a button of 40 give 144.
  if (!AllowModifyCorrelativo)
    Label_Documento->setMinimumWidth(Label_Documento->minimumWidth() + B_ModificarCorrelativo->width() + 4);
}

// The number change of the sales window is not in this version yet.
void TKelvoVentasDocumentoForm::B_ModificarCorrelativoClick() { OpcionEnConstruccion(6); }
