/*
 * Turns the records of an open table into the column layout, cell texts and list markers that a
 * browser window draws. SetUp has to run first: it asks the hooks which fields may show, lays out
 * the columns and sizes the row buffer. LoadRegister or ShowFrom then positions the table, and
 * ReadRecord fills the buffer through FormatRow, CellText and, for text and integer fields,
 * ReviewField and LookupText. FieldTag links the two phases, since Ok_UserAllow stores there which
 * configured control ReviewField later uses, and MarkRec carries the reading position from one
 * ReadRecord to the next.
 */
#include "core/browser/browser_rows.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/kelvo_library.h"
#include "core/money.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/engine_error.h"

using nuxtor::TDataSet;
using nuxtor::TField;
using nuxtor::TFieldType;

namespace {

// A counter field (a warehouse's or a card's code) reads as an integer.
bool IsIntegerType(TFieldType type) {
  return type == nuxtor::ftSmallint || type == nuxtor::ftInteger || type == nuxtor::ftWord ||
         type == nuxtor::ftAutoInc;
}

bool IsDecimalType(TFieldType type) {
  return type == nuxtor::ftFloat || type == nuxtor::ftCurrency || type == nuxtor::ftBCD;
}

// OkVisibleBase passes `configured` as true when there is any configuration at all, not when it
// names this field; a counter it does not name is hidden afterwards by Ok_UserAllow. Types outside
// the list are never shown.
bool ShowableType(TFieldType type, bool configured) {
  switch (type) {
    // A counter is shown where the field configuration names it: it is the
    // code of its master (warehouses, cards, currencies), not a row number.
    case nuxtor::ftAutoInc:
      return configured;
    case nuxtor::ftString:
    case nuxtor::ftSmallint:
    case nuxtor::ftInteger:
    case nuxtor::ftWord:
    case nuxtor::ftBoolean:
    case nuxtor::ftFloat:
    case nuxtor::ftCurrency:
    case nuxtor::ftBCD:
    case nuxtor::ftDate:
    case nuxtor::ftTime:
    case nuxtor::ftDateTime:
    case nuxtor::ftMemo:
      return true;
    default:
      return false;
  }
}

std::string Trimmed(std::string_view text) { return TrimI(text, false, '\0'); }

// The sizes are compared first because std::equal would otherwise read past a shorter `b`. The
// casts matter too: std::toupper is undefined for a negative char, which an accented letter can
// be.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// The whole trimmed text has to be a number: "12x" stops after two of its three characters and
// gives the fallback. Empty and out-of-range texts make std::stoi throw and give it as well.
int ToInt(const std::string& text, int fallback) {
  try {
    size_t used = 0;
    const int value = std::stoi(Trimmed(text), &used);
    return used == Trimmed(text).size() ? value : fallback;
  } catch (const std::exception&) {
    return fallback;
  }
}

}  // namespace

// ---- Hooks' base bodies ------------------------------------------------------

std::string TBrowserHooks::GetStringConfigurada(nuxtor::TDataSet&, uint8_t) { return {}; }

bool TBrowserHooks::OkVisible(TBrowserRows& rows, int field_number, const std::string& primary_field_name) {
  return rows.OkVisibleBase(field_number, primary_field_name);
}

std::string TBrowserHooks::GetSpecialFormat(const std::string& text, nuxtor::TField&) { return text; }

std::string TBrowserHooks::ExtraField(nuxtor::TField&) { return {}; }

Currency TBrowserHooks::GetConversionMoneda(nuxtor::TField& field) { return field.AsCurrency(); }

void TBrowserHooks::ApplyPrefijosAbstractos() {
  throw DebugMessages("TKelvoInfoForm : ApplyPrefijosAbstractos");
}

// ---- Set-up ------------------------------------------------------------------

TBrowserRows::TBrowserRows(TBrowserHooks& hooks) : Hooks(hooks) {}

// The comparison is exact, letter case included, and the first of several entries for a field
// wins. The pointer leads into AllowField, so it lasts only while that vector is unchanged.
const TNewControl* TBrowserRows::FirstEntry(std::string_view field_name) const {
  if (AllowField == nullptr) return nullptr;
  for (const TNewControl& entry : *AllowField)
    if (entry.NameCampo == field_name) return &entry;
  return nullptr;
}

