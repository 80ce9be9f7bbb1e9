// The withholding vouchers of a paid document: one row per withholding line
// of the classic payment window, in the customer's or the supplier's
// voucher table (the field names carry the prefix letter).
#include <string>
#include <vector>

#include "core/data/data_modules.h"
#include "core/environment.h"
#include "core/kelvo_library.h"
#include "core/settings.h"
#include "documents/payments/payment_session.h"
#include "documents/payments/withholding_candidates.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/posting_support.h"

using nuxtor::TNUXTORTable;
using posting::Left;
using posting::Monto;

namespace {

// Empty text counts as blank too, since find_first_not_of returns npos when there is nothing to
// search.
bool Blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// A template because it is fed both the string vector built below and a voucher's detail lines;
// each line is copied into a std::string first, and its own spacing is kept.
template <typename Lines>
void AddNonBlank(std::vector<std::string>& memo, const Lines& lines) {
  for (const auto& line : lines) {
    const std::string text(line);
    if (!Blank(text)) memo.push_back(text);
  }
}

// Every line gets a CRLF, the last one included; an empty list gives an empty text.
std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace

// Reads MODO_IVA from the first row of the configuration table. A closed or empty table, a missing
// column, a null value and an exception all give 0, so callers need no error handling.
int32_t posting::ModoIva(TKelvoDataModules& modules) {
  TNUXTORTable& config = modules.SistemaFiles.F_CONFIGINIT;
  try {
    if (!config.Active() || config.IsEmpty()) return 0;
    // Moves the shared table's cursor to its first row and leaves it there.
    config.First();
    const nuxtor::TField* field = config.FindField("MODO_IVA");
    return field != nullptr && !field->IsNull() ? field->AsInteger() : 0;
  } catch (...) {
    return 0;
  }
}

// Inserts and posts one row for each VAT line (EsNodoIVA) and each line of Tipo 4 whose amount is
// above zero. VAT lines take their figures from the payment model; the others take them from the
// linked voucher of the withholding dialog or, without one, from the line itself. `prefix` picks
// the FCP or FCC columns, `counter` names the number sequence of the VAT lines, and `origin` is
// stored in _VIENEDE. Without a classic payment nothing is written.
void PostingRun::IncluirRetencionIva(TNUXTORTable& table, char prefix, const std::string& counter, int32_t origin) {
  const TKelvoSettings& s = Settings();
  const RegEncOperacion& h = EncabezadoOperacion;
  const int32_t modo_iva = posting::ModoIva(modules_);
  // Returns store their amounts and percentages negated; _PAGOORIGINAL and _FACTORCAMBIO stay
  // unsigned.
  const int64_t sign = TipoOperacion == _DevCompras || TipoOperacion == _DevVentas ? -1 : 1;
  const Currency document_factor = h.Total_FactorCambio == Currency() ? kUno : h.Total_FactorCambio;
  // For a document at factor 36, f is 36 when the payment currency equals the document's and 1
  // when they differ, while document_factor stays 36 in both cases.
  const Currency f = h.MonedaOp != h.Total_MonedaPago ? kUno : document_factor;
  const ClassicPaymentModel* classic = Pagos != nullptr ? Pagos->Classic() : nullptr;
  if (classic == nullptr) return;
  const WithholdingVoucherSet* dialog = Pagos->Retenciones();
  const bool supplier = prefix == 'P';
  const std::string lead = std::string("FC") + prefix;
  auto field = [&](const char* suffix) -> nuxtor::TField& { return *table.FieldByName(lead + suffix); };
  auto text = [&](const char* suffix, const std::string& value) { field(suffix).SetAsString(value); };
  auto amount = [&](const char* suffix, Currency value) { field(suffix).SetAsCurrency(value); };
  const TDateTime fecha_emision = h.TotalF_Emision > 0 ? h.TotalF_Emision : posting::FechaSistemaDate();
  const int32_t user = posting::ActiveUserCode();
  // Only withholdings other than VAT use this base; mode 1 adds the second tax's base to the
  // first.
  const Currency base_otras =
      modo_iva == 1 ? h.Total_BaseImponible + h.Total_BaseImponibleImp2 : h.Total_BaseImponible;
  // f brings the payment window's amounts, already in the payment currency,
  // to the local one; the document's own bases and taxes are in its
  // currency, so a document paid in another currency takes its factor.
  const Currency base_otras_local = base_otras * document_factor;
  for (const auto& entry : classic->Lines) {
    if (!entry) continue;
    const TRegMontoCancelado& line = *entry;
    // A fresh copy for each line, because the branches below clear or replace it and the next line
    // must start again from the caller's counter.
    std::string c = counter;
    std::string n;
    if (!line.EsNodoIVA && line.Tipo != 4) continue;
    const Currency total = classic->GetTotalOperacion(line.Tipo == 4, line.EsNodoIVA ? 1 : 0);
    // m serves only to drop lines without a positive amount, before Insert, so a skipped line
    // leaves no pending row. A line of 75 percent on a total of 160 gives 120.
    const Currency m = line.PorcentMonto ? Monto(Currency::MulDiv(total, line.Monto, kCien)) : line.Monto;
    if (m <= Currency()) continue;
    std::vector<std::string> memo;
    table.Insert();
    try {
      text("_CODIGO", Left(h.Responsable, 30));
      text("_CONTROL", Left(h.Total_NumeroControl.str(), 30));
      const bool libro = supplier && h.TotalF_Libro > 0;
      // Only a supplier's VAT voucher is dated with the book date; the due and reception dates
      // keep the emission date.
      field("_FECHAEMISION").SetAsDateTime(line.EsNodoIVA && libro ? h.TotalF_Libro : fecha_emision);
      if (libro) field("_FECHALIBRO").SetAsDateTime(h.TotalF_Libro);
      field("_FECHAVENCIMIENTO").SetAsDateTime(fecha_emision);
      field("_FECHARECEPCION").SetAsDateTime(fecha_emision);
      field("_HORAEMISION").SetAsDateTime(TimeOf(Now()));
      field("_USUARIO").SetAsInteger(user);
      field("_VIENEDE").SetAsInteger(origin);
      text("_NUMERO2", Left(h.NumeroDocumento.str(), 30));
      text("_TIPOOPERACION", Left(line.CodeBanco.str(), 10));
      const Currency monto_cancelado = classic->GetMontoCancelado();
      if (line.EsNodoIVA) {
        memo.push_back("Retención de " + s.TituloImpuesto1 + (sign == 1 ? " Origen: FAC:" : " Origen: DEV:") +
                       h.NumeroDocumento.str());
        if (!supplier) text("_SERIE", Left(h.Total_Serie, 20));
        if (supplier) {
          if (TipoOperacion == _DevCompras) text("_CODERETENCION", Left(h.Total_OrdenCompra.str(), 10));
          // Without UnaSolaRetencion the counter is emptied. As n is also empty on a VAT line, no
          // number is drawn further down and _NUMERO stays blank.
          if (!s.UnaSolaRetencion) c.clear();
          // A supplier's VAT voucher thus has a book date even when the document has none.
          if (!libro) field("_FECHALIBRO").SetAsDateTime(fecha_emision);
        }
        field("_ESRETENCION").SetAsBoolean(false);
        amount("_MONTODOCUMENTO",
               monto_cancelado * sign * (UsingNewFPago ? kUno : document_factor));
        amount("_MTOCOMISION", h.Total_Neto * document_factor * sign);
        amount("_BASERETENCION", classic->IvaBaseRetencion * f * sign);
        const Currency iva_base = classic->GetTotalOperacion(line.Tipo == 4, 1);
        // With UsingNewFPago the result is not multiplied by f. For a base of 160 at 75 percent
        // and f of 36, the row gets 120 with it and 120 * 36 = 4320 without it.
        if (line.PorcentMonto) {
          const Currency withheld = UsingNewFPago ? Currency::MulDiv(iva_base, line.Monto, kCien)
                                                  : Monto(Currency::MulDiv(iva_base, line.Monto, kCien) * f);
          amount("_MONTORETENCION", withheld * sign);
          amount("_PAGOORIGINAL", line.Monto);
        } else {
          // For a fixed amount the percentage is worked back from the base, and both must be in
          // one currency. With UsingNewFPago an amount of 4320 is divided by 160 * 36 = 5760,
          // giving 75; otherwise 120 is divided by 160, giving 75 as well.
          amount("_MONTORETENCION", (UsingNewFPago ? line.Monto : line.Monto * f) * sign);
          const Currency divisor = UsingNewFPago ? classic->IvaBaseRetencion * f : classic->IvaBaseRetencion;
          amount("_PAGOORIGINAL", DivCero(line.Monto * kCien, divisor));
        }
      } else {
        memo.push_back("Retención");
        // These vouchers are numbered from their own sequences, so the caller's counter is not
        // used for them.
        c = supplier ? "NO_RETENCIONPROVEEDOR" : "NO_CONSTANCIARETENCION";
        field("_ESRETENCION").SetAsBoolean(true);
        amount("_MONTODOCUMENTO", monto_cancelado * document_factor * sign);
        amount("_MTOCOMISION", h.Total_Neto * document_factor * sign);
        // FillRetencionesFromForm: the dialog's vouchers of the line's link.
        bool linked = false;
        if (line.RandomPosTran > 0 && dialog != nullptr) {
          // The loop does not stop at the first match: all vouchers with this link write into the
          // same row, and the last one's figures remain.
          for (const RegistroRetencion& voucher : dialog->SourceArray) {
            if (voucher.RAutoIncRetencion != line.RandomPosTran) continue;
            linked = true;
            if (!supplier) n = voucher.RNumeroRetencion;
            text("_CODERETENCION", Left(std::to_string(voucher.RAutoIncRetencion), 10));
            text("_REFERENCIA", Left(voucher.RRetencionReferencia, 30));
            amount("_BASERETENCION", voucher.RRetencionBase * f * sign);
            amount("_MONTORETENCION", voucher.RRetencion * f * sign);
            amount("_SUSTRAENDO", voucher.RRetencionSustraendo * f * sign);
            amount("_PAGOORIGINAL", voucher.RRetencionMontoPorc);
            text("_TIPOOPERACION", Left(std::to_string(voucher.RCodClasReten), 10));
            // Only a voucher loaded from the matching ledger file gets its number here. If n stays
            // empty, the number is drawn from counter c after the branches.
            if (n.empty()) {
              WithholdingNumbering numbering(modules_);
              if (!supplier && voucher.RLoadFromFileCXC)
                n = numbering.UpdateCorrelativoRetencion(true, "PENDIENTE", voucher, "");
              else if (supplier && voucher.RLoadFromFileCXP)
                n = numbering.UpdateCorrelativoRetencion(true, "", voucher, "CXP");
            }
            // The voucher's own detail replaces the general heading pushed above.
            memo.clear();
            AddNonBlank(memo, voucher.RDetReten);
          }
        }
        // A link to a voucher the dialog does not hold: the line's own
        // figures, as for a line without a link.
        if (!linked) {
          // With a base of 1000 and factor 36 this stores 36000. The percentage of a fixed amount
          // is then 20 * 100 / 1000 = 2 when f equals the factor, or 720 * 100 / 36000 = 2 when f
          // is 1.
          amount("_BASERETENCION", base_otras_local * sign);
          if (line.PorcentMonto) {
            const Currency base = classic->GetTotalOperacion(line.Tipo == 4, 0);
            amount("_MONTORETENCION", Monto(Currency::MulDiv(base, line.Monto, kCien) * f) * sign);
            amount("_PAGOORIGINAL", line.Monto);
          } else {
            amount("_MONTORETENCION", line.Monto * f * sign);
            // The percentage of amounts in one currency: the line's in the
            // document's, or, paid in the local currency, in that one.
            amount("_PAGOORIGINAL", f == document_factor ? DivCero(line.Monto * kCien, base_otras)
                                                         : DivCero(line.Monto * kCien, base_otras_local));
          }
        }
      }
      memo.push_back("Documento No." + Left(h.NumeroDocumento.str(), 43));
      field("_TIPOTRANSACCION").SetAsInteger(TipoOperacion);
      std::string number = n;
      // A number is drawn only when the voucher brought none and a counter is left, so a sequence
      // is not advanced without need.
      if (number.empty() && !c.empty()) IncrementaNumeroOperacion(AsignarSerieHonduras(), c, number, true);
      text("_NUMERO", Left(number, 30));
      try {
        std::size_t used = 0;
        const long currency = std::stol(s.CodigoMonedaLocal, &used);
        // stol stops at the first character that is not a digit, so the length check keeps a code
        // such as 12A from being stored as 12. A value too large for long raises out_of_range,
        // which is a logic_error as well.
        if (used == s.CodigoMonedaLocal.size()) field("_MONEDA").SetAsInteger(static_cast<int32_t>(currency));
      } catch (const std::logic_error&) {
        // a currency code that is not a number leaves the field empty
      }
      amount("_BASEIMPONIBLE", h.Total_BaseImponible * document_factor * sign);
      amount("_BASEIMPONIBLE2", h.Total_BaseImponibleImp2 * document_factor * sign);
      // The tax percentages take the sign but no factor, unlike the amounts around them.
      amount("_IMPUESTO1", h.Total_Imp1Porcent * sign);
      amount("_IMPUESTO2", h.Total_Imp2Porcent * sign);
      amount("_MTOIMPUESTO1", h.Total_Imp1Moneda * document_factor * sign);
      amount("_MTOIMPUESTO2", h.Total_Imp2Moneda * document_factor * sign);
      // The document's bases and taxes above are already converted, so the row's own factor is 1.
      amount("_FACTORCAMBIO", kUno);
      text("_DESCRIPCIONMOV", Join(memo));
      text("_DESCRIPCION", Left(h.Total_PersonaContacto, 100));
      text("_RIF", Left(h.Total_RifCliente.str(), 50));
      text("_NIT", Left(h.Total_NitCliente.str(), 50));
      text("_TELEFONO", Left(h.Total_TelefonoContacto, 100));
      text("_DOCUMENTOORIGEN", Left(h.Total_Serie, 30));
      field("_VTANAPAGO").SetAsInteger(h.Total_VtanaPago);
      std::vector<std::string> address;
      for (const auto& l : h.Total_DireccionDespacho) address.push_back(l.str());
      std::vector<std::string> kept;
      AddNonBlank(kept, address);
      text("_DIRECCION", Join(kept));
      IncluirDatosOtrosPaises();
      table.Post();
    } catch (...) {
      // Drops the half-filled row if Post did not complete, then passes the error on. Rows posted
      // for earlier lines are not undone here.
      if (table.State() == nuxtor::dsInsert) table.Cancel();
      throw;
    }
  }
}
