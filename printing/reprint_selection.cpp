/*
 * Turns the filters of a reprint into an index and range on the header table, a check of single
 * rows, and a choice of formats. Range picks the index that fits the filled-in filters,
 * InicializarIndex applies it, and OkOperacion then tests the filters again row by row, because
 * one index cannot cover them together. The static helpers build the kind, status and series lists
 * and read the chosen entry back. GetActualMaster has to run before OkFormatoForPrint, which
 * compares against the name it stores.
 */
#include "printing/reprint_selection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/kelvo_library.h"
#include "core/live_menu.h"
#include "core/data/stored_document.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

using nuxtor::Variant;

std::string TwoDigits(int kind) {
  char text[8];
  std::snprintf(text, sizeof text, "%2.2d", kind);
  return text;
}

// The emission date's day (stored dates may carry a time).
double Day(TDateTime value) { return std::floor(value); }

// The last moment of a day, for range ends on a date-time key.
TDateTime EndOfDay(TDateTime day) { return std::floor(day) + 86399.0 / 86400.0; }

// Text that does not start with a number, empty text included, makes std::stol throw and yields -1
// instead of an error.
int32_t UserCode(const std::string& code) {
  try {
    return static_cast<int32_t>(std::stol(code));
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace

std::vector<std::string> ReprintSelection::KindEntries(int mode) {
  struct TEntry {
    const char* Name;
    int Kind;
  };
  static const TEntry kCompras[] = {{"Menu_Compras", 6},
                                    {"Menu_Devolucion_Compras", 7},
                                    {"Menu_OrdenesCompra", 5},
                                    {"Menu_OrdenServicio", 23},
                                    {"Menu_NotasProveedor", 8}};
  static const TEntry kVentas[] = {{"Menu_Facturas", 11},     {"Menu_Apartados", 14},
                                   {"Menu_Devoluciones", 12}, {"Menu_Presupuestos", 9},
                                   {"Menu_NotasdeEntrega", 13}, {"Menu_Pedidos", 10}};
  std::vector<std::string> entries;
  if (mode == 2) {
    // The bank entries get their kinds from their order, 00 to 03, and do not depend on the menu.
    // Reordering the texts would change the kinds.
    int type = 0;
    for (const char* text : {"Cheques", "Notas de Débito", "Depósitos", "Notas de Crédito"})
      entries.push_back(std::string(text) + " @" + TwoDigits(type++));
    return entries;
  }
  const auto add = [&entries](const TEntry& entry) {
    // An entry whose menu item is not found or is hidden is left out, so the list can be shorter
    // than the table, or empty.
    const std::optional<TLiveMenuItem> item = LiveMenuItem(entry.Name);
    if (item && item->Visible) entries.push_back(SinAmpersand(item->Caption, false) + "@" + TwoDigits(entry.Kind));
  };
  if (mode == 0)
    for (const TEntry& entry : kCompras) add(entry);
  else
    for (const TEntry& entry : kVentas) add(entry);
  return entries;
}

std::string ReprintSelection::EntryText(const std::string& entry) { return entry.substr(0, entry.find('@')); }

// Reads the kind from the last two characters, so "Facturas @11" gives 11 and an entry ending in
// "@05" gives 5. Text shorter than two characters, or without two closing digits, gives -1.
int ReprintSelection::EntryKind(const std::string& entry) {
  if (entry.size() < 2) return -1;
  const std::string digits = entry.substr(entry.size() - 2);
  if (!std::isdigit(static_cast<unsigned char>(digits[0])) || !std::isdigit(static_cast<unsigned char>(digits[1])))
    return -1;
  return std::stoi(digits);
}

std::vector<std::string> ReprintSelection::StatusEntries(int mode) {
  if (mode == 2) return {"Tránsito", "Conciliadas", "Todas"};
  return {"Procesada", "Pendiente"};
}

void ReprintSelection::AdjustStatus(int kind, std::vector<std::string>& entries, int& position) {
  switch (kind) {
    case 5: case 8: case 9: case 10: case 13: case 14: case 23:
      // The size test keeps a repeated change of kind from adding the entry twice.
      if (entries.size() == 2) entries.push_back("Tránsito");
      break;
    case 6: case 7: case 11: case 12:
      if (entries.size() > 2) {
        // The removed entry may have been the chosen one, so the position goes back to 0.
        // Otherwise position 2 would still map to stored status 4.
        entries.resize(2);
        position = 0;
      }
      break;
    default: break;
  }
}

int ReprintSelection::StatusCode(int position) {
  switch (position) {
    case 1: return 2;
    case 2: return 4;
    default: return 1;
  }
}

std::vector<std::string> ReprintSelection::LoadSeriesActivas(nuxtor::TNUXTORTable& settings) {
  std::vector<std::string> series{kSerieNinguna};
  settings.Refresh();
  if (settings.RecordCount() <= 1) return series;
  settings.First();
  // First followed by Next steps over the first row, which is not a series.
  for (settings.Next(); !settings.Eof(); settings.Next()) series.push_back(settings.FieldByName("DUMMYKEY")->AsString());
  series.push_back(kSerieTodas);
  return series;
}

TDateTime ReprintSelection::GetFechaHasta() const {
  // A date of 0 means an empty box; the year 3000 then serves as an open upper end.
  return FechaHasta != 0 ? FechaHasta : EncodeDate(3000, 1, 1);
}

std::string ReprintSelection::GetDocumentoHasta() const { return Hasta.empty() ? "9999999999" : Hasta; }

// The cases are tried from top to bottom and the first match wins, so their order is the priority:
// document keys, customer, user, date, document number. Both ends start with the same leading key
// values. With kind 11, status position 0 and nothing else filled in, both ends are {11, 1} on
// FTI_KEYFECHA, which takes in the whole kind and status.
TReprintRange ReprintSelection::Range() const {
  const Variant kind(static_cast<int32_t>(Kind));
  const Variant status(static_cast<int32_t>(StatusCode(StatusPosition)));
  const Variant user(UserCode(ActualKeyUsuario));
  const bool by_user = !Usuario.empty();
  // The primary key range needs both typed numbers and both of their keys; with one of them
  // absent, the later cases decide.
  if (!Desde.empty() && !Hasta.empty() && !KeyDocumentoInit.empty() && !KeyDocumentoFinal.empty())
    return {"", {Variant(UserCode(KeyDocumentoInit))}, {Variant(UserCode(KeyDocumentoFinal))}};
  // The customer's index: kind, status and code (the shared one leads with
  // the user, which this range does not give).
  if (!Cliente.empty()) return {"FTI_KEYRESPONSABLE", {kind, status, Variant(Cliente)}, {kind, status, Variant(Cliente)}};
  if (by_user && FechaDesde != 0)
    return {"FTI_KEYFECHASHARE",
            {user, kind, status, Variant::Date(Day(FechaDesde))},
            {user, kind, status, Variant::Date(EndOfDay(GetFechaHasta()))}};
  if (by_user && !Desde.empty())
    return {"FTI_KEYDOCUMENTOSHARE", {user, kind, status, Variant(Desde)}, {user, kind, status, Variant(GetDocumentoHasta())}};
  if (by_user) return {"FTI_KEYFECHASHARE", {user, kind, status}, {user, kind, status}};
  if (FechaDesde != 0)
    return {"FTI_KEYFECHA",
            {kind, status, Variant::Date(Day(FechaDesde))},
            {kind, status, Variant::Date(EndOfDay(GetFechaHasta()))}};
  if (!Desde.empty()) return {"FTI_KEYDOCUMENTO", {kind, status, Variant(Desde)}, {kind, status, Variant(GetDocumentoHasta())}};
  return {"FTI_KEYFECHA", {kind, status}, {kind, status}};
}

void ReprintSelection::InicializarIndex(nuxtor::TNUXTORTable& headers) const {
  const TReprintRange range = Range();
  headers.Refresh();
  // The old range goes before the index changes, since its bounds belong to the old key. The new
  // range is set last, on the new index.
  headers.CancelRange();
  headers.SetIndexName(range.Index);
  headers.SetRange(range.From, range.To);
  headers.First();
}

// Repeats the filters in full, including those already in the range. A range by customer, for
// example, says nothing about dates or document numbers, so these are decided here.
bool ReprintSelection::OkOperacion(const nuxtor::TDataSet& h) const {
  const auto text = [&h](const char* name) { return h.FieldByName(name)->AsString(); };
  if (!h.FieldByName("FTI_VISIBLE")->AsBoolean()) return false;
  if (h.FieldByName("FTI_TIPO")->AsInteger() != Kind) return false;
  if (h.FieldByName("FTI_STATUS")->AsInteger() != StatusCode(StatusPosition)) return false;
  const std::string documento = text("FTI_DOCUMENTO");
  // Document numbers are compared as text, so "10" comes before "9" unless the numbers are padded
  // to one width.
  if (!Desde.empty() && documento < Desde) return false;
  if (!Hasta.empty() && documento > Hasta) return false;
  if (!Cliente.empty() && text("FTI_RESPONSABLE") != Cliente) return false;
  // Both sides are cut to whole days, so a document issued at 17:30 on the last day still passes.
  const double emision = Day(h.FieldByName("FTI_FECHAEMISION")->AsDateTime());
  if (FechaDesde != 0 && emision < Day(FechaDesde)) return false;
  if (FechaHasta != 0 && emision > Day(FechaHasta)) return false;
  if (!Usuario.empty() && h.FieldByName("FTI_USER")->AsInteger() != UserCode(ActualKeyUsuario)) return false;
  if (SerieVisible) {
    // A table without the series field is treated as if the series were empty: such rows pass for
    // "<Ninguna>" and "Todas" but not for a named series.
    const std::string serie = h.FindField("FTI_SERIE") ? text("FTI_SERIE") : std::string();
    if (Serie == kSerieNinguna) return serie.empty();
    return Serie == kSerieTodas || serie == Serie;
  }
  return true;
}

int ReprintSelection::LoadFormatosDisponibles(TListaFormatos& list) const {
  list.clear();
  // The banks' formats are chosen by the transaction type (the list
  // position of the kind).
  const int kind = Mode == 2 ? 18 : Kind;
  // A negative kind, such as the -1 of an unreadable entry, is raised to 0 before the cast; as a
  // uint8_t it would become 255.
  const uint8_t sub_kind = Mode == 2 ? static_cast<uint8_t>(std::max(0, Kind)) : 0;
  LoadTransaccionesForPrint(false, kind, sub_kind, list, false);
  return static_cast<int>(list.size());
}

void ReprintSelection::GetActualMaster(int kind) {
  ActualMaster = UserFormatoName(kind);
  // For other kinds SortedActivado keeps the value it had.
  if (kind >= 9 && kind <= 14) SortedActivado = UserSortedItems(kind);
}

bool ReprintSelection::OkFormatoForPrint(const RegLoadFormatos& format) const {
  // A stored document is no longer preliminary: those formats print only
  // before a posting.
  if (format.DataFile.ActivarPreliminar) return false;
  // An empty ActualMaster lets every main format through. Otherwise a main format must carry that
  // name, while formats that are not main ones print beside it.
  return ActualMaster.empty() || !format.DataFile.EsUnFormatoPrincipal || format.DataFile.NameReport.str() == ActualMaster;
}

std::string ReprintSelection::GetEmailDisponibles(const std::string& text, bool first_entry, const std::string& customer,
                                                  const std::optional<std::string>& customer_email) {
  if (text.empty() || customer.empty()) return {};
  // The first entry stands for the address on the customer's record; without one the result is
  // empty and nothing is mailed.
  if (first_entry) return customer_email.value_or(std::string());
  return text;
}

bool CheckEmailText(const std::string& text) {
  if (text.find_first_of(" \t\r\n,;") != std::string::npos) return false;
  const std::size_t at = text.find('@');
  if (at == std::string::npos || at == 0 || text.find('@', at + 1) != std::string::npos) return false;
  const std::size_t dot = text.find('.', at + 1);
  return at + 1 < text.size() && dot != std::string::npos && dot > at + 1;
}
