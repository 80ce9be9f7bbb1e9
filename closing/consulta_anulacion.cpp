/*
 * Turns the stored copies of annulled documents into plain label texts and rows for a viewer. A
 * caller gets a header key, from Buscar or from its own source, and passes it to Labels, Motivo,
 * Pagos or Items. These can run in any order, because each one finds the header again through
 * FindHeader. They share the header table held by copia_, whose index and current record change
 * from call to call. Names of users, banks and products come from GetUser, which opens a table
 * object of its own and so leaves those cursors alone.
 */
#include "closing/consulta_anulacion.h"

#include <cmath>
#include <vector>

#include "closing/anulacion_copia.h"
#include "closing/anulacion_run.h"
#include "closing/anulacion_tablas.h"
#include "core/data/data_modules.h"
#include "core/data/module_support.h"
#include "core/document_records.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

// Strips spaces only, not tabs or line ends; a text of nothing but spaces gives an empty string.
// For "  12.50 " first is 2 and the last non-space is at 6, so 5 characters are kept.
std::string Trim(std::string text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A kind without a case, such as 5, gets an empty name; Pagos still lists its line and adds its
// amount to the total.
std::string NamePago(int32_t kind) {
  switch (kind) {
    case 0: return "Efectivo";
    case 1: return "Cheque";
    case 2: return "T.Débito";
    case 3: return "T.Crédito";
    case 4: return "Retención";
    case 6: return "Adelantos";
    case 7: return "Apartados";
    case 80: return "Otros 1";
    case 81: return "Otros 2";
    case 82: return "Otros 3";
    case 83: return "Otros 4";
    default: return "";
  }
}

}  // namespace

TConsultaAnulacion::TConsultaAnulacion(TKelvoDataModules& modules, int source_tipo)
    : modules_(modules), source_tipo_(source_tipo), copia_(std::make_unique<TAnulacionCopia>(modules)) {}

// Defined here and not in the header, where TAnulacionCopia is only declared: the unique_ptr needs
// the complete type to delete it.
TConsultaAnulacion::~TConsultaAnulacion() = default;

// Any radio value other than 1 counts as the invoice or purchase, so an unset selection of -1 does
// too.
int TConsultaAnulacion::Tipo(int radio) const {
  if (Ventas()) return radio == 1 ? _DevVentas : _Ventas;
  return radio == 1 ? _DevCompras : _Compras;
}

// The first argument is not source_tipo_: here 0 stands for sales and 2 for purchases.
std::string TConsultaAnulacion::FillCeros(const std::string& number) const {
  return TAnulacionRun::FillCeros(Ventas() ? 0 : 2, number, Settings().LenDocument);
}

// Several copies can carry the same kind and number, so the range is walked until the first
// visible one; hidden copies are passed over.
std::optional<int32_t> TConsultaAnulacion::Buscar(int radio, const std::string& number) {
  TNUXTORTable& h = copia_->Encabezados();
  h.Refresh();
  h.SetIndexName("FTI_KEYDOCUMENTO");
  const nuxtor::TKeyValues key{Variant(Tipo(radio)), Variant(1), Variant(number)};
  std::optional<int32_t> found;
  {
    // The inner block ends the range scope before the index is changed below.
    h.SetRange(key, key);
    TRangeScope range{h};
    // The key is copied into found before Next moves the cursor, so the extra step after a hit
    // does no harm.
    for (h.First(); !h.Eof() && !found; h.Next())
      if (h.FieldByName("FTI_VISIBLE")->AsBoolean()) found = h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  }
  h.SetIndexName("");  // the primary index, in every case
  return found;
}

// On success the cursor stays on the header, and the callers read their fields from there. The
// primary index is selected first because the key is the header's own number; FTI_VISIBLE is read
// only when the record was found.
bool TConsultaAnulacion::FindHeader(int32_t key) {
  TNUXTORTable& h = copia_->Encabezados();
  h.SetIndexName("");
  h.Refresh();
  return h.FindKey({Variant(key)}) && h.FieldByName("FTI_VISIBLE")->AsBoolean();
}

