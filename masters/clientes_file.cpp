/*
 * Runs the customer master window on top of the shared master-file framework, whose hooks it
 * overrides. Construction wires the companion editors and the label printer, then opens the
 * tables; the screen is finished in AfterCreate. MoveDataU carries a customer from the tables into
 * the editors, MoveInsideData and MoveDataParticular carry the edits back, and the delete hooks
 * clear companion rows and then picture files. Database work on the companions goes through a
 * TCustomerStore built on demand, while flags and codes kept in members let the steps after the
 * transaction know what happened inside it.
 */
#include "masters/clientes_file.h"

#include <algorithm>
#include <filesystem>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/data/module_support.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/path_mapper.h"
#include "core/picture_files.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/menu_principal.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/under_construction.h"
#include "core/widgets/kelvo_edit.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_prop.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "masters/autorizados_editor.h"
#include "masters/convenio_precios.h"
#include "masters/customer_rules.h"
#include "masters/descuentos_clientes_form.h"
#include "masters/info_clie_inv.h"
#include "masters/leaf_support.h"
#include "masters/master_screen_parts.h"
#include "printing/windows/record_labels.h"

namespace {

constexpr int kHelpContextClientesFile = 20750;
// These numbers go into TWindowRequest::Subsystem. ActivarHistoricos and the button with tag 14
// write 16 and 17 directly, so a renumbering has to reach them as well.
constexpr int kReportsSubsystem = 17;
constexpr int kInquirySubsystem = 16;
// Loading and saving the discount table share this name, so both sides use the same field.
constexpr const char* kDescuentosField = "FC_DESCUENTOPRONTOPAGO";

// The print engine over one label format (the program's own).
std::string PrintThroughEngine(TKelvoDataModules* modules, QWidget* owner, const TCustomerLabelRequest& request) {
  // Format is dereferenced without a test, so a request must carry one; PrintLabelFormats takes it
  // from a live entry of ListaFormatos.
  return ImprimirEtiquetasRegistro(modules, QString::fromStdString(request.OutFiltro), *request.Format, owner)
      .toStdString();
}

}  // namespace

