/*
 * Holds the rules behind the lines of a serial and stock adjustment, from the check on a new
 * product to the sheet row it is stored as. The functions take what they need as arguments; only
 * TOrdenMatrizFinder keeps state, the cell list of the last matrix product. The node lists and
 * sheet rows built here share the line's RandomPosTran, by which the posting later matches serials
 * to their line. Two functions write: Find may create a lot, and InsertarFilaAjuste appends to the
 * sheet.
 */
#include "documents/worksheets/ajuste_seriales_rules.h"

#include <algorithm>
#include <set>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/matrix_cells.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

const char* const kProductoYaIncluido = "El producto ya se encuenta incluido en la transacción.";

namespace {

// Strips spaces only; tabs and other blanks stay. Text made of spaces alone becomes empty.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Reads one axis of a category. The count caps the decoded list: five values with a count of 3
// give the first three, while a shorter list is not padded and a count of 0 gives none.
std::vector<std::string> Axis(TNUXTORTable& categories, const char* count_field, const char* list_field) {
  const int32_t count = categories.FieldByName(count_field)->AsInteger();
  if (count <= 0) return {};
  std::vector<std::string> values = DecodeAxis(categories.FieldByName(list_field)->AsString());
  if (static_cast<int32_t>(values.size()) > count) values.resize(count);
  return values;
}

}  // namespace

// A line of the same product without a lot blocks the product altogether. If the existing line has
// lot "A1", then " a1" is refused, while "B2" or an empty lot is accepted. Codes, unlike lots,
// must match exactly.
bool EsNuevoItem(const std::vector<const RegItemsProducto*>& lines, const std::string& code, const std::string& lot,
                 int editing) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const RegItemsProducto* line = lines[i];
    if (line == nullptr || static_cast<int>(i) == editing || line->Code.str() != code) continue;
    const std::string line_lot = Trim(line->NloteMatriz.str());
    if (line_lot.empty() || AnsiSameText(line_lot, Trim(lot))) return false;
  }
  return true;
}

// Sums over a range on the leading key fields, so handling 0 takes in all lots of the warehouse:
// visible rows of 4 and 6 and a hidden one of 5 give 10.
Currency ObtenerExistencia(TNUXTORTable& stock, int handling, const std::string& code, int32_t warehouse,
                           const std::string& lot) {
  if (handling < 0 || handling > 2) return Currency();
  TTableStateGuard guard(stock);
  stock.SetIndexName("");
  stock.Refresh();
  if (handling == 0) {
    stock.SetRange({Variant(int32_t{4}), Variant(code), Variant(warehouse)},
                   {Variant(int32_t{4}), Variant(code), Variant(warehouse)});
  } else {
    stock.SetRange({Variant(int32_t{4}), Variant(code), Variant(warehouse), Variant(lot)},
                   {Variant(int32_t{4}), Variant(code), Variant(warehouse), Variant(lot)});
  }
  Currency total;
  for (stock.First(); !stock.Eof(); stock.Next()) {
    if (stock.FieldByName("FT_VISIBLE")->AsBoolean()) total += stock.FieldByName("FT_EXISTENCIA")->AsCurrency();
  }
  stock.CancelRange();
  return total;
}

// Starts from position 1 and the text as given, which is also the answer when nothing matches in a
// matrix or the handling is neither 1 nor 2.
TOrdenMatriz TOrdenMatrizFinder::Find(int handling, const std::string& category, const std::string& code,
                                      const std::string& lot) {
  TOrdenMatriz found;
  found.Texto = lot;
  if (handling == 1) {
    TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
    int32_t active = 0;
    {
      TTableStateGuard guard(lots);
      lots.Refresh();
      lots.SetIndexName("FL_KEYLOAD");
      lots.SetRange({Variant(int32_t{3}), Variant(code)}, {Variant(int32_t{3}), Variant(code)});
      for (lots.First(); !lots.Eof(); lots.Next()) {
        if (!lots.FieldByName("FL_STATUS")->AsBoolean() || !lots.FieldByName("FL_VISIBLE")->AsBoolean()) continue;
        // Counts only active, visible lots, so hidden ones leave no gaps: a match after two such
        // lots is at position 3.
        ++active;
        if (!AnsiSameText(lots.FieldByName("FL_LOTE")->AsString(), lot)) continue;
        found.Posicion = active;
        found.Texto = lots.FieldByName("FL_LOTE")->AsString();
        found.Correlativo = lots.FieldByName("FL_CORRELATIVO")->AsInteger();
        found.Random = lots.FieldByName("FL_RANDOM")->AsInteger();
        lots.CancelRange();
        return found;
      }
      lots.CancelRange();
    }
    // GetRandomLote: a new active lot of the product.
    TTableStateGuard guard(lots);
    // Reached only when no active, visible lot matched. The search guard has ended with its block,
    // and the append runs under a guard of its own.
    lots.Append();
    try {
      lots.FieldByName("FL_CODIGO")->SetAsString(code);
      lots.FieldByName("FL_LOTE")->SetAsString(lot);
      lots.FieldByName("FL_RANDOM")->SetAsInteger(RandomAllow(0, 2147483647));
      lots.FieldByName("FL_TIPO")->SetAsInteger(3);
      lots.FieldByName("FL_VISIBLE")->SetAsBoolean(true);
      lots.FieldByName("FL_STATUS")->SetAsBoolean(true);
      lots.FieldByName("FL_IMPUESTO1VISIBLE")->SetAsBoolean(Settings().Impuesto1);
      lots.FieldByName("FL_IMPUESTO2VISIBLE")->SetAsBoolean(Settings().Impuesto2);
      lots.Post();
    } catch (...) {
      lots.Cancel();
      throw;
    }
    // Read from the row after Post; FL_CORRELATIVO is not assigned above.
    found.Correlativo = lots.FieldByName("FL_CORRELATIVO")->AsInteger();
    found.Random = lots.FieldByName("FL_RANDOM")->AsInteger();
    found.Posicion = active + 1;
    found.Creado = true;
    return found;
  }
  if (handling == 2) {
    // The cells are rebuilt only when the product code differs from the last one, so the lines of
    // one product share a single read of the category.
    if (code != ActualCode) {
      ListaMatrices.clear();
      ActualCode = code;
      TNUXTORTable& categories = modules_.InventarioFiles.FD_CATEGORIAS;
      TTableStateGuard guard(categories);
      categories.SetIndexName("");
      if (categories.FindKey({Variant(category)})) {
        ListaMatrices = MatrixCellTitles(Axis(categories, "FD_TALLAS_EJEX", "FD_DETALLE_EJEX"),
                                         Axis(categories, "FD_TALLAS_EJEY", "FD_DETALLE_EJEY"));
      }
      // Positions refer to the sorted list: cells B, C, A become A, B, C, and B is at position 2.
      // Changing the sort would change the positions handed out.
      std::sort(ListaMatrices.begin(), ListaMatrices.end());
    }
    for (size_t i = 0; i < ListaMatrices.size(); ++i) {
      if (!AnsiSameText(ListaMatrices[i], lot)) continue;
      found.Texto = ListaMatrices[i];
      found.Posicion = static_cast<int32_t>(i) + 1;
      return found;
    }
  }
  return found;
}

