// The company installer: the folder tree of one company and every table of
// the schema registry, empty, created through the engine's own table
// creation; optionally seeded as a demo company.
//
// Guarantees:
//  1. A folder that already holds a company (its companies table, or the
//     "Empre001" tree, found without regard to case) is refused before
//     anything is written.
//  2. All or nothing: on any failure every file and folder the run created
//     is removed again (the program folder too when the run created it),
//     and the error is passed on. A run that is killed leaves its journal
//     in the program folder; the next run removes what the killed one made
//     (only that) and installs afresh.
//  3. The installed tables are those of the company tree: the companies
//     table in the program folder, the data, history and dictionary tables
//     (the optional ones included), never the point-of-sale change log or
//     the accounting product's tables.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// A refusal or failure of the installer, in Spanish for the user.
class EInstallError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The journal a run keeps in the program folder while it installs, left
// behind by a run that was killed: such a folder holds no company yet.
inline constexpr const char* kPendingInstall = "Instalacion.pendiente";

struct TInstallSummary {
  int Tables = 0;   // tables created
  int Folders = 0;  // folders created
  int Records = 0;  // records written (the company record and the demo)
  int Layouts = 0;  // master-screen layouts written
  int DictionaryRows = 0;  // field-dictionary rows written
};

// A file every new company receives below its layout root
// (REPORTCONFIGPATH): the shipped print formats.
struct TInstallFile {
  std::string StoredPath;  // relative to the layout root, with "\\"
  std::string Bytes;
};

// The master screens a company receives: the common layouts, named
// "FMASTERnn.SYS", and per field dictionary "<table>config.tsv" the
// overrides of its rows (core/schema/master_screens_installer.h).
struct TMasterScreens {
  std::vector<TInstallFile> Layouts;
  std::vector<TInstallFile> Dictionaries;
};

// Installs a company under `program_folder` (created when missing). With
// `demo` the company gets the demo settings, currencies, warehouses,
// category, products with their cost records and stock, customers,
// suppliers and classification. Raises EInstallError for a folder that
// already holds a company or cannot be written, and passes engine errors on
// after undoing the run.
// `report_formats` are written below the layout root, their folders made as
// needed; `screens`, when given, go into the user-settings folder and the
// field dictionaries.
// With `supervisor` the demo's ADMIN holds a supervisor's rights in every
// operation (the program's demo); without it the rights a new user has.
// `finish`, when given, runs once every table is made and before the run
// counts as done (the demo's additions); the records it returns are
// counted, and its failure undoes the run as any other does.
TInstallSummary InstallCompany(const std::string& program_folder, bool demo,
                               const std::vector<TInstallFile>& report_formats = {},
                               const TMasterScreens* screens = nullptr, bool supervisor = false,
                               const std::function<int()>& finish = nullptr);
// Adds to the demo company just installed in `program_folder` a composite
// product ("K0001", department "CMP") of two of its products; the rows
// appended. Engine errors pass on.
int AddDemoComposite(const std::string& program_folder);

// The demo's lot and matrix examples, added to an installed demo company by
// the installer tool: category "Medicinas" kept by lot with a syrup of two
// lots, and category "Ropa" (sizes S, M, L by colours Rojo, Azul) with a
// shirt. Returns the records written.
int SeedDemoLotsAndMatrix(const std::string& program_folder);

// The demo's supplier-product links the purchase planner lists: PR001
// supplies P0001, P0002, P0003, P0006 and P0007; PR002 P0004 and P0005.
// Returns the records written.
int SeedDemoSupplierLinks(const std::string& program_folder);

// The demo's department "Víveres" set to handle offers and presentations,
// so a product of it opens the offers window. Returns the rows changed.
int AllowDemoOffers(const std::string& program_folder);
// The branch role of the companies of `program_folder` (FE_TIPOSUCURSAL:
// 0 none, 1 head office, 2 branch). Returns the rows changed.
int SetBranchRole(const std::string& program_folder, int16_t role);
// The demo as a head office without branches: its role, and a stored
// configuration (every master-file change and every document kind allowed
// to branches, warehouse 1 the head office's, a new identity) with its
// "RECIBOS\" folder, as the exchange window's "&Grabar" leaves them.
void StoreDemoHeadOffice(const std::string& program_folder);
