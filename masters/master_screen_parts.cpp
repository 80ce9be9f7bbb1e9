/*
 * Shared pieces for the master screens: a progress panel, a modal record browser, and helpers that
 * prepare columns, code lengths, captions, search ranges and currency lookups. BrowserColumns
 * produces the column list that ShowRecordBrowser takes. The panel is built hidden once and then
 * brought up by ShowProgressPanel.
 */
#include "masters/master_screen_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include "core/menu_tables.h"
#include "core/system_messages.h"
#include "core/text_codec.h"
#include "core/widgets/kelvo_edit.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/browser/info_form.h"

// Hands the label and bar back through the reference arguments. Both are children of the panel,
// and the panel of the window, so Qt deletes them with it; callers must not.
QFrame* MakeProgressPanel(QWidget* window, const QString& caption, QLabel*& label, QProgressBar*& bar) {
  auto* panel = new QFrame(window);
  panel->setObjectName(QStringLiteral("PanelProgress"));
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  panel->setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(panel);
  label = new QLabel(caption, panel);
  label->setObjectName(QStringLiteral("LabelUpdate"));
  bar = new QProgressBar(panel);
  bar->setObjectName(QStringLiteral("ProgressBar1"));
  layout->addWidget(label);
  layout->addWidget(bar);
  panel->resize(360, 48);
  panel->hide();
  return panel;
}

// Centres on each call, as the window may have been resized since. repaint() draws at once,
// without waiting for the event loop, so the panel shows even if the caller then stays busy.
void ShowProgressPanel(QWidget* window, QFrame* panel) {
  panel->move((window->width() - panel->width()) / 2, (window->height() - panel->height()) / 2);
  panel->raise();
  panel->show();
  panel->repaint();
}

std::vector<TNewControl> BrowserColumns(const std::vector<TBrowserColumn>& columns) {
  std::vector<TNewControl> list;
  for (const TBrowserColumn& column : columns) {
    TNewControl entry;
    entry._Tipo = column.Kind;
    entry.NameCampo = column.Field;
    entry.InfoName = column.Title;
    entry.LabelCapt = column.Title;
    entry.Items = column.Items;
    list.push_back(std::move(entry));
  }
  return list;
}

// Returns the form's RecFile once the dialog closes, or an empty string when the table has no row
// or InitForm fails. The table's cursor is moved.
std::string ShowRecordBrowser(QWidget* owner, nuxtor::TNUXTORTable& table, const std::vector<TNewControl>& columns,
                              const std::string& title) {
  table.First();
  if (table.Eof()) {
    UsersMessage(9);
    return {};
  }
  TKelvoInfoForm info(owner);
  info.setWindowTitle(QString::fromStdString(title));
  info.SourceName = QString::fromStdString(title);
  info.AllowField = &columns;
  info.TableSource = &table;
  if (!info.InitForm(&info)) return {};
  info.LoadRegister(true);
  info.exec();
  return info.RecFile;
}

int CodeLength(int control_kind, int max_length) {
  return control_kind == kControlText && max_length > 0 ? max_length : 10;
}

// The entry's own MaxLength wins, then the edit's limit. An edit limited to 6 gives 6 for a text
// control; one left at 32767 counts as 0 and falls back to 10.
int CodeEditLength(const TNewControl& entry) {
  int max_length = entry.MaxLength;
  if (auto* edit = qobject_cast<TKelvoEdit*>(entry._Source); edit != nullptr && max_length <= 0)
    max_length = edit->maxLength() < 32767 ? edit->maxLength() : 0;  // 32767: Qt's "no maximum"
  return CodeLength(entry._Tipo, max_length);
}

std::string PlainMenuCaption(const char* item) {
  std::string caption = MenuCaption(item);
  while (!caption.empty() && caption.back() == ' ') caption.pop_back();
  return caption;
}

void ApplyPrefixSearchRange(nuxtor::TNUXTORTable& table, const char* index, const std::string& prefix,
                            const std::string& search_text) {
  table.SetIndexName(index);
  if (search_text.empty()) {
    table.SetRange({nuxtor::Variant(prefix)}, {nuxtor::Variant(prefix)});
    return;
  }
  const uint16_t next = TBrowserSearch::Sucesor(search_text);
  nuxtor::TKeyValues end = {nuxtor::Variant(prefix)};
  // Only 1 to 255 fits the single Windows-1252 byte converted here; otherwise the end key holds
  // the prefix alone.
  if (next > 0 && next < 256) end.emplace_back(Win1252ToUtf8(std::string(1, static_cast<char>(next))));
  table.SetRange({nuxtor::Variant(prefix), nuxtor::Variant(search_text)}, end);
}

void BindProductCurrencyLookups(std::vector<TNewControl>& columns, const std::string& product_field,
                                const TOpenPrivateTable& open_table,
                                std::vector<std::unique_ptr<nuxtor::TNUXTORTable>>& lookups) {
  for (TNewControl& column : columns) {
    if (column._Tipo != kControlLookup) continue;
    const bool product = column.NameCampo == product_field;
    column.LookupTable = product ? "Sinventario" : "Smoneda";
    column.LookupKeyField = product ? "FI_CODIGO" : "FM_CODE";
    column.LookupDisplayField = product ? "FI_DESCRIPCION" : "FM_DESCRIPCION";
    if (product) column.Width = 300;
    if (open_table) {
      // `lookups` owns the tables and the columns keep raw pointers, so it must outlive their use.
      // Growing the vector moves the unique_ptrs, not the tables, so earlier pointers stay valid.
      lookups.push_back(open_table(column.LookupTable));
      column.LookupSource = lookups.back().get();
    }
  }
}
