// Tax-rate, price and payment-form mapping: fiscal printers take the index
// or letter of a rate programmed in the printer, not the rate, and name
// payment forms by their own codes; these members of the facade translate
// the entry at NodoFiscal (an item, or the totals entry for the freight)
// family by family.
#include <algorithm>
#include <cctype>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "fiscal/qz_printer_fiscal.h"
#include "fiscal/station_record.h"

namespace {

// Sale codes by index 0 to 4. Returns use "d" and the index instead, so index 1 is "!" on a sale
// and "d1" on a return.
const char* const kCodigosClasicos[] = {" ", "!", "\"", "#", "$"};

bool Positivo(Currency valor) { return valor > Currency(); }

}  // namespace

// Leaves the choice of a reduced rate's code to the driver's lookup, handing it defecto as the
// default code. With no driver open, a temporary portless one does the same lookup, so a mapping
// can be made without a printer. The scale is passed as null when there is no data source.
std::string TqzPrinterFiscal::CodigoReduccion(bool devolucion, Currency reduccion,
                                              const std::string& defecto) const {
  const std::vector<TNodoReduccionFiscal>* lista = datos_ ? datos_->ListaReduccionIVA() : nullptr;
  int modelo = RegEstacion.ModeloImpresoraFiscal;
  if (LocalPrinter_Fiscal) return LocalPrinter_Fiscal->GetCharImpresionFiscal(devolucion, lista, modelo, reduccion, defecto);
  TPrinter_Fiscal sin_puerto;
  return sin_puerto.GetCharImpresionFiscal(devolucion, lista, modelo, reduccion, defecto);
}

// Tests run from strongest to weakest: an exempt customer overrides everything, then perceived
// tax, tax 1 and tax 2. tipo_linea 0 is an item; other values take the freight path.
std::string TqzPrinterFiscal::GetTipoIVA(int tipo_linea, bool devolucion) {
  const RegUnicoFiscal& r = NodoFiscal->RegistroFiscal;
  const TKelvoSettings& s = Settings();
  auto C = [&](int n) { return devolucion ? "d" + std::to_string(n) : std::string(kCodigosClasicos[n]); };
  if (LocalClienteExento) return C(0);
  if (tipo_linea == 0) {
    // Model 12 takes index 4 for perceived tax ("$", or "d4" on a return), the others index 3.
    if (r.EsPercibido) return C(RegEstacion.ModeloImpresoraFiscal == 12 ? 4 : 3);
    if (Positivo(r.Iva1Producto)) return r.EsAlicuotaEspecial ? CodigoReduccion(devolucion, r.MtoDescuentoIVA, C(3)) : C(1);
    if (Positivo(r.Iva2Producto)) return C(2);
    return C(0);
  }
  if (Positivo(r.IvaFlete)) {
    // The settings decide which tax the freight carries, with tax 1 first; when neither flag is
    // set, even a positive IvaFlete ends as index 0.
    if (s.FleteSVentas1) return r.EsFleteEspecial ? CodigoReduccion(devolucion, r.MtoDescuentoIVA, C(3)) : C(1);
    if (s.FleteSVentas2) return C(2);
  }
  return C(0);
}

// Same order of tests as GetTipoIVA, but the operation is carried by the prefix and no reduction
// is looked up: a special rate still gives 1, as in "F+1" or "C+1".
std::string TqzPrinterFiscal::GetIVAGeneral(int tipo_linea, bool devolucion) {
  const RegUnicoFiscal& r = NodoFiscal->RegistroFiscal;
  const TKelvoSettings& s = Settings();
  std::string prefijo = devolucion ? "C+" : "F+";
  if (LocalClienteExento) return prefijo + "0";
  if (tipo_linea == 0) {
    if (r.EsPercibido) return prefijo + "4";
    if (Positivo(r.Iva1Producto)) return prefijo + "1";
    if (Positivo(r.Iva2Producto)) return prefijo + "2";
    return prefijo + "0";
  }
  if (Positivo(r.IvaFlete)) {
    if (s.FleteSVentas1) return prefijo + "1";
    if (s.FleteSVentas2) return prefijo + "2";
  }
  return prefijo + "0";
}

