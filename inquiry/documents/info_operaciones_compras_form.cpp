/*
 * Adapts the general document browser to purchase documents. The constructor relabels the base's
 * kind items and tags them with the purchase kinds; Apply then takes the caller's settings, which
 * have to be in place before LoadOthersButtons shapes the menus from them and loads the first
 * rows. Statuses, titles, search ranges and converted amounts are worked out by
 * TPurchaseBrowserRules, while this code supplies the menu state, the widgets and the table
 * access. Payments, the import sheet and the annulment act on the chosen row: the sheet is read
 * through a separate cursor, and the annulment runs in TPurchaseVoid, which reports its progress
 * back to the window.
 */
#include "inquiry/documents/info_operaciones_compras_form.h"

#include <QAction>
#include <QByteArray>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/data/module_support.h"
#include "core/import_sheet_record.h"
#include "core/menu_tables.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "documents/framework/browser_anulacion.h"
#include "documents/framework/kelvo_traslados_form.h"
#include "documents/framework/payment_panel.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "inquiry/documents/purchase_void.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

constexpr int kInquirySubsystem = 16;
constexpr int kPurchasingSubsystem = 11;
// ItemsButtonClick recognises the line-detail entry by this tag together with its parent menu. The
// payment and import sheet entries carry the two tags below, but are told apart there by pointer.
constexpr int kDetalleTag = 50;
constexpr int kPagoTag = 51;
constexpr int kPlanillaTag = 60;

// A null object and an object without the "Tag" property both give 0, so 0 cannot be used to tell
// that a tag was set.
int TagOf(const QObject* object) { return object == nullptr ? 0 : object->property("Tag").toInt(); }

// A main-menu item's caption as designed (with its "&").
QString DesignedCaption(const std::string& name) {
  // An entry may have a null Name, and comparing a std::string with a null pointer is undefined,
  // hence the test before the comparison.
  for (const TMenuItemDef& item : AdminMenuItems())
    if (item.Name != nullptr && name == item.Name) return QString::fromUtf8(item.Caption);
  // An empty result means no such menu entry; LoadOthersButtons then keeps the text the
  // constructor gave the item.
  return {};
}

// A main-menu caption without its "&" and without the blank MenuCaption adds.
std::string Plain(const std::string& name) {
  std::string caption = MenuCaption(name);
  // Drops exactly one character, whatever it is, so it relies on MenuCaption ending in its blank.
  // The test is needed because pop_back on an empty string is undefined.
  if (!caption.empty()) caption.pop_back();
  return caption;
}

}  // namespace

TKelvoInfoOperacionesComprasForm::TKelvoInfoOperacionesComprasForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoInfoOperacionesForm(modules, parent) {
  setObjectName("KelvoInfoOperacionesComprasForm");
  setWindowTitle("Información de Compras");
  SourceName = "Información de Compras";
  Title_Transferencia->setText("&Ordenes de Compra");
  Title_Cargo->setText("&Compras");
  Title_Descargo->setText("&Devoluciones de Compras");
  Title_Ajuste->setText("&Notas de Entrega Proveedor");
  // The other kinds borrow items the base already has; service orders have none, so this action is
  // created here, with TipoInventario as its Qt parent and therefore its owner.
  Title_OrdenServicio = new QAction("O&rden de Servicio", TipoInventario);
  Title_OrdenServicio->setObjectName("Title_OrdenServicio");
  Title_OrdenServicio->setCheckable(true);
  // insertAction places the new item before Title_Cargo, so service orders are listed just ahead
  // of purchases.
  TipoInventario->insertAction(Title_Cargo, Title_OrdenServicio);
  connect(Title_OrdenServicio, &QAction::triggered, this,
          [this] { RunHandler([&] { ItemsButtonClick(Title_OrdenServicio); }); });
  // Must follow the creation of Title_OrdenServicio: KindItem(23) returns that pointer, and it is
  // dereferenced here without a test.
  for (int kind : {5, 6, 7, 8, 23}) KindItem(kind)->setProperty("Tag", kind);
  Title_Requisiciones->setVisible(false);
  Title_Solicita->setVisible(false);
  Menu_MonedaOriginal->setChecked(false);
  EnabledOpt = CheckedType{5, 6, 7, 8, 23};
  // In LoadOthersButtons status 1 drives Menu_Pendientes, 2 Menu_Procesadas and 4 Menu_Transito,
  // so with this default set the transit item, and the annulled one that copies its state, are
  // disabled.
  EnabledStatus = CheckedType{1, 2};
  PanelPago = new TPaymentPanel(
      this, {{"No.", "Monto", "Tipo", "Moneda", "Factor", "Detalle"}, {30, 125, 150, 100, 100, 500}, true});
  // These three pointers are borrowed from PanelPago and are valid only as long as the panel is.
  HeaderPagos = PanelPago->HeaderPagos;
  ListaFormaPago = PanelPago->ListaFormaPago;
  B_OkPago001 = PanelPago->B_OkPago001;
  connect(B_OkPago001, &QPushButton::clicked, this, [this] { RunHandler([&] { HideTitulosPagos(false); }); });
}

