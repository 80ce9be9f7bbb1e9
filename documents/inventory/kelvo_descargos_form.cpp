/*
 * Takes stock out of one warehouse on top of the inherited item editor. FormCreate puts the
 * discharge options over those set by the base, and the index picked in Combo_Tipo then steers the
 * later hooks. A transformation opens the totals window's output page before the totalling goes
 * on, lends the collected outputs to the posting run and afterwards reprints the charge made from
 * them; the other types pass straight through these hooks. When serials are kept per warehouse,
 * choosing a header warehouse also empties the document's serials.
 */
#include "documents/inventory/kelvo_descargos_form.h"

#include <algorithm>

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QResizeEvent>

#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/startup/user_options.h"
#include "documents/framework/item_editor_rules.h"
#include "documents/framework/kelvo_totales_form.h"
#include "documents/framework/trans_seriales_form.h"
#include "core/prompt_service.h"
#include "core/widgets/memo_kelvo.h"
#include "documents/framework/memo_detalle_form.h"
#include "documents/posting/posting_run.h"

void RegisterDescargosForm(TKelvoDataModules& modules) {
  RegisterWindowClass("TKelvoDescargosForm",
                      DocumentWindowClass(modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                        return new TKelvoDescargosForm(data, request.Owner);
                      }));
}

TKelvoDescargosForm::TKelvoDescargosForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoInventarioDocumento(modules, _Descargos, parent) {
  setObjectName("KelvoDescargosForm");
  // One warehouse: the type takes the target's place in the header.
  LabelTipo = new QLabel("Tipo : ", PanelEncabezado);
  LabelTipo->setObjectName("LabelTipo");
  Combo_Tipo = new QComboBox(PanelEncabezado);
  Combo_Tipo->setObjectName("Combo_Tipo");
  Combo_Tipo->addItems({"Normal", "Autoconsumo", "Retiro", "Transformación"});
  Combo_Tipo->setToolTip("Indique el tipo de descargo");
  // The layout hands back the replaced items, ours to free.
  delete PanelEncabezado->layout()->replaceWidget(Label2, LabelTipo);
  delete PanelEncabezado->layout()->replaceWidget(DepositoTarget, Combo_Tipo);
  // The deletes above free the layout items, not the widgets. Both widgets are still members of
  // the base, so they are hidden and not destroyed.
  Label2->hide();
  DepositoTarget->hide();
  connect(DepositoParticularOrigen, &TKelvoLookupCombo::DropDown, this, [this] { DepositoParticularOrigenDropDown(); });
}

// With no entry selected the combo reports -1, which counts as 0, Normal.
int TKelvoDescargosForm::TipoDescargo() const { return std::max(0, Combo_Tipo->currentIndex()); }

void TKelvoDescargosForm::FormCreate() {
  TKelvoInventarioDocumento::FormCreate();
  SourceOperacion = _Descargos;
  // The base's part and SourceOperacion are redone on each call; the options, caption and tab
  // order below are set up once.
  if (descargo_created_) return;
  descargo_created_ = true;
  PrxDocumento = "NO_DESCARGOS";
  setWindowTitle(QString::fromStdString(MenuEntryCaption("DescargosOption")));
  // The user's discharge options replace the transfer's the base copied.
  const TUserOptions& o = UserOptions();
  ApplyUsersOtros(o.SpecialDescargoItem, *this);
  ApplyEntryFlags(o.DescargosItem, *this);
  const TOptionFlags& g = o.DescargosItemSpecial;
  ChangeDepositos = g[0];
  // Cost centres need the user's option and an installed accounting module, both.
  AllowCentrosCosto = g[1] && ExisteContabInstalada();
  ObligarCentrosCosto = g[2];
  AllowPreliminarDoc = g[3];
  AllowEntradaAcelerada = g[4];
  AllowDetallados = g[5];
  NoActualizarCompuestos = g[6];
  TitElementos = 3;
  setProperty("ExitControl", QVariant::fromValue<QObject*>(DepositoSource));
  ShowToolButton(B_Consolidar, AllowEntradaAcelerada);
  QWidget::setTabOrder(DepositoSource, Combo_Tipo);
  // Continues the chain from the line before: warehouse, then type, then the item list.
  QWidget::setTabOrder(Combo_Tipo, MasterItems);
}

bool TKelvoDescargosForm::NoShowModule(bool argument) {
  const bool hidden = TKelvoInventarioDocumento::NoShowModule(argument);
  DepTarget = DepParticularDestino = 0;  // nothing enters another warehouse
  return hidden;
}

void TKelvoDescargosForm::ActiveBotones() {
  TKelvoInventarioDocumento::ActiveBotones();
  Label_Descripcion->setText(QString::fromStdString(MenuEntryCaption("DescargosOption")));
}

