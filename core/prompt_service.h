// The one way plain code asks the user something or tells them: a message
// dialog with a kind, a text and a set of buttons, answered with a modal
// result. The window layer installs a handler that shows the dialog; tests
// install one that records the text and answers as scripted. Until a handler
// is installed the cautious answer is given (Cancel, else No, else OK).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

enum TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons, combined with |.
enum TMsgDlgBtn : uint32_t {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
  mbAll = 1u << 7,
};
using TMsgDlgButtons = uint32_t;

enum TModalResult : int32_t {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
};

using TMessageDlgHandler = std::function<TModalResult(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons)>;

// Installs the handler (an empty one restores the cautious default) and
// hands back the one it replaces, so that a caller answering a few boxes
// for a while can pass the rest on and put it back. It also drops the
// captioned handler, so that the new handler sees every box.
TMessageDlgHandler SetMessageDlgHandler(TMessageDlgHandler handler);
// Shows `text` (UTF-8) and returns the button chosen.
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);

// A box under a caption of its own instead of its kind's ("Error
// Inicialización" over the start-up failure).
using TCaptionedMessageHandler = std::function<TModalResult(
    const std::string& caption, const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons)>;
// Installs the handler of captioned boxes (empty: they go to the plain
// handler, without their caption).
void SetCaptionedMessageHandler(TCaptionedMessageHandler handler);
// Shows `text` under `caption` and returns the button chosen.
TModalResult MessageDlgCaption(const std::string& caption, const std::string& text, TMsgDlgType type,
                               TMsgDlgButtons buttons);

// A one-line input box: `caption` over `prompt`, the edit starting with
// `value`. True with the typed text in `value` when the user accepts; false,
// `value` unchanged, when the box is cancelled. The window layer installs a
// handler showing the box; tests install one that answers as scripted. Until
// then the box counts as cancelled.
using TInputQueryHandler = std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)>;
void SetInputQueryHandler(TInputQueryHandler handler);
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