TKelvoInfoOperacionesComprasForm::~TKelvoInfoOperacionesComprasForm() = default;

void TKelvoInfoOperacionesComprasForm::Apply(const TPurchaseBrowserRequest& request) {
  TKelvoInfoOperacionesForm::Apply(request);
  ForceActiveTransito = request.ForceActiveTransito;
  InsideReprint = request.InsideReprint;
  HideAnuladas = request.HideAnuladas;
  HideSeleccion = request.HideSeleccion;
  HiddenKinds = request.HiddenKinds;
  // Only hides: a later Apply without HidePendientes does not bring the item back, and
  // LoadOthersButtons keeps it hidden too.
  if (request.HidePendientes) Menu_Pendientes->setVisible(false);
}

// Gives null for a kind outside this list. The loops in this class use the result untested, so a
// kind added to one of them, or to kPurchaseKindItems, needs a case here first.
QAction* TKelvoInfoOperacionesComprasForm::KindItem(int kind) const {
  switch (kind) {
    case 5: return Title_Transferencia;
    case 23: return Title_OrdenServicio;
    case 6: return Title_Cargo;
    case 7: return Title_Descargo;
    case 8: return Title_Ajuste;
    case 0: return Title_Requisiciones;
    default: return nullptr;
  }
}

// ---- Rules ------------------------------------------------------------------------

int TKelvoInfoOperacionesComprasForm::MenuStatus(const TDocumentMenuState& menu) const {
  return TPurchaseBrowserRules::StatusNumber(menu);
}

std::string TKelvoInfoOperacionesComprasForm::MenuTitle(const TDocumentMenuState& menu) const {
  return TPurchaseBrowserRules::Caption(menu, InfoPeriodos);
}

std::optional<bool> TKelvoInfoOperacionesComprasForm::KindShareFlag(int kind) const {
  return TPurchaseBrowserRules::ShareFlag(kind);
}

std::optional<TDocumentRange> TKelvoInfoOperacionesComprasForm::SearchRange(int mode, bool shared, int kind,
                                                                           int status, int init_user, int end_user,
                                                                           std::string_view text) const {
  return TPurchaseBrowserRules::Range(mode, shared, kind, status, init_user, end_user, text);
}

// The factor is taken from TableSource's current record, so the table must stand on the row
// `field` belongs to. With no table open, or no such column, a zero factor is handed to the rule,
// which decides what to show.
Currency TKelvoInfoOperacionesComprasForm::GetConversionMoneda(nuxtor::TField& field) {
  const nuxtor::TField* factor = TableSource != nullptr ? TableSource->FindField("FTI_FACTORCAMBIO") : nullptr;
  return TPurchaseBrowserRules::ConversionMoneda(
      field.AsCurrency(), factor != nullptr ? factor->AsCurrency() : Currency(), Menu_MonedaOriginal->isChecked());
}

std::vector<std::string> TKelvoInfoOperacionesComprasForm::LoadItemsCombo(int mode) {
  return TPurchaseBrowserRules::ComboItems(mode);
}

// ---- Searchable fields -------------------------------------------------------------

