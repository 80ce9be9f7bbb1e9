/*
 * Holds the rules of the sales document browser: captions, menu visibility, index names, key
 * ranges and the texts of payment lines. UpdateIndexName and Range work as a pair, since the
 * range's fields must match the index chosen for the same mode and sharing. For payments,
 * LineasDePago filters the block, BuildNodoPago sets amount and currency, and GetTipoPago names
 * the kind and may overwrite detail and currency.
 */
#include "documents/framework/sales_browser_rules.h"

#include "core/date_time.h"
#include "core/pascal_format.h"
#include "core/startup/user_options.h"
#include "core/text_codec.h"

namespace {

// The user-option flag that makes a kind's documents shared (the 23rd).
constexpr size_t kShareFlag = 22;
constexpr int kModeOrigen = 5;

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// Gives 1 for Procesadas, 2 for Pendientes, 4 for Transito, 5 for Anuladas and 0 for none. The sum
// relies on one entry being on at a time: Procesadas with Transito would also make 5.
int TSalesBrowserRules::StatusNumber(const TDocumentMenuState& menu) {
  return 2 * menu.Pendientes.On() + menu.Procesadas.On() + 4 * menu.Transito.On() + 5 * menu.Anuladas.On();
}

// Status 5 is answered here and the others by the general browser rules.
std::string TSalesBrowserRules::StatusSuffix(int status) {
  if (status == 5) return " Anuladas";
  return TDocumentBrowserRules::StatusSuffix(status);
}

// The empty answer also serves as the test for an unknown kind, which Caption uses to show its
// no-selection text.
std::string TSalesBrowserRules::KindMenuEntry(int kind) {
  switch (kind) {
    case 9: return "Menu_Presupuestos";
    case 10: return "Menu_Pedidos";
    case 11: return "Menu_Facturas";
    case 12: return "Menu_Devoluciones";
    case 13: return "Menu_NotasdeEntrega";
    case 14: return "Menu_Apartados";
    default: return {};
  }
}

std::string TSalesBrowserRules::Caption(const std::string& kind_caption, int kind, int status) {
  if (KindMenuEntry(kind).empty()) return std::string(kSinSeleccion);
  return "Información de " + kind_caption + StatusSuffix(status);
}

bool TSalesBrowserRules::AnuladasVisible(const TDocumentMenuState& menu, bool hide_anuladas) {
  if (hide_anuladas) return false;
  // Kinds 11 and 12 do not bring the entry up; one of these four must be checked.
  for (int kind : {9, 10, 13, 14})
    if (menu.Kind(kind).Checked) return true;
  return false;
}

// No value means the kind has no flag, which a caller must tell apart from a flag that is off.
std::optional<bool> TSalesBrowserRules::ShareFlag(int kind) {
  const TUserOptions& o = UserOptions();
  switch (kind) {
    case 9: return o.PresupuestoItem[kShareFlag];
    case 10: return o.PedidosItem[kShareFlag];
    case 11: return o.FacturaItem[kShareFlag];
    case 12: return o.DevolucionItem[kShareFlag];
    case 13: return o.NEntregaItem[kShareFlag];
    case 14: return o.ApartadosItem[kShareFlag];
    default: return std::nullopt;
  }
}

std::string TSalesBrowserRules::UpdateIndexName(const std::string& name, bool shared, int mode) {
  // Mode 5 takes the shared name whatever the flag says; Range forces the same, so index and key
  // fields stay in step.
  if (mode == kModeOrigen) return TDocumentBrowserRules::ApplyShare(name, true);
  return TDocumentBrowserRules::ApplyShare(name, shared);
}

// Builds both bounds in index order: user when not shared, then kind, status and the searched
// value. Mode 1 with user 3, kind 11, status 1 and text "A" starts at 3, 11, 1, "A" and ends at 3,
// 11, 1, Succ("A"). No value comes back only when mode 2 gets a text that is not a date.
std::optional<TDocumentRange> TSalesBrowserRules::Range(int mode, bool shared, int kind, int status, int init_user,
                                                        int end_user, std::string_view text) {
  using nuxtor::Variant;
  // The origin index has no per-user twin.
  if (mode == kModeOrigen) shared = true;
  TDocumentRange range;
  if (!shared) {
    range.Start.emplace_back(static_cast<int32_t>(init_user));
    range.End.emplace_back(static_cast<int32_t>(end_user));
  }
  for (auto* bound : {&range.Start, &range.End}) {
    bound->emplace_back(static_cast<int32_t>(kind));
    bound->emplace_back(static_cast<int32_t>(status));
  }
  switch (mode) {
    case 1:
    case 3:
    case 5:
      range.Start.emplace_back(std::string(text));
      range.End.emplace_back(TDocumentBrowserRules::Succ(text));
      return range;
    case 2: {
      // Without a date the start bound stops at the status, so the range opens at the first
      // document of that status. The end is the last day of kLastYear in both cases.
      if (!text.empty()) {
        TDateTime date = 0;
        if (!TryStrToDate(text, date)) return std::nullopt;
        range.Start.push_back(Variant::Date(date));
      }
      range.End.push_back(Variant::Date(EncodeDate(kLastYear, 12, 31)));
      return range;
    }
    case 4:
      range.Start.emplace_back(std::string(text));
      if (text.empty()) {
        // With no text, the end is the highest character of Windows-1252, converted to UTF-8.
        range.End.emplace_back(Win1252ToUtf8("\xFF"));
      } else {
        range.End.emplace_back(Win1252ToUtf8(Win1252UpperCase(Utf8ToWin1252(text))) + " ");
      }
      return range;
    default:
      // Other modes are limited by kind and status alone, plus the user when not shared.
      return range;
  }
}

Currency TSalesBrowserRules::ConversionMoneda(Currency amount, Currency factor, bool original) {
  // The factor is ignored when the original currency is wanted.
  return original ? amount : amount * factor;
}

std::string TSalesBrowserRules::NumeroDocumento(int kind, const std::string& number, const std::string& series,
                                                bool has_series) {
  // Only kinds 11 and 12 carry a series: "B" and "0012" show as "B0012", while kind 10 shows
  // "0012".
  if ((kind == 11 || kind == 12) && has_series) return series + number;
  return number;
}

bool TSalesBrowserRules::AutorizadosVisible(bool has_rows, bool force, int32_t campos_total) {
  // Tests bit 2, worth 4: a value of 6 shows the entry, 3 does not. Forcing replaces the bit, but
  // rows are still required.
  return has_rows && (force || (campos_total & (1 << 2)) != 0);
}

std::string TSalesBrowserRules::TituloAutorizados(const std::string& name) {
  if (name.empty()) return name;
  // Works on single-byte text so that an accented first letter is not cut in half: "éLITE" becomes
  // "Élite". Later words end up in lower case too.
  const std::string bytes = Utf8ToWin1252(name);
  return Win1252ToUtf8(Win1252UpperCase(bytes.substr(0, 1)) + Win1252LowerCase(bytes.substr(1)));
}

bool TSalesBrowserRules::TieneFormaPago(int kind, int status) {
  // Kind 14 qualifies in any status, kinds 11 and 12 only in status 1, which StatusNumber gives
  // for Procesadas.
  return kind == 14 || ((kind == 11 || kind == 12) && status == 1);
}

Currency TSalesBrowserRules::GetTotalCosto(const std::vector<TNodoCompuestoAnular>& lista) {
  Currency total;
  for (const TNodoCompuestoAnular& node : lista) total += node.NodoCosto;
  return total;
}

std::string TSalesBrowserRules::FormatoMonto(Currency amount, int decimals) {
  // Right-aligned in 18 characters, the star taking the decimals from the first argument. Callers
  // that join it to other text without the leading spaces must trim it.
  return Format("%18.*N", {decimals, amount});
}

std::vector<TNodoLocalFPago> TSalesBrowserRules::LineasDePago(const AFormadePago& pagos,
                                                               const TPagoContexto& context) {
  std::vector<TNodoLocalFPago> lines;
  for (const RegFormadePago& pago : pagos)
    if (pago.MontoPago > Currency()) lines.push_back(BuildNodoPago(pago, context));
  return lines;
}

TNodoLocalFPago TSalesBrowserRules::BuildNodoPago(const RegFormadePago& pago, const TPagoContexto& context) {
  TNodoLocalFPago node;
  node.SMonto = pago.MontoPago;
  const std::string code = Trimmed(pago.CodeMoneda.str());
  // An empty code counts as local currency. For a foreign one the line shows MontoBsViejos as its
  // amount, and MontoPago moves to the detail behind the local symbol.
  if (!code.empty() && code != context.CodigoMonedaLocal) {
    node.SMonto = pago.MontoBsViejos;
    node.SDetalle = context.Compras
                        ? context.SimboloLocal + ": " + Trimmed(FormatoMonto(pago.MontoPago, context.DecimalesMonto))
                        : context.SimboloLocal + ": " + FormatoMonto(pago.MontoPago, context.DecimalesMonto) + ")";
  }
  // Local currency at factor 1 is the starting point; the steps below replace it only when a
  // currency is found.
  node.SMoneda = context.MonedaLocal;
  node.SFactor = Currency::FromInteger(1);
  auto take = [&](const std::string& currency) {
    const std::optional<TMonedaVenta> found = context.Moneda ? context.Moneda(currency) : std::nullopt;
    if (found) {
      node.SMoneda = found->Descripcion;
      node.SFactor = found->Factor;
    } else {
      node.SFactor = Currency::FromInteger(1);
    }
  };
  const std::string header = std::to_string(context.HeaderMoneda);
  if (!code.empty()) {
    take(code);
  } else if (header != context.CodigoMonedaLocal && context.HeaderMoneda == context.HeaderMonedaPago) {
    take(header);
  }
  // Comes last because it may replace the detail and, for a payment form in a currency, the name
  // and factor set above.
  node.SOrigen = GetTipoPago(pago, context, node);
  return node;
}

std::string TSalesBrowserRules::GetTipoPago(const RegFormadePago& pago, const TPagoContexto& context,
                                            TNodoLocalFPago& node) {
  const std::string reference = pago.BancoTarjeta.str();
  const std::string detail = context.Compras ? pago.Detalle.str() : reference;
  // Replaces the local-amount text from BuildNodoPago; an empty detail leaves that text in place.
  if (!detail.empty()) node.SDetalle = detail;
  auto look = [](const auto& lookup, const auto& key) -> std::optional<std::string> {
    // A lookup that is not set counts as not found, so a context may provide just some of them.
    if (!lookup) return std::nullopt;
    return lookup(key);
  };
  // A named bank or card leads the detail; the purchase lines name it only
  // when it is found.
  auto named = [&](const std::optional<std::string>& name) {
    if (context.Compras && !name) return;
    node.SDetalle = name.value_or(std::string()) + "," + detail;
  };
  // With origin 1, TipoPago is the key of a user-defined form and not one of the fixed kinds
  // below. An unknown form leaves the kind text empty.
  if (pago.OrigenPago == 1) {
    const std::optional<TFormaPagoUsuario> form = context.FormaPago ? context.FormaPago(pago.TipoPago) : std::nullopt;
    if (!form) return {};
    switch (form->OrigenPago) {
      // The name of the bank or institution itself becomes the kind text, empty when not found.
      case 1: return look(context.Compras ? context.Institucion : context.Banco, reference).value_or(std::string());
      case 2: return look(context.Tarjeta, reference).value_or(std::string());
      case 3: {
        const std::optional<TMonedaVenta> currency = context.Moneda ? context.Moneda(form->Moneda) : std::nullopt;
        if (currency) {
          node.SMoneda = currency->Descripcion;
          // Purchases take the factor stored with the payment, in BaseRetencion; sales take the
          // currency's factor from the lookup.
          node.SFactor = context.Compras ? pago.BaseRetencion : currency->Factor;
        }
        const std::string local = FormatoMonto(pago.MontoPago, context.DecimalesMonto);
        // Overwrites the detail even when the currency was not found. Purchases trim the amount
        // inside parentheses; sales keep its padding.
        node.SDetalle = context.Compras ? detail + " (" + context.SimboloLocal + Trimmed(local) + ")"
                                        : reference + context.SimboloLocal + local;
        return form->Descripcion;
      }
      default: return form->Descripcion;
    }
  }
  switch (pago.TipoPago) {
    case 0: return "Efectivo";
    case 1:
    case 2:
      // Changes only the detail, for example to "Banco,1234"; the kind text is returned
      // separately.
      named(look(context.Banco, reference));
      return pago.TipoPago == 1 ? "Cheque" : "T.Débito";
    case 3:
      named(look(context.Tarjeta, reference));
      return "T.Crédito";
    case 4: return "Retención";
    case 5: return "Financiamiento";
    case 6: return "Adelantos";
    case 7: return context.CaptionApartados;
    case 8: return "Transferencia";
    default:
      // Codes 80 to 83 share one text; any other unlisted code gives an empty one.
      if (pago.TipoPago >= 80 && pago.TipoPago <= 83) return "Punto de Venta";
      return {};
  }
}
