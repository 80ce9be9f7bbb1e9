// The table swaps a killed run left half done in the company's data folder,
// finished or undone at start before any of its files is looked for: a
// table replaced by a reconversion, a repair or an upgrade (the engine's
// replacement marker), and the engine's commit journals. A table whose data
// file stood aside at the kill is then whole again, so the start never
// takes it for a company that is not installed.
#pragma once

#include <string>

// `directory`: a file-system folder. Raises the engine's error when a swap
// cannot be finished (a file another process holds).
void RecoverInterruptedSwaps(const std::string& directory);
