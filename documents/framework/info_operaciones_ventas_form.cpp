/*
 * Turns the stock operations browser into the sales one: the base window's kind entries get sales
 * captions, two more kinds are added, and payments and voiding come in. What the menus have
 * checked drives the title, the search range and the columns, with the decisions handed to
 * TSalesBrowserRules. LoadOthersButtons sets the first checks and then loads the rows, and
 * ReviewOperacionesDisponibles brings the entries in line with the chosen status. Clicks go
 * through ItemsButtonClick, which handles the window's own tags and leaves the rest to the base
 * class.
 */
#include "documents/framework/info_operaciones_ventas_form.h"

#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/data/module_support.h"
#include "core/shell/app_exception.h"
#include "core/data/table_state_guard.h"
#include "core/menu_tables.h"
#include "core/numbering_service.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/startup/user_options.h"
#include "core/whole_number.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/under_construction.h"
#include "documents/framework/browser_anulacion.h"
#include "documents/framework/kelvo_traslados_form.h"
#include "documents/framework/payment_panel.h"
#include "documents/framework/sales_void.h"
#include "documents/posting/posting_support.h"
#include "core/environment.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/qt_text.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

constexpr int kVoidSubsystem = 5;
// Values of the "Tag" property, by which ItemsButtonClick tells its senders apart.
constexpr int kDetalleTag = 50;
constexpr int kPagoTag = 51;
constexpr int kTipoTag = 60;

// A main-menu item's caption as designed (with its "&").
QString RawCaption(const std::string& name) {
  for (const TMenuItemDef& item : AdminMenuItems())
    if (item.Name != nullptr && name == item.Name) return QString::fromUtf8(item.Caption);
  // An unknown name gives an empty caption; LoadForm relies on this to leave out the warehouse
  // column.
  return {};
}

std::string PlainCaption(const std::string& name) { return RawCaption(name).remove('&').toStdString(); }

// An object without the property also gives 0, which sends ItemsButtonClick to the base class.
int TagOf(const QObject* object) { return object == nullptr ? 0 : object->property("Tag").toInt(); }

}  // namespace

TKelvoInfoOperacionesVentasForm::TKelvoInfoOperacionesVentasForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoInfoOperacionesForm(modules, parent) {
  setObjectName("KelvoInfoOperacionesVentasForm");
  setWindowTitle("Información de Ventas");
  SourceName = "Información de Ventas";
  // Made here because the base window has no entry for these two kinds. The menu is their parent
  // and frees them, and each is inserted before an existing entry to set its place.
  Title_Pedidos = new QAction(TipoInventario);
  Title_Pedidos->setObjectName("Title_Pedidos");
  TipoInventario->insertAction(Title_Cargo, Title_Pedidos);
  Title_Apartados = new QAction(TipoInventario);
  Title_Apartados->setObjectName("Title_Apartados");
  TipoInventario->insertAction(Title_Requisiciones, Title_Apartados);
  for (QAction* item : {Title_Pedidos, Title_Apartados}) {
    item->setCheckable(true);
    // Neither entry gets a "Tag", so a click reaches the base handler like those of the inherited
    // kinds.
    connect(item, &QAction::triggered, this, [this, item] { RunHandler([&] { ItemsButtonClick(item); }); });
  }
  Title_Requisiciones->setVisible(false);
  Title_Solicita->setVisible(false);
  for (int kind : kSalesKindItems) {
    QAction* item = KindItem(kind);
    // Must follow the creation of the two actions above, since KindItem returns them for kinds 10
    // and 14.
    item->setText(RawCaption(TSalesBrowserRules::KindMenuEntry(kind)));
    item->setChecked(false);
  }
  // The open status, 4, is left out here, so Menu_Transito stays disabled unless EnabledStatus is
  // given it before LoadOthersButtons runs.
  EnabledOpt = CheckedType{9, 10, 11, 12, 13, 14};
  EnabledStatus = CheckedType{1, 2};
  // Amounts start in the document's own currency; GetConversionMoneda reads this check for each
  // field it converts.
  Menu_MonedaOriginal->setChecked(true);
  BuildPanelPago();
}

