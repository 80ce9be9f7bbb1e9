/*
 * Runs the supplier master screen as a set of hooks called by TKelvoMainFormFiles. FormCreate
 * opens the shared module tables and points the base class at them, then AfterCreate builds the
 * discount editor and the product-links editor. MoveDataU fills the discounts and the totals from
 * the current row; on save MoveInsideData settles the supplier's code and writes both, and
 * MoveDataParticular stores the links under that code. Operacion decides much of the flow: 1
 * stands for a supplier being added, whose code is not final until the save. GetActiveCode reads
 * the table row while ControlText reads what the screen shows, so the two can differ during an
 * edit.
 */
#include "masters/proveedor_file.h"

#include <QApplication>

#include "core/data/data_modules.h"
#include "core/data/module_support.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_prop.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "masters/customer_rules.h"
#include "masters/descuentos_clientes_form.h"
#include "masters/leaf_support.h"
#include "masters/master_screen_parts.h"
#include "masters/supplier_links_editor.h"
#include "masters/supplier_products_window.h"

namespace {

constexpr int kHelpContextProveedorFile = 40020;
constexpr int kDescuentosHelp = 40040;
constexpr int kWindowTag = 14;
constexpr const char* kCodeField = "FP_CODIGO";
constexpr const char* kDescuentosField = "FP_DESCUENTOPRONTOPAGO";
constexpr const char* kFillSetting = "FILLCODEPROVEEDOR";

}  // namespace

// While a constructor runs, a virtual call stops at the class being built, so this reaches the
// FormCreate below and not the override of a further derived class.
TProveedorFile::TProveedorFile(TKelvoDataModules& modules, QWidget* parent) : TKelvoMainFormFiles(modules, parent) {
  FormCreate();
}

TProveedorFile::~TProveedorFile() {
  // The sub-windows go before the tables their owner closes.
  KelvoProveedoresProductosForm.reset();
  KelvoDescuentosClientes.reset();
}

// The base step comes first and the tables are opened before the base class receives pointers to
// them. Those pointers lead into modules_ and are borrowed, so the modules must outlive the
// screen.
void TProveedorFile::FormCreate() {
  TKelvoMainFormFiles::FormCreate();
  PrefixImagen = "PROVEEDORES";
  LocalCaption = PlainMenuCaption("Menu_Proveedores");
  // Tag 16 (text messages) takes the customer screen's message icon; the
  // exit's stays last.
  const int icons[] = {25, 10, 11, 15, 16, 18, 47, 48, 9};
  // The nine icons fill positions 9 to 17: entry 0 puts 25 at position 9 and entry 8 puts 9 at
  // position 17.
  for (int i = 0; i < 9; ++i) IConosPos[static_cast<size_t>(9 + i)] = icons[i];
  NormalImages.clear();
  AddCommonImages(Image16x16, 17, NormalImages);
  TSistemaFiles& sf = modules_.SistemaFiles;
  sf.SistemaOpenFiles();
  modules_.BancosFiles.BancosOpenFiles();
  TProveedoresFiles& pf = modules_.ProveedoresFiles;
  pf.ProveedoresOpenFiles(false);
  pf.ProveedoresConfigOpenFiles();
  modules_.InventarioFiles.InventarioOpenFiles();
  // Set ahead of OpenSource, together with the module tables already open. F_Source, which the
  // rest of the class reads, is a separate pointer and is tested for null in GetActiveCode.
  F_SourcePersistent = &pf.FP_PROVEEDOR;
  OpenSource("Sproveedor");
  F_SourceFix = &sf.FX_FIXED;
  HasFixed = true;
  // The same letter that Fixed() hands to TFixedRow; the two have to change together.
  KeyFixed = 'A';
  F_ConfigSource = &pf.FP_PROVEEDORCONFIG;
  NameFormFile = LayoutFileName("03");
  KeyFieldName = LocalMasterKey = kCodeField;
  // The payables of this period, through the data database.
  payables_ = std::make_unique<nuxtor::TNUXTORTable>();
  sf.Openfiles(*payables_, "Scuentasxpagar" + Settings().EXTDATOS, HistoryFolder(), &sf.qzDataBaseI, true);
}

