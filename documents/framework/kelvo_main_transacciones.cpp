/*
 * Common base of the document windows: it builds their controls, opens and closes the tables they
 * share, keeps the document's lines and header, and posts and prints them. The first show opens
 * the tables, sizes the window and loads the print formats; FormClose releases it all once.
 * UpdateTransaccion copies lines and header into a PostingRun, executes it and takes the header
 * back. When a commit may have succeeded without an answer, its mark stays in pending_, and
 * ResolvePending must settle it before another real posting starts. Lines holds one entry more
 * than the document has lines, which is why counts subtract one.
 */
#include "documents/framework/kelvo_main_transacciones.h"

#include <algorithm>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/data/terminator.h"
#include "core/kelvo_library.h"
#include "core/numbering_service.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/menu_tables.h"
#include "core/shell/shell_services.h"
#include "core/shell/window_factory.h"
#include "core/startup/data_module_tables.h"
#include "core/startup/password_controller.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/password_form.h"
#include "documents/framework/metrics_form.h"
#include "documents/framework/print_form.h"
#include "documents/framework/product_info.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/unit_update_form.h"

using nuxtor::TNUXTORTable;

namespace {

// One factory shared by all windows of the program. While it is empty, UpdateTransaccion makes a
// plain PostingRun.
TKelvoMainTransacciones::TPostingRunFactory& RunFactory() {
  static TKelvoMainTransacciones::TPostingRunFactory factory;
  return factory;
}

// Restores a table's index on every exit.
class TIndexGuard {
 public:
  // The index name is read at construction, so a guard must be declared before the first
  // SetIndexName on its table.
  explicit TIndexGuard(TNUXTORTable& table) : table_(table), index_(table.IndexName()) {}
  ~TIndexGuard() {
    try {
      // A table closed in the meantime is left alone. Errors are swallowed because an exception
      // leaving a destructor ends the program.
      if (table_.Active() && table_.IndexName() != index_) table_.SetIndexName(index_);
    } catch (...) {
    }
  }
  TIndexGuard(const TIndexGuard&) = delete;
  TIndexGuard& operator=(const TIndexGuard&) = delete;

 private:
  TNUXTORTable& table_;
  std::string index_;
};

}  // namespace

TWindowClass DocumentWindowClass(TKelvoDataModules& modules,
                                 std::function<QDialog*(TKelvoDataModules&, const TWindowRequest&)> create) {
  TWindowClass window_class;
  window_class.Subsystem = 5;
  // The lambda keeps a reference to modules but its own copy of create, so modules must outlive
  // the registered class.
  window_class.Create = [&modules, create](const TWindowRequest& request) { return create(modules, request); };
  window_class.LoadMetrics = [](int kind) { TKelvoMainTransacciones::LoadMetrics(kind); };
  return window_class;
}

