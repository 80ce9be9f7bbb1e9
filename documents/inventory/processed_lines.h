// A line of a processed document as the delivery and serialisation windows
// take it from the document's item row (display-free): the product's data,
// the line's origin, warehouse and serial key, its pending quantity and its
// amounts by the document's kind.
#pragma once

#include <string>

#include "core/document_records.h"

namespace nuxtor {
class TDataSet;
}

// Builds the line from the current rows of the item table and the product
// table; `primary_key` names the product field shown as the code.
RegItemsProducto LineaProcesada(nuxtor::TDataSet& item, nuxtor::TDataSet& product, const std::string& primary_key);

// The product is delivered after the sale and the row still has some of it pending.
bool OkProductosXDespachar(nuxtor::TDataSet& item, nuxtor::TDataSet& product);

// "Solo se cargaron <n> líneas del documento."
std::string SoloSeCargaronText(int lines);