// The answer is text in every mode. Without an entry, mode 1 gives "0", mode 3 gives "40" and the
// others nothing; SetUp relies on that "0", which makes SizeOfField fall back to the field's own
// size.
std::string TBrowserRows::FindTitleInfo(std::string_view field_name, int mode) const {
  std::string answer = mode == 1 ? "0" : mode == 3 ? "40" : "";
  const TNewControl* entry = FirstEntry(field_name);
  if (entry == nullptr) return answer;
  const int kind = entry->_Tipo;
  // For a text control the width is characters times font size, so 30 characters at size 8 give
  // 240. The -1 marks a kind that has no width, as distinct from a measured 0.
  auto width = [&]() -> int {
    switch (kind) {
      case kControlText:
        return Measure.FontSize * entry->MaxLength;
      case kControlItems:
      case kControlRadio:
      case kControlLookup:
        return entry->Width;
      case kControlMemo:
        return Measure.FontSize * 40;
      case kControlCheck:
        return Measure.TextWidth ? Measure.TextWidth(entry->Caption) : 0;
      default:
        return -1;
    }
  };
  switch (mode) {
    case 0:
      return entry->LabelCapt.empty() ? entry->InfoName : SinPuntos(entry->LabelCapt);
    case 1: {
      const int w = width();
      return w < 0 ? answer : std::to_string(w);
    }
    case 2: {
      const int w = width();
      if (w < 0) return {};
      // The width is padded to five digits in front of the title, so a reader can split them by
      // position: width 120 gives "00120" and then the title.
      return Format("%5.5d", {w}) + SinPuntos(entry->LabelCapt);
    }
    case 3:
      if (kind == kControlText || kind == kControlLookup || kind == kControlItems)
        return std::to_string(entry->MaxLength);
      return "40";
    case 4:
      return kind == kControlNumber && entry->Tag == kDecimalsFlagTag ? entry->Name : std::string();
    default:
      return answer;
  }
}

// The configured size counts only for types such as text, boolean and memo. Integers are as wide
// as their title, and decimals fit at least a fixed sample amount, each with 20 pixels added.
int TBrowserRows::SizeOfField(const TField& field, int size) const {
  auto measure = [&](std::string_view text) { return Measure.TextWidth ? Measure.TextWidth(text) : 0; };
  const int title = measure(field.DisplayLabel()) + 20;
  // Without a configured width the field's length is used: 30 characters at font size 8 give 240
  // pixels.
  if (size <= 0) size = field.Size() * Measure.FontSize;
  const TFieldType type = field.DataType();
  if (IsIntegerType(type)) return title;
  if (IsDecimalType(type)) return std::max(title, measure("999,999,999,999,999.99") + 20);
  if (type == nuxtor::ftDate || type == nuxtor::ftTime)
    return measure("99/99/9999") + 20 >= title ? measure("99/99/1999") + 20 : title;
  if (type == nuxtor::ftDateTime)
    return measure("99/99/9999 00:00:00 A.M.") + 20 >= title ? measure("99/99/1999 ") + 20 : title;
  return size;
}

// Only a persistent field that exists and is marked invisible hides the column; a missing table or
// field does not object.
bool TBrowserRows::VisiblePersistent(const TField& field) const {
  if (TablePersistent == nullptr) return true;
  const TField* persistent = TablePersistent->FindField(field.FieldName());
  return persistent == nullptr || persistent->Visible();
}

