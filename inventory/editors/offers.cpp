/*
 * Moves a product's offers and presentations between an in-memory list and the rows of the offers
 * table, keeping their unique codes as rows of the bar code table. LoadData reads the visible rows
 * into Lines. Remove takes entries out and remembers the stored ones in DeleteList. ReloadData
 * then matches table rows to both lists by AutoIncr, rewrites or hides them, and ends in SaveData,
 * which appends the entries whose OldItem is false. The weekday list and hour functions turn
 * screen input into the bit mask and "start&end" text an entry carries.
 */
#include "inventory/editors/offers.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

#include "core/data/data_modules.h"
#include "core/path_mapper.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "engine/dataset/variant.h"
#include "inventory/editors/offer_price.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// The position of a caption is its bit in TWeekdayList::Bits, so reordering these changes the
// meaning of the day masks already stored in FO_DIASSEMANAOFERTA.
const char* const kWeekdayCaptions[] = {"Inactiva", "Todos los días", "Lunes",  "Martes", "Miercoles",
                                        "Jueves",   "Viernes",        "Sabado", "Domingo"};
constexpr int kFixedItems = 2;
constexpr int kWeekdayItems = 9;

// The digits of `text` read as an integer, blanks trimmed; 0 when they are
// not one.
int ReadInt(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "9:" or "1a" stops before the end and gives 0, as do an empty
  // text and a value too large for an int. A minus sign is accepted, so callers must bound
  // negative results themselves.
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

}  // namespace

// Compares the fields that make two entries the same offer to the clerk. Entries that differ just
// in fields left out here, such as the commission, the quantity limits or AutoIncr, still count as
// equal.
bool SameOffer(const TOfferNode& a, const TOfferNode& b) {
  return a._Code == b._Code && a.Descarga == b.Descarga && a.Descuento == b.Descuento && a.Status == b.Status &&
         a.DateS == b.DateS && a.DateH == b.DateH && a.Frecuencia == b.Frecuencia && a.DCorte == b.DCorte &&
         a.PmDia == b.PmDia && a.LoteTalla == b.LoteTalla && a.LocalAutoCode == b.LocalAutoCode &&
         a.ActivePrice == b.ActivePrice && a.Cuotas == b.Cuotas && a.SinImpuesto == b.SinImpuesto &&
         a.Impuesto1 == b.Impuesto1 && a.Impuesto2 == b.Impuesto2 && a.Total == b.Total;
}

// True when no listed entry equals the node, hence also for an empty list. A node that is itself
// in the list finds itself and gives false.
bool OkNodoOferta(const std::vector<TOfferNode>& list, const TOfferNode& node) {
  return std::none_of(list.begin(), list.end(), [&](const TOfferNode& listed) { return SameOffer(listed, node); });
}

// Completes a partly typed hour. Characters other than digits and the separator become '0', and a
// one-digit hour gets a leading zero: with ':' as separator, "9:3 " becomes "9:30" and then
// "09:30". An empty text becomes "0", which has no separator; SetHour relies on that to store
// null.
std::string FillTime(std::string_view text) {
  const char separator = FormatSettings().TimeSeparator;
  std::string out(text);
  for (char& c : out) {
    if ((c < '0' || c > '9') && c != separator) c = '0';
  }
  const auto at = out.find(separator);
  if (at == std::string::npos || at < 2) out.insert(0, "0");
  return out.substr(0, 5);
}

// Reads the hour from positions 0 and 1 and the minutes from positions 3 and 4, then bounds them
// to 12 and 59: " 9:75" gives "09:59" and "13:20" gives "12:20". Hours stay within twelve because
// the afternoon is a separate flag of the entry (DCorte for the start, PmDia for the end).
std::string HourExit(std::string_view text) {
  // The five blanks make both substr calls below valid for a text of any length, even an empty
  // one, which ends as hour 0 and minute 0.
  const std::string padded = std::string(text) + "     ";
  const int hours = std::min(ReadInt(std::string_view(padded).substr(0, 2)), 12);
  int minutes = ReadInt(std::string_view(padded).substr(3, 2));
  if (minutes >= 60) minutes = 59;
  char out[16];
  std::snprintf(out, sizeof out, "%02d%c%02d", std::max(hours, 0), FormatSettings().TimeSeparator,
                std::max(minutes, 0));
  return out;
}

