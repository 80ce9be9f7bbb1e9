/*
 * Runs the department master screen as a set of overrides that the generic master-file window
 * calls at creation, load, validation, save, cancel and delete. A full load also fills the margin
 * and commission windows and, unless importing, the matrix and the totals buffer; a save gathers
 * them back into the row and its totals row. Operacion steers many paths: 1 is a new row, 2 a
 * change. The products' statistics are summed on demand, cached until CancelarOtros, and taken out
 * of the save buffer again once shown.
 */
#include "masters/categoria_file.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/interrupt_probe.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_prop.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/engine_error.h"
#include "inventory/editors/select_matriz.h"
#include "masters/comision_categoria_form.h"
#include "masters/master_screen_parts.h"
#include "masters/comisiones_volumen_form.h"
#include "masters/leaf_support.h"
#include "masters/master_screen_parts.h"
#include "masters/utilidad_descuento_form.h"
#include "printing/report/printer_catalogue.h"

namespace {

constexpr int kHelpContextCategoriaFile = 10750;
constexpr int kComisionHelp = 11750;
constexpr int kWindowTag = 8;
constexpr const char* kCodeField = "FD_CODIGO";
constexpr const char* kPrinterField = "FD_IMPRESORA";
constexpr const char* kFillSetting = "FILLCODECATEGORIA";
// ChequeoEspecial refuses changes to these fields once products use the department, and OkIncluir
// checks them again at save.
constexpr const char* kStructural[] = {"FD_CLASIFICACION", "FD_MANEJOINVENTARIO", "FD_DEPOSITOS", "FD_SERIALES"};

bool IsStructural(const std::string& field) {
  for (const char* name : kStructural)
    if (field == name) return true;
  return false;
}

// The commission name as a caption: without its trailing colon.
std::string ComisionName() {
  std::string name = Settings().NameComision;
  // The empty test has to come first, since back() on an empty string is undefined. One colon at
  // most is removed.
  if (!name.empty() && name.back() == ':') name.pop_back();
  return name;
}

}  // namespace

TCategoriaFile::TCategoriaFile(TKelvoDataModules& modules, QWidget* parent) : TKelvoMainFormFiles(modules, parent) {
  // Virtual dispatch inside a constructor stops at this class, so an override of FormCreate in a
  // further derived class would not run from here.
  FormCreate();
}

// The order matters: KelvoComisionCategoria holds a raw pointer to KelvoComisionesTolerancia, so
// it goes first. Left to the members' reverse order of declaration, the window pointed to would be
// destroyed before the one pointing at it.
TCategoriaFile::~TCategoriaFile() {
  KelvoComisionCategoria.reset();
  KelvoComisionesTolerancia.reset();
  KelvoUtilidadDescuento.reset();
  SelectMatriz.reset();
}

void TCategoriaFile::FormCreate() {
  TKelvoMainFormFiles::FormCreate();
  PrefixImagen = "DEPARTAMENTO";
  LocalCaption = PlainMenuCaption("Menu_Categorias");
  for (int i = 9; i <= 16; ++i) IConosPos[static_cast<size_t>(i)] = i + 2;
  IConosPos[17] = 9;
  NormalImages.clear();
  AddCommonImages(Image16x16, 17, NormalImages);
  const TKelvoSettings& s = Settings();
  TSistemaFiles& sf = modules_.SistemaFiles;
  sf.SistemaOpenFiles();
  TInventarioFiles& inv = modules_.InventarioFiles;
  inv.InventarioOpenFiles();
  inv.InventarioConfigOpenFiles();
  F_SourcePersistent = &inv.FD_CATEGORIAS;
  OpenSource("Scategoria" + s.PREFIJOINV);
  F_SourceFix = &sf.FX_FIXED;
  HasFixed = true;
  KeyFixed = '1';
  F_ConfigSource = &inv.FD_CATEGCONFIG;
  NameFormFile = LayoutFileName(s.PREFIJOINV + "00");
  KeyFieldName = LocalMasterKey = kCodeField;
  // The products' totals rows, read apart from the department's own.
  product_fixed_ = std::make_unique<nuxtor::TNUXTORTable>();
  sf.Openfiles(*product_fixed_, "SFixed" + s.PREFIJOINV + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sf.qzDataBaseI,
               true);
}