// Besides answering, this sets the field's title and its FieldTag, so it has to run before the
// column is measured. Without a configuration every field passes and keeps its own title.
bool TBrowserRows::Ok_UserAllow(TField& field, const std::string& primary_field_name) {
  if (AllowField == nullptr) return true;
  for (size_t i = 0; i < AllowField->size(); ++i) {
    const TNewControl& entry = (*AllowField)[i];
    if (entry.NameCampo != field.FieldName()) continue;
    // An entry whose InfoName starts with '&' counts only for the first field of the primary
    // index. For another field the search goes on, and a later entry with the same name can still
    // admit it.
    if (!entry.InfoName.empty() && entry.InfoName[0] == '&' && field.FieldName() != primary_field_name) continue;
    field.SetDisplayLabel(entry.InfoName);
    const bool listed = entry._Tipo == kControlItems || entry._Tipo == kControlRadio || entry._Tipo == kControlLookup;
    // The stored value is a position in AllowField, so that vector must keep its order for as long
    // as rows are formatted.
    FieldTag[static_cast<size_t>(field.Index())] = listed ? static_cast<int>(i) : -1;
    return true;
  }
  field.SetVisible(false);
  return false;
}

bool TBrowserRows::OkVisibleBase(int field_number, const std::string& primary_field_name) {
  TField& field = *TableSource->Fields()[field_number];
  const bool may = VisiblePersistent(field) && ShowableType(field.DataType(), AllowField != nullptr);
  // Visibility is set before Ok_UserAllow runs because that method only ever turns it off.
  field.SetVisible(may);
  return may && Ok_UserAllow(field, primary_field_name);
}

// Earlier rows and keys are discarded, and the row width comes from NCampos, which therefore has
// to be final before the call.
void TBrowserRows::AsignarLengthArray(int rows) {
  MaxRecordBuffer = rows;
  for (auto& page : RecordArray)
    page.assign(static_cast<size_t>(rows), std::vector<std::string>(static_cast<size_t>(NCampos) + 1));
}

