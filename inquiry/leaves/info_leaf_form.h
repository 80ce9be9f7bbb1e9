// TInfoLeafForm: the browser-leaf pattern the master tables' browsers share,
// a record browser configured per leaf: its table (read through a private
// copy), field dictionary, layout code, statistics key and titles, caption
// and data-module areas.
//
//   ShowModule(owner, show, title, "")  opens the areas still closed, then
//       with show: the private copy filtered by _Filtered, message 9 when it
//       is empty, else LoadForm, InitForm and the modal loop; without show:
//       LoadForm only (a help instance). Ends with DisposeModuleInfo.
//   LoadForm  the layout "SCUSER" + code + user + ".SYS", else "FMASTER" +
//       code + ".SYS" (message 34 when neither builds); the detail menu from
//       the enabled palette buttons, then "Visualizar Forma" (tag 1500).
//   ItemsButtonClick  the selected row's key found on the primary index,
//       ActiveSubMenu(tag) on it; the index put back from NameIndex on every
//       path; an empty or vanished key does nothing.
//   exec()  by class (ChooseFromLeaf): the caller's Qt properties in
//       (Title, _Filtered, NoDetail and ReadLeafProperties), ShowModule, and
//       RecFile, RectText, StringExit and NameIndex out as Qt properties.
//
// Invariants:
//  1. The data module's table behind the leaf keeps its record, index,
//     range and filter; ActiveIndex is put back when the window ends.
//  2. An area is closed only by the window that opened it.
//  3. Every window an action makes is freed on every path.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/shell/window_factory.h"
#include "core/browser/info_form.h"
#include "core/browser/leaf_lookup.h"

class QToolButton;
class TKelvoDataModules;
class TLoadModule;
namespace nuxtor {
class TNUXTORTable;
}

// A data-module area the leaf needs: open when its key table is closed,
// closed again only by the leaf that opened it.
struct TLeafArea {
  nuxtor::TNUXTORTable* Key = nullptr;
  std::function<void()> Open;
  std::function<void()> Close;
  bool WasOpen = true;
};

class TInfoLeafForm : public TKelvoInfoForm {
  Q_OBJECT

 public:
  TInfoLeafForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TInfoLeafForm() override;

  // ---- The leaf's configuration (its constructor sets it).
  nuxtor::TNUXTORTable* LeafTable = nullptr;  // the data module's table
  std::string LeafTableFile;                  // its file name, with extension
  std::string LeafTableFolder;                // its folder (stored form); empty: the data folder
  nuxtor::TNUXTORTable* LeafDictionary = nullptr;  // the field dictionary
  std::string LayoutCode;                     // "04", or PREFIJOINV + "01"
  std::string MenuName;                       // the menu entry giving the caption
  std::vector<std::string> StatTitles;        // TitModule's table
  bool VisualizarForma = true;                // "Visualizar Forma" closes the detail menu
  std::vector<TLeafArea> Areas;

  // ---- State read by tests.
  uint8_t OldActiveIndex = 0;
  TLoadModule* LoadModule() const { return load_module_.get(); }
  nuxtor::TNUXTORTable* PrivateTable() const { return private_.get(); }

  int exec() override;
  // Prepares (show false) or runs the browser; true when the window showed.
  virtual bool ShowModule(QWidget* owner, bool show, const std::string& title, const std::string& extra);
  void LoadForm();
  virtual void LoadDetalle();
  virtual void DisposeModuleInfo();
  void ItemsButtonClick(QObject* sender) override;
  std::string TitModule(int index) override;

  // The leaf's detail actions on the current record of TableSource.
  virtual void ActiveSubMenu(int tag) { (void)tag; }
  // The caption of the detail item of `tag` (the button's by default).
  virtual std::string DetailCaption(int tag, const std::string& caption) {
    (void)tag;
    return caption;
  }
  // Whether palette button `index` (layout order) becomes a detail item;
  // the base takes the enabled ones.
  virtual bool TakeButton(int index, QToolButton& button);
  // Reads the leaf's own caller properties before ShowModule (exec by class).
  virtual void ReadLeafProperties() {}
  // The master screens' search over the caller's table and controls
  // (without controls, the leaf's layout).
  TLeafLookupResult Lookup(const TLeafLookupRequest& request);
  // Reads the leaf's own fields of a lookup request.
  virtual void ReadLookup(const TLeafLookupRequest& request) { (void)request; }
  // The current record's field as text (empty without a table).
  std::string Field(const char* name) const;

 protected:
  // Opens the areas still closed, recording which.
  void OpenAreas();
  void CloseAreas();
  // The private copy of the leaf's table; false when it does not open.
  bool OpenPrivateTable();
  void ClosePrivateTable();
  // Runs the modal loop of the window itself (exec() from the leaf).
  void RunModal();
  // The path of the layout (the user's own, else the general one).
  std::string LayoutPath() const;

  TKelvoDataModules& modules_;
  std::unique_ptr<TLoadModule> load_module_;
  std::unique_ptr<nuxtor::TNUXTORTable> private_;
  bool in_module_ = false;
};

// Registers `Leaf` in the window factory under `class_name` and installs its
// master-screen lookup.
template <class Leaf>
void RegisterLeafClass(TKelvoDataModules& modules, const char* class_name) {
  TWindowClass leaf;
  leaf.Subsystem = 16;
  leaf.Create = [&modules](const TWindowRequest& request) -> QDialog* { return new Leaf(modules, request.Owner); };
  RegisterWindowClass(class_name, std::move(leaf));
  InstallLeafLookup(class_name, [&modules](QWidget* owner, const TLeafLookupRequest& request) {
    Leaf browser(modules, owner);
    return browser.Lookup(request);
  });
}
