/*
 * Builds the text of two tickets, one string per printed line: a preliminary of the sale on screen
 * and a reprint of a stored document. Both follow the same path: company lines, document data,
 * column titles, the items with their memo and serial lines, then the totals, and they share the
 * helpers that lay out the columns. Preliminar works out taxes from the snapshot's lines and
 * scales by its F0. Reimpresion sums just the subtotal and takes the other totals from the stored
 * header, scaled by the stored factor. Serial packing and the second-tax permission come from the
 * fiscal document code, so both outputs obey the same rules.
 */
#include "documents/sales/fiscal_ticket.h"

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/text_codec.h"

namespace {

constexpr int kLineasDetalle = 20;

bool Blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

Currency Cien() { return Currency::FromInteger(100); }
// Has to match the Cut of the fiscal document code, so that a tax on the preliminary is truncated
// like the printed one.
Currency Cut(Currency amount) { return TruncDecimalAllow(true, amount, 0, true); }

Currency NumeroMostrado(const std::string& text) {
  Currency value;
  // A label that does not parse counts as zero, which prints a discount of 0 and leaves the
  // freight line out.
  if (!TryStrToCurr(Convert_Mask(text, 2), value)) return Currency();
  return value;
}

// `text` cut or padded with blanks to `width` characters.
std::string Celda(const std::string& text, std::size_t width) {
  // Width is measured in characters, not bytes, so accented text still lines up with the columns.
  std::string cell = Utf8Left(text, width);
  const std::size_t length = Utf8Length(cell);
  if (length < width) cell.append(width - length, ' ');
  return cell;
}

// The widths here repeat those in LineaItem: 24, 6 and 8 with single blanks between, 40 in total.
// Change them together.
const char* const kTitulos = "Descripcion              Cant.     Monto";
const char* const kRaya = "------------------------ ------ --------";
const char* const kRayaTotales = "-------------------- ------ ------------";

}  // namespace

std::string TicketBuilder::FormatCantidad(Currency cantidad) {
  // Whole quantities lose their decimals: 3 prints as "     3" and 2.5 as "  2.50". Six is a
  // minimum width, so 1234.5 takes seven characters and pushes the amount one column to the right.
  const bool fraccion = cantidad.TruncTo(0) != cantidad;
  return Format(fraccion ? "%6.2f" : "%6.0f", {cantidad.ToDouble()});
}

std::string TicketBuilder::FormatTitulos(const std::string& titulo) {
  // The title is cut after the colon is added, so a title of 20 characters or more loses the
  // colon. "SubTotal" gets its colon and 11 blanks.
  return Celda(titulo + ":" + std::string(15, ' '), 20);
}

std::string TicketBuilder::LineaTotal(const std::string& titulo, Currency monto) {
  return FormatTitulos(titulo) + Format("%12.02N", {monto});
}

std::string TicketBuilder::LineaItem(const std::string& descripcion, Currency cantidad, Currency monto) {
  return Celda(descripcion, 24) + " " + FormatCantidad(cantidad) + " " + Format("%8.2f", {monto.ToDouble()});
}

void TicketBuilder::Empresa(std::vector<std::string>& out, const std::string& ident) {
  const TKelvoSettings& s = Settings();
  // Company lines left blank in the settings are skipped, but the identification line below is
  // printed even when its values are empty.
  for (const std::string* line : {&s.Nombre_Empresa, &s.Direccion01, &s.Direccion02, &s.Telefonos})
    if (!Blank(*line)) out.push_back(*line);
  out.push_back(ident + " " + s.RIF);
}

void TicketBuilder::Encabezados(std::vector<std::string>& out) {
  out.push_back(kTitulos);
  out.push_back(kRaya);
}