// Installs the callbacks and editors first and runs FormCreate last. The callbacks hold this
// screen or `modules` by pointer or reference, so both must stay alive as long as a callback can
// run.
TClientesFile::TClientesFile(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoMainFormFiles(modules, parent), Editors(DefaultCustomerEditors()) {
  PrintLabel = [&modules](QWidget* owner, const TCustomerLabelRequest& request) {
    return PrintThroughEngine(&modules, owner, request);
  };
  // Held by its concrete type until the callbacks are set, because it is then moved into Editors
  // and this local pointer is empty.
  auto persons = std::make_unique<TAutorizadosEditor>(modules, Editors);
  persons->CustomerCode = [this] { return ControlText("FC_CODIGO"); };
  persons->PrintLabels = [this](const std::string& customer, const std::string& person, bool flag, bool force) {
    return PrintLabelFormats(true, customer, person, flag, force);
  };
  persons->ProgressBegin = [this](int count) {
    MainLabel1->setText(QString::fromStdString("Incluyendo " + Settings().NameAutorizados + " ..."));
    ActivePanelBorrar(count);
    // Overrides the visibility ActivePanelBorrar has just set, lowering its threshold. For 8
    // persons that call hides the panel because 8 is not above 10, and this line shows it again.
    MainPanelProgress->setVisible(count > 5);
  };
  persons->ProgressStep = [this] { MainProgressBar1->setValue(MainProgressBar1->value() + 1); };
  persons->ProgressEnd = [this] { MainPanelProgress->hide(); };
  Editors.Autorizados = std::move(persons);
  Editors.Convenios = ConvenioPreciosEditor(modules, this);
  Editors.Cargos = CreateChargesEditor(modules, this);
  // A virtual call inside a constructor reaches this class's FormCreate, not one in a class
  // derived from it.
  FormCreate();
}

TClientesFile::~TClientesFile() {
  // The discount editor goes before the tables its owner closes.
  KelvoDescuentosClientes.reset();
  CleanListaImpresion(ListaFormatos, true);
}

// Prepares formats, icons and tables in that order, after the framework's own part. No editor is
// loaded here, and the discount editor does not exist until AfterCreate.
void TClientesFile::FormCreate() {
  TKelvoMainFormFiles::FormCreate();
  const TKelvoSettings& s = Settings();
  PrefixImagen = s.FixPrefijoClientes;
  ListaFormatos = std::make_unique<TListaFormatos>();
  try {
    LoadTransaccionesForPrint(false, 22, 0, *ListaFormatos, true);
  } catch (const EPrintFormatError&) {
    // A damaged format file: the screen still opens; labels print none.
    HandleApplicationException(std::current_exception());
  }
  LocalCaption = MenuCaption("Menu_Clientes");
  const int icons[] = {25, 10, 26, 27, 28, 15, 16, 18, 50, 47, 48, 9};
  // Fills slots 9 to 20 of the icon table: i = 0 puts icon 25 in slot 9, and i = 11 puts icon 9 in
  // slot 20. A longer list needs the loop limit raised with it.
  for (int i = 0; i < 12; ++i) IConosPos[static_cast<size_t>(9 + i)] = icons[i];
  NormalImages.clear();
  AddCommonImages(Image16x16, 20, NormalImages);
  TSistemaFiles& sf = modules_.SistemaFiles;
  sf.SistemaOpenFiles();
  modules_.InventarioFiles.InventarioOpenFiles();
  TClientesFiles& cf = modules_.ClientesFiles;
  cf.ClientesOpenFiles(false);
  cf.ClientesConfigOpenFiles();
  // Points into the data module's table rather than owning one, so the module has to outlive this
  // screen.
  F_SourcePersistent = &cf.FC_CLIENTE;
  OpenSource("Sclientes");
  F_SourceFix = &sf.FX_FIXED;
  HasFixed = true;
  KeyFixed = '9';
  F_ConfigSource = &cf.FC_CLIENTECONFIG;
  NameFormFile = LayoutFileName("04");
  KeyFieldName = LocalMasterKey = "FC_CODIGO";
  // The cascade writes through the data database: this period's
  // withholdings and the optional files get components of their own.
  const std::string data = s.DATABASEPATH + s.DATAPATH;
  // These components belong to the screen, yet they open through the same database object,
  // qzDataBaseI, so that the single save or delete transaction can cover them.
  retenciones_ = std::make_unique<nuxtor::TNUXTORTable>();
  sf.Openfiles(*retenciones_, "SRetencioncliente" + s.EXTDATOS, HistoryFolder(), &sf.qzDataBaseI, true);
  receivables_ = std::make_unique<nuxtor::TNUXTORTable>();
  sf.Openfiles(*receivables_, "Scuentasxcobrar" + s.EXTDATOS, HistoryFolder(), &sf.qzDataBaseI, true);
  // An installation may lack this file. The pointer then stays null, and Store and SaveTables pass
  // that null on; the cut-date file below is treated the same way.
  if (FileExists(data + "SClientesDetalle" + s.EXTDATOS)) {
    detalle_ = std::make_unique<nuxtor::TNUXTORTable>();
    sf.Openfiles(*detalle_, "SClientesDetalle" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  }
  if (FileExists(data + "SUltCorte" + s.EXTDATOS)) {
    cortes_ = std::make_unique<nuxtor::TNUXTORTable>();
    sf.Openfiles(*cortes_, "SUltCorte" + s.EXTDATOS, data, &sf.qzDataBaseI, true);
  }
}

void TClientesFile::AfterCreate() {
  TKelvoMainFormFiles::AfterCreate();
  // With NoShowForm the discount editor is not created, which is why CancelarOtros tests it for
  // null. ShowDescuentos, MoveInsideData and a full MoveDataU use it directly and need this method
  // to have gone past this point.
  if (NoShowForm) return;
  SetIntegerProperty(this, QStringLiteral("HelpContext"), kHelpContextClientesFile);
  KelvoDescuentosClientes = std::make_unique<TKelvoDescuentosClientes>(this);
  const TKelvoSettings& s = Settings();
  // Currency choices need three things together: the setting turned on, a local currency code, and
  // a layout that really has the FC_MONEDA control. The result also decides whether the two
  // currency fields are read and written with the customer.
  const bool monedas = s.ManageMonedas && !s.CodigoMonedaLocal.empty() && Entry("FC_MONEDA") != nullptr;
  Editors.Cargos->MonedaVisible = monedas;
  Editors.Convenios->MonedaVisible = monedas;
  ArrangePreciosDeVenta();
  // Comes last because starting a new record needs the editors and the price list already set up.
  if (AutoIncludeOp) IncluirRegistro();
}

// Builds a new store over borrowed table pointers at each call. Use the result at once or within
// this screen's lifetime; it keeps none of the tables alive.
TCustomerStore TClientesFile::Store() {
  TClientesFiles& cf = modules_.ClientesFiles;
  TCustomerStore::TTables t;
  t.Fixed = F_SourceFix;
  t.Receivables = receivables_.get();
  t.Convenios = &cf.FCV_CONVENIO;
  t.Cargos = &cf.FCF_CARGOSFIJO;
  t.Autorizados = &cf.FCA_AUTORIZADO;
  t.Retenciones = retenciones_.get();
  t.Historico = &cf.FHC_HISTORICO;
  t.Detalle = detalle_.get();
  t.UsersFlag = &modules_.SistemaFiles.FUsersFlag;
  t.Cortes = cortes_.get();
  return TCustomerStore(t);
}

// Goes hand in hand with Store: a table that the store starts writing must be named here too, or
// its changes fall outside the transaction. The receivables are left out, and entries for optional
// files can be null.
std::vector<nuxtor::TNUXTORTable*> TClientesFile::SaveTables() {
  TClientesFiles& cf = modules_.ClientesFiles;
  return {F_Source.get(),      F_SourceFix,      &cf.FCV_CONVENIO,      &cf.FCF_CARGOSFIJO,
          &cf.FCA_AUTORIZADO, retenciones_.get(), &cf.FHC_HISTORICO,    detalle_.get(),
          &modules_.SistemaFiles.FUsersFlag,      cortes_.get()};
}

// --- Controls ---

TNewControl* TClientesFile::Entry(const std::string& field) {
  // Controls without a widget are passed over, so a field the layout does not place yields null
  // and callers must test for it. The pointer refers to the element inside ListComponent, not to a
  // copy.
  for (TNewControl& entry : ListComponent)
    if (entry.NameCampo == field && entry._Source != nullptr) return &entry;
  return nullptr;
}

std::string TClientesFile::ControlText(const std::string& field) {
  TNewControl* entry = Entry(field);
  // A control that is absent and one that is blank both give an empty string, so callers cannot
  // tell them apart.
  return entry != nullptr && entry->Access != nullptr ? entry->Access->Text() : std::string();
}

std::string TClientesFile::Label(const std::string& field) {
  TNewControl* entry = Entry(field);
  if (entry == nullptr) return {};
  std::string label = entry->LabelCapt;
  // Cuts the caption at its first colon, and the loop below drops trailing spaces: "Code : "
  // becomes "Code " and then "Code". Without a colon, find returns npos and substr keeps the whole
  // caption.
  label = label.substr(0, label.find(':'));
  while (!label.empty() && label.back() == ' ') label.pop_back();
  return label;
}

std::string TClientesFile::BranchPrefix() const {
  // Climbs the parent widgets to the nearest main menu, which holds the branch's prefix. A window
  // opened outside any main menu gets no prefix.
  for (QWidget* owner = parentWidget(); owner != nullptr; owner = owner->parentWidget())
    if (auto* main = qobject_cast<TMenuPrincipal*>(owner)) return main->MainRegistroMatriz.PrefixCliente;
  return {};
}

// Reads the code from the table row, whereas ControlText reads what is on screen. The two can
// differ while a record is being typed, so the choice between them matters.
std::string TClientesFile::GetActiveCode() {
  if (!F_Source || !F_Source->Active()) return {};
  return F_Source->FieldByName("FC_CODIGO")->AsString();
}

TCustomerEditorContext TClientesFile::Context(const std::string& caption) {
  TCustomerEditorContext context;
  context.Operation = Operacion;
  // For a new record the code on screen may still be a preview or half typed, so the editors are
  // given none.
  context.Code = Operacion == 1 ? std::string() : ControlText("FC_CODIGO");
  context.Caption = caption;
  context.TitCode = Label("FC_CODIGO");
  context.TitDescr = Label("FC_DESCRIPCION");
  context.ReadOnly = InsideInfo;
  return context;
}

void TClientesFile::ArrangePreciosDeVenta() {
  for (TNewControl& entry : ListComponent) {
    if (entry.NameCampo != "FC_PRECIODEFECTO" || (entry._Tipo != kControlItems && entry._Tipo != kControlRadio))
      continue;
    const std::vector<std::string> items = PreciosDeVenta(Settings().PreciosInv);
    // The entry's own list and the widget's list are both replaced, so that they keep the same
    // items in the same order.
    entry.Items = items;
    if (auto* combo = qobject_cast<QComboBox*>(entry._Source)) {
      combo->clear();
      for (const std::string& item : items) combo->addItem(QString::fromStdString(item));
    } else if (auto* edit = qobject_cast<TKelvoEdit*>(entry._Source)) {
      edit->Items.clear();
      for (const std::string& item : items) edit->Items << QString::fromStdString(item);
    }
    // Stops at the first matching control; a second one for the same field would keep its old
    // list.
    return;
  }
}

// --- The framework's hooks ---

bool TClientesFile::ChequeoEspecial(TNewControl& entry) {
  if (entry.NameCampo != "FC_CODIGO") return true;
  if (auto* edit = qobject_cast<TKelvoEdit*>(entry._Source)) edit->FillCero = Settings().FillCodeClientes;
  // The property marks an edit that is already connected. Without it, a repeated call would add
  // another handler to the same control.
  if (auto* edit = qobject_cast<QLineEdit*>(entry._Source); edit != nullptr && !edit->property("KelvoUpper").toBool()) {
    // Codes are kept in capitals (CharCase).
    edit->setProperty("KelvoUpper", true);
    connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
      // setText does not emit textEdited, so the handler does not call itself. It does move the
      // cursor to the end, hence the saved position, which lets the user type in the middle of a
      // code.
      if (text == text.toUpper()) return;
      const int at = edit->cursorPosition();
      edit->setText(text.toUpper());
      edit->setCursorPosition(at);
    });
  }
  return true;
}