TKelvoInfoOperacionesVentasForm::~TKelvoInfoOperacionesVentasForm() = default;

void TKelvoInfoOperacionesVentasForm::BuildPanelPago() {
  PanelPago = new TPaymentPanel(
      this, {{"No.", "Monto", "Forma de Pago", "Moneda", "Factor", "Detalle"}, {30, 100, 110, 110, 70, 260}, false});
  // These members only point at the panel's own widgets, so they are good no longer than the panel
  // is.
  HeaderPagos = PanelPago->HeaderPagos;
  ListaFormaPago = PanelPago->ListaFormaPago;
  B_OkPago001 = PanelPago->B_OkPago001;
  connect(B_OkPago001, &QPushButton::clicked, this, [this] { RunHandler([&] { B_OkPago001Click(); }); });
}

// Maps a stored sales kind to its menu entry, most of them stock entries of the base window under
// a new caption. Callers use the result untested, so each kind in kSalesKindItems needs a case
// here.
QAction* TKelvoInfoOperacionesVentasForm::KindItem(int kind) const {
  switch (kind) {
    case 9: return Title_Transferencia;
    case 10: return Title_Pedidos;
    case 11: return Title_Cargo;
    case 12: return Title_Descargo;
    case 13: return Title_Ajuste;
    case 14: return Title_Apartados;
    default: return nullptr;
  }
}

// ---- Rules ------------------------------------------------------------------------

int TKelvoInfoOperacionesVentasForm::MenuStatus(const TDocumentMenuState& menu) const {
  return TSalesBrowserRules::StatusNumber(menu);
}

std::string TKelvoInfoOperacionesVentasForm::MenuTitle(const TDocumentMenuState& menu) const {
  // The kind comes from the menu state passed in, and its caption is the main menu's without the
  // "&", so a renamed menu entry renames the title too. The period text is added last.
  const int kind = TDocumentBrowserRules::KindNumber(menu);
  return TSalesBrowserRules::Caption(PlainCaption(TSalesBrowserRules::KindMenuEntry(kind)), kind,
                                     TSalesBrowserRules::StatusNumber(menu)) +
         InfoPeriodos;
}

std::optional<bool> TKelvoInfoOperacionesVentasForm::KindShareFlag(int kind) const {
  return TSalesBrowserRules::ShareFlag(kind);
}

std::optional<TDocumentRange> TKelvoInfoOperacionesVentasForm::SearchRange(int mode, bool shared, int kind, int status,
                                                                          int init_user, int end_user,
                                                                          std::string_view text) const {
  return TSalesBrowserRules::Range(mode, shared, kind, status, init_user, end_user, text);
}

Currency TKelvoInfoOperacionesVentasForm::GetConversionMoneda(nuxtor::TField& field) {
  // With no table, or one without this column, the rule receives a factor of zero and decides the
  // amount itself.
  const nuxtor::TField* factor = TableSource != nullptr ? TableSource->FindField("FTI_FACTORCAMBIO") : nullptr;
  return TSalesBrowserRules::ConversionMoneda(field.AsCurrency(), factor != nullptr ? factor->AsCurrency() : Currency(),
                                              Menu_MonedaOriginal->isChecked());
}

std::string TKelvoInfoOperacionesVentasForm::GetSpecialFormat(const std::string& text, nuxtor::TField& field) {
  // Only the document number is special here; other fields, and the case of no table, keep the
  // base format.
  if (field.FieldName() != "FTI_DOCUMENTO" || TableSource == nullptr)
    return TKelvoInfoOperacionesForm::GetSpecialFormat(text, field);
  // The series column may be missing, so it is looked up with FindField and its presence is passed
  // on apart from its text: an empty series and no series are different cases for the rule.
  const nuxtor::TField* series = TableSource->FindField("FTI_SERIE");
  const int kind = TableSource->FieldByName("FTI_TIPO")->AsInteger();
  return TSalesBrowserRules::NumeroDocumento(kind, text, series != nullptr ? series->AsString() : std::string(),
                                             series != nullptr);
}

