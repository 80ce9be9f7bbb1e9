/*
 * Builds the discount dialog and keeps its amount field usable both as an amount and as a
 * percentage. The constructor lays out a read-only document panel, an entry panel and a button
 * row, and keeps the layouts in protected members so that a derived dialog can add to them. Each
 * showing runs the virtual InitForma, which copies the public data members into the widgets, so
 * the caller has to set them before the dialog is shown. Focus changes on the amount field reach
 * the virtual enter and exit handlers through the event filter.
 */
#include "documents/payments/form_descuentos.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/settings.h"
#include "core/startup/user_options.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/memo_kelvo.h"
#include "core/widgets/tcolor.h"
#include "documents/payments/withholding_vouchers.h"

namespace {

// NoFocus goes further than read-only: neither Tab nor a click stops on the field.
QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setReadOnly(true);
  edit->setFocusPolicy(Qt::NoFocus);
  return edit;
}

}  // namespace

TFormDescuentos::TFormDescuentos(TKelvoDataModules& modules, QWidget* parent) : TKelvoPreformaForm(modules, parent) {
  setWindowTitle(QStringLiteral("Descuento"));
  main_layout_ = new QVBoxLayout(this);
  main_layout_->addWidget(PanelTitulo);

  // InitForma finds this frame by its object name to colour it, and the colour is painted only
  // because the background is auto-filled.
  auto* document_panel = new QFrame(this);
  document_panel->setObjectName(QStringLiteral("PanelDocumento"));
  document_panel->setAutoFillBackground(true);
  document_panel->setFrameShape(QFrame::StyledPanel);
  document_grid_ = new QGridLayout(document_panel);
  struct Field {
    const char* caption;
    const char* label;
    const char* name;
    QLineEdit** edit;
    int row, column;
  };
  // Each row ties a caption to the member that receives its edit. The label goes into the given
  // column and the edit into the next one: LabelVence at row 1, column 2 puts EditVence at row 1,
  // column 3.
  const Field fields[] = {
      {"No. Documento :", "LabelDocumento", "EditDocumento", &EditDocumento, 0, 0},
      {"Emisión :", "LabelEmision", "EditEmision", &EditEmision, 1, 0},
      {"Condiciones :", "LabelCondiciones", "EditCondiciones", &EditCondiciones, 2, 0},
      {"Monto Original :", "LabelOriginal", "EditOriginal", &EditOriginal, 3, 0},
      {"Dcto. Sugerido :", "LabelSugerido", "EditSugerido", &EditSugerido, 4, 0},
      {"Tipo :", "LabelTipoDoc", "EditTipoDoc", &EditTipoDoc, 0, 2},
      {"Vencimiento :", "LabelVence", "EditVence", &EditVence, 1, 2},
      {"Saldo del  Documento", "LabelSaldo", "EditSaldo", &EditSaldo, 2, 2},
      {"Monto Cancelado", "LabelCancelado", "EditCancelado", &EditCancelado, 3, 2},
  };
  for (const Field& f : fields) {
    auto* label = new QLabel(QString::fromUtf8(f.caption), document_panel);
    label->setObjectName(QString::fromLatin1(f.label));
    *f.edit = ReadOnlyEdit(document_panel, f.name);
    document_grid_->addWidget(label, f.row, f.column);
    document_grid_->addWidget(*f.edit, f.row, f.column + 1);
  }
  // The loop keeps no label pointers, so these two are fetched by name for later use.
  LabelSaldo = document_panel->findChild<QLabel*>(QStringLiteral("LabelSaldo"));
  LabelCancelado = document_panel->findChild<QLabel*>(QStringLiteral("LabelCancelado"));
  main_layout_->addWidget(document_panel);

  entry_panel_ = new QFrame(this);
  entry_panel_->setObjectName(QStringLiteral("PanelEntrada"));
  entry_grid_ = new QGridLayout(entry_panel_);
  auto* monto_label = new QLabel(QStringLiteral("Monto :"), entry_panel_);
  monto_label->setObjectName(QStringLiteral("LabelMontoDcto"));
  LabelMontoDcto = monto_label;
  EditMontoDcto = new TKelvoNumberEdit(entry_panel_);
  EditMontoDcto->setObjectName(QStringLiteral("EditMontoDcto"));
  EditMontoDcto->SetPorcent(Ambos);
  // Rows 0 and 2 and the right half of row 1 stay empty, which leaves a derived dialog cells for
  // its own fields.
  entry_grid_->addWidget(monto_label, 1, 0);
  entry_grid_->addWidget(EditMontoDcto, 1, 1);
  LabelClasificacion->setParent(entry_panel_);
  LCBClasificacion->setParent(entry_panel_);
  entry_grid_->addWidget(LabelClasificacion, 3, 0);
  entry_grid_->addWidget(LCBClasificacion, 3, 1, 1, 2);
  CheckAllClasificacion = new QCheckBox(QStringLiteral("Asignarla a todas las transacciones"), entry_panel_);
  CheckAllClasificacion->setObjectName(QStringLiteral("CheckAllClasificacion"));
  entry_grid_->addWidget(CheckAllClasificacion, 3, 3);
  MemoDetalle = new TMemoKelvo(entry_panel_);
  MemoDetalle->setObjectName(QStringLiteral("MemoDetalle"));
  MemoDetalle->MaxLineas = 2;
  // Two text lines plus 12 pixels: a line spacing of 15 gives a height of 42.
  MemoDetalle->setFixedHeight(MemoDetalle->fontMetrics().lineSpacing() * 2 + 12);
  auto* memo_label = new QLabel(QStringLiteral("Detalle :"), entry_panel_);
  entry_grid_->addWidget(memo_label, 4, 0);
  entry_grid_->addWidget(MemoDetalle, 4, 1, 1, 3);
  main_layout_->addWidget(entry_panel_);

  buttons_ = new QHBoxLayout;
  buttons_->addStretch();
  B_Aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
  B_Aceptar->setObjectName(QStringLiteral("B_Aceptar"));
  B_Cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
  B_Cancelar->setObjectName(QStringLiteral("B_Cancelar"));
  for (QPushButton* b : {B_Aceptar, B_Cancelar}) {
    // Enter presses an auto-default button in a dialog; with this off, Enter in a field does not
    // accept or cancel by accident.
    b->setAutoDefault(false);
    buttons_->addWidget(b);
  }
  main_layout_->addLayout(buttons_);
  main_layout_->addWidget(StatusBar);
}