// --- Weekdays ---

TWeekdayList::TWeekdayList() {
  Expand();
  checked_[1] = true;  // a new entry runs every day
}

// Leaves the two fixed items and drops the single days together with their checks, so a later
// Expand shows those days unchecked.
void TWeekdayList::Reduce() {
  items_.resize(kFixedItems);
  checked_.resize(kFixedItems);
}

// The checks of items already present survive the resize; the items added start unchecked.
void TWeekdayList::Expand() {
  items_.assign(kWeekdayCaptions, kWeekdayCaptions + kWeekdayItems);
  checked_.resize(kWeekdayItems, false);
}

void TWeekdayList::ClickCheck(int index, bool checked) {
  if (index != 0 && index != 1) {
    // A day index may lie past the end while the list is reduced; such a click is ignored.
    if (index < static_cast<int>(checked_.size())) checked_[index] = checked;
    return;
  }
  if (checked) {
    Reduce();
    // The two fixed items exclude each other: checking one clears the other, and the days have
    // just gone with Reduce.
    checked_ = {index == 0, index == 1};
    return;
  }
  checked_[index] = false;
  if (static_cast<int>(items_.size()) == kFixedItems) Expand();
  // Unchecking "Inactiva" must not leave the offer running every day, so both paths end with this
  // item cleared.
  checked_[1] = false;
}

// Bit i checks item i. Lunes and Miercoles are items 2 and 4, so 4 + 16 = 20 opens the full list
// with those two checked. When bit 1 is set the list is reduced first and the loop covers two
// items, so day bits beside it are dropped: 22 comes back from Bits as 2.
void TWeekdayList::FromBits(int32_t bits) {
  if (bits & 2) {
    Reduce();
  } else {
    Expand();
  }
  for (std::size_t i = 0; i < checked_.size(); ++i) checked_[i] = (bits >> i) & 1;
}

int32_t TWeekdayList::Bits() const {
  int32_t bits = 0;
  for (std::size_t i = 0; i < checked_.size(); ++i) {
    if (checked_[i]) bits |= 1 << i;
  }
  return bits;
}

// --- The offers table's row ---

namespace {

// The result of FieldByName is dereferenced at once, so the name must be a column of the table.
nuxtor::TField& F(nuxtor::TNUXTORTable& table, const char* name) { return *table.FieldByName(name); }

// A date of 0 stands for no limit in an entry and for null in the row; ReadOfferRow turns the null
// back into 0.
void SetDate(nuxtor::TField& field, TDateTime date) {
  if (date > 0) {
    field.SetAsDateTime(date);
  } else {
    field.Clear();
  }
}

// An hour text as the row's time of day; null when it cannot be read.
void SetHour(nuxtor::TField& field, const std::string& text) {
  // Padding first lets a short text through: "9:5" becomes "09:5" and is stored as five past nine.
  const std::string hour = FillTime(text).substr(0, 10);
  const char separator = FormatSettings().TimeSeparator;
  const auto at = hour.find(separator);
  TDateTime time = 0;
  if (at == std::string::npos ||
      !TryEncodeTime(ReadInt(std::string_view(hour).substr(0, at)), ReadInt(std::string_view(hour).substr(at + 1)),
                     0, 0, time)) {
    field.Clear();
    return;
  }
  field.SetAsDateTime(time);
}

// The reverse of SetHour: null gives an empty text, which ReadOfferRow uses to tell whether the
// row has hours.
std::string HourText(nuxtor::TField& field) {
  if (field.IsNull()) return "";
  int hour, minute, second, millisecond;
  DecodeTime(field.AsDateTime(), hour, minute, second, millisecond);
  char out[16];
  std::snprintf(out, sizeof out, "%02d%c%02d", hour, FormatSettings().TimeSeparator, minute);
  return FillTime(out);
}

}  // namespace