// Only builds the controls; no table is opened until showEvent calls FormCreate. Derived windows
// therefore must not read tables in their constructors on the strength of this one.
TKelvoMainTransacciones::TKelvoMainTransacciones(TKelvoDataModules& modules, TOpInventario kind, QWidget* parent)
    : TEForm(parent), modules_(modules) {
  SourceOperacion = kind;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName("ToolBar1");
  B_Inventario = new QToolButton(ToolBar1);
  B_Inventario->setObjectName("B_Inventario");
  B_Inventario->setText("Inventario");
  B_Reimpresion = new QToolButton(ToolBar1);
  B_Reimpresion->setObjectName("B_Reimpresion");
  B_Reimpresion->setText("Reimpresión");
  B_CodeUnico = new QToolButton(ToolBar1);
  B_CodeUnico->setObjectName("B_CodeUnico");
  B_CodeUnico->setText("&Cod.Unico");
  for (QToolButton* button : {B_Inventario, B_Reimpresion, B_CodeUnico}) ToolBar1->addWidget(button);
  layout->addWidget(ToolBar1);
  PanelEncabezado = new QWidget(this);
  PanelEncabezado->setObjectName("PanelEncabezado");
  auto* header_layout = new QHBoxLayout(PanelEncabezado);
  Label_Descripcion = new QLabel("Transferencias", PanelEncabezado);
  Label_Descripcion->setObjectName("Label_Descripcion");
  header_layout->addWidget(Label_Descripcion);
  layout->addWidget(PanelEncabezado);
  PanelTools = new QWidget(this);
  PanelTools->setObjectName("PanelTools");
  auto* tools_layout = new QHBoxLayout(PanelTools);
  LabelStatus = new QLabel("Linea : 0/0", PanelTools);
  LabelStatus->setObjectName("LabelStatus");
  LabelItems = new QLabel("Items : 0", PanelTools);
  LabelItems->setObjectName("LabelItems");
  tools_layout->addStretch();
  tools_layout->addWidget(LabelItems);
  tools_layout->addWidget(LabelStatus);
  layout->addWidget(PanelTools);
  TitulosHeader = new QHeaderView(Qt::Horizontal, this);
  TitulosHeader->setObjectName("TitulosHeader");
  header_model_ = new QStandardItemModel(this);
  TitulosHeader->setModel(header_model_);
  TitulosHeader->setSectionsClickable(false);
  TitulosHeader->setFixedHeight(TitulosHeader->fontMetrics().height() + 8);
  layout->addWidget(TitulosHeader);
  MasterItems = new TKelvoList(this);
  MasterItems->setObjectName("MasterItems");
  layout->addWidget(MasterItems, 1);
  // A child of the list itself and in no layout, so whoever shows it must also place it.
  ItemsPanel = new QWidget(MasterItems);
  ItemsPanel->setObjectName("ItemsPanel");
  ItemsPanel->hide();
  PanelProgress = new QWidget(this);
  PanelProgress->setObjectName("PanelProgress");
  auto* progress_layout = new QHBoxLayout(PanelProgress);
  LabelUpdate = new QLabel("Espere cargando ...", PanelProgress);
  ProgressBar1 = new QProgressBar(PanelProgress);
  progress_layout->addWidget(LabelUpdate);
  progress_layout->addWidget(ProgressBar1);
  PanelProgress->hide();  // floats over the item list while a load runs
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  layout->addWidget(StatusBar1);
  connect(B_Inventario, &QToolButton::clicked, this, [this] {
    // A Tag that was never set reads as 0, so the button works by default; any other value makes
    // this handler do nothing.
    if (B_Inventario->property("Tag").toInt() == 0) ActiveInventario(true, false);
  });
  connect(MasterItems, &QListWidget::currentRowChanged, this, [this] { RefreshStatus(); });
  RefreshLines();
}

// Covers a window destroyed without being closed; closed_ makes a second call harmless. Derived
// parts are already gone here, so virtual calls reach only this class's versions.
TKelvoMainTransacciones::~TKelvoMainTransacciones() { FormClose(); }

void TKelvoMainTransacciones::LoadMetrics(int kind) { GridMetrics().LoadMetrics(kind); }

// Passing an empty factory brings the plain PostingRun back.
void TKelvoMainTransacciones::SetPostingRunFactory(TPostingRunFactory factory) { RunFactory() = std::move(factory); }

namespace {

TKelvoMainTransacciones::TOutcomeCheckFactory& OutcomeCheckFactory() {
  static TKelvoMainTransacciones::TOutcomeCheckFactory factory;
  return factory;
}

}  // namespace

void TKelvoMainTransacciones::SetOutcomeCheckFactory(TOutcomeCheckFactory factory) {
  OutcomeCheckFactory() = std::move(factory);
}

// Asks what became of the posting marked in pending_, which must be set, and tells the user.
// Stored and Absent settle the matter and clear the mark; Unknown keeps it, so the next
// UpdateTransaccion asks again.
TPostingOutcome TKelvoMainTransacciones::ResolvePending() {
  std::unique_ptr<IPostingOutcomeCheck> check = OutcomeCheckFactory()
                                                    ? OutcomeCheckFactory()(modules_)
                                                    : std::make_unique<TServedPostingCheck>(modules_.SistemaFiles);
  int32_t auto_code = 0;
  const TPostingOutcome outcome = check->Check(*pending_, auto_code);
  // Copied first, because pending_.reset() destroys the mark that holds it.
  const std::string number = pending_->Documento;
  switch (outcome) {
    case TPostingOutcome::Stored:
      pending_.reset();
      // UpdateTransaccion has put the header's earlier number and row back by now, so the stored
      // document's own are set here for printing and later steps.
      PrintEncabezado.NumeroDocumento = number;
      PrintEncabezado.AutoCode = auto_code;
      MessageDlg(PostingStoredText(number), mtInformation, mbOK);
      break;
    case TPostingOutcome::Absent:
      pending_.reset();
      MessageDlg(PostingAbsentText(number), mtWarning, mbOK);
      break;
    case TPostingOutcome::Unknown:
      MessageDlg(PostingUnknownText(number), mtError, mbOK);
      break;
  }
  return outcome;
}

