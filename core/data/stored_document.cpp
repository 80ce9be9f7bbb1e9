/*
 * Copies the current row of the documents table into a header record in memory, and answers the
 * questions a reprint asks about its warehouse, its lines and the user's settings.
 * ReadStoredHeader takes plain columns through small local readers, sends the two memo columns
 * through SplitMemoLines and hands the payment bytes to DecodeFormasdePago. The caller places each
 * table on its row first, except for StoredWarehouseName, which searches by itself. The reprint
 * functions look at the document kind, and where needed at UserOptions(), each time they are
 * called, so nothing is cached here.
 */
#include "core/data/stored_document.h"

#include <algorithm>
#include <cctype>
#include <span>
#include <string>
#include <vector>

#include "core/pascal_format.h"
#include "core/startup/user_options.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// The first `size` characters of a text (the header's own text widths).
std::string Cut(const std::string& text, std::size_t size) { return text.substr(0, size); }

// A text cut to at most 100 characters, not splitting a UTF-8 sequence.
std::string Piece(std::string_view text) {
  std::size_t end = 0;
  int characters = 0;
  while (end < text.size() && characters < 100) {
    const auto lead = static_cast<unsigned char>(text[end]);
    // The lead byte gives the length of the whole sequence: "ñ" starts with 0xC3, below 0xE0, so
    // it moves end by two bytes and counts as one character. The bytes that follow a lead byte are
    // skipped, not checked.
    end += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    ++characters;
  }
  // A text that breaks off inside a sequence can push end past its last byte, so the length is
  // held to the text's own size.
  return std::string(text.substr(0, std::min(end, text.size())));
}

// An empty piece counts as blank, because all_of is true for an empty range. The cast matters:
// isspace is undefined for the negative values a plain char can give for accented letters.
bool Blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

// Each reader looks its field up at the moment of the call and t is a reference, so the answers
// follow the table's cursor. Moving the table between two calls mixes columns of two rows.
std::string TStoredRow::S(const char* name) const { return t.FieldByName(name)->AsString(); }
int32_t TStoredRow::I(const char* name) const { return t.FieldByName(name)->AsInteger(); }
bool TStoredRow::B(const char* name) const { return t.FieldByName(name)->AsBoolean(); }
Currency TStoredRow::C(const char* name) const { return t.FieldByName(name)->AsCurrency(); }
TDateTime TStoredRow::D(const char* name) const { return t.FieldByName(name)->AsDateTime(); }

void SplitMemoLines(std::string_view text, ArrayDetalle& lines) {
  lines.fill(ShortString<100>());
  text = text.substr(0, 32767);
  std::size_t slot = 0;
  std::size_t start = 0;
  // start may equal the size, which substr accepts and turns into an empty piece. For "A\r\nB" the
  // pieces are "A", an empty one between the two break characters, and "B"; start then becomes 5,
  // past the size of 4, and the loop ends.
  while (start <= text.size() && slot < lines.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    // The slot number advances only for a piece that is kept, so the filled slots are contiguous
    // and blank lines of the memo leave no gaps. Leading spaces of a kept piece stay, and pieces
    // beyond the last slot are dropped.
    if (!Blank(piece)) lines[slot++] = Piece(piece);
    start = end + 1;
  }
}