// Fills the current row, which the caller must have put in append or edit state and must post or
// cancel afterwards. FO_CODE is not touched here.
void WriteOfferRow(nuxtor::TNUXTORTable& t, const TOfferNode& n, const std::string& product, int line,
                   const TOfferTaxSource& taxes) {
  F(t, "FO_TIPO").SetAsInteger(kOfferRowType);
  F(t, "FO_PRODUCTO").SetAsString(product);
  F(t, "FO_LINEA").SetAsInteger(line);
  F(t, "FO_DESCRIPCION").SetAsString(n._Code);
  F(t, "FO_TIPOPRECIO").SetAsInteger(n.EnPresenta ? 1 : 0);
  // One column serves two meanings, told apart by FO_TIPOPRECIO: the presentation kind (DCorte) or
  // the offer kind (ActivePrice). ReadOfferRow has to read FO_TIPOPRECIO first for the same
  // reason.
  F(t, "FO_TIPOOFERTA").SetAsInteger(n.EnPresenta ? n.DCorte : n.ActivePrice);
  // Offer kind 1 is a discount. Its Descuento takes the price column, so the entry's SinImpuesto
  // is not stored for it.
  const bool discount = !n.EnPresenta && n.ActivePrice == 1;
  F(t, "FO_PRECIODESC").SetAsCurrency(discount ? n.Descuento : n.SinImpuesto);
  F(t, "FO_MTOIMPUESTO1").SetAsCurrency(n.Impuesto1);
  F(t, "FO_MTOIMPUESTO2").SetAsCurrency(n.Impuesto2);
  F(t, "FO_MTOTOTAL").SetAsCurrency(n.Total);
  // Dates, hours and weekdays belong to offers. For a presentation DCorte is its kind, so writing
  // it as the afternoon flag would be wrong.
  if (!n.EnPresenta) {
    F(t, "FO_PORCENTCHAR").SetAsBoolean(n.PorcentDesc);
    SetDate(F(t, "FO_FECHAINICIO"), n.DateS);
    SetDate(F(t, "FO_FECHAFINAL"), n.DateH);
    if (!n.LoteTalla.empty()) {
      const auto amp = n.LoteTalla.find('&');
      // LoteTalla holds "start&end". Without an '&' the whole text is the start and the end hour
      // becomes null.
      SetHour(F(t, "FO_HORAINICIO"), n.LoteTalla.substr(0, amp));
      SetHour(F(t, "FO_HORAFINAL"), amp == std::string::npos ? "" : n.LoteTalla.substr(amp + 1));
    }
    F(t, "FO_INICIOPM").SetAsBoolean(n.DCorte == 1);
    F(t, "FO_FINALPM").SetAsBoolean(n.PmDia == 1);
    F(t, "FO_DIASSEMANAOFERTA").SetAsInteger(n.Frecuencia);
  }
  F(t, "FO_CANTIDADLIMITADA").SetAsCurrency(n.CtdLimitada);
  F(t, "FO_CANTIDADVENDIDA").SetAsCurrency(n.CtdMaxima);
  F(t, "FO_TIPOROUND").SetAsInteger(n.Cuotas);
  F(t, "FO_UNDDESCARGA").SetAsCurrency(n.Descarga);
  F(t, "FO_VISIBLE").SetAsBoolean(true);
  F(t, "FO_SOURCEIMP1").SetAsString(taxes.Rate1Text);
  F(t, "FO_SOURCEIMP2").SetAsString(taxes.Rate2Text);
  // The on/off state of both taxes at the time of writing is kept with the row; LoadData compares
  // it with the settings to see whether the amounts are out of date.
  F(t, "FO_SOURCEIMP1VISIBLE").SetAsBoolean(taxes.Active1);
  F(t, "FO_SOURCEIMP2VISIBLE").SetAsBoolean(taxes.Active2);
  F(t, "FO_UNICAOFERTAPRESENTACION").SetAsBoolean(n.UnicoActivo);
  F(t, "FO_UNICOPUNTOVENTA").SetAsBoolean(n.ExclusivoPto);
  F(t, "FO_STATUS").SetAsBoolean(n.Status);
  F(t, "FO_COMISION").SetAsCurrency(n.Comision);
  F(t, "FO_COMISIONPORCENT").SetAsBoolean(n.PComision);
  F(t, "FO_CODIGOUNICO").SetAsString(n.LocalAutoCode);
  F(t, "FO_FACTORPRECIO").SetAsFloat(n.ExistenciaAct);
}

