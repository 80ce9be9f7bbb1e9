/*
 * Runs the seller master screen on the shared record framework and adds four commission editors, a
 * statistics row under the fixed letter 5 and the seller's rows in the commission table. MoveDataU
 * fills editors and statistics from the current row. On a save MoveInsideData settles a new
 * seller's code first, then gathers the editors into the row and writes the statistics under that
 * code. CancelarOtros empties the editors, and the delete hooks first check for customers and then
 * remove the dependent rows. The tool buttons open the editors or other windows, preset from the
 * current seller.
 */
#include "masters/vendedores_file.h"

#include <QAction>
#include <QCheckBox>
#include <QTabWidget>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/filter_text.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_prop.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/engine_error.h"
#include "masters/comision_categoria_form.h"
#include "masters/comisiones_volumen_form.h"
#include "masters/leaf_support.h"
#include "masters/master_screen_parts.h"
#include "masters/seller_rules.h"

namespace {

constexpr int kHelpContextVendedoresFile = 30250;
constexpr int kVentasHelp = 30500;
constexpr int kCobranzasHelp = 30750;
constexpr int kVolumenHelp = 31000;
constexpr int kUtilidadHelp = 31250;
constexpr int kWindowTag = 16;
constexpr const char* kCodeField = "FV_CODIGO";
constexpr const char* kFillSetting = "FILLCODEVENDEDOR";
constexpr const char* kVolumenField = "FV_TABLACOMVOLUMEN";
constexpr const char* kToleranciaField = "FV_TABLATOLERANCIA";
constexpr const char* kUtilidadField = "FV_TABLAUTILIDAD";

// The caption of the clicked tool button or menu entry, without its
// accelerator.
std::string SenderCaption(QObject* sender) {
  // Stays empty when the sender is neither a tool button nor an action, because both casts then
  // give null.
  QString text;
  if (auto* button = qobject_cast<QToolButton*>(sender)) text = button->text();
  if (auto* action = qobject_cast<QAction*>(sender)) text = action->text();
  return SinAmpersand(text.toStdString(), false);
}

}  // namespace

TVendedoresFile::TVendedoresFile(TKelvoDataModules& modules, QWidget* parent) : TKelvoMainFormFiles(modules, parent) {
  FormCreate();
}

TVendedoresFile::~TVendedoresFile() {
  // The category editor goes first because it holds a plain pointer to the tolerance editor. All
  // four also have this window as parent; releasing them here takes them off its child list before
  // the base class deletes its children, so none is deleted twice.
  KelvoComisionCategoria.reset();
  KelvoComisionesVolumenForm.reset();
  KelvoComisionesUtilidadForm.reset();
  KelvoComisionesTolerancia.reset();
}

void TVendedoresFile::FormCreate() {
  TKelvoMainFormFiles::FormCreate();
  PrefixImagen = "VENDEDOR";
  LocalCaption = PlainMenuCaption("Menu_Vendedores");
  // Tag 17 (text messages) takes the exit's image, which stays last.
  const int icons[] = {24, 29, 30, 31, 32, 15, 16, 18, 9, 9};
  // Fills positions 9 to 18, so tag 9 gets icon 24 and tag 14 gets icon 15. ToolButton1Click
  // counts by the same tags, and a new button must be entered in both places.
  for (int i = 0; i < 10; ++i) IConosPos[static_cast<size_t>(9 + i)] = icons[i];
  NormalImages.clear();
  AddCommonImages(Image16x16, 18, NormalImages);
  TSistemaFiles& sf = modules_.SistemaFiles;
  sf.SistemaOpenFiles();
  modules_.InventarioFiles.InventarioOpenFiles();
  TClientesFiles& cf = modules_.ClientesFiles;
  cf.ClientesOpenFiles(true);
  cf.ClientesConfigOpenFiles();
  F_SourcePersistent = &cf.FV_VENDEDORE;
  OpenSource("Svendedores");
  F_SourceFix = &sf.FX_FIXED;
  HasFixed = true;
  // Must stay the same letter that Fixed() passes to TFixedRow.
  KeyFixed = '5';
  F_ConfigSource = &cf.FV_VENDEDORCONFIG;
  NameFormFile = LayoutFileName("08");
  KeyFieldName = LocalMasterKey = kCodeField;
}

