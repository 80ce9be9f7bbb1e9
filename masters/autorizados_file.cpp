/*
 * Adapts the shared record screen to the persons of a single customer. FormCreate chooses the
 * table behind the screen, and NewClient then steers the later steps: which customer code a row
 * gets, whether a range is set, where pictures go and whether labels can be printed. The base
 * class runs the general flow and calls the overrides here, several of which call the base first
 * and then add the customer's part. RangeToCustomer is the shared step that keeps other customers'
 * rows out of view.
 */
#include "masters/autorizados_file.h"

#include "core/browser/leaf_lookup.h"

#include <QLabel>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_prop.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/browser/info_form.h"
#include "masters/autorizados_move.h"

namespace {
constexpr int kHelpContextAutorizadosFile = 21500;
constexpr int kKeysWindow = 21;
constexpr const char* kNumberField = "FCA_CODIGOAUTORIZADO";
constexpr const char* kCustomerField = "FCA_CODIGOCLIENTE";
constexpr const char* kCustomerIndex = "FCA_KEYCLIENTE";
}  // namespace

// The three public fields are declared before setup_, so they are copied out of the argument
// before it is moved from. FormCreate runs last because it reads setup_.WorkCopy; called from a
// constructor, it resolves to this class's own version.
TAutorizadosFile::TAutorizadosFile(TKelvoDataModules& modules, TPersonsScreenSetup setup, QWidget* parent)
    : TKelvoMainFormFiles(modules, parent),
      NewClient(setup.NewClient),
      CodeCliente(setup.CodeCliente),
      CodeAutorizado(setup.CodeAutorizado),
      setup_(std::move(setup)) {
  FormCreate();
}

TAutorizadosFile::~TAutorizadosFile() = default;

void TAutorizadosFile::FormCreate() {
  TKelvoMainFormFiles::FormCreate();
  const TKelvoSettings& s = Settings();
  IConosPos[9] = 9;
  NormalImages.clear();
  AddCommonImages(Image16x16, 9, NormalImages);
  PrefixImagen = s.FixPrefijoAutorizados;
  KeyFieldName = "FCA_DESCRIPCION";
  UniqIndexKey = "FCA_KEYDESCR";
  LocalMasterKey = kNumberField;
  TSistemaFiles& sf = modules_.SistemaFiles;
  sf.SistemaOpenFiles();
  TClientesFiles& cf = modules_.ClientesFiles;
  cf.ClientesOpenFiles(true);
  cf.ClientesConfigOpenFiles();
  if (NewClient) {
    F_SourcePersistent = setup_.WorkCopy;
    // The screen opens its own table object on the work copy's file, beside the one the caller
    // owns, so the caller has to refresh its object to see what was entered here.
    F_Source = std::make_unique<nuxtor::TNUXTORTable>();
    sf.Openfiles(*F_Source, PersonsWorkCopyName(s.ActiveUser) + s.EXTDATOS, s.DATABASEPATH + s.TMPPATH, nullptr, true);
  } else {
    F_SourcePersistent = &cf.FCA_AUTORIZADO;
    OpenSource("Sautorizados");
  }
  F_ConfigSource = &cf.FCA_AUTORIZACONFIG;
  NameFormFile = LayoutFileName("05");
}

void TAutorizadosFile::AfterCreate() {
  TKelvoMainFormFiles::AfterCreate();
  if (NoShowForm) return;
  RealHelpTopic = kHelpContextAutorizadosFile;
  SetIntegerProperty(this, QStringLiteral("HelpContext"), kHelpContextAutorizadosFile);
  SetComponentTag(this, kKeysWindow);
  // Called at the end so that the customer's range and the record count are in place before the
  // window is shown.
  CancelarOtros();
}

void TAutorizadosFile::ToolButton1Click(QObject*) {}

int TAutorizadosFile::GetOrigenMensaje(std::string&) { return 0; }

std::vector<nuxtor::TNUXTORTable*> TAutorizadosFile::SaveTables() {
  // The work copy lies outside the data database: its save is its own.
  if (NewClient) return {};
  return TKelvoMainFormFiles::SaveTables();
}

// The number is written without padding, the same form MovedPictureName compares against when it
// renames the pictures. An unopened or empty table gives an empty text.
std::string TAutorizadosFile::GetActiveCode() {
  if (!F_Source || !F_Source->Active() || F_Source->IsEmpty()) return {};
  return std::to_string(F_Source->FieldByName(kNumberField)->AsInteger());
}

bool TAutorizadosFile::ChequeoEspecial(TNewControl& entry) {
  if (entry.NameCampo != kCustomerField) return true;
  // The customer's code is shown, never typed.
  entry.InitValor = CodeAutorizado;
  if (entry.Access != nullptr) entry.Access->SetText(CodeAutorizado);
  return false;
}

