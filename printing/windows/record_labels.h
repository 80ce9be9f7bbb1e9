// Labels of the record on screen, printed from the customer and
// authorised-person master windows: the print engine's window over a
// customer-label format, limited to one customer, one copy.
#pragma once

#include <QString>

#include "core/print_formats.h"

class QWidget;
class TKelvoDataModules;

// ImprimirEtiquetasRegistro: prints `format` (a kind-22 format entry) for
// `customer`, modally. Answers "" when it printed, else the message the
// master window shows ("Se ha presentado un error durante la impresión
// del documento", a line break and the engine's error).
QString ImprimirEtiquetasRegistro(TKelvoDataModules* data, const QString& customer, const RegLoadFormatos& format,
                                  QWidget* owner);