std::vector<std::string> TKelvoInfoOperacionesVentasForm::LoadItemsCombo(int mode) {
  if (mode != 0) return TDocumentBrowserRules::ComboItems(1);
  // Nine empty entries fill indexes 0 to 8, so the first sales caption lands on 9, the lowest kind
  // KindItem knows.
  std::vector<std::string> items(9);
  for (int kind : kSalesKindItems) items.push_back(PlainCaption(TSalesBrowserRules::KindMenuEntry(kind)));
  return items;
}

// ---- Columns ------------------------------------------------------------------------

void TKelvoInfoOperacionesVentasForm::LoadForm() {
  // The earlier fields are dropped first, so that calling this again rebuilds the list and does
  // not double it. The set depends on the menu checks, settings and table contents at the time of
  // the call.
  ClearCampus();
  const TKelvoSettings& s = Settings();
  if (VisibleTipo) BuildCampus(kControlItems, "Tipo de Transacción", "FTI_TIPO", 0, {}, {}, {}, {}, 0);
  BuildCampus(kControlText, "Documento", "FTI_DOCUMENTO", 0);
  BuildCampus(kControlText, "Persona Contacto", "FTI_PERSONACONTACTO", 30);
  // Opened here to see whether it holds rows, which the rule weighs together with the two options
  // that follow.
  TNUXTORTable* autorizados = NewTable("Sautorizados", {});
  if (TSalesBrowserRules::AutorizadosVisible(!autorizados->IsEmpty(), ForceAutorizados,
                                            UserOptions().InitFacturaCamposTotal))
    BuildCampus(kControlLookup, TSalesBrowserRules::TituloAutorizados(s.NameAutorizados), "FTI_AUTORIZADOS", 40,
                "Sautorizados", {}, "FCA_CODIGOAUTORIZADO", "FCA_DESCRIPCION;FCA_CEDULA;FCA_STATUS");
  BuildCampus(kControlLookup, PlainCaption("Menu_Clientes"), "FTI_RESPONSABLE", 0, "Sclientes", {}, "FC_CODIGO",
              "FC_DESCRIPCION;FC_CODIGO;FC_STATUS");
  BuildCampus(kControlText, s.NameClasificacion, "FTI_DESCRIPCLASIFY", 40);
  if (VisibleStatus) BuildCampus(kControlItems, "Status     ", "FTI_STATUS", 0, {}, {}, {}, {}, 1);
  BuildCampus(kControlDate, "Fecha de Emisión", "FTI_FECHAEMISION", 0);
  // The due date is offered only while open documents are being listed.
  if (Menu_Transito->isChecked()) BuildCampus(kControlDate, "Fecha de Vencimiento", "FTI_FECHAVENCIDO", 0);
  const std::string warehouses = PlainCaption("Menu_Depositos");
  // The warehouse column needs a visible menu entry, a caption to build its title from and, below,
  // at least one warehouse on record.
  if (MenuEntryVisible("Menu_Depositos") && !warehouses.empty()) {
    TNUXTORTable* depositos = NewTable("Sdepositos", {});
    if (!depositos->IsEmpty())
      BuildCampus(kControlLookup, warehouses + " Origen", "FTI_DEPOSITOSOURCE", 0, "Sdepositos", {}, "FDP_CODIGO",
                  "FDP_DESCRIPCION;FDP_CODIGO;FDP_STATUS");
  }
  BuildCampus(kControlLookup, PlainCaption("Menu_Vendedores"), "FTI_VENDEDORASIGNADO", 0, "Svendedores", {},
              "FV_CODIGO", "FV_DESCRIPCION;FV_CODIGO");
  BuildCampus(kControlLookup, "Usuario", "FTI_USER", 40, "Susuarios", "CODIGO", "Code", "Nombre;Code;Descripcion");
  BuildCampus(kControlLookup, PlainCaption("Menu_Monedas"), "FTI_MONEDA", 0, "Smoneda", {}, "FM_CODE",
              "FM_DESCRIPCION;FM_CODE");
  BuildCampus(kControlNumber, "No. Items", "FTI_TOTALITEMS", 0);
  BuildCampus(kControlNumber, "Total Bruto", "FTI_TOTALPRECIO", 0);
  BuildCampus(kControlCheck, "Items Guardados.", "FTI_UPDATEITEMS", 20);
  BuildCampus(kControlText, "Documento Origen", "FTI_DOCUMENTOORIGEN", 0);
}

