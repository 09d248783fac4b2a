#include "background_priority.h"

#include <QThread>
#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#endif

void lower_current_thread_priority()
{
#if defined(Q_OS_LINUX)
    // Ordinary Linux threads share one scheduling priority, so QThread's levels change
    // nothing there; each thread has a nice value of its own instead.
    constexpr int kSteps = 10;
    constexpr int kLowest = 19;
    const pid_t self = gettid();
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, id_t(self));
    if (errno != 0) return;
    setpriority(PRIO_PROCESS, id_t(self), std::min(current + kSteps, kLowest));
#else
    QThread::currentThread()->setPriority(QThread::LowPriority);
#endif
}
