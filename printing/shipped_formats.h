// The print formats shipped with the program. In the source tree they live
// in one folder per document kind ("FACTURAS/Factura.SPR",
// "Factura.format.json", optional ".CON" and ".CFG"), with the formula lists
// ("VIMP_<family>F.PFG") at the root, texts in UTF-8 with LF. A company
// receives them under its layout root: ".PFG" settings written from the
// JSON, the other text files (".CON", ".CFG", formula lists) in
// Windows-1252 with CR LF, layouts as they are.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "core/schema/company_installer.h"

// The files a company receives from the shipped folder `folder`, in path
// order. Other files (notes, READMEs) are left out. Raises EFormatJsonError
// for a settings JSON that cannot be read.
std::vector<TInstallFile> PackShippedFormats(const QString& folder);

// A C++ source defining the packed set, for the installer's program:
//   const std::vector<TInstallFile>& ShippedFormats();
QByteArray ShippedFormatsSource(const std::vector<TInstallFile>& files);
