// Field formatting for fiscal commands: fixed-width amount fields, plain
// printable text, line splitting, bit strings, tax indexes, payment lines and
// the receipt footer.
//
// Amount fields are written from the fixed-point value itself. An amount
// that does not fit its field (negative, or with more integer digits than
// the field) is refused with ECampoFiscalError: printing it with digits cut
// off would put a wrong amount on a fiscal receipt.
#include <algorithm>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/text_codec.h"
#include "fiscal/printer_fiscal.h"
#include "fiscal/station_record.h"

namespace {

// Windows-1252 codes of the letters that lose their accent.
char SinAcento(unsigned char c) {
  // Returning '\0' means the byte has no plain form here. Filtrar tests the result as a condition,
  // so such a byte goes on to its other rules.
  switch (c) {
    case 0xE1: return 'a';
    case 0xE9: return 'e';
    case 0xED: return 'i';
    case 0xF3: return 'o';
    case 0xFA: return 'u';
    case 0xF1: return 'n';
    case 0xD1: return 'N';
    default: return '\0';
  }
}

// The accent step comes first, because the later tests accept ASCII alone and would drop the
// letter. A byte that no rule accepts is left out rather than replaced, so the result can be
// shorter than the input. With 0xF1 in the middle, "A\xF1o\t1" gives "Ano\t1" when con_tab is set
// and "Ano1" when it is not.
std::string Filtrar(bool especial, const std::string& bytes, bool con_tab) {
  std::string salida;
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (char plano = SinAcento(c)) {
      salida += plano;
      continue;
    }
    if (con_tab && ch == '\t') {
      salida += ch;
      continue;
    }
    if (especial) {
      // The uppercase copy serves the range test alone; the character is added in its own case.
      char mayuscula = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : ch;
      if (ch == ' ' || (c >= '0' && c <= '9') || (mayuscula >= 'A' && mayuscula <= 'Z')) salida += ch;
    } else if (c >= 0x20 && c <= 0x7E) {
      salida += ch;
    }
  }
  return salida;
}