bool TBrowserRows::SetUp(int window_client_width, int& window_width) {
  nuxtor::TNUXTORTable& table = *TableSource;
  std::string primary;
  table.IndexDefs().Update();
  for (int32_t k = 0; k < table.IndexDefs().Count(); ++k) {
    const auto* definition = table.IndexDefs().Items(k);
    if (!definition->Options().Contains(nuxtor::ixPrimary)) continue;
    const auto names = nuxtor::SplitNameList(definition->Fields());
    // Only the leading field of a compound primary index is kept; it is the one whose '&' entry is
    // accepted.
    if (!names.empty()) primary = names.front();
    break;
  }
  NCampos = 0;
  decimals_flag_.clear();
  Sections.clear();
  Items.clear();
  RealWidth = 0;
  // Ok_UserAllow writes into this array by field index, so it gets its full size before the first
  // OkVisible call.
  FieldTag.assign(static_cast<size_t>(table.FieldCount()), 0);
  std::vector<int> shown;
  int max_width = 0;
  // This first pass settles the titles and finds the widest field column. Each section needs that
  // maximum as its MaxWidth, so the sections can be built only in a second pass.
  for (int f = 0; f < table.FieldCount(); ++f) {
    if (!Hooks.OkVisible(*this, f, primary)) continue;
    shown.push_back(f);
    ++NCampos;
    const TField& field = *table.Fields()[f];
    max_width = std::max(max_width, SizeOfField(field, ToInt(FindTitleInfo(field.FieldName(), 1), 0)));
  }
  if (shown.empty()) return false;
  const std::vector<TExtraColumn> extras =
      Hooks.GetExtraFieldInventario() > 0 ? Hooks.ExtraColumns() : std::vector<TExtraColumn>();
  // The computed columns have to be counted before the row buffer and TabCampo are sized from
  // NCampos.
  NCampos += static_cast<int>(extras.size());
  // A buffer size chosen earlier is kept; otherwise five rows beyond the visible ones are added,
  // 21 for the default MaxItem of 16.
  AsignarLengthArray(MaxRecordBuffer > 0 ? MaxRecordBuffer : MaxItem + 5);
  for (auto& row : TabCampo) row.assign(static_cast<size_t>(NCampos) + 1, 0);
  for (auto& row : IndexKey) row.assign(static_cast<size_t>(std::max<int32_t>(table.IndexDefs().Count(), 1)), 0);
  // Only the first column's left edge is set apart; the other edges are the running sum of widths
  // from 0. Widths of 100 and 80 give the edges 5, 100 and 180.
  TabCampo[0][0] = 5;
  int total = 0;
  // The computed columns go just before the table's third field.
  size_t extras_at = shown.size();
  // With fields 0, 1, 4 and 6 shown, the computed columns go before field 4. When no shown field
  // has number 2 or higher, extras_at stays at the end and they are added after the loop.
  for (size_t c = 0; c < shown.size(); ++c)
    if (shown[c] >= 2) {
      extras_at = c;
      break;
    }
  size_t column = 0;
  auto add_extras = [&] {
    for (const TExtraColumn& extra : extras) {
      // The minus sign is what tells a computed column from a field, so Position has to be above
      // 0; a 0 would be read as field 0.
      TabCampo[1][column] = -extra.Position;
      TColumnSection section;
      section.Title = extra.Title;
      section.Width = extra.Width;
      section.MaxWidth = max_width;
      section.MinWidth = ActiveMinWidth;
      RealWidth += section.Width;
      // The right edge of this column is stored as the left edge of the next one, which is why the
      // index moves on before the write.
      TabCampo[0][++column] = static_cast<int>(std::lround(RealWidth));
      Sections.push_back(section);
      total += 50;
    }
  };
  for (size_t c = 0; c < shown.size(); ++c) {
    if (c == extras_at) add_extras();
    const TField& field = *table.Fields()[shown[c]];
    TabCampo[1][column] = shown[c];
    TColumnSection section;
    section.Title = field.DisplayLabel();
    section.MaxWidth = max_width;
    section.MinWidth = ActiveMinWidth;
    // A section is never narrower than its minimum, as the header draws it:
    // a narrower column (a check box without a caption measured 0) left
    // every later cell under the title of the column before.
    section.Width = std::max(SizeOfField(field, ToInt(FindTitleInfo(field.FieldName(), 1), 0)), section.MinWidth);
    RealWidth += section.Width;
    TabCampo[0][++column] = static_cast<int>(std::lround(RealWidth));
    Sections.push_back(section);
    total += 50;
  }
  if (extras_at == shown.size()) add_extras();
  if (window_client_width > RealWidth) window_width = static_cast<int>(std::lround(RealWidth));
  // Minimum widths grow by one pixel in turn, so spare room is shared evenly until the window is
  // filled or each section has reached its width. Widths of 60 and 200 with minimums of 50 in a
  // window of 130 end at 60 and 70. `grew` ends the loop when no section can grow further.
  for (bool grew = true; grew && total < window_width;) {
    grew = false;
    for (TColumnSection& section : Sections) {
      if (total >= window_width) break;
      if (section.MinWidth >= section.Width) continue;
      ++section.MinWidth;
      ++total;
      grew = true;
    }
  }
  return true;
}

// ---- Rows ----------------------------------------------------------------------

int TBrowserRows::RecordCount() const { return TableSource->RecordCount(); }

// Without `clear` the placeholders are added after the markers already there.
void TBrowserRows::CleanGridDatos(bool clear, bool enabled) {
  if (clear) Items.clear();
  Items.insert(Items.end(), static_cast<size_t>(MaxItem), std::string(kPlaceholderMarker));
  ListEnabled = enabled;
}

void TBrowserRows::LoadRegister(bool append_rows) {
  ScrollP = 0;
  // A bookmark left from an earlier read would make ReadRecord jump back to it and undo First().
  MarkRec.clear();
  TableSource->First();
  ReadRecord(append_rows, 0);
}

void TBrowserRows::ShowFrom(int first) {
  // Positions below 0 become the first record, which MoveLastRegistro relies on: 100 records with
  // 16 visible start at position 84, while 10 records would give -6 and start at 0.
  TableSource->SetRecNo(std::max(first, 0) + 1);
  MarkRec.clear();
  ScrollP = 0;
  ReadRecord(false, 0);
}

void TBrowserRows::MoveLastRegistro() { ShowFrom(RecordCount() - MaxItem); }

// A configured key field that the table lacks gives an empty key, not an error.
std::string TBrowserRows::KeyOf(TDataSet& dataset) const {
  const TField* key = SourceFieldOrigen.empty() ? dataset.Fields()[0] : dataset.FindField(SourceFieldOrigen);
  return key == nullptr ? std::string() : key->AsString();
}