void TProveedorFile::AfterCreate() {
  TKelvoMainFormFiles::AfterCreate();
  // Leaving here means neither sub-window is created, which is why CancelarOtros tests both
  // pointers. The load and save hooks that use them need a screen that got past this line.
  if (NoShowForm) return;
  SetIntegerProperty(this, QStringLiteral("HelpContext"), kHelpContextProveedorFile);
  SetComponentTag(this, kWindowTag);
  LoadBotonesSource(false, true, kWindowTag);
  KelvoDescuentosClientes = std::make_unique<TKelvoDescuentosClientes>(this);
  KelvoDescuentosClientes->setWindowTitle(QStringLiteral("Descuentos  pronto pago"));
  SetIntegerProperty(KelvoDescuentosClientes.get(), QStringLiteral("HelpContext"), kDescuentosHelp);
  // The editor works on the same FTP_PROVEEDOR object that SaveTables lists, which is what brings
  // its links into the save's transaction.
  KelvoProveedoresProductosForm =
      std::make_unique<TKelvoProveedoresProductosForm>(modules_.InventarioFiles.FTP_PROVEEDOR, this);
  TKelvoProveedoresProductosForm& links = *KelvoProveedoresProductosForm;
  links.TipoOperacion = 0;
  links.SourceName = PlainMenuCaption("Menu_Inventario");
  links.setWindowTitle(QString::fromStdString(PlainMenuCaption("Menu_Proveedores") + " x " + links.SourceName));
  // The callback captures this, which holds because the screen owns the editor and destroys it in
  // its own destructor.
  links.Choose = [this](std::string& code, std::string& text) { return ChooseProduct(code, text); };
}

// A table written by MoveInsideData or MoveDataParticular has to appear here to share the save's
// transaction. The pointers are borrowed, and F_Source has to exist by the time of the call.
std::vector<nuxtor::TNUXTORTable*> TProveedorFile::SaveTables() {
  return {F_Source.get(), F_SourceFix, &modules_.InventarioFiles.FTP_PROVEEDOR};
}

// Built on first use because F_SourceFix is only set in FormCreate; a call before that would
// dereference a pointer not yet assigned.
TFixedRow& TProveedorFile::Fixed() {
  if (!fixed_) fixed_ = std::make_unique<TFixedRow>(*F_SourceFix, "A");
  return *fixed_;
}

// Gives the text on the screen, saved or not, and an empty string when the field has no control or
// the control has no accessor.
std::string TProveedorFile::ControlText(const std::string& field) {
  const TNewControl* entry = FindTitle(field);
  return entry != nullptr && entry->Access != nullptr ? entry->Access->Text() : std::string();
}

// Takes the code from the current table row, so a code just typed is not seen until it has been
// moved into the row. A source that is missing or closed gives an empty code instead of an error.
std::string TProveedorFile::GetActiveCode() {
  if (!F_Source || !F_Source->Active()) return {};
  return F_Source->FieldByName(kCodeField)->AsString();
}

// --- The framework's hooks ---

bool TProveedorFile::BusquedaRegistros() { return LeafBusquedaRegistros(*this); }

bool TProveedorFile::ChequeoEspecial(TNewControl& entry) {
  LeafChequeoEspecial(entry, kCodeField, Settings().FillCodeProveedor);
  return true;
}

bool TProveedorFile::EnabledAutoCode(TNewControl& entry) {
  return LeafEnabledAutoCode(*this, entry, kCodeField, Settings().AutoCodeProveedor, kFillSetting, LenCode);
}

// Titles count from 0, and an index past the configured ones gives an empty title.
std::string TProveedorFile::GetTitleEstadisticas(uint8_t index) {
  const auto& titles = Settings().TitProveedores;
  return index < titles.size() ? titles[index] : std::string();
}

bool TProveedorFile::TieneAutoCode() { return Settings().AutoCodeProveedor; }

int TProveedorFile::GetOrigenMensaje(std::string& origin) {
  origin = ControlText(kCodeField);
  return 1;  // suppliers
}