bool TClientesFile::EnabledAutoCode(TNewControl& entry) {
  if (Operacion != 1 || entry.NameCampo != "FC_CODIGO") return true;
  // The field's own size when the edit sets none: a length of 0 gave empty
  // automatic codes.
  LenCode = entry._Tipo == kControlText && entry.MaxLength > 0 ? entry.MaxLength : kCustomerCodeSize;
  if (!Settings().AutoCodeClientes) return true;
  // A preview, asked for with false and without the branch prefix. MoveInsideData asks again with
  // true and the prefix, so the saved code may differ from the one shown here.
  const std::string preview = GetAutoCode("", false, "FILLCODECLIENTE", LenCode);
  entry.InitValor = preview;
  if (entry.Access != nullptr) entry.Access->SetText(preview);
  return false;
}

std::string TClientesFile::GetTitleEstadisticas(uint8_t index) {
  return index < Settings().TitClientes.size() ? Settings().TitClientes[index] : std::string();
}

std::string TClientesFile::AssignNameAutorizado(int image, const std::string& text) {
  return image == 12 ? Settings().NameAutorizados : text;
}

bool TClientesFile::TieneAutoCode() { return Settings().AutoCodeClientes; }

int TClientesFile::GetOrigenMensaje(std::string& origin) {
  origin = ControlText("FC_CODIGO");
  return 0;  // customers
}

