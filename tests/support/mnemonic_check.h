// The Alt letters of a window: the mnemonics (&X) of its buttons, labels,
// group boxes and tabs. A letter given to two controls a clerk can reach at
// the same time presses neither reliably (Qt cycles the focus between them),
// so each is a fault. Controls on different pages of one stacked widget or
// tab widget are never shown together and do not clash; nor do those of a
// page with buttons of its own (kPageWithOwnButtons) with the window's
// controls off the pages, which are hidden while it shows.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The mnemonic letter of a caption ("S&ervicios" gives 'E'; "&&" is a
// literal ampersand), upper-cased; a null character when it has none.
QChar MnemonicLetter(const QString& caption);

// The letters of `window` given twice, each fault naming the letter and the
// captions that share it; empty when it passes.
QStringList MnemonicClashes(QWidget& window);
