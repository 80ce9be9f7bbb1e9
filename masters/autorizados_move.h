// The authorised persons of a customer being included: the user's work copy
// they live in until the customer is saved, their move into Sautorizados
// inside the customer's save, and their pictures' move afterwards. No
// display.
//
// Invariants:
//  1. The work copy is the user's own ("SAuto" + user in the temporary
//     folder), as are its pictures' folder (AUTORIZADOSTMP + user): another
//     user's include or cancel never touches them.
//  2. MovePersons writes Sautorizados only and changes nothing else, the
//     work copy included: a save rolled back leaves the copy whole for the
//     next save; the copy is emptied only once the save is committed.
//  3. Every picture field moves: field + provisional number + extension
//     becomes field + final number + extension, byte for byte.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class TSistemaFiles;
namespace nuxtor {
class TNUXTORTable;
}

// "SAuto" + user: the work copy's table name, without extension.
std::string PersonsWorkCopyName(const std::string& user);

// Opens `copy` on the active user's work copy in DATABASEPATH + TMPPATH.
// A missing copy, or an empty one whose fields differ from the template's,
// is made again, empty, from the data folder's template SAuto. A missing
// template stops the program (HaltFileNotExists) and answers false.
bool OpenPersonsWorkCopy(TSistemaFiles& sistema, nuxtor::TNUXTORTable& copy);

// The persons' picture folder (stored form, with its trailing "\"): the
// final one, or the active user's temporary one.
std::string PersonsPictureFolder(bool temporary);

// provisional number -> final number, in the order the rows moved.
using TPersonNumbers = std::map<int32_t, int32_t>;

// Appends every row of `copy` to `persons`: every field copied by name but
// FCA_CODIGOAUTORIZADO (the table gives the final number) and
// FCA_CODIGOCLIENTE (`customer`). `row_moved` runs after each post. A row
// that cannot be written raises, its append cancelled.
TPersonNumbers MovePersons(nuxtor::TNUXTORTable& copy, nuxtor::TNUXTORTable& persons, const std::string& customer,
                           const std::function<void()>& row_moved = {});

// The picture fields of a persons table (graphic and BLOB fields).
std::vector<std::string> PersonPictureFields(nuxtor::TNUXTORTable& table);

// The final name of a work-copy picture file: <field><provisional><ext>
// (field compared without regard to case) -> <field><final><ext>; empty
// when the name is no picture of a moved person.
std::string MovedPictureName(const std::string& file, const std::vector<std::string>& fields,
                             const TPersonNumbers& numbers);

// Copies the moved persons' pictures from the temporary folder to the final
// one, byte for byte (the final folder made when missing); the first file
// that cannot be copied raises. Answers the files written.
int CopyMovedPictures(const std::string& temporary_folder, const std::string& final_folder,
                      const std::vector<std::string>& fields, const TPersonNumbers& numbers);

// Deletes every file of `folder` (stored form); a missing folder is nothing.
void CleanPictureFolder(const std::string& folder);
