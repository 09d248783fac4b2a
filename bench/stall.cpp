// The longest stall of the window's event loop while a document is verified through it:
// Window::verify(path) as a drop would call it, a 1 ms timer noting the largest gap between
// its ticks from the call until a moment after verification_finished.
//
//   weryfikator_stall [--resources=FOLDER] [--runs=N] DOCUMENT
//
// FOLDER replaces the resource folder (its trust/vermiko.crt signs DOCUMENT). Prints one
// line per run and then "stall_max_ms <milliseconds>".

#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "window.h"
#include "worker.h"

namespace {

qint64 thread_cpu_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The GUI thread's context switches so far: waits it chose (a reply, a lock) and ones forced
// on it (another thread given its core).
std::pair<long, long> thread_switches()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return {usage.ru_nvcsw, usage.ru_nivcsw};
}

// Times every event the GUI thread handles and keeps the slowest, to tell what a stall was.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth_++ != 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        QElapsedTimer t;
        t.start();
        const qint64 cpu0 = thread_cpu_ns();
        const qint64 began = clock_ ? clock_->nsecsElapsed() : 0;
        const auto switches0 = thread_switches();
        // Taken before: the event may delete its receiver.
        const int type = int(event->type());
        const char* receiver_class = receiver->metaObject()->className();
        const bool handled = QApplication::notify(receiver, event);
        const qint64 took = t.nsecsElapsed();
        const qint64 cpu = thread_cpu_ns() - cpu0;
        const auto switches = thread_switches();
        --depth_;
        if (clock_ && took > 1'000'000) {
            handled_.push_back({began, took, cpu, switches.first - switches0.first,
                                switches.second - switches0.second, type,
                                QString::fromLatin1(receiver_class)});
        }
        if (took > slowest_) {
            slowest_ = took;
            slowest_cpu_ = cpu;
            slowest_what_ =
                QStringLiteral("event %1 to %2").arg(type).arg(QString::fromLatin1(receiver_class));
        }
        return handled;
    }

    // Events of over 1 ms are kept with their start on `clock`, to tell what filled a stall.
    void watch(const QElapsedTimer* clock) { clock_ = clock; }

    void reset_slowest()
    {
        handled_.clear();
        slowest_ = 0;
        slowest_cpu_ = 0;
        slowest_what_.clear();
    }
    double slowest_ms() const { return double(slowest_) / 1e6; }
    // The processor time the GUI thread itself spent in it; the rest it waited for a core.
    double slowest_cpu_ms() const { return double(slowest_cpu_) / 1e6; }
    const QString& slowest_what() const { return slowest_what_; }

    // The events of over 1 ms that began in [from, to) ms of the clock watched.
    void print_between(double from, double to) const
    {
        for (const Handled& h : handled_) {
            const double at = double(h.began) / 1e6;
            if (at + double(h.took) / 1e6 < from || at >= to) continue;
            std::printf(
                "         at %.1f ms: %.1f ms (%.1f ms on the processor, %ld waits, "
                "%ld preemptions), event %d to %s\n",
                at, double(h.took) / 1e6, double(h.cpu) / 1e6, h.waits, h.preempted, h.type,
                qPrintable(h.receiver));
        }
    }

private:
    struct Handled
    {
        qint64 began;
        qint64 took;
        qint64 cpu;
        long waits;
        long preempted;
        int type;
        QString receiver;
    };
    const QElapsedTimer* clock_ = nullptr;
    std::vector<Handled> handled_;
    int depth_ = 0;
    qint64 slowest_ = 0;
    qint64 slowest_cpu_ = 0;
    QString slowest_what_;
};