void TCategoriaFile::AfterCreate() {
  TKelvoMainFormFiles::AfterCreate();
  // When the form is not to be shown, none of the helper windows below is built, so their pointers
  // can be null later, as CancelarOtros allows for.
  if (NoShowForm) return;
  RealHelpTopic = kHelpContextCategoriaFile;
  SetComponentTag(this, kWindowTag);
  LoadBotonesSource(false, true, kWindowTag);
  KelvoUtilidadDescuento = std::make_unique<TKelvoUtilidadDescuento>(this);
  SelectMatriz = std::make_unique<TSelectMatriz>(this);
  SelectMatriz->ChooseCategory = [this]() -> nuxtor::TNUXTORTable* {
    // The pattern comes from a table of its own: the screen's row stays.
    if (!pattern_) {
      pattern_ = std::make_unique<nuxtor::TNUXTORTable>();
      const TKelvoSettings& s = Settings();
      modules_.SistemaFiles.Openfiles(*pattern_, "Scategoria" + s.PREFIJOINV + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                      &modules_.SistemaFiles.qzDataBaseI, true);
    }
    // The table stays open between calls, so it is refreshed before each choice.
    pattern_->Refresh();
    const std::string code = ShowRecordBrowser(SelectMatriz.get(), *pattern_, ListComponent, LocalCaption);
    if (code.empty() || !pattern_->FindKey({nuxtor::Variant(code)})) return nullptr;
    // The value 2 is the handling ActiveMatrices also demands before it opens the matrix. A
    // pattern with another value is answered with null, just like no choice or a code not found.
    // The pointer returned on success still belongs to this screen and stands on the chosen row.
    if (pattern_->FieldByName("FD_MANEJOINVENTARIO")->AsInteger() != 2) return nullptr;
    return pattern_.get();
  };
  KelvoComisionesTolerancia = std::make_unique<TKelvoComisionesVolumenForm>(this);
  TKelvoComisionesVolumenForm& tolerancia = *KelvoComisionesTolerancia;
  tolerancia.setWindowTitle(QString::fromStdString("Documentos Vencidos " + TitleInfo));
  tolerancia.SetTabCaption("Días");
  if (auto* tabs = tolerancia.findChild<QTabWidget*>("TabControl1"))
    tabs->setToolTip("Disminuir la comisión en función de los días posteriores al vencimiento");
  tolerancia.SetResultTitle("% Retención");
  KelvoComisionCategoria = std::make_unique<TKelvoComisionCategoria>(this);
  KelvoComisionCategoria->RealHelpTopic = kComisionHelp;
  // Never shown from here (its page is hidden), so FD_TOLERANCIA is only
  // loaded and cleared, never written.
  KelvoComisionCategoria->Tolerancia = KelvoComisionesTolerancia.get();
}

TFixedRow& TCategoriaFile::Fixed() {
  // Built on first use because it needs F_SourceFix, which FormCreate sets. The "1" has to agree
  // with KeyFixed there.
  if (!fixed_) fixed_ = std::make_unique<TFixedRow>(*F_SourceFix, "1");
  return *fixed_;
}

std::string TCategoriaFile::ControlText(const std::string& field) {
  TNewControl* entry = BoundControl(field);
  return entry != nullptr ? entry->Access->Text() : std::string();
}

std::string TCategoriaFile::GetActiveCode() {
  // During an insert the answer is empty even if a code has been typed, so code that needs the new
  // code reads the row instead, as MoveDataParticular does.
  if (Operacion == 1 || !F_Source || !F_Source->Active()) return {};
  return F_Source->FieldByName(kCodeField)->AsString();
}

// --- The framework's hooks ---

bool TCategoriaFile::BusquedaRegistros() { return LeafBusquedaRegistros(*this); }

bool TCategoriaFile::HasProducts() {
  try {
    return DepartmentProductCount(modules_.InventarioFiles.FI_INVENTARIOS, F_Source->FieldByName(kCodeField)->AsString()) >
           0;
  } catch (...) {
    // A count that cannot be made keeps the structure as it is.
    HandleApplicationException(std::current_exception());
    return true;
  }
}

// Answers false only for a structural field of a department being changed that already has
// products. On the way it copies the stored value into Old, whatever the answer, because OkIncluir
// needs it later to put the structure back. Each structural control that comes through here costs
// a product count.
bool TCategoriaFile::ChequeoEspecial(TNewControl& entry) {
  LeafChequeoEspecial(entry, kCodeField, Settings().FillCodeCategoria);
  if (Operacion != 2 || !IsStructural(entry.NameCampo)) return true;
  // The stored value, as the control shows it, for the check at save.
  nuxtor::TField* field = F_Source->FieldByName(entry.NameCampo);
  if (entry.NameCampo == "FD_CLASIFICACION") Old.Clasificacion = field->AsInteger();
  if (entry.NameCampo == "FD_MANEJOINVENTARIO") Old.ManejoInventario = field->AsInteger();
  if (entry.NameCampo == "FD_DEPOSITOS") Old.Depositos = field->AsBoolean();
  if (entry.NameCampo == "FD_SERIALES") Old.Seriales = field->AsBoolean();
  return !HasProducts();
}

