#pragma once

#include <QDateTime>

namespace tirel {

// Where "now" comes from. Record times are placed in the current year, so tests pin it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
    int currentYear() const { return now().date().year(); }
};

class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime at) : m_at(std::move(at)) {}
    QDateTime now() const override { return m_at; }

private:
    QDateTime m_at;
};

} // namespace tirel
