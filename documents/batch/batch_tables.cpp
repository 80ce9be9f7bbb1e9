/*
 * Answers a batch run's questions about a customer with keyed lookups and range walks over tables
 * the caller has already opened, and writes the run's results back to rows. Every lookup arms a
 * TIndexRestore before it touches the index, because the cursors are shared with whoever opened
 * them. Values are copied into plain structs, so a result does not depend on where the cursor
 * moves next. A missing row is an ordinary answer: nullopt from the single-row reads, false from
 * AddInstalment.
 */
#include "documents/batch/batch_tables.h"

#include "documents/posting/posting_support.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;
using posting::TCancelRange;
using posting::TIndexRestore;
using posting::WriteRow;

namespace {

// Finds `key` on `index` of `table`; the index comes back on the caller's
// TIndexRestore.
bool Find(TNUXTORTable& table, const char* index, const nuxtor::TKeyValues& key) {
  table.SetIndexName(index);
  // The index must be chosen first, since the key parts are matched in order against the current
  // one. A hit leaves the cursor on the row, which is why callers read fields straight after it.
  return table.FindKey(key);
}

bool FlagOf(TNUXTORTable& t, const char* field) { return t.FieldByName(field)->AsBoolean(); }
std::string TextOf(TNUXTORTable& t, const char* field) { return t.FieldByName(field)->AsString(); }

}  // namespace

// Reads whatever row the cursor stands on, so the caller positions the table first.
TBatchCustomer BatchCustomerOf(TNUXTORTable& c) {
  TBatchCustomer out;
  out.Codigo = TextOf(c, "FC_CODIGO");
  out.Status = FlagOf(c, "FC_STATUS");
  out.Moneda = TextOf(c, "FC_MONEDA");
  // Both currency switches are text fields: only "1" counts as set, and a blank or other text
  // reads as false.
  out.MonedaCargosFijo = TextOf(c, "FC_MONEDACARGOSFIJO") == "1";
  out.MonedaConvenio = TextOf(c, "FC_MONEDACONVENIO") == "1";
  out.Frecuencia = c.FieldByName("FC_FRECUENCIA")->AsInteger();
  out.Exento = FlagOf(c, "FC_EXENTO");
  return out;
}

std::optional<TBatchFixed> TBatchTables::Fixed(const std::string& customer) {
  TNUXTORTable& f = *t_.Fixed;
  TIndexRestore index(f);
  // The leading "9" separates these customer rows from the "B" rows that Product reads from the
  // same table under a product code. WriteFixed uses the same key and so updates the row read
  // here.
  if (!Find(f, "", {Variant(std::string("9")), Variant(customer)})) return std::nullopt;
  return TBatchFixed{f.FieldByName("FX_ULTIMOCORTE")->AsDateTime(), f.FieldByName("FX_COMPRASANO")->AsCurrency()};
}

std::vector<TBatchCharge> TBatchTables::Charges(const std::string& customer) {
  TNUXTORTable& c = *t_.Charges;
  TIndexRestore index(c);
  c.SetIndexName("FCF_KEYLOAD");
  const nuxtor::TKeyValues key{Variant(int32_t{0}), Variant(customer)};
  // The same two-part key at both ends keeps every charge of this customer whose first index field
  // is 0, whatever follows in the index.
  c.SetRange(key, key);
  // Declared after the TIndexRestore and so destroyed before it: the range is cancelled while its
  // own index is still current.
  TCancelRange range{c};
  std::vector<TBatchCharge> out;
  for (c.First(); !c.Eof(); c.Next()) {
    TBatchCharge row;
    // Hidden and inactive charges are returned too; the flags travel with the row for the caller
    // to judge.
    row.Visible = FlagOf(c, "FCF_VISIBLE");
    row.Status = FlagOf(c, "FCF_STATUS");
    row.Cuotas = c.FieldByName("FCF_CUOTAS")->AsInteger();
    row.CuotasAplicadas = c.FieldByName("FCF_CUOTASAPLICADAS")->AsInteger();
    row.Producto = TextOf(c, "FCF_CODIGOPRODUCTO");
    row.Autorizado = TextOf(c, "FCF_AUTORIZADO");
    row.Cantidad = c.FieldByName("FCF_CANTIDAD")->AsCurrency();
    row.Precio = c.FieldByName("FCF_PRECIO")->AsInteger();
    row.Descuento = c.FieldByName("FCF_DESCUENTO")->AsFloat();
    row.AutoIncrement = c.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
    out.push_back(std::move(row));
  }
  return out;
}

