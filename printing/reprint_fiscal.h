// The fiscal reprint of a sale as the reprint window reaches it. The sales
// documents module installs the real one (it owns the fiscal printer's
// facade); with none installed, or on a station without a fiscal printer,
// the option "Como Documento Fiscal" stays hidden.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TKelvoDataModules;
struct TReprintedDocument;
namespace nuxtor {
class TNUXTORTable;
}

class TReimpresionFiscal {
 public:
  virtual ~TReimpresionFiscal() = default;
  // The rebuilt document, whose header row is `headers`'s current record,
  // printed once more as a fiscal receipt and marked; the reason is shown
  // when it was not. True when it printed.
  virtual bool Reimprimir(nuxtor::TNUXTORTable& headers, const TReprintedDocument& document) = 0;
};

// OkReimpresionFiscal: this station's fiscal reprint in the sales mode
// (`modo_ventas`), or none when it is not possible.
using TFabricaReimpresionFiscal =
    std::function<std::unique_ptr<TReimpresionFiscal>(TKelvoDataModules& data, bool modo_ventas)>;
void SetReimpresionFiscal(TFabricaReimpresionFiscal fabrica);
std::unique_ptr<TReimpresionFiscal> NuevaReimpresionFiscal(TKelvoDataModules& data, bool modo_ventas);

// The option "Como Documento Fiscal" is enabled: the fiscal reprint is
// possible on the station, the chosen kind is an invoice (11) or a return
// (12), the status is "Procesada" and one single document is named.
bool ReimpresionFiscalHabilitada(bool posible, int32_t kind, bool procesada, const std::string& desde,
                                 const std::string& hasta);
