/*
 * Moves a customer's agreement rows between their table and a RelatedItemsList, and turns the line
 * editor's text into line values. Loading marks its lines OldItem, so a later insert writes just
 * the new ones. A rebuild matches rows to lines by kind and code, then hands the list to that same
 * insert with the matched lines marked. Both scans run inside a scoped range object, and both
 * writers share one function for the common fields.
 */
#include "masters/agreement_rules.h"

#include <map>
#include <stdexcept>
#include <utility>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// The customer's rows ranged on FCV_KEYCODE; the previous index and range
// come back when this ends, however it ends.
class TCustomerRange {
 public:
  TCustomerRange(nuxtor::TNUXTORTable& table, const std::string& customer)
      : table_(table), index_(table.IndexName()) {
    table_.Refresh();
    table_.SetIndexName("FCV_KEYCODE");
    table_.SetRange({nuxtor::Variant(customer)}, {nuxtor::Variant(customer)});
  }
  ~TCustomerRange() {
    try {
      // An exception between Edit and Post leaves the row open, so it is cancelled before the
      // range and index change.
      if (table_.State() != nuxtor::dsBrowse) table_.Cancel();
      table_.CancelRange();
      table_.SetIndexName(index_);
    } catch (...) {
      // Already unwinding from the error that matters.
    }
  }
  TCustomerRange(const TCustomerRange&) = delete;
  TCustomerRange& operator=(const TCustomerRange&) = delete;

 private:
  nuxtor::TNUXTORTable& table_;
  std::string index_;
};

// Fills the fields that insert and rewrite share. Customer and code are left to the caller: an
// insert sets them beforehand, a rewrite has already matched them. Setting FCV_VISIBLE is what
// brings a hidden row back, and position is the line's zero-based index in the list.
void WriteLine(nuxtor::TNUXTORTable& t, const RegPartes& line, int position, int moneda) {
  t.FieldByName("FCV_LINEA")->SetAsInteger(position);
  t.FieldByName("FCV_TIPO")->SetAsInteger(TipoConvenio(line));
  t.FieldByName("FCV_STATUS")->SetAsBoolean(true);
  t.FieldByName("FCV_VISIBLE")->SetAsBoolean(true);
  t.FieldByName("FCV_PORCPRECIO1")->SetAsCurrency(ValorConvenio(line, moneda));
  t.FieldByName("FCV_FECHAFIN")->SetAsDateTime(line.DateS);
  t.FieldByName("FCV_ESPORCENT")->SetAsBoolean(line.Esporcent);
  t.FieldByName("FCV_PRECIODESCUENTO")->SetAsInteger(line.Status ? 1 : 0);
}

std::string Trimmed(std::string_view text) { return TrimI(text, false, '\0'); }

}  // namespace

int TipoConvenio(const RegPartes& line) {
  if (!line.EditPrice) return kConvenioCategoria;
  return line.EnPresenta ? kConvenioGeneral : kConvenioProducto;
}

void SetTipoConvenio(RegPartes& line, int tipo) {
  line.EditPrice = tipo != kConvenioCategoria;
  line.EnPresenta = tipo == kConvenioGeneral;
}

Currency ValorConvenio(const RegPartes& line, int moneda) {
  return moneda == 1 ? line._RegCCosto.CostoActualEx : line._RegCCosto.CostoPromedioBs;
}

// Esporcent must be set before the call, since it chooses the slots: with moneda 1, 5% goes to
// both, while an amount of 12.5 goes to CostoActualEx alone and leaves the other slot as it was.
void SetValorConvenio(RegPartes& line, int moneda, Currency value) {
  if (line.Esporcent || moneda != 1) line._RegCCosto.CostoPromedioBs = value;
  if (line.Esporcent || moneda == 1) line._RegCCosto.CostoActualEx = value;
}

std::string CodigoConvenioExcedido(const std::string& code) {
  if (static_cast<int>(code.size()) <= kConvenioCodigoLongitud) return {};
  return "El código " + code + " excede la longitud permitida.";
}