void TVendedoresFile::AfterCreate() {
  TKelvoMainFormFiles::AfterCreate();
  // Under NoShowForm none of the four editors is built. Their pointers stay null, hence the tests
  // in CancelarOtros.
  if (NoShowForm) return;
  RealHelpTopic = kHelpContextVendedoresFile;
  SetComponentTag(this, kWindowTag);
  LoadBotonesSource(false, true, kWindowTag);
  KelvoComisionesVolumenForm = std::make_unique<TKelvoComisionesVolumenForm>(this);
  KelvoComisionesVolumenForm->RealHelpTopic = kVolumenHelp;
  // The same form class serves three tables: volume as it comes, this one with the CheckUtilidad
  // box shown, and overdue documents with a day scale.
  KelvoComisionesUtilidadForm = std::make_unique<TKelvoComisionesVolumenForm>(this);
  TKelvoComisionesVolumenForm& utilidad = *KelvoComisionesUtilidadForm;
  utilidad.RealHelpTopic = kUtilidadHelp;
  if (auto* check = utilidad.findChild<QCheckBox*>("CheckUtilidad")) check->show();
  if (auto* check = utilidad.findChild<QCheckBox*>("CheckPorcentaje")) check->move(check->x(), 35);
  KelvoComisionesTolerancia = std::make_unique<TKelvoComisionesVolumenForm>(this);
  TKelvoComisionesVolumenForm& tolerancia = *KelvoComisionesTolerancia;
  // The ranges of this editor are days past the due date, not amounts, hence the integer setting
  // and its own titles.
  tolerancia.Editor().ApplyInt = true;
  tolerancia.setWindowTitle(QStringLiteral("Documentos Vencidos"));
  tolerancia.SetTabCaption("Días");
  if (auto* tabs = tolerancia.findChild<QTabWidget*>("TabControl1"))
    tabs->setToolTip("Disminuir la comisión en función de los días posteriores al vencimiento");
  tolerancia.SetResultTitle("% Retención");
  KelvoComisionCategoria = std::make_unique<TKelvoComisionCategoria>(this);
  // A plain pointer that owns nothing: the tolerance editor must be built before this line and
  // outlive the category editor.
  KelvoComisionCategoria->Tolerancia = KelvoComisionesTolerancia.get();
}

std::vector<nuxtor::TNUXTORTable*> TVendedoresFile::SaveTables() {
  // The statistics table belongs in this list because MoveInsideData writes it during the save,
  // together with the seller row.
  return {F_Source.get(), F_SourceFix, &modules_.ClientesFiles.FV_COMISIONES};
}

TFixedRow& TVendedoresFile::Fixed() {
  // Built on first use, once FormCreate has set F_SourceFix, and kept so that a save can refer to
  // what the load saw.
  if (!fixed_) fixed_ = std::make_unique<TFixedRow>(*F_SourceFix, "5");
  return *fixed_;
}

std::string TVendedoresFile::ControlText(const std::string& field) {
  const TNewControl* entry = FindTitle(field);
  // Reads the text on the screen, not the stored field. A layout may lack the control, which gives
  // empty text.
  return entry != nullptr && entry->Access != nullptr ? entry->Access->Text() : std::string();
}

std::string TVendedoresFile::GetActiveCode() {
  if (!F_Source || !F_Source->Active()) return {};
  return F_Source->FieldByName(kCodeField)->AsString();
}

// --- The framework's hooks ---

bool TVendedoresFile::BusquedaRegistros() { return LeafBusquedaRegistros(*this); }

bool TVendedoresFile::ChequeoEspecial(TNewControl& entry) {
  // The helper works on the entry itself; its outcome is not passed on, so this hook does not
  // refuse an entry by its result.
  LeafChequeoEspecial(entry, kCodeField, Settings().FillCodeVendedor);
  return true;
}

bool TVendedoresFile::EnabledAutoCode(TNewControl& entry) {
  return LeafEnabledAutoCode(*this, entry, kCodeField, Settings().AutoCodeVendedor, kFillSetting, LenCode);
}

std::string TVendedoresFile::GetTitleEstadisticas(uint8_t index) {
  const auto& titles = Settings().TitVendedores;
  return index < titles.size() ? titles[index] : std::string();
}

std::string TVendedoresFile::AssignNameAutorizado(int image, const std::string& text) {
  return SellerButtonCaption(image, Settings().NameComision, text);
}

bool TVendedoresFile::TieneAutoCode() { return Settings().AutoCodeVendedor; }

int TVendedoresFile::GetOrigenMensaje(std::string& origin) {
  // Taken from the screen, so a code typed but not yet saved is the one reported.
  origin = ControlText(kCodeField);
  return 2;  // sellers
}

// --- Load ---

