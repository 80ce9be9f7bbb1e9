// The value routines of every document kind, registered once where the
// program (or a tool printing as it does) starts: company, sales, purchase,
// account and inventory-document variables. A kind left out here prints
// its layouts with empty values, reprints included.
#pragma once

void RegisterDocumentVariables();