bool TClientesFile::VerifyRUC() { return true; }

void TClientesFile::ActivarPasarRif() { AllowPasar = true; }

void TClientesFile::ActiveLookUpCombo(TNewControl&) {}

void TClientesFile::GetDataEstadisticas(const std::string& code) {
  // Skipped while a record is being added or changed, because DataEstadistics is then the copy
  // that MoveInsideData passes to SaveFixed, and a reload would overwrite it.
  if (Operacion != 0 || code.empty()) return;
  TCustomerFixed data = Store().LoadFixed(code);
  if (data.Snapshot.Found) DataEstadistics = data.Statistics;
}

void TClientesFile::ProcesarRifTercero(const QString& text) {
  if (text.isEmpty()) return;
  const TRifTercero rif = ParseRifTercero(text.toStdString());
  // Capitals are made through QString so that accented letters in UTF-8 are converted too, which a
  // byte-by-byte conversion would miss.
  AssignFieldName(*this, "FC_RIF", QString::fromStdString(rif.Rif).toUpper().toStdString());
  AssignFieldName(*this, "FC_DESCRIPCION", rif.Descripcion);
  AssignFieldName(*this, "FC_DESCRIPCIONDETALLADA", rif.Detallada);
  AssignFieldName(*this, "FC_ESPECIAL", rif.Especial ? "1" : "");
}

// --- The user buttons ---

// The returned-cheques summary; deleting there is allowed to whoever may
// delete here (the bar's eighth button, "Borrar", is shown).
void TClientesFile::LoadChequesDevueltos() {
  // isHidden tells whether the button itself was hidden. isVisible would also be false whenever a
  // parent is not on screen, and so would withhold the permission wrongly. A missing button means
  // no deletion.
  const QToolButton* borrar = ToolButton(7);
  TWindowRequest request;
  request.ClassName = "TqzResumenClientesForm";
  request.Subsystem = kInquirySubsystem;
  request.Properties = {{"CodeCliente", QString::fromStdString(GetActiveCode())},
                        {"AllowDelete", borrar != nullptr && !borrar->isHidden()}};
  request.Owner = this;
  ShowRegisteredWindow(request);
}

void TClientesFile::ShowDescuentos() {
  KelvoDescuentosClientes->SetInsideHelp(InsideInfo);
  KelvoDescuentosClientes->exec();
}

void TClientesFile::ActivarHistoricos() {
  TWindowRequest request;
  request.ClassName = "TKelvoConsultaHistoricoForm";
  request.Subsystem = 16;
  request.Owner = this;
  request.Caption = QString::fromStdString(ControlText("FC_CODIGO") + " " + ControlText("FC_DESCRIPCION"));
  request.Properties = {{"OrigenModulo", 2}, {"SourceCode", QString::fromStdString(ControlText("FC_CODIGO"))}};
  ShowRegisteredWindow(request);
}