// The key is the name in capitals, then the customer, so the same name under another customer is
// not a match. Rows of the work copy carry CodeCliente, not the code shown on the customer screen.
// No index is selected here: the active one must have these two parts.
bool TAutorizadosFile::LocalFindKey(const std::string& text) {
  const std::string customer = NewClient ? CodeCliente : CodeAutorizado;
  return F_Source && F_Source->FindKey({nuxtor::Variant(AnsiUpperCase(text)), nuxtor::Variant(customer)});
}

bool TAutorizadosFile::ImprimirEtiquetasRegistro(uint8_t, uint8_t flag, const std::string&, int force) {
  if (NewClient || !setup_.PrintLabels) return true;
  // Without force, labels come out only while Operacion is 1; true tells the caller that nothing
  // was printed.
  if (Operacion != 1 && force == 0) return true;
  return setup_.PrintLabels(F_Source->FieldByName(kCustomerField)->AsString(), GetActiveCode(), flag != 0, force != 0);
}

// This suffix must stay equal to the one PersonsPictureFolder(true) builds, or the later move
// would look for the pictures in another folder.
std::string TAutorizadosFile::GetSufixImagen() { return NewClient ? "TMP" + Settings().ActiveUser : std::string(); }

void TAutorizadosFile::MoveInsideData() {
  TKelvoMainFormFiles::MoveInsideData();
  // Set after the base has moved the screen's values in, so the customer code written here is the
  // one that stands.
  F_Source->FieldByName(kCustomerField)->SetAsString(NewClient ? CodeCliente : CodeAutorizado);
}

void TAutorizadosFile::MoveDataParticular() {
  // The table numbered the person when its row was posted.
  SufixImagen = GetSufixImagen();
  MoveImagenes(GetActiveCode());
}

void TAutorizadosFile::RangeToCustomer(nuxtor::TNUXTORTable& table) {
  // A range applies to the active index, so the index comes first. Equal low and high values keep
  // just this customer's rows.
  table.SetIndexName(kCustomerIndex);
  table.Refresh();
  table.SetRange({nuxtor::Variant(CodeCliente)}, {nuxtor::Variant(CodeCliente)});
}

void TAutorizadosFile::CancelarOtros() {
  TKelvoMainFormFiles::CancelarOtros();
  if (NewClient || !F_Source || !F_Source->Active() || F_Source->IndexName().empty()) return;
  RangeToCustomer(*F_Source);
  if (Panels[2] != nullptr)
    Panels[2]->setText(QString::fromStdString(Format("%4d Registros.", {F_Source->RecordCount()})));
}

void TAutorizadosFile::ImprimirRegistro() {
  if (NewClient) {
    TKelvoMainFormFiles::ImprimirRegistro();
    return;
  }
  // Force is 1 here, so the Operacion test does not hold the labels back. The general printing
  // follows only when no label format was printed.
  if (ImprimirEtiquetasRegistro(1, 1, GetActiveCode(), 1)) TKelvoMainFormFiles::ImprimirRegistro();
}

bool TAutorizadosFile::ChooseRecord(std::string& code, std::string& text) {
  // The customer's persons only (the work copy holds only this customer's).
  TTableStateGuard guard(*F_Source);
  if (!NewClient) RangeToCustomer(*F_Source);
  TLeafLookupRequest request;
  request.ClassName = "TKelvoInfoAutorizadosForm";
  request.Caption = windowTitle().toUpper();
  request.AllowField = &ListComponent;
  request.TableSource = F_Source.get();
  // Read after RangeToCustomer, so for a stored customer the lookup gets the customer index, not
  // the one active before.
  request.IndexSource = F_Source->IndexName();
  request.KeyField = kNumberField;
  if (!NewClient) request.Properties.insert(QStringLiteral("CodeClient"), QString::fromStdString(CodeCliente));
  request.ToolMenu = [this](QMenu&) { LoadTools(); };
  const TLeafLookupResult chosen = LookupInLeaf(this, request);
  code = chosen.RecFile;
  text = chosen.RectText;
  return !code.empty();
}

bool TAutorizadosFile::BusquedaRegistros() {
  std::string code, text;
  if (!ChooseInsideInfo(code, text)) return false;
  // The chosen person by its number, the previous index back afterwards.
  const std::string index = F_Source->IndexName();
  // An empty name selects the primary index, where the person's number alone is the key.
  F_Source->SetIndexName("");
  int32_t number = 0;
  try {
    // Text that does not start with a number, or one too large, throws; the index is put back
    // before giving up.
    number = std::stoi(code);
  } catch (...) {
    F_Source->SetIndexName(index);
    return false;
  }
  const bool found = F_Source->FindKey({nuxtor::Variant(number)});
  if (found) TakeChosenRecord(code, text, true);
  F_Source->SetIndexName(index);
  return found;
}
