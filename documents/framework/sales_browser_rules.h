// TSalesBrowserRules: the sales-documents browser's decisions without its
// window: the status and caption of the menu's choice (annulled documents
// included), whether a kind's documents are shared, the key range a search
// text sets, the amounts and numbers a row shows, and the payment lines of
// a document's payment block.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/document_records.h"
#include "core/money.h"
#include "core/browser/document_browser_rules.h"

// The kind items of the sales browser's menu, in menu order: quotes,
// orders, invoices, returns, delivery notes, layaways.
inline constexpr std::array<int, 6> kSalesKindItems = {9, 10, 11, 12, 13, 14};

// One payment line shown (TNodoLocalFPago).
struct TNodoLocalFPago {
  Currency SMonto;
  std::string SOrigen;  // the payment kind's name
  std::string SMoneda;  // the currency's description
  Currency SFactor;
  std::string SDetalle;
};

// A currency of Smoneda.
struct TMonedaVenta {
  std::string Descripcion;  // FM_DESCRIPCION
  Currency Factor;          // FM_FACTOR
};

// A user payment form of SFormasPago.
struct TFormaPagoUsuario {
  std::string Descripcion;  // PG_DESCRIPCION
  int32_t OrigenPago = 0;   // PG_ORIGENPAGO: 1 bank, 2 card, 3 foreign currency
  std::string Moneda;       // PG_MONEDA
};

// What the payment lines read besides the block: the header, the local
// currency and the look-ups of banks, cards, currencies and payment forms.
struct TPagoContexto {
  std::string CodigoMonedaLocal;
  std::string MonedaLocal;   // the local currency's name
  std::string SimboloLocal;  // its symbol
  int DecimalesMonto = 2;
  int32_t HeaderMoneda = 0;      // FTI_MONEDA
  int32_t HeaderMonedaPago = 0;  // FTI_MONEDAPAGO
  std::string CaptionApartados;  // the layaways menu caption
  std::function<std::optional<TMonedaVenta>(const std::string& code)> Moneda;
  std::function<std::optional<std::string>(const std::string& code)> Banco;    // FIF_DESCRIPCION
  std::function<std::optional<std::string>(const std::string& code)> Tarjeta;  // FTJ_DESCRIPCION
  std::function<std::optional<TFormaPagoUsuario>(int32_t code)> FormaPago;
  // The purchase browser's lines, where its rules differ: the detail starts
  // from the line's Detalle (not BancoTarjeta); a cheque's or card's name
  // comes first only when found (Banco: the company's bank accounts); a
  // bank form names the institution (Institucion); a foreign-currency form
  // takes the line's own factor; local amounts in details are trimmed.
  bool Compras = false;
  std::function<std::optional<std::string>(const std::string& code)> Institucion;
};

// One entry of a void's composite lists (TNodoCompuestoAnular): a
// composite delivered, or one of its parts.
struct TNodoCompuestoAnular {
  std::string NodoCodeParte;  // product code
  Currency NodoCantidad;
  Currency NodoCosto;
  Currency NodoEsParte;  // divisor of the cost: 1 for a part, the quantity for a composite
};

class TSalesBrowserRules {
 public:
  // S: 2·pending + 1·processed + 4·transit + 5·annulled, each counting
  // when enabled and checked.
  static int StatusNumber(const TDocumentMenuState& menu);
  // " Procesadas", " Pendientes", " Tránsito", " Anuladas" for S 1, 2, 4, 5.
  static std::string StatusSuffix(int status);
  // The main-menu entry of a sales kind (9-14), empty otherwise.
  static std::string KindMenuEntry(int kind);
  // "Información de " + the kind entry's caption + the status suffix, or
  // "Información sin selección" when no kind is chosen.
  static std::string Caption(const std::string& kind_caption, int kind, int status);
  // "&Anuladas" is offered with quotes, orders, delivery notes or layaways.
  static bool AnuladasVisible(const TDocumentMenuState& menu, bool hide_anuladas);
  // The 23rd flag of the user's column options of the kind; none for other kinds.
  static std::optional<bool> ShareFlag(int kind);
  // The index name with "SHARE" (documents of the user only) when not
  // shared, without it when shared; search mode 5 never takes it.
  static std::string UpdateIndexName(const std::string& name, bool shared, int mode);
  // The range of search mode `mode` on its index: shared (kind, status,
  // value) or per user (user, kind, status, value); other modes range on
  // kind and status (and user) alone. None for a text that is no date in
  // mode 2.
  static std::optional<TDocumentRange> Range(int mode, bool shared, int kind, int status, int init_user, int end_user,
                                             std::string_view text);
  // "Moneda Original": the amount as stored; "Moneda Nacional": times the
  // header's exchange factor.
  static Currency ConversionMoneda(Currency amount, Currency factor, bool original);
  // The number column: invoices and returns show their series first when
  // the table has one.
  static std::string NumeroDocumento(int kind, const std::string& number, const std::string& series, bool has_series);
  // The authorised-person column: with rows in Sautorizados and (forced or
  // bit 2 of InitFacturaCamposTotal).
  static bool AutorizadosVisible(bool has_rows, bool force, int32_t campos_total);
  // NameAutorizados with its first letter upper case, the rest lower case.
  static std::string TituloAutorizados(const std::string& name);
  // A chosen layaway, or a final invoice or return, has a payment detail.
  static bool TieneFormaPago(int kind, int status);

  // The payment lines of a block: one per record whose MontoPago is above 0.
  static std::vector<TNodoLocalFPago> LineasDePago(const AFormadePago& pagos, const TPagoContexto& context);
  static TNodoLocalFPago BuildNodoPago(const RegFormadePago& pago, const TPagoContexto& context);
  // The payment kind's name; completes the line's detail, currency and factor.
  static std::string GetTipoPago(const RegFormadePago& pago, const TPagoContexto& context, TNodoLocalFPago& node);
  // The cost of a void's charge or discharge header: Σ NodoCosto of its list.
  static Currency GetTotalCosto(const std::vector<TNodoCompuestoAnular>& lista);
  // An amount as the payment list shows it ("%18.<decimals>N").
  static std::string FormatoMonto(Currency amount, int decimals);
};