TOfferNode ReadOfferRow(nuxtor::TNUXTORTable& t, TOfferTaxSource& taxes) {
  TOfferNode n;
  // Marks the entry as having a row: SaveData skips it, ReloadData rewrites it, and Remove puts it
  // in DeleteList.
  n.OldItem = true;
  n.AutoIncr = F(t, "FO_CODE").AsInteger();
  n._Code = F(t, "FO_DESCRIPCION").AsString();
  n.EnPresenta = F(t, "FO_TIPOPRECIO").AsInteger() == 1;
  const int kind = F(t, "FO_TIPOOFERTA").AsInteger();
  if (n.EnPresenta) {
    n.DCorte = kind;
  } else {
    n.ActivePrice = kind;
    n.DCorte = F(t, "FO_INICIOPM").AsBoolean() ? 1 : 0;
    n.PmDia = F(t, "FO_FINALPM").AsBoolean() ? 1 : 0;
    n.PorcentDesc = F(t, "FO_PORCENTCHAR").AsBoolean();
    n.DateS = F(t, "FO_FECHAINICIO").IsNull() ? 0 : F(t, "FO_FECHAINICIO").AsDateTime();
    n.DateH = F(t, "FO_FECHAFINAL").IsNull() ? 0 : F(t, "FO_FECHAFINAL").AsDateTime();
    n.Frecuencia = F(t, "FO_DIASSEMANAOFERTA").AsInteger();
    const std::string start = HourText(F(t, "FO_HORAINICIO"));
    const std::string end = HourText(F(t, "FO_HORAFINAL"));
    // With neither hour present LoteTalla stays empty instead of becoming a lone "&", and
    // WriteOfferRow tests for that empty text.
    if (!start.empty() || !end.empty()) n.LoteTalla = start + "&" + end;
  }
  n.SinImpuesto = F(t, "FO_PRECIODESC").AsCurrency();
  // For a discount the column held Descuento, so both members end with the same amount.
  if (!n.EnPresenta && n.ActivePrice == 1) n.Descuento = n.SinImpuesto;
  n.Impuesto1 = F(t, "FO_MTOIMPUESTO1").AsCurrency();
  n.Impuesto2 = F(t, "FO_MTOIMPUESTO2").AsCurrency();
  n.Total = F(t, "FO_MTOTOTAL").AsCurrency();
  n.CtdLimitada = F(t, "FO_CANTIDADLIMITADA").AsCurrency();
  n.CtdMaxima = F(t, "FO_CANTIDADVENDIDA").AsCurrency();
  n.Cuotas = F(t, "FO_TIPOROUND").AsInteger();
  n.Descarga = F(t, "FO_UNDDESCARGA").AsCurrency();
  n.Status = F(t, "FO_STATUS").AsBoolean();
  n.UnicoActivo = F(t, "FO_UNICAOFERTAPRESENTACION").AsBoolean();
  n.ExclusivoPto = F(t, "FO_UNICOPUNTOVENTA").AsBoolean();
  n.Comision = F(t, "FO_COMISION").AsCurrency();
  n.PComision = F(t, "FO_COMISIONPORCENT").AsBoolean();
  n.LocalAutoCode = F(t, "FO_CODIGOUNICO").AsString();
  // The code as stored, kept apart from later edits of LocalAutoCode: ReloadData needs it to find
  // the bar code row to delete.
  n.AntLocalAuto = n.LocalAutoCode;
  n.ExistenciaAct = F(t, "FO_FACTORPRECIO").AsFloat();
  taxes.Rate1Text = F(t, "FO_SOURCEIMP1").AsString();
  taxes.Rate2Text = F(t, "FO_SOURCEIMP2").AsString();
  taxes.Active1 = F(t, "FO_SOURCEIMP1VISIBLE").AsBoolean();
  taxes.Active2 = F(t, "FO_SOURCEIMP2VISIBLE").AsBoolean();
  return n;
}

// --- The store ---

TOfferTaxSource CurrentTaxSource(const OfferPriceModel& prices) {
  return {prices._Impuesto1Mto, prices._Impuesto2Mto, Settings().Impuesto1, Settings().Impuesto2};
}

