// The walk of one table by its kind (ConversionMonetaria): every record in
// primary order that the kind's condition allows gets its plain money
// fields converted and then its special conversion, in one edit and one
// post. The walk yields to the caller's Yield every few records, not per
// record.
#pragma once

#include <string>

#include "closing/reconversion_journal.h"

namespace nuxtor {
class TNUXTORTable;
}
struct TReconversionContext;
struct TReconversionKind;
class TReconversionSteps;

// Converts the open `table` (named `name` in messages); `lookup` is the
// kind's lookup table, open, or null. With `summary` the records' figures
// are collected. Returns them.
TUnitFigures ConversionMonetaria(TReconversionContext& context, TReconversionSteps& steps,
                                 const TReconversionKind& kind, nuxtor::TNUXTORTable& table,
                                 nuxtor::TNUXTORTable* lookup, const std::string& name, bool summary);

// Prepares `table` for the table `name` (without extension) of the stored
// folder `folder`, on the file's own directory, and opens it when `open`.
// False when the table's data file does not exist.
bool OpenFolderTable(nuxtor::TNUXTORTable& table, const std::string& folder, const std::string& name, bool open);