// Works on the row the table stands on and never moves it. Some fields are assigned only under a
// condition (emission time text, payment lines, series, change in another currency) and otherwise
// keep what h already held, so pass a fresh header for each document.
void ReadStoredHeader(nuxtor::TNUXTORTable& table, RegEncOperacion& h) {
  const auto text = [&table](const char* name) { return table.FieldByName(name)->AsString(); };
  const auto money = [&table](const char* name) { return table.FieldByName(name)->AsCurrency(); };
  const auto whole = [&table](const char* name) { return table.FieldByName(name)->AsInteger(); };
  const auto flag = [&table](const char* name) { return table.FieldByName(name)->AsBoolean(); };
  const auto date = [&table](const char* name) { return table.FieldByName(name)->AsDateTime(); };
  h.NumeroDocumento = Cut(text("FTI_DOCUMENTO"), 30);
  h.Total_NumeroControl = Cut(text("FTI_NUMEROCONTROL"), 40);
  h.StatusOp = whole("FTI_STATUS");
  h.Dep_Source = whole("FTI_DEPOSITOSOURCE");
  h.Dep_Target = whole("FTI_DEPOSITODESTINO");
  h.TotalItems = whole("FTI_TOTALITEMS");
  h.TotalCosto = money("FTI_TOTALCOSTO");
  h.TotalCostoReal = money("FTI_TOTALCOSTOREAL");
  h.Clasificacion = whole("FTI_CLASIFICACION");
  h.DescripClasify = text("FTI_DESCRIPCLASIFY");
  h.Responsable = text("FTI_RESPONSABLE");
  h.ZonaVenta = text("FTI_ZONAVENTA");
  h.AutorizadoPor = text("FTI_AUTORIZADOPOR");
  h.Proposito = text("FTI_PROPOSITO");
  h.TieneLotes = flag("FTI_TIENELOTES");
  h.MonedaOp = whole("FTI_MONEDA");
  h.Total_FactorCambio = money("FTI_FACTORCAMBIO");
  h.Total_OrdenCompra = Cut(text("FTI_ORDENCOMPRA"), 40);
  h.Total_Bruto = money("FTI_TOTALBRUTO");
  h.Total_Dcto1Porcent = money("FTI_DESCUENTO1PORCENT");
  h.Total_Dcto1Moneda = money("FTI_DESCUENTO1MONTO");
  h.Total_Dcto1Origen = static_cast<int8_t>(whole("FTI_DESCUENTO1ORIGEN"));
  h.Total_Dcto2Porcent = money("FTI_DESCUENTO2PORCENT");
  h.Total_Dcto2Moneda = money("FTI_DESCUENTO2MONTO");
  h.Total_Dcto2Origen = static_cast<int8_t>(whole("FTI_DESCUENTO2ORIGEN"));
  h.Total_FletePorcent = money("FTI_FLETEPORCENT");
  h.Total_FleteMoneda = money("FTI_FLETEMONEDA");
  h.Total_FleteOrigen = static_cast<int8_t>(whole("FTI_FLETEORIGEN"));
  h.Total_FreeFlete = money("FTI_PORCENTFLETESINASIGNAR");
  h.Total_BaseImponible = money("FTI_BASEIMPONIBLE");
  h.Total_BaseImponibleImp2 = money("FTI_BASEIMPONIBLE2");
  h.Total_Imp1Porcent = money("FTI_IMPUESTO1PORCENT");
  h.Total_Imp1Moneda = money("FTI_IMPUESTO1MONTO");
  h.Total_Imp2Porcent = money("FTI_IMPUESTO2PORCENT");
  h.Total_Imp2Moneda = money("FTI_IMPUESTO2MONTO");
  h.Total_DescuentoCuadre = money("FTI_DESCUENTOCUADRE");
  h.Total_Neto = money("FTI_TOTALNETO");
  h.Total_SaldoOperacion = money("FTI_SALDOOPERACION");
  h.TotalF_Emision = date("FTI_FECHAEMISION");
  // Zero is taken as no stored time: the text in Total_HoraEmision is then left as the caller had
  // it.
  h.Total_Hora = date("FTI_HORA");
  // The time printed is the document's, not the reprint's.
  if (h.Total_Hora != 0) h.Total_HoraEmision = TimeToStr(h.Total_Hora);
  h.TotalF_Vencimiento = date("FTI_FECHAVENCIDO");
  h.Total_DiasVcto = whole("FTI_DIASVENCIMIENTO");
  h.Total_PersonaContacto = text("FTI_PERSONACONTACTO");
  h.Total_TelefonoContacto = text("FTI_TELEFONOCONTACTO");
  h.Total_ReciboCaja = text("FTI_NORECIBOCAJA");
  h.Total_CentroCosto = text("FTI_CTOCOSTO");
  SplitMemoLines(text("FTI_DETALLECOMENTARIO"), h.Total_DetalleComentario);
  h.Total_MonedaPago = whole("FTI_MONEDAPAGO");
  SplitMemoLines(text("FTI_DIRECCIONDESPACHO"), h.Total_DireccionDespacho);
  // The payment lines, of the kinds that take payments: the field's first
  // 1,680 bytes as stored.
  const int32_t kind = whole("FTI_TIPO");
  if (kind == 6 || kind == 7 || kind == 11 || kind == 12 || kind == 14) {
    std::vector<uint8_t> payments = table.FieldByName("FTI_FORMADEPAGO")->AsBytes();
    // 1,680 bytes are ten payment lines of 168 bytes. A shorter field needs no care here, since
    // DecodeFormasdePago fills the missing tail with zeros.
    if (payments.size() > 1680) payments.resize(1680);
    h.Total_RegistroCancelado = DecodeFormasdePago(std::span<const uint8_t>(payments));
  }
  h.Total_Vuelto = money("FTI_VUELTO");
  h.Total_VentaBruta = money("FTI_TOTALPRECIO");
  // The column is an integer but the header holds text, so a stored 7 becomes "7".
  h.Total_Autorizado = std::to_string(whole("FTI_AUTORIZADOS"));
  h.Total_IndexPrice = whole("FTI_TIPOPRECIO");
  h.Total_Excento = flag("FTI_EXCENTO");
  h.Total_CostoDeVenta = money("FTI_COSTODEVENTA");
  h.Total_RifCliente = Cut(text("FTI_RIFCLIENTE"), 50);
  h.Total_NitCliente = Cut(text("FTI_NITCLIENTE"), 50);
  h.Total_VendedorActivo = Cut(text("FTI_VENDEDORASIGNADO"), 50);
  h.Total_CobradorActivo = Cut(text("FTI_COBRADORASIGNADO"), 50);
  h.Total_NumeroFactLote = text("FTI_FACTURASLOTERANDOM");
  if (table.FindField("FTI_SERIE")) h.Total_Serie = text("FTI_SERIE");
  h.Total_Inicial = money("FTI_FINICIAL");
  h.Total_Intereses = money("FTI_FINTERESES");
  h.Total_InteresPorcent = money("FTI_FINTERESESP");
  h.Total_Manejo = money("FTI_FMANEJO");
  h.Total_ManejoPorcent = money("FTI_FMANEJOP");
  h.Total_CuotasExtras = money("FTI_FEXTRAORDINARIA");
  h.Total_NumeroCuotasExtra = whole("FTI_FCTDEXTRAORDINARIA");
  h.Total_InteresesExtas = money("FTI_FINTEXTRAORDINARIA");
  h.Total_MontoCuota = money("FTI_FMTOCUOTA");
  h.Total_NumeroCuotas = whole("FTI_FCTDCUOTA");
  h.Total_MontoCobranza = money("FTI_FCOBRANZA");
  h.Total_Financiamiento = money("FTI_TOTALFINANCIADO");
  h.Total_SaldoAFinanciar = money("FTI_SALDOFINANCIAR");
  // The header keeps this date as an amount holding the day number: 2024-01-01 is carried as
  // 45292. Whoever reads it has to turn it back into a TDateTime.
  h.Total_PrimeraCuota = Currency::FromDouble(date("FTI_PRIMERACUOTA"));
  h.Total_CapitalExtra = money("FTI_CAPITALCUOTAEXTRA");
  h.Total_IvaIntereses = money("FTI_IVAINTERESES");
  h.Total_DctoIVA_Alicuota = Currency::FromDouble(table.FieldByName("FTI_DCTOIVA")->AsFloat());
  h.Total_VtanaPago = static_cast<uint8_t>(whole("FTI_VTANAPAGO"));
  // The change given in another currency, when there was any.
  if (money("FTI_VUELTOORG") > Currency()) {
    h.Total_CambioCodeMoneda = text("FTI_MONEDACAMBIO");
    h.Total_CambioMonto = money("FTI_VUELTOORG");
    h.Total_CambioOrigen = static_cast<uint8_t>(whole("FTI_ORIGENCAMBIO"));
    h.Total_CambioCodeVuelto = text("FTI_CODECAMBIO");
    h.Total_TipoFactorCambio = static_cast<int16_t>(whole("FTI_TIPOFACTORCAMBIO"));
    h.Total_CambioFactor = money("FTI_FACTORVUELTO").ToDouble();
  }
}

