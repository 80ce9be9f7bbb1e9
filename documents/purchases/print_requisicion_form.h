// TPrintRequisicionForm: the preliminary report of a dispatch of
// requisitions, built in code on the layout runtime: headed by the
// dispatch's settings (Etiqueta01 onward), one group per ticked requisition
// with its lines to dispatch at their unit cost, the total and the
// dispatch's comment. The lines are read again through the processing
// model for each group; the report owns no data.
#pragma once

#include <string>
#include <vector>

#include "documents/purchases/requisition_processing.h"
#include "printing/report/layout_document.h"
#include "printing/report/prepared_pages.h"

class TextMeasurer;

class TPrintRequisicionForm {
 public:
  // REQUIRES: `processing`, `documents` and `measurer` outlive the report.
  TPrintRequisicionForm(RequisitionProcessing& processing, const std::vector<TDocumentoPendiente>& documents,
                        const TextMeasurer& measurer);

  // The dispatch kind's name, for the title.
  std::string SourceOperacionTitulo;
  // Etiqueta01 onward, in order; labels past the last text are left out.
  std::vector<std::string> Etiquetas;
  // LabelMemo's lines.
  std::vector<std::string> Memo;

  const LayoutDocument& Layout() const { return layout_; }
  PreparedPages Prepare();

 private:
  RequisitionProcessing& processing_;
  const std::vector<TDocumentoPendiente>& documents_;
  const TextMeasurer& measurer_;
  LayoutDocument layout_;
  int grupo_ = -1, lineas_ = -1;
  bool logo_done_ = false;
};