// `start` is the buffer row to fill first, not a record position; the record comes from MarkRec or
// the table's current position. Rows from MaxItem up to MaxRecordBuffer are read ahead into the
// buffer and get no marker.
void TBrowserRows::ReadRecord(bool append_rows, int start) {
  nuxtor::TNUXTORTable& table = *TableSource;
  const int count = RecordCount();
  if (count == 0) {
    if (OnUnlock) OnUnlock();
    CleanGridDatos(false, false);
    return;
  }
  ListEnabled = true;
  if (!MarkRec.empty()) table.GotoBookmark(MarkRec);
  for (int i = start; i < count && i < MaxRecordBuffer && !table.Eof(); ++i) {
    RecordArray[1][static_cast<size_t>(i)][0] = KeyOf(table);
    // The hook runs before the row is formatted, so what a leaf works out here is ready when its
    // cell hooks are called.
    Hooks.SpecialRecord(i);
    if (i < MaxItem && append_rows) {
      if (OnUnlock) OnUnlock();
      Items.emplace_back();
    }
    if (i < MaxItem) {
      if (static_cast<int>(Items.size()) <= i) Items.resize(static_cast<size_t>(i) + 1);
      Items[static_cast<size_t>(i)] = kDataMarker;
    }
    FormatRow(table, i);
    table.Next();
  }
  // Next() has already moved past the last row, so the bookmark names the first record not yet
  // read and a following call continues there.
  MarkRec = table.Bookmark();
}

void TBrowserRows::FormatRow(TDataSet& dataset, int row) {
  auto& cells = RecordArray[0][static_cast<size_t>(row)];
  for (int c = 0; c < NCampos; ++c) {
    const int n = TabCampo[1][static_cast<size_t>(c)];
    cells[static_cast<size_t>(c)] =
        n < 0 ? Hooks.GetStringConfigurada(dataset, static_cast<uint8_t>(n & 255)) : CellText(dataset, n);
  }
}

// The answer can differ from row to row: where a column has a flag field, its value on the current
// record chooses between DecimalAllowCtd decimals and none.
int TBrowserRows::DecimalsFor(TDataSet& dataset, const TField& field) {
  if (field.DataType() == nuxtor::ftBCD) return Settings().DecimalAllowMto;
  // The flag field of a column is looked up once per browser.
  const size_t number = static_cast<size_t>(field.Index());
  if (decimals_flag_.size() <= number) decimals_flag_.resize(number + 1, kFlagUnknown);
  if (decimals_flag_[number] == kFlagUnknown) {
    const std::string flag = FindTitleInfo(field.FieldName(), 4);
    const TField* flag_field = flag.empty() ? nullptr : dataset.FindField(flag);
    // Having no flag field is remembered too, so the search is not repeated for each cell. The
    // index is later used on whatever dataset is passed, which therefore needs the same field
    // order.
    decimals_flag_[number] = flag_field == nullptr ? kFlagNone : flag_field->Index();
  }
  if (decimals_flag_[number] == kFlagNone) return Settings().DecimalAllowMto;
  return dataset.Fields()[decimals_flag_[number]]->AsBoolean() ? Settings().DecimalAllowCtd : 0;
}

// The width of 100 pads the number with blanks on the left. The reference points into
// number_formats_ and can become invalid when a later call enlarges that vector, so it is for
// immediate use.
const std::string& TBrowserRows::NumberFormat(int decimals) {
  const size_t index = static_cast<size_t>(std::clamp(decimals, 0, 18));
  if (number_formats_.size() <= index) number_formats_.resize(index + 1);
  if (number_formats_[index].empty()) number_formats_[index] = "%100." + std::to_string(index) + "N";
  return number_formats_[index];
}