// Control characters count as blank, and so does an empty string, since all_of holds on an empty
// range. The unsigned cast keeps bytes above 0x7F from comparing as negative and passing for
// blanks.
bool EsBlanco(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

std::string Trim(const std::string& s) {
  std::size_t first = 0, last = s.size();
  while (first < last && static_cast<unsigned char>(s[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(s[last - 1]) <= ' ') --last;
  return s.substr(first, last - first);
}

}  // namespace

// Two decimals and no mark are set before the switch, so a case writes them only where it differs,
// and an unlisted tipo gets 4 and 3. For F, H and T the flag moves the decimal point inside a
// constant width: F holds 9 digits as 7+2, 8+1 or 9+0. Flag 5 is the exception, with 14+2 for F
// and H and 15+2 for T. CabeEnCampo and RealToIF both read their widths here, so a change affects
// the check and the output together.
void TPrinter_Fiscal::AnchoCampo(char tipo, int& enteros, int& decimales, char& marca) const {
  int modelo = RegEstacion.ModeloImpresoraFiscal;
  int flag21 = RegEstacion.TipoFlag21;
  bool general = RegEstacion.AllowComandoGeneral;
  marca = '\0';
  decimales = 2;
  switch (tipo) {
    case 'A': enteros = general ? 12 : 10; break;
    case 'C': enteros = flag21 == 5 ? 14 : 5; decimales = 3; break;
    case 'F':
      switch (flag21) {
        case 3: enteros = 8; decimales = 1; break;
        case 4: enteros = 9; decimales = 0; break;
        case 5: enteros = 14; break;
        default: enteros = 7; break;
      }
      break;
    case 'G': enteros = modelo == 11 ? 10 : 14; marca = ','; break;
    case 'H':
      switch (flag21) {
        case 1: enteros = 7; decimales = 3; break;
        case 2: enteros = 6; decimales = 4; break;
        case 3: enteros = 9; decimales = 1; break;
        case 4: enteros = 10; decimales = 0; break;
        case 5: enteros = 14; break;
        default: enteros = 8; break;
      }
      break;
    case 'I': enteros = 2; break;
    case 'J': enteros = modelo == 11 ? 7 : 14; decimales = 3; marca = ','; break;
    case 'P': enteros = (modelo == 7 || modelo == 8) ? 10 : 8; break;
    case 'Q': enteros = 2; break;
    case 'T':
      switch (flag21) {
        case 3: enteros = 11; decimales = 1; break;
        case 4: enteros = 12; decimales = 0; break;
        case 5: enteros = 15; break;
        default: enteros = 10; break;
      }
      break;
    case 'V': enteros = general ? 10 : 8; break;
    case 'W': enteros = 6; break;
    case 'X': enteros = 2; decimales = 6; break;
    default: enteros = 4; decimales = 3; break;
  }
}

// Compares the number of integer digits with the field width. With tipo 'I' (2 digits) 99.99 fits
// and 100 does not; zero counts as one digit. Extra decimals are no reason for refusal, because
// RealToIF cuts them.
bool TPrinter_Fiscal::CabeEnCampo(char tipo, Currency monto) const {
  int enteros, decimales;
  char marca;
  AnchoCampo(tipo, enteros, decimales, marca);
  if (monto < Currency()) return false;
  return std::to_string(monto.Scaled() / Currency::kScale).size() <= static_cast<std::size_t>(enteros);
}

// Builds the field from digits, zero-filled on the left and without a decimal point unless
// AnchoCampo gives a mark. With tipo 'P' and 8 integer digits, 12.5 becomes "0000001250". Callers
// that must fail without an exception ask CabeEnCampo with the same tipo first.
std::string TPrinter_Fiscal::RealToIF(char tipo, Currency monto) const {
  int enteros, decimales;
  char marca;
  AnchoCampo(tipo, enteros, decimales, marca);
  if (!CabeEnCampo(tipo, monto)) {
    throw ECampoFiscalError("El monto " + monto.ToPlainString() + " no cabe en un campo de " +
                            std::to_string(enteros) + " enteros de la impresora fiscal.");
  }
  std::int64_t scaled = monto.Scaled();
  std::string parte_entera = Relleno(std::to_string(scaled / Currency::kScale), enteros);
  std::string fraccion = std::to_string(scaled % Currency::kScale);
  // The remainder loses its leading zeros when turned into text. They are put back before the
  // resize, or 1.05 would be written with the decimals of 1.5.
  fraccion.insert(0, static_cast<std::size_t>(Currency::kDecimals) - fraccion.size(), '0');
  fraccion.resize(static_cast<std::size_t>(decimales), '0');  // truncates, or pads with zeros
  std::string campo = parte_entera;
  if (marca) campo += marca;
  return campo + fraccion;
}

std::string TPrinter_Fiscal::FilterCaracter(bool especial, const std::string& texto) const {
  // Characters without a single-byte form become DEL, which the filter drops.
  return Filtrar(especial, Utf8ToWin1252(texto, '\x7F'), false);
}

// Takes bytes that are already in the printer's code page, whereas FilterCaracter converts from
// UTF-8 first. Tabs are kept here.
std::string TPrinter_Fiscal::FiltrarString(bool especial, const std::string& bytes) const {
  return Filtrar(especial, bytes, true);
}

// Pads but does not cut: "12" with width 5 gives "00012", while a text already as wide or wider
// comes back whole. A caller that needs an exact width must check the length itself.
std::string TPrinter_Fiscal::Relleno(const std::string& digitos, int ancho) {
  if (static_cast<int>(digitos.size()) >= ancho) return digitos;
  return std::string(static_cast<std::size_t>(ancho) - digitos.size(), '0') + digitos;
}

// A sign, a blank or a decimal point goes too, so "12.50" becomes "1250" and the caller must know
// how many decimals the digits carry.
std::string TPrinter_Fiscal::EliminandoSeparadores(const std::string& texto) {
  std::string digitos;
  for (char c : texto)
    if (c >= '0' && c <= '9') digitos += c;
  return digitos;
}

// Splits the text into ListaProcesoString, replacing the lines of the previous call, which
// GetTextoLista then reads. The prefix only shortens the first line and is not added to it: with a
// width of 10 and a 3-byte prefix, the first line takes 7 bytes and the next ones 10. Widths count
// bytes and words may be cut, so the text should already be in a single-byte code.
void TPrinter_Fiscal::ProcesaElString(int largo_maximo, const std::string& prefijo, const std::string& texto) {
  ListaProcesoString.clear();
  std::string resto = Trim(texto);
  int ancho = largo_maximo - static_cast<int>(prefijo.size());
  while (!resto.empty()) {
    // A prefix as long as the line would leave no room; one character still
    // moves the text forward.
    if (ancho < 1) ancho = 1;
    std::size_t tab = resto.find('\t');
    std::string linea;
    // A tab inside the width ends the line early, and is removed together with the text before it.
    // That also guarantees progress when the tab is the first character.
    if (tab != std::string::npos && static_cast<int>(tab) + 1 < ancho) {
      linea = resto.substr(0, tab);
      resto.erase(0, tab + 1);
    } else {
      linea = resto.substr(0, static_cast<std::size_t>(ancho));
      resto.erase(0, linea.size());
    }
    // A blank piece takes no place in the list, so consecutive tabs leave no empty lines.
    if (!EsBlanco(linea)) ListaProcesoString.push_back(linea);
    ancho = largo_maximo;
  }
}

// An index past the end gives an empty text, so the new Epson commands can ask for three lines
// whatever the length of the detail.
std::string TPrinter_Fiscal::GetTextoLista(int indice) const {
  if (indice < 0 || indice >= static_cast<int>(ListaProcesoString.size())) return "";
  return ListaProcesoString[static_cast<std::size_t>(indice)];
}

// The first character is the highest bit; missing characters count as 0 and those after the eighth
// are ignored. "101" gives 0xA0.
std::uint8_t TPrinter_Fiscal::STB(const std::string& bits) {
  std::uint8_t valor = 0;
  for (std::size_t i = 0; i < 8 && i < bits.size(); ++i)
    if (bits[i] == '1') valor = static_cast<std::uint8_t>(valor | (0x80 >> i));
  return valor;
}

// Writes eight characters, highest bit first, so 5 gives "00000101". GetStatusPrint relies on this
// fixed length: three bytes and eight zeros make the 32 characters that DisplayStatusPrinter
// requires.
std::string TPrinter_Fiscal::ConvertToBit(bool, std::uint8_t valor) {
  std::string bits;
  for (int i = 7; i >= 0; --i) bits += ((valor >> i) & 1) ? '1' : '0';
  return bits;
}

std::string TPrinter_Fiscal::AlReves(const std::string& texto) { return std::string(texto.rbegin(), texto.rend()); }

// Pieces count from 1, and n is brought into range: for "a/b", 0 gives "a" and 5 gives "b". A text
// without the separator, even an empty one, yields one piece, so back() has an element to return.
std::string TPrinter_Fiscal::SelectSubString(int n, char separador, const std::string& texto) {
  std::vector<std::string> piezas;
  std::size_t inicio = 0;
  for (;;) {
    std::size_t fin = texto.find(separador, inicio);
    // On the last piece fin is npos, and substr limits the oversized count to the rest of the
    // text.
    piezas.push_back(texto.substr(inicio, fin - inicio));
    if (fin == std::string::npos) break;
    inicio = fin + 1;
  }
  if (n < 1) n = 1;
  if (n > static_cast<int>(piezas.size())) return piezas.back();
  return piezas[static_cast<std::size_t>(n - 1)];
}

// The default is returned when there is no reduction, no list or no node with that exact amount. A
// matching node without an index for the model gives an empty string instead. The loop runs on
// after a match, so the last matching node decides.
std::string TPrinter_Fiscal::GetCharImpresionFiscal(bool devolucion, const std::vector<TNodoReduccionFiscal>* lista,
                                                    int modelo, Currency reduccion,
                                                    const std::string& defecto) const {
  if (reduccion <= Currency() || lista == nullptr) return defecto;
  bool hallado = false;
  std::string valor;
  for (const TNodoReduccionFiscal& nodo : *lista) {
    if (nodo.MontoDcto != reduccion) continue;
    std::string indices;
    switch (modelo) {
      case 3: case 6: indices = nodo.IndexBematech; break;
      case 4: case 5: case 11: case 12: indices = nodo.IndexFactory; break;
      case 9: indices = nodo.IndexVMax; break;
      case 13: indices = nodo.IndexEpsonNew; break;
      default: break;
    }
    valor = indices.empty() ? "" : GetStringSeparador(devolucion ? 2 : 1, indices, '/');
    hallado = true;
  }
  return hallado ? valor : defecto;
}

// ListaOtrosPago caches entries as code, tab, description, so LeerFormaPago runs once for a code
// it can read. A failed read is not stored and is tried again on the next call.
std::string TPrinter_Fiscal::GetOtrosPagoName(int codigo) {
  std::string clave = std::to_string(codigo);
  for (const std::string& entrada : ListaOtrosPago) {
    std::size_t tab = entrada.find('\t');
    if (entrada.substr(0, tab) == clave) return tab == std::string::npos ? "" : entrada.substr(tab + 1);
  }
  std::string descripcion;
  if (!LeerFormaPago || !LeerFormaPago(codigo, descripcion)) return "";
  ListaOtrosPago.push_back(clave + '\t' + descripcion);
  return descripcion;
}

std::vector<std::string> TPrinter_Fiscal::LineasFormasDePago(TColumnaPagos columna, const AFormadePago& pagos,
                                                            Currency saldo) {
  bool olivetti = columna == TColumnaPagos::Olivetti;
  bool epson = columna == TColumnaPagos::EpsonNueva;
  std::vector<std::string> lineas;
  for (const RegFormadePago& pago : pagos) {
    if (pago.MontoPago <= Currency()) continue;
    std::string monto = Trim(Format("%14.2n", {pago.MontoPago}));
    const std::string& detalle = pago.Detalle.str();
    std::string texto;
    if (pago.OrigenPago == 1) {
      texto = (epson ? "  " : "") + GetOtrosPagoName(pago.TipoPago) + " " + detalle;
    } else {
      switch (pago.TipoPago) {
        case 0: texto = olivetti ? " Efectivo" : " Efectivo "; break;
        case 1: texto = olivetti ? " Cheque" : " Cheque " + detalle; break;
        case 2: texto = olivetti ? " T.Débito" : " T.Débito " + detalle; break;
        case 3: texto = " T.Crédito " + detalle; break;
        case 4: texto = " Retenciones."; break;
        case 6: texto = " Adelantos."; break;
        case 7: texto = olivetti ? " Abonos" : " Abonos " + detalle; break;
        case 8: texto = olivetti ? " Transferencias" : " Transferencias "; break;
        case 80: case 81: case 82: case 83:
          // Types 80 to 83 map to elements 1 to 4 of No_Monetaria.
          texto = " " + RegEstacion.No_Monetaria[static_cast<std::size_t>(pago.TipoPago - 79)] + " " + detalle;
          break;
        case 90: texto = olivetti ? " Saldo Documento" : " Saldo Documento "; break;
        // This continue acts on the loop over payments, so a type without a name adds no line at
        // all.
        default: continue;
      }
    }
    lineas.push_back(monto + texto);
  }
  if (CompareNumber(saldo, Currency(), 2)) lineas.push_back(Trim(Format("%14.2n", {saldo})) + " Saldo Documento ");
  return lineas;
}

void TPrinter_Fiscal::FillLineasPiePagina(const std::vector<std::string>& memo, std::int64_t numero_documento,
                                          const std::string& vencimiento) {
  for (std::string& linea : DetallePieFiscal) linea.clear();
  std::vector<std::string> lineas;
  if (!vencimiento.empty()) lineas.push_back(vencimiento);
  for (const std::string& linea : memo)
    if (!EsBlanco(linea)) lineas.push_back(linea);
  // The 26 blanks, the 6-character label and 8 digits make 40 characters, the width TextoFiscal
  // prints, so the number ends at the right edge. The precision fills with zeros: 123 becomes
  // "00000123".
  if (!RegEstacion.ActivarNoDctoFiscal && numero_documento > 0)
    lineas.push_back(std::string(26, ' ') + "QZDOC:" + Format("%8.8d", {static_cast<long long>(numero_documento)}));
  // Lines are placed in the order due date, memo, document number; those beyond the size of
  // DetallePieFiscal are left out.
  for (std::size_t i = 0; i < lineas.size() && i < DetallePieFiscal.size(); ++i)
    DetallePieFiscal[i] = Utf8Left(lineas[i], 100);
}
