// The supplier list of a quotation request, kept in the header's 21 lines
// of 100 characters that other documents use for the dispatch address
// (Total_DireccionDespacho): each supplier code followed by a TAB, an "@",
// then each source requisition number followed by a TAB. A code ending in
// "»" is a supplier added by hand, asked for every item. The one codec of
// that text: the quotation request writes it, its print and reprint and
// the requisition processing read it.
//
// Invariant: a text that does not fit the 21 lines is never stored cut
// (suppliers lost from processing, print and reprint differing): writing
// refuses it whole.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/document_records.h"

// "»", the mark of a supplier added by hand (character 187).
inline constexpr const char* kMarcaManual = "\xC2\xBB";
// Said when a list would not fit its lines.
inline constexpr const char* kListaProveedoresExcede =
    "La lista de proveedores excede el espacio del documento (21 líneas de 100 caracteres).";

// The 21 lines of `codes` (each with its own "»" when added by hand) and
// `numbers`: pieces appended in order, a piece that would take a line past
// 100 characters starts the next one. Empty when they need more than 21
// lines.
std::optional<ArrayDetalle> EscribirListaProveedores(const std::vector<std::string>& codes,
                                                     const std::vector<std::string>& numbers);

// The stored lines joined in order.
std::string UnirLineas(const ArrayDetalle& lines);
// The suppliers' part of the joined text: what comes before the first "@".
std::string ParteProveedores(const std::string& text);
// The number of suppliers listed: TABs before the first "@" (or the end).
int ContarProveedores(const std::string& text);
// The `n`-th entry (from 1) of the joined text; empty when there is none.
std::string EntradaProveedor(const std::string& text, int n);
// Whether `entry` is a supplier added by hand (ends with "»").
bool EsProveedorManual(const std::string& entry);
// `entry` without its final "»".
std::string Sin187(const std::string& entry);
// The requisition numbers after the "@", in order.
std::vector<std::string> NumerosRequisicion(const std::string& text);
