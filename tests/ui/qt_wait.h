#pragma once
// Lets the window thread carry out what workers posted until `done` holds or the limit passes.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <thread>

template <class Condition>
bool ProcessEventsUntil(Condition done, int limitMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
