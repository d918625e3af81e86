#pragma once
// Worker threads never touch a widget themselves: they hand the change to the window's own
// thread, which carries it out in order with every other change posted to the same window.
#include <QMetaObject>
#include <QObject>
#include <utility>

template <class Change>
void PostToWindow(QObject* window, Change&& change)
{
    QMetaObject::invokeMethod(window, std::forward<Change>(change), Qt::QueuedConnection);
}
