// How a print job shows prepared pages: the program installs the preview
// window (TPreview_Form); tests install a recorder. Printing never links
// the windows that implement it.
#pragma once

#include <QString>
#include <functional>

#include "printing/report/prepared_pages.h"

// Shows `pages` under `title`; `modal` waits until the preview is closed.
// `print_again` runs a new pass to the printer (the preview's "Imprimir").
using PreviewSeam = std::function<void(const PreparedPages& pages, const QString& title, bool modal,
                                       std::function<void()> print_again)>;

// Installs the program's seam (nullptr removes it).
void SetPreviewSeam(PreviewSeam seam);
// Shows through the installed seam. Returns false, showing nothing, when
// none is installed.
bool ShowPreview(const PreparedPages& pages, const QString& title, bool modal, std::function<void()> print_again);