bool TCategoriaFile::EnabledAutoCode(TNewControl& entry) {
  return LeafEnabledAutoCode(*this, entry, kCodeField, Settings().AutoCodeCategoria, kFillSetting, LenCode);
}

std::string TCategoriaFile::GetTitleEstadisticas(uint8_t index) {
  const auto& titles = Settings().TitCategoria;
  return index < titles.size() ? titles[index] : std::string();
}

std::string TCategoriaFile::AssignNameAutorizado(int image, const std::string& text) {
  // The numbers 11 and 12 match the tags of the commission and matrix buttons in ToolButton1Click,
  // whose captions come from the settings.
  if (image == 11) return ComisionName();
  if (image == 12) return Settings().NameMatrices;
  return text;
}

bool TCategoriaFile::TieneAutoCode() { return Settings().AutoCodeCategoria; }

std::string TCategoriaFile::ReviewMatrices(const std::string& item, const std::string& owner) {
  return ReviewMatrixItem(item, owner, Settings().NameMatrices);
}

bool TCategoriaFile::EstadisticasDepartamento() { return false; }

int TCategoriaFile::GetOrigenMensaje(std::string&) { return 0; }

// --- The printer ---

bool TCategoriaFile::LoadItemsParticulares(QWidget* control, const std::string& field) {
  if (field != kPrinterField) return true;
  std::vector<std::string> printers;
  for (const QString& printer : TPrinterCatalogue::Shared().Printers()) printers.push_back(printer.toStdString());
  // The combo is filled from printers_ in the same order, so an index in one is an index in the
  // other. GetRealIndexCampo and GetValueCampo rely on this when they turn names into indexes and
  // back.
  printers_ = DepartmentPrinterItems(printers);
  auto* combo = qobject_cast<QComboBox*>(control);
  if (combo == nullptr) return true;
  combo->clear();
  for (const std::string& item : printers_) combo->addItem(QString::fromStdString(item));
  combo->setCurrentIndex(0);
  return false;
}

int TCategoriaFile::GetRealIndexCampo(QWidget* control, const std::string& field) {
  try {
    if (field == kPrinterField) {
      printer_stored_ = F_Source->FieldByName(field)->AsString();
      // The stored name and the index it was shown as are both kept, because GetValueCampo passes
      // them on with the final index to decide what is written.
      printer_shown_ = DepartmentPrinterIndex(printers_, printer_stored_);
      return printer_shown_;
    }
    // A base answer of -1 (nothing matched) becomes 0, the first item; a failed read ends in 0 as
    // well.
    return std::max(0, TKelvoMainFormFiles::GetRealIndexCampo(control, field));
  } catch (const std::exception&) {
    return 0;
  }
}

void TCategoriaFile::GetValueCampo(int index, const std::string& field, std::string& value, const std::string& text) {
  if (field != kPrinterField) return TKelvoMainFormFiles::GetValueCampo(index, field, value, text);
  value = DepartmentPrinterToStore(printers_, index, printer_shown_, printer_stored_);
}

// --- The structure ---

TDepartmentStructure TCategoriaFile::ControlStructure() {
  TDepartmentStructure s;
  // In InsideInfo mode the two item fields come from the row, while the checks below still come
  // from their controls. Otherwise a control that is absent or of another kind gives an empty
  // optional, meaning "not known" rather than 0 or false, and ShowStructure then leaves that
  // control alone.
  auto item = [this](const char* field) -> std::optional<int> {
    if (InsideInfo) return F_Source->FieldByName(field)->AsInteger();
    TNewControl* entry = BoundControl(field);
    if (entry == nullptr || (entry->_Tipo != kControlItems && entry->_Tipo != kControlRadio)) return std::nullopt;
    return entry->Access->ItemIndex();
  };
  auto check = [this](const char* field) -> std::optional<bool> {
    TNewControl* entry = BoundControl(field);
    if (entry == nullptr || entry->_Tipo != kControlCheck) return std::nullopt;
    return entry->Access->Checked();
  };
  s.Clasificacion = item("FD_CLASIFICACION");
  s.ManejoInventario = item("FD_MANEJOINVENTARIO");
  s.Depositos = check("FD_DEPOSITOS");
  s.Seriales = check("FD_SERIALES");
  s.Vencimiento = check("FD_VENCIMIENTO");
  return s;
}

