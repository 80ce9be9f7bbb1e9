/*
 * Keeps hand-entered product and supplier links as a list in memory and turns it into table rows
 * on request. The same code serves both screens: tipo_operacion decides which code of a link is
 * the product, which the supplier, and which index leads with the master record.
 */
#include "masters/supplier_links.h"

#include "core/data/table_state_guard.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// The side's index: the master record's code first.
const char* SideIndex(uint8_t tipo_operacion) { return tipo_operacion == 0 ? "FTP_KEYLOAD" : "FTP_KEYPRODUCTO"; }

// Nine digits at most, so stoi cannot overflow: 999999999 fits an int32_t, ten digits might not.
// Signs and blanks are refused, and "007" gives 7.
bool WholeNumber(const std::string& text, int32_t& out) {
  if (text.empty() || text.size() > 9) return false;
  for (char ch : text)
    if (ch < '0' || ch > '9') return false;
  out = std::stoi(text);
  return true;
}

}  // namespace

bool SupplierLinkList::ListedText(const std::string& text) const {
  for (const TNodoLocalProductos& node : Nodes)
    if (node.Descripcion == text) return true;
  return false;
}

bool SupplierLinkList::Stored(nuxtor::TNUXTORTable& links, uint8_t tipo_operacion, const std::string& from_file,
                              const std::string& code) {
  // A master record without a code has no stored links to look for.
  if (from_file.empty()) return false;
  TTableStateGuard guard(links);
  links.Refresh();
  links.SetIndexName(SideIndex(tipo_operacion));
  const nuxtor::TKeyValues key{nuxtor::Variant(from_file), nuxtor::Variant(code)};
  // The key must follow the index, master code first and chosen code second. Rows of other types
  // may share it, so the whole range is searched.
  links.SetRange(key, key);
  for (links.First(); !links.Eof(); links.Next())
    if (links.FieldByName("FTP_TIPO")->AsInteger() == 0) return true;
  return false;
}

void SupplierLinkList::SaveData(nuxtor::TNUXTORTable& links, const std::string& code, const std::string& currency,
                                const std::string& local, uint8_t tipo_operacion) const {
  for (const TNodoLocalProductos& node : Nodes) {
    links.Append();
    links.FieldByName("FTP_TIPO")->SetAsInteger(0);
    // For supplier "P1" linked to product "A7", type 0 writes A7 here and P1 below; from A7's own
    // screen, type 1 arrives at the same pair.
    links.FieldByName("FTP_CODEPRODUCTO")->SetAsString(tipo_operacion == 0 ? node.Code : code);
    links.FieldByName("FTP_CODPROVEEDOR")->SetAsString(tipo_operacion == 0 ? code : node.Code);
    if (node.FechaCompra != 0) links.FieldByName("FTP_FECHACOMPRA")->SetAsFloat(node.FechaCompra);
    links.FieldByName("FTP_DOCUMENTO")->SetAsString(node.Documento);
    links.FieldByName("FTP_ULTCANTIDAD")->SetAsCurrency(node.Cantidad);
    links.FieldByName("FTP_ULTCOSTO")->SetAsCurrency(node.Costo);
    links.FieldByName("FTP_REFERENCIA")->SetAsString(node.Referencia);
    int32_t moneda = 0;
    // A currency code that is not a whole number leaves the field unset instead of failing the
    // row.
    if (WholeNumber(node.Moneda == 1 ? currency : local, moneda)) links.FieldByName("FTP_MONEDAOP")->SetAsInteger(moneda);
    links.FieldByName("FTP_FACTORCAMBIO")->SetAsCurrency(node.FactorCambio == Currency() ? Curr("1") : node.FactorCambio);
    links.FieldByName("FTP_PREFIXINVENTARIO")->SetAsString("");
    links.Post();
  }
}

std::vector<std::string> ProductSuppliers(nuxtor::TNUXTORTable& links, const std::string& product) {
  TTableStateGuard guard(links);
  links.Refresh();
  links.SetIndexName("FTP_KEYPRODUCTO");
  // Giving just the first part of the index key makes the range cover the product's rows whatever
  // their supplier.
  links.SetRange({nuxtor::Variant(product)}, {nuxtor::Variant(product)});
  std::vector<std::string> out;
  for (links.First(); !links.Eof(); links.Next())
    if (links.FieldByName("FTP_TIPO")->AsInteger() == 0) out.push_back(links.FieldByName("FTP_CODPROVEEDOR")->AsString());
  return out;
}
