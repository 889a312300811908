#pragma once

// Plays the device of a wire trace (protocol/wiretrace.h) on a pseudo-terminal: it waits for the
// program's bytes, compares them with the recorded ones and answers with the recorded device
// bytes, either with the recorded gaps or at once. A read time-out that expired in the
// recording comes back as silence. The first program byte that differs ends the replay with a
// message naming its position, the byte expected and the byte received.
//
// The device is the one on the port where the recording received bytes; the events of other
// ports (a scan that met nothing there) are left out, and the program finds no port there.

#include "protocol/wiretrace.h"

#include <QString>

#include <memory>

namespace tirel::sim {

struct ReplayOptions {
    QString folder;          // where the COM<n> link is made
    int comNumber = 0;       // 0: the port of the recording
    bool asRecorded = false; // keep the recorded gaps between the program's bytes and answers
};

class TraceReplay {
public:
    TraceReplay(const ParsedTrace &trace, const ReplayOptions &options);
    ~TraceReplay();
    TraceReplay(const TraceReplay &) = delete;
    TraceReplay &operator=(const TraceReplay &) = delete;

    // Makes the link and starts playing on a thread of its own.
    bool start(QString *error = nullptr);
    void stop();

    enum class State { Playing, Done, Mismatch, Stopped };
    // Waits up to timeoutMs (-1: without limit) for the replay to leave Playing.
    State wait(int timeoutMs = -1);
    State state() const;
    // What happened: the mismatch, or where the replay stood when it was stopped.
    QString message() const;

    int comNumber() const;
    QString linkPath() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tirel::sim
