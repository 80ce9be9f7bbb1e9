/*
 * Holds the program's numbered user messages and shows one of them in a dialog. An entry's first
 * character, "0" to "3", chooses the kind of dialog, and the rest is the text. The built-in
 * wording stays constant, while lookups go through a separate copy that callers may change and
 * ResetKelvoMessageString restores. UsersMessage checks the number and then the entry in that
 * copy; either check failing ends in the exception DisplayDebugMessage throws, so no dialog
 * appears.
 */
#include "core/system_messages.h"

#include "core/prompt_service.h"

namespace {

// The program's wording; entry 112 is reserved and empty.
const std::array<std::string, kKelvoMessageCount>& DefaultMessages() {
  // Numbers count from 0, so an entry's place is its identity: inserting or removing one in the
  // middle would change the message behind every later number. Entries 97, 98, 99, 103, 109 and
  // 111 carry no leading digit, so UsersMessage does not show them as they stand; a caller has to
  // read their text from the table.
  static const std::array<std::string, kKelvoMessageCount> messages = {
    "0No existen operaciones registradas.",
    "0El Monto debe ser mayor a cero.",
    "0La Factura debe tener Numero.",
    "0La Base Imponible debe ser menor\ro igual al monto de la Factura.",
    "0El registro no puede ser eliminado.",
    "0Esta configuración no permite manejar matrices.",
    "0Los productos compuestos y servicios deben ser manejados por costo promedio.",
    "0No esta configurado para el manejo de seriales.",
    "0Los productos que manejan vencimientos son los que se manejan por lote.",
    "0Archivo sin información.",
    "1Clase no registrada.",
    "0No puede ser parte de un compuesto",
    "0No existen precios configurados en el sistema.",
    "0No esta configurado como compuesto.",
    "0Los Productos compuestos y Servicios no manejan existencias.",
    "0No existen sustitutos registrados.",
    "0No esta configurado para manejo de ofertas.",
    "0No existen seriales registrados.",
    "0El número máximo de sustitutos ha sido alcanzado.",
    "0Los costos del compuesto han variado. Revise las partes.",
    "0Indique un número de lote para registrarlo.",
    "0Ya existe un lote con estas caracteristicas.",
    "0No existen lotes asignados.",
    "0El numero de seriales supera disponible actual.",
    "0La secuencia de seriales indicada no puede ser incrementada de forma automática.",
    "0Los seriales existentes superan el disponible.",
    "0Un nuevo item fue incluido durante la edición. La operación sera cancelada.",
    "0La nueva selección no es compatible con la actual configuración.",
    "0La presentación seleccionada no puede ser aplicada para este campo.",
    "0Indique descripción para ser incluida.",
    "0Una oferta con estas caracteristicas ya ha sido incluida.",
    "0Realice la asignación de costos y precios para tener acceso a las ofertas.",
    "0Una sola oferta o presentación puede ser exclusiva.",
    "0Fecha no válida.",
    "0El módulo de información no puede ser cargado.",
    "0Los Productos compuestos no manejan presentaciones.",
    "1La transacción no pudo ser completada. Reportelo al administrador del sistema.",
    "1La transacción no puede ser impresa. Reportelo al administrador del sistema.",
    "1La forma no puede ser impresa",
    "1Los archivos de transacciones no pueden ser abiertos.",
    "1La transacción no pudo ser actualizada. Intentelo de nuevo.",
    "1La transacción no pudo ser guardada.",
    "0La Transacción ya ha sido cargada.",
    "1Todos los items de la operación no fueron cargados por no cumplir con los parámetros de la transacción.",
    "1El registro fue modificado por otro usuario, la actualización no puede ser ejecutada.",
    "1Autorización no válida para realizar la transacción.",
    "1El número máximo de transacciones permitidas ha sido alcanzado.",
    "1El item se encuentra inactivo, no puede ser incluido en la transacción.",
    "1Los seriales asociados deben ser incluidos en este momento.",
    "1La cantidad de seriales es superior a la cantidad de la transacción.",
    "1Los seriales de la transacción no estan completos.",
    "1El serial ya se encuentra incluido en esta transacción.",
    "1El costo del item es menor al actual. Operación no válida.",
    "1Los costos de los lotes no pudieron ser actualizados. Fueron modificados durante la edición.",
    "1La moneda por defecto del sistema no se encuentra activa",
    "0El Monto debe ser menor o igual al Saldo",
    "0No se pueden registrar transacciones con montos negativos",
    "0Los Periodos deben ser mayor a 0",
    "0La Frecuencia debe ser mayor a 0",
    "0Transacción incompleta. La transacción no puede ser actualizada",
    "0La operación da como resultado un número que no puede ser manejado por la aplicación",
    "0Operación no registrada.",
    "0Debe Cancelar el Saldo Total para obtener Descuento.",
    "0Ya existen giros emitidos",
    "0El monto supera el total de la operación",
    "0El monto Total no cuadra con el monto de los giros.",
    "0La moneda del banco no corresponde con la moneda de la transacción",
    "0El número de documento no ha sido incluido.",
    "0El monto de la Transacción ha cambiado. Seleccione nuevamente la forma de pago.",
    "0El registro fue modificado por una transacción durante el proceso de edición. La operación será cancelada.",
    "0Operación no válida.",
    "0No estan autorizadas transacciones a crédito",
    "0El Saldo de uno o más documentos ha sido cambiado por otro usuario. Vuelva a aplicar los pagos.",
    "3No existen deudas pendientes",
    "0Sólo pueden incluirse items manejados con costo promedio",
    "0Precio no válido para la transacción",
    "0Para procesar el depósito necesita indicar la Cuenta Bancaria",
    "0Ud. no ha indicado el Cliente",
    "0Documento vencido, los precios serán recalculados",
    "0Ya existen adelantos aplicados. Para cambiarlos borre el renglón",
    "0Existen apartados que no han sido aplicados.Seleccione la forma de pago",
    "0El procesamiento de Apartados exige activar la forma de pago. Notifiquelo al administrador",
    "0La fechas de inicio y final para el período actual no son válidas.",
    "0No existen transacciones configuradas para el manejo de seriales.",
    "0Los seriales originales de la transaccion no pueden ser reemplazados.",
    "0No existen cargos fijos configurados.",
    "2Proceso concluido con éxito",
    "0El archivo de ajustes esta siendo utilizado por otro usuario actualmente. Transacción no disponible.",
    "0El archivo de ajustes no ha podido ser inicializado. Consulte con el administrador del sistema.",
    "0No existen registros con los parámetros indicados.",
    "0No existen impuestos activados en el sistema.",
    "0La actualización de precios por factor de cambio debe hacerse con una moneda diferente a la local",
    "0Usuario no registrado en el sistema.",
    "0No existe impresora instalada para elaborar la tarea",
    "0Se encuentra otro usuario activo en el sistema, operación no puede ser ejecutada",
    "0Operación no permitida por el administrador del sistema.",
    "0Debe escribir el nombre de la empresa",
    "Ud. ha modificado el tipo. Esto puede ocasionar perdida de datos.\rDesea Continuar ?",
    "Existen cambios en la lista. Desea continuar ?",
    "Esta seguro de eliminar la Empresa ?",
    "0La empresa no puede ser eliminada debido a que ya tiene registros incluidos",
    "0Monto mayor al Limite de Crédito",
    "0El monto es diferente al monto a pagar",
    "Debe Colocarle el Tipo al Campo ",
    "1No es posible crear el formato con el nombre indicado",
    "1La cantidad supera el límite de la oferta",
    "2No existen transacciones de este tipo",
    "0Los Montos no cuadran",
    "0No existen formatos de impresión configurados",
    "Existen datos. Desea Abandonar ? ",
    "0Debe colocarle número y descripción a los Giros",
    "La última impresión realizada no incluyo el nombre de la empresa en el formato, esta es obligatoria.",
    "",
    "0La Cuenta no es de movimiento.",
    "0Debe incluir un centro de costo para la transacción",
    "0No existen Items seleccionados",
    "0Registro no modificable x el usuario",
    "0Operación no disponible",
  };
  return messages;
}

}  // namespace

