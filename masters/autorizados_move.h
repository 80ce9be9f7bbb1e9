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
//  3. The work copy lives outside the data folder, so no data transaction
//     can empty it: before the move its rows are claimed for the customer
//     being saved (written at once, before the save commits). A claimed
//     row that Sautorizados holds under that customer and name was moved
//     by a committed save; the work copy's open drops it (its pictures
//     copied first) and releases every other claim, so a program stopped
//     at any moment never moves a person twice.
//  4. Every picture field moves: field + provisional number + extension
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

// The customer code of the work copy's rows not claimed by a save.
inline constexpr const char kUnclaimedPersons[] = "0000";

// "SAuto" + user: the work copy's table name, without extension.
std::string PersonsWorkCopyName(const std::string& user);

// Opens `copy` on the active user's work copy in DATABASEPATH + TMPPATH.
// A missing copy, or an empty one whose fields differ from the template's,
// is made again, empty, from the data folder's template SAuto. A missing
// template stops the program (HaltFileNotExists) and answers false. A copy
// with rows is settled first (SettleClaimedPersons against Sautorizados).
bool OpenPersonsWorkCopy(TSistemaFiles& sistema, nuxtor::TNUXTORTable& copy);

// Claims every row of `copy` for `customer` (kUnclaimedPersons releases
// them), each row posted at once.
void ClaimPersons(nuxtor::TNUXTORTable& copy, const std::string& customer);

// What a save stopped before its end left in `copy` (invariant 3): the
// claimed rows `persons` holds under their customer and name have their
// pictures copied to the final numbers (the temporary folder emptied when
// nothing else is left), then are deleted; the other claimed rows are
// released. Answers the rows deleted.
int SettleClaimedPersons(nuxtor::TNUXTORTable& copy, nuxtor::TNUXTORTable& persons);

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
