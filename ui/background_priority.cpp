#include "background_priority.h"

#include <QThread>
#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#endif

void lower_current_thread_priority()
{
#if defined(Q_OS_LINUX)
    // Ordinary Linux threads share one scheduling priority, so QThread's levels change
    // nothing there. A higher nice value alone gives a smaller share of the processor, but a
    // thread that wakes still waits for the running one's time slice (milliseconds at a
    // time, many times in one paint of the window). The idle policy makes any ordinary
    // thread that wakes go first, as a lower thread priority does elsewhere; the nice value
    // stays raised in case the policy is refused.
    constexpr int kSteps = 10;
    constexpr int kLowest = 19;
    const pid_t self = gettid();
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, id_t(self));
    if (errno == 0) setpriority(PRIO_PROCESS, id_t(self), std::min(current + kSteps, kLowest));
    sched_param param{};
    param.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
#else
    QThread::currentThread()->setPriority(QThread::LowPriority);
#endif
}
