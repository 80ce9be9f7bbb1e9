// Installing the master screens of a company: the common layouts
// "FMASTERnn.SYS" in the user-settings folder (SYSTEMPATH) and the rows of
// the fourteen field dictionaries ("<table>config", CONFIGPATH).
//
// A dictionary gets one row per field of its data table, as the schema
// registry lists it (title = the field's name, editable, not in the title),
// with the overrides of its "<table>config.tsv": a header line naming
// dictionary columns (FS_CAMPO first), then one line per field; an empty
// cell keeps the default, Booleans are "1" or "0".
//
// Guarantees:
//  1. Nothing is overwritten: a layout file that exists stays as it is, a
//     dictionary row whose field is there already stays (rows the user-field
//     configurator wrote, titles the user changed).
//  2. A TSV that names a field its table lacks, or a column the dictionary
//     lacks, is refused before anything of that dictionary is written.
//  3. The inventory prefix PREFIJOINV goes before "00" and "01" (products
//     and departments) and before "config" of their dictionaries.
#pragma once

#include <string>
#include <vector>

#include "core/schema/company_installer.h"

class TInstallSession;
struct TSchemaTable;

// The company's name of a shipped layout "FMASTERnn.SYS".
std::string MasterLayoutFileName(const std::string& shipped_name, const std::string& prefijo_inv);

// One row of a field dictionary.
struct TDictionaryRow {
  std::string Campo;   // FS_CAMPO
  std::string Titulo;  // FS_TITULO
  bool Edit = true;    // FS_EDIT
  bool InfoTitle = false;  // FS_INFOTITLE
  std::string Items;   // FS_ITEMS
  std::string LookupFile, LookupField, LookupOrder, LookupFilter, LookupIndex;
};

// The rows of the dictionary of `data_table` with the overrides of `tsv`
// (named `source` in errors). Raises EInstallError for a field the table
// lacks, a column the dictionary lacks or a line with too many cells.
std::vector<TDictionaryRow> DictionaryRows(const TSchemaTable& data_table, const std::string& tsv,
                                           const std::string& source);

// Writes what is missing of `screens` into the company open in `session`,
// whose user-settings folder is `system_folder` (a resolved path).
// Returns the layouts and rows written in `summary`.
void InstallMasterScreens(const TInstallSession& session, const std::string& system_folder,
                          const std::string& prefijo_inv, const TMasterScreens& screens, TInstallSummary& summary);

// The same for the company installed under `program_folder` (an older
// company: what it lacks is added). Raises EInstallError when the folder
// holds no company.
TInstallSummary AddMasterScreens(const std::string& program_folder, const TMasterScreens& screens);
