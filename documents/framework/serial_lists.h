// The serial numbers of a document's lines, kept in one list beside the
// lines (a line's serials are the nodes whose RandomTrans is its
// RandomPosTran): reading a stored line's serials back, adding the serials
// the serial dialog assigned, dropping a line's serials, and checking that
// every taken-over line has all of its serials. No display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/document_kinds.h"
#include "core/document_records.h"

namespace nuxtor {
class TNUXTORTable;
}

// Which of a stored line's serials a window may take over.
struct TSerialesCarga {
  bool Nuevo = false;               // all of them
  TOpInventario Ventana = _None;    // the window's kind
  int32_t Origen = 0;               // the stored document's kind
  bool InsideModuleSeriales = false;  // the joining serials are protected
};

// Reads the visible serials of the line `serial_key` of the document
// `autoincrement` (index FS_KEYLOAD) not yet in `list` for their product,
// and adds those the window may take (CompareAndContructList): windows that
// bring goods in (2, 6, 8, 12) leave out a serial in stock, unless a
// purchase takes over a supplier delivery note (it joins protected); sales
// windows (11, 13, 14) leave out one sold by a kind 11, 13 or 15, unless an
// invoice takes over a delivery note (it joins protected); the others take
// all. The serial table is put back as it was.
void LoadSeriales(nuxtor::TNUXTORTable& serials, const TSerialesCarga& carga, std::vector<TNodosSeriales>& list,
                  int32_t serial_key, int32_t autoincrement);
// One node per assigned serial, in order.
void InsertSeriales(std::vector<TNodosSeriales>& list, const std::vector<TRegBaseSerial>& assigned,
                    const std::string& product, const std::string& part, int32_t serial_key, int32_t autoincrement);
// Removes the serials of the line `serial_key`.
void DeleteSeriales(std::vector<TNodosSeriales>& list, int32_t serial_key);
// The serials of the line `serial_key`, in order.
std::vector<TRegBaseSerial> SerialesDeLinea(const std::vector<TNodosSeriales>& list, int32_t serial_key);
// The first line taken over from a document that uses serials without
// exactly its quantity of them (at least its quantity for serials of its
// parts), or -1 when every line has them.
int LineaSinSeriales(const TDocumentEntries& lines, const std::vector<TNodosSeriales>& list);