// The key search goes by the active index, so the index is switched before FindKey and the
// caller's name is set again afterwards. The description is copied out before that second switch.
// Only the index is put back; the row the cursor stood on before the search is not.
std::string StoredWarehouseName(nuxtor::TNUXTORTable& warehouses, int32_t code) {
  const std::string index = warehouses.IndexName();
  warehouses.SetIndexName("");
  std::string name;
  if (warehouses.FindKey({nuxtor::Variant(code)})) name = warehouses.FieldByName("FDP_DESCRIPCION")->AsString();
  warehouses.SetIndexName(index);
  return name;
}

bool StoredLineReprints(const nuxtor::TDataSet& items) {
  // Only status 4 can hold a line back; with any other status the row prints before the options
  // are even looked at.
  if (items.FieldByName("FDI_STATUS")->AsInteger() != 4) return true;
  const TUserOptions& o = UserOptions();
  bool option = false;
  // The position of the option differs from kind to kind (11, 10, 27, 28), so a new kind needs its
  // own index. Kinds not listed, such as 11 and 12, print whatever is pending.
  switch (items.FieldByName("FDI_TIPOOPERACION")->AsInteger()) {
    case 5: option = o.OrdenCompraItem[11]; break;
    case 8: option = o.NotaEntregaPItem[10]; break;
    case 9: option = o.PresupuestoItem[27]; break;
    case 10: option = o.PedidosItem[27]; break;
    case 13: option = o.NEntregaItem[27]; break;
    case 14: option = o.ApartadosItem[28]; break;
    case 23: option = o.OrdenServicioItem[10]; break;
    default: return true;
  }
  // For an open line of kind 10 with the option on, a pending quantity of 0 keeps it off the
  // print-out and 2 lets it through. With the option off, both print.
  return !option || items.FieldByName("FDI_CANTIDADPENDIENTE")->AsCurrency() > Currency();
}

