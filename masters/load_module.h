// TLoadModule: builds the field controls of a master layout on any window
// given to it, so that an information window shows the fields of the
// selected record in the user's own arrangement. It reads the same files as
// the master screens through the same parser and builder, with the pane
// profile (TBuildProfile::Pane): controls bound to a field only, all on
// SourceComponent, hidden and disabled, without labels, shadows or events;
// a broken line is skipped without a word. Section 4 gives only the leaf's
// buttons (numbers above 8), on a hidden tool bar "PaletaAyuda".
//
// Calling order: AfterCreate; set F_LoadSource, SourceComponent and
// SourceFileText; LoadComponents; when NoLoad is still true, use
// SourceListComponent; BeforeDestroy when the client closes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "core/widgets/new_control.h"
#include "masters/screen_builder.h"

class QToolBar;
class QWidget;
class TSistemaFiles;
struct TUserKey;
namespace nuxtor {
class TNUXTORTable;
}

class TLoadModule : public TScreenHost {
 public:
  // Lookup tables are addressed through `files`, as the master windows
  // address theirs.
  explicit TLoadModule(TSistemaFiles& files);
  ~TLoadModule() override;
  TLoadModule(const TLoadModule&) = delete;
  TLoadModule& operator=(const TLoadModule&) = delete;

  void AfterCreate();
  // Builds the controls; NoLoad false when the file is missing or the
  // parts could not be made (nothing built then).
  void LoadComponents();
  // Releases the entries, the tool bar and the builder's value sides (the
  // controls stay with SourceComponent, which owns them).
  void BeforeDestroy();

  // The lookup table named `name` (without extension): one of
  // SourceTables when its name (with or without the extension) is the same
  // in capitals, else one opened here on the data folder and kept until
  // BeforeDestroy.
  nuxtor::TNUXTORTable* NewTable(const std::string& name, const std::string& index, bool& empty) override;

  // --- Set by the client ---
  nuxtor::TNUXTORTable* F_LoadSource = nullptr;  // the entity's field dictionary (open)
  QWidget* SourceComponent = nullptr;            // parent of everything built
  std::string SourceFileText;                    // the layout's path (stored form)
  std::vector<nuxtor::TNUXTORTable*> SourceTables;  // tables of the client's window NewTable may reuse
  bool OkCheckCosto = false;                     // kept for the clients; not read here

  // --- Results ---
  bool NoLoad = false;
  bool ActiveProp = false;
  QPointer<QToolBar> SourceToolBar;              // "PaletaAyuda", never shown
  std::vector<TNewControl> SourceListComponent;  // one entry per control, in file order
  nuxtor::TNUXTORTable* F_NewFile = nullptr;     // the lookup table opened last

 private:
  // TScreenHost
  std::optional<TDictionaryEntry> DictionaryEntry(const std::string& field) override;
  bool LoadItemsParticulares(QWidget* control, const std::string& field) override;
  std::string ReviewMatrices(const std::string& item, const std::string& owner) override;
  std::string AssignMonedaLocal() override;
  void ControlCreated(TNewControl& entry) override;

  void ProcessUsersKey(const std::vector<TUserKey>& keys);
  void ReleaseParts();

  TSistemaFiles& files_;
  std::unique_ptr<TScreenBuilder> builder_;
  std::vector<std::unique_ptr<nuxtor::TNUXTORTable>> tables_;
};
