#pragma once

#include "protocol/framedecoder.h"

#include <QFile>
#include <QString>

#include <functional>
#include <memory>

namespace tirel {

// Live logging state kept between timer polls.
struct LoggingState {
    ResultFrameDecoder decoder;
    quint32 ResultCount = 0;
    std::unique_ptr<QFile> logFile; // lort_log.txt while logging
    // Logging stops by itself once ResultCount reaches this (the unit's limit is 1,000,000;
    // the command-line tool can ask for fewer).
    quint32 resultLimit = 1000000;
    QString fileError; // why the log file could not be created or written
    // Gets each poll's new lines (as written to the file) once they are in the file; false
    // ends the session (the command-line tool copies them to its standard output).
    std::function<bool(const QByteArray &lines)> echo;
};

} // namespace tirel
