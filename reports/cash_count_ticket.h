// The cash count printed on a station's fiscal printer: the lines of a
// non-fiscal document (summary, payments, drawer movements and one summary
// per currency), and their printing, which closes the document whatever
// happens on the way.
#pragma once

#include <string>
#include <vector>

#include "reports/cash_count.h"

struct TTicketLine {
  int Comando = 0;
  std::string Texto;
};

// What the cash count needs of a fiscal printer's non-fiscal document.
class INonFiscalDocument {
 public:
  virtual ~INonFiscalDocument() = default;
  virtual void Abrir() = 0;
  virtual void Texto(int comando, const std::string& texto, int valor) = 0;
  virtual void Cerrar() = 0;
};

class TCashCountTicket {
 public:
  // The value each line passes to the printer (it does not use it).
  static constexpr int kValorLinea = 241;

  // `comando`: the printer's command for an ordinary non-fiscal line.
  static std::vector<TTicketLine> Lines(const TCashCount& count, int comando);
  // Opens the document, prints every line and closes it; a failure on the
  // way still closes the document before it reaches the caller.
  static void Print(INonFiscalDocument& printer, const std::vector<TTicketLine>& lines);
};