std::optional<TBatchProduct> TBatchTables::Product(const std::string& code) {
  TNUXTORTable& p = *t_.Products;
  TIndexRestore index(p);
  if (!Find(p, "", {Variant(code)})) return std::nullopt;
  TBatchProduct out;
  out.Codigo = TextOf(p, "FI_CODIGO");
  out.Descripcion = TextOf(p, "FI_DESCRIPCION");
  out.Moneda = TextOf(p, "FI_MONEDA");
  out.Categoria = TextOf(p, "FI_CATEGORIA");
  out.Status = FlagOf(p, "FI_STATUS");
  out.ExistDecimal = FlagOf(p, "FI_EXISTDECIMAL");
  out.ManejoInventario = static_cast<uint8_t>(p.FieldByName("FI_MANEJOINVENTARIO")->AsInteger());
  out.Seriales = FlagOf(p, "FI_SERIALES");
  out.Depositos = FlagOf(p, "FI_DEPOSITOS");
  out.CompuestoSeriales = FlagOf(p, "FI_COMPUESTOSERIALES");
  out.Clasificacion = p.FieldByName("FI_CLASIFICACION")->AsInteger();
  out.Capacidad = p.FieldByName("FI_CAPACIDAD")->AsCurrency();
  out.SujetoAComision = FlagOf(p, "FI_SUJETOACOMISION");
  out.MontoComision = p.FieldByName("FI_MONTOCOMISION")->AsCurrency();
  out.MontoComisionP = FlagOf(p, "FI_MONTOCOMISIONP");
  out.VendedorFijoActivo = FlagOf(p, "FI_VENDEDORFIJOACTIVO");
  out.VendedorFijo = TextOf(p, "FI_VENDEDORFIJO");
  TNUXTORTable& f = *t_.Fixed;
  TIndexRestore fixed_index(f);
  // Costs sit in a row of their own. Without one the product is still returned, with Costos as
  // TBatchProduct initialises it. ReadFixedCostos works on the decoded image, so it comes second.
  if (Find(f, "", {Variant(std::string("B")), Variant(code)})) {
    const std::vector<uint8_t> image = f.FieldByName("FX_COSTOS")->AsBytes();
    out.Costos = CostosFromImage(image);
    ReadFixedCostos(out.Costos);
  }
  return out;
}

std::optional<TBatchAgreement> TBatchTables::Agreement(int kind, const std::string& customer,
                                                       const std::string& key) {
  TNUXTORTable& a = *t_.Agreements;
  TIndexRestore index(a);
  // FindKey reads under the table's lock with its change detection, so
  // agreements saved meanwhile are found without a refresh (which re-read
  // the cursor's window: most of a line's time).
  if (!Find(a, "", {Variant(int32_t{kind}), Variant(customer), Variant(key)})) return std::nullopt;
  // A hidden or expired agreement is returned as well; visibility and end date are left to the
  // caller.
  return TBatchAgreement{FlagOf(a, "FCV_VISIBLE"), a.FieldByName("FCV_FECHAFIN")->AsDateTime(),
                         a.FieldByName("FCV_PRECIODESCUENTO")->AsInteger(), FlagOf(a, "FCV_ESPORCENT"),
                         a.FieldByName("FCV_PORCPRECIO1")->AsFloat()};
}

