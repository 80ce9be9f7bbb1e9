/*
 * Sends each row number of the closing to the object that does its work, testing the row's option
 * first where it has one; a number without a case does nothing.
 */
#include "closing/cierre_pasos.h"

void TCierrePasos::Row(int index, TCierreContext& context) {
  const TCierreOptions& o = context.Options;
  switch (index) {
    case 0: {
      // ProcessFixed takes no arguments: it gets its settings through this object, so they must be
      // filled in before the call.
      TCierreTotalesOptions& t = totales_.Options;
      t.AjustarNotasEntrega = true;
      t.EscribirDepositos = true;
      t.CheckEstadisticas = o.CheckEstadisticas;
      t.CheckDias = o.CheckDias;
      t.EditDias = o.EditDias;
      t.NuevoInicio = context.NuevoInicio;
      if (context.Mensaje) context.Mensaje("SFixed");
      totales_.ProcessFixed();
      break;
    }
    case 1:
      if (o.CheckConvenios) totales_.ProcessConvenios(context.NuevoInicio);
      break;
    case 2:
    case 3:
      cuentas_.Row(index, context);
      break;
    case 6:
      if (o.CheckLotes) totales_.ProcessLotes();
      break;
    case 10:
      documentos_.Row(context);
      break;
    case 8:
      if (o.CheckOfertas) totales_.ProcessOfertas(context.NuevoInicio);
      break;
    default:
      break;
  }
}

std::vector<std::string> TCierrePasos::Tables() const {
  std::vector<std::string> tables = TCierreCuentas::Tables();
  // A name may repeat between the two lists; TCierreRun::SnapshotTables drops duplicates.
  for (const std::string& name : TCierreDocumentos::Tables()) tables.push_back(name);
  return tables;
}
