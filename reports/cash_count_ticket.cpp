/*
 * Lays out a cash count as text lines and sends them to a non-fiscal printer. Building and
 * printing are separate steps: the first reads the finished lists and totals of a TCashCount, the
 * second needs only the resulting lines. Sections without content are left out together with their
 * titles.
 */
#include "reports/cash_count_ticket.h"

#include "core/kelvo_library.h"
#include "core/pascal_format.h"

namespace {

// Indexed by table row: the first five names follow the order of TFilaArqueo, and the sixth
// belongs to the computed total.
const char* const kFilas[] = {"Apertura", "Entradas", "Salidas", "Movimientos", "Cambio (Vuelto)", "Totales "};

// Appends to the caller's vector through a reference, so that vector must outlive it. Its lines
// all carry the same command number.
class TLines {
 public:
  TLines(std::vector<TTicketLine>& lines, int comando) : lines_(lines), comando_(comando) {}
  void Add(std::string text) { lines_.push_back({comando_, std::move(text)}); }
  // Two empty lines, the title and a dash line as long as it.
  void Block(const std::string& title) {
    Add("");
    Add("");
    Add(title);
    Add(std::string(Utf8Length(title), '-'));
  }

 private:
  static std::size_t Utf8Length(const std::string& text) {
    std::size_t n = 0;
    // Skips UTF-8 continuation bytes (binary 10xxxxxx), so an accented letter counts once:
    // "Débito" has 7 bytes but gets 6 dashes.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
  }
  std::vector<TTicketLine>& lines_;
  int comando_;
};

// Takes the currency index as the text stored in a payment line; anything but "0", "1" or "2"
// gives no symbol.
std::string Symbol(const TCashCount& count, const std::string& currency) {
  if (currency == "0") return count.Context().SimboloMonedaLocal;
  if (currency == "1") return count.GetMoneda(1, 3);
  if (currency == "2") return count.GetMoneda(2, 3);
  return {};
}

}  // namespace

std::vector<TTicketLine> TCashCountTicket::Lines(const TCashCount& count, int comando) {
  std::vector<TTicketLine> lines;
  TLines out(lines, comando);
  const std::string amount_format = "%18." + std::to_string(count.Context().DecimalAllowMto) + "N";
  const auto amount = [&](Currency value) { return TrimI(Format(amount_format, {value}), false, '\0'); };
  for (const TNodoListaArqueo& line : count.Resumen()) out.Add(line.Titulo + line.Descripcion);
  if (!count.FormaPagos().empty()) {
    out.Block("Detalle de Pagos");
    for (const TNodoListaArqueo& line : count.FormaPagos()) {
      out.Add(line.Titulo + "," + Symbol(count, line.Descripcion) + ":" + amount(line.Valor));
    }
  }
  if (!count.Manejo().empty()) {
    out.Block("Manejo de Caja");
    for (const TNodoListaArqueo& line : count.Manejo()) {
      // Movement lines hold the currency as one digit, so '2' - '0' gives 2; an empty text counts
      // as national.
      const int currency = line.Descripcion.empty() ? 0 : line.Descripcion[0] - '0';
      out.Add(std::string(line.Status ? "Entrada " : "Salida  ") + count.GetMoneda(currency, 3) + ":" +
              amount(line.Valor));
      if (!line.Titulo.empty()) out.Add(line.Titulo);
    }
  }
  for (int c = 0; c < 3; ++c) {
    bool started = false;
    for (int row = 0; row < 6; ++row) {
      // Row 5 has no place in the table and is computed by Total().
      const Currency value = row < 5 ? count.ArrayCorte()[c][row] : count.Total(c);
      if (value == Currency()) continue;
      // The title waits for the first row that is not zero, so a currency without amounts prints
      // nothing.
      if (!started) {
        out.Block("RESUMEN " + count.GetMoneda(c, 2));
        started = true;
      }
      out.Add(std::string(kFilas[row]) + ":" + TrimI(count.FormatMonto(value), false, '\0'));
    }
  }
  return lines;
}

void TCashCountTicket::Print(INonFiscalDocument& printer, const std::vector<TTicketLine>& lines) {
  // Opened outside the try block: if opening throws, Cerrar is not called. Once open, the document
  // is closed on both paths, and a printing error still reaches the caller.
  printer.Abrir();
  try {
    for (const TTicketLine& line : lines) printer.Texto(line.Comando, line.Texto, kValorLinea);
  } catch (...) {
    printer.Cerrar();
    throw;
  }
  printer.Cerrar();
}
