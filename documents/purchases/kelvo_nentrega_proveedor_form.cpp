/*
 * Turns the purchase order window into the supplier delivery note by overriding the steps where
 * the two differ. The base still drives entry, totalling and posting, and calls back here for
 * options, the totals window and the header. ChainOrdenCompra goes into the totals window before
 * it is shown, and EncabezadoPropio reads that field back, with the supplier's numbers, when the
 * header is built. The price switches loaded with the options end up in the posting run.
 */
#include "documents/purchases/kelvo_nentrega_proveedor_form.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>

#include "core/kelvo_library.h"
#include "core/prompt_service.h"
#include "core/startup/user_options.h"
#include "core/widgets/kelvo_prop.h"
#include "documents/framework/item_editor_rules.h"
#include "documents/posting/posting_run.h"
#include "documents/purchases/compras_mercancia_rules.h"
#include "documents/purchases/kelvo_total_notas_entrega_prov_form.h"
#include "documents/purchases/purchase_options.h"

TKelvoNEntregaProveedorForm::TKelvoNEntregaProveedorForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoOrdenesComprasForm(modules, TPerfilOrden{_NEntregaCompras, "NO_NOTAENTREGAPROV", "Menu_NotasProveedor", 13},
                               parent) {
  setObjectName("KelvoNEntregaProveedorForm");
}

void TKelvoNEntregaProveedorForm::FormCreate() {
  TKelvoOrdenesComprasForm::FormCreate();
  // FormShow passes this tag to LoadBotonesSource on the first show, so it has to be in place by
  // then.
  SetComponentTag(this, 51);  // its function keys
}

// Replaces the order's version without calling it. BloqueaServicios is not loaded here, so it
// keeps the value it already had.
void TKelvoNEntregaProveedorForm::CargarOpciones() {
  const TUserOptions& o = UserOptions();
  ApplyUsersOtros(o.SpecialNotaEntregaPItem, *this);
  MainFormatoImpresion = o.SpecialNotaEntregaPItem.T_FormatoName;
  ApplyEntryFlags(o.NotaEntregaPItem, *this);
  AplicarOpciones(NotaEntregaOptions(o.NotaEntregaPItemSpecial, ExisteContabInstalada()));
  InitConfig = o.InitNotaPCamposTotal;
  InitConfigReadOnly = o.InitNotaPReadOnlyTotal;
}

void TKelvoNEntregaProveedorForm::MascarasPorDefecto(int32_t& shown, int32_t& read_only) const {
  shown = UserOptions().FixNotaEntregaPTotal;
  read_only = UserOptions().FixNotaPReadOnly;
}

void TKelvoNEntregaProveedorForm::GuardarMascaras(int32_t shown, int32_t read_only) {
  UserOptions().InitNotaPCamposTotal = shown;
  UserOptions().InitNotaPReadOnlyTotal = read_only;
}

void TKelvoNEntregaProveedorForm::closeEvent(QCloseEvent* event) {
  TKelvoOrdenesComprasForm::closeEvent(event);
  // A refused close leaves the window in use, so the calculator goes only once the close is
  // accepted.
  if (event->isAccepted()) LiberarCalculadora();
}

// ---- Lines.

int TKelvoNEntregaProveedorForm::OkEditandoPrecios(Currency& price, RegItemsProducto& line, int32_t previous_random) {
  // Kept in the supplier's currency: the line prices only, no calculator.
  if (LoadingImportado()) return TKelvoComprasForm::OkEditandoPrecios(price, line, previous_random);
  // The empty callback leaves the cost switches as AceptarConCostos hands them over.
  return AceptarConCostos(price, line, [](TLineCostSwitches&) {});
}

bool TKelvoNEntregaProveedorForm::AllowSaveTransaction() {
  const std::optional<std::string> refusal = TComprasMercanciaRules::SaveRefusal(Lines.Entries, {5, 23});
  if (!refusal) return true;
  MessageDlg(*refusal, mtWarning, mbOK);
  return false;
}

bool TKelvoNEntregaProveedorForm::LoadSerialesValidos(int source_status, int source_kind) {
  // Either condition is enough: kind 5 with status 4 passes, kind 8 with status 4 does not.
  return source_status == 2 || source_kind == 5;
}

void TKelvoNEntregaProveedorForm::LoadOperacionesProcesadas(CheckedType& kinds, CheckedType& statuses) {
  TComprasMercanciaRules::OperacionesProcesadas(kinds, statuses);
}

void TKelvoNEntregaProveedorForm::CleanOtros(int) {
  // The argument is ignored; the costs cleaned are those of NodoReferencia, and with no such line
  // nothing happens.
  if (NodoReferencia != nullptr) TPurchaseLineCosts::CleanOtros(*NodoReferencia);
}

// ---- Totalling.

std::unique_ptr<TKelvoTotalComprasForm> TKelvoNEntregaProveedorForm::NuevaVentanaDeTotal() {
  return std::make_unique<TKelvoTotalNotasEntregaProvForm>(&Modules(), this);
}

void TKelvoNEntregaProveedorForm::PrepararVentanaDeTotal(TKelvoTotalComprasForm& window) {
  // CrearVentanaDeTotal may supply another window class; the cast then gives null and the field is
  // left alone.
  if (auto* t = dynamic_cast<TKelvoTotalNotasEntregaProvForm*>(&window))
    t->Edit_OrdenCompra->setText(QString::fromStdString(ChainOrdenCompra));
}

void TKelvoNEntregaProveedorForm::TotalesAceptados() {
  // Not totalled twice while it prints and posts; a preliminary print
  // gives it back.
  B_Totalizar013->setEnabled(false);
  // repaint() draws at once, while update() would wait for the event loop, which printing and
  // posting hold up.
  repaint();
}

void TKelvoNEntregaProveedorForm::EncabezadoPropio(RegEncOperacion& h) {
  auto* t = dynamic_cast<TKelvoTotalNotasEntregaProvForm*>(KelvoTotalComprasForm.get());
  if (t == nullptr) return;
  h.Total_NumeroDocumento = Utf8Left(t->Edit_Documento->text().toStdString(), 40);
  h.Total_NumeroControl = Utf8Left(t->Edit_Control->text().toStdString(), 40);
  h.Total_OrdenCompra = Utf8Left(t->Edit_OrdenCompra->text().toStdString(), 40);
}

void TKelvoNEntregaProveedorForm::LoadEncabezado(PostingRun& run, bool print_first) {
  TKelvoOrdenesComprasForm::LoadEncabezado(run, print_first);
  // What posting does to the products' prices.
  run.UpdatePrecios = CalcNewPrecios || EditPrecios;
  // With only EditPrecios on, UpdatePrecios is true and RecalcPrecios false; CalcNewPrecios alone
  // turns on both.
  run.RecalcPrecios = CalcNewPrecios;
  run.EditPrices = EditPrecios;
  run.FileFormatoOriginal = MainFormatoImpresion;
}
