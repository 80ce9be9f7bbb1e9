// The record browser's search: the index menu, the search box, ranges, the
// wildcard filter and the SQL search, wired to TBrowserSearch.
#include <algorithm>
#include <fstream>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/text_codec.h"
#include "core/widgets/interrupt_probe.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_query.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/engine_error.h"
#include "core/browser/info_form.h"
#include "core/qt_text.h"

namespace {

// With fewer records than this the wildcard's first pass runs without the progress panel: 50
// records do not raise it, 51 do.
constexpr int kProgressPanelMinimum = 51;
// Rows of an SQL result shown.
constexpr int kMaxSqlRows = 999;

}  // namespace

// ---- Index menu ----------------------------------------------------------------

void TKelvoInfoForm::SetSearchBandTitle(const QString& caption) {
  // Only the first '&' is taken out, so "&Nombre" is shown as "Nombre ".
  QString title = caption;
  const int at = title.indexOf('&');
  if (at >= 0) title.remove(at, 1);
  SearchBand->setText(title + " ");
}

// An entry outside the menu is ignored, and choosing the active index again only rewrites the band
// title without a new search. Otherwise ActiveIndex changes before SwithIndex, which is given the
// old value, and the header is rebuilt before the new search loads rows.
void TKelvoInfoForm::SelectIndexClick(int entry) {
  if (entry < 0 || entry >= static_cast<int>(search_.Menu.size())) return;
  const TIndexMenuEntry& chosen = search_.Menu[static_cast<size_t>(entry)];
  SetSearchBandTitle(Q(chosen.Caption));
  if (ActiveIndex == chosen.Tag) return;
  {
    // The text typed for the former index is dropped, so the search below starts with an empty
    // box. Blocking the signals keeps this clearing from setting off the box's own handlers.
    const QSignalBlocker block(TextSearch);
    TextSearch->clear();
    TextSearch->setEditText(QString());
  }
  const int old = ActiveIndex;
  ActiveIndex = static_cast<uint8_t>(chosen.Tag);
  search_.SwithIndex(old);
  BuildHeader();
  ActivarFields(nullptr, ActivarRegistros);
}

// Turns the index name in ActiveIndexInfo into a menu entry by way of its field: the entry whose
// caption equals the field's display label is selected. The index's whole field list is looked up
// as one field name; when no field is found the current index stays.
void TKelvoInfoForm::ActivarOtroIndice() {
  if (ActiveIndexInfo.empty()) return;
  nuxtor::TNUXTORTable& table = *TableSource;
  for (int k = 0; k < table.IndexDefs().Count(); ++k) {
    if (table.IndexDefs().Items(k)->Name() != ActiveIndexInfo) continue;
    const nuxtor::TField* field = table.FindField(table.IndexDefs().Items(k)->Fields());
    if (field == nullptr) return;
    for (size_t i = 0; i < search_.Menu.size(); ++i)
      if (search_.Menu[i].Caption == field->DisplayLabel()) SelectIndexClick(static_cast<int>(i));
    return;
  }
}

// ---- Running a search ----------------------------------------------------------

void TKelvoInfoForm::SearchText(const QString& text) {
  for (int i = 0; i < TextSearch->count(); ++i)
    if (TextSearch->itemText(i) == text) return;
  if (!text.isEmpty()) {
    // Inserting into an empty combo box selects the new item, and setting the index to -1 clears
    // the edit text. The text is therefore put back last, with the signals blocked throughout.
    const QSignalBlocker block(TextSearch);
    TextSearch->insertItem(0, text);
    TextSearch->setCurrentIndex(-1);
    TextSearch->setEditText(text);
  }
  InTextSearch = true;
  RunHandler([this] { BusquedaButton1Click(TextSearch); });
}

// A '*' anywhere in the text turns the wildcard filter on; any other text, even an empty one,
// removes the filter of an earlier search.
void TKelvoInfoForm::ApplyFilterMode(const std::string& text) {
  nuxtor::TNUXTORTable& table = *TableSource;
  if (text.find('*') != std::string::npos) {
    LockedHasMade = true;
    ListItems->setUpdatesEnabled(false);
    FirstFilter = true;
    InternalCampo = AnsiUpperCase(text);
    terms_ = TBrowserSearch::ConstructFinder(InternalCampo);
    {
      // ApplyDetailRange reads the box later in the same search and must not take the pattern for
      // a range bound. InternalCampo keeps the pattern in upper case, and ActivarFields puts it
      // back if the panel is still showing.
      const QSignalBlocker block(TextSearch);
      TextSearch->setEditText(QString());
    }
    probe_->Reset();
    filter_released_ = false;
    // The maximum is at least 1 because a QProgressBar with the range 0 to 0 turns into a busy
    // indicator.
    ProgressBar1->setRange(0, std::max(ActualRegistros, 1));
    ProgressBar1->setValue(0);
    table.SetOnFilterRecord([this](nuxtor::TDataSet& dataset, bool& accept) { FilterComodin(dataset, accept); });
    // Turned on last, since FilterComodin relies on the terms, the flags and the bar prepared
    // above.
    table.SetFiltered(true);
  } else {
    table.SetFiltered(false);
    table.SetOnFilterRecord(nullptr);
  }
}