// Any other field returns true with its control untouched. The name is compared in upper case, so
// "fp_tiporetencion" is recognised too.
bool TProveedorFile::LoadItemsParticulares(QWidget* control, const std::string& field) {
  if (QString::fromStdString(field).toUpper() != QStringLiteral("FP_TIPORETENCION")) return true;
  return LoadPersRetencionItems(control);
}

bool TProveedorFile::VerifyRUC() { return true; }

void TProveedorFile::ActivarPasarRif() { AllowPasar = true; }

void TProveedorFile::ActiveLookUpCombo(TNewControl&) {}

void TProveedorFile::ProcesarRifTercero(const QString& text) {
  // An empty lookup result leaves what was already typed in the four fields.
  if (text.isEmpty()) return;
  const TRifTercero rif = ParseRifTercero(text.toStdString());
  AssignFieldName(*this, "FP_RIF", rif.Rif);
  AssignFieldName(*this, "FP_DESCRIPCION", rif.Descripcion);
  AssignFieldName(*this, "FP_DESCRIPCIONDETALLADA", rif.Detallada);
  AssignFieldName(*this, "FP_RETENCIONIVA", Convert_Mask(QString::fromStdString(rif.Retencion).toUpper().toStdString(), 0));
}

// --- Load ---

void TProveedorFile::MoveDataU(bool import, bool full) {
  TKelvoMainFormFiles::MoveDataU(import, full);
  // Picked while saving is possible: the sub-editors keep what is edited.
  if (!full) return;
  // With import the row comes from another supplier, whose running totals must not pass to the new
  // one, so only the discounts are loaded from it.
  if (!import) Fixed().Load(GetActiveCode(), &DataEstadistics);
  KelvoDescuentosClientes->LoadData(*F_Source, kDescuentosField);
}

void TProveedorFile::GetDataEstadisticas(const std::string& code) {
  // A nonzero Operacion keeps the figures in DataEstadistics, so that browsing to a code cannot
  // replace them in the middle of an edit.
  if (Operacion != 0 || code.empty()) return;
  Fixed().Load(code, &DataEstadistics);
}

// --- Save ---

void TProveedorFile::GrabarRegistro() {
  // The result is dropped on purpose: this uses up a mark left by an earlier save, so that the
  // second call speaks for this save alone. If the base save throws, the second call and its
  // message are skipped.
  Fixed().TakeChanged();
  TKelvoMainFormFiles::GrabarRegistro();
  // After the commit: the statistics another station posted were kept.
  if (Fixed().TakeChanged()) ::UsersMessage(69);
}

// The order matters: the base step runs first, the code is settled next, and the totals are
// written last under that code.
void TProveedorFile::MoveInsideData() {
  TKelvoMainFormFiles::MoveInsideData();
  nuxtor::TNUXTORTable& row = *F_Source;
  const TKelvoSettings& s = Settings();
  nuxtor::TField* code = row.FieldByName(kCodeField);
  // Only a new supplier passes through LeafCodeForSave; an existing one keeps the code its totals
  // and links are stored under.
  if (Operacion == 1) {
    const std::string saved = LeafCodeForSave(*this, code->AsString(), s.AutoCodeProveedor, s.FillCodeProveedor,
                                              kFillSetting, LenCode);
    code->SetAsString(saved);
    // The screen gets the final code as well, because GetOrigenMensaje and ActivarHistoricos read
    // the control and not the row.
    if (TNewControl* entry = const_cast<TNewControl*>(FindTitle(kCodeField)); entry != nullptr && entry->Access)
      entry->Access->SetText(saved);
  }
  // UpdateFixed: the totals row goes with the supplier, never before it.
  Fixed().SaveStatistics(Operacion == 1, code->AsString(), DataEstadistics);
  KelvoDescuentosClientes->SaveData(row, kDescuentosField);
}

// Needs the row to hold its final code already, since the links and the pictures are both stored
// by it.
void TProveedorFile::MoveDataParticular() {
  const std::string code = GetActiveCode();
  if (Operacion == 1) LastCodeInclude = code;
  KelvoProveedoresProductosForm->SaveData(code, F_Source->FieldByName("FP_MONEDA")->AsString());
  MoveImagenes(code);
}

