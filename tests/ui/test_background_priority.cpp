// The verification's thread gives way to the window's: its priority is lowered, for itself
// and for the helper threads it starts, and no other thread's changes.

#include <QThread>
#include <QtTest>
#include <thread>

#include "background_priority.h"
#include "ui_test_registry.h"

#if defined(Q_OS_LINUX)
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

#if defined(Q_OS_LINUX)
// The calling thread's own nice value: on Linux, getpriority given a thread id answers for that
// one thread, not for the whole process.
int own_nice()
{
    return getpriority(PRIO_PROCESS, id_t(gettid()));
}

int own_policy()
{
    return sched_getscheduler(0);  // 0: the calling thread
}
#endif

}  // namespace

class BackgroundPriorityTest : public QObject
{
    Q_OBJECT

private slots:
    void the_thread_and_those_it_starts_run_lower()
    {
#if defined(Q_OS_LINUX)
        const int window = own_nice();
        const int window_policy = own_policy();
        // The window thread must start under the normal time-sharing policy, so that a switch to
        // SCHED_IDLE can be seen.
        QCOMPARE(window_policy, SCHED_OTHER);
        int lowered = window;
        int started_after = window;
        int lowered_policy = window_policy;
        int started_after_policy = window_policy;
        std::thread worker([&] {
            lower_current_thread_priority();
            lowered = own_nice();
            lowered_policy = own_policy();
            // The helper starts only after lowering, so its values show what threads started later
            // take over.
            std::thread helper([&] {
                started_after = own_nice();
                started_after_policy = own_policy();
            });
            helper.join();
        });
        worker.join();
        // Nice rises by 10 but stops at 19, the highest nice value: from 0 it ends at 10, from 12
        // at 19.
        QCOMPARE(lowered, std::min(window + 10, 19));
        QCOMPARE(lowered_policy, SCHED_IDLE);
        QCOMPARE(started_after, lowered);
        QCOMPARE(started_after_policy, SCHED_IDLE);
        // Read again after the joins: lowering must leave the thread that started the worker as it
        // was.
        QCOMPARE(own_nice(), window);
        QCOMPARE(own_policy(), window_policy);
#else
        QThread::Priority seen = QThread::InheritPriority;
        QThread* worker = QThread::create([&] {
            lower_current_thread_priority();
            seen = QThread::currentThread()->priority();
        });
        worker->start();
        // Waits at most ten seconds, so a stuck worker fails the test instead of hanging it.
        QVERIFY(worker->wait(10000));
        delete worker;
        QCOMPARE(seen, QThread::LowPriority);
#endif
    }
};

UI_TEST(BackgroundPriorityTest)
#include "test_background_priority.moc"
