// The texts the backup, the restore and their chooser show.
#pragma once

// Fixed Spanish messages, kept as constants so that the code raising an error and the windows
// showing it share one wording. The run classes throw them as the text of EBackupError.
inline constexpr const char* kOperacionNoDisponible = "Operación no disponible en directorios especificados";
inline constexpr const char* kDirectorioNoExiste = "Directorio especificado no existe";
// The general failure of a copy: a source that is missing or cannot be read, or a piece that
// cannot be opened, written, flushed or renamed.
inline constexpr const char* kNoDuplicados = "Los datos no pueden ser duplicados";
inline constexpr const char* kNoRecuperados = "Los datos no pueden ser recuperados.";
// Takes the place of kNoDuplicados when the piece being written is the identification record.
inline constexpr const char* kNoCrearConfiguracion = "No se pudo crear archivo de configuración";
inline constexpr const char* kNoLeerConfiguracion = "No se pudo leer archivo de configuración";
inline constexpr const char* kDestinoNoBorrado = "El directorio destino no pudo ser borrado";
inline constexpr const char* kDuplicacionTerminada = "Duplicación de datos terminada.";
inline constexpr const char* kRecuperacionTerminada = "Recuperación de datos terminada.";
inline constexpr const char* kNoArchivosRecuperar = "No se encontraron archivos para recuperar.";
inline constexpr const char* kRecuperarEnUnidad = "Los datos no pueden ser recuperados en la unidad especificada";
inline constexpr const char* kSistemaEnUso =
    "El Sistema se encuentra en uso en este momento. La operación no puede ser ejecutada.";
