/*
 * Turns a stored return's payments into payment lines whose sum stays within the converted net,
 * and composes the customer display's two lines from the calculator's fields. The two jobs share
 * no state. The rebuilding asks the payment window through the callbacks in names and skips the
 * steps whose callback is not set, so lines are still built without them.
 */
#include "documents/sales/totals_stored.h"

#include <algorithm>
#include <cstring>

#include "core/kelvo_library.h"
#include "core/settings.h"
#include "core/startup/user_options.h"
#include "core/text_codec.h"
#include "documents/framework/grid_metrics.h"
#include "documents/sales/total_ventas_calculator.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/engine_error.h"

namespace {

std::string Trim(const std::string& text) {
  // Text of only spaces and tabs must return here, because substr would throw on a start of npos.
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

TReturnPayments RebuildReturnPayments(const AFormadePago& stored, Currency net, Currency factor,
                                      const TReturnPaymentNames& names) {
  TReturnPayments out;
  const Currency cap = net * factor;
  // Every one of the ten entries: the last is a payment line like the others.
  for (const RegFormadePago& entry : stored) {
    if (entry.MontoPago <= Currency()) continue;
    Currency amount = entry.MontoPago;
    // Keeps Total at or below cap. With a cap of 100, entries of 60, 70 and 5 give lines of 60 and
    // 40, and the third is dropped.
    if (out.Total + amount > cap) amount = cap - out.Total;
    if (amount <= Currency()) continue;  // the net is already paid
    TRegMontoCancelado line;
    line.Monto = amount;
    out.Total += amount;
    line.OrigenPago = entry.OrigenPago;
    line.Tipo = entry.TipoPago;
    // Fills both the index and NamePago, and must run before Descripcion, which takes the index.
    if (names.RealIndex) line.IndexComboPago = names.RealIndex(entry.OrigenPago, entry.TipoPago, line.NamePago);
    line.EsNodoIVA = entry.RetencionIVA;
    if (names.MontoPorcent) line.MontoPorcent = names.MontoPorcent(entry);
    line.CodeBanco = entry.BancoTarjeta.str().substr(0, 30);
    if (!line.CodeBanco.str().empty() && names.Descripcion)
      line.DescripBanco = names.Descripcion(entry.OrigenPago, line.IndexComboPago, line.CodeBanco.str(), entry.TipoPago)
                              .substr(0, 50);
    line.CodeDetalle = entry.Detalle.str().substr(0, 50);
    // With 100 stored, 40 typed and only 25 left to return, the proportion gives 10.
    if (entry.MontoBsViejos > Currency()) {
      // A payment cut to what the return gives back keeps its amount as
      // typed (the foreign amount of a currency line) in the same proportion:
      // the whole of it would refund more than the line is worth.
      line.MontoBsViejos =
          amount == entry.MontoPago
              ? entry.MontoBsViejos
              : TruncDecimalAllow(true, Currency::MulDiv(entry.MontoBsViejos, amount, entry.MontoPago), 0, false);
      // Replaces the bank code set above, so it has to come after the description lookup that uses
      // that code.
      line.CodeBanco = std::to_string(entry.TipoPago);
      line.MontoBaseRet = entry.BaseRetencion;
      line.RetenXServicio = 0;
      // RetenXServicio stays 0 when the payment form is not found.
      if (names.MonedaTipo)
        if (std::optional<uint8_t> tipo = names.MonedaTipo(entry.TipoPago)) line.RetenXServicio = *tipo;
    }
    out.Lines.push_back(std::move(line));
  }
  return out;
}

std::pair<std::string, std::string> VisorLines(uint8_t index, const TTotalVentasCalculator& calc,
                                               const std::string& caption_tax1, const std::string& caption_tax2) {
  std::string first;
  switch (index) {
    case 0: first = "Dscto:" + Trim(calc.Edit_Descuento1.Text) + "=" + calc.Edit_Descuento1.Label; break;
    case 1: first = "Dscto:" + Trim(calc.Edit_Descuento2.Text) + "=" + calc.Edit_Descuento2.Label; break;
    case 2: first = "Flete:" + Trim(calc.Edit_Flete.Text) + "=" + calc.Edit_Flete.Label; break;
    case 3: first = Trim(caption_tax1) + ":" + Trim(calc.Edit_Impuesto1.Text); break;
    case 4: first = Trim(caption_tax2) + ":" + Trim(calc.Edit_Impuesto2.Text); break;
    case 5: first = "Total cancelado : "; break;
    default: first = "Total ..."; break;
  }
  // Only index 5 shows the amount paid; the discounts, freight, taxes and unknown indexes all show
  // the net below their own first line.
  const Currency second = index == 5 ? calc.Edit_TotalCancelado.Value : calc.Edit_TotalNeto.Value;
  return {first, TTotalVentasCalculator::FormatMonto(second)};
}