namespace {

std::string Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// The offers table ranged on a product's rows by "FO_KEYLOAD"; its index
// and range restored however the walk ends.
class TProductRange {
 public:
  TProductRange(nuxtor::TNUXTORTable& table, const std::string& code)
      : table_(table), old_index_(table.IndexName()) {
    // The previous index name is saved before this, in the initializer list. Equal low and high
    // keys limit the walk to this product's rows.
    table_.Refresh();
    table_.SetIndexName("FO_KEYLOAD");
    const nuxtor::TKeyValues key{nuxtor::Variant(code)};
    table_.SetRange(key, key);
  }
  ~TProductRange() {
    // An exception leaving a destructor would end the program, so failures stop here.
    try {
      table_.CancelRange();
      table_.SetIndexName(old_index_);
    } catch (...) {
      // The table is left as it is; the walk's own error, if any, goes on.
    }
  }
  TProductRange(const TProductRange&) = delete;
  TProductRange& operator=(const TProductRange&) = delete;

 private:
  nuxtor::TNUXTORTable& table_;
  std::string old_index_;
};

// The point-of-sale change log open while offers are written.
class TChangeLogOpen {
 public:
  explicit TChangeLogOpen(TSistemaFiles& files) : files_(files) { files_.OpenDataManager(0); }
  ~TChangeLogOpen() { files_.OpenDataManager(1); }
  TChangeLogOpen(const TChangeLogOpen&) = delete;
  TChangeLogOpen& operator=(const TChangeLogOpen&) = delete;

 private:
  TSistemaFiles& files_;
};

// FBARRA_TIPO carries the FO_CODE of the offer row, linking the code to its entry as well as to
// the product. The caller must therefore have posted the offer first.
void InsertCode(nuxtor::TNUXTORTable& codes, const std::string& code, const std::string& product, int32_t row) {
  codes.SetIndexName("");
  codes.Append();
  try {
    codes.FieldByName("FBARRA_CODE")->SetAsString(code);
    codes.FieldByName("FBARRA_PRODUCTO")->SetAsString(product);
    codes.FieldByName("FBARRA_TIPO")->SetAsInteger(row);
    codes.Post();
  } catch (...) {
    // Takes the table out of its append state before the error goes on.
    codes.Cancel();
    throw;
  }
}

// A code that is not found is passed over without an error.
void DeleteCode(nuxtor::TNUXTORTable& codes, const std::string& code) {
  codes.SetIndexName("");
  if (codes.FindKey({nuxtor::Variant(code)})) codes.Delete();
}

// Inserts the row of one entry; the table draws its code (FO_CODE), so the
// stations hear of the row with it.
int32_t InsertOffer(nuxtor::TNUXTORTable& offers, const TOfferNode& node, const std::string& product, int line,
                    const TOfferTaxSource& taxes) {
  offers.Append();
  try {
    WriteOfferRow(offers, node, product, line, taxes);
    offers.Post();
  } catch (...) {
    offers.Cancel();
    throw;
  }
  // Read after Post, while the table still stands on the new row; InsertCode needs this number.
  return offers.FieldByName("FO_CODE")->AsInteger();
}

}  // namespace

