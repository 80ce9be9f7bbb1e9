// Whole documents in a package: the six tables that travel together, the
// line table of a kind, the copy of one document's visible lines with their
// parts and serials (IncludeItems, with the batch values for the head
// office's packages), and the sender's identity of a header row.
#pragma once

#include <cstdint>
#include <string>

#include "exchange/package_file.h"

namespace nuxtor {
class TNUXTORTable;
}

// The header's blobs that travel with it.
inline constexpr const char* kHeaderBlobs[6] = {"FTI_DETALLEGIROS",      "FTI_FORMADEPAGO",
                                                "FTI_PLANILLAIMPORTACION", "FTI_DETALLECOMENTARIO",
                                                "FTI_DIRECCIONDESPACHO", "FTI_DETALLE"};

// One document table set (not owned).
struct TDocumentTables {
  nuxtor::TNUXTORTable* Header = nullptr;
  nuxtor::TNUXTORTable* Inventario = nullptr;  // SDetalleInv
  nuxtor::TNUXTORTable* Compras = nullptr;     // SDetalleCompra
  nuxtor::TNUXTORTable* Ventas = nullptr;      // SDetalleVenta
  nuxtor::TNUXTORTable* Partes = nullptr;
  nuxtor::TNUXTORTable* Seriales = nullptr;
  // The line table of document kind `kind`; null for a kind without lines.
  nuxtor::TNUXTORTable* Lineas(int kind) const;
};

// What the batch values need: the product and batch tables (open).
struct TBatchSources {
  nuxtor::TNUXTORTable* Inventario = nullptr;  // Sinventario
  nuxtor::TNUXTORTable* Lotes = nullptr;       // Sinvlote
};

// Copies the visible lines of the document `source_key` from `source` into
// `target`'s line table of its kind, linked to `new_key`, each line's parts
// (composite products) and serials with it. With `batch`, an inventory
// line of a batch-managed product takes its batch's prices, taxes and
// expiry (CopiaValoresDelLote). Returns the lines copied.
int IncludeItems(const TBatchSources* batch, nuxtor::TNUXTORTable& source_lines, int32_t new_key, int32_t source_key,
                 const TDocumentTables& source, const TDocumentTables& target);

// Refuses (EExchangeError) a package unpacked in `folder` whose manifest's
// documents are not exactly the headers of its "SOperacionInv" (kind,
// series, number and date, each as often; none without the table).
void CheckDocumentList(const TPackageManifest& manifest, const std::string& folder, const std::string& file);

// The sender's identity of the current header row, its key `clave`.
TPackageDocument DocumentoDeCabecera(nuxtor::TNUXTORTable& header, const std::string& clave);