// Opens and closes the table on every call, so a list of 50 items opens the product table 50
// times. An empty key, a table that did not open and a missing record all give the same empty
// text.
std::string TConsultaAnulacion::GetUser(const std::string& table, const std::string& index, const std::string& key,
                                        const std::string& field, bool integer_key) {
  if (key.empty()) return {};
  TSistemaFiles& files = modules_.SistemaFiles;
  TNUXTORTable t;
  files.Openfiles(t, table + Settings().EXTDATOS, DataFolder(), &files.qzDataBaseI, true);
  if (!t.Active()) return {};
  t.SetIndexName(index);
  std::string value;
  bool found = false;
  if (integer_key) {
    // std::stol throws on text that does not start with a number or is out of range; that is
    // treated as not found.
    try {
      found = t.FindKey({Variant(static_cast<int32_t>(std::stol(key)))});
    } catch (...) {
      found = false;
    }
  } else {
    found = t.FindKey({Variant(key)});
  }
  if (found) value = t.FieldByName(field)->AsString();
  t.Close();
  return value;
}

// With DecimalAllowMto 2 the format is "%18.2N"; the width pads short amounts on the left.
std::string TConsultaAnulacion::Monto(double value) const {
  return Format("%18." + std::to_string(Settings().DecimalAllowMto) + "N", {value});
}

// The result has two halves of seven: indexes 0 to 6 for the document's data, 7 to 13 for its
// amounts. Unused places stay empty, and all 14 are empty when the header is not found.
std::array<std::string, 14> TConsultaAnulacion::Labels(int32_t key) {
  std::array<std::string, 14> labels{};
  if (!FindHeader(key)) return labels;
  const TKelvoSettings& s = Settings();
  TNUXTORTable& h = copia_->Encabezados();
  auto text = [&](const char* field) { return h.FieldByName(field)->AsString(); };
  auto amount = [&](const char* field) { return h.FieldByName(field)->AsFloat(); };
  std::vector<std::string> lines;
  lines.push_back("Fecha   : " + DateToStr(h.FieldByName("FTI_FECHAEMISION")->AsDateTime()) + " " +
                  TimeToStr(h.FieldByName("FTI_HORA")->AsDateTime()));
  lines.push_back("Usuario : " + text("FTI_MACHINENAME") + "-" +
                  GetUser("Susuarios", "CODIGO", text("FTI_USER"), "Nombre", true));
  const std::string responsable = text("FTI_RESPONSABLE");
  if (!Ventas()) {
    lines.push_back("Contacto: " + responsable + "-" + GetUser("Sproveedor", "", responsable, "FP_DESCRIPCION"));
  } else {
    const std::string seller = text("FTI_VENDEDORASIGNADO");
    lines.push_back(SinAmpersand("&Vendedores", false) + ": " + seller + "-" +
                    GetUser("Svendedores", "", seller, "FV_DESCRIPCION"));
    lines.push_back("Contacto: " + responsable + "-" + GetUser("Sclientes", "", responsable, "FC_DESCRIPCION"));
  }
  if (h.FieldByName("FTI_AUTORIZADOS")->AsInteger() > 0)
    lines.push_back(s.NameAutorizados + ": " +
                    GetUser("Sautorizados", "", text("FTI_AUTORIZADOS"), "FCA_DESCRIPCION", true));
  if (!text("FTI_NITCLIENTE").empty()) lines.push_back(s.IdentFiscal1 + ": " + text("FTI_NITCLIENTE"));
  if (!text("FTI_RIFCLIENTE").empty()) lines.push_back(s.IdentFiscal2 + ": " + text("FTI_RIFCLIENTE"));
  // Sales can fill all seven places (date, user, seller, contact, authorized person, two fiscal
  // numbers); purchases have no seller line and reach six at most. An eighth line would be dropped
  // here.
  for (std::size_t i = 0; i < lines.size() && i < 7; ++i) labels[i] = lines[i];
  // The amounts block starts at Label8; lines of 0 are skipped.
  std::vector<std::string> amounts;
  // The gross amount is added even when it is 0, so it always holds index 7; the later lines move
  // up over the skipped ones.
  amounts.push_back("Monto Bruto : " + Monto(amount("FTI_TOTALBRUTO")));
  const double descuentos = amount("FTI_DESCUENTO1MONTO") + amount("FTI_DESCUENTO2MONTO");
  if (descuentos > 0) amounts.push_back("Descuentos  : " + Monto(descuentos));
  if (amount("FTI_FLETEMONEDA") > 0) amounts.push_back(s.NameFleteVenta + ": " + Monto(amount("FTI_FLETEMONEDA")));
  if (amount("FTI_IMPUESTO1MONTO") > 0)
    amounts.push_back(s.TituloImpuesto1 + ": " + Monto(amount("FTI_IMPUESTO1MONTO")));
  if (amount("FTI_IMPUESTO2MONTO") > 0)
    amounts.push_back(s.TituloImpuesto2 + ": " + Monto(amount("FTI_IMPUESTO2MONTO")));
  if (amount("FTI_TOTALNETO") > 0) amounts.push_back("Total Neto : " + Monto(amount("FTI_TOTALNETO")));
  if (amount("FTI_SALDOOPERACION") > 0) amounts.push_back("Saldo : " + Monto(amount("FTI_SALDOOPERACION")));
  for (std::size_t i = 0; i < amounts.size() && 7 + i < labels.size(); ++i) labels[7 + i] = amounts[i];
  return labels;
}