// Returns a rate in percent, not a code. The entry's own rate counts only when flagged special;
// otherwise the general rate from the settings is used, whatever the entry holds.
Currency TqzPrinterFiscal::GetTarifaEspecial(int tipo_linea) {
  const RegUnicoFiscal& r = NodoFiscal->RegistroFiscal;
  if (tipo_linea == 0) return r.EsAlicuotaEspecial ? r.Iva1Producto : Settings().MtoIva1;
  return r.EsFleteEspecial ? r.IvaFlete : Settings().MtoIva1;
}

// Finds a rate by its position in the table read from the printer. Perceived tax is tested before
// the exempt customer here, the reverse of GetTipoIVA, so a perceived item of an exempt customer
// gives "PP".
std::string TqzPrinterFiscal::IndiceFiscal(int tipo_linea) {
  const RegUnicoFiscal& r = NodoFiscal->RegistroFiscal;
  const TKelvoSettings& s = Settings();
  if (r.EsPercibido) return "PP";
  if (LocalClienteExento) return "FF";

  bool gravada = true;
  Currency tasa;
  if (tipo_linea == 0 && Positivo(r.Iva1Producto)) {
    tasa = GetTarifaEspecial(0);
  } else if (tipo_linea == 0 && Positivo(r.Iva2Producto)) {
    tasa = s.MtoIva2;
  } else if (tipo_linea == 1 && Positivo(r.IvaFlete) && s.FleteSVentas1) {
    tasa = GetTarifaEspecial(1);
  } else if (tipo_linea == 1 && Positivo(r.IvaFlete) && s.FleteSVentas2) {
    tasa = s.MtoIva2;
  } else {
    gravada = false;
  }

  std::string indice = "FF";
  if (gravada) {
    // The table is read on first need and then kept. An empty one gives "99", which stays distinct
    // from the "FF" of an untaxed line or a rate that matched nothing.
    if (!ListaAlicuotas) InicializalasAlicuotas();
    if (ListaAlicuotas->empty()) {
      indice = "99";
    } else {
      for (std::size_t i = 0; i < ListaAlicuotas->size(); ++i) {
        if (CompareNumber((*ListaAlicuotas)[i].MtoAlicuota, tasa, 0)) {
          // Positions count from one: a match at i = 0 gives "01", at i = 9 "10".
          indice = Format("%2.2d", {static_cast<int>(i + 1)});
          break;
        }
      }
    }
  }
  // The index found so far is only the default; the reduction lookup has the last word, and is
  // asked as for a sale.
  return CodigoReduccion(false, r.MtoDescuentoIVA, indice);
}

std::string TqzPrinterFiscal::GetIndexAlicuota(int tipo_linea) {
  const RegUnicoFiscal& r = NodoFiscal->RegistroFiscal;
  const TKelvoSettings& s = Settings();
  if (tipo_linea == 0) {
    if (Positivo(r.Iva1Producto)) return r.EsAlicuotaEspecial ? CodigoReduccion(false, r.MtoDescuentoIVA, "3") : "1";
    if (Positivo(r.Iva2Producto)) {
      // The code for tax 2 depends on the tax mode: mode "1" gives "2", mode "2" gives "3". Any
      // other mode, or no data source, falls through to "0".
      std::string modo = datos_ ? datos_->ModoIVA() : "0";
      if (modo == "1") return "2";
      if (modo == "2") return "3";
    }
    return "0";
  }
  if (s.FleteSVentas1) return r.EsFleteEspecial ? CodigoReduccion(false, r.MtoDescuentoIVA, "3") : "1";
  if (s.FleteSVentas2) return "2";
  return "0";
}