void TVendedoresFile::MoveDataU(bool import, bool full) {
  TKelvoMainFormFiles::MoveDataU(import, full);
  // Picked while saving is possible: the sub-editors keep what is edited.
  if (!full) return;
  nuxtor::TNUXTORTable& row = *F_Source;
  // Must come before the tolerance load below, since it also touches that editor; in the reverse
  // order it would overwrite part of the full record.
  KelvoComisionCategoria->LoadData(row, 'V');
  KelvoComisionesVolumenForm->Editor().LoadData(row, kVolumenField);
  // The whole overdue-documents record (both tables) over what the
  // commission editor's FV_TOLERANCIA put there.
  KelvoComisionesTolerancia->Editor().LoadData(row, kToleranciaField);
  KelvoComisionesUtilidadForm->Editor().LoadData(row, kUtilidadField);
  // Totals belong to the seller they were posted for, so an import leaves the current ones alone.
  if (!import) Fixed().Load(GetActiveCode(), &DataEstadistics);
}

void TVendedoresFile::GetDataEstadisticas(const std::string& code) {
  // Browsing only: during an insert or change, DataEstadistics holds what the save will write and
  // must not be replaced.
  if (Operacion != 0 || code.empty()) return;
  Fixed().Load(code, &DataEstadistics);
}

// --- Save ---

void TVendedoresFile::GrabarRegistro() {
  // Drops a mark left by earlier work, so that the test after the save speaks only of this one.
  Fixed().TakeChanged();
  TKelvoMainFormFiles::GrabarRegistro();
  // After the commit: the statistics another station posted were kept.
  if (Fixed().TakeChanged()) ::UsersMessage(69);
}

void TVendedoresFile::MoveInsideData() {
  TKelvoMainFormFiles::MoveInsideData();
  nuxtor::TNUXTORTable& row = *F_Source;
  const TKelvoSettings& s = Settings();
  nuxtor::TField* code = row.FieldByName(kCodeField);
  // The code is completed only on an insert. When a seller is changed it stays as it is, since the
  // statistics, the commission rows and the customers refer to it.
  if (Operacion == 1) {
    const std::string saved = LeafCodeForSave(*this, code->AsString(), s.AutoCodeVendedor, s.FillCodeVendedor,
                                              kFillSetting, LenCode);
    code->SetAsString(saved);
    // FindTitle gives a const pointer, but the control must show the completed code:
    // GetOrigenMensaje reads it from there and would otherwise differ from the row.
    if (TNewControl* entry = const_cast<TNewControl*>(FindTitle(kCodeField)); entry != nullptr && entry->Access)
      entry->Access->SetText(saved);
  }
  // Cleared first because the category editor adds its marks to this word; bits from the previous
  // save would otherwise be stored with this seller.
  IndexBoolean = 0;
  KelvoComisionCategoria->SaveData(row, IndexBoolean, 'V');
  // Each table only once its window was shown (an unseen one stays as stored).
  KelvoComisionesVolumenForm->Editor().SaveData(row, kVolumenField);
  KelvoComisionesTolerancia->Editor().SaveData(row, kToleranciaField);
  KelvoComisionesUtilidadForm->Editor().SaveData(row, kUtilidadField);
  // Stored only now, after the category editor has filled the word.
  row.FieldByName("FV_INDEXPORCENT")->SetAsInteger(static_cast<int32_t>(IndexBoolean));
  // Uses the field's text after completion. A seller's code is known before the post, so the
  // statistics can be saved here, whereas the card screen has to wait for its number.
  Fixed().SaveStatistics(Operacion == 1, code->AsString(), DataEstadistics);
}

void TVendedoresFile::MoveDataParticular() {
  const std::string code = GetActiveCode();
  // Only an insert moves this on; changing an older seller leaves the last included code as it
  // was.
  if (Operacion == 1) LastCodeInclude = code;
  MoveImagenes(code);
}

void TVendedoresFile::CancelarOtros() {
  TKelvoMainFormFiles::CancelarOtros();
  // Each pointer is tested because a cancel may come when the editors were not built. Likewise
  // fixed_ is tested directly, since calling Fixed() would create the object just to make it
  // forget.
  if (KelvoComisionCategoria) KelvoComisionCategoria->CleanForm();
  if (KelvoComisionesVolumenForm) KelvoComisionesVolumenForm->CleanForm();
  if (KelvoComisionesUtilidadForm) KelvoComisionesUtilidadForm->CleanForm();
  if (KelvoComisionesTolerancia) KelvoComisionesTolerancia->CleanForm();
  if (fixed_) fixed_->Forget();
}

// --- Delete ---

