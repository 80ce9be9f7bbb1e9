// The supplier browser as a chooser of a supplier code, for the windows of
// documents: the inquiry area's supplier browser, reached by class through
// the window factory (its "NoDetail" set, its "RecFile" read back); until it
// is registered, the record browser over Sproveedor stands in.
#pragma once

#include <string>

class QWidget;
class TKelvoDataModules;

// The code chosen (empty when none); `caption` names the record browser.
std::string ChooseSupplierCode(QWidget* owner, TKelvoDataModules& modules, const std::string& caption);
