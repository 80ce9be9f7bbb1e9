// TPartSerials: the serials of a composite line's parts in the
// serialisation, without a display: how many serials a part takes, how many
// the line requires, and the node lists moved between the document's
// serials and the parts window's work list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/document_records.h"
#include "core/money.h"

// One part of the composite line as the parts window lists it.
struct TParteSerial {
  std::string Code;
  Currency Cantidad;  // per composite
  bool UsaSeriales = false;
};

struct TPartSerials {
  // A part's quantity per composite from its document row: FDC_CANTIDADPRODUCTO,
  // or FDC_CANTIDAD (the whole line's) over the line's quantity when that
  // field is 0.
  static Currency CantidadPorCompuesto(Currency cantidad_producto, Currency cantidad_linea_parte,
                                       Currency line_quantity);
  // The serials a part takes: trunc(per composite x the line's quantity).
  static int32_t SerialesDeParte(Currency per_composite, Currency line_quantity);
  // GetTotSeriales: Σ SerialesDeParte over the parts that use serials.
  static int32_t GetTotSeriales(const std::vector<TParteSerial>& parts, Currency line_quantity);

  // CleanAndLoadListaSerialesCompuestos: the document's part serials of the
  // composite line (`composite`, serial key `key`), copied.
  static std::vector<TNodosSeriales> CargarTrabajo(const std::vector<TNodosSeriales>& document,
                                                   const std::string& composite, int32_t key);
  // FirstSerialesAnteriores + SaveSerialesCompuesto: the line's former part
  // serials replaced by `work`, each under the line's RandomPosTran.
  static void Reemplazar(std::vector<TNodosSeriales>& document, const std::vector<TNodosSeriales>& work,
                         const std::string& composite, int32_t key, int32_t random_pos_tran);
  // DeleteSerialesCompuesto: drops the work list's serials of `part`.
  static void QuitarParte(std::vector<TNodosSeriales>& work, const std::string& part);
};