void TProveedorFile::CancelarOtros() {
  TKelvoMainFormFiles::CancelarOtros();
  if (KelvoDescuentosClientes) KelvoDescuentosClientes->CleanForm();
  if (KelvoProveedoresProductosForm) KelvoProveedoresProductosForm->CleanForm();
  // Tests fixed_ directly, because going through Fixed() would build a totals row just to forget
  // it.
  if (fixed_) fixed_->Forget();
}

// --- Delete ---

bool TProveedorFile::OkAllowDelete(uint8_t flag) {
  // Starts as true, so that only a completed count can allow the delete.
  bool in_use = true;
  try {
    // The registry gives the payables no primary index: the range is on
    // the index led by the supplier's code.
    nuxtor::TNUXTORTable& payables = *payables_;
    TTableStateGuard guard(payables);
    payables.SetIndexName("FCP_KEYTIPO");
    // Rereads the table so that payables entered at another station are counted.
    payables.Refresh();
    const std::string code = GetActiveCode();
    // Both ends of the range are the same code, so only that supplier's entries remain. With three
    // payables the count is 3, in_use stays true and the method returns false.
    payables.SetRange({nuxtor::Variant(code)}, {nuxtor::Variant(code)});
    try {
      in_use = payables.RecordCount() > 0;
    } catch (...) {
      payables.CancelRange();
      throw;
    }
    payables.CancelRange();
  } catch (...) {
    // A check that cannot be made refuses the delete.
    HandleApplicationException(std::current_exception());
    return false;
  }
  // The flag only controls the message: with 0 the delete is refused silently.
  if (in_use && flag != 0) ::UsersMessage(4);
  return !in_use;
}

// The code comes from the current row, so this must run while F_Source still stands on the
// supplier being deleted.
void TProveedorFile::DeleteFixPart() { Fixed().Delete(GetActiveCode()); }

// --- The own buttons ---

void TProveedorFile::Launch(const char* class_name, QVariantMap properties) {
  TWindowRequest request;
  request.ClassName = class_name;
  request.Kind = TWindowKind::Launcher;
  request.Subsystem = 17;
  request.Owner = this;
  request.Properties = std::move(properties);
  ShowRegisteredWindow(request);
}

// The button's tag selects the action and an unlisted tag does nothing. The code is read inside
// the try, so a failure there ends the click as quietly as a failure in an action.
void TProveedorFile::ToolButton1Click(QObject* sender) {
  try {
    const QString code = QString::fromStdString(GetActiveCode());
    switch (ComponentTag(sender)) {
      case 9:
        Launch("TKelvoSelectReportesClientesForm",
               {{"SourceReporte", 1}, {"ClientesProveedores", 0}, {"ActivarClientes", code}, {"InsideModule", true}});
        break;
      case 10:
        KelvoDescuentosClientes->SetInsideHelp(InsideInfo);
        KelvoDescuentosClientes->exec();
        break;
      case 11: ActiveProductos(); break;
      case 12:
        Launch("TKelvoSelectReportesComprasForm",
               {{"SourceReporte", 3}, {"ActivarProveedores", code}, {"InsideModule", true}});
        break;
      case 13: ActiveEstadisticas(false, 16); break;
      case 14: break;  // ledger accounts: nothing
      case 15:
        if (VerifySimulacion()) ActivarHistoricos();
        break;
      case 16: EnviarMensajesDeTexto(OkMensajeria('P')); break;
      default: break;
    }
  } catch (...) {
    // Errors inside the tool actions are discarded.
  }
}

// Takes code and description from the controls, so the caption shows what the user sees, for
// instance "P01 Papeles" for code P01.
void TProveedorFile::ActivarHistoricos() {
  TWindowRequest request;
  request.ClassName = "TKelvoConsultaHistoricoForm";
  request.Subsystem = 16;
  request.Owner = this;
  request.Caption = QString::fromStdString(ControlText(kCodeField) + " " + ControlText("FP_DESCRIPCION"));
  request.Properties = {{"OrigenModulo", 1}, {"SourceCode", QString::fromStdString(ControlText(kCodeField))}};
  ShowRegisteredWindow(request);
}

// --- Products ---

