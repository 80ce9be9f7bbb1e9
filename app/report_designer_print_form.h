// The document windows' print form of one stored layout, served by the
// print engine's window: installed at start-up over the documents' seam.
#pragma once

class TKelvoDataModules;

// Installs the factory (`data` owns the source tables and outlives the
// factory); nullptr removes it.
void InstallReportDesignerPrintForm(TKelvoDataModules* data);
