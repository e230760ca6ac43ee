#include "platform/window/qt_loop.h"

#include "platform/window/message_queue.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>

namespace platform {
namespace {

// What drives one thread's queue from Qt: a notifier on the queue's wake fd (posted and
// sent messages, advances of a manual clock) and a single-shot timer for the next due
// timer on the real clock.
struct QtDriver {
    std::shared_ptr<MessageQueue> queue;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> timer;

    void Drain();
    void Rearm();
};

thread_local std::unique_ptr<QtDriver> driver;

void QtDriver::Drain() {
    queue->ClearWake();
    // A bounded batch, so that Qt's own events are not starved by a busy queue; whatever
    // is left makes Rearm wake the notifier again at once.
    int limit = static_cast<int>(queue->PostedCount()) + 64;
    PumpQueue(*queue, limit);
    int exitCode = 0;
    if (queue->TakeQuit(exitCode))
        QCoreApplication::exit(exitCode);
    Rearm();
}

void QtDriver::Rearm() {
    int delay = queue->NextTimerDelay();
    if (delay >= 0 && ClockIsReal())
        timer->start(delay);
    else
        timer->stop();
    queue->Arm();
}

} // namespace

void AttachMessageQueueToQt() {
    if (driver)
        return;
    driver = std::make_unique<QtDriver>();
    driver->queue = MessageQueue::ForThisThread();
    driver->notifier =
        std::make_unique<QSocketNotifier>(driver->queue->WakeFd(), QSocketNotifier::Read);
    driver->timer = std::make_unique<QTimer>();
    driver->timer->setSingleShot(true);
    QtDriver* self = driver.get();
    QObject::connect(driver->notifier.get(), &QSocketNotifier::activated,
                     [self] { self->Drain(); });
    QObject::connect(driver->timer.get(), &QTimer::timeout, [self] { self->Drain(); });
    driver->queue->SetAttached(true);
    driver->Rearm();
}

void DetachMessageQueueFromQt() {
    if (!driver)
        return;
    driver->queue->SetAttached(false);
    driver.reset();
}

} // namespace platform
