/*
 * Runs a record browser from opening its data areas to giving them back. ShowModule opens the
 * areas, filters a private table, builds the layout and detail menu through LoadForm, then blocks
 * in RunModal; DisposeModuleInfo undoes this in a fixed order. Lookup takes the same steps over a
 * table the caller owns, and exec wraps ShowModule for callers that pass Qt properties.
 * TableSource and AllowField are borrowed pointers into the private or caller's table and the
 * loader, so they are cleared as their owners go. The global ActiveIndex is saved before work
 * starts and put back afterwards.
 */
#include "inquiry/leaves/info_leaf_form.h"

#include <QAction>
#include <QListView>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/data/module_support.h"
#include "core/menu_tables.h"
#include "core/path_mapper.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_prop.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/browser/browser_search.h"
#include "core/browser/leaf_lookup.h"
#include "masters/load_module.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

constexpr int kVisualizarForma = 1500;

// The palette's buttons in layout order (the loader appends them last
// first).
std::vector<QToolButton*> PaletteButtons(QToolBar* bar) {
  std::vector<QToolButton*> buttons;
  if (bar == nullptr) return buttons;
  const QList<QAction*> actions = bar->actions();
  for (auto it = actions.crbegin(); it != actions.crend(); ++it)
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(*it))) buttons.push_back(button);
  return buttons;
}

}  // namespace

TInfoLeafForm::TInfoLeafForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoInfoForm(parent), modules_(modules) {
  FixedTable = &modules.SistemaFiles.FX_FIXED;
}

TInfoLeafForm::~TInfoLeafForm() {
  // A help instance that was only prepared gives back what it opened.
  if (load_module_ || private_) DisposeModuleInfo();
  TableSource = nullptr;
  AllowField = nullptr;
}

std::string TInfoLeafForm::Field(const char* name) const {
  if (TableSource == nullptr) return {};
  nuxtor::TField* field = TableSource->FindField(name);
  return field == nullptr ? std::string() : field->AsString();
}

std::string TInfoLeafForm::TitModule(int index) {
  return index >= 0 && index < static_cast<int>(StatTitles.size()) ? StatTitles[static_cast<size_t>(index)]
                                                                   : "Estadistica";
}

// ---- By class ---------------------------------------------------------------------

int TInfoLeafForm::exec() {
  // While the modal loop runs, a nested exec() goes to the base form; a second ShowModule would
  // replace the private table and the loader in use.
  if (in_module_) return TKelvoInfoForm::exec();
  NoDetail = property("NoDetail").toBool();
  _Filtered = property("_Filtered").toString().toStdString();
  ReadLeafProperties();
  const bool shown = ShowModule(nullptr, true, property("Title").toString().toStdString(), "");
  setProperty("RecFile", Q(RecFile));
  setProperty("RectText", Q(RectText));
  setProperty("StringExit", Q(StringExit));
  setProperty("NameIndex", Q(NameIndex));
  return shown && !RecFile.empty() ? mrOk : mrCancel;
}

// Calls QDialog::exec by its qualified name, so the override above is not entered again. The flag
// is cleared on the exception path too, otherwise later exec() calls would skip ShowModule.
void TInfoLeafForm::RunModal() {
  in_module_ = true;
  try {
    QDialog::exec();
  } catch (...) {
    in_module_ = false;
    throw;
  }
  in_module_ = false;
}

// ---- The module ----------------------------------------------------------------------

void TInfoLeafForm::OpenAreas() {
  for (TLeafArea& area : Areas) {
    // The state is recorded before Open runs, since afterwards every area would look open. An area
    // without a key table counts as closed, so its Open runs each time.
    area.WasOpen = area.Key != nullptr && area.Key->Active();
    if (!area.WasOpen && area.Open) area.Open();
  }
}

void TInfoLeafForm::CloseAreas() {
  // Closed once: a second call must not close what others opened since.
  for (auto area = Areas.rbegin(); area != Areas.rend(); ++area) {
    if (!area->WasOpen && area->Close) area->Close();
    area->WasOpen = true;
  }
}