std::string TqzPrinterFiscal::VMAX_GetTipoIVA(int tipo_linea) {
  const RegUnicoFiscal& r = NodoFiscal->RegistroFiscal;
  const TKelvoSettings& s = Settings();
  // There is no parameter for the operation, so it is read from the header entry, which must hold
  // an object. Anything but 'F' in either case, or an empty list, counts as a return.
  bool devolucion = DataFiscal.empty() || std::toupper(static_cast<unsigned char>(
                                               DataFiscal.front().Objeto->RegistroFiscal.CharOperacion)) != 'F';
  if (tipo_linea == 0 && r.EsPercibido) return "4";
  if (LocalClienteExento) return "0";
  if (tipo_linea == 0) {
    if (Positivo(r.Iva1Producto)) return r.EsAlicuotaEspecial ? CodigoReduccion(devolucion, r.MtoDescuentoIVA, "3") : "1";
    if (Positivo(r.Iva2Producto)) return "2";
    return "0";
  }
  if (Positivo(r.IvaFlete)) {
    if (s.FleteSVentas1) return r.EsFleteEspecial ? CodigoReduccion(devolucion, r.MtoDescuentoIVA, "3") : "1";
    if (s.FleteSVentas2) return "2";
  }
  return "0";
}

void TqzPrinterFiscal::InicializalasAlicuotas() {
  if (ListaAlicuotas) return;
  // Created before the checks, so a missing driver or an unusable answer leaves an empty list
  // rather than null, and the printer is not asked again until DisposeAlicuotasDeIVA runs.
  ListaAlicuotas = std::make_unique<std::vector<TNodoAlicuota>>();
  if (!LocalPrinter_Fiscal) return;
  TPrinter_Fiscal& driver = *LocalPrinter_Fiscal;
  // Byte 2: the number of rates; from byte 3, two BCD bytes per rate (whole
  // percent, hundredths), as three decimal digits per byte.
  std::string respuesta = driver.Bematech_Enviar(26, 0, "", 65);
  // Tells a silent printer from one that answered without rates, as both leave the list empty.
  AlicuotasSinRespuesta = respuesta.empty();
  // Positions count characters from one, three per byte: byte 2 starts at 4 and byte 3 at 7. Each
  // rate fills six, so the second starts at 13.
  std::string cantidad_texto = TPrinter_Fiscal::Bematech_ProcesaRespuesta(true, respuesta, 4, 1);
  if (cantidad_texto.size() != 2) return;
  int cantidad = std::stoi(cantidad_texto);
  for (int i = 0; i < cantidad; ++i) {
    std::string digitos = TPrinter_Fiscal::Bematech_ProcesaRespuesta(true, respuesta, 7 + 6 * i, 2);
    // Stops instead of skipping, because a gap would shift the later rates and IndiceFiscal uses
    // the position as the printer's index. Rates already read are kept.
    if (digitos.size() != 4) return;
    int entero = std::stoi(digitos.substr(0, 2));
    int centesimas = std::stoi(digitos.substr(2, 2));
    // Digits "1650" give 16 and 50, so 1650 hundredths, times 100 makes 165000, which is 16.5000
    // with four decimals.
    ListaAlicuotas->push_back(TNodoAlicuota{Currency::FromScaled((entero * 100LL + centesimas) * 100)});
  }
}

// Back to null, not empty, so the next IndiceFiscal call that needs a rate reads the table again.
void TqzPrinterFiscal::DisposeAlicuotasDeIVA() { ListaAlicuotas.reset(); }