// Only text and integer fields go through ReviewField, as those can hold an item number or a
// lookup code. A date with time shows its date alone, and is empty when the value is not above
// zero.
std::string TBrowserRows::CellText(TDataSet& dataset, int field_number) {
  TField& field = *dataset.Fields()[field_number];
  switch (field.DataType()) {
    case nuxtor::ftString:
      return ReviewField(dataset, field_number, field.AsString());
    case nuxtor::ftSmallint:
    case nuxtor::ftInteger:
    case nuxtor::ftWord:
    case nuxtor::ftAutoInc:
      return ReviewField(dataset, field_number, Format("%100.100D", {field.AsInteger()}));
    case nuxtor::ftBoolean:
      return Settings().SiNo[field.AsBoolean() ? 1 : 0];
    case nuxtor::ftFloat:
      return Format(NumberFormat(DecimalsFor(dataset, field)), {field.AsFloat()});
    case nuxtor::ftCurrency:
      return Format(NumberFormat(DecimalsFor(dataset, field)), {Hooks.GetConversionMoneda(field)});
    case nuxtor::ftBCD:
      return Format(NumberFormat(Settings().DecimalAllowMto), {field.AsCurrency()});
    case nuxtor::ftTime:
      return FormatDateTime("hh:mm:ss Am/Pm", field.AsDateTime());
    case nuxtor::ftDateTime: {
      const TDateTime value = field.AsDateTime();
      return value > 0 ? FormatDateTime("ddddd", value) : std::string();
    }
    case nuxtor::ftMemo:
      return ProcessMemo(field.AsString());
    default:
      return field.AsString();
  }
}

std::string TBrowserRows::DetailText(TDataSet& dataset, int field_number) {
  TField& field = *dataset.Fields()[field_number];
  std::string text;
  switch (field.DataType()) {
    case nuxtor::ftFloat:
      text = Format(NumberFormat(Settings().DecimalAllowMto), {field.AsFloat()});
      break;
    case nuxtor::ftCurrency:
      text = Format(NumberFormat(Settings().DecimalAllowMto), {Hooks.GetConversionMoneda(field)});
      break;
    case nuxtor::ftBCD:
      text = Format(NumberFormat(Settings().DecimalAllowMto), {field.AsCurrency()});
      break;
    default:
      text = CellText(dataset, field_number);
      break;
  }
  // Number formats pad to 100 characters, so the blanks are cut here; a text of nothing but blanks
  // becomes empty.
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A line break of carriage return and line feed becomes a single '-', so two lines "uno" and "dos"
// read "uno-dos". A line feed on its own is dropped and leaves no mark.
std::string TBrowserRows::ProcessMemo(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch == '\n') continue;
    out += ch == '\r' ? '-' : ch;
  }
  return out;
}

// A '9' in the mask stands for a character of the code; anything else is inserted at its place.
// Mask "99.99.99" turns "123456" first into "12.3456" and then "12.34.56", because inserted
// characters count for later positions. A short code such as "12" gets no trailing separator.
std::string TBrowserRows::ProcessMascara(const TField& field, std::string text) const {
  if (ActiveMascara.empty() || field.FieldName() != "CODIGO") return text;
  for (size_t p = 1; p <= ActiveMascara.size(); ++p) {
    if (ActiveMascara[p - 1] == '9' || p > text.size()) continue;
    text.insert(p - 1, 1, ActiveMascara[p - 1]);
  }
  return text;
}

std::string TBrowserRows::ReviewField(TDataSet& dataset, int field_number, const std::string& text) {
  TField& field = *dataset.Fields()[field_number];
  if (AllowField == nullptr) return ProcessMascara(field, text);
  const int tag = field_number < static_cast<int>(FieldTag.size()) ? FieldTag[static_cast<size_t>(field_number)] : -1;
  // A field without an item list or lookup goes to the leaf's hook, and the mask is not applied on
  // this path.
  if (tag < 0 || tag >= static_cast<int>(AllowField->size())) return Hooks.GetSpecialFormat(text, field);
  const TNewControl& entry = (*AllowField)[static_cast<size_t>(tag)];
  // An item or lookup that cannot be produced leaves the masked text; a
  // fault of another kind is no formatting error and goes on.
  try {
    if (entry._Tipo == kControlItems || entry._Tipo == kControlRadio) {
      // Item numbers count from 0, so "1" shows the second item. A text that is no number becomes
      // -1 and, like a number beyond the list, is shown as it is stored, with the mask.
      const int index = ToInt(text, -1);
      if (index < 0 || index >= static_cast<int>(entry.Items.size())) return ProcessMascara(field, text);
      return entry.Items[static_cast<size_t>(index)];
    }
    if (entry._Tipo == kControlLookup) return LookupText(entry, field, Trimmed(text));
  } catch (const nuxtor::EDatabaseError&) {
    return ProcessMascara(field, text);
  }
  return ProcessMascara(field, text);
}

