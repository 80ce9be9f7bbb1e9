/*
 * Hands out print forms through one replaceable factory held in a function static. While that
 * factory is empty, callers get a local form that prints nothing and reports an error text.
 */
#include "documents/framework/print_form.h"

#include "core/shell/window_factory.h"

namespace {

TPrintFormFactory& Factory() {
  static TPrintFormFactory factory;
  return factory;
}

// Until the printing area lands: every print fails with the not-available
// text.
class TPrintFormStandIn : public IPrintForm {
 public:
  // Answers true so that TPrintPlan::Run goes on to ShowModal; a false here would skip the form
  // and count the document as printed without an error.
  bool OkCondicionales(const std::string&, int32_t&) override { return true; }
  void ShowModal() override {
    TWindowRequest request;
    request.ClassName = "TReportDesignerForm";
    request.Subsystem = 9;
    OkImpresion = false;
    ErrorPrintMsg = WindowNotAvailableText(request);
  }
};

}  // namespace

void SetPrintFormFactory(TPrintFormFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<IPrintForm> CreatePrintForm(const RegLoadFormatos& format, bool reprint, QWidget* owner,
                                            int32_t labels) {
  if (Factory()) return Factory()(format, reprint, owner, labels);
  return std::make_unique<TPrintFormStandIn>();
}