void TicketBuilder::Detalle(std::vector<std::string>& out, const RegItemsProducto& line,
                            const std::vector<TNodosSeriales>* seriales, const TFiscalStation& station) {
  // Counts the memo lines from 0, whereas LineasSeriales numbers from 1, hence the n + 1 below.
  // With 18 memo lines the serials start at 19 and get two lines.
  int n = 0;
  if (station.IncluirDetalleItem)
    for (const auto& memo : line.DetalleMemo)
      if (!Blank(memo.str()) && n < kLineasDetalle) {
        out.push_back(memo.str());
        ++n;
      }
  if (station.IncluirSeriales && seriales != nullptr)
    for (const std::string& serial : LineasSeriales(*seriales, line.RandomPosTran, n + 1)) out.push_back(serial);
}

std::vector<std::string> TicketBuilder::Preliminar(const TFiscalSaleWindow& w, const TFiscalStation& station,
                                                   const std::string& caption, const std::string& fecha) {
  const TKelvoSettings& s = Settings();
  std::vector<std::string> out;
  Empresa(out, s.IdentFiscal1);
  out.push_back(AnsiUpperCase(caption) + "-PRELIMINAR");
  if (!w.DocumentoOrigen.empty()) out.push_back("Doc.Origen  : " + w.DocumentoOrigen);
  out.push_back("Fecha       : " + fecha);
  out.push_back("CLIENTE     : " + w.Contacto);
  out.push_back("RIF/C.I.    : " + w.Fiscal2);
  Encabezados(out);
  // The station setting does not change during a ticket, so it is checked once before the loop.
  const bool iva2 = ImpuestoDosPermitido(station.ModoIva);
  Currency subtotal, tax1, tax2;
  for (const RegItemsProducto& line : w.Items) {
    const Currency amount = w.F0 * line.PrecioConDescuento * line.Cantidad;
    out.push_back(LineaItem(line.DetalleDescr.str(), line.Cantidad, amount));
    Detalle(out, line, &w.Seriales, station);
    // Both rates start at zero and at most one is set, so a line adds to a single tax. Tax 1 is
    // tested first, and an exempt customer keeps zero.
    Currency rate1, rate2;
    if (line.MontoImpuesto1 > Currency())
      rate1 = w.ExcentoImpuestos ? Currency() : line.IVA1;
    else if (iva2 && line.MontoImpuesto2 > Currency())
      rate2 = w.ExcentoImpuestos ? Currency() : line.IVA2;
    subtotal += amount;
    // Truncation is done per line before adding, as in the fiscal document; truncating the sum
    // instead could give a different total.
    tax1 += Cut(Currency::MulDiv(amount, rate1, Cien()));
    tax2 += Cut(Currency::MulDiv(amount, rate2, Cien()));
  }
  out.push_back(kRayaTotales);
  out.push_back(LineaTotal("SubTotal", subtotal));
  const TAmountEdit& descuento = w.Descuento1;
  if (descuento.Value > Currency()) {
    Currency percent, amount;
    // The edit and its label show the same discount in opposite forms, one as a percentage and the
    // other as money. Whichever way it was typed, this yields the percentage for the taxes and the
    // scaled money for the printed line.
    if (descuento.IsPercent()) {
      percent = descuento.Value;
      amount = NumeroMostrado(descuento.Label) * w.F0;
    } else {
      amount = w.F0 * descuento.Value;
      percent = NumeroMostrado(descuento.Label);
    }
    out.push_back(LineaTotal("Descuento", amount));
    // The discount lowers the item taxes by its percentage and must come before the freight is
    // added. Item tax 10 less 10% is 9, and freight tax of 2 makes 11; in the other order the
    // freight's tax would be discounted too, giving 10.8.
    for (Currency* tax : {&tax1, &tax2})
      if (*tax > Currency()) *tax -= Currency::MulDiv(*tax, percent, Cien());
  }
  Currency freight;
  const TAmountEdit& flete = w.Flete;
  if (flete.Value > Currency()) {
    // Freight stays in the document's currency here; F0 is applied where it is taxed and where it
    // is printed, so scaling it at this point would count the factor twice.
    freight = flete.IsPercent() ? NumeroMostrado(flete.Label) : flete.Value;
    if (s.FleteSVentas1) tax1 += Cut(Currency::MulDiv(w.F0 * freight, s.MtoIva1, Cien()));
    if (s.FleteSVentas2) tax2 += Cut(Currency::MulDiv(w.F0 * freight, s.MtoIva2, Cien()));
  }
  if (tax1 > Currency()) out.push_back(LineaTotal(s.TituloImpuesto1, tax1));
  if (tax2 > Currency()) out.push_back(LineaTotal(s.TituloImpuesto2, tax2));
  // Freight is zero unless the block above set it, so a sale without freight prints no line for
  // it.
  if (freight > Currency()) out.push_back(LineaTotal(s.NameFleteVenta, w.F0 * freight));
  out.push_back(LineaTotal("Total", w.F0 * w.TotalNeto.Value));
  for (const std::string& line : w.MemoDetalle)
    if (!Blank(line)) out.push_back(line);
  return out;
}

