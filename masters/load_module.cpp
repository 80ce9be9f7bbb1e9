/*
 * Builds the controls of a layout file on a window supplied by the client and hands their entries
 * over in SourceListComponent. LoadComponents reads the bytes, has them parsed and passes the
 * document to a TScreenBuilder, which reaches tables, dictionary and lists through this object as
 * its TScreenHost. NoLoad carries the outcome: AfterCreate sets it, a failed start clears it, and
 * BeforeDestroy releases only while it is set. A failure before parsing undoes everything, whereas
 * a later one keeps what was already built.
 */
#include "masters/load_module.h"

#include <charconv>
#include <fstream>
#include <iterator>

#include <QString>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include "core/data/sistema_files.h"
#include "core/pers_retencion.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/widgets/kelvo_prop.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "masters/layout_document.h"
#include "masters/leaf_support.h"

namespace {

std::string Upper(const std::string& text) { return QString::fromStdString(text).toUpper().toStdString(); }

// The whole text as an integer, or nothing.
std::optional<int> ReadInteger(const std::string& text) {
  int value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  // std::from_chars takes a minus sign but no plus, so the plus is stepped over: "+9" gives 9,
  // while "9a" and an empty text give nothing.
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  if (first == last || error != std::errc() || end != last) return std::nullopt;
  return value;
}

}  // namespace

TLoadModule::TLoadModule(TSistemaFiles& files) : files_(files) {}

// Also runs after the client has called BeforeDestroy itself; the second pass then meets empty
// lists and null pointers.
TLoadModule::~TLoadModule() { BeforeDestroy(); }

void TLoadModule::AfterCreate() {
  ActiveProp = false;
  // Set in advance, because LoadComponents only ever clears it. Without this call a good load
  // would still look like a failed one.
  NoLoad = true;
}

void TLoadModule::LoadComponents() {
  if (SourceComponent == nullptr || SourceFileText.empty() || !FileExists(SourceFileText)) {
    NoLoad = false;
    return;
  }
  std::string bytes;
  try {
    std::ifstream file(ResolvePath(SourceFileText), std::ios::binary);
    // Thrown only to reach the handler below, so that an unreadable file ends like a part that
    // could not be made.
    if (!file) throw std::runtime_error("unreadable layout");
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    auto* bar = new QToolBar(SourceComponent);
    bar->setObjectName(QStringLiteral("PaletaAyuda"));
    bar->setVisible(false);
    SourceToolBar = bar;
    builder_ = std::make_unique<TScreenBuilder>(*SourceComponent, *SourceComponent, *this, TBuildProfile::Pane);
  } catch (const std::exception&) {
    ReleaseParts();
    NoLoad = false;
    return;
  }
  // From here a failure ends the reading quietly; what was built stays.
  try {
    const TLayoutDocument document = ParseLayout(bytes);
    // Controls come before buttons: an exception in Build skips ProcessUsersKey as well.
    builder_->Build(document);
    ProcessUsersKey(document.UserKeys);
  } catch (const std::exception&) {
  }
  // Runs after a failure too, so the client gets the entries finished before it. The clear leaves
  // the builder's list surely empty, which a move alone does not promise.
  SourceListComponent = std::move(builder_->ListComponent);
  builder_->ListComponent.clear();
  ActiveProp = !SourceListComponent.empty();
}

void TLoadModule::ProcessUsersKey(const std::vector<TUserKey>& keys) {
  // Runs from the last line to the first, so the buttons stand on the bar in reverse file order.
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
    if (key->Number.empty() || key->V == ' ') continue;
    const std::optional<int> number = ReadInteger(key->Number);
    const std::optional<int> shown = ReadInteger(std::string(1, key->V));
    // Because the loop runs backwards, a bad line drops the buttons of the lines above it in the
    // file; those below it are already made.
    if (!number || !shown) return;  // ends the reading
    if (*number <= 8) continue;
    auto* button = new QToolButton(SourceToolBar);
    // The line's index in the file (counted from 0) and its third character.
    button->setObjectName(QStringLiteral("Button%1%2").arg(key->Line - 1).arg(QChar::fromLatin1(key->C)));
    const QString caption = QString::fromStdString(key->Caption);
    button->setText(caption);
    button->setToolTip(caption);
    // A V of another digit, such as '0', still makes the button, but disabled.
    button->setEnabled(key->V == '1');
    SetComponentTag(button, *number);
    SourceToolBar->addWidget(button);
  }
}

// The entries go before the builder, which holds their value sides. SourceToolBar is a QPointer,
// so if the window has already deleted the bar the delete gets null and does nothing.
void TLoadModule::ReleaseParts() {
  SourceListComponent.clear();
  builder_.reset();
  delete SourceToolBar.data();
  SourceToolBar = nullptr;
}

void TLoadModule::BeforeDestroy() {
  if (!NoLoad) return;
  ReleaseParts();
  for (auto& table : tables_) table->Close();
  tables_.clear();
  // Cleared because it may point to one of the tables just destroyed. Tables from SourceTables
  // belong to the client and are not closed here.
  F_NewFile = nullptr;
}

nuxtor::TNUXTORTable* TLoadModule::NewTable(const std::string& name, const std::string& index, bool& empty) {
  const std::string file = name + Settings().EXTDATOS;
  F_NewFile = nullptr;
  // An open table keeps its name without the extension.
  for (nuxtor::TNUXTORTable* table : SourceTables)
    if (table != nullptr && (Upper(table->TableName()) == Upper(file) || Upper(table->TableName()) == Upper(name)))
      F_NewFile = table;
  if (F_NewFile == nullptr) {
    // Each table sits behind its own unique_ptr, so pointers already handed out stay valid when
    // the vector grows.
    tables_.push_back(std::make_unique<nuxtor::TNUXTORTable>());
    F_NewFile = tables_.back().get();
  }
  // A client's table that is already open is used as it stands; the index is set only on a table
  // opened here, before Open.
  if (!F_NewFile->Active()) {
    const TKelvoSettings& s = Settings();
    files_.Openfiles(*F_NewFile, file, s.DATABASEPATH + s.DATAPATH, &files_.qzDataBaseI, false);
    if (!index.empty()) F_NewFile->SetIndexName(index);
    F_NewFile->Open();
  }
  empty = F_NewFile->RecordCount() == 0;
  return F_NewFile;
}

std::optional<TDictionaryEntry> TLoadModule::DictionaryEntry(const std::string& field) {
  if (F_LoadSource == nullptr || !F_LoadSource->Active() || field.empty()) return std::nullopt;
  return ReadDictionaryEntry(*F_LoadSource, field);
}

bool TLoadModule::LoadItemsParticulares(QWidget* control, const std::string& field) {
  if (Upper(field) != "FP_TIPORETENCION") return true;
  if (LoadPersRetencionItems(control)) return true;
  // The fiscal folder's list: the entry lists what the control offers.
  if (builder_ && !builder_->ListComponent.empty()) {
    // Takes the last entry to be that of this control, so the builder must have added it before it
    // asks for the items.
    TNewControl& entry = builder_->ListComponent.back();
    entry.Items.clear();
    if (const auto items = LoadPersRetencion()) entry.Items = *items;
  }
  return false;
}

// The item passes through unchanged, whoever owns it.
std::string TLoadModule::ReviewMatrices(const std::string& item, const std::string&) { return item; }

std::string TLoadModule::AssignMonedaLocal() { return Settings().MonedaLocal; }

void TLoadModule::ControlCreated(TNewControl&) {}
