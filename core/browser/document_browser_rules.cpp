/*
 * Holds the decisions of the document browser apart from its window: captions, index names, key
 * ranges, filters and combo texts, worked out from the menu state and the user's options. Menu
 * entries are first reduced to a kind number and a status number, which then choose the caption
 * and form part of the key range. The user bounds from ConstructUsersFilter go into Range when
 * documents are not shared, and ApplyShare picks the index name that fits the same choice. The
 * methods keep no state between calls.
 */
#include "core/browser/document_browser_rules.h"

#include <algorithm>
#include <climits>

#include "core/date_time.h"
#include "core/filter_text.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/startup/user_options.h"
#include "core/text_codec.h"

namespace {

// An unknown kind yields the position one past the last number; Kind passes it to at(), which
// throws for a position outside Kinds.
size_t KindPosition(const std::array<int, kKindItems.size()>& kinds, int kind) {
  const auto* found = std::find(kinds.begin(), kinds.end(), kind);
  return static_cast<size_t>(found - kinds.begin());
}

// The main-menu items whose captions name the kinds.
const char* KindMenuItem(int kind) {
  switch (kind) {
    case 1: return "TransferenciasOption";
    case 2: return "CargosOption";
    case 3: return "DescargosOption";
    case 4: return "AjustesOption";
    case 30: return "Requisicion_Emitir";
    case 31: return "Menu_SolicitarCotizacion";
    default: return nullptr;
  }
}

// The user-option flag that makes a kind's documents shared.
constexpr size_t kShareFlag = 22;

}  // namespace

TMenuItemState& TDocumentMenuState::Kind(int kind) { return Kinds.at(KindPosition(KindNumbers, kind)); }

const TMenuItemState& TDocumentMenuState::Kind(int kind) const {
  return Kinds.at(KindPosition(KindNumbers, kind));
}

int TDocumentBrowserRules::StatusNumber(const TDocumentMenuState& menu) {
  // A single entry that is on gives 1, 2 or 4, the values StatusSuffix knows. A sum such as 3 gets
  // no suffix.
  return 2 * menu.Pendientes.On() + menu.Procesadas.On() + 4 * menu.Transito.On();
}

int TDocumentBrowserRules::KindNumber(const TDocumentMenuState& menu) {
  // With exactly one entry on, the sum is that entry's kind number. With none it is 0, which has
  // no menu item, so Caption falls back to kSinSeleccion.
  int kind = 0;
  for (size_t i = 0; i < menu.Kinds.size(); ++i)
    if (menu.Kinds[i].On()) kind += menu.KindNumbers[i];
  return kind;
}

std::string TDocumentBrowserRules::StatusSuffix(int status) {
  switch (status) {
    case 1: return " Procesadas";
    case 2: return " Pendientes";
    case 4: return " Tránsito";
    default: return {};
  }
}

std::string TDocumentBrowserRules::KindCaption(int kind) {
  const char* item = KindMenuItem(kind);
  return item == nullptr ? std::string() : MenuCaption(item);
}

std::string TDocumentBrowserRules::Caption(const TDocumentMenuState& menu, const std::string& info_periodos) {
  const int kind = KindNumber(menu);
  if (KindMenuItem(kind) == nullptr) return std::string(kSinSeleccion);
  return "Información de " + KindCaption(kind) + StatusSuffix(StatusNumber(menu)) + info_periodos;
}

// An empty optional means the kind has no sharing option at all, which a caller can tell apart
// from an option that is off.
std::optional<bool> TDocumentBrowserRules::ShareFlag(int kind) {
  const TUserOptions& options = UserOptions();
  switch (kind) {
    case 1: return options.TrasladosItem[kShareFlag];
    case 2: return options.CargosItem[kShareFlag];
    case 3: return options.DescargosItem[kShareFlag];
    default: return std::nullopt;
  }
}

// The plain name stands for shared documents and the name ending in "SHARE" for the per-user
// index. Not shared, "FTI_KEYFECHA" becomes "FTI_KEYFECHASHARE"; shared, the ending is cut off
// again. Repeating the call with the same flag changes nothing.
std::string TDocumentBrowserRules::ApplyShare(const std::string& name, bool shared) {
  const size_t at = name.find("SHARE");
  if (!shared && at == std::string::npos) return name + "SHARE";
  if (shared && at != std::string::npos) return name.substr(0, at);
  return name;
}