// Dispatches on the tag of the component clicked, from 9 to 20; tag 16 has no action here.
// Standard exceptions stop at this method and become a debug message, so a failing window does not
// bring the screen down.
void TClientesFile::ToolButton1Click(QObject* sender) {
  try {
    switch (ComponentTag(sender)) {
      case 9: {
        TWindowRequest request;
        request.ClassName = "TKelvoSelectReportesClientesForm";
        request.Kind = TWindowKind::Launcher;
        request.Subsystem = kReportsSubsystem;
        request.Owner = this;
        request.Properties = {{"SourceReporte", 1},
                              {"ClientesProveedores", 1},
                              {"ActivarClientes", QString::fromStdString(GetActiveCode())},
                              {"InsideModule", true}};
        ShowRegisteredWindow(request);
        break;
      }
      case 10: ShowDescuentos(); break;
      case 11: {
        TCustomerEditorContext context = Context("Cargos Fijos " + TitleInfo);
        context.MonedasCliente = Editors.Cargos->MonedaVisible;
        Editors.Cargos->Show(this, context);
        break;
      }
      case 12: Editors.Autorizados->Show(this, Context(Settings().NameAutorizados + " " + TitleInfo)); break;
      case 13: {
        TCustomerEditorContext context = Context("Convenio de Precios y Descuento " + TitleInfo);
        context.MonedasCliente = Editors.Convenios->MonedaVisible;
        Editors.Convenios->Show(this, context);
        break;
      }
      case 14: {
        TWindowRequest request;
        request.ClassName = "TKelvoSelectReportesVentasForm";
        request.Kind = TWindowKind::Launcher;
        request.Subsystem = 17;
        request.Owner = this;
        request.Properties = {{"SourceReporte", 3},
                              {"ActivarClientes", QString::fromStdString(ControlText("FC_CODIGO"))},
                              {"InsideModule", true}};
        ShowRegisteredWindow(request);
        break;
      }
      case 15: ActiveEstadisticas(false, 17); break;
      case 17: ShowProductos(); break;
      case 18:
        // The history opens only after VerifySimulacion agrees; a refusal does nothing more here.
        if (VerifySimulacion()) ActivarHistoricos();
        break;
      case 19: LoadChequesDevueltos(); break;
      case 20: EnviarMensajesDeTexto(OkMensajeria('C')); break;
      default: break;
    }
  } catch (const std::exception&) {
    ::DisplayDebugMessage(windowTitle().toStdString(), 0);
  }
}

bool TClientesFile::ShowProductos() {
  TPriceHistoryContext context;
  context.Customer = GetActiveCode();
  context.InventoryCaption = PlainMenuCaption("Menu_Inventario");
  context.CurrencyCaption = PlainMenuCaption("Menu_Monedas");
  context.Title = SinAmpersand(context.InventoryCaption, true) + TitleInfo;
  context.Monedas = Settings().ManageMonedas;
  context.History = &modules_.ClientesFiles.FHC_HISTORICO;
  context.OpenTable = [this](const std::string& name) { return OpenPrivateTable(name); };
  ActivarEstad = ExisteDetalle(15);
  // The callback is set only when ExisteDetalle accepts 15; otherwise it stays empty, and
  // ActivarEstad records the same answer.
  if (ActivarEstad) context.Estadisticas = [this] { ActiveEstadisticas(false, 17); };
  TKelvoInfoClieInv window(this, std::move(context));
  // Points at a window on the stack. Locals are destroyed in reverse order, so `forget` clears the
  // pointer before the window goes, also when Run throws.
  HelpProducts = &window;
  struct TForget {
    TKelvoInfoClieInv*& window;
    ~TForget() { window = nullptr; }
  } forget{HelpProducts};
  return window.Run();
}

// --- Load ---

void TClientesFile::MoveDataU(bool import, bool full) {
  // The framework goes first, and the companions are then read for the code of the row it leaves
  // active. A call without `full` ends there and leaves the editors untouched.
  TKelvoMainFormFiles::MoveDataU(import, full);
  if (!full) return;
  const std::string code = GetActiveCode();
  if (!import) {
    TCustomerFixed data = Store().LoadFixed(code);
    // Kept until the save, where SaveFixed receives it and can report that the totals row was
    // changed in the meantime.
    fixed_snapshot_ = data.Snapshot;
    DataEstadistics = data.Statistics;
    if (data.UltimoCorte > 0) Editors.Cargos->UltimoCorte = data.UltimoCorte;
  }
  nuxtor::TNUXTORTable& row = *F_Source;
  TChargesEditor& cargos = *Editors.Cargos;
  cargos.LoadDataCargo(code);
  cargos.FrecuenciaCorte = row.FieldByName("FC_FRECUENCIA")->AsInteger();
  cargos.DiaCorte = row.FieldByName("FC_DIACORTE")->AsInteger();
  // The currency is stored as the text of an index. MoveInsideData writes it back with to_string,
  // so the two conversions must stay inverse to each other.
  if (cargos.MonedaVisible) cargos.Moneda = IndexFromText(row.FieldByName("FC_MONEDACARGOSFIJO")->AsString());
  TAgreementsEditor& convenios = *Editors.Convenios;
  convenios.PrecioDefecto = row.FieldByName("FC_PRECIODEFECTO")->AsInteger();
  if (convenios.MonedaVisible) convenios.Moneda = IndexFromText(row.FieldByName("FC_MONEDACONVENIO")->AsString());
  convenios.LoadDataConvenio(code);
  KelvoDescuentosClientes->LoadData(row, kDescuentosField);
}

