// The table of receipt formatters by printer family.
#include "fiscal/qz_printer_fiscal.h"

// Fills the map with lambdas that capture nothing and pass the call on to the facade's routine for
// that family. emplace does not replace, so a formatter already in the map for a family stays.
void RegistrarFormateadoresFiscales(std::map<TFamiliaFiscal, TFormateadorFiscal>& formateadores) {
  formateadores.emplace(TFamiliaFiscal::Clasica, [](TqzPrinterFiscal& f, TProgresoFiscal* barra, bool gaveta) {
    f.ImprimirFormatoFiscalEpson(barra, gaveta);
  });
  formateadores.emplace(TFamiliaFiscal::EpsonNueva, [](TqzPrinterFiscal& f, TProgresoFiscal* barra, bool gaveta) {
    f.ImprimirFormatoFiscalEpsonNew(barra, gaveta);
  });
  formateadores.emplace(TFamiliaFiscal::Bematech, [](TqzPrinterFiscal& f, TProgresoFiscal* barra, bool gaveta) {
    f.ImprimirFormatoFiscalBematech(barra, gaveta);
  });
  // BMC and Factory share one routine; the first argument tells them apart, true for Factory.
  formateadores.emplace(TFamiliaFiscal::BMC, [](TqzPrinterFiscal& f, TProgresoFiscal* barra, bool gaveta) {
    f.ImprimirFormatoFiscalBMC(false, barra, gaveta, 0);
  });
  formateadores.emplace(TFamiliaFiscal::Factory, [](TqzPrinterFiscal& f, TProgresoFiscal* barra, bool gaveta) {
    f.ImprimirFormatoFiscalBMC(true, barra, gaveta, 0);
  });
  // The VMax routine leaves its last parameter unnamed, so the 0 has no effect.
  formateadores.emplace(TFamiliaFiscal::VMax, [](TqzPrinterFiscal& f, TProgresoFiscal* barra, bool gaveta) {
    f.ImprimirFormatoFiscalVMAX(barra, gaveta, 0);
  });
}