void TKelvoInfoOperacionesComprasForm::LoadForm() {
  // Clears the list before building it, so that running LoadForm again does not add each field
  // twice.
  ClearCampus();
  const TKelvoSettings& s = Settings();
  if (VisibleTipo) BuildCampus(kControlItems, "Tipo de Transacción", "FTI_TIPO", 0, {}, {}, {}, {}, 0);
  BuildCampus(kControlText, "Documento", "FTI_DOCUMENTO", 20);
  BuildCampus(kControlText, "Persona Contacto", "FTI_PERSONACONTACTO", 30);
  if (VisibleStatus) BuildCampus(kControlItems, "Status     ", "FTI_STATUS", 0, {}, {}, {}, {}, 1);
  BuildCampus(kControlDate, "Fecha de Emisión", "FTI_FECHAEMISION", 0);
  const std::string warehouses = Plain("Menu_Depositos");
  // The tests run from cheap to costly: Sdepositos is opened only when the menu entry is visible
  // and has a caption. With no warehouses on file the search field is left out, as its look-up
  // would have nothing to offer.
  if (MenuEntryVisible("Menu_Depositos") && !warehouses.empty() && !NewTable("Sdepositos", {})->IsEmpty())
    BuildCampus(kControlLookup, warehouses + " Origen", "FTI_DEPOSITOSOURCE", 0, "Sdepositos", {}, "FDP_CODIGO",
                "FDP_DESCRIPCION;FDP_CODIGO;FDP_STATUS");
  BuildCampus(kControlLookup, "Usuario", "FTI_USER", 40, "Susuarios", "CODIGO", "Code", "Nombre;Code;Descripcion");
  BuildCampus(kControlLookup, MenuCaption("Menu_Proveedores"), "FTI_RESPONSABLE", 0, "Sproveedor", {}, "FP_CODIGO",
              "FP_DESCRIPCION;FP_CODIGO;FP_STATUS");
  BuildCampus(kControlText, s.NameClasificacion, "FTI_DESCRIPCLASIFY", 40);
  BuildCampus(kControlLookup, MenuCaption("Menu_Monedas"), "FTI_MONEDA", 0, "Smoneda", {}, "FM_CODE",
              "FM_DESCRIPCION;FM_CODE;FM_STATUS");
  BuildCampus(kControlNumber, "No. Items", "FTI_TOTALITEMS", 0);
  BuildCampus(kControlNumber, "Costo", "FTI_TOTALCOSTO", 0);
  BuildCampus(kControlCheck, "Items Guardados.", "FTI_UPDATEITEMS", 0);
  BuildCampus(kControlText, "Documento Origen", "FTI_DOCUMENTOORIGEN", 0);
}

// ---- Menus and tool bar --------------------------------------------------------------

void TKelvoInfoOperacionesComprasForm::LoadDetalle() {
  // The base runs first, so the separator and the two entries added here come after whatever it
  // puts in ToolMenu.
  TKelvoInfoOperacionesForm::LoadDetalle();
  ToolMenu->addSeparator()->setObjectName("N2");
  Menu_PlanillaImportacion = ToolMenu->addAction("&Planilla Importación");
  Menu_PlanillaImportacion->setObjectName("Menu_PlanillaImportacion");
  Menu_PlanillaImportacion->setProperty("Tag", kPlanillaTag);
  Menu_PlanillaImportacion->setVisible(Settings().ManageMonedas);
  Menu_DetallePago = ToolMenu->addAction("&Detalle de Pago");
  Menu_DetallePago->setObjectName("Detalle_Pago");
  Menu_DetallePago->setProperty("Tag", kPagoTag);
}

// Works in a fixed order: captions, tool buttons, status items, kind items, and only then the
// first load. The kind items depend on Menu_Procesadas being checked already, and the load should
// find the whole menu state settled.
void TKelvoInfoOperacionesComprasForm::LoadOthersButtons(QWidget*, QToolBar* tool_bar, bool) {
  for (int kind : {5, 6, 7, 8, 23}) {
    const QString caption = DesignedCaption(TPurchaseBrowserRules::KindMenuEntry(kind));
    if (!caption.isEmpty()) KindItem(kind)->setText(caption);
    KindItem(kind)->setChecked(false);
  }
  AddTipoButton(tool_bar)->setVisible(!HideSeleccion);
  if (AllowDelete) {
    Boton_Borrar = AddToolButton(tool_bar, "Boton_Borrar", "&Borrar", "Borrar transacción", Image(4));
    Boton_Borrar->setProperty("Tag", 0);
    connect(Boton_Borrar, &QToolButton::clicked, this, [this] { RunHandler([&] { BorrarOperacion(Boton_Borrar); }); });
  }
  if (ActiveHistorico) {
    Boton_Historico = AddToolButton(tool_bar, "Boton_Historico", "&Histórico", "Histórico", Image(5));
    connect(Boton_Historico, &QToolButton::clicked, this,
            [this] { RunHandler([&] { ActivarHistorico(Boton_Historico); }); });
  }
  // Combined with the current visibility rather than set outright, otherwise an item hidden by
  // Apply would show again.
  Menu_Pendientes->setVisible(Menu_Pendientes->isVisible() && !InsideLoadSeriales);
  Menu_Pendientes->setEnabled(EnabledStatus.Contains(1));
  Menu_Pendientes->setChecked(CheckedStatus.Contains(1));
  Menu_Procesadas->setEnabled(EnabledStatus.Contains(2));
  Menu_Procesadas->setChecked(CheckedStatus.Contains(2));
  Menu_Transito->setVisible(
      TPurchaseBrowserRules::TransitoVisible(ForceActiveTransito, ActualOperacion, InsideLoadSeriales));
  Menu_Transito->setEnabled(EnabledStatus.Contains(4));
  Menu_Transito->setChecked(CheckedStatus.Contains(4));
  // The annulled item follows the transit item, so both of its lines must stay below those that
  // set Menu_Transito.
  Menu_Anuladas->setVisible(Menu_Transito->isVisible() && !HideAnuladas);
  Menu_Anuladas->setEnabled(Menu_Transito->isEnabled());
  for (int kind : {5, 6, 7, 8, 23}) {
    QAction* item = KindItem(kind);
    // With processed documents unchecked, only the browser's own kind can be enabled: if
    // EnabledOpt holds 5, 6 and 7 and ActualOperacion is 5, just 5 is. Once Menu_Procesadas is
    // checked, all three are.
    item->setEnabled(EnabledOpt.Contains(kind) && (Menu_Procesadas->isChecked() || kind == ActualOperacion));
    item->setChecked(CheckedOpt.Contains(kind));
    if (HiddenKinds.Contains(kind)) item->setVisible(false);
  }
  // A window shown without ShowModule (the factory's layout check) has no table yet.
  if (TableSource != nullptr) {
    // Range and filter go first so that LoadRegister reads the narrowed table, and Rows() is
    // emptied so that rows of an earlier load do not stay in the list beside the new ones.
    ApplyDetailRange();
    ConstructFilter();
    Rows().Items.clear();
    LoadRegister(true);
  }
  const bool monedas = Settings().ManageMonedas;
  for (QAction* item : TipoInventario->actions())
    if (item->objectName() == "Raya_Moneda") item->setVisible(monedas);
  Menu_MonedaOriginal->setVisible(monedas);
  Menu_MonedaNacional->setVisible(monedas);
}