void TCategoriaFile::ShowStructure(const TDepartmentStructure& s) {
  auto item = [this](const char* field, std::optional<int> value) {
    TNewControl* entry = BoundControl(field);
    if (value.has_value() && entry != nullptr && entry->Access->ItemIndex() != *value) entry->Access->SetItemIndex(*value);
  };
  auto check = [this](const char* field, std::optional<bool> value) {
    TNewControl* entry = BoundControl(field);
    if (value.has_value() && entry != nullptr && entry->_Tipo == kControlCheck) entry->Access->SetChecked(*value);
  };
  item("FD_CLASIFICACION", s.Clasificacion);
  item("FD_MANEJOINVENTARIO", s.ManejoInventario);
  check("FD_DEPOSITOS", s.Depositos);
  check("FD_SERIALES", s.Seriales);
}

bool TCategoriaFile::OkIncluir() {
  TDepartmentStructure structure = ControlStructure();
  int message = CheckDepartmentStructure(structure);
  // ChequeoEspecial tested for products when the field was entered, but another user may have
  // added one since. Suppose FD_CLASIFICACION was stored as 0 and is now 1: if HasProducts is true
  // at save, the 0 kept in Old goes back into the structure and the controls, and message 26 tells
  // the user. The mixed result is then checked again, since old values may not fit the other
  // fields. The count is made only for a change that passed the first check.
  if (message == 0 && Operacion == 2 && HasProducts() && RestoreDepartmentStructure(structure, Old)) {
    // Products arrived while the structure was being changed: theirs stays.
    ShowStructure(structure);
    ::UsersMessage(26);
    message = CheckDepartmentStructure(structure);
  }
  if (message != 0) {
    ::UsersMessage(message);
    return false;
  }
  ShowStructure(structure);
  return true;
}

bool TCategoriaFile::OkMatrices() {
  std::optional<int> clasificacion;
  if (TNewControl* entry = BoundControl("FD_CLASIFICACION");
      entry != nullptr && (entry->_Tipo == kControlItems || entry->_Tipo == kControlRadio))
    clasificacion = entry->Access->ItemIndex();
  return DepartmentAllowsMatrices(clasificacion);
}

void TCategoriaFile::ActiveMatrices() {
  const std::string name = Settings().NameMatrices;
  // A new department can always edit its matrix, a changed one only while it has no products. In
  // other modes the count is skipped.
  const bool modify = Operacion == 1 || (Operacion == 2 && !HasProducts());
  // An empty optional also differs from 2, so the matrix is refused when the handling has no
  // usable control.
  if (ControlStructure().ManejoInventario != 2) {
    MessageDlg("Esta configuración no permite manejar " + name, mtWarning, mbOK);
    return;
  }
  TSelectMatriz& window = *SelectMatriz;
  MatrixAxesModel& model = window.Model();
  model._ReadOnly = InsideInfo;
  model._Modify = modify;
  window.B_Importar->setEnabled(Operacion == 1);
  // When a change starts from a matrix with values on the first axis and none on the second, the
  // second stays disabled: with 3 and 0 values it is off, with 3 and 2 it is on. It is set at each
  // opening because the window is reused.
  window.EjeArray[1]->setEnabled(!(Operacion == 2 && !model.Values(0).empty() && model.Values(1).empty()));
  window.setWindowTitle(QString::fromStdString(name));
  window.exec();
}

// --- Load ---

void TCategoriaFile::MoveDataU(bool import, bool full) {
  TKelvoMainFormFiles::MoveDataU(import, full);
  if (!full) return;
  KelvoUtilidadDescuento->LoadData(*F_Source);
  KelvoComisionCategoria->LoadData(*F_Source, 'D');
  // An import takes over margins and commissions but leaves the matrix and the totals buffer
  // alone. The totals are looked up by the row's own code, so they are read only when the row
  // itself is being loaded.
  if (!import && SelectMatriz) {
    SelectMatriz->Model().LoadData(*F_Source);
    SelectMatriz->Refresh();
  }
  if (!import) Fixed().Load(F_Source->FieldByName(kCodeField)->AsString(), &DataEstadistics);
}

// --- Statistics ---