// Keeps the serials in the order read and in their first spelling: "ab1" followed by "AB1 " gives
// one node, "ab1". Repeats in other entries are not looked at.
std::vector<TNodosSeriales> GenerarSerialesOperacion(const std::vector<TNodoAjusteSerial>& serials, int entry,
                                                     const std::string& code, int32_t random_pos_tran,
                                                     int32_t warehouse) {
  std::vector<TNodosSeriales> nodes;
  std::set<std::string> taken;
  for (const TNodoAjusteSerial& serial : serials) {
    if (serial.NLinea != entry) continue;
    const std::string text = Trim(serial.NSerial);
    // insert reports false in second when the upper-cased text is already in the set, which drops
    // the repeat.
    if (text.empty() || !taken.insert(AnsiUpperCase(text)).second) continue;
    TNodosSeriales node;
    node.ProductoOrigen = code;
    node.RandomTrans = random_pos_tran;
    node.Data.Code = text;
    node.Data.Deposito = warehouse;
    nodes.push_back(std::move(node));
  }
  return nodes;
}

// Some columns carry values other than their names suggest: FA_EXISTENCIATEORICA takes the line's
// CostoPrecio, and FA_EXISTENCIAMINIMA its RandomPosTran, which TAdjustmentPosting turns back into
// an integer to find the line's serials.
void InsertarFilaAjuste(TNUXTORTable& sheet, const RegItemsProducto& line) {
  sheet.Append();
  try {
    const auto set_text = [&](const char* field, const std::string& value) {
      nuxtor::TField& target = *sheet.FieldByName(field);
      // Text longer than the field is cut to fit: with a size of 20, a value of 25 bytes keeps the
      // first 20. A size of 0 is taken as no limit.
      const int size = target.Size();
      target.SetAsString(size > 0 && static_cast<int>(value.size()) > size ? value.substr(0, size) : value);
    };
    // Without this mark GoUpdateItems would pass over the row.
    sheet.FieldByName("FA_HASUPDATE")->SetAsBoolean(true);
    set_text("FA_CODIGO", line.RealCode.str());
    sheet.FieldByName("FA_MANEJOINVENTARIO")->SetAsInteger(line._SourceItem);
    sheet.FieldByName("FA_DEPOSITOSOURCE")->SetAsInteger(line.DepositoUpdateS);
    set_text("FA_LOTE", line.NloteMatriz.str());
    sheet.FieldByName("FA_LOTERANDOM")->SetAsInteger(line.RandomLote);
    set_text("FA_DESCRIPCION", line.Descripcion.str());
    sheet.FieldByName("FA_EXISTENCIADETALLADA")->SetAsCurrency(Currency());
    sheet.FieldByName("FA_MANAGEDETALLADO")->SetAsBoolean(false);
    sheet.FieldByName("FA_EXISTENCIADECIMAL")->SetAsBoolean(line._Decimal);
    sheet.FieldByName("FA_EXISTENCIATEORICA")->SetAsCurrency(line.CostoPrecio);
    sheet.FieldByName("FA_EXISTENCIAFISICA")->SetAsCurrency(line.Cantidad);
    sheet.FieldByName("FA_DEPOSITOS")->SetAsBoolean(line.UsaDepositos);
    sheet.FieldByName("FA_EXISTENCIAMINIMA")->SetAsCurrency(Currency::FromInteger(line.RandomPosTran));
    // Any amount above zero tells the posting that the line uses serials.
    if (line.UsaSeriales) sheet.FieldByName("FA_EXISTENCIAMAXIMA")->SetAsCurrency(kUno);
    sheet.Post();
  } catch (...) {
    // Drops the half-filled row so the sheet is not left in insert state, then lets the caller see
    // the error.
    sheet.Cancel();
    throw;
  }
}
