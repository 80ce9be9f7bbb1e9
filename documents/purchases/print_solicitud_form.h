// TPrintSolicitudForm: the preliminary report of the purchase orders that
// requisition processing is about to build, built in code on the layout
// runtime: one group per supplier of the summary, with that supplier's
// order lines. The title band opens page 1, the page header the later
// pages; the line titles print under each group and again on each new
// page; "Continua ..." closes every page but the last. It reads the
// proposal it is given; it owns no data.
#pragma once

#include "documents/purchases/order_proposal.h"
#include "printing/report/layout_document.h"
#include "printing/report/prepared_pages.h"

class TextMeasurer;

class TPrintSolicitudForm {
 public:
  // REQUIRES: `proposal` and `measurer` outlive the report.
  TPrintSolicitudForm(const OrderProposal& proposal, const TextMeasurer& measurer);

  const LayoutDocument& Layout() const { return layout_; }
  // One pass over the summary and the lines.
  PreparedPages Prepare();

 private:
  const OrderProposal& proposal_;
  const TextMeasurer& measurer_;
  LayoutDocument layout_;
  int grupo_ = -1, lineas_ = -1;
  bool logo_done_ = false;
};
