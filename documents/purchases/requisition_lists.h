// The six lists of the requisition processing window, by their tag: the
// header sections each is drawn against and the texts of an entry's
// columns. 0 the pending documents, 1 the lines of a supplier, 2 the order
// lines, 3 the supplier summary, 4 the lines to dispatch, 5 the dispatch
// summary by product.
#pragma once

#include <string>
#include <vector>

#include "documents/purchases/requisition_processing.h"

struct TSeccionLista {
  const char* Titulo;
  int Ancho;      // pixels
  bool Derecha;   // numbers are right-aligned
};

// REQUIRES: 0 <= tag <= 5.
const std::vector<TSeccionLista>& SeccionesDeLista(int tag);
// One text per section.
std::vector<std::string> TextosDeDocumento(const TDocumentoPendiente& d);
std::vector<std::string> TextosDeEntrada(int tag, const RRNodoSolicitudes& n);
// Tag 5 draws a product red while more is asked than is available.
bool EntradaEnRojo(int tag, const RRNodoSolicitudes& n, bool enabled);
