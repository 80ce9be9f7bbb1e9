/*
 * Lets the user pick a record in the screen's browser, then moves the screen to it. The browser's
 * index is applied first, the record is then found by its code, and only a found record is loaded.
 */
#include "masters/money_master_search.h"

#include <QToolButton>

#include "engine/dataset/nuxtor_table.h"
#include "core/browser/info_form.h"
#include "core/browser/leaf_lookup.h"
#include "masters/main_form_files.h"

bool MoneyMasterSearch(TKelvoMainFormFiles& screen) {
  screen.InsideInfo = true;
  // The destructor clears InsideInfo on every way out, exceptions included.
  struct TInside {
    TKelvoMainFormFiles& screen;
    ~TInside() { screen.InsideInfo = false; }
  } inside{screen};
  TLeafLookupRequest request;
  request.ClassName = screen.LeafClassName();
  request.Caption = screen.windowTitle().toUpper();
  request.AllowField = &screen.ListComponent;
  request.TableSource = screen.F_Source.get();
  request.TablePersistent = screen.F_SourcePersistent;
  request.IndexSource = screen.F_Source->IndexName();
  request.ToolMenu = [&screen](QMenu&) { screen.LoadTools(); };
  const TLeafLookupResult chosen = LookupInLeaf(&screen, request);
  // Applied even when no record was chosen, so the order picked in the browser stays.
  if (!chosen.NameIndex.empty() && chosen.NameIndex != screen.F_Source->IndexName())
    screen.F_Source->SetIndexName(chosen.NameIndex);
  const std::string code = chosen.RecFile;
  const std::string text = chosen.RectText;
  if (code.empty() || !screen.FindChosenRecord(code)) return false;
  QToolButton* save = screen.ToolButton(8);
  // A screen without button 8 counts as one whose save button is hidden.
  screen.TakeChosenRecord(code, text, save == nullptr || !save->isVisible());
  return true;
}
