// TSalesLoading: what a sales window decides when the clerk loads a stored
// or earlier document, with no widget: which kinds and statuses the browser
// offers, whether the chosen document is converted (it takes the window's
// kind and its customer) or only copied, whether its currency and origin
// allow it, and whether its prices count as expired. The window reads the
// tables and shows the texts through ISalesLoadWindow.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "core/date_time.h"
#include "core/money.h"
#include "core/prompt_service.h"
#include "core/shell/document_browser.h"

// The chosen document's header read again (SOperacionInv).
struct TCabeceraCarga {
  int32_t Status = 0;  // FTI_STATUS
  int32_t Tipo = 0;    // FTI_TIPO
  std::string Responsable;  // FTI_RESPONSABLE, the customer
  std::string Documento;    // FTI_DOCUMENTO
  int32_t Moneda = 0;       // FTI_MONEDA
};

class ISalesLoadWindow {
 public:
  virtual ~ISalesLoadWindow() = default;
  // The header of sequence number `sequence`; nothing when it is gone.
  virtual std::optional<TCabeceraCarga> Cabecera(int32_t sequence) = 0;
  // Σ FCC_SALDODOCUMENTO of the layaway's receivables (customer, layaway number, 11).
  virtual Currency AbonosApartado(const std::string& customer, const std::string& layaway) = 0;
  // The window takes the customer `code` and the document's currency; false when not found.
  virtual bool TomarCliente(const std::string& code, int32_t currency) = 0;
  // The warehouse question when the document's warehouse differs; false: not loaded.
  virtual bool Depositos(int32_t source, int32_t target) = 0;
  virtual void Message(const std::string& text, TMsgDlgType type) = 0;
  virtual void UsersMessage(int number) = 0;
  virtual bool Supervisor() = 0;
};

// The window's state a load reads.
struct TSalesLoadState {
  int32_t WindowKind = 11;
  bool HasItems = false;
  std::string KeyCliente;
  int32_t MonedaOperacion = 0;
  std::string CodigoMonedaLocal;
  bool ManageMonedas = false;
  bool AllowPassWord = false;
  TDateTime FechaSistema = 0;
  std::string LayawaysCaption;  // the layaways entry's caption text
  std::string WindowTitle;
};

inline constexpr const char* kNoConcuerdan = "Los parámetros de la transacción no concuerdan.";
inline constexpr const char* kMonedaDiferente =
    "La moneda original de la operación, no corresponde con la seleccionada actualmente."
    "La transacción no puede ser procesada.";

class TSalesLoading {
 public:
  // Both must outlive the object.
  TSalesLoading(const TSalesLoadState& state, ISalesLoadWindow& window) : state_(state), window_(window) {}

  // A return takes any document as a conversion; other windows an open
  // document of another kind, or a stored one.
  static bool EsConversion(int32_t window_kind, const TCabeceraCarga& header);
  bool MatchTransaction(int32_t sequence, int32_t source, int32_t target);
  bool CheckMoneda(int mode, int32_t currency);
  bool CheckOrigenTransaccion(const TCabeceraCarga& header);
  // A final document, or an open one past its due date: message 78, then
  // the supervisor may keep the prices.
  bool EstaVencida(int32_t status, TDateTime due);

  // The browser's kinds and statuses: `load` to continue or convert
  // (`all_allowed`: the company lets any kind be loaded, `available` the
  // kinds the window takes; else the kinds whose menu entries are visible),
  // else to consult the window's own kind.
  static void OpcionesDeCarga(int32_t window_kind, bool load, bool all_allowed, const std::set<int>& available,
                              const std::function<bool(const char* entry)>& entry_visible,
                              TDocumentBrowserRequest& request);
  static void LoadOperacionesForReprint(int32_t window_kind, CheckedType& kinds, CheckedType& statuses);

 private:
  const TSalesLoadState& state_;
  ISalesLoadWindow& window_;
};
