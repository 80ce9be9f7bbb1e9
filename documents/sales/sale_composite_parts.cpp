/*
 * Runs the acceptance of a sales line whose product is made of parts. SerialesyPartesDelCompuesto
 * rekeys a modified line's nodes and calls Flujo, which fills Rows from the stored nodes or the
 * standard parts, tests the stock and opens the dialog. The dialog edits Rows and the serial work
 * list ItemsSerialesCompuesto. Only after it closes are they written back under the line's key, by
 * InsertaPartesDelcompuesto and SaveSerialesCompuesto.
 */
#include "documents/sales/sale_composite_parts.h"

#include <algorithm>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "documents/framework/serial_lists.h"
#include "documents/framework/transaccion_data.h"
#include "documents/sales/sales_stock.h"

namespace {

// Cuts longer text and fills shorter text with spaces, so the result is exactly `width` bytes.
// InsertaPartesDelcompuesto relies on this to find the description at a fixed offset.
std::string Pad(const std::string& text, std::size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

// Units of `value` rounded half up to a whole number.
int64_t Whole(Currency value) { return value.RoundTo(0).Scaled() / Currency::kScale; }

}  // namespace

std::string TextoParte(int position, const std::string& code, const std::string& description) {
  return Format("%6.6d", {position}) + Pad(code, 30) + Pad(description, 60);
}

Currency TSaleCompositeParts::Rounded(Currency value) const {
  return TruncDecimalAllow(true, value, Settings.AmountDecimals, true);
}

void TSaleCompositeParts::MoverClave(int32_t from, int32_t to) {
  // Nodes on key 0 are left alone. Moved nodes can't be told from others already on `to`, so `to`
  // must not belong to another line.
  if (from == to || from == 0) return;
  for (TNodosCompuestos& node : data_.ItemsCompuesto)
    if (node.RandomTrans == from) node.RandomTrans = to;
  for (TNodosSeriales& node : data_.ItemsSeriales)
    if (node.RandomTrans == from) node.RandomTrans = to;
}

bool TSaleCompositeParts::SerialesyPartesDelCompuesto(RegItemsProducto& line, int32_t key, int32_t previous_key,
                                                      bool modify, IPartesCompuestoDialog& dialog) {
  // With neither serials nor part changes in use the line is accepted at once, with no stock test
  // and no part nodes written.
  if (!Settings.ManageSeriales && !Settings.AllowChangeCompuestos) return true;
  // Comes first because Flujo looks for the line's nodes and serials under `key` alone.
  if (modify) MoverClave(previous_key, key);
  const bool accepted = Flujo(line, key, modify, dialog);
  // A refused change leaves the line as it was, its nodes on its old key.
  if (!accepted && modify) MoverClave(key, previous_key);
  Line = nullptr;
  return accepted;
}

bool TSaleCompositeParts::Flujo(RegItemsProducto& line, int32_t key, bool modify, IPartesCompuestoDialog& dialog) {
  const TCompositeSettings& s = Settings;
  Line = &line;
  LineKey = key;
  const std::string code = line.RealCode.str();
  const Currency quantity = line.Cantidad;
  SourceCode = code;
  IncludeSeriales = s.ManageSeriales;
  IncludePartes = s.AllowChangeCompuestos;
  IncludeImpuestos = s.DisplayIVAGrid;
  ActualPrice = line.CostoPrecio;
  ChangedPartes = false;
  const std::string units = std::to_string(Whole(quantity));
  const bool serials = s.ManageSeriales && line.PartesUsanSeriales;
  Caption = serials ? "Serializacion de Partes del compuesto para " + units + " Items."
                    : "Partes de productos compuestos para " + units + " Items.";
  // The order of the conditions matters: EsElMismoCompuesto erases nodes, so it must run only for
  // a modified line whose parts may change. The same composite keeps the parts of this sale; a
  // replaced one gets its standard parts.
  if (modify && IncludePartes && EsElMismoCompuesto(true, code, key))
    ReloadPartesFromList(key);
  else
    LoadPartesNormal(code);
  for (RegParteVenta& row : Rows) {
    const std::optional<TParteStock> stock = source_.StockParte(row._Code, s.Deposito);
    row.ExistenciaAct = stock ? stock->Available : Currency();
  }
  // ReadOnly stops IncluirParte, BorrarParte and SetCantidad; AsignarSeriales does not look at it,
  // so serials can still be chosen.
  ReadOnly = !IncludePartes ||
             (modify && ((s.WindowKind == _DevVentas && s.SourceKind == _Ventas) ||
                         (s.SourceKind == _NEntregaClientes && s.SourceStatus == 4)));
  if (!s.AllowNegative && !CheckExistenciaDePartes(quantity)) return false;
  if (IncludePartes || serials) {
    // A modified line starts from its stored serials, because this list replaces them after the
    // dialog; starting empty would drop them.
    if (modify)
      CleanAndLoadListaSerialesCompuestos(code, key);
    else
      data_.ItemsSerialesCompuesto.clear();
    // What the dialog shows on opening.
    EditNewPrice = ActualPrice;
    SourceRegCosto = code.empty() ? RegCostos{} : source_.CostosCompuesto(code);
    dialog.Execute(*this);
    // Counted before the stored serials are touched, so a refusal leaves them in place. With 3
    // composites and one serial-using part at 2 per unit, exactly 6 are demanded; more are refused
    // as well as fewer.
    if (s.ForceSeriales && s.ManageSeriales &&
        static_cast<int64_t>(data_.ItemsSerialesCompuesto.size()) != GetTotSeriales(quantity.RoundTo(0))) {
      window_.UsersMessage(48);
      return false;
    }
    // Erase before saving: the new nodes carry the same code and key, so the other order would
    // delete them too.
    if (modify) FirstSerialesAnteriores(code, key);
    SaveSerialesCompuesto(key);
    data_.ItemsSerialesCompuesto.clear();
  }
  InsertaPartesDelcompuesto(key, quantity, modify);
  if (s.AllowChangeCompuestos && ChangedPartes)
    window_.ReviewPrecioDeVenta(line, CostoCompuestoCalculado(1), CostoCompuestoCalculado(0), SourceRegCosto);
  return true;
}

void TSaleCompositeParts::LoadPartesNormal(const std::string& code) {
  Rows = source_.PartesNormal(code);
  for (std::size_t i = 0; i < Rows.size(); ++i)
    Rows[i].Text = TextoParte(static_cast<int>(i + 1), Rows[i]._Code, Rows[i].Descripcion);
  ListEnabled = !Rows.empty();
}

// Decides on the first row that falls short; a supervisor's approval there accepts the whole line.
// Parts without a product record, or of a kind other than 0 and 3, are not tested.
bool TSaleCompositeParts::CheckExistenciaDePartes(Currency quantity) {
  const TCompositeSettings& s = Settings;
  for (const RegParteVenta& row : Rows) {
    const std::optional<TParteStock> stock = source_.StockParte(row._Code, s.Deposito);
    if (!stock || (stock->Kind != 0 && stock->Kind != 3)) continue;
    Currency in_list = window_.InsideTheList(row._Code, 0) + window_.InsideCompuesto(row._Code);
    if (stock->Capacity > Currency::FromInteger(1))
      in_list += TSalesStock::PaquetesExcedidos(window_.InsideTheList(row._Code, 1), stock->LooseStock, stock->Capacity);
    const Currency remaining = stock->Available - in_list;
    // Using up the stock exactly passes. With 10 available and 4 in the list, 6 remain: a part at
    // 2 per unit allows 3 composites, while 4 would need 8.
    if (!(remaining < row._Cantidad * quantity)) continue;
    if (s.WarmingExist) {
      std::string text = "La cantidad supera " + PalabraExistencia(s.NameExistencia) + " Disponible en " +
                         stock->Descripcion + "." + "\r";
      if (s.ShowExistencia) text += "Disponible en " + s.DepositoNombre + ": " + remaining.ToPlainString();
      window_.Message(text, mtWarning);
    }
    return s.AllowPassWord && window_.Supervisor();
  }
  return true;
}

void TSaleCompositeParts::DeleteCompuestos(int32_t key) {
  std::erase_if(data_.ItemsCompuesto, [key](const TNodosCompuestos& n) { return n.RandomTrans == key; });
}

void TSaleCompositeParts::InsertaPartesDelcompuesto(int32_t key, Currency quantity, bool modify) {
  // When parts may change, the nodes are rebuilt from Rows, so parts taken out in the dialog do
  // not survive. Otherwise the search below updates only quantity and warehouse of the nodes it
  // finds, keeping the costs, price and description recorded earlier.
  if (modify && Settings.AllowChangeCompuestos) DeleteCompuestos(key);
  const std::string code = Line != nullptr ? Line->RealCode.str() : SourceCode;
  const int32_t warehouse = Line != nullptr ? Line->DepositoUpdateS : Settings.Deposito;
  for (const RegParteVenta& row : Rows) {
    if (modify) {
      auto found = std::find_if(data_.ItemsCompuesto.begin(), data_.ItemsCompuesto.end(), [&](const TNodosCompuestos& n) {
        return n.RandomTrans == key && n.ProductoOrigen == code && n.SubProducto == row._Code;
      });
      if (found != data_.ItemsCompuesto.end()) {
        found->ParteXcantidad = quantity * row._Cantidad;
        found->DepOrigenComp = warehouse;
        continue;
      }
    }
    TNodosCompuestos node;
    node.ProductoOrigen = code;
    node.SubProducto = row._Code;
    node.RandomTrans = key;
    // The total for the line, while PCantidad is the amount per composite: 3 composites at 2 per
    // unit store 6 and 2. ReloadPartesFromList rebuilds the row from the second.
    node.ParteXcantidad = quantity * row._Cantidad;
    node.DepOrigenComp = warehouse;
    node.PCantidad = row._Cantidad;
    node.PSinImpuesto = row._RegCCosto.Precios[0].SinImpuesto;
    node.PCostoPromedioBs = row._RegCCosto.CostoPromedioBs;
    node.PCostoActualBs = row._RegCCosto.CostoActualBs;
    node.PUsaDecimal = !row.SinDecimales;
    node.PUsaSeriales = row.UsaSeriales;
    node.PUsaTallas = row.UsaTallas;
    node.PUsaLotes = row.UsaLotes;
    node.PClasificacion = row.Clasificacion;
    // The first 36 bytes are the position (6) and the code (30); the rest is the description,
    // still padded.
    node.PDescripcion = row.Text.size() > 36 ? row.Text.substr(36) : std::string();
    data_.ItemsCompuesto.push_back(std::move(node));
  }
}

// Not a plain test: it first erases the nodes on `key` that belong to another composite. Erasing
// even one makes the answer false, and need_parts also asks for at least one node of `code`.
bool TSaleCompositeParts::EsElMismoCompuesto(bool need_parts, const std::string& code, int32_t key) {
  const std::size_t removed = std::erase_if(data_.ItemsCompuesto, [&](const TNodosCompuestos& n) {
    return n.RandomTrans == key && n.ProductoOrigen != code;
  });
  bool same = removed == 0;
  if (need_parts)
    same = same && std::any_of(data_.ItemsCompuesto.begin(), data_.ItemsCompuesto.end(), [&](const TNodosCompuestos& n) {
             return n.RandomTrans == key && n.ProductoOrigen == code;
           });
  return same;
}

// Rebuilds Rows in the nodes' stored order. A node keeps only the first price level and two costs,
// so the rest of _RegCCosto stays at its defaults; Flujo fills in the stock shown afterwards.
void TSaleCompositeParts::ReloadPartesFromList(int32_t key) {
  Rows.clear();
  for (std::size_t i = 0; i < data_.ItemsCompuesto.size(); ++i) {
    const TNodosCompuestos& n = data_.ItemsCompuesto[i];
    if (n.RandomTrans != key) continue;
    RegParteVenta row;
    row._Code = n.SubProducto;
    row.Descripcion = TrimI(n.PDescripcion, false, '\0');
    row._Cantidad = n.PCantidad;
    row._RegCCosto.CostoPromedioBs = n.PCostoPromedioBs;
    row._RegCCosto.CostoActualBs = n.PCostoActualBs;
    row._RegCCosto.Precios[0].SinImpuesto = n.PSinImpuesto;
    row.UsaSeriales = n.PUsaSeriales;
    row.UsaTallas = n.PUsaTallas;
    row.UsaLotes = n.PUsaLotes;
    row.Clasificacion = n.PClasificacion;
    row.SinDecimales = !n.PUsaDecimal;
    row.OldItem = true;
    row.Text = TextoParte(static_cast<int>(i + 1), n.SubProducto, n.PDescripcion);
    Rows.push_back(std::move(row));
  }
  ListEnabled = !Rows.empty();
}

// ---- Serials.

int32_t TSaleCompositeParts::GetTotSeriales(Currency units) const {
  // Each part is rounded before adding: 3 units of serial-using parts at 2 and 0.5 give 6 + 2 = 8,
  // as 1.5 rounds up.
  int64_t total = 0;
  for (const RegParteVenta& row : Rows)
    if (row.UsaSeriales) total += Whole(units * row._Cantidad);
  return static_cast<int32_t>(total);
}

int32_t TSaleCompositeParts::SerialesNecesarios(int row) const {
  if (row < 0 || row >= static_cast<int>(Rows.size()) || Line == nullptr) return 0;
  return static_cast<int32_t>(Whole(Line->Cantidad * Rows[row]._Cantidad));
}

void TSaleCompositeParts::CleanAndLoadListaSerialesCompuestos(const std::string& code, int32_t key) {
  data_.ItemsSerialesCompuesto.clear();
  // Serial nodes name their products the other way round from part nodes: SubProducto holds the
  // composite's code and ProductoOrigen the part's. The nodes are copied, so ItemsSeriales still
  // holds them if the line is refused.
  for (const TNodosSeriales& n : data_.ItemsSeriales)
    if (n.SubProducto == code && n.RandomTrans == key) data_.ItemsSerialesCompuesto.push_back(n);
}

void TSaleCompositeParts::FirstSerialesAnteriores(const std::string& code, int32_t key) {
  std::erase_if(data_.ItemsSeriales,
                [&](const TNodosSeriales& n) { return n.SubProducto == code && n.RandomTrans == key; });
}

void TSaleCompositeParts::SaveSerialesCompuesto(int32_t key) {
  for (TNodosSeriales n : data_.ItemsSerialesCompuesto) {
    n.RandomTrans = key;
    data_.ItemsSeriales.push_back(std::move(n));
  }
}

void TSaleCompositeParts::DeleteSerialesCompuesto(const std::string& part) {
  std::erase_if(data_.ItemsSerialesCompuesto, [&](const TNodosSeriales& n) { return n.ProductoOrigen == part; });
}

void TSaleCompositeParts::AsignarSeriales(int row, const std::vector<TRegBaseSerial>& chosen, int32_t source_sequence) {
  if (row < 0 || row >= static_cast<int>(Rows.size())) return;
  // Dropping the part's earlier choice first makes a new choice replace it instead of adding to
  // it.
  DeleteSerialesCompuesto(Rows[row]._Code);
  InsertSeriales(data_.ItemsSerialesCompuesto, chosen, Rows[row]._Code, SourceCode, LineKey, source_sequence);
}

// ---- The dialog's operations.

bool TSaleCompositeParts::IncluirParte(const std::string& code) {
  // A composite can't be its own part, and a code may appear once: nodes and serials are found by
  // part code, so two rows sharing one could not be told apart.
  if (ReadOnly || code.empty() || code == SourceCode) return false;
  for (const RegParteVenta& row : Rows)
    if (row._Code == code) return false;
  std::optional<RegParteVenta> part = source_.Parte(code);
  if (!part) return false;
  if (part->_Cantidad == Currency()) part->_Cantidad = Currency::FromInteger(1);
  if (const std::optional<TParteStock> stock = source_.StockParte(code, Settings.Deposito)) part->ExistenciaAct = stock->Available;
  part->Text = TextoParte(static_cast<int>(Rows.size() + 1), part->_Code, part->Descripcion);
  Rows.push_back(std::move(*part));
  ListEnabled = true;
  RecalcularPrecios();
  return true;
}

void TSaleCompositeParts::BorrarParte(int row) {
  if (ReadOnly || row < 0 || row >= static_cast<int>(Rows.size())) return;
  // Must run before the erase, while Rows[row] is still this part; otherwise the work list would
  // keep serials of a part no longer sold.
  if (Rows[row].UsaSeriales) DeleteSerialesCompuesto(Rows[row]._Code);
  Rows.erase(Rows.begin() + row);
  ListEnabled = !Rows.empty();
  RecalcularPrecios();
}

void TSaleCompositeParts::SetCantidad(int row, Currency quantity) {
  if (ReadOnly || row < 0 || row >= static_cast<int>(Rows.size()) || quantity <= Currency()) return;
  Rows[row]._Cantidad = quantity;
  RecalcularPrecios();
}

Currency TSaleCompositeParts::CostoCompuestoCalculado(int mode) const {
  if (!ListEnabled) return Currency();
  Currency total;
  for (const RegParteVenta& row : Rows) {
    if (mode == 0) {
      // A factor of zero or less counts as 1. Average cost 100 at 2 per unit with factor 4 gives
      // 50; the other mode applies no factor, so a current cost of 100 gives 200.
      const Currency factor = Settings.FactorLocal > Currency() ? Settings.FactorLocal : Currency::FromInteger(1);
      total += Currency::MulDiv(row._RegCCosto.CostoPromedioBs, row._Cantidad, factor);
    } else {
      total += row._RegCCosto.CostoActualBs * row._Cantidad;
    }
  }
  return total;
}

// Carries the parts' average cost through each price level: cost, price before tax, taxes, total.
// The line itself is not changed here; setting ChangedPartes makes Flujo call ReviewPrecioDeVenta
// for it.
void TSaleCompositeParts::RecalcularPrecios() {
  ActualPrice = CostoCompuestoCalculado(0);
  RegCostos& r = SourceRegCosto;
  const Currency cost = Rounded(ActualPrice);
  const Currency factor = Settings.FactorLocal > Currency() ? Settings.FactorLocal : Currency::FromInteger(1);
  r.CostoPromedioBs = cost;
  for (RegUnPrecio& level : r.Precios) {
    Currency price;
    // A percentage is a margin on the price, not on the cost: cost 80 with 20 gives 80 × 100 ÷ 80
    // = 100. At 100 the divisor would be zero, so the price becomes 0. A fixed profit is divided
    // by the factor: cost 80, profit 20 and factor 4 give 85.
    if (level.PorcUtil)
      price = level.Utilidad == kCien ? Currency() : Currency::MulDiv(cost, kCien, kCien - level.Utilidad);
    else
      price = cost + Currency::MulDiv(level.Utilidad, Currency::FromInteger(1), factor);
    level.SinImpuesto = Rounded(price);
    // Both taxes are taken on the same rounded pre-tax price, not one on the other: 100 at 16
    // gives 16. A percentage tax that is exempt or does not apply is set to 0, clearing an earlier
    // amount.
    auto tax = [&](bool percent, Currency rate, bool applies, bool exempt, Currency& amount) {
      if (!percent) return;  // a fixed amount stays
      amount = applies && !exempt ? Rounded(Currency::MulDiv(level.SinImpuesto, rate, kCien)) : Currency();
    };
    tax(r.PorcentImp1, r.MImpuesto1, r.VImpuesto1, r.Excento1, level.MtoImpuesto1);
    tax(r.PorcentImp2, r.MImpuesto2, r.VImpuesto2, r.Excento2, level.MtoImpuesto2);
    level.TotalPrecio = level.SinImpuesto + level.MtoImpuesto1 + level.MtoImpuesto2;
  }
  // Clamped so that a level outside the table uses the nearest one instead of reading past the
  // array.
  const RegUnPrecio& chosen = r.Precios[std::clamp<int32_t>(Settings.SenderPrice, 0, kPriceLevels - 1)];
  EditNewPrice = IncludeImpuestos ? chosen.SinImpuesto + chosen.MtoImpuesto1 + chosen.MtoImpuesto2 : chosen.SinImpuesto;
  ChangedPartes = true;
}

Currency TSaleCompositeParts::PrecioParte(const RegParteVenta& row) const {
  const RegUnPrecio& level = row._RegCCosto.Precios[std::clamp<int32_t>(Settings.SenderPrice, 0, kPriceLevels - 1)];
  return IncludeImpuestos ? level.TotalPrecio : level.SinImpuesto;
}

// ---- Hooks.

bool TSaleCompositeParts::CompuestosModificados(const TDocumentEntries& lines) {
  if (!Settings.AllowChangeCompuestos) return false;
  // Written as i + 1 < size because size() - 1 would wrap around on an empty list.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const RegItemsProducto* line = lines[i].Item.get();
    if (line == nullptr || line->TipoProducto != 2) continue;
    const std::vector<RegParteVenta> standard = source_.PartesNormal(line->RealCode.str());
    const int32_t key = line->RandomPosTran;
    bool modified = false;
    // This pass finds standard parts removed or given another quantity, the next one finds parts
    // added. The quantity per unit is compared, so selling 5 composites instead of 1 is no change.
    for (const RegParteVenta& part : standard) {
      const bool kept = std::any_of(data_.ItemsCompuesto.begin(), data_.ItemsCompuesto.end(), [&](const TNodosCompuestos& n) {
        return n.RandomTrans == key && n.SubProducto == part._Code && n.PCantidad == part._Cantidad;
      });
      if (!kept) modified = true;
    }
    for (const TNodosCompuestos& n : data_.ItemsCompuesto) {
      if (n.RandomTrans != key) continue;
      if (std::none_of(standard.begin(), standard.end(), [&](const RegParteVenta& p) { return p._Code == n.SubProducto; }))
        modified = true;
    }
    if (modified) {
      window_.Message(kModificados, mtWarning);
      return true;
    }
  }
  return false;
}

bool TSaleCompositeParts::LoadSerialesValidos(int32_t window_kind, int32_t status, int32_t kind) {
  // Tested before the status, so this pair gives false even with status 2 or 4.
  if (window_kind == _NEntregaClientes && kind == _NEntregaClientes) return false;
  if (status == 2 || status == 4) return true;
  return window_kind == _DevVentas && status == 1 && kind == _Ventas;
}