// --- Save ---

bool TClientesFile::OkIncluir() {
  // Changes to an existing customer and automatic codes need no length check here.
  if (Operacion != 1 || Settings().AutoCodeClientes) return true;
  // The code the row will carry must fit the field whole.
  const std::string typed = ControlText("FC_CODIGO");
  const std::string prefix = BranchPrefix();
  // Checked before the save because a dialog may not open inside the transaction. MoveInsideData
  // repeats the same conversion and throws if the code does not fit.
  if (!CustomerCodeForSave(typed, prefix, Settings().FillCodeClientes, LenCode)) {
    MessageDlg(CodigoExcedeText(prefix + typed), mtWarning, mbOK);
    return false;
  }
  return true;
}

void TClientesFile::GrabarRegistro() {
  // Cleared beforehand as well as afterwards: a save that ends in an exception skips the last
  // line, and its flag must not raise the message after the next save.
  totals_changed_ = false;
  TKelvoMainFormFiles::GrabarRegistro();
  // After the commit: the totals a posting changed meanwhile were kept.
  if (totals_changed_) ::UsersMessage(69);
  totals_changed_ = false;
}

void TClientesFile::MoveInsideData() {
  // The framework runs first, since the code and fields handled below are taken from, or written
  // over, the row it has filled.
  TKelvoMainFormFiles::MoveInsideData();
  nuxtor::TNUXTORTable& row = *F_Source;
  const TKelvoSettings& s = Settings();
  nuxtor::TField* code = row.FieldByName("FC_CODIGO");
  if (Operacion == 1) {
    const std::string prefix = BranchPrefix();
    std::string saved;
    if (s.AutoCodeClientes) {
      saved = GetAutoCode(prefix, true, "FILLCODECLIENTE", LenCode);
    } else {
      const std::optional<std::string> fitted =
          CustomerCodeForSave(QString::fromStdString(code->AsString()).toUpper().toStdString(), prefix,
                              s.FillCodeClientes, LenCode);
      // Throwing abandons the save, so no shortened code is stored; a dialog here would hold the
      // transaction open.
      if (!fitted) throw ErrorMessages(CodigoExcedeText(prefix + code->AsString()));
      saved = *fitted;
    }
    code->SetAsString(saved);
    // Shows the code as saved, with prefix and filling, so that later readers of the control agree
    // with the row.
    if (TNewControl* entry = Entry("FC_CODIGO"); entry != nullptr && entry->Access != nullptr)
      entry->Access->SetText(saved);
  }
  // An editor that was not opened leaves its fields alone, so the row keeps the values it already
  // had. The price agreements below follow the same rule.
  if (Editors.Cargos->Shown()) {
    row.FieldByName("FC_FRECUENCIA")->SetAsInteger(Editors.Cargos->FrecuenciaCorte);
    row.FieldByName("FC_DIACORTE")->SetAsInteger(Editors.Cargos->DiaCorte);
    if (Editors.Cargos->MonedaVisible)
      row.FieldByName("FC_MONEDACARGOSFIJO")->SetAsString(std::to_string(Editors.Cargos->Moneda));
  }
  if (Editors.Convenios->Shown()) {
    row.FieldByName("FC_PRECIODEFECTO")->SetAsInteger(Editors.Convenios->PrecioDefecto);
    if (Editors.Convenios->MonedaVisible)
      row.FieldByName("FC_MONEDACONVENIO")->SetAsString(std::to_string(Editors.Convenios->Moneda));
  }
  KelvoDescuentosClientes->SaveData(row, kDescuentosField);
  // UpdateFixed: the totals row goes with the customer, never before it.
  const std::optional<TDateTime> corte =
      Editors.Cargos->Shown() && Editors.Cargos->UltimoCorte > 0 ? std::optional<TDateTime>(Editors.Cargos->UltimoCorte)
                                                                : std::nullopt;
  // A Changed result does not stop the save; it is just noted, and GrabarRegistro tells the user
  // after the commit. The cut date is passed only if the charges editor was shown and holds one,
  // otherwise nullopt.
  if (Store().SaveFixed(Operacion == 1, code->AsString(), DataEstadistics, corte, fixed_snapshot_) ==
      TCustomerStore::TSaveResult::Changed)
    totals_changed_ = true;
}