std::string TConsultaAnulacion::Motivo(int32_t key) {
  if (!FindHeader(key)) return {};
  return copia_->Encabezados().FieldByName("FTI_DETALLECOMENTARIO")->AsString();
}

// total is cleared first, so it stays empty when the header is not found. With a header but no
// payments it still gets its text, with a sum of 0.
std::vector<TNodoConsultaPagos> TConsultaAnulacion::Pagos(int32_t key, std::string& total) {
  std::vector<TNodoConsultaPagos> rows;
  total.clear();
  if (!FindHeader(key)) return rows;
  const nuxtor::TField* blob = copia_->Encabezados().FieldByName("FTI_FORMADEPAGO");
  const AFormadePago pagos = DecodeFormasdePago(blob->IsNull() ? std::vector<uint8_t>() : blob->AsBytes());
  double sum = 0;
  for (const RegFormadePago& pago : pagos) {
    if (pago.MontoPago <= Currency()) continue;
    TNodoConsultaPagos row;
    row.TipoPago = pago.TipoPago;
    row.BancoTarjeta = pago.BancoTarjeta.str();
    row.Detalle = pago.Detalle.str();
    row.MontoPago = pago.MontoPago.ToDouble();
    row.NamePago = NamePago(pago.TipoPago);
    if (!row.BancoTarjeta.empty()) {
      // The kind decides which table the code belongs to: for 1 and 2 the institutions in sales or
      // the banks in purchases, for 3 the cards, whose key is an integer. Other kinds keep the
      // code without a name.
      if (pago.TipoPago == 1 || pago.TipoPago == 2) {
        row.NameBanco = Ventas() ? GetUser("SInstitucion", "", row.BancoTarjeta, "FIF_DESCRIPCION")
                                 : GetUser("Sbancos", "", row.BancoTarjeta, "FB_DESCRIPCION");
      } else if (pago.TipoPago == 3) {
        row.NameBanco = GetUser("Starjetas", "", row.BancoTarjeta, "FTJ_DESCRIPCION", true);
      }
    }
    sum += row.MontoPago;
    rows.push_back(std::move(row));
  }
  total = "Total Cancelado : " + Trim(Format("%20.2N", {sum}));
  return rows;
}

std::vector<TNodoConsultaFactura> TConsultaAnulacion::Items(int32_t key) {
  std::vector<TNodoConsultaFactura> rows;
  if (!FindHeader(key)) return rows;
  // The header's tax totals decide whether the lines' taxes count; they are read before the loop
  // over the detail table.
  const bool tax1 = copia_->Encabezados().FieldByName("FTI_IMPUESTO1MONTO")->AsFloat() > 0;
  const bool tax2 = copia_->Encabezados().FieldByName("FTI_IMPUESTO2MONTO")->AsFloat() > 0;
  TNUXTORTable& d = copia_->Detalle();
  d.Refresh();
  d.SetIndexName("FDI_KEYINFO");
  d.SetRange({Variant(key)}, {Variant(key)});
  TRangeScope range{d};
  for (d.First(); !d.Eof(); d.Next()) {
    TNodoConsultaFactura row;
    row.Codigo = d.FieldByName("FDI_CODIGO")->AsString();
    row.Descripcion = GetUser("Sinventario" + Settings().PREFIJOINV, "", row.Codigo, "FI_DESCRIPCION");
    row.Cantidad = d.FieldByName("FDI_CANTIDAD")->AsFloat();
    if (Ventas()) {
      row.PrecioUnitario = d.FieldByName("FDI_PRECIODEVENTA")->AsFloat();
    } else {
      // The purchase price is built from cost plus taxes: cost 10.00, first tax 1.60 and a header
      // without second tax give 11.60. Sales take the stored price as it is.
      row.PrecioUnitario = d.FieldByName("FDI_COSTOOPERACION")->AsFloat() +
                           (tax1 ? d.FieldByName("FDI_MONTOIMPUESTO1")->AsFloat() : 0) +
                           (tax2 ? d.FieldByName("FDI_MONTOIMPUESTO2")->AsFloat() : 0);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}
