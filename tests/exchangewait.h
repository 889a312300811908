#pragma once

// A command of the main window starts its exchange with the device on a thread of its own and
// returns at once: tests wait for the exchange to end (and its outcome to be shown) here.

#include "app/mainform.h"

#include <QTest>

inline bool exchangeDone(tirel::TMainForm &form, int timeoutMs = 60000)
{
    return QTest::qWaitFor([&form] { return !form.exchangeRunning(); }, timeoutMs);
}
