/*
 * Turns a voucher record into the header that gets printed. Texts are cut to fixed lengths, the
 * tax bases and taxes pass through one conversion that acts only on foreign vouchers, and the memo
 * is split into the header's fixed array of detail lines.
 */
#include "reports/withholding_voucher_header.h"

#include "core/kelvo_library.h"

// Walks the text from break to break. A CR LF pair leaves an empty piece between its two
// characters, which the blank test drops, so "A\r\nB" gives two lines, not three. Unused entries
// stay empty.
ArrayDetalle VoucherMemo(const std::string& memo) {
  ArrayDetalle lines{};
  const std::string text = memo.substr(0, std::min<std::size_t>(memo.size(), 32767));
  std::size_t count = 0, start = 0;
  while (start <= text.size() && count < lines.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::size_t first = line.find_first_not_of(" \t");
    // The search only tests for blankness: leading spaces are kept and count towards the 100.
    if (first != std::string::npos) lines[count++] = line.substr(0, 100);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

RegEncOperacion VoucherHeader(const TVoucherRecord& r, int decimals,
                              const std::function<std::string(const std::string&)>& classification) {
  RegEncOperacion h;
  // A zero or negative foreign amount counts as local, and the values then pass unchanged.
  const bool foreign = r.MontoExt > Currency();
  // Out of the foreign currency: ÷ the voucher's factor (0 with no factor),
  // to the amount decimals.
  const auto converted = [&](Currency value) {
    return foreign ? TruncDecimalAllow(true, DivCero(value, r.Factor), decimals, true) : value;
  };
  h.Responsable = r.MasterCode;
  if (r.Clientes) h.Total_Autorizado = r.Autorizado;
  h.NumeroDocumento = r.Numero.substr(0, 30);
  h.TotalF_Emision = r.Emision;
  h.Total_OrdenCompra = r.Numero2.substr(0, 40);
  h.Total_OtrosCostos = r.Comision;
  h.TotalF_Vencimiento = r.Recepcion;
  h.Total_NumeroControl = r.Control.substr(0, 40);
  h.Total_BaseImponible = converted(r.Base);
  h.Total_Imp1Moneda = converted(r.Imp1);
  h.Total_BaseImponibleImp2 = converted(r.Base2);
  h.Total_Imp2Moneda = converted(r.Imp2);
  // The cost is the total less both taxes. With MontoExt 116, Imp1 576, Imp2 0 and Factor 36, the
  // tax becomes 16, the cost 100 and the net below 116 again.
  h.TotalCosto = foreign ? r.MontoExt - converted(r.Imp1 + r.Imp2) : r.MontoDocumento - r.Imp1 - r.Imp2;
  h.Total_SaldoOperacion = foreign ? r.SaldoExt : r.SaldoDocumento;
  h.Total_Neto = h.TotalCosto + h.Total_Imp1Moneda + h.Total_Imp2Moneda;
  // The withholding figures are copied as read, even for a foreign voucher.
  h.Total_DescuentoCuadre = r.BaseRetencion;
  h.Total_FleteMoneda = r.MontoRetencion;
  h.Total_FletePorcent = r.PagoOriginal;
  h.TotalCostoReal = r.Sustraendo;
  h.Total_VendedorActivo = r.NroVendedor.substr(0, 50);
  h.Total_FactorCambio = r.Factor;
  h.MonedaOp = h.Total_MonedaPago = r.Moneda;
  // Calling an empty std::function would throw, so without one the description keeps its default.
  if (classification) h.DescripClasify = classification(r.TipoOperacion);
  h.Total_DetalleComentario = VoucherMemo(r.Memo);
  return h;
}