std::string TBrowserRows::IncludeCodigo(std::string_view table, const std::string& code) {
  for (std::string_view name : {"Scategoria", "Sinventario", "Sclientes", "Szonas", "Svendedores", "Sproveedor"})
    if (EqualsNoCase(table, name)) return code + "-";
  return {};
}

std::string TBrowserRows::LookupText(const TNewControl& control, TField& field, const std::string& code) {
  // The key is built in a buffer kept between cells: a hit, the usual case
  // while scrolling, allocates nothing but its answer.
  lookup_key_.assign(control.LookupTable);
  // The separator keeps apart parts that would otherwise join into the same key, such as "ab" with
  // "c" and "a" with "bc".
  lookup_key_ += '\x1f';
  lookup_key_ += control.LookupDisplayField;
  lookup_key_ += '\x1f';
  lookup_key_ += code;
  auto cached = lookup_cache_.find(lookup_key_);
  if (cached != lookup_cache_.end() && !cached->second.empty()) return cached->second;
  // A copy is taken because lookup_key_ is shared: if the ExtraField hook led to another lookup,
  // it would be overwritten before the result is stored.
  const std::string key = lookup_key_;
  nuxtor::TNUXTORTable* lookup = control.LookupSource;
  // A lookup table that is absent or closed gives an empty text without a cache entry, so the code
  // is found once the table is open.
  if (lookup == nullptr || !lookup->Active()) return {};
  // The search changes the table's index and current record, so both are saved here and put back
  // at the end, the index before the position.
  const std::string own_index = lookup->IndexName();
  const nuxtor::TBookmark position = lookup->Bookmark();
  ++LookupFinds;
  // The primary key first, then the index the table was opened on. A
  // primary order that takes no key (the users' is the record number) finds
  // nothing there and must not stop the search on their "CODIGO".
  auto find_on = [&](const std::string& index) {
    try {
      if (lookup->IndexName() != index) lookup->SetIndexName(index);
      return lookup->FindKey({nuxtor::Variant(code)});
    } catch (const nuxtor::EDatabaseError&) {
      return false;
    }
  };
  bool found = find_on("");
  if (!found && !own_index.empty()) found = find_on(own_index);
  std::string text;
  if (found) {
    const TField* display = lookup->FindField(control.LookupDisplayField);
    // A leaf that shows the code after the description does not get it
    // before it as well.
    const std::string extra = Hooks.ExtraField(field);
    // A zone with code 3 in "Szonas" reads "3-Norte"; when ExtraField returns something, the text
    // is "Norte" followed by that, without the code in front.
    text = (extra.empty() ? IncludeCodigo(lookup->TableName(), code) : std::string()) +
           (display ? display->AsString() : std::string()) + extra;
  }
  if (lookup->IndexName() != own_index) lookup->SetIndexName(own_index);
  if (!position.empty()) lookup->GotoBookmark(position);
  // The stored text includes the ExtraField part and is reused by any column with the same table,
  // display field and code.
  lookup_cache_[key] = text;
  return text;
}

// Computed columns and plain numbers go to the right. A numeric field with an item list or lookup
// shows a description, so it is aligned left like text.
bool TBrowserRows::RightAligned(int column) const {
  const int n = TabCampo[1][static_cast<size_t>(column)];
  if (n < 0) return true;
  const TFieldType type = TableSource->Fields()[n]->DataType();
  if (!IsIntegerType(type) && !IsDecimalType(type)) return false;
  if (AllowField == nullptr) return true;
  const int tag = FieldTag[static_cast<size_t>(n)];
  return tag < 0 || tag >= static_cast<int>(AllowField->size());
}
