#pragma once
// Shared by the verify-page and result tests: a resource folder with the producer's
// certificate, a private history folder, fixture documents on disk, and readers for what
// the result card and the short history list show.

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "fixtures.h"
#include "window.h"
#include "worker.h"

namespace verify_support {

// Resource folder (trust/vermiko.crt, and the repository's images when present) and an
// APPDATA of its own, both set before a Window is made; the old APPDATA comes back after.
class Environment
{
public:
    Environment()
    {
        fixtures::install_producer_certificate(resources_.path().toStdString());
        const QDir repo_assets(QFileInfo(QStringLiteral(__FILE__))
                                   .absoluteDir()
                                   .filePath(QStringLiteral("../../assets")));
        QDir().mkpath(resources_.filePath(QStringLiteral("assets")));
        for (const QString& name : repo_assets.entryList(QDir::Files)) {
            QFile::copy(repo_assets.filePath(name),
                        resources_.filePath(QStringLiteral("assets/") + name));
        }
        set_base_path(resources_.path());
        had_appdata_ = qEnvironmentVariableIsSet("APPDATA");
        old_appdata_ = qgetenv("APPDATA");
        qputenv("APPDATA", appdata_.path().toLocal8Bit());
    }
    ~Environment()
    {
        if (had_appdata_) {
            qputenv("APPDATA", old_appdata_);
        } else {
            qunsetenv("APPDATA");
        }
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    // Writes a fixture document into the documents folder and returns its path.
    QString write(fixtures::Sample sample, const QString& name)
    {
        return write_bytes(fixtures::sample(sample), name);
    }
    QString write_bytes(const fixtures::Bytes& bytes, const QString& name)
    {
        const QString path = documents_.filePath(name);
        fixtures::write_file(path.toStdString(), bytes);
        return path;
    }
    QString documents() const { return documents_.path(); }

private:
    QTemporaryDir resources_;
    QTemporaryDir appdata_;
    QTemporaryDir documents_;
    bool had_appdata_ = false;
    QByteArray old_appdata_;
};

// An Environment and a Window made in it, for each test function of a class that also
// derives from this: its init() calls set_up(), its cleanup() tear_down(), which destroys the
// window before its environment.
class WindowFixture
{
protected:
    void set_up()
    {
        env = std::make_unique<Environment>();
        make_window();
    }
    void tear_down()
    {
        window.reset();
        env.reset();
    }
    void make_window() { window = std::make_unique<Window>(); }

    std::unique_ptr<Environment> env;
    std::unique_ptr<Window> window;
};

// Destroys what clear_result and refresh_mini_history handed to deferred deletion, so that
// only the widgets now shown remain.
inline void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Starts a verification and waits for the page to show its outcome.
inline bool verify_and_wait(Window& window, const QString& path)
{
    QSignalSpy finished(&window, &Window::verification_finished);
    window.verify(path);
    const bool arrived = finished.wait(60000);
    settle();
    return arrived;
}

// The texts of the labels that the result card shows, in creation order.
inline QStringList result_texts(const Window& window)
{
    QStringList texts;
    for (const QLabel* label : window.result->findChildren<QLabel*>()) {
        if (!label->isHidden()) texts << label->text();
    }
    return texts;
}

// The metadata grid of the result card: label text to value text.
inline QMap<QString, QString> meta_rows(const Window& window)
{
    QMap<QString, QString> rows;
    for (int i = 0; i < window.result_layout->count(); ++i) {
        auto* grid = qobject_cast<QGridLayout*>(window.result_layout->itemAt(i)->layout());
        if (grid == nullptr) continue;
        for (int row = 0; row < grid->rowCount(); ++row) {
            QLayoutItem* label = grid->itemAtPosition(row, 0);
            QLayoutItem* value = grid->itemAtPosition(row, 1);
            if (label == nullptr || value == nullptr) continue;
            rows.insert(qobject_cast<QLabel*>(label->widget())->text(),
                        qobject_cast<QLabel*>(value->widget())->text());
        }
    }
    return rows;
}

// One shown row of the short history list: the texts of its four labels.
struct MiniRow
{
    QString symbol, name, date, status;
    QString symbol_style, status_style;
};

inline MiniRow read_row(const QWidget* row)
{
    MiniRow read;
    const QLayout* layout = row->layout();
    auto label = [layout](int i) { return qobject_cast<QLabel*>(layout->itemAt(i)->widget()); };
    read.symbol = label(0)->text();
    read.symbol_style = label(0)->styleSheet();
    read.name = label(1)->text();
    read.date = label(2)->text();
    read.status = label(3)->text();
    read.status_style = label(3)->styleSheet();
    return read;
}

// A detail chip as verify() leaves it: waiting, in the muted colour, with its own description.
inline bool chip_waiting(const DetailChip& chip)
{
    return chip.icon->text() == QStringLiteral("○") &&
           chip.icon->styleSheet() ==
               QStringLiteral("color:#8095b5;font-size:13pt;font-weight:800") &&
           chip.status->text() == QStringLiteral("Oczekuje") &&
           chip.status->styleSheet() == QStringLiteral("color:#8095b5;font-weight:700") &&
           chip.desc->text() == chip.default_desc;
}

inline QList<MiniRow> mini_rows(const Window& window)
{
    QList<MiniRow> rows;
    for (int i = 0; i < window.mini_history_layout->count(); ++i) {
        const QWidget* widget = window.mini_history_layout->itemAt(i)->widget();
        if (widget != nullptr && widget->objectName() == QLatin1String("historyRow")) {
            rows << read_row(widget);
        }
    }
    return rows;
}

}  // namespace verify_support