// ---- Menu and tool bar -----------------------------------------------------------

void TKelvoInfoOperacionesVentasForm::LoadDetalle() {
  // Added before the base class runs, so the payment entry is in ToolMenu ahead of what the base
  // appends. The tag routes its click to the payment branch of ItemsButtonClick.
  QAction* pago = ToolMenu->addAction("&Detalle de Pago");
  pago->setObjectName("Detalle_Pago");
  pago->setProperty("Tag", kPagoTag);
  TKelvoInfoOperacionesForm::LoadDetalle();
}

void TKelvoInfoOperacionesVentasForm::LoadOthersButtons(QWidget*, QToolBar* tool_bar, bool) {
  QAction* tipo = AddTipoButton(tool_bar);
  tipo->setVisible(!HideSeleccion);

  // Statuses are the single values 1, 2 and 4. EnabledStatus says which may be chosen and
  // CheckedStatus which are asked for, and the two are applied separately.
  Menu_Pendientes->setVisible(!InsideLoadSeriales);
  Menu_Pendientes->setEnabled(EnabledStatus.Contains(1));
  Menu_Pendientes->setChecked(CheckedStatus.Contains(1));
  Menu_Procesadas->setEnabled(EnabledStatus.Contains(2));
  Menu_Procesadas->setChecked(CheckedStatus.Contains(2));
  Menu_Transito->setEnabled(EnabledStatus.Contains(4));
  Menu_Transito->setChecked(CheckedStatus.Contains(4));
  // The status entries are radio items: of several asked for, the last one
  // set stays, as the menu keeps one (their sum would name no status): the
  // open documents a load converts.
  if (Menu_Transito->isChecked()) Menu_Procesadas->setChecked(false);
  // Of 1, 2 and 4 asked for together, only Menu_Transito stays checked; of 1 and 2, only
  // Menu_Procesadas.
  if (Menu_Transito->isChecked() || Menu_Procesadas->isChecked()) Menu_Pendientes->setChecked(false);
  // One kind too: the first asked for (a source kind comes before the
  // window's own, as open quotes before invoices).
  bool kind_checked = false;
  for (int kind : kSalesKindItems) {
    // The order of kSalesKindItems decides which kind wins, and the kinds after it are unchecked
    // even when CheckedOpt holds them.
    const bool checked = !kind_checked && CheckedOpt.Contains(kind);
    KindItem(kind)->setChecked(checked);
    kind_checked = kind_checked || checked;
  }

  // Without currency management the choice is hidden but not unchecked, so GetConversionMoneda
  // still reads the last setting.
  const bool monedas = Settings().ManageMonedas;
  for (QAction* item : TipoInventario->actions())
    if (item->objectName() == "Raya_Moneda") item->setVisible(monedas);
  Menu_MonedaOriginal->setVisible(monedas);
  Menu_MonedaNacional->setVisible(monedas);

  auto add_button = [&](const char* name, const QString& caption, const QString& hint, size_t image) {
    auto* button = new QToolButton(tool_bar);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setIcon(Image(image));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setMinimumSize(65, 38);
    tool_bar->addWidget(button);
    return button;
  };
  // The optional buttons exist only when their switch is on at this point; turning one on later
  // does not add its button.
  if (AllowDelete) {
    Boton_Borrar = add_button("Boton_Borrar", "&Borrar", "Borrar transacción", 4);
    Boton_Borrar->setProperty("Tag", 0);
    connect(Boton_Borrar, &QToolButton::clicked, this, [this] { RunHandler([&] { BorrarOperacion(Boton_Borrar); }); });
  }
  if (ActiveHistorico) {
    Boton_Historico = add_button("Boton_Historico", "&Histórico", "Histórico", 5);
    connect(Boton_Historico, &QToolButton::clicked, this,
            [this] { RunHandler([&] { ActivarHistorico(Boton_Historico); }); });
  }
  if (AllowUnirCuentas) {
    // As designed, the button changes nothing.
    Boton_UnirCuentas = add_button("Boton_UnirCuentas", "&Cambiar",
                                   Q("Presione para cambiar el " + PlainCaption("Menu_Clientes")), 6);
  }
  // Without a source table the menus and buttons are still set up, but there is nothing to read.
  // Otherwise the range and filter are set and the old rows dropped before LoadRegister fills the
  // list again.
  if (TableSource == nullptr) return;
  ApplyDetailRange();
  ConstructFilter();
  Rows().Items.clear();
  LoadRegister(true);
}