// Runs every search of the window. A text with '*' goes to SQL when the table has a field list
// file, otherwise to the wildcard filter. Unless SQL took over, the index, the range and the rows
// follow on the table itself.
void TKelvoInfoForm::ActivarFields(QObject* component, bool append_rows) {
  ActiveSQLQuery = 0;
  AsignarLengthArray(rows_.MaxItem + 5);
  const std::string text = S(TextSearch->currentText());
  bool sql = false;
  // Without CanUseFilter a '*' has no special meaning here, and the text goes on to the range as
  // it is.
  if (CanUseFilter) {
    sql = BusquedaSQL();
    if (!sql) ApplyFilterMode(text);
  }
  if (auto* button = qobject_cast<QToolButton*>(component); button != nullptr && button->menu() != nullptr)
    button->showMenu();
  if (DetalleButton != nullptr) DetalleButton->setEnabled(false);
  if (sql) {
    ConstruirQuery();
    ActiveSQLQuery = 1;
    // The list holds the whole result and scrolls by itself in this mode, so the bar that moves
    // the table is hidden.
    ScrollV->hide();
    TextSearch->setFocus();
    return;
  }
  nuxtor::TNUXTORTable& table = *TableSource;
  ListItems->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table.IndexDefs().Update();
  // The index comes before the range because a range applies to the fields of the current index.
  // Rows are read only after both are set.
  table.SetIndexName(CompleteIndexName(GetNameIndexActivo()));
  ApplyDetailRange();
  ReviewScroll();
  rows_.Items.clear();
  if (append_rows) {
    LoadRegister(true);
  } else {
    InicializarGrid();
  }
  // Reached when enough rows were found before the bar came to its end, for instance after 120 of
  // 500 records. The pattern returns to the box selected, so that typing replaces it.
  if (FirstFilter && PanelProgress->isVisible()) {
    // The first row is drawn: the pass is over.
    PanelProgress->hide();
    FirstFilter = false;
    const QSignalBlocker block(TextSearch);
    TextSearch->setEditText(Q(InternalCampo));
    TextSearch->lineEdit()->selectAll();
  }
  DisabledLocked();
  TextSearch->setFocus();
}

void TKelvoInfoForm::ApplyDetailRange() {
  const std::string text = S(TextSearch->currentText());
  // A bound the field cannot hold is skipped, as the search promises; any
  // other fault is no range error and goes on.
  try {
    search_.ApplyDetailRange(text, ActivePrefijo);
  } catch (const nuxtor::EDatabaseError&) {
  } catch (const std::invalid_argument&) {
  } catch (const std::out_of_range&) {
  }
}

// ---- Wildcard filter -------------------------------------------------------------

void TKelvoInfoForm::ActivePanelProgreso(bool show) {
  ProgressBar1->setRange(0, std::max(ActualRegistros, 1));
  ProgressBar1->setValue(0);
  PanelProgress->raise();
  const int x = (width() - PanelProgress->width()) / 2;
  const int y = ScrollBoxTitle->y() + (ScrollBoxTitle->height() - PanelProgress->height()) / 2;
  PanelProgress->move(x, y);
  PanelProgress->setVisible(show);
  LabelUpdate->setText("Espere buscando...");
  // Paints at once, because the search that follows keeps the event loop from doing it.
  PanelProgress->repaint();
}

// Called by the table for each record it tests. With 200 records the first call shows the panel at
// 0, and the 201st brings the bar to 200, hides the panel and ends the first pass. QProgressBar
// ignores values above its maximum, so later calls leave the bar there.
void TKelvoInfoForm::FilterComodin(nuxtor::TDataSet& dataset, bool& accept) {
  if (PanelProgress->isVisible() || !FirstFilter || ActualRegistros < kProgressPanelMinimum) {
    ProgressBar1->setValue(ProgressBar1->value() + 1);
    if (ProgressBar1->value() >= ProgressBar1->maximum() && PanelProgress->isVisible()) {
      PanelProgress->hide();
      FirstFilter = false;
    }
  } else {
    ActivePanelProgreso(true);
  }
  accept = false;
  if (filter_released_ || terms_.Terms.empty()) {
    accept = true;
    return;
  }
  // A key or a click unlocks painting; during the first pass it also
  // releases the filter, so the records not yet tested show unfiltered.
  if ((LockedHasMade || FirstFilter) && probe_->Interrupted()) {
    DisabledLocked();
    // After the first pass an interruption goes no further than the unlocking, and this record is
    // still tested below.
    if (FirstFilter) {
      filter_released_ = true;
      accept = true;
      return;
    }
  }
  // A value that cannot be compared with the terms rejects its record instead of breaking off the
  // table's read. Other exceptions pass through.
  try {
    accept = TBrowserSearch::Accepts(dataset, terms_);
  } catch (const nuxtor::EDatabaseError&) {
    accept = false;
  } catch (const std::invalid_argument&) {
    accept = false;
  }
}