bool TInfoLeafForm::OpenPrivateTable() {
  private_ = std::make_unique<TNUXTORTable>();
  modules_.SistemaFiles.Openfiles(*private_, LeafTableFile, LeafTableFolder.empty() ? DataFolder() : LeafTableFolder,
                                  &modules_.SistemaFiles.qzDataBaseI, true);
  return private_->Active();
}

void TInfoLeafForm::ClosePrivateTable() {
  // Cleared before the table is destroyed, and only when it points at the private copy; a caller's
  // table set by Lookup is left in place.
  if (private_ && TableSource == private_.get()) TableSource = nullptr;
  if (private_ && private_->Active()) private_->Close();
  private_.reset();
}

bool TInfoLeafForm::ShowModule(QWidget*, bool show, const std::string& title, const std::string&) {
  load_module_.reset();
  OldActiveIndex = ActiveIndex;
  _Color = 0x808000;
  OpenAreas();
  // The help instance gets false although it is ready for use. Its areas and layout stay open
  // until DisposeModuleInfo, which the destructor calls if nobody did.
  if (!show) {
    LoadForm();
    return false;
  }
  bool shown = false;
  // Shared by the normal and the exception path, so the areas, ActiveIndex and the private copy
  // are given back either way. The filter is dropped while the table is still open, because
  // DisposeModuleInfo closes it.
  auto leave = [this] {
    if (TableSource != nullptr && TableSource->Active()) {
      TableSource->SetFiltered(false);
      TableSource->Refresh();
    }
    DisposeModuleInfo();
  };
  try {
    TablePersistent = LeafTable;
    // The throw lands in the catch below, which cleans up and passes the exception, carrying the
    // file name, on to the caller.
    if (!OpenPrivateTable()) throw std::runtime_error(LeafTableFile);
    TableSource = private_.get();
    SourceName = Q(MenuCaption(MenuName) + title);
    TableSource->SetFilter(_Filtered);
    TableSource->SetFiltered(!_Filtered.empty());
    if (LeafTable != nullptr) TableSource->SetOnFilterRecord(LeafTable->OnFilterRecord());
    TableSource->First();
    if (TableSource->Eof()) {
      UsersMessage(9);
    } else {
      LoadForm();
      if (InitForm(this)) {
        InicializarGrid();
        LoadRegister(true);  // drawn from the first row
        RunModal();
        shown = true;
      }
    }
  } catch (...) {
    leave();
    throw;
  }
  leave();
  return shown;
}

std::string TInfoLeafForm::LayoutPath() const {
  const TKelvoSettings& s = Settings();
  const std::string folder = s.DATABASEPATH + s.SYSTEMPATH;
  const std::string own = folder + "SCUSER" + LayoutCode + s.ActiveUser + s.EXTSYSTEM;
  return FileExists(own) ? own : folder + "FMASTER" + LayoutCode + s.EXTSYSTEM;
}

void TInfoLeafForm::LoadForm() {
  // Stored in the member before loading, so a load that fails halfway still gets its BeforeDestroy
  // from DisposeModuleInfo.
  load_module_ = std::make_unique<TLoadModule>(modules_.SistemaFiles);
  TLoadModule& module = *load_module_;
  module.AfterCreate();
  module.OkCheckCosto = true;
  module.F_LoadSource = LeafDictionary;
  module.SourceComponent = this;
  module.SourceFileText = LayoutPath();
  bool loaded = false;
  try {
    // Without the layout there is no palette to read.
    if (FileExists(module.SourceFileText)) {
      module.LoadComponents();
      // Whatever its name suggests, NoLoad set is the case in which the menu is built and the
      // controls are taken; unset leads to message 34.
      if (module.NoLoad) {
        LoadDetalle();
        if (VisualizarForma) SetComponentTag(ToolMenu->addAction(QStringLiteral("Visualizar Forma")), kVisualizarForma);
        // Points into load_module_, so it is valid only as long as that object lives.
        AllowField = &module.SourceListComponent;
        loaded = true;
      }
    }
  } catch (const std::exception&) {
    // A failing layout is reported by message and not thrown, so ShowModule still goes on to
    // InitForm.
    loaded = false;
  }
  if (!loaded) UsersMessage(34);
}