// Gives the first and last user number for Range. Sharing or a blank user code leaves the span at
// 0 to INT_MAX; user "7" narrows it to 7 to 7.
void TDocumentBrowserRules::ConstructUsersFilter(bool allow_share, int& init_user, int& end_user) {
  init_user = 0;
  end_user = INT_MAX;
  const std::string user = TrimI(Settings().ActiveUser, false, '\0');
  if (allow_share || user.empty()) return;
  try {
    init_user = end_user = std::stoi(user);
  } catch (const std::exception&) {
    // A user code that is no number selects no one's documents but its own
    // number's: the same answer the conversion gives for a blank code.
    init_user = end_user = 0;
  }
}

// Upper bound for a text key: one character, the successor of the first letter in upper case, so
// "f12" gives "G". Empty text gives byte 255 to reach the end of the keys, and the cap at 255
// keeps the successor from wrapping to 0.
std::string TDocumentBrowserRules::Succ(std::string_view text) {
  if (text.empty()) return Win1252ToUtf8("\xFF");
  const std::string upper = Win1252UpperCase(Utf8ToWin1252(text));
  const int next = std::min(static_cast<unsigned char>(upper[0]) + 1, 255);
  return Win1252ToUtf8(std::string(1, static_cast<char>(next)));
}

std::optional<TDocumentRange> TDocumentBrowserRules::Range(int active_index, bool shared, int kind, int status,
                                                           int init_user, int end_user, std::string_view text) {
  using nuxtor::Variant;
  // The origin index has no per-user twin: it always takes the shared range.
  if (active_index == 5) shared = true;
  TDocumentRange range;
  if (!shared) {
    range.Start.emplace_back(static_cast<int32_t>(init_user));
    range.End.emplace_back(static_cast<int32_t>(end_user));
  }
  // The values have to be added in the order of the index's fields: user (if not shared), kind,
  // status, then the searched key. For user 7, kind 2, status 1 and text "f12" on index 1, Start
  // is 7, 2, 1, "f12" and End is 7, 2, 1, "G".
  for (auto* bound : {&range.Start, &range.End}) {
    bound->emplace_back(static_cast<int32_t>(kind));
    bound->emplace_back(static_cast<int32_t>(status));
  }
  switch (active_index) {
    case 1:
      range.Start.emplace_back(std::string(text));
      range.End.emplace_back(Succ(text));
      return range;
    case 2: {
      // Without text Start has no date part and covers the kind and status from their earliest
      // date. Text that is no date gives no range at all, unlike empty text.
      if (!text.empty()) {
        TDateTime date = 0;
        if (!TryStrToDate(text, date)) return std::nullopt;
        range.Start.push_back(Variant::Date(date));
      }
      range.End.push_back(Variant::Date(EncodeDate(kLastYear, 12, 31)));
      return range;
    }
    case 3:
    case 4:
    case 5:
      // These indexes are limited by kind and status, plus user where it applies; the typed text
      // has no effect on them.
      return range;
    default:
      return std::nullopt;
  }
}

// Reads the Checked marks, where StatusNumber and KindNumber read On(). `sub_filtered` hands back
// the kind conditions alone and is empty when no kind condition was needed or none is ticked.
std::string TDocumentBrowserRules::Filter(bool private_document, const std::string& active_user,
                                          const TDocumentMenuState& menu, std::string& sub_filtered) {
  sub_filtered.clear();
  std::string filter = "(FTI_VISIBLE = True)";
  if (private_document && !active_user.empty()) filter += " AND (FTI_USER = " + active_user + ")";
  // With pending and processed both ticked the status is not restricted. Otherwise a single ticked
  // entry gives its own number, for example 2 for Pendientes or 5 for Anuladas.
  if (!(menu.Pendientes.Checked && menu.Procesadas.Checked)) {
    const int status = menu.Procesadas.Checked + 2 * menu.Pendientes.Checked + 4 * menu.Transito.Checked +
                       5 * menu.Anuladas.Checked;
    filter += " AND (FTI_STATUS  = " + std::to_string(status) + ")";
  }
  const bool all_four = std::all_of(menu.Kinds.begin(), menu.Kinds.begin() + 4,
                                    [](const TMenuItemState& item) { return item.Checked; });
  if (!all_four) {
    // Each condition ends in " OR ", so `sub_filtered` is not complete by itself. The closing test
    // for kind 0 finishes it: kinds 1 and 3 give "(FTI_TIPO  = 1) OR (FTI_TIPO  = 3) OR (FTI_TIPO
    // = 0)".
    for (size_t i = 0; i < menu.Kinds.size(); ++i)
      if (menu.Kinds[i].Checked) sub_filtered += "(FTI_TIPO  = " + std::to_string(menu.KindNumbers[i]) + ") OR ";
    if (!sub_filtered.empty()) {
      filter += " AND ( " + sub_filtered + "(FTI_TIPO  = 0))";
    } else {
      // No kind ticked leaves kind 0 alone, instead of dropping the condition and showing every
      // kind.
      filter += " AND ( FTI_TIPO  = 0)";
    }
  }
  return filter;
}