namespace {

// The address handed back lies inside the options object and is not a copy; UserFormatoName copies
// the name out at once. Null means that the kind has no such record, and callers must test for it.
const RegUsersOtros* UserOtros(int kind) {
  const TUserOptions& o = UserOptions();
  switch (kind) {
    case 5: return &o.SpecialOrdenCompraItem;
    case 6: return &o.SpecialComprasItem;
    case 7: return &o.SpecialDevComprasItem;
    case 8: return &o.SpecialNotaEntregaPItem;
    case 9: return &o.SpecialPresupuestoItem;
    case 10: return &o.SpecialPedidosItem;
    case 11: return &o.SpecialFacturaItem;
    case 12: return &o.SpecialDevolucionItem;
    case 13: return &o.SpecialNEntregaItem;
    case 14: return &o.SpecialApartadosItem;
    case 23: return &o.SpecialOServicioItem;
    default: return nullptr;
  }
}

}  // namespace

std::string UserFormatoName(int kind) {
  const RegUsersOtros* otros = UserOtros(kind);
  return otros ? otros->T_FormatoName : std::string();
}

// Position 10 has this meaning in these six arrays only. In the arrays of kinds 8 and 23,
// StoredLineReprints reads position 10 as the pending check, so those kinds must not be added
// here.
bool UserSortedItems(int kind) {
  const TUserOptions& o = UserOptions();
  switch (kind) {
    case 9: return o.PresupuestoItem[10];
    case 10: return o.PedidosItem[10];
    case 11: return o.FacturaItem[10];
    case 12: return o.DevolucionItem[10];
    case 13: return o.NEntregaItem[10];
    case 14: return o.ApartadosItem[10];
    default: return false;
  }
}
