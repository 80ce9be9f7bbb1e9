// The seam to the print form of one stored layout (TReportDesignerForm of
// the printing area). The printing area installs its factory at start-up;
// until then a layout print fails with the window factory's not-available
// text, so the document window asks its retry question and nothing passes
// for printed silently.
#pragma once

#include <functional>
#include <memory>

#include "documents/framework/print_plan.h"

class QWidget;

using TPrintFormFactory =
    std::function<std::unique_ptr<IPrintForm>(const RegLoadFormatos& format, bool reprint, QWidget* owner,
                                              int32_t labels)>;

// Installs the factory (an empty one restores the stand-in).
void SetPrintFormFactory(TPrintFormFactory factory);
// The print form of `format`: the installed factory's, else the stand-in.
std::unique_ptr<IPrintForm> CreatePrintForm(const RegLoadFormatos& format, bool reprint, QWidget* owner,
                                            int32_t labels);