std::optional<int> TBatchTables::ConvenioValida() {
  TNUXTORTable& s = *t_.Sistema;
  nuxtor::TField* field = s.FindField("TIPO_CONVENIOVALIDA");
  // nullopt means the column does not exist, which the caller can tell apart from a stored 0.
  if (field == nullptr) return std::nullopt;
  s.First();
  return field->AsInteger();
}

std::vector<TBatchAdvance> TBatchTables::Advances(const std::string& customer) {
  TNUXTORTable& r = *t_.Receivables;
  TIndexRestore index(r);
  r.SetIndexName("FCC_KEYTIPO");
  const nuxtor::TKeyValues key{Variant(customer), Variant(int32_t{6})};
  // Restricts the walk to this customer's rows with 6 as the second key part; rows with a zero
  // balance are included.
  r.SetRange(key, key);
  TCancelRange range{r};
  std::vector<TBatchAdvance> out;
  for (r.First(); !r.Eof(); r.Next())
    out.push_back({r.FieldByName("FCC_SALDODOCUMENTO")->AsCurrency(), r.FieldByName("FCC_SALDOMONEDAEXT")->AsCurrency(),
                   r.FieldByName("FCC_MONTOMONEDAEXT")->AsCurrency()});
  return out;
}

std::optional<TBatchPerson> TBatchTables::Person(int32_t code) {
  TNUXTORTable& p = *t_.Persons;
  TIndexRestore index(p);
  if (!Find(p, "", {Variant(code)})) return std::nullopt;
  return TBatchPerson{FlagOf(p, "FCA_STATUS"), TextOf(p, "FCA_CODIGOCLIENTE")};
}

std::optional<double> TBatchTables::CurrencyFactor(int32_t code) {
  TNUXTORTable& m = *t_.Currencies;
  TIndexRestore index(m);
  if (!Find(m, "", {Variant(code)})) return std::nullopt;
  return m.FieldByName("FM_FACTOR")->AsFloat();
}

void TBatchTables::WriteFixed(const std::string& customer, const TBatchFixed& row) {
  TNUXTORTable& f = *t_.Fixed;
  TIndexRestore index(f);
  // No row is created here when the customer has none, unlike WriteUltCorte, which adds it.
  if (!Find(f, "", {Variant(std::string("9")), Variant(customer)})) return;
  WriteRow(f, true, [&] {
    f.FieldByName("FX_ULTIMOCORTE")->SetAsDateTime(row.UltimoCorte);
    f.FieldByName("FX_COMPRASANO")->SetAsCurrency(row.ComprasAno);
  });
}

void TBatchTables::WriteUltCorte(const std::string& customer, TDateTime date) {
  if (t_.Cortes == nullptr) return;
  TNUXTORTable& c = *t_.Cortes;
  TIndexRestore index(c);
  const bool found = Find(c, "", {Variant(customer)});
  // `found` decides between changing the row and adding one; the key field is filled only for a
  // new row.
  WriteRow(c, found, [&] {
    if (!found) c.FieldByName("FCU_CODIGO")->SetAsString(customer);
    c.FieldByName("FCU_ULTIMOCORTE")->SetAsDateTime(date);
  });
}

bool TBatchTables::AddInstalment(const std::string& customer, const std::string& product, int32_t autoincrement) {
  TNUXTORTable& c = *t_.Charges;
  TIndexRestore index(c);
  // The autoincrement number ends the key because a customer can hold the same product in several
  // charges, and only one of them is to be counted.
  if (!Find(c, "FCF_KEYCARGO", {Variant(int32_t{0}), Variant(customer), Variant(product), Variant(autoincrement)}))
    return false;
  WriteRow(c, true, [&] {
    nuxtor::TField* used = c.FieldByName("FCF_CUOTASAPLICADAS");
    // Adds to the count stored in the row just found, not to one read earlier in the run: a stored
    // 4 becomes 5. The total in FCF_CUOTAS is not compared here.
    used->SetAsInteger(used->AsInteger() + 1);
  });
  return true;
}