void NuevaLineaConvenio(RegPartes& line, int tipo, const std::string& code, TDateTime today) {
  SetTipoConvenio(line, tipo);
  line._Code = code;
  line._Cantidad = Currency::FromInteger(1);
  line.Status = tipo != kConvenioProducto;
  line.Esporcent = false;
  line.DateS = DateOf(today) + kConvenioDias;
}

void PrecioDeProducto(RegPartes& line, const RegCostos& costos, int precio) {
  // Prices count from 1 and the array from 0, so precio 3 reads Precios[2]. The 0 that
  // NumeroDePrecio gives for no choice returns here.
  if (precio < 1 || precio > 6) return;
  const RegUnPrecio& p = costos.Precios[static_cast<size_t>(precio - 1)];
  line._RegCCosto.CostoPromedioBs = p.SinImpuesto;
  line._RegCCosto.CostoActualEx = p.TotalPrecioEx;
}

std::vector<TPrecioDefecto> PreciosDefecto(const std::array<std::string, 6>& names) {
  std::vector<TPrecioDefecto> out;
  for (int n = 0; n < 6; ++n) {
    std::string caption = Trimmed(names[static_cast<size_t>(n)]);
    // Trimmed again because a blank may stand before the colon: "Detal :" becomes "Detal". A lone
    // colon ends up empty and is skipped.
    if (!caption.empty() && caption.back() == ':') caption = Trimmed(caption.substr(0, caption.size() - 1));
    if (caption.empty()) continue;
    // The number follows the position in names, not in the result: if just the second name is
    // empty, the third becomes item 1 with Numero 3.
    out.push_back({caption, n + 1});
  }
  return out;
}

int NumeroDePrecio(const std::vector<TPrecioDefecto>& precios, int item) {
  if (item < 0 || item >= static_cast<int>(precios.size())) return 0;
  return precios[static_cast<size_t>(item)].Numero;
}

std::string TextoEdicionConvenio(const RegPartes& line, int moneda) {
  return ValorConvenio(line, moneda).ToPlainString(FormatSettings().DecimalSeparator) + (line.Esporcent ? "%" : "");
}

std::string TextoValorConvenio(const RegPartes& line, int moneda, int decimals) {
  return Format("%20.*N", {decimals, ValorConvenio(line, moneda)}) + (line.Esporcent ? "%" : "");
}

// Every refusal returns before the first write to the line. A percent sign counts wherever it
// stands; with a comma for thousands and a point for decimals, "1,250.5" is parsed as 1250.5.
// Empty text, or a percent sign alone, is read as 0.
std::string LeerConvenio(RegPartes& line, int moneda, bool descuento, std::string_view numero,
                         std::string_view fecha, TDateTime today) {
  std::string plain;
  bool percent = false;
  for (char c : numero) {
    if (c == '%') {
      percent = true;
    } else if (c != ' ' && c != FormatSettings().ThousandSeparator) {
      plain += c;
    }
  }
  if (plain.empty()) plain = "0";
  Currency value;
  if (!TryStrToCurr(plain, value)) return "El valor " + Trimmed(numero) + " no es un número válido.";
  if (value < Currency()) return "El valor del convenio no puede ser negativo.";
  if (percent && !descuento) return "Un convenio de precio se indica en monto, no en porcentaje.";
  if (percent && value > Currency::FromInteger(100)) return "El porcentaje de descuento no puede exceder 100.";
  TDateTime date = 0;
  if (!TryStrToDate(Trimmed(fecha), date)) date = DateOf(today);
  // An amount that was a percentage has no value in the other currency.
  if (line.Esporcent && !percent) {
    line._RegCCosto.CostoPromedioBs = Currency();
    line._RegCCosto.CostoActualEx = Currency();
  }
  line.Status = descuento;
  line.Esporcent = percent;
  // Runs after Esporcent is set, which decides the slots. Changing 5% to 12.5 with moneda 0 leaves
  // 12.5 national and 0 foreign, as both were cleared above.
  SetValorConvenio(line, moneda, value);
  line.DateS = date;
  return {};
}

