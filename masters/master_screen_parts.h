// Small parts the master screens of warehouses, zones and bank accounts (and
// the money masters after them) share: the progress panel of a long list,
// browser columns, and showing a table in the record browser as a read-only
// list (the stand-in of the dedicated information windows).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "core/widgets/new_control.h"

class QFrame;
class QLabel;
class QProgressBar;
class QWidget;
namespace nuxtor {
class TNUXTORTable;
}

// A main-menu entry's caption without its accelerator and the trailing
// blank MenuCaption adds.
std::string PlainMenuCaption(const char* item);

// The range a code-prefixed browser sets on `index` (prefix, code): with no
// search text every row of the prefix; with a text S the rows from
// (prefix, upper-cased S) to (prefix, the character after S's first one),
// that end included.
void ApplyPrefixSearchRange(nuxtor::TNUXTORTable& table, const char* index, const std::string& prefix,
                            const std::string& search_text);

// Points the lookup columns of a product code (the column `product_field`:
// Sinventario by FI_CODIGO, 300 wide) and of a currency code (Smoneda by
// FM_CODE) at private tables opened by `open_table` and kept in `lookups`;
// without `open_table` they stay unbound.
using TOpenPrivateTable = std::function<std::unique_ptr<nuxtor::TNUXTORTable>(const std::string& name)>;
void BindProductCurrencyLookups(std::vector<TNewControl>& columns, const std::string& product_field,
                                const TOpenPrivateTable& open_table,
                                std::vector<std::unique_ptr<nuxtor::TNUXTORTable>>& lookups);

// A hidden panel with a caption and a progress bar, a child of `window`.
QFrame* MakeProgressPanel(QWidget* window, const QString& caption, QLabel*& label, QProgressBar*& bar);
// Centres the panel in the window, raises, shows and paints it.
void ShowProgressPanel(QWidget* window, QFrame* panel);

// One column: the field and its title (kind: a control kind of
// TNewControl; combo columns take `items`).
struct TBrowserColumn {
  TBrowserColumn(std::string field, std::string title, int kind = kControlText, std::vector<std::string> items = {})
      : Field(std::move(field)), Title(std::move(title)), Kind(kind), Items(std::move(items)) {}
  std::string Field;
  std::string Title;
  int Kind = kControlText;
  std::vector<std::string> Items;
};
std::vector<TNewControl> BrowserColumns(const std::vector<TBrowserColumn>& columns);

// The width of a new record's code: a plain edit's maximum length, 10 when
// it has none (0) or the control is of another kind.
int CodeLength(int control_kind, int max_length);
// The same for the code's control as the layout built it (the layout's
// maximum length, else the edit's own).
int CodeEditLength(const TNewControl& entry);

// Lists `table` (its filter and range as they are) in the record browser,
// titled `title`, modally. An empty table shows "Archivo sin información."
// (message 9) instead. Answers the code chosen, or empty.
std::string ShowRecordBrowser(QWidget* owner, nuxtor::TNUXTORTable& table, const std::vector<TNewControl>& columns,
                              const std::string& title);
