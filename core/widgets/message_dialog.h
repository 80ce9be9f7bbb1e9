// The window layer's answer to MessageDlg: a modal message box with the
// program's Spanish buttons ("&Sí", "&No", "&Aceptar", "&Cancelar",
// "&Abortar", "&Reintentar", "&Ignorar", "&Todos"). Installed once the
// application object exists; no window shows a message box any other way.
#pragma once

#include <string>

#include "core/prompt_service.h"

// Shows the box and answers the button chosen (Cancel, else No, else OK
// when it is closed without one). Its caption is `caption`, or the kind's
// ("Advertencia", "Error", "Información", "Confirmación") when empty.
TModalResult ShowMessageBox(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                            const std::string& caption = {});

// Makes ShowMessageBox the handler behind MessageDlg and MessageDlgCaption,
// and a QInputDialog the one behind InputQuery.
void InstallMessageBoxHandler();