void TKelvoInfoOperacionesComprasForm::ApplyDetailRange() {
  TKelvoInfoOperacionesForm::ApplyDetailRange();
  const bool monedas = Settings().ManageMonedas;
  // Set after the base call, so that the currency setting has the last word on these entries.
  Menu_MonedaOriginal->setVisible(monedas);
  Menu_MonedaNacional->setVisible(monedas);
  // The entry exists only once LoadDetalle has run, and this hook can be reached without it.
  if (Menu_PlanillaImportacion != nullptr) Menu_PlanillaImportacion->setVisible(monedas);
}

// Review works on a copy of the menu state. Only the Enabled and Checked values of the kind items
// are written back to the window; any other change it makes to the copy has no effect here.
void TKelvoInfoOperacionesComprasForm::ReviewOperacionesDisponibles() {
  TDocumentMenuState menu = MenuState();
  TPurchaseViewSettings view;
  view.ActualOperacion = ActualOperacion;
  view.EnabledOpt = EnabledOpt;
  view.InsideLoadSeriales = InsideLoadSeriales;
  view.InsideReprint = InsideReprint;
  TPurchaseBrowserRules::Review(menu, view);
  for (int kind : kPurchaseKindItems) {
    QAction* item = KindItem(kind);
    item->setEnabled(menu.Kind(kind).Enabled);
    item->setChecked(menu.Kind(kind).Checked);
  }
  ShowBorrarAnular("B&orrar", true);
}

void TKelvoInfoOperacionesComprasForm::ItemsButtonClick(QObject* sender) {
  auto* item = qobject_cast<QAction*>(sender);
  // The null test matters: a sender that is not a QAction gives a null item, and before
  // LoadDetalle the two menu pointers are null as well, so a bare comparison would match.
  if (item != nullptr && item == Menu_DetallePago) {
    if (TieneFormaPago()) DisplayFormaDePago();
  } else if (item != nullptr && item == Menu_PlanillaImportacion) {
    DisplayPlaniilaImportacion();
  } else if (item != nullptr && TagOf(item) == kDetalleTag && item->parent() == ToolMenu) {
    const RegUnicoOperacion* row = CurrentRow();
    ActiveItems(Menu_MonedaNacional->isChecked(), Menu_Transito->isChecked() || Menu_Anuladas->isChecked(),
                row != nullptr && row->FactorCambio != Currency() && row->FactorCambio > Currency::FromInteger(1),
                false);
  } else {
    TKelvoInfoOperacionesForm::ItemsButtonClick(sender);
  }
  ShowBorrarAnular("&Borrar", true);
}

// ---- Payments and the import sheet ------------------------------------------------------