void TProveedorFile::ActiveProductos() {
  // The order of the test matters: with Operacion 1 the products window is not tried at all, and
  // otherwise the links editor follows only when ShowProductos returns false.
  if (Operacion == 1 || !ShowProductos()) IncludeProductos();
}

bool TProveedorFile::ShowProductos() {
  TSupplierProductsContext context;
  context.Supplier = GetActiveCode();
  context.InventoryCaption = PlainMenuCaption("Menu_Inventario");
  context.CurrencyCaption = PlainMenuCaption("Menu_Monedas");
  context.Title = SinAmpersand(context.InventoryCaption, true) + TitleInfo;
  context.Monedas = Settings().ManageMonedas;
  context.Links = &modules_.InventarioFiles.FTP_PROVEEDOR;
  // These callbacks capture this and are used by a window that lives only inside this call, so
  // they cannot outlast the screen.
  context.OpenTable = [this](const std::string& name) { return OpenPrivateTable(name); };
  context.Include = [this] {
    KelvoProveedoresProductosForm->FromFile = GetActiveCode();
    // The currency comes from the stored row here, whereas IncludeProductos takes it from the
    // control on the screen.
    ActiveMonedaFor(F_Source->FieldByName("FP_MONEDA")->AsString());
    KelvoProveedoresProductosForm->exec();
  };
  TKelvoInfoProvInvProveedor window(this, std::move(context));
  HelpProducts = &window;
  // Clears HelpProducts on every way out, an exception from Run included. Being declared after the
  // window it is destroyed before it, so the pointer never refers to a window already gone.
  struct TForget {
    TKelvoInfoProvInvProveedor*& window;
    ~TForget() { window = nullptr; }
  } forget{HelpProducts};
  return window.Run();
}

void TProveedorFile::ActiveMonedaFor(const std::string& currency) {
  TKelvoProveedoresProductosForm& links = *KelvoProveedoresProductosForm;
  const TKelvoSettings& s = Settings();
  // With local currency "01", a supplier in "02" turns the foreign-currency mode on, while "01" or
  // no currency leaves it off.
  links.ActiveMoneda = s.ManageMonedas && !s.CodigoMonedaLocal.empty() && !currency.empty() &&
                       currency != s.CodigoMonedaLocal;
  if (!links.ActiveMoneda) return;
  nuxtor::TNUXTORTable& monedas = modules_.BancosFiles.FM_MONEDAS;
  // The currency table belongs to the modules and is shared, so the guard is taken before the
  // index and the current row change.
  TTableStateGuard guard(monedas);
  monedas.SetIndexName("");
  if (monedas.FindKey({nuxtor::Variant(currency)})) links.SourceFactor = monedas.FieldByName("FM_FACTOR")->AsCurrency();
}

void TProveedorFile::IncludeProductos() {
  TKelvoProveedoresProductosForm& links = *KelvoProveedoresProductosForm;
  // Reset first, because the editor is reused and would otherwise keep the mode of the previous
  // supplier when the test below fails.
  links.ActiveMoneda = false;
  links.FromFile = Operacion == 1 ? std::string() : GetActiveCode();
  const TNewControl* entry = FindTitle("FP_MONEDA");
  auto* lookup = entry != nullptr ? qobject_cast<TKelvoLookupCombo*>(entry->_Source) : nullptr;
  // All of these must hold before a currency is looked up: a lookup control, enabled, with a table
  // that has rows. Otherwise the editor opens without a foreign currency.
  if (lookup != nullptr && entry->Access != nullptr && entry->Access->Enabled() && lookup->LookupTable() != nullptr &&
      lookup->LookupTable()->RecordCount() > 0)
    ActiveMonedaFor(entry->Access != nullptr ? entry->Access->LookupKey() : std::string());
  links.exec();
}

// The chooser is built for each call and run at once; code and text go on by reference, so what it
// writes there reaches the links editor.
bool TProveedorFile::ChooseProduct(std::string& code, std::string& text) {
  return LinkChooser(modules_, 0, KelvoProveedoresProductosForm.get())(code, text);
}

void RegisterProveedorFile(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 13;
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TProveedorFile(modules, request.Owner);
  };
  RegisterWindowClass("TProveedorFile", std::move(window_class));
}
