#include "core/prompt_service.h"

namespace {

TModalResult CautiousAnswer(const std::string&, TMsgDlgType, TMsgDlgButtons buttons) {
  if (buttons & mbCancel) return mrCancel;
  if (buttons & mbNo) return mrNo;
  return mrOk;
}

TMessageDlgHandler& Handler() {
  static TMessageDlgHandler handler = CautiousAnswer;
  return handler;
}

}  // namespace

void SetMessageDlgHandler(TMessageDlgHandler handler) {
  Handler() = handler ? std::move(handler) : TMessageDlgHandler(CautiousAnswer);
}

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
  return Handler()(text, type, buttons);
}
