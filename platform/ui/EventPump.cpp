/*
 * Blocks the caller until a condition holds, still running timers and repaints.
 */
#include "platform/ui/EventPump.h"

#include <chrono>
#include <thread>

#include <QApplication>

namespace ui {

void pumpWithoutInput(const std::function<bool()>& done)
{
    while (!done()) {
        // Input held back here stays queued for later delivery.
        if (QApplication::instance()) QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace ui