void TFormDescuentos::FormCreate() {
  TKelvoPreformaForm::FormCreate();
  LabelClasificacion->setText(QString::fromStdString(Settings().NameClasificacion));
}

void TFormDescuentos::showEvent(QShowEvent* event) {
  TKelvoPreformaForm::showEvent(event);
  InitForma();
}

void TFormDescuentos::InitForma() {
  const TKelvoSettings& s = Settings();
  LabelClasificacion->setText(QString::fromStdString(s.NameClasificacion));
  if (auto* panel = findChild<QFrame*>(QStringLiteral("PanelDocumento"))) {
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, TColorToQColor(s.ColorPanel));
    panel->setPalette(palette);
  }
  // The built text is stored in DetalleDcto, so a later showing finds it filled and uses it again
  // unless the caller resets it.
  if (DetalleDcto.empty()) DetalleDcto = "Descuento sobre Documento " + EditDocumento->text().toStdString();
  MemoDetalle->setPlainText(QString::fromStdString(DetalleDcto));
  LCBClasificacion->setText(QString::fromStdString(DescripcionClasif));
  // The user option picks the largest amount: the whole document balance when it is on, otherwise
  // the suggested discount.
  const Currency ceiling = UserOptions().CuentasPorItem[9] ? SaldoDocument : DesctoSugerido;
  EditMontoDcto->KelvoNumberObject().SetMaxValor(ceiling);
  // The lookup files are set up before SetValue searches them. If the description is not found,
  // CodigoClasif keeps its previous value and the text set above is all that shows.
  InitLookUpFiles();
  if (!DescripcionClasif.empty() && LCBClasificacion->SetValue(DescripcionClasif))
    CodigoClasif = CodigoDeClasificacion(DescripcionClasif);
}

// The leading :: is needed because this member hides the free function of the same name.
Currency TFormDescuentos::RealMontoCancelado() const { return ::RealMontoCancelado(MontoCancelado, SourceImpuesto); }

std::string TFormDescuentos::MontoText() const { return EditMontoDcto->text().toStdString(); }

void TFormDescuentos::ShowMonto(Currency value) {
  // Shown in amount mode: the "%" of a typed percentage does not carry over.
  EditMontoDcto->clear();
  EditMontoDcto->SetInitText(value);
}

// The zero timer runs after the current focus change has been handled; a direct setFocus inside
// the FocusOut event would be undone by the move in progress. With the edit as context, the call
// is dropped if the edit is destroyed first.
void TFormDescuentos::KeepMontoFocus() {
  QTimer::singleShot(0, EditMontoDcto, [this] { EditMontoDcto->setFocus(); });
}

// Brings back the percentage in place of the amount worked out from it, so the user edits what was
// typed.
void TFormDescuentos::EditMontoDctoEnter() {
  if (EsPorcentaje) EditMontoDcto->setText(QString::fromStdString(MontoPorcentaje.ToPlainString() + "%"));
}

// When nothing was converted, the field, EsPorcentaje and MontoPorcentaje stay as they are.
// Otherwise the percentage is remembered for the next entry and the field shows the resulting
// amount.
void TFormDescuentos::EditMontoDctoExit() {
  const TMontoDcto result = MontoDctoExit(MontoText(), RealMontoCancelado());
  if (!result.Converted) return;
  EsPorcentaje = result.EsPorcentaje;
  MontoPorcentaje = result.MontoPorcentaje;
  ShowMonto(result.Monto);
  if (result.KeepFocus) KeepMontoFocus();
}

// The handlers are virtual, so a derived dialog changes the amount rule by overriding them. The
// event is still passed on, because the edit needs its own focus handling.
bool TFormDescuentos::FormEventFilter(QObject* watched, QEvent* event) {
  if (watched == EditMontoDcto) {
    if (event->type() == QEvent::FocusIn) EditMontoDctoEnter();
    if (event->type() == QEvent::FocusOut) EditMontoDctoExit();
  }
  return TKelvoPreformaForm::FormEventFilter(watched, event);
}