std::vector<std::string> TDocumentBrowserRules::ComboItems(int mode) {
  switch (mode) {
    case 0: {
      // The position in the list is the kind number, so 32 slots reach up to kind 31 and the gaps
      // read "Nulo". A kind of 32 or more would need a longer list, as the write below is
      // unchecked.
      std::vector<std::string> items(32, "Nulo");
      for (int kind : kKindItems) items[static_cast<size_t>(kind)] = KindCaption(kind);
      return items;
    }
    case 1:
      // Positions match the status numbers used in Filter: 1 processed, 2 pending, 4 in transit, 5
      // annulled. Reordering the texts would mislabel them.
      return {"Nula", "Procesada.", "Pendiente.", "Eliminada.", "Tránsito.", "Anulada."};
    case 2:
      return {"Precio de Venta", "Convenio de Precio", "Convenio de Descuento", "Precio de Venta",
              "Precio con Descuento", "Oferta", "Presentación"};
    default:
      return {};
  }
}

// Positions must agree with IndexField and with the cases of Range, where 1 takes text and 2 a
// date. The names are the shared form; ApplyShare derives the per-user one.
std::string TDocumentBrowserRules::IndexName(int position) {
  switch (position) {
    case 1: return "FTI_KEYDOCUMENTO";
    case 2: return "FTI_KEYFECHA";
    case 3: return "FTI_KEYPERSONACONTACTO";
    case 4: return "FTI_KEYRESPONSABLE";
    case 5: return "FTI_KEYORIGEN";
    default: return {};
  }
}

std::string TDocumentBrowserRules::IndexField(int position) {
  switch (position) {
    case 1: return "FTI_DOCUMENTO";
    case 2: return "FTI_FECHAEMISION";
    case 3: return "FTI_PERSONACONTACTO";
    case 4: return "FTI_RESPONSABLE";
    case 5: return "FTI_DOCUMENTOORIGEN";
    default: return {};
  }
}

TItemBrowserSettings TDocumentBrowserRules::ItemBrowser(const RegUnicoOperacion& row, const TDocumentMenuState& menu,
                                                        bool activar_factor, bool include_transito,
                                                        bool incluir_factor, bool es_venta) {
  TItemBrowserSettings settings;
  settings.ActivarFactorCambio = activar_factor;
  settings.IncludeTransito = include_transito;
  settings.IncluirFactor = incluir_factor;
  settings.EsVenta = es_venta;
  settings.NumberOperation = row.NAutoInc;
  // The same weights as in Filter, so one ticked entry gives the same status number in both
  // places.
  settings.StatusOperation = 2 * menu.Pendientes.Checked + menu.Procesadas.Checked + 4 * menu.Transito.Checked +
                             5 * menu.Anuladas.Checked;
  settings.SourceOperation = row.Tipo_Document;
  settings.IncluirLotes = row.IncLote;
  // Ends in " AND " on purpose of use: it is a prefix, and whoever takes it has to append another
  // condition before it is a valid filter.
  settings.SubFiltered = "( FDI_DOCUMENTO = " + FilterLiteral(row.U_Code) + ") AND " +
                         "( FDI_OPERACION_AUTOINCREMENT = " + std::to_string(row.NAutoInc) + ") AND ";
  settings.SourceName = "Detalle de Documento " + row.U_Code;
  return settings;
}