// ---- Events.

void TKelvoMainTransacciones::FormCreate() {
  TEForm::FormCreate();
  ArrayTitulos = {};
  // The same two classes that FiltroProductos admits in FI_CLASIFICACION.
  SetProductosAllow = {0, 3};
  NoActivePanel = true;
  MaxPorcentCode = 0.2;
  TitElementos = ElementosGrid();
  NodoOriginal = RegItemsProducto();
  // SistemaFiles goes first because its qzDataBaseI is the database handed to DataModuleTrans
  // below; FormClose closes it last for the same reason.
  modules_.SistemaFiles.SistemaOpenFiles();
  modules_.InventarioFiles.InventarioOpenFiles();
  modules_.ClientesFiles.ClientesOpenFiles(false);
  modules_.ProveedoresFiles.ProveedoresOpenFiles(false);
  modules_.DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules_.SistemaFiles.qzDataBaseI, false);
  try {
    // std::stoi throws on an empty or non-numeric setting, and the currency then falls back to 0.
    MonedaOperacion = std::stoi(Settings().CodigoMonedaLocal);
  } catch (...) {
    MonedaOperacion = 0;
  }
}

void TKelvoMainTransacciones::FormShow() {
  const QSize screen = ScreenSize();
  resize(static_cast<int>(screen.width() * 0.99), static_cast<int>(screen.height() * 0.95));
  // Sized after it was placed: centred again, so that the whole window
  // stays on the screen.
  if (const QScreen* shown_on = this->screen()) {
    const QRect area = shown_on->availableGeometry();
    // The max keeps the left and top edges on the screen when the window is larger than the free
    // area; otherwise a window 1000 wide in an area 1200 wide starts 100 from its left.
    move(area.left() + std::max(0, (area.width() - width()) / 2),
         area.top() + std::max(0, (area.height() - height()) / 2));
  }
  ListaImpresion.clear();
  try {
    // Only a format error is handled below; any other exception leaves FormShow.
    LoadTransaccionesForPrint(false, RealOperacion(), RealSubOperacion(), ListaImpresion, false);
  } catch (const EPrintFormatError& error) {
    // An unreadable settings file: said once, and the window goes on
    // without print formats.
    ListaImpresion.clear();
    MessageDlg(error.what(), mtError, mbOK);
  }
  // ResizeGrid shares out the header's width, so it has to follow the resize above.
  PrepareGrid();
  RefreshStatus();
}

// True lets the window close. A document printed but not posted is asked about first, and its
// answer decides alone, so the user never gets both questions. Count above 1 means at least one
// real line beside the placeholder.
bool TKelvoMainTransacciones::FormCloseQuery() {
  if (PrintedNotPosted()) return MessageDlg(kImpresoSinRegistrarText, mtWarning, mbYes | mbNo) == mrYes;
  if (Lines.Count() > 1) return MessageDlg(kAbandonarText, mtConfirmation, mbYes | mbNo) == mrYes;
  return true;
}

void TKelvoMainTransacciones::FormClose() {
  if (closed_) return;
  // Set before the work starts, so a call coming in meanwhile, or later from the destructor,
  // returns at once.
  closed_ = true;
  // The product window goes before info_source_, the table it was prepared with, and both go
  // before the shared tables close.
  if (info_window_) info_window_->Dispose();
  info_window_.reset();
  info_source_.reset();
  CleanTransaccion();
  ListaImpresion.clear();
  modules_.InventarioFiles.InventarioCloseFiles();
  modules_.ClientesFiles.ClientesCloseFiles();
  modules_.ProveedoresFiles.ProveedoresCloseFiles();
  modules_.DataModuleTrans.TransaccionesDeInventarioCloseFiles();
  modules_.SistemaFiles.SistemaCloseFiles();
}

