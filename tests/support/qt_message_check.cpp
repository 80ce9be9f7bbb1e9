/*
 * Matches Qt warnings by their opening text, latches a hit in a flag that is not reset between
 * tests, then forwards to the replaced handler.
 */
#include "tests/support/qt_message_check.h"

#include <atomic>

#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

namespace kelvo_test {

namespace {

// Atomic because Qt calls the handler on whichever thread logs the message.
std::atomic<bool> seen{false};
QtMessageHandler previous = nullptr;

void Check(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && (message.startsWith(QLatin1String("QObject::connect")) ||
                               message.startsWith(QLatin1String("QObject::disconnect: Unexpected")))) {
    seen = true;
    ADD_FAILURE() << "Qt refused a connection: " << message.toStdString();
  }
  // Still null if a message arrives before qInstallMessageHandler has returned the old handler.
  if (previous != nullptr) previous(type, context, message);
}

}  // namespace

void InstallRefusedConnectionCheck() { previous = qInstallMessageHandler(Check); }

bool RefusedConnectionSeen() { return seen; }

}  // namespace kelvo_test
