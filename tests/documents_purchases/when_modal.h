// Runs an action on a modal window of the purchase tests once it shows.
#pragma once

#include <functional>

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
