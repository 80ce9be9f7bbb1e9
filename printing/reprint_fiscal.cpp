#include "printing/reprint_fiscal.h"

namespace {

TFabricaReimpresionFiscal& Fabrica() {
  static TFabricaReimpresionFiscal fabrica;
  return fabrica;
}

constexpr int32_t kFactura = 11;
constexpr int32_t kDevolucion = 12;

}  // namespace

void SetReimpresionFiscal(TFabricaReimpresionFiscal fabrica) { Fabrica() = std::move(fabrica); }

std::unique_ptr<TReimpresionFiscal> NuevaReimpresionFiscal(TKelvoDataModules& data, bool modo_ventas) {
  if (!modo_ventas || !Fabrica()) return nullptr;
  return Fabrica()(data, modo_ventas);
}

bool ReimpresionFiscalHabilitada(bool posible, int32_t kind, bool procesada, const std::string& desde,
                                 const std::string& hasta) {
  // By kind, not by the kind list's position: with a sales entry hidden the
  // list's positions name other kinds.
  return posible && (kind == kFactura || kind == kDevolucion) && procesada && !desde.empty() && desde == hasta;
}