// Ticks every millisecond and keeps the largest gap between two ticks.
class Watchdog : public QObject
{
public:
    Watchdog()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (now - last_ > longest_) {
                longest_ = now - last_;
                longest_at_ = last_;
            }
            if (now - last_ > 50'000'000) ++over_50ms_;
            last_ = now;
        });
    }

    void start()
    {
        longest_ = 0;
        longest_at_ = 0;
        over_50ms_ = 0;
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    void stop() { timer_.stop(); }
    double longest_ms() const { return double(longest_) / 1e6; }
    // When the longest stall began, from start().
    double longest_at_ms() const { return double(longest_at_) / 1e6; }
    int over_50ms() const { return over_50ms_; }
    double elapsed_ms() const { return double(clock_.nsecsElapsed()) / 1e6; }
    const QElapsedTimer& clock() const { return clock_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    qint64 longest_at_ = 0;
    int over_50ms_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    TimedApplication app(argc, argv);
    QString document;
    int runs = 3;
    for (const QString& arg : QCoreApplication::arguments().mid(1)) {
        if (arg.startsWith(QLatin1String("--resources="))) {
            set_base_path(arg.mid(12));
        } else if (arg.startsWith(QLatin1String("--runs="))) {
            runs = std::max(1, arg.mid(7).toInt());
        } else {
            document = arg;
        }
    }
    if (document.isEmpty()) {
        std::fprintf(stderr, "usage: weryfikator_stall [--resources=FOLDER] [--runs=N] DOCUMENT\n");
        return 2;
    }

    Window window(load_embedded_fonts());
    window.show();

    Watchdog watchdog;
    app.watch(&watchdog.clock());
    QElapsedTimer took;
    int run = 0;
    double worst = 0;
    bool all_genuine = true;
    // After verification_finished the watch goes on for a while, so that showing the result
    // counts as well.
    const int kAfterMs = 300;

    qint64 gui_cpu_at_start = 0;
    const auto start_run = [&] {
        gui_cpu_at_start = thread_cpu_ns();
        app.reset_slowest();
        watchdog.start();
        took.start();
        window.verify(document);
    };
    QObject::connect(&window, &Window::verification_finished, &app, [&] {
        const double seconds = double(took.nsecsElapsed()) / 1e9;
        const double gui_cpu_ms = double(thread_cpu_ns() - gui_cpu_at_start) / 1e6;
        QTimer::singleShot(kAfterMs, &app, [&, seconds, gui_cpu_ms] {
            watchdog.stop();
            const auto& r = window.last_result;
            const bool genuine = r && r->verification.error.empty() &&
                                 r->verification.content_intact == true &&
                                 r->verification.signature_cryptographically_valid == true &&
                                 r->verification.certificate_matches_producer == true;
            all_genuine = all_genuine && genuine;
            std::printf(
                "run %d: verified in %.3f s (%s), longest stall %.1f ms at %.0f ms, "
                "%d over 50 ms\n",
                run + 1, seconds, genuine ? "genuine" : "NOT genuine", watchdog.longest_ms(),
                watchdog.longest_at_ms(), watchdog.over_50ms());
            std::printf("       the GUI thread used %.0f ms of processor time meanwhile\n",
                        gui_cpu_ms);
            std::printf("       slowest event handled: %.1f ms (%.1f ms on the processor), %s\n",
                        app.slowest_ms(), app.slowest_cpu_ms(), qPrintable(app.slowest_what()));
            std::printf("       events of over 1 ms in the longest stall:\n");
            app.print_between(watchdog.longest_at_ms(),
                              watchdog.longest_at_ms() + watchdog.longest_ms());
            worst = std::max(worst, watchdog.longest_ms());
            if (++run < runs) {
                start_run();
            } else {
                QCoreApplication::quit();
            }
        });
    });
    // Starts once the window is up and the first frames are drawn.
    QTimer::singleShot(1000, &app, start_run);
    QTimer::singleShot(600000, &app, [] { QCoreApplication::exit(1); });
    const int code = QApplication::exec();
    if (code != 0 || !all_genuine) {
        std::fprintf(stderr, "the verification did not finish as expected\n");
        return 1;
    }
    std::printf("stall_max_ms %.1f\n", worst);
    return 0;
}