// ---- SQL search ----------------------------------------------------------------

bool TKelvoInfoForm::BusquedaSQL() {
  const std::string text = S(TextSearch->currentText());
  if (text.find('*') == std::string::npos) return false;
  std::string table = TableSource->TableName();
  if (const size_t dot = table.rfind('.'); dot != std::string::npos) table.resize(dot);
  const std::string stored = Settings().DATABASEPATH + Settings().DATAPATH + table + Settings().SQLEXTENSION;
  if (!FileExists(stored)) return false;
  std::ifstream file(ResolvePath(stored));
  SqlFields.clear();
  for (std::string line; std::getline(file, line);) {
    // getline splits at the line feed only, so the carriage return of a Windows text file would
    // otherwise stay in the field name.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    SqlFields.append(Q(Win1252ToUtf8(line)));
  }
  return !SqlFields.isEmpty();
}

// BusquedaSQL must have filled SqlFields first. The pattern is read from the box, which still
// holds it because the SQL path does not go through ApplyFilterMode.
std::string TKelvoInfoForm::ConstruirQueryText() const {
  std::vector<std::string> fields;
  for (const QString& line : SqlFields) fields.push_back(S(line));
  return TBrowserSearch::ConstruirSQL(TableSource->TableName(), fields, S(TextSearch->currentText()));
}

int TKelvoInfoForm::MaxLenQueryAllow() const { return std::min(qzQuery->RecordCount(), 1000); }

// Opens the query, copies its rows into the list and closes it again, so nothing shown depends on
// an open query afterwards. A failure is reported to the user here and does not reach the caller.
void TKelvoInfoForm::ConstruirQuery() {
  ActivePanelProgreso(true);
  // The engine reports progress as a percentage, so the record range set by ActivePanelProgreso is
  // replaced.
  ProgressBar1->setRange(0, 100);
  const std::string statement = ConstruirQueryText();
  const TBrowserQuerySession& session = BrowserQuerySession();
  nuxtor::TNUXTORTable& table = *TableSource;
  nuxtor::TNUXTORQuery& query = *qzQuery;
  try {
    if (session.Prepare) {
      session.Prepare(query, table);
    } else {
      query.SetSessionName(table.SessionName());
      query.SetDatabaseName(table.DatabaseName());
    }
    table.CancelRange();
    query.SetSQLText(statement);
    query.OnQueryProgress = [this](nuxtor::TDataSet&, int32_t percent, bool& abort) {
      if (probe_->Interrupted()) abort = true;
      ProgressBar1->setValue(percent);
    };
    probe_->Reset();
    query.Prepare();
    query.Open();
    rows_.Items.clear();
    // At the end right after opening means that nothing was found: the old rows are cleared and
    // the empty list is drawn.
    if (query.Eof()) {
      CleanGridDatos(true, false);
      rows_.Items.clear();
      Repaint();
    } else {
      UpdateStatusTotal(MaxLenQueryAllow());
      // The row arrays are sized before DisplayRowsSQL, which writes to RecordArray by row number
      // without growing it.
      AsignarLengthArray(MaxLenQueryAllow());
      DisplayRowsSQL();
      ListItems->setEnabled(true);
    }
  } catch (const std::exception&) {
    PanelProgress->hide();
    MessageDlg("No es posible ejecutar la búsqueda", mtWarning, mbOK);
  }
  // Runs after success and failure alike. The session is released last, once the query no longer
  // uses it.
  if (query.Active()) query.Close();
  if (query.Prepared()) query.UnPrepare();
  if (session.Release) session.Release();
  PanelProgress->hide();
}

void TKelvoInfoForm::DisplayRowsSQL() {
  nuxtor::TNUXTORQuery& query = *qzQuery;
  const int limit = MaxLenQueryAllow();
  ProgressBar1->setRange(0, std::max(limit, 1));
  ProgressBar1->setValue(0);
  ListItems->setUpdatesEnabled(false);
  rows_.Items.clear();
  probe_->Reset();
  // The key stored with each row comes from SourceFieldOrigen or, when none is given, from the
  // first column of the result. If the result lacks that field the keys stay empty.
  const nuxtor::TField* key =
      SourceFieldOrigen.empty() ? query.Fields()[0] : query.FindField(SourceFieldOrigen);
  int row = 0;
  for (query.First(); !query.Eof() && row < kMaxSqlRows; query.Next(), ++row) {
    rows_.RecordArray[1][static_cast<size_t>(row)][0] = key != nullptr ? key->AsString() : std::string();
    rows_.FormatRow(query, row);
    rows_.Items.emplace_back(kDataMarker);
    ProgressBar1->setValue(row + 1);
    // An interruption ends the loading but keeps the rows read so far, including this one.
    if (ProcesoInterrumpido()) {
      ++row;
      break;
    }
  }
  ListItems->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ListItems->setUpdatesEnabled(true);
  rows_.ListEnabled = true;
  Repaint();
}
