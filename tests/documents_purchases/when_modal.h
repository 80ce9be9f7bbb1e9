// Runs an action on a modal window of the purchase tests once it shows.
#pragma once

#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// Runs `act` on the modal window `T` once it is shown and active.
template <typename T>
void WhenModal(std::function<void(T&)> act) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
    if (window == nullptr || !window->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    QApplication::setActiveWindow(window);
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    act(*window);
  });
  timer->start();
}

// Alt + `key` as a clerk presses it on the focused control: the button
// clicks once its press was shown (animateClick), so this waits for the
// click (and for whatever modal window the click runs).
inline void AltClick(QAbstractButton* button, Qt::Key key) {
  bool clicked = false;
  const QMetaObject::Connection c = QObject::connect(button, &QAbstractButton::clicked, [&] { clicked = true; });
  QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return clicked; }, 5000)) << button->text().toStdString();
  QObject::disconnect(c);
}