bool TKelvoInfoOperacionesComprasForm::TieneFormaPago() {
  // Reports the refusal itself, so callers just stop on false. No chosen row and a row of an
  // unsuitable kind or status end in the same message.
  const RegUnicoOperacion* row = CurrentRow();
  if (row != nullptr && TPurchaseBrowserRules::TieneFormaPago(row->Tipo_Document, row->Actual_Status)) return true;
  UsersMessage(9);
  return false;
}

void TKelvoInfoOperacionesComprasForm::DisplayFormaDePago() {
  PanelPago->DisplayFormaDePago(*this, true);
  // Copies of the panel's results, taken when it is displayed; they stay as they are until the
  // next call, even if another row is chosen meanwhile.
  TotalRegistroCancelado = PanelPago->TotalRegistroCancelado;
  PaymentLines = PanelPago->Lines;
}

void TKelvoInfoOperacionesComprasForm::HideTitulosPagos(bool show) { PanelPago->Display(*this, show); }

void TKelvoInfoOperacionesComprasForm::DisplayPlaniilaImportacion() {
  const RegUnicoOperacion* row = CurrentRow();
  if (row == nullptr) return;
  // A cursor of its own: the browsed table keeps its index, range and position.
  TNUXTORTable header;
  TSistemaFiles& files = Modules().SistemaFiles;
  files.Openfiles(header, HistoryFile("SOperacionInv"), HistoryFolder(), HistoryDatabase(files.qzDataBaseI), true);
  header.SetIndexName("");
  // The index has to be chosen before FindKey. The flag is read only if the key was found, because
  // otherwise the cursor would stand on some other record; both failures give the same message.
  if (!header.FindKey({Variant(static_cast<int32_t>(row->NAutoInc))}) ||
      !header.FieldByName("FTI_EXISTEPLANILLAIMPORTACION")->AsBoolean()) {
    header.Close();
    UsersMessage(9);
    return;
  }
  // The sheet is decoded into a local value before the cursor closes, as the field's bytes belong
  // to the open record.
  const RegPlanillaImportacion sheet = PlanillaFromImage(header.FieldByName("FTI_PLANILLAIMPORTACION")->AsBytes());
  header.Close();
  // A sheet that is stored but holds no values ends here without a message, unlike a missing one.
  if (!TPurchaseBrowserRules::PlanillaConValores(sheet.ValorPlanilla)) return;
  const auto image = PlanillaImage(sheet);
  TWindowRequest request;
  request.ClassName = "TKelvoPlanillaImportacionForm";
  request.Subsystem = kPurchasingSubsystem;
  request.Owner = this;
  // The window factory passes properties, not C++ records, so the sheet travels as its byte image.
  // This QByteArray constructor copies the bytes, so the request does not depend on `image`.
  request.Properties["Planilla"] = QByteArray(reinterpret_cast<const char*>(image.data()), static_cast<int>(image.size()));
  request.Properties["SoloConsulta"] = true;
  ShowRegisteredWindow(request);
}

// ---- Annulment ---------------------------------------------------------------------------

// The annulment runs without a display (TPurchaseVoid): the progress
// panel along its lines, no cancel, and its outcome's message once the
// transaction has ended.
void TKelvoInfoOperacionesComprasForm::AnularTransaccion() {
  AnularEnBrowser(*this, [this](int32_t row) {
    TPurchaseVoidProgress progress;
    progress.Start = [this](int lines) { StartBorrandoProgress(lines); };
    progress.Step = [this](int position) { StepBorrandoProgress(position); };
    // Each call builds its own TPurchaseVoid and moves the callbacks into it, so nothing carries
    // over between annulments. The callbacks hold `this`, so the window must live until the call
    // returns.
    TPurchaseVoid purchase_void(Modules(), std::move(progress));
    return purchase_void.AnularTransaccion(row);
  });
}

// ---- Registration ---------------------------------------------------------------------

void RegisterInfoOperacionesCompras(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = kInquirySubsystem;
  // Captures `modules` by reference, and the lambda is kept by the factory: the data modules must
  // outlive every window creation. Only the request's Owner is used here.
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TKelvoInfoOperacionesComprasForm(modules, request.Owner);
  };
  RegisterWindowClass("TKelvoInfoOperacionesComprasForm", std::move(window_class));
  TKelvoDataModules* data = &modules;
  // The chooser holds a pointer to the same data modules, with the same lifetime condition.
  SetPurchaseDocumentBrowser([data](QWidget* owner, const TPurchaseBrowserRequest& request) {
    return ChooseWith<TKelvoInfoOperacionesComprasForm>(*data, owner, request);
  });
}
