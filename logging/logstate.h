#pragma once

#include "logging/framedecoder.h"

#include <QFile>

#include <memory>

namespace tirel {

// Live logging state kept between timer polls.
struct LoggingState {
    ResultFrameDecoder decoder;
    quint32 ResultCount = 0;
    std::unique_ptr<QFile> logFile; // lort_log.txt while logging
};

} // namespace tirel