bool TVendedoresFile::OkAllowDelete(uint8_t flag) {
  // Starts as in use, so only an answer from the customer lookup can allow the delete.
  bool in_use = true;
  try {
    in_use = SellerHasCustomers(modules_.ClientesFiles.FC_CLIENTE, GetActiveCode());
  } catch (...) {
    // A check that cannot be made refuses the delete.
    HandleApplicationException(std::current_exception());
    return false;
  }
  // A flag of 0 asks silently; another value also shows the reason.
  if (in_use && flag != 0) ::UsersMessage(4);
  return !in_use;
}

// With a flag of 0 nothing is removed and the answer is still true. Otherwise the seller's
// commission rows go, found by the code of the current row.
bool TVendedoresFile::DeleteOtros(uint8_t flag) {
  // A failure raises: the delete's transaction keeps the seller whole.
  if (flag != 0) DeleteSellerCommissions(modules_.ClientesFiles.FV_COMISIONES, GetActiveCode());
  return true;
}

// The code is read from the current row, so the seller must still be the current record when this
// runs.
void TVendedoresFile::DeleteFixPart() { Fixed().Delete(GetActiveCode()); }

// --- The own buttons ---

void TVendedoresFile::ShowComisiones(int page, int help, const std::string& caption) {
  TKelvoComisionCategoria& editor = *KelvoComisionCategoria;
  editor.RealHelpTopic = help;
  editor.setWindowTitle(QString::fromStdString(caption + " " + TitleInfo));
  if (auto* pages = editor.findChild<QTabWidget*>("PageControl1")) {
    // One editor serves both the sales and the collections button. For page 1, tab 1 is shown and
    // tab 0 hidden, as 1 - page names the other one. Showing comes first, so the widget is not
    // left without a visible tab.
    pages->setTabVisible(page, true);
    pages->setTabVisible(1 - page, false);
    pages->setCurrentIndex(page);
  }
  editor.exec();
}

void TVendedoresFile::ShowTable(TKelvoComisionesVolumenForm& window, const std::string& caption) {
  window.setWindowTitle(QString::fromStdString(caption + " " + TitleInfo));
  window.exec();
}

void TVendedoresFile::ToolButton1Click(QObject* sender) {
  // EAbort ends the click without a message, while other standard exceptions are shown. Its
  // handler must stay first, because the first clause that matches wins.
  try {
    // Read inside the try, so a failure to get the code is reported like one in the cases below.
    const std::string code = GetActiveCode();
    const std::string caption = SenderCaption(sender);
    switch (ComponentTag(sender)) {
      case 9: {
        TWindowRequest request;
        request.ClassName = "TKelvoInfoClientesForm";
        request.Subsystem = 16;
        request.Owner = this;
        // A customer is listed when this seller either sells to it or collects from it, so the
        // filter joins both fields with OR. The code goes in through FilterLiteral rather than as
        // raw text.
        request.Properties = {
            {"_Filtered",
             QString::fromStdString("FC_VENDEDOR = " + FilterLiteral(code) + "  OR FC_COBRADOR = " + FilterLiteral(code))},
            {"Title", QString::fromStdString(ControlText("FV_DESCRIPCION"))}};
        ShowRegisteredWindow(request);
        break;
      }
      // Tags 10 and 11 open the same editor on page 0 or 1, each with its own help topic and the
      // clicked button's caption.
      case 10: ShowComisiones(0, kVentasHelp, caption); break;
      case 11: ShowComisiones(1, kCobranzasHelp, caption); break;
      case 12: ShowTable(*KelvoComisionesVolumenForm, caption); break;
      case 13: ShowTable(*KelvoComisionesUtilidadForm, caption); break;
      case 14: {
        TWindowRequest request;
        request.ClassName = "TKelvoSelectReportesVentasForm";
        request.Kind = TWindowKind::Launcher;
        request.Subsystem = 17;
        request.Owner = this;
        // SourceReporte is 3 here, where the card screen sends 0, and the seller is passed by code
        // alone.
        request.Properties = {
            {"SourceReporte", 3}, {"ActivarVendedores", QString::fromStdString(code)}, {"InsideModule", true}};
        ShowRegisteredWindow(request);
        break;
      }
      case 15: ActiveEstadisticas(false, 5); break;
      case 17: EnviarMensajesDeTexto(OkMensajeria('V')); break;
      default: break;  // 16: reserved
    }
  } catch (const nuxtor::EAbort&) {
  } catch (const std::exception&) {
    ::DisplayDebugMessage(windowTitle().toStdString(), 0);
  }
}

void RegisterVendedoresFile(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 13;
  // Each request builds a new screen with the requester as its parent; the lambda keeps only a
  // reference to modules.
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TVendedoresFile(modules, request.Owner);
  };
  RegisterWindowClass("TVendedoresFile", std::move(window_class));
}