bool TInfoLeafForm::TakeButton(int, QToolButton& button) { return button.isEnabled(); }

// Clearing first keeps a second load from doubling the items. The index given to TakeButton counts
// every palette button, including those refused, so a leaf can rely on layout positions. The tag
// copied to the menu item is what ItemsButtonClick later hands to ActiveSubMenu.
void TInfoLeafForm::LoadDetalle() {
  ToolMenu->clear();
  const std::vector<QToolButton*> buttons = PaletteButtons(load_module_ ? load_module_->SourceToolBar.data() : nullptr);
  for (size_t index = 0; index < buttons.size(); ++index) {
    QToolButton& button = *buttons[index];
    if (!TakeButton(static_cast<int>(index), button)) continue;
    const int tag = ComponentTag(&button);
    QAction* item = ToolMenu->addAction(Q(DetailCaption(tag, button.text().toStdString())));
    SetComponentTag(item, tag);
  }
}

void TInfoLeafForm::DisposeModuleInfo() {
  // The private table goes first, while the areas are still open, and the areas go last. The
  // loader needs BeforeDestroy before it is freed. With nothing left to release, a repeated call
  // only sets ActiveIndex and the pointers again.
  ClosePrivateTable();
  ActiveIndex = OldActiveIndex;
  if (load_module_) {
    load_module_->BeforeDestroy();
    load_module_.reset();
  }
  AllowField = nullptr;
  CloseAreas();
}

void TInfoLeafForm::ItemsButtonClick(QObject* sender) {
  if (TableSource == nullptr) return;
  NameIndex = TableSource->IndexName();
  const uint8_t active = ActiveIndex;
  const QModelIndex current = ListItems->currentIndex();
  // The first entry of each row here is the record's key. The size test covers a selected row
  // beyond the loaded keys, which then counts as no selection.
  const auto& keys = Rows().RecordArray[1];
  const std::string key = current.isValid() && static_cast<size_t>(current.row()) < keys.size()
                              ? keys[static_cast<size_t>(current.row())][0]
                              : std::string();
  // Restores from a destructor so that the early returns and an exception from the action are
  // covered alike. It swallows table errors because an exception leaving a destructor would end
  // the program.
  struct TRestore {
    TInfoLeafForm& form;
    uint8_t active;
    ~TRestore() {
      try {
        if (form.TableSource != nullptr && form.TableSource->IndexName() != form.NameIndex)
          form.TableSource->SetIndexName(form.NameIndex);
      } catch (const std::exception&) {
        // The index is put back as far as the table allows.
      }
      ActiveIndex = active;
    }
  } restore{*this, active};
  if (key.empty()) return;
  // FindKey searches the current index, so the switch to the primary one must come before it.
  TableSource->SetIndexName("");
  TableSource->Refresh();
  if (TableSource->FindKey({Variant(key)})) ActiveSubMenu(ComponentTag(sender));
}

// ---- The master screens' search ------------------------------------------------------

TLeafLookupResult TInfoLeafForm::Lookup(const TLeafLookupRequest& request) {
  TLeafLookupResult result;
  setWindowTitle(QStringLiteral("INFORMACION ") + request.Caption);
  SourceName = request.Caption;
  TableSource = request.TableSource;
  TablePersistent = request.TablePersistent;
  ReadLookup(request);
  // With the caller's controls, no area is opened and ActiveIndex is not saved, so the same test
  // at the end skips the disposal. The two tests must stay in step.
  if (request.AllowField != nullptr) {
    AllowField = request.AllowField;
  } else {
    // A chooser without the caller's controls shows the leaf's layout.
    OldActiveIndex = ActiveIndex;
    OpenAreas();
    LoadForm();
  }
  if (InitForm(this)) {
    if (request.ToolMenu) request.ToolMenu(*ToolMenu);
    InicializarGrid();
    LoadRegister(true);
    RunModal();
    result.RecFile = RecFile;
    result.RectText = RectText;
    result.NameIndex = NameIndex;
  }
  if (request.AllowField == nullptr) {
    // The caller's table stays open: it is not this window's.
    TableSource = nullptr;
    DisposeModuleInfo();
  }
  return result;
}