// Returns the live table by reference, not a copy, so a change made through it shows in the next
// UsersMessage call anywhere in the program. Whoever replaces an entry must keep the leading
// digit, or UsersMessage will throw for that number.
std::array<std::string, kKelvoMessageCount>& KelvoMessageString() {
  // The copy is made on the first call, which lets other static objects use the table during
  // start-up whatever the order of initialisation.
  static std::array<std::string, kKelvoMessageCount> messages = DefaultMessages();
  return messages;
}

// Assigns the strings one by one into the same array, so a reference to the table or to an entry
// stays valid and sees the built-in wording again. A view or character pointer taken earlier from
// an entry's text may not survive this.
void ResetKelvoMessageString() { KelvoMessageString() = DefaultMessages(); }

// Never returns: it reports by throwing, and UsersMessage relies on that to stop before it uses a
// bad number or entry. Caption "Ventas" with number 200 gives the text "Ventas : 200".
void DisplayDebugMessage(std::string_view caption, int n) {
  throw DebugMessages(std::string(caption) + " : " + std::to_string(n));
}

// The caption goes into the exception text alone; the dialog doesn't receive it.
void UsersMessage(int n, std::string_view caption) {
  // Must come before the lookup, because a negative number cast to size_t would become a huge
  // index.
  if (n < 0 || n >= kKelvoMessageCount) DisplayDebugMessage(caption, n);
  const std::string& entry = KelvoMessageString()[static_cast<size_t>(n)];
  // Tested at each call since the table can be changed. The empty test comes first, so entry 112
  // is refused without looking at its first character, and the digit range keeps the index into
  // kKinds between 0 and 3. Entry 97, which starts with "U", is refused here as well.
  if (entry.empty() || entry[0] < '0' || entry[0] > '3') DisplayDebugMessage(caption, n);
  // The order is tied to the digits stored in the messages: moving a kind here would change the
  // dialog of every message that uses its digit.
  static constexpr TMsgDlgType kKinds[] = {mtWarning, mtError, mtInformation, mtConfirmation};
  // Subtracting '0' turns the digit into an index: entry 86, "2Proceso concluido con éxito", gives
  // 2, so the dialog is mtInformation with the text "Proceso concluido con éxito". Entry 73 starts
  // with "3" and is shown as mtConfirmation, yet still with mbOK as its buttons, and no answer
  // goes back to the caller.
  MessageDlg(entry.substr(1), kKinds[entry[0] - '0'], mbOK);
}
