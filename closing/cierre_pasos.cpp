#include "closing/cierre_pasos.h"

void TCierrePasos::Row(int index, TCierreContext& context) {
  const TCierreOptions& o = context.Options;
  switch (index) {
    case 0: {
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
    case 6:
      if (o.CheckLotes) totales_.ProcessLotes();
      break;
    case 8:
      if (o.CheckOfertas) totales_.ProcessOfertas(context.NuevoInicio);
      break;
    default:
      break;
  }
}
