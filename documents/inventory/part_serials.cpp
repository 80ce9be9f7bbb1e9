/*
 * Works on the lists and amounts it is given and stores nothing. CargarTrabajo copies a line's
 * serials out, QuitarParte trims that copy and Reemplazar puts it back, so the document's list
 * stays unchanged until that last step.
 */
#include "documents/inventory/part_serials.h"

#include <algorithm>

Currency TPartSerials::CantidadPorCompuesto(Currency cantidad_producto, Currency cantidad_linea_parte,
                                            Currency line_quantity) {
  if (cantidad_producto != Currency()) return cantidad_producto;
  // A row of 12 on a line of 4 gives 3 per composite; a zero line quantity gives 0 instead of a
  // division by zero.
  return line_quantity == Currency() ? Currency() : cantidad_linea_parte / line_quantity;
}

int32_t TPartSerials::SerialesDeParte(Currency per_composite, Currency line_quantity) {
  return static_cast<int32_t>((per_composite * line_quantity).TruncTo(0).Scaled() / Currency::kScale);
}

int32_t TPartSerials::GetTotSeriales(const std::vector<TParteSerial>& parts, Currency line_quantity) {
  int32_t total = 0;
  // Each part is truncated before adding: two parts of 1.5 on a line of 3 take 4 + 4 = 8, not 9.
  for (const TParteSerial& part : parts)
    if (part.UsaSeriales) total += SerialesDeParte(part.Cantidad, line_quantity);
  return total;
}

std::vector<TNodosSeriales> TPartSerials::CargarTrabajo(const std::vector<TNodosSeriales>& document,
                                                        const std::string& composite, int32_t key) {
  std::vector<TNodosSeriales> work;
  for (const TNodosSeriales& node : document)
    if (node.SubProducto == composite && node.RandomTrans == key) work.push_back(node);
  return work;
}

void TPartSerials::Reemplazar(std::vector<TNodosSeriales>& document, const std::vector<TNodosSeriales>& work,
                              const std::string& composite, int32_t key, int32_t random_pos_tran) {
  // The old nodes are found by key, the new ones stored under random_pos_tran. work must be a
  // separate vector, as document changes here.
  std::erase_if(document,
                [&](const TNodosSeriales& node) { return node.SubProducto == composite && node.RandomTrans == key; });
  for (TNodosSeriales node : work) {
    node.RandomTrans = random_pos_tran;
    document.push_back(std::move(node));
  }
}

void TPartSerials::QuitarParte(std::vector<TNodosSeriales>& work, const std::string& part) {
  std::erase_if(work, [&](const TNodosSeriales& node) { return node.ProductoOrigen == part; });
}