// Borrows the totals window for a transformation: it is made 80 % as high as this one (700 pixels
// give 560), told the cost of the operation and run modally. OkTransformacion is cleared first, so
// a page closed without accepting counts as a refusal.
bool TKelvoDescargosForm::CompleteOperation() {
  if (TipoDescargo() != Transformacion) return true;
  TKelvoTotales& totales = *KelvoTotales;
  const int standard = totales.AlturaStandard;
  bool accepted = false;
  try {
    totales.AlturaStandard = static_cast<int>(height() * 0.8);
    totales.OkTransformacion = false;
    totales.TotalTransformacion = CostoOperacion;  // the cost Label_Costo shows
    totales.InitPageTransformacion();
    totales.exec();
    accepted = totales.OkTransformacion;
  } catch (...) {
    // The totals window outlives this call, so its height and layout are put back before the
    // exception goes on.
    totales.AlturaStandard = standard;
    totales.InitForma();
    throw;
  }
  // The answer was copied before this point, so whatever InitForma resets cannot change it.
  totales.AlturaStandard = standard;
  totales.InitForma();
  return accepted;
}

void TKelvoDescargosForm::InicializarArchivosPreliminar(PostingRun& run) {
  // Cleared first, so a run of another type carries no outputs. Otherwise the run gets a pointer
  // to the totals window's own list, not a copy: that list must stay in place until the posting
  // has ended.
  run.ListaTransformacion = nullptr;
  if (TipoDescargo() == Transformacion && KelvoTotales != nullptr && KelvoTotales->ListaTransformacion->isEnabled())
    run.ListaTransformacion = &KelvoTotales->Transformacion;
}

void TKelvoDescargosForm::SaveConsumoInterno(RegEncOperacion& header) {
  header.Total_Autorizado = std::to_string(TipoDescargo());
}

void TKelvoDescargosForm::PritCargoXTransformacion() {
  // Zero or less means that there is no charge number to print.
  if (TipoDescargo() != Transformacion || NoAutoXTransformacion <= 0) return;
  LoadAndReprintDocumentos(false, NoAutoXTransformacion, DocumentoxTransformacion, _Cargos);
}

void TKelvoDescargosForm::DepositoParticularOrigenDropDown() {
  // The warning comes as the list opens, while the clerk can still keep the warehouse, and just
  // when there are serials to lose.
  if (!Settings().AllowSerialesXDeposito || ItemsSeriales.empty()) return;
  MessageDlg("En caso de cambio de " + MenuEntryCaption("Menu_Depositos") + " los seriales " +
                 "asignados a la transacción serán eliminados.",
             mtWarning, mbOK);
}

void TKelvoDescargosForm::DepositoSourceCloseUp(TKelvoLookupCombo* combo, bool selected) {
  TKelvoInventarioDocumento::DepositoSourceCloseUp(combo, selected);
  // Reacts to the header combo alone, and only when an entry was really selected; closing the list
  // without choosing keeps the serials.
  if (combo != DepositoSource || !selected || !Settings().AllowSerialesXDeposito || ItemsSeriales.empty()) return;
  CleanAllSeriales();
  MessageDlg("Los seriales asignados a la transacción han sido eliminados.", mtInformation, mbOK);
}

void TKelvoDescargosForm::CleanAllSeriales() {
  CleanSeriales(false);
  // The detail memo keeps its text when its "MenuMantener" entry is checked.
  if (MemoDetalle != nullptr && !MemoDetalle->MenuMantener->isChecked()) MemoDetalle->MemoKelvo1->clear();
  ItemsSeriales.clear();
}

void TKelvoDescargosForm::FormShowInventario() {
  TKelvoInventarioDocumento::FormShowInventario();
  nuxtor::TNUXTORTable* warehouses = DepositoSource->LookupTable();
  const bool any = warehouses != nullptr && warehouses->Active() && !warehouses->IsEmpty();
  Label_Deposito->setVisible(any);
  DepositoSource->setVisible(any);
  // Without warehouses the combo is hidden, so it can no longer be the exit control that
  // FormCreate named.
  if (!any) setProperty("ExitControl", QVariant::fromValue<QObject*>(nullptr));
  FormResizeDescargo();
}

void TKelvoDescargosForm::resizeEvent(QResizeEvent* event) {
  TKelvoInventarioDocumento::resizeEvent(event);
  FormResizeDescargo();
}

// Called on show and on each resize. The width has a floor of 120: a header of 300 would give 105
// and gets 120, one of 800 gets 280.
void TKelvoDescargosForm::FormResizeDescargo() {
  // The type sits under the warehouse, as wide.
  const int width = std::max(120, PanelEncabezado->width() * 35 / 100);
  DepositoSource->setFixedWidth(width);
  Combo_Tipo->setFixedWidth(width);
}