void TKelvoInfoOperacionesVentasForm::ReviewOperacionesDisponibles() {
  const bool pending = Menu_Pendientes->isChecked();
  // Parked documents are the window's own kind; processed and open ones
  // (the sources a document converts) are offered of every enabled kind.
  const bool any_kind = Menu_Procesadas->isChecked() || Menu_Transito->isChecked();
  const int actual = ActualOperacion;
  // Going back to the pending status undoes a choice of another kind, which was only possible
  // under the other statuses.
  if (pending)
    for (int kind : kSalesKindItems) KindItem(kind)->setChecked(kind == actual);
  // In a window of kind 11, the pending status leaves only 11 enabled; the processed or open
  // status enables every kind held by EnabledOpt.
  for (int kind : kSalesKindItems)
    KindItem(kind)->setEnabled(EnabledOpt.Contains(kind) && (any_kind || kind == actual));
  // Read after the checks above have changed, so `kind` is the one now in force.
  const TDocumentMenuState menu = MenuState();
  const int kind = TDocumentBrowserRules::KindNumber(menu);
  bool transito = false;
  if (InsideLoadSeriales) {
    // When loading serials, kind 11 has no open status, and neither HideTransito nor
    // ForceActiveTransito is looked at.
    transito = kind == 9 || kind == 10 || kind == 13 || kind == 14;
  } else if (!HideTransito) {
    // Kind 12 gets the open status only through ForceActiveTransito.
    transito = ForceActiveTransito || kind == 9 || kind == 10 || kind == 11 || kind == 13 || kind == 14;
  }
  Menu_Transito->setVisible(transito);
  Menu_Anuladas->setVisible(transito && TSalesBrowserRules::AnuladasVisible(menu, HideAnuladas));
  // A hidden entry left checked would go on counting in the menu state with no way for the user to
  // clear it.
  if (!Menu_Anuladas->isVisible()) Menu_Anuladas->setChecked(false);
  ShowBorrarAnular("&Borrar", false);
}

// The free text box is shown only for positions 1 to 5 of ActiveIndex.
void TKelvoInfoOperacionesVentasForm::CheckStatusPanel() { TextSearch->setVisible(ActiveIndex >= 1 && ActiveIndex <= 5); }

void TKelvoInfoOperacionesVentasForm::ItemsButtonClick(QObject* sender) {
  switch (TagOf(sender)) {
    case kPagoTag:
      // TieneFormaPago gives its own message when it refuses, so nothing more is said here.
      if (TieneFormaPago()) DisplayFormaDePago();
      return;
    case kDetalleTag: {
      // May be null when no row is current; the lines are then asked for without the factor
      // column.
      const RegUnicoOperacion* row = CurrentRow();
      // A sales document's lines show prices; the factor column only where
      // the document has a factor above 1.
      ActiveItems(Menu_MonedaNacional->isChecked(), Menu_Transito->isChecked(),
                  row != nullptr && row->FactorCambio > Currency::FromInteger(1), true);
      return;
    }
    // Returns without reaching the base class, so a click with this tag changes no selection.
    case kTipoTag:
      return;
    default:
      TKelvoInfoOperacionesForm::ItemsButtonClick(sender);
      // Comes after the base handler, so the caption and state set here are the ones that remain.
      ShowBorrarAnular("&Borrar", false);
  }
}