// Replaces Lines with the product's visible rows in FO_LINEA order. Besides reading, it may
// recompute amounts in memory; the table keeps the old ones until ReloadData writes them.
// DeleteList is left as it was.
void OffersStore::LoadData(TKelvoDataModules& modules, const std::string& code, OfferPriceModel& prices) {
  nuxtor::TNUXTORTable& offers = modules.InventarioFiles.FII_OFERTAS;
  std::vector<std::pair<int32_t, TOfferNode>> loaded;
  {
    TProductRange range(offers, code);
    for (offers.First(); !offers.Eof(); offers.Next()) {
      if (!offers.FieldByName("FO_VISIBLE")->AsBoolean()) continue;
      TOfferTaxSource written;
      TOfferNode node = ReadOfferRow(offers, written);
      // Compares whether the taxes are switched on, not their rates: a row keeps its stored
      // amounts if just the rate has changed.
      const bool moved = written.Active1 != Settings().Impuesto1 || written.Active2 != Settings().Impuesto2;
      if (moved && !_ReadOnly && node.PriceKind()) {
        TOfferAmounts amounts{true, node.SinImpuesto, node.Impuesto1, node.Impuesto2, node.Total,
                              static_cast<uint8_t>(node.Cuotas)};
        // Uses the rates and exemptions held by prices, which must be loaded before this call, and
        // also overwrites its current price. A row of 100 saved with both taxes off, with the
        // first now on at "16%" and not exempt, becomes 16 of tax and 116 in total. The rounding
        // kind returns to 0, since the new total is no longer rounded.
        prices.Recompute(amounts);
        node.Impuesto1 = amounts.Impuesto1;
        node.Impuesto2 = amounts.Impuesto2;
        node.Total = amounts.Total;
        node.Cuotas = amounts.TipoRound;
      }
      loaded.emplace_back(offers.FieldByName("FO_LINEA")->AsInteger(), std::move(node));
    }
  }
  // Rows sharing a line number keep the order in which the index gave them.
  std::stable_sort(loaded.begin(), loaded.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Replaced after the walk has finished, so an error while reading rows leaves the earlier list
  // in place.
  Lines.clear();
  for (auto& [line, node] : loaded) Lines.push_back(std::move(node));
}

// Appends the entries that have no row yet. It is const and does not mark them as stored, so a
// second call on the same list would insert them again; LoadData must come between.
void OffersStore::SaveData(TKelvoDataModules& modules, const std::string& code, const TOfferTaxSource& taxes) const {
  TChangeLogOpen log(modules.SistemaFiles);
  if (!HasShow) return;
  nuxtor::TNUXTORTable& offers = modules.InventarioFiles.FII_OFERTAS;
  nuxtor::TNUXTORTable& codes = modules.InventarioFiles.FDB_CODEBAR;
  for (std::size_t i = 0; i < Lines.size(); ++i) {
    const TOfferNode& node = Lines[i];
    if (node.OldItem) continue;
    const int32_t row = InsertOffer(offers, node, code, static_cast<int>(i), taxes);
    const std::string unique = Trim(node.LocalAutoCode);
    if (!unique.empty()) InsertCode(codes, unique, code, row);
  }
}

// Brings the table in line with the edited list: updates and removals first, then the new entries.
// A row found in neither Lines nor DeleteList is left untouched.
void OffersStore::ReloadData(TKelvoDataModules& modules, const std::string& code,
                             const TOfferTaxSource& taxes) const {
  nuxtor::TNUXTORTable& offers = modules.InventarioFiles.FII_OFERTAS;
  nuxtor::TNUXTORTable& codes = modules.InventarioFiles.FDB_CODEBAR;
  {
    TChangeLogOpen log(modules.SistemaFiles);
    // The visible rows first: writing a row may move it within the index.
    TProductRange range(offers, code);
    std::vector<std::pair<int32_t, nuxtor::TBookmark>> rows;
    for (offers.First(); !offers.Eof(); offers.Next()) {
      if (offers.FieldByName("FO_VISIBLE")->AsBoolean()) {
        rows.emplace_back(offers.FieldByName("FO_CODE")->AsInteger(), offers.GetBookmark());
      }
    }
    // Holding the inserts back lets two entries swap codes. If one goes from A to B and the other
    // from B to A, inserting at once would add B for the first and then delete it as the old code
    // of the second.
    std::vector<std::pair<std::string, int32_t>> inserts;  // codes, after every delete
    for (const auto& [row, bookmark] : rows) {
      // Matched by FO_CODE, as positions change while editing. OldItem is tested too because
      // AutoIncr identifies a row just for entries read from the table.
      const auto listed = std::find_if(Lines.begin(), Lines.end(),
                                       [&](const TOfferNode& n) { return n.OldItem && n.AutoIncr == row; });
      if (listed != Lines.end()) {
        offers.GotoBookmark(bookmark);
        offers.Edit();
        try {
          WriteOfferRow(offers, *listed, code, static_cast<int>(listed - Lines.begin()), taxes);
          offers.Post();
        } catch (...) {
          offers.Cancel();
          throw;
        }
        const std::string now = Trim(listed->LocalAutoCode);
        const std::string before = Trim(listed->AntLocalAuto);
        if (now != before) {
          if (!before.empty()) DeleteCode(codes, before);
          if (!now.empty()) inserts.emplace_back(now, row);
        }
        continue;
      }
      const auto deleted = std::find_if(DeleteList.begin(), DeleteList.end(),
                                        [&](const TOfferNode& n) { return n.AutoIncr == row; });
      if (deleted == DeleteList.end()) continue;
      offers.GotoBookmark(bookmark);
      offers.Edit();
      // A removed entry keeps its row, hidden; LoadData skips it from then on.
      offers.FieldByName("FO_VISIBLE")->SetAsBoolean(false);
      offers.Post();
      // The stored code is deleted, not LocalAutoCode, which may have been edited before the entry
      // was removed.
      const std::string before = Trim(deleted->AntLocalAuto);
      if (!before.empty()) DeleteCode(codes, before);
    }
    for (const auto& [unique, row] : inserts) InsertCode(codes, unique, code, row);
  }
  // Runs after the block, with the range cancelled and the first change log closed, since SaveData
  // opens its own. Codes freed above can by now be taken by new entries.
  SaveData(modules, code, taxes);
}

// Tells whether a presentation may be deleted: not while a row of the assemblies table for this
// product names it. Offers, unsaved entries and an empty product code pass without opening the
// table, as does a missing data file. An index outside Lines throws.
bool OffersStore::PuedeBorrarPresentaciones(TKelvoDataModules& modules, const std::string& product, int index,
                                            const std::string& templates_caption) const {
  const TOfferNode& node = Lines.at(static_cast<std::size_t>(index));
  if (!node.EnPresenta || product.empty() || !node.OldItem) return true;
  const TKelvoSettings& s = Settings();
  const std::string folder = s.DATABASEPATH + s.DATAPATH;
  const std::string name = "SEnsambles" + s.EXTDATOS;
  if (!FileExists(folder + name)) return true;
  nuxtor::TNUXTORTable assemblies;
  struct TClose {
    nuxtor::TNUXTORTable& table;
    ~TClose() {
      try {
        table.Close();
      } catch (...) {
        // Closing is best effort; the answer stands.
      }
    }
  } close{assemblies};
  // The closing guard is declared before this call, so the table is closed on every way out, an
  // exception here included.
  modules.SistemaFiles.Openfiles(assemblies, name, folder, &modules.SistemaFiles.qzDataBaseI, true);
  if (!assemblies.Active()) return true;
  assemblies.SetIndexName("FEN_KEYPARTE");
  const nuxtor::TKeyValues key{nuxtor::Variant(product)};
  assemblies.SetRange(key, key);
  const std::string presentation = std::to_string(node.AutoIncr);
  for (assemblies.First(); !assemblies.Eof(); assemblies.Next()) {
    // The column holds the presentation's FO_CODE as text, hence the comparison with its decimal
    // form after trimming.
    if (Trim(assemblies.FieldByName("FEN_CODEPRESENTA")->AsString()) != presentation) continue;
    std::string caption = templates_caption;
    // Removes the '&' marks of a menu caption: "&Plantillas" reads "Plantillas" in the message.
    caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
    MessageDlg("Existen " + caption + " asociadas a esta presentación.", mtWarning, mbOK);
    return false;
  }
  return true;
}

// Does not ask PuedeBorrarPresentaciones itself; that is up to the caller. An entry without a row
// is simply dropped, as the table has nothing to hide.
void OffersStore::Remove(int index) {
  TOfferNode& node = Lines.at(static_cast<std::size_t>(index));
  // Copied before the erase, which invalidates the reference.
  if (node.OldItem) DeleteList.push_back(node);
  Lines.erase(Lines.begin() + index);
}

void OffersStore::CleanForm() {
  Lines.clear();
  DeleteList.clear();
  // With this false SaveData writes no entry until it is set again.
  HasShow = false;
}

// Checks a unique code first through CodesCheck, if requested and set, then against the other
// entries of the list. An empty code passes, since the code is optional. With show_message false
// the list check answers without a dialog.
bool OffersStore::OkCodigoUnico(bool show_message, bool check_edit, const std::string& code, int index,
                                const std::string& old_code) const {
  const std::string unique = Trim(code);
  if (check_edit && !unique.empty()) {
    // An entry that keeps its own code skips CodesCheck; the comparison with the list below is
    // still made.
    const bool unchanged = !Trim(old_code).empty() && Trim(old_code) == unique;
    if (!unchanged && CodesCheck && !CodesCheck(show_message, unique)) return false;
  }
  if (unique.empty()) return true;
  for (std::size_t i = 0; i < Lines.size(); ++i) {
    // The entry being edited must not clash with itself. A negative index matches no position, so
    // the whole list is compared.
    if (static_cast<int>(i) == index || Trim(Lines[i].LocalAutoCode) != unique) continue;
    if (show_message) {
      MessageDlg("El código único asociado ya existe para " + Lines[i]._Code, mtWarning, mbOK);
    }
    return false;
  }
  return true;
}
