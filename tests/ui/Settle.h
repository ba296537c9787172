#pragma once

#include <QCoreApplication>
#include <QEvent>

namespace tonehark::testing {

// Lets the window system deliver what is pending, deletions included.
inline void Settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace tonehark::testing
