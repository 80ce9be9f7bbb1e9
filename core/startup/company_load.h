// Loading the company before the event loop: the company table's first
// record gives the directories (rewritten first from the one-shot file
// INITDIR.TXT when present), the path globals derived from them, the
// identity texts with the address memo cut into lines, the version, and a
// refresh from the station's own company file when one is configured.
#pragma once

#include <string>

class TShellHost;
class TStartupComponents;
class TStartupTables;

// Opens and loads the company; true when the company table exists in the
// program folder and holds a record. A missing users table in the data
// directory runs the first-run choice of directories through `components`.
bool OkEmpresa(TStartupComponents& components);

// INITDIR.TXT of the program folder into the current company record (which
// the caller has put into edit mode): lines 1 to 7 into the seven directory
// fields, unchanged; further lines are read and ignored; the file is then
// deleted. Raises std::runtime_error when it cannot be read or deleted.
void LoadDirectorios(TStartupTables& tables);
// The path globals from the current company record.
void UpdateDirectorios(TStartupTables& tables);
// The address memo FE_DIRECCION1 into Detalles (at most five lines).
void GetMemo(TStartupTables& tables);
// The identity globals from the company record (LoadName).
void LoadEmpresaName(TStartupTables& tables);
// ProgramHigVersion 10.1, ProgramLowVersion 0, ProgramRevision "XE2CV".
void LoadVersion();
// Refreshes the company record from `directory`'s "SEmpresas.Dat" when it
// exists and differs in its texts or its logo's size.
void LoadDatosEstacion(TStartupComponents& components, const std::string& directory);

// The memo splitter on the memo's bytes (Windows-1252): Detalles := the
// lines, at most five, each cut to 100 characters.
void SplitMemo(const std::string& bytes);
