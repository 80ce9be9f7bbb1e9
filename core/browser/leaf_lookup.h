// The master screens' search through a browser leaf. The screens hand the
// leaf pointers (their control list, their tables, their index), which a
// window request's properties cannot carry, so each leaf library installs
// a lookup for its class here; a class with none installed is browsed with
// the plain record browser, as before the leaves.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QVariantMap>

#include "core/widgets/new_control.h"

class QMenu;
class QWidget;
namespace nuxtor {
class TNUXTORTable;
}

struct TLeafLookupRequest {
  std::string ClassName;                               // the leaf; empty: the plain browser
  QString Caption;                                     // the caller's caption, in capitals
  const std::vector<TNewControl>* AllowField = nullptr;  // the caller's controls
  nuxtor::TNUXTORTable* TableSource = nullptr;         // the caller's table, browsed as it is
  nuxtor::TNUXTORTable* TablePersistent = nullptr;     // the data module's table behind it
  std::string IndexSource;                             // the caller's current index name
  std::string KeyField;                                // the plain browser's key field; empty: the first
  bool HideCostosInfo = false;
  QVariantMap Properties;                              // the leaf's own fields
  // Fills the leaf's detail menu with the caller's own items (LoadTools).
  std::function<void(QMenu& tool_menu)> ToolMenu;
};

struct TLeafLookupResult {
  std::string RecFile;  // the chosen key; empty: none chosen
  std::string RectText;
  std::string NameIndex;
};

using TLeafLookup = std::function<TLeafLookupResult(QWidget* owner, const TLeafLookupRequest& request)>;

// Installs (or, with an empty lookup, removes) the lookup of `class_name`.
void InstallLeafLookup(std::string_view class_name, TLeafLookup lookup);
bool LeafLookupInstalled(std::string_view class_name);
void ResetLeafLookups();

// The installed leaf of request.ClassName, else the plain record browser
// over the caller's table and controls.
TLeafLookupResult LookupInLeaf(QWidget* owner, const TLeafLookupRequest& request);