// Type 0 gives the unit price and any other type the discount. When the station does not include
// the discount on the item, the price is already net and the discount is zero.
Currency TqzPrinterFiscal::GetVariablePrecio(int tipo) {
  const RegUnicoFiscal& r = NodoFiscal->RegistroFiscal;
  if (!RegEstacion.IncluirDescuentoItem) return tipo == 0 ? r.PrecioConDcto : Currency();
  if (tipo == 0) return r.PrecioSinDcto;
  if (!CompareNumber(r.PrecioSinDcto, r.PrecioConDcto, 1)) return Currency();
  // The discount is for the whole line, not the unit: prices 10 and 9 with quantity 3 give 3.
  return (r.PrecioSinDcto - r.PrecioConDcto) * r.Cantidad;
}

// Keeps names already read as "code, tab, name" entries. The comparison covers everything before
// the tab, so code 1 does not match an entry for 12. A failed read returns anterior and is not
// stored, so the next call tries again.
std::string TqzPrinterFiscal::GetPagosExtraName(int codigo, const std::string& anterior) {
  std::string clave = std::to_string(codigo);
  for (const std::string& entrada : ListaPagoExtras) {
    std::size_t tab = entrada.find('\t');
    if (tab != std::string::npos && entrada.compare(0, tab, clave) == 0) return entrada.substr(tab + 1);
  }
  std::string descripcion;
  if (!datos_ || !datos_->LeerFormaPago(codigo, descripcion)) return anterior;
  ListaPagoExtras.push_back(clave + '\t' + descripcion);
  return descripcion;
}

// Origin 1 is tested first because its TipoPago is a key for the data source, not one of the fixed
// types below.
std::string TqzPrinterFiscal::NombrePagoBematech(const RegFormadePago& pago, const std::string& anterior) {
  if (pago.OrigenPago == 1) return GetPagosExtraName(pago.TipoPago, anterior);
  switch (pago.TipoPago) {
    case 0: return "Efectivo";
    case 1: return "Cheque";
    case 2: return "T.Débito";
    case 3: return "T.Crédito";
    case 4: return "Retencion";
    case 80: case 81: case 82: case 83:
      // Types 80 to 83 take elements 1 to 4 of the station's names.
      return RegEstacion.No_Monetaria[static_cast<std::size_t>(pago.TipoPago - 79)];
    case 90: return "Saldo";
    default: break;
  }
  if (LocalPrinter_Fiscal)
    LocalPrinter_Fiscal->WriteFileLogCaja("Forma de pago " + std::to_string(pago.TipoPago) +
                                          " sin nombre en la impresora: se usa \"" + anterior + "\"");
  return anterior;
}

// Every form of origin 1 shares code "13", whatever its type. Types without a code keep anterior
// and leave a line in the log.
std::string TqzPrinterFiscal::CodigoPagoBMC(const RegFormadePago& pago, const std::string& anterior) {
  if (pago.OrigenPago == 1) return "13";
  switch (pago.TipoPago) {
    case 0: return "01";
    case 1: return "02";
    case 2: return "03";
    case 3: return "04";
    case 4: return "12";
    case 6: return "10";
    case 7: return "11";
    case 8: return "14";
    case 80: return "05";
    case 81: return "06";
    case 82: return "07";
    case 83: return "08";
    case 90: return "09";
    default: break;
  }
  if (LocalPrinter_Fiscal)
    LocalPrinter_Fiscal->WriteFileLogCaja("Forma de pago " + std::to_string(pago.TipoPago) +
                                          " sin código en la impresora: se usa " + anterior);
  return anterior;
}

// Takes no earlier name to fall back on: an unknown type, or a name that cannot be read, becomes
// "Cancelado", and this function logs nothing.
std::string TqzPrinterFiscal::NombrePagoVMax(const RegFormadePago& pago) {
  if (pago.OrigenPago == 1) return GetPagosExtraName(pago.TipoPago, "Cancelado");
  switch (pago.TipoPago) {
    case 0: return "Efectivo";
    case 1: return "Cheque";
    case 2: return "T.Debito";
    case 3: return "T.Credito";
    case 4: return "Retencion";
    case 6: return "Adelantos";
    case 90: return "Credito";
    default: return "Cancelado";
  }
}
