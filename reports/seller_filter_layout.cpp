/*
 * Works out once, in the constructor, which parts of the sales-person filter a report option
 * shows, and keeps the outcome as hide flags, an offered-kinds array and a list of shown rows. The
 * query methods read those results and never go back to the facts, so changing a Hide flag
 * afterwards would not alter the row list. Choose and Backspace work apart from this, on the
 * choosers' texts and keys.
 */
#include "reports/seller_filter_layout.h"

#include <algorithm>

TSellerFilterLayout::TSellerFilterLayout(const TSellerFilterFacts& f) : Option(f.Option) {
  const int o = f.Option;
  HideCategorias = o == 0 || o == 1 || o == 3 || o == 5 || o == 6;
  HideZonas = f.HideZonas;
  HideTarjetas = o == 0 || o == 4 || o == 5;
  HideOperation = o == 0 || o == 5;
  HideStatusOp = o == 0 || o == 1 || o == 5 || o == 6;

  // A kind is offered once one such document has been numbered.
  const bool three_four = o == 3 || o == 4;
  // The order must match TSellerKind, whose value is the index used by KindOffered. A counter at 1
  // leaves its box out and 2 offers it; invoices are always offered.
  offered_ = {f.NoPresupuesto > 1 && three_four,
              true,
              f.NoFacturaLote > 1 && o == 3,
              f.NoApartado > 1,
              f.NoNotaEntrega > 1 && three_four,
              f.NoPedido > 1 && three_four,
              f.NoDevolucion > 1};

  const auto shown = [&](TSellerRow row) {
    switch (row) {
      case TSellerRow::Categorias:
      case TSellerRow::Inventario: return !HideCategorias;
      case TSellerRow::Cliente: return true;
      case TSellerRow::Deposito: return !HideOperation && f.HasDepositos;
      case TSellerRow::Zonas: return !HideZonas && f.HasZonas;
      case TSellerRow::Tarjetas: return !HideTarjetas && f.HasTarjetas;
      case TSellerRow::CentroCosto: return f.ContabInstalada && o == 6;
      case TSellerRow::Usuario: return !HideOperation && f.ShareDocument && f.UserLoggedIn;
      case TSellerRow::Clasificacion: return !HideOperation && f.ClasificacionEnabled;
    }
    return false;
  };
  // This list, not the enum values, sets the layout order: CentroCosto (7) comes before Usuario
  // (6).
  for (TSellerRow row : {TSellerRow::Categorias, TSellerRow::Inventario, TSellerRow::Cliente, TSellerRow::Deposito,
                         TSellerRow::Zonas, TSellerRow::Tarjetas, TSellerRow::CentroCosto, TSellerRow::Usuario,
                         TSellerRow::Clasificacion})
    if (shown(row)) shown_.push_back(row);
}

int TSellerFilterLayout::KindHeightSaved(int box_height) const {
  return static_cast<int>(std::count(offered_.begin(), offered_.end(), false)) * (box_height + 4);
}

bool TSellerFilterLayout::RowShown(TSellerRow row) const {
  return std::find(shown_.begin(), shown_.end(), row) != shown_.end();
}

int TSellerFilterLayout::RowHeightSaved(int edit_height) const {
  // 9 is the length of the constructor's row list and must change with it. Six rows shown at an
  // edit height of 21 save 3 * 28 = 84.
  return static_cast<int>(9 - shown_.size()) * (edit_height + 7);
}

void TSellerFilterLayout::Choose(int tag, const std::string& code, const std::string& text) {
  // Texts has eight slots, so the tag of Clasificacion (8) is ignored here.
  if (tag < 0 || tag > 7) return;
  const std::size_t t = static_cast<std::size_t>(tag);
  switch (tag) {
    case 3: KeyDeposito = code; Texts[t] = text; break;
    case 5: KeyTarjetas = code; Texts[t] = text; break;
    case 6: KeyUsuario = code; Texts[t] = text; break;
    case 7: KeyCentro = code; Texts[t] = code + "-" + text; break;
    default: Texts[t] = code; break;
  }
}

bool TSellerFilterLayout::Backspace(int tag) {
  if (!ReadOnly(tag)) return false;
  Texts[static_cast<std::size_t>(tag)].clear();
  return true;
}