void TClientesFile::MoveDataParticular() {
  TClientesFiles& cf = modules_.ClientesFiles;
  nuxtor::TNUXTORTable& flags = modules_.SistemaFiles.FUsersFlag;
  const std::string code = GetActiveCode();
  if (Operacion == 1) {
    // Remembered because the labels are printed after the commit, when ImprimirEtiquetasRegistro
    // needs the code just added.
    LastCodeInclude = code;
    // The persons first: charges naming a new person carry its number.
    Editors.Autorizados->GrabarAutorizados(cf.FCA_AUTORIZADO, code);
  }
  // A changed customer already has companion rows, so the Rebuild methods are used; other
  // operations take the Save methods. Both pairs write through tables listed in SaveTables.
  if (Operacion == 2) {
    Editors.Convenios->RebuildDataConvenio(cf.FCV_CONVENIO, flags, code);
    Editors.Cargos->RebuildDataCargo(cf.FCF_CARGOSFIJO, code);
  } else {
    Editors.Convenios->SaveDataConvenio(cf.FCV_CONVENIO, flags, code);
    Editors.Cargos->SaveDataCargo(cf.FCF_CARGOSFIJO, code);
  }
  MoveImagenes(code);
}

// The persons editor is the one companion told how the transaction ended, here and in
// SaveRolledBack.
void TClientesFile::SaveCommitted() { Editors.Autorizados->SaveCommitted(); }

void TClientesFile::SaveRolledBack() { Editors.Autorizados->SaveRolledBack(); }

void TClientesFile::CancelarOtros() {
  TKelvoMainFormFiles::CancelarOtros();
  Editors.CleanAll();
  if (KelvoDescuentosClientes) KelvoDescuentosClientes->CleanForm();
  // Drops the snapshot so that the totals of the abandoned customer are not compared with those of
  // the next one.
  fixed_snapshot_ = TFixedSnapshot();
}

// --- Delete ---

bool TClientesFile::OkAllowDelete(uint8_t flag) {
  // Receivables block the delete. A nonzero flag also tells the user why; with 0 the refusal is
  // silent, for callers that just want the answer.
  if (!Store().HasReceivables(GetActiveCode())) return true;
  if (flag != 0) ::UsersMessage(4);
  return false;
}

void TClientesFile::DeleteFixPart() { Store().DeleteFixed(GetActiveCode()); }

void TClientesFile::ActivePanelBorrar(int count) {
  MainPanelProgress->raise();
  // Sizes follow the window: at a width of 800 the panel is 600 wide and starts at 100, and the
  // bar is 540. Integer division rounds down.
  const int panel_width = width() * 3 / 4;
  MainPanelProgress->setGeometry((width() - panel_width) / 2, height() / 2 - 30, panel_width, 60);
  MainProgressBar1->setMaximum(count);
  MainProgressBar1->setValue(0);
  MainProgressBar1->setFixedWidth(panel_width * 9 / 10);
  MainPanelProgress->setVisible(count > 10);
}