std::vector<std::string> TicketBuilder::Reimpresion(const RegEncOperacion& h,
                                                    const std::vector<const RegItemsProducto*>& items,
                                                    const std::vector<TNodosSeriales>& seriales,
                                                    const TFiscalStation& station, const std::string& caption) {
  const TKelvoSettings& s = Settings();
  // The stored factor: the same document reprints the same amounts.
  const Currency f2 = h.Total_FactorCambio > Currency() ? h.Total_FactorCambio : Currency::FromInteger(1);
  std::vector<std::string> out;
  Empresa(out, s.IdentFiscal2);
  out.push_back(AnsiUpperCase(caption) + "-" + h.NumeroDocumento.str());
  if (!h.Total_OrdenCompra.str().empty()) out.push_back("Doc.Origen  : " + h.Total_OrdenCompra.str());
  out.push_back("Fecha       : " + DateToStr(h.TotalF_Emision));
  out.push_back("CLIENTE     : " + h.Total_PersonaContacto);
  out.push_back("RIF/C.I.    : " + h.Total_RifCliente.str());
  Encabezados(out);
  Currency subtotal;
  for (const RegItemsProducto* line : items) {
    // The items are pointers and are not checked for null, so the caller must pass valid records
    // that live until the call returns.
    const Currency amount = f2 * line->PrecioConDescuento * line->Cantidad;
    out.push_back(LineaItem(line->DetalleDescr.str(), line->Cantidad, amount));
    Detalle(out, *line, &seriales, station);
    subtotal += amount;
  }
  out.push_back(kRayaTotales);
  out.push_back(LineaTotal("SubTotal", subtotal));
  // The percentage decides whether the line appears, while the money amount is what prints,
  // negated so that it reads as a deduction.
  if (h.Total_Dcto1Porcent > Currency()) out.push_back(LineaTotal("Descuento", -(f2 * h.Total_Dcto1Moneda)));
  if (h.Total_FleteMoneda > Currency()) out.push_back(LineaTotal(s.NameFleteVenta, f2 * h.Total_FleteMoneda));
  // Stored taxes are scaled and printed as they are. They are not derived again from the items, so
  // later changes to the tax settings affect just the titles.
  if (h.Total_Imp1Moneda > Currency()) out.push_back(LineaTotal(s.TituloImpuesto1, f2 * h.Total_Imp1Moneda));
  if (h.Total_Imp2Moneda > Currency()) out.push_back(LineaTotal(s.TituloImpuesto2, f2 * h.Total_Imp2Moneda));
  if (h.Total_Neto > Currency()) out.push_back(LineaTotal("Total", f2 * h.Total_Neto));
  for (const auto& line : h.Total_DetalleComentario)
    if (!Blank(line.str())) out.push_back(line.str());
  return out;
}
