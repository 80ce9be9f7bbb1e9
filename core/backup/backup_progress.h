// What a backup or restore run tells its window while it works. Every
// member is optional; the runs never touch a widget.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct TCopyProgress {
  // The two message lines ("Espere ... Copiando " + name, ...).
  std::function<void(const std::string& text)> MensajeUno;
  std::function<void(const std::string& text)> MensajeDos;
  // "Archivos a copiar" and "Bytes a copiar" (their texts).
  std::function<void(const std::string& files, const std::string& kilobytes)> ACopiar;
  // "Archivos Copiados" and "Bytes Copiados".
  std::function<void(const std::string& files, const std::string& kilobytes)> Copiados;
  // The first (erasing, restoring) and second (copying) progress bars.
  std::function<void(int64_t position, int64_t maximum)> BarraUno;
  std::function<void(int64_t position, int64_t maximum)> BarraDos;
  // Called between blocks, so the window stays responsive.
  std::function<void()> Idle;
};

// bytes div 1,024 as "%10n" + " KB.".
std::string KilobytesText(uint64_t bytes);