void TCategoriaFile::ActivePanelBorrar(int count) {
  MainLabel1->setText(QStringLiteral("Leyendo estadísticas de Inventario."));
  MainPanelProgress->raise();
  // In a window of 800 by 600 the panel is 600 wide at x 100, y 270, and the bar 540. It stays
  // hidden for 10 products and appears from 11.
  const int panel_width = width() * 3 / 4;
  MainPanelProgress->setGeometry((width() - panel_width) / 2, height() / 2 - 30, panel_width, 60);
  MainProgressBar1->setMaximum(count);
  MainProgressBar1->setValue(0);
  MainProgressBar1->setFixedWidth(panel_width * 9 / 10);
  MainPanelProgress->setVisible(count > 10);
  PanelShown = count > 10;
}

void TCategoriaFile::GetDataEstadisticas(const std::string& code) {
  if (Operacion == 1 || code.empty()) return;
  if (!EstadisticasLoad) {
    TInterruptProbe probe(this, MainPanelProgress);
    // Hiding the panel in a destructor covers the interrupted sum too, which leaves by exception.
    struct THide {
      QWidget* panel;
      ~THide() { panel->hide(); }
    } hide{MainPanelProgress};
    const TStatisticsRecord sum = SumDepartmentStatistics(
        modules_.InventarioFiles.FI_INVENTARIOS, *product_fixed_, code, [this](int count) { ActivePanelBorrar(count); },
        [this, &probe] {
          MainProgressBar1->setValue(MainProgressBar1->value() + 1);
          // A key or a click stops the sum; the window is not shown.
          if (probe.Interrupted()) throw nuxtor::EAbort();
        });
    const std::string bytes = sum.ToBlob();
    sum_.assign(bytes.begin(), bytes.end());
    EstadisticasLoad = true;
  }
  DataEstadistics = sum_;
}

void TCategoriaFile::ActiveEstadisticas(bool hide_decimals, int last_column) {
  // The sum is shown only: the buffer the save writes keeps the figures
  // the department's own totals row holds.
  const std::vector<uint8_t> stored = DataEstadistics;
  try {
    TKelvoMainFormFiles::ActiveEstadisticas(hide_decimals, last_column);
  } catch (...) {
    DataEstadistics = stored;
    // The same exception goes on after the restore, so ToolButton1Click can still tell an
    // interruption from an error.
    throw;
  }
  DataEstadistics = stored;
}

// --- Save ---

void TCategoriaFile::GrabarRegistro() {
  // This first call discards a mark left by earlier work, so the one after the save speaks for
  // this save alone. If the save throws, the message is skipped.
  Fixed().TakeChanged();
  TKelvoMainFormFiles::GrabarRegistro();
  if (Fixed().TakeChanged()) ::UsersMessage(69);
}

void TCategoriaFile::MoveInsideData() {
  TKelvoMainFormFiles::MoveInsideData();
  nuxtor::TNUXTORTable& row = *F_Source;
  const TKelvoSettings& s = Settings();
  nuxtor::TField* code = row.FieldByName(kCodeField);
  // A new row gets its final code here, before SaveStatistics uses it as the key of the totals
  // row. The control is updated too, so that the screen shows the code really stored.
  if (Operacion == 1) {
    const std::string saved = LeafCodeForSave(*this, code->AsString(), s.AutoCodeCategoria, s.FillCodeCategoria,
                                              kFillSetting, LenCode);
    code->SetAsString(saved);
    if (TNewControl* entry = BoundControl(kCodeField)) entry->Access->SetText(saved);
  }
  // Both SaveData calls below work on this one value, which then goes into FD_INDEXPORCENT.
  // Without the reset, marks from an earlier save could be carried into this row.
  IndexBoolean = 0;
  KelvoUtilidadDescuento->SaveData(row, IndexBoolean);
  KelvoComisionCategoria->SaveData(row, IndexBoolean, 'D');
  if (SelectMatriz) SelectMatriz->Model().SaveData(row);
  row.FieldByName("FD_INDEXPORCENT")->SetAsInteger(static_cast<int32_t>(IndexBoolean));
  // DataEstadistics holds the department's own totals at this point, not the products' sum,
  // because ActiveEstadisticas puts them back after showing.
  Fixed().SaveStatistics(Operacion == 1, code->AsString(), DataEstadistics);
}

void TCategoriaFile::MoveDataParticular() {
  const std::string code = F_Source->FieldByName(kCodeField)->AsString();
  if (Operacion == 1) LastCodeInclude = code;
  MoveImagenes(code);
}

