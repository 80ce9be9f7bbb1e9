// Printing the documents of a batch run: a posted batch invoice printed
// after its posting (or again, from "&Reimprimir") with the batch invoice's
// formats through the print form of each format, and the batch invoices of
// a number range for the reprint. Reads only: nothing is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QWidget;
class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

struct TBatchDocumentRef {
  int32_t Key = 0;     // FTI_AUTOINCREMENT
  std::string Number;  // FTI_DOCUMENTO
};

// The final invoices (kind 11, status 1) numbered from `from` to `to`, both
// ends included, in the string order of their numbers. Both empty: none.
std::vector<TBatchDocumentRef> BatchInvoicesInRange(nuxtor::TNUXTORTable& headers, const std::string& from,
                                                    const std::string& to);

// The documents of `kind` and `status` numbered from `from` to `to`, as
// above.
std::vector<TBatchDocumentRef> DocumentsInRange(nuxtor::TNUXTORTable& headers, int32_t kind, int32_t status,
                                                const std::string& from, const std::string& to);

// Prints the posted document `number` of the batch's document kind
// (`documento` as TBatchKind reads it) with that kind's formats (a batch
// invoice's are the batch invoice's): the secondary ones and the main
// format `main_format` (any main one when empty). False when it is not
// found, no format prints it or a print failed.
bool PrintBatchDocument(TKelvoDataModules& modules, int documento, const std::string& number,
                        const std::string& main_format, bool reprint, QWidget* owner);

// The names of the main formats of the batch's document kind ("Formato de
// Impresión :").
std::vector<std::string> BatchMainFormats(int documento);

// The warning of the documents posted but not printed, by number.
std::string UnprintedText(const std::vector<std::string>& numbers);