// Removes the companion rows through the store, which reports progress by the hooks. They capture
// locals of this method by reference, so they must not be kept after DeleteOtros of the store
// returns.
bool TClientesFile::DeleteOtros(uint8_t) {
  const TKelvoSettings& s = Settings();
  const std::string code = GetActiveCode();
  // Kept for BorrarRegistros, since once the row is deleted the active code is no longer this
  // customer's.
  deleting_code_ = code;
  TCustomerStore::TCascadeHooks hooks;
  int deleted = 0;
  int unshown = 0;  // rows of this step not on the bar yet
  QElapsedTimer since_shown;
  since_shown.start();
  hooks.begin = [this, &unshown](const TCascadeStep& step) {
    MainLabel1->setText(QString::fromStdString(step.Text));
    ActivePanelBorrar(step.Count);
    unshown = 0;
  };
  hooks.row = [this, &deleted, &unshown, &since_shown] {
    // `deleted` runs on through the steps while `unshown` restarts with each: after a step of 40
    // rows, the 24th row of the next is the 64th deleted and adds 24 to the bar, not 64. If it
    // comes before 100 ms have passed, those rows wait for a later multiple of 64.
    ++deleted;
    ++unshown;
    // The bar moves at most ten times a second: each move of it repaints it
    // at once, which row by row cost more than the deletes. The panel
    // repaints then too, never with the user's own input.
    if (deleted % 64 != 0 || since_shown.elapsed() < 100) return;
    since_shown.restart();
    // Held at the maximum in case a step deletes more rows than it announced.
    MainProgressBar1->setValue(std::min(MainProgressBar1->value() + unshown, MainProgressBar1->maximum()));
    unshown = 0;
    if (MainPanelProgress->isVisible()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  if (AllowImagenesExternas) {
    // The persons' picture files go once the delete is committed.
    hooks.before_person = [this, &s](int32_t person) {
      // Collects four candidate paths per person, two fields by two extensions; person 7 gives
      // FCA_IMAGEN7.jpg, FCA_IMAGEN7.Bmp and the same pair for FCA_FOTOAUTORIZADOS. They are not
      // checked for existence here.
      const std::string folder = s.DATABASEPATH + s.DATAPATH + std::string(kFotosPath) + s.FixPrefijoAutorizados + "\\";
      for (const char* field : {"FCA_IMAGEN", "FCA_FOTOAUTORIZADOS"})
        for (const char* extension : {".jpg", ".Bmp"})
          person_pictures_.push_back(folder + field + std::to_string(person) + extension);
    };
  }
  try {
    Store().DeleteOtros(code, s.NameAutorizados, hooks);
  } catch (...) {
    MainPanelProgress->hide();
    // Passed on so that the framework sees the failure; swallowing it would let the customer be
    // deleted with companions left behind.
    throw;
  }
  MainPanelProgress->hide();
  return true;
}

void TClientesFile::BorrarRegistros() {
  // Both members are emptied before the framework's delete, which fills them through DeleteOtros.
  // A delete refused early therefore finds nothing left from a previous one.
  person_pictures_.clear();
  deleting_code_.clear();
  TKelvoMainFormFiles::BorrarRegistros();
  const std::vector<std::string> pictures = std::move(person_pictures_);
  // A moved-from vector is valid but its contents are unspecified, so it is emptied explicitly.
  person_pictures_.clear();
  // Only a committed delete leaves the customer gone.
  if (pictures.empty() || deleting_code_.empty()) return;
  {
    TTableStateGuard guard(*F_Source);
    F_Source->SetIndexName("");
    F_Source->Refresh();
    // Finding the customer means the delete did not take effect, so the pictures stay. Files
    // cannot be rolled back, which is why they wait for this check.
    if (F_Source->FindKey({nuxtor::Variant(deleting_code_)})) return;
  }
  for (const std::string& path : pictures) {
    std::error_code ignored;
    // The error_code form does not throw on a file system error, so one locked picture does not
    // stop the rest. A path that does not exist is no error.
    std::filesystem::remove(ResolvePath(path), ignored);
  }
}

// --- Labels ---

bool TClientesFile::ImprimirEtiquetasRegistro(uint8_t modulo, uint8_t flag, const std::string& autorizado, int force) {
  // Outside a new record, labels are printed only on request; true here means that none was
  // printed.
  if (Operacion != 1 && force == 0) return true;
  const std::string code = Operacion == 1 && !LastCodeInclude.empty() ? LastCodeInclude : GetActiveCode();
  return PrintLabelFormats(modulo != 0, code, autorizado, flag != 0, force != 0);
}

bool TClientesFile::PrintLabelFormats(bool persons, const std::string& customer, const std::string& person, bool flag,
                                      bool force) {
  // Turns false as soon as one format applies, even if its printing then fails. The result thus
  // tells whether a format was tried, not whether paper came out.
  bool none = true;
  if (!ListaFormatos) return none;
  for (const std::unique_ptr<RegLoadFormatos>& format : *ListaFormatos) {
    const RegConfigPrint& config = format->DataFile;
    const bool module = persons ? config.ModuleAutorizados : config.ModuleClientes;
    // With `force` the new-records mark is ignored, but the format must still belong to the right
    // kind: persons or customers.
    if (!module || (!config.NewRegistros && !force)) continue;
    none = false;
    TCustomerLabelRequest request;
    request.OutFiltro = customer;
    request.Autorizado = person;
    request.Flag = flag;
    request.Format = format.get();
    const std::string error = PrintLabel(this, request);
    // An error is shown and the loop goes on, so one bad format does not hold back the others.
    if (!error.empty()) MessageDlg(error, mtInformation, mbOK);
  }
  return none;
}

void TClientesFile::ImprimirRegistro() {
  // Forced, so formats not marked for new records count too. The framework's own printing takes
  // over only when no customer label format applies.
  if (ImprimirEtiquetasRegistro(0, 1, {}, 1)) TKelvoMainFormFiles::ImprimirRegistro();
}

void RegisterClientesFile(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 13;
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    // Returned as a raw pointer: with an Owner, Qt's parent relation deletes the window along with
    // it; without one, the receiver has to.
    return new TClientesFile(modules, request.Owner);
  };
  RegisterWindowClass("TClientesFile", std::move(window_class));
}