void CargarConvenios(nuxtor::TNUXTORTable& convenios, const std::string& customer, int moneda,
                     const TDescribeConvenio& describe, RelatedItemsList& list) {
  list.Clear();
  TCustomerRange range(convenios, customer);
  for (convenios.First(); !convenios.Eof(); convenios.Next()) {
    if (!convenios.FieldByName("FCV_VISIBLE")->AsBoolean()) continue;
    auto line = std::make_shared<RegPartes>();
    const int tipo = convenios.FieldByName("FCV_TIPO")->AsInteger();
    SetTipoConvenio(*line, tipo);
    line->_Code = convenios.FieldByName("FCV_DPTOPRODUCTO")->AsString();
    line->_Cantidad = Currency::FromInteger(1);
    line->Esporcent = convenios.FieldByName("FCV_ESPORCENT")->AsBoolean();
    SetValorConvenio(*line, moneda, convenios.FieldByName("FCV_PORCPRECIO1")->AsCurrency());
    line->DateS = convenios.FieldByName("FCV_FECHAFIN")->AsDateTime();
    line->Status = convenios.FieldByName("FCV_PRECIODESCUENTO")->AsInteger() == 1;
    line->OldItem = true;
    const std::string description =
        tipo == kConvenioGeneral ? std::string(kConvenioGeneralTexto) : (describe ? describe(tipo, line->_Code) : "");
    list.AddLoaded(LineaRelacionada(convenios.FieldByName("FCV_LINEA")->AsInteger(), line->_Code, description),
                   line);
  }
  list.Sort();
}

void InsertarConvenios(nuxtor::TNUXTORTable& convenios, const RelatedItemsList& list, const std::string& customer,
                       int moneda, const std::vector<bool>& skip) {
  const std::vector<TNodo> nodos = list.Nodos();
  for (size_t n = 0; n < nodos.size(); ++n) {
    const TNodo& line = nodos[n];
    if (!line || line->OldItem || (n < skip.size() && skip[n])) continue;
    // The field would cut it, and the agreement would never be found.
    if (const std::string refused = CodigoConvenioExcedido(line->_Code); !refused.empty())
      throw std::invalid_argument(refused);
    convenios.Append();
    try {
      convenios.FieldByName("FCV_CLIENTE")->SetAsString(customer);
      convenios.FieldByName("FCV_DPTOPRODUCTO")->SetAsString(line->_Code);
      // The index n counts skipped lines too, so FCV_LINEA is the place in the whole list: a new
      // line after two loaded ones gets 2.
      WriteLine(convenios, *line, static_cast<int>(n), moneda);
      convenios.Post();
    } catch (...) {
      // Drops just the row being appended; rows posted for earlier lines are not undone here.
      convenios.Cancel();
      throw;
    }
  }
}

// With new lines A and B of one kind and stored rows A and C of that kind, row A is rewritten with
// FCV_LINEA 0, row C is hidden, and B is inserted with FCV_LINEA 1.
void ReconstruirConvenios(nuxtor::TNUXTORTable& convenios, const RelatedItemsList& list, const std::string& customer,
                          int moneda) {
  const std::vector<TNodo> nodos = list.Nodos();
  std::vector<bool> matched(nodos.size(), false);
  // The first line of each kind and code.
  std::map<std::pair<int, std::string>, size_t> first;
  for (size_t n = 0; n < nodos.size(); ++n)
    if (nodos[n]) first.try_emplace({TipoConvenio(*nodos[n]), nodos[n]->_Code}, n);
  {
    // The inner block ends the range before InsertarConvenios appends, so the inserts run under
    // the caller's own index and range.
    TCustomerRange range(convenios, customer);
    // Hidden rows are scanned as well; skipping them would insert a second row when a line's kind
    // and code come back.
    for (convenios.First(); !convenios.Eof(); convenios.Next()) {
      const auto line = first.find(
          {convenios.FieldByName("FCV_TIPO")->AsInteger(), convenios.FieldByName("FCV_DPTOPRODUCTO")->AsString()});
      const size_t found = line == first.end() ? nodos.size() : line->second;
      convenios.Edit();
      if (found < nodos.size()) {
        matched[found] = true;
        WriteLine(convenios, *nodos[found], static_cast<int>(found), moneda);
      } else {
        convenios.FieldByName("FCV_VISIBLE")->SetAsBoolean(false);
      }
      convenios.Post();
    }
  }
  InsertarConvenios(convenios, list, customer, moneda, matched);
}