void TKelvoMainTransacciones::showEvent(QShowEvent* event) {
  FormCreate();
  TEForm::showEvent(event);
  // Qt sends a show event each time the window reappears; shown_ limits the sizing and the loading
  // of print formats to the first.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

// Runs close after one confirmation. Qt's dialog calls reject from its close event and may close
// again from there, so the nested call finds close_confirmed_ set and passes straight through
// instead of asking twice.
bool TKelvoMainTransacciones::ConfirmedClose(const std::function<void()>& close) {
  if (close_confirmed_) {
    close();
    return true;
  }
  if (!FormCloseQuery()) return false;
  // Clears the flag on every way out, an exception in close included; left set, the next attempt
  // to close would skip the question.
  struct TConfirmed {
    bool& flag;
    ~TConfirmed() { flag = false; }
  } confirmed{close_confirmed_};
  close_confirmed_ = true;
  close();
  return true;
}

void TKelvoMainTransacciones::closeEvent(QCloseEvent* event) {
  // An ignored close event keeps the window open.
  if (!ConfirmedClose([&] { TEForm::closeEvent(event); })) event->ignore();
}

void TKelvoMainTransacciones::reject() {
  ConfirmedClose([&] { TEForm::reject(); });
}

// ---- Base-window operations.

void TKelvoMainTransacciones::LoadTeclasFuncion() {
  const TKelvoSettings& s = Settings();
  // The layout command is offered only to user "1", and only where the metrics directory exists.
  if (s.ActiveUser == "1" && DirectoryExists(s.EXECPATH + s.METRICSPATH))
    AddCommand(QStringLiteral("Parámetros Ventana"), kCmdMetrics);
}

void TKelvoMainTransacciones::LoadMetricsWindow() {
  TKelvoMetricsForm form(this);
  form.SourceMetrics = static_cast<uint8_t>(SourceOperacion);
  form.SourceColumnas = static_cast<uint8_t>(TitElementos);
  form.exec();
}

void TKelvoMainTransacciones::ActiveSeriales() {
  TWindowRequest request;
  // Opened by its registered class name, so this base needs no header of that window.
  request.ClassName = "TKelvoConsultaSerialesForm";
  request.Subsystem = 5;
  request.Owner = this;
  request.Properties.insert("ManageSeriales", ManageSeriales);
  ShowRegisteredWindow(request);
}

void TKelvoMainTransacciones::ActiveMonedas() {
  if (!Settings().ManageMonedas) return;
  TWindowRequest request;
  request.ClassName = "TKelvoAjusteMonedasNewForm";
  request.Subsystem = 5;
  request.Owner = this;
  request.Properties.insert("FromTransaccion", true);
  ShowRegisteredWindow(request);
}

// ---- Hooks.

bool TKelvoMainTransacciones::NoShowModule(bool) { return false; }

bool TKelvoMainTransacciones::MasterPassWordTransaction(const std::string& caption, bool force) {
  // With UsuarioMasterActivado set the password is not asked for, unless force insists. The
  // leading :: below picks the free function instead of this method.
  if (UsuarioMasterActivado && !force) return true;
  return ::MasterPassWordTransaction(modules_, caption, force ? 1 : 0, SourceOperacion, this);
}

Currency TKelvoMainTransacciones::InsideTheList(const std::string& code, int32_t detail, int32_t warehouse,
                                                bool flag) {
  return Lines.InsideTheList(code, detail, warehouse, flag);
}

// The first call builds the product window and opens a table of its own on the product file, apart
// from FI_INVENTARIOS. Once ActiveHelpI is set nothing is built again, and the result only says
// whether the window exists and its table is open.
bool TKelvoMainTransacciones::PrepareInfoWindow() {
  if (ActiveHelpI) return info_window_ != nullptr && info_source_ != nullptr && info_source_->Active();
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  info_window_ = CreateProductInfoWindow(modules_);
  InitParametrosInfo(*info_window_);
  ActiveHelpI = true;
  info_source_ = std::make_unique<TNUXTORTable>();
  const TKelvoSettings& s = Settings();
  modules_.SistemaFiles.Openfiles(*info_source_, "Sinventario" + s.PREFIJOINV + s.EXTDATOS,
                                  s.DATABASEPATH + s.DATAPATH, &modules_.SistemaFiles.qzDataBaseI, true);
  if (!info_source_->Active() || info_source_->IsEmpty() || !info_window_->Prepare(products, *info_source_)) {
    UsersMessage(9);
    return false;
  }
  return true;
}

void TKelvoMainTransacciones::ActiveInventario(bool, bool) {
  if (!ActiveHelpI) {
    if (!PrepareInfoWindow()) return;
  } else {
    // The table may have been open for a long time, so it is reread before the user chooses from
    // it.
    info_source_->Refresh();
    if (info_source_->IsEmpty()) {
      UsersMessage(9);
      return;
    }
    InitParametrosInfo(*info_window_);
  }
  const std::string code = info_window_->Choose(this, MenuCaption("Menu_Inventario"));
  // An empty code means nothing was chosen.
  if (code.empty()) return;
  // The lookup by code needs the default index, selected by the empty name. The guard gives the
  // window its order back only after ActivarProductoGrid has read the found row.
  TIndexGuard guard(*info_source_);
  info_source_->SetIndexName("");
  if (info_source_->FindKey({nuxtor::Variant(code)})) ActivarProductoGrid(*info_source_);
}

// Drops the header and the detail lists kept beside the lines, and with pending_ the mark that
// ResolvePending needs. Lines itself is not touched here.
void TKelvoMainTransacciones::CleanTransaccion() {
  pending_.reset();
  PrintEncabezado = RegEncOperacion();
  ItemsCompuesto.clear();
  ItemsSeriales.clear();
  ItemsSerialesCompuesto.clear();
  ItemsApartados.clear();
}

void TKelvoMainTransacciones::PrepareGrid() {
  ActiveBotones();
  ResizeGrid();
}

void TKelvoMainTransacciones::ResizeGrid() {
  // Fills Sections from the stored layout; everything after it only carries texts and widths over
  // to the header and ArrayTitulos.
  GridMetrics().ResizeGrid(TitulosHeader->width(), MaxPorcentCode, HeaderTitle, Sections);
  header_model_->setColumnCount(static_cast<int>(Sections.size()));
  for (int i = 0; i < static_cast<int>(Sections.size()); ++i) {
    header_model_->setHeaderData(i, Qt::Horizontal, QString::fromStdString(Sections[i].Text));
    TitulosHeader->resizeSection(i, Sections[i].Width);
  }
  ArrayTitulos[0] = "Item";
  ArrayTitulos[1] = Sections.size() > 1 ? Sections[1].Text : std::string();
  // Brand and model titles come from the product window, so until that exists positions 2 and 3
  // keep what they had.
  if (info_window_) {
    ArrayTitulos[2] = info_window_->FindTitleInfo("FI_MARCA", 0);
    ArrayTitulos[3] = info_window_->FindTitleInfo("FI_MODELO", 0);
  }
  std::string stock = Settings().NameExistencia;
  // Removes the dots of an abbreviated name: "Exist." becomes "Exist".
  stock.erase(std::remove(stock.begin(), stock.end(), '.'), stock.end());
  ArrayTitulos[4] = stock;
  ArrayTitulos[5] = "Precio";
  ArrayTitulos[6] = "";
}

void TKelvoMainTransacciones::LoadEncabezado(PostingRun& run, bool) {
  // The run works on its own list of entries. The serials and composite parts below are passed as
  // pointers to this window's lists, so these must not be cleared before the run has ended.
  run.ListUpdate = CopyDocumentEntries(Lines.Entries);
  // The serials and composite parts chosen for the lines: without them the
  // sold serials stayed in stock and edited parts moved no stock.
  run.ListSerialesUpdate = &ItemsSeriales;
  run.ListCompuestosUpdate = &ItemsCompuesto;
  run.FileFormatoOriginal = MainFormatoImpresion;
}

// ---- Numbering, posting and printing.

std::string TKelvoMainTransacciones::IncrementaNumeroOperacion(const std::string& field, bool draw,
                                                               std::string& number) {
  // Without a counter field, or with draw false, the number comes back as it was and no counter
  // moves.
  if (field.empty() || !draw) return number;
  // Only sales and sales returns number by the active series; the other kinds pass an empty one.
  const bool sales = SourceOperacion == _Ventas || SourceOperacion == _DevVentas;
  NumberingService numbering(modules_.SistemaFiles);
  number = numbering.Draw(field, sales ? Settings().ActiveSerieVentas : std::string());
  return number;
}

void TKelvoMainTransacciones::UpdateCorrelativoOperacion(const std::string&) {
  // PrxDocumento names the counter field. Without one the header keeps its number; the argument is
  // not used.
  if (PrxDocumento.empty()) return;
  std::string number;
  IncrementaNumeroOperacion(PrxDocumento, true, number);
  PrintEncabezado.NumeroDocumento = number;
}

// Posts the document, or with preliminary makes a trial run, and returns true only when the run
// reports success or the server confirms an earlier posting. Posting failures come back as false,
// not as exceptions: the catches below turn them into flags, and the steps after them restore
// header and settings in either case.
bool TKelvoMainTransacciones::UpdateTransaccion(int32_t status, bool increment, bool preliminary) {
  // A posting whose outcome is still unknown is never posted again before
  // the server says it is absent.
  if (pending_ && !preliminary) {
    switch (ResolvePending()) {
      case TPostingOutcome::Stored:
        // The document is already stored and ResolvePending has set its number and row, so posting
        // again would duplicate it.
        return true;
      case TPostingOutcome::Unknown:
        return false;
      case TPostingOutcome::Absent:
        break;
    }
  }
  TKelvoSettings& s = Settings();
  NoAutoXTransformacion = 0;
  DocumentoxTransformacion.clear();
  // A flag in the shared settings, up for the length of the run; the last steps lower it after
  // success and failure alike.
  s.InProcesandoLotes = true;
  PagoCambiado = false;
  bool result = false;
  bool outcome_unknown = false;
  std::unique_ptr<TKelvoUnitUpdateForm> form;
  PostingRun* run = nullptr;
  TSistemaFiles& sistema = modules_.SistemaFiles;
  try {
    std::unique_ptr<PostingRun> made = RunFactory() ? RunFactory()(modules_) : std::make_unique<PostingRun>(modules_);
    // The form takes ownership on the next line. This plain pointer stays good until form.reset(),
    // so whatever is needed from the run must be read before that.
    run = made.get();
    form = std::make_unique<TKelvoUnitUpdateForm>(std::move(made), this);
    InitVariablesParticulares(*run);
    // Only purchases open the data manager here; the other kinds run with ActivarManager false.
    sistema.ActivarManager = SourceOperacion == _Compras ? sistema.OpenDataManager(0) : false;
    run->AdmSerialPrinterFiscal = GetSerialFiscal();
    run->ActiveTransacction = ActiveTransacctionSave;
    run->ActivarPreliminar = preliminary ? 1 : 0;
    run->AllowCambiarPartes = ActivacionPartesDelCompuesto();
    run->TipoOperacion = SourceOperacion;
    run->PreliminarLote = EsUnaFacturaPreliminar();
    run->AumentaCorrelativo = increment;
    // A pending document gets its items updated even when the option UpdateItems is off.
    run->UpdateItemsTrans = UpdateItems || status == StatusPendiente;
    run->EncabezadoOperacion = PrintEncabezado;
    run->EncabezadoOperacion.StatusOp = status;
    LoadEncabezado(*run, FirstPrint);
    // Set again after LoadEncabezado, a hook that receives the run and may change its header, so
    // that a posting without increment keeps the number it already has.
    if (!increment && !PrintEncabezado.NumeroDocumento.str().empty())
      run->EncabezadoOperacion.NumeroDocumento = PrintEncabezado.NumeroDocumento;
    InicializarArchivosPreliminar(*run);
    if (!preliminary) {
      // exec() runs an event loop, through which exceptions must not pass. The form therefore
      // keeps one in Error, and it is thrown again here to reach the catches below.
      form->exec();
      if (form->Error) std::rethrow_exception(form->Error);
    } else {
      // A trial run goes without the modal dialog, so its exceptions arrive here directly.
      form->FormShowNVisible();
      run->Run();
    }
    result = run->OkUpdate;
    NoReciboCajaOriginal = run->NoReciboCajaUpdate;
    NoAutoXTransformacion = run->AutoTransformacion;
    DocumentoxTransformacion = run->DocTransformacion;
  } catch (const EPagoCambiado&) {
    result = false;
    // Lets the caller tell this failure from the others, which also return false.
    PagoCambiado = true;
  } catch (const EPostingError&) {
    result = false;  // refused by a rule of the posting: rolled back
  } catch (...) {
    result = false;
    // On a served company the commit may have gone through with the
    // connection lost at it.
    outcome_unknown = s.DB_TIPOSERVIDOR && !preliminary && run != nullptr && run->Mark.Written;
  }
  // Step 10, on every exit.
  try {
    // A failure here is swallowed so that the header is still restored and the result of the
    // posting stands.
    sistema.OpenDataManager(1);
  } catch (...) {
  }
  // The header as the run left it; after a failure without the number and
  // row it drew, which the rollback gave back.
  if (run != nullptr) {
    // Copied before the next line overwrites the header, because a failed run needs the old number
    // and row back.
    const RegEncOperacion own = PrintEncabezado;
    PrintEncabezado = run->EncabezadoOperacion;
    if (!result) {
      PrintEncabezado.NumeroDocumento = own.NumeroDocumento;
      PrintEncabezado.Total_NumeroDocumento = own.Total_NumeroDocumento;
      PrintEncabezado.AutoCode = own.AutoCode;
    }
    if (outcome_unknown) {
      // Must follow the restoring above, since ResolvePending writes the stored number and row
      // into the header. The mark is copied because the run dies with the form.
      pending_ = run->Mark;
      result = ResolvePending() == TPostingOutcome::Stored;
    }
  }
  LocalListaRetenciones.clear();
  form.reset();
  s.InProcesandoLotes = false;
  return result;
}

// Tells whether a line belongs on this format's printer. A format that does not check printers, or
// names none, takes every line; with the product table closed or the product not found, the line
// is refused.
bool TKelvoMainTransacciones::OkLoadPrinterXItems(const RegLoadFormatos& format, const RegItemsProducto& line) {
  const RegConfigPrint& config = format.DataFile;
  if (!config.VerificarImpresora || config.PrinterName.str().empty()) return true;
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  TNUXTORTable& categories = modules_.InventarioFiles.FD_CATEGORIAS;
  if (!products.Active()) return false;
  TIndexGuard product_guard(products);
  TIndexGuard category_guard(categories);
  products.SetIndexName("");
  if (!products.FindKey({nuxtor::Variant(line.RealCode.str())})) return false;
  const std::string product_printer = products.FieldByName("FI_IMPRESORA")->AsString();
  std::string category_printer;
  if (categories.Active()) {
    categories.SetIndexName("");
    // A category that is closed to reading or not found leaves its printer empty, and
    // PrinterAccepts decides with the product's printer alone.
    if (categories.FindKey({nuxtor::Variant(products.FieldByName("FI_CATEGORIA")->AsString())}))
      category_printer = categories.FieldByName("FD_IMPRESORA")->AsString();
  }
  return PrinterAccepts(config, product_printer, category_printer);
}

// Gathers the window's state into a TPrintPlan and lets it print, passing the window itself, the
// loaded formats, the lines and the header. This method decides nothing about formats or copies.
bool TKelvoMainTransacciones::PrintTransaccion(bool preliminary, bool sorted, bool preview,
                                               const std::string& correlativo, bool update_fiscal_number) {
  TPrintPlan plan;
  plan.Preliminar = preliminary;
  plan.Sorted = sorted;
  plan.Preview = preview;
  plan.Correlativo = correlativo;
  plan.UpdateFiscalNumber = update_fiscal_number;
  plan.InTraining = Settings().InTraining;
  plan.OkUsandoFiscal = OkUsandoFiscal;
  plan.PrintDocument = PrintDocument;
  plan.MainFormatoImpresion = MainFormatoImpresion;
  plan.NoReciboCajaOriginal = NoReciboCajaOriginal;
  plan.SourceOperation = GetSourceOperation();
  plan.PaginasDocumento = PaginasDocumento;
  const bool result = plan.Run(*this, ListaImpresion, Lines.Entries, PrintEncabezado);
  // Taken back whatever the result, because UpdatePaginasDocumento stores this member in the
  // document's row.
  PaginasDocumento = plan.PaginasDocumento;
  return result;
}

std::unique_ptr<IPrintForm> TKelvoMainTransacciones::CreatePrintForm(const RegLoadFormatos& format, int32_t labels) {
  return ::CreatePrintForm(format, false, this, labels);
}

bool TKelvoMainTransacciones::AskRetry(const std::string& error) {
  // True asks for another attempt at printing.
  return MessageDlg(ErrorImpresionText(error), mtError, mbYes | mbNo) == mrYes;
}

void TKelvoMainTransacciones::UpdatePaginasDocumento(int32_t row) {
  // A document of fewer than two pages keeps the page count its row already has.
  if (PaginasDocumento < 2) return;
  TNUXTORTable& headers = modules_.DataModuleTrans.FTI_OPERACIONINV;
  TIndexGuard guard(headers);
  // The default index makes the row number the search key; the guard puts the former index back on
  // each return.
  headers.SetIndexName("");
  if (!headers.FindKey({nuxtor::Variant(row)})) return;
  headers.Edit();
  headers.FieldByName("FTI_TOTALPAGINAS")->SetAsInteger(PaginasDocumento);
  headers.Post();
}

bool TKelvoMainTransacciones::OkActiveDpto(const std::string& code) {
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  TNUXTORTable& categories = modules_.InventarioFiles.FD_CATEGORIAS;
  // Starts as true, so a product or category that is not found does not block the line; only a
  // category found with FD_STATUS false does.
  bool active = true;
  {
    // The guards end with this block, so both tables have their indexes back before the message
    // below waits for the user.
    TIndexGuard product_guard(products);
    TIndexGuard category_guard(categories);
    products.SetIndexName("");
    if (products.FindKey({nuxtor::Variant(code)})) {
      categories.SetIndexName("");
      if (categories.FindKey({nuxtor::Variant(products.FieldByName("FI_CATEGORIA")->AsString())}))
        active = categories.FieldByName("FD_STATUS")->AsBoolean();
    }
  }
  if (!active)
    MessageDlg(MenuCaption("Menu_Categorias") + " inactivo(s) no " + "pueden ser incluidos en la transacción.",
               mtWarning, mbOK);
  return active;
}

void TKelvoMainTransacciones::RefreshStatus() {
  // Rows count from 0 and no selection is -1. With five entries, placeholder included, row 2 shows
  // "3/4" and no selection "0/4".
  LabelStatus->setText(QString("Linea : %1/%2").arg(MasterItems->currentRow() + 1).arg(Lines.Count() - 1));
}

void TKelvoMainTransacciones::RefreshLines() {
  {
    // Filling the list is no choice of a row: the selection stays where it
    // was (within the list), and nothing hears of the filling.
    const int row = MasterItems->currentRow();
    QSignalBlocker block(MasterItems);
    MasterItems->clear();
    for (const TDocumentEntry& entry : Lines.Entries) MasterItems->addItem(QString::fromStdString(entry.Text));
    // If row 6 was selected and four entries remain, row 3 is taken; an empty list yields -1, no
    // selection. The signals are blocked, so the status is refreshed by hand afterwards.
    if (row >= 0) MasterItems->setCurrentRow(std::min(row, MasterItems->count() - 1));
  }
  RefreshItemCount();
  RefreshStatus();
}

void TKelvoMainTransacciones::RefreshItemCount() { LabelItems->setText(QString("Items : %1").arg(Lines.Count() - 1)); }

// The four switches go on and off together; changing one alone would leave the window with mixed
// key handling.
void TKelvoMainTransacciones::ActiveEmulation(bool on) {
  SetDOSEmulation(on);
  SetStandardKeyHandling(on);
  FNoAllowKey = on;
  FSpecialKey = on;
}

// The item of the row above the current one. Null on the first row, with no selection, or when
// that entry has no item. The entry keeps ownership, so the pointer must not be held across a
// change of the lines.
const RegItemsProducto* TKelvoMainTransacciones::LineaAnteriorSeleccionada() {
  const int row = MasterItems->currentRow() - 1;
  if (row < 0 || row >= Lines.Count()) return nullptr;
  return Lines.Entries[row].Item.get();
}

void TKelvoMainTransacciones::ProgressStart(int maximum, bool show_panel) {
  // At least 1, because Qt shows a range of 0 to 0 as an endless busy bar. The range is set even
  // when the panel stays hidden.
  ProgressBar1->setRange(0, std::max(maximum, 1));
  ProgressBar1->setValue(0);
  if (!show_panel) return;
  LabelUpdate->setText("Espere cargando ... ");
  // Centred over the item list, as a panel floating above it.
  PanelProgress->adjustSize();
  const QRect list = MasterItems->geometry();
  PanelProgress->move(list.left() + (list.width() - PanelProgress->width()) / 2,
                      (list.top() + list.height() - PanelProgress->height()) / 2);
  PanelProgress->raise();
  PanelProgress->show();
}

// Qt ignores a position outside the range given to ProgressStart, so the bar then stays where it
// was.
void TKelvoMainTransacciones::ProgressStep(int position) { ProgressBar1->setValue(position); }

void TKelvoMainTransacciones::ProgressEnd() { PanelProgress->hide(); }