void TCategoriaFile::CancelarOtros() {
  TKelvoMainFormFiles::CancelarOtros();
  // The cache does not record which department it belongs to, so this flag must fall before
  // another row is shown; otherwise GetDataEstadisticas would offer the previous department's sum
  // as the new one's.
  EstadisticasLoad = false;
  sum_.clear();
  Old = {};
  printer_stored_.clear();
  printer_shown_ = -1;
  if (KelvoUtilidadDescuento) KelvoUtilidadDescuento->CleanForm();
  if (SelectMatriz) SelectMatriz->CleanForm();
  if (KelvoComisionCategoria) KelvoComisionCategoria->CleanForm();
  if (KelvoComisionesTolerancia) KelvoComisionesTolerancia->CleanForm();
  // The pointer is tested directly because calling Fixed() would build the object just to clear
  // it.
  if (fixed_) fixed_->Forget();
}

// --- Delete ---

bool TCategoriaFile::OkAllowDelete(uint8_t flag) {
  bool in_use = true;
  try {
    in_use = DepartmentProductCount(modules_.InventarioFiles.FI_INVENTARIOS,
                                    F_Source->FieldByName(kCodeField)->AsString()) > 0;
  } catch (...) {
    // A check that cannot be made refuses the delete.
    HandleApplicationException(std::current_exception());
    return false;
  }
  // A flag of 0 asks the question silently; other values also tell the user why the delete is
  // refused.
  if (in_use && flag != 0) ::UsersMessage(4);
  return !in_use;
}

// The code is read from the current row, so this has to run while the department being deleted is
// still the current one.
void TCategoriaFile::DeleteFixPart() { Fixed().Delete(F_Source->FieldByName(kCodeField)->AsString()); }

// --- The own buttons ---

void TCategoriaFile::Launch(const char* class_name, int subsystem, QVariantMap properties) {
  TWindowRequest request;
  request.ClassName = class_name;
  request.Kind = subsystem == 17 ? TWindowKind::Launcher : request.Kind;
  request.Subsystem = subsystem;
  request.Owner = this;
  request.Properties = std::move(properties);
  ShowRegisteredWindow(request);
}

void TCategoriaFile::ToolButton1Click(QObject* sender) {
  try {
    const QString code = QString::fromStdString(GetActiveCode());
    switch (ComponentTag(sender)) {
      case 9:
        Launch("TKelvoInfoInventarioCategoriasForm", 16,
               {{"CodeCategoria", code}, {"Title", QString::fromStdString(ControlText("FD_DESCRIPCION"))}});
        break;
      case 10:
        KelvoUtilidadDescuento->setWindowTitle(QString::fromStdString("Utilidad y Descuento " + TitleInfo));
        // The window is reused between openings, so the groups are enabled or disabled afresh each
        // time to follow InsideInfo.
        for (QGroupBox* group : KelvoUtilidadDescuento->findChildren<QGroupBox*>()) group->setEnabled(!InsideInfo);
        KelvoUtilidadDescuento->exec();
        break;
      case 11:
        KelvoComisionCategoria->setWindowTitle(QString::fromStdString("Comisiones " + TitleInfo));
        if (auto* pages = KelvoComisionCategoria->findChild<QTabWidget*>("PageControl1")) {
          pages->setTabVisible(0, true);
          pages->setTabVisible(1, false);
          pages->setCurrentIndex(0);
        }
        KelvoComisionCategoria->exec();
        break;
      case 12:
        // The classification is tested here and the inventory handling inside ActiveMatrices, so
        // the two refusals give different messages.
        if (OkMatrices()) {
          ActiveMatrices();
        } else {
          ::UsersMessage(5);
        }
        break;
      case 13:
        Launch("TKelvoSelectReportesInvForm", 17,
               {{"SourceReporte", 7}, {"ActivarCategoria", code}, {"InsideModule", true}});
        break;
      case 14: ActiveEstadisticas(false, 12); break;
      case 15:
        Launch("TKelvoSelectReportesCategoriaForm", 17,
               {{"InsideModule", true}, {"CheckConsolidado", true}, {"CheckConsolidadoVisible", false}});
        break;
      default: break;  // 16: reserved
    }
  } catch (const nuxtor::EAbort&) {
    // Stopped by the user.
  } catch (const std::exception&) {
    ::DisplayDebugMessage(windowTitle().toStdString(), 0);
  }
}

void RegisterCategoriaFile(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 13;
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TCategoriaFile(modules, request.Owner);
  };
  RegisterWindowClass("TCategoriaFile", std::move(window_class));
}
