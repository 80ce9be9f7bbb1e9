// The return window's own rules, with no widget: the markers of the source
// documents of its lines, when a loaded source has its prices recomputed,
// the search for an earlier final return of the same origin, and the
// pending delivery a return takes off its source invoice's lines.
//
// The pending quantity is lowered inside the return's posting (the data
// database's transaction): a failed posting leaves the source as it was.
// A source of a closed period lives in its history folder, outside that
// database; it is lowered right after the commit, in a transaction of its
// own there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/document_records.h"
#include "core/money.h"

namespace nuxtor {
class TNUXTORTable;
}

// A source document's marker: "PRE:", "PED:", "FAC:", "N/E:" or "APA:" by
// kind (9, 10, 11, 13, 14; none for another kind), the number and "/".
std::string MarcadorOrigenDevolucion(int32_t kind, const std::string& document);
// The chain of the lines' source markers, each once, in line order; a line
// of a parked return taken back is marked with the source it was parked
// with (OrigenDeLinea).
std::string CadenaOrigenDevolucion(const TDocumentEntries& entries);

// Whether a chosen source gets its prices recomputed, and whether it is an
// open document past its due date (system message 78 is said).
struct TRecalculoDevolucion {
  bool Recalcular = false;
  bool Vencido = false;
};
TRecalculoDevolucion RecalculoDevolucion(int32_t status, int32_t kind, TDateTime due, TDateTime today);

// The digits of `text`, in order.
std::string SoloNumeros(const std::string& text);
// The issue date of a final return (kind 12, status 1) whose origin is
// `origin`, or else only its digits; none when there is none. The table's
// index and position are put back.
std::optional<TDateTime> FechaDevolucionPrevia(nuxtor::TNUXTORTable& headers, const std::string& origin);
// "El documento ya ha sido devuelto en Fecha : <date>, clave requerida."
std::string DevolucionPreviaCaption(TDateTime date);
// The final returns of `origin` (or else of only its digits, as
// FechaDevolucionPrevia looks): how many, and the latest issue date among
// them. The table's index and position are put back.
struct TDevolucionesPrevias {
  int Cuantas = 0;
  TDateTime Ultima = 0;
};
TDevolucionesPrevias DevolucionesPrevias(nuxtor::TNUXTORTable& headers, const std::string& origin);

// A returned line whose source invoice line still waits for delivery.
struct TPendienteDevuelto {
  int32_t LineaOrigen = 0;   // FDI_AUTOINCREMENT of the source line
  std::string Codigo;        // the product (RealCode)
  Currency Cantidad;         // returned
  std::string Historia;      // the closed period's folder; empty: current data
  std::string Documento;     // the source invoice's number
};
// The lines of invoices (kind 11) with a source line key and a source
// number, last line first.
std::vector<TPendienteDevuelto> PendientesDevueltos(const TDocumentEntries& entries);
// Lowers FDI_CANTIDADPENDIENTE of the source line by the returned quantity,
// never below 0, when it is above 0. The source line is found by its own
// key and must be of the same product (the header-and-product index would
// take the line's key for a document's). The table's index is put back.
// Answers whether a row was changed.
bool RebajarPendiente(nuxtor::TNUXTORTable& detail, const TPendienteDevuelto& returned);
// "No se pudo rebajar la cantidad pendiente de la factura <number>. <why>"
std::string PendienteNoRebajadoText(const std::string& document, const std::string& why);
