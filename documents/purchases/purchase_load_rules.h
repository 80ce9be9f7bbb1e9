// "Cargar" of supplier documents without a display: whether a document
// chosen in the purchase browser may be loaded into the window
// (MatchTransaction) and its currency test (CheckMoneda). The window
// answers the questions and takes the supplier through
// IPurchaseLoadPrompts; the decision and its messages are here.
#pragma once

#include <cstdint>
#include <string>

// "Los parámetros de la transacción no concuerdan."
inline constexpr const char* kParametrosNoConcuerdan = "Los parámetros de la transacción no concuerdan.";
// CheckMoneda 0's refusal.
inline constexpr const char* kMonedaNoCorresponde =
    "La moneda original de la operación, no corresponde con la seleccionada actualmente.La transacción no puede ser "
    "procesada.";

// The chosen document as its header row has it.
struct TChosenPurchase {
  bool Found = false;          // its header is still there
  int32_t Kind = 0;            // FTI_TIPO
  int32_t Status = 0;          // FTI_STATUS
  std::string Supplier;        // FTI_RESPONSABLE
  int32_t Currency = 0;        // FTI_MONEDA
  int32_t SourceWarehouse = 0; // the browser's U_DepositoSource
};

// What the window holds.
struct TPurchaseWindowState {
  int32_t Kind = 0;
  bool HasLines = false;
  std::string KeyProveedor;
  int32_t MonedaOperacion = 0;
  std::string CodigoMonedaLocal;  // as the settings keep it
  bool ManageMonedas = false;
  bool WarehouseVisible = true;   // the source warehouse's look-up
  int32_t DepSource = 0;
  std::string WarehousesCaption;  // the warehouses menu caption (its blank kept)
};

class IPurchaseLoadPrompts {
 public:
  virtual ~IPurchaseLoadPrompts() = default;
  virtual void Warn(const std::string& text) = 0;
  // A Yes/No question: true on Yes.
  virtual bool Ask(const std::string& text) = 0;
  // The document's supplier becomes the window's; false when it is not in
  // the suppliers table.
  virtual bool TakeSupplier(const std::string& code) = 0;
};

enum class TPurchaseMatch {
  Refused,
  Accepted,
  AcceptedMovingLines,  // accepted, every line moved to the window's warehouse
};

// CheckMoneda: 0 the document's currency must be the window's (else its
// warning); 1 a foreign document needs a user who manages currencies; any
// other selector passes.
bool CheckMonedaCompra(int selector, const TChosenPurchase& chosen, const TPurchaseWindowState& window,
                       IPurchaseLoadPrompts& prompts);

// MatchTransaction: a stored (2) or open (4) document, or a purchase loaded
// into a return, is reloadable and brings its supplier (refused into a
// window with lines of another supplier or currency); a final document of
// another kind passes on its currency; a document no longer found passes.
// Then a document of another warehouse asks whether to move the lines.
TPurchaseMatch MatchPurchaseDocument(const TChosenPurchase& chosen, const TPurchaseWindowState& window,
                                     IPurchaseLoadPrompts& prompts);