// The void runs without a display (TSalesVoid): the deposits question
// before its transaction, the progress panel along its items, and its
// outcome's message once the transaction has ended.
void TKelvoInfoOperacionesVentasForm::AnularTransaccion() {
  // AnularEnBrowser supplies the row and receives the outcome; the callback only prepares and runs
  // the void.
  AnularEnBrowser(*this, [this](int32_t row) {
    const TKelvoSettings& s = Settings();
    // Filled inside the callback, so date, time, user and settings are those of the moment the
    // void runs.
    TAnulacionContexto context;
    // The date is the system date used for posting, while the time comes from the computer's
    // clock.
    context.Fecha = posting::FechaSistemaDate();
    context.Hora = TimeOf(Now());
    // A user code that is not a number is recorded as 0.
    context.Usuario = posting::StrToIntDefault(s.ActiveUser, 0);
    context.NombreUsuario = s.ActiveUserName;
    context.NotasDeEntrega = PlainCaption("Menu_NotasdeEntrega");
    context.CodigoMonedaLocal = s.CodigoMonedaLocal;
    context.Maquina = GetComputerName();
    context.DecimalesMonto = s.DecimalAllowMto;
    context.Confirmar = [](const std::string& question) {
      // Only Yes goes ahead: No, Cancel and closing the question all count as a refusal.
      return MessageDlg(question, mtWarning, mbYes | mbNo | mbCancel) == mrYes;
    };
    // Both progress callbacks reach back into this window, which must stay alive until the void
    // returns.
    context.ProgressStart = [this](int lines) { StartBorrandoProgress(lines); };
    context.ProgressStep = [this](int position) { StepBorrandoProgress(position); };
    // Takes over the context, which must be complete by now, and lasts for this one call.
    TSalesVoid sales_void(Modules(), std::move(context));
    return sales_void.AnularTransaccion(row);
  });
}

// ---- Payments ------------------------------------------------------------------------

bool TKelvoInfoOperacionesVentasForm::TieneFormaPago() {
  const RegUnicoOperacion* row = CurrentRow();
  // Needs a current row whose kind and status the rule accepts; with no row the user gets the same
  // message 9.
  if (row != nullptr && TSalesBrowserRules::TieneFormaPago(row->Tipo_Document, row->Actual_Status)) return true;
  UsersMessage(9);
  return false;
}

void TKelvoInfoOperacionesVentasForm::DisplayFormaDePago() {
  PanelPago->DisplayFormaDePago(*this, false);
  // Copied only after the panel has loaded the document, so the window's total and lines match
  // what is on display. They are not refreshed until the next call.
  TotalRegistroCancelado = PanelPago->TotalRegistroCancelado;
  PaymentLines = PanelPago->Lines;
}

void TKelvoInfoOperacionesVentasForm::HideTitulosPagos(bool show) { PanelPago->Display(*this, show); }

std::string TKelvoInfoOperacionesVentasForm::IncrementaNumeroOperacion(const std::string& field) {
  // Built anew for each call over the system table, so the window keeps no number of its own
  // between calls.
  NumberingService numbering(Modules().SistemaFiles);
  return numbering.Draw(field, "");
}

void RegisterInfoOperacionesVentas(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = kVoidSubsystem;
  // Holds `modules` by reference, so they must outlive the registration. Each request creates a
  // new window whose parent is the requesting owner.
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TKelvoInfoOperacionesVentasForm(modules, request.Owner);
  };
  RegisterWindowClass("TKelvoInfoOperacionesVentasForm", std::move(window_class));
}
