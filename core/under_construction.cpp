/*
 * Builds the notice for an option that is not available yet, from a subsystem number to its name,
 * then the sentence, then the information box.
 */
#include "core/under_construction.h"

#include <array>

#include "core/prompt_service.h"

std::string NombreSubsistema(int subsystem) {
  // The position is the number, so a name put in the middle renumbers those after it. The size
  // must match the list: missing entries would be null pointers, which cannot become a
  // std::string.
  static const std::array<const char*, 23> names = {
      "Almacenamiento de la base de datos",
      "Índices y mantenimiento de tablas",
      "Componentes de la base de datos",
      "Núcleo de la aplicación",
      "Registro de documentos",
      "Documentos de venta",
      "Actualización de transacciones",
      "Pagos, retenciones y cuentas por cobrar",
      "Impresión de documentos",
      "Impresoras fiscales y puntos de venta",
      "Compras",
      "Movimientos de inventario",
      "Archivos maestros",
      "Costos y precios de productos",
      "Hojas de trabajo de inventario",
      "Consultas, estadísticas y herramientas",
      "Reportes",
      "Comparativos, resúmenes y arqueo de caja",
      "Facturación por lotes y recurrente",
      "Cierre de período, reconversión y anulaciones",
      "Intercambio con sucursales",
      "Expresiones y SQL",
      "Cliente y servidor de la base de datos",
  };
  // 1 reads names[0] and 23 reads names[22]; 0 or 24 gives an empty name.
  if (subsystem < 1 || subsystem > static_cast<int>(names.size())) return {};
  return names[static_cast<size_t>(subsystem - 1)];
}

std::string OpcionEnConstruccionText(int subsystem) {
  const std::string area = NombreSubsistema(subsystem);
  // Without a name the colon goes too: 11 gives "Opción en construcción: Compras.", 0 gives
  // "Opción en construcción."
  return "Opción en construcción" + (area.empty() ? std::string() : ": " + area) +
         ". Todavía no está disponible en esta versión.";
}

void OpcionEnConstruccion(int subsystem) { MessageDlg(OpcionEnConstruccionText(subsystem), mtInformation, mbOK); }
