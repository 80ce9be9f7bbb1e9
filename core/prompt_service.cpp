/*
 * Sends the questions of plain code to the installed handlers, each kept in a function-local
 * static so that it is built on first use, whatever the order of static initialisation. A
 * captioned box goes to the captioned handler when one is set and otherwise falls back to the
 * plain one, while an input box has a slot of its own that starts empty.
 */
#include "core/prompt_service.h"

#include <utility>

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

TCaptionedMessageHandler& CaptionedHandler() {
  static TCaptionedMessageHandler handler;
  return handler;
}

}  // namespace

TMessageDlgHandler SetMessageDlgHandler(TMessageDlgHandler handler) {
  // An empty handler becomes the default here, so Handler() can be called without a test.
  TMessageDlgHandler previous = std::exchange(Handler(), handler ? std::move(handler) : TMessageDlgHandler(CautiousAnswer));
  CaptionedHandler() = nullptr;
  return previous;
}

void SetCaptionedMessageHandler(TCaptionedMessageHandler handler) { CaptionedHandler() = std::move(handler); }

TModalResult MessageDlgCaption(const std::string& caption, const std::string& text, TMsgDlgType type,
                               TMsgDlgButtons buttons) {
  if (CaptionedHandler()) return CaptionedHandler()(caption, text, type, buttons);
  return Handler()(text, type, buttons);
}

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
  return Handler()(text, type, buttons);
}

namespace {

TInputQueryHandler& InputHandler() {
  static TInputQueryHandler handler;
  return handler;
}

}  // namespace

void SetInputQueryHandler(TInputQueryHandler handler) { InputHandler() = std::move(handler); }

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  if (!InputHandler()) return false;
  // The handler edits a copy, so what was typed before a cancel does not reach the caller.
  std::string typed = value;
  if (!InputHandler()(caption, prompt, typed)) return false;
  value = typed;
  return true;
}
