#include <QApplication>
#include <QTest>
#include <memory>

#include "ui_test_registry.h"

// Runs every registered test class; a class name as first argument runs that one only
// (the remaining arguments go to QtTest).
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    QString only;
    if (args.size() > 1 && !args[1].startsWith('-')) {
        only = args.takeAt(1);
    }
    int failures = 0;
    for (const auto& [name, factory] : ui_test_registry()) {
        if (!only.isEmpty() && only != QLatin1String(name)) continue;
        std::unique_ptr<QObject> test(factory());
        failures += QTest::qExec(test.get(), args);
    }
    return failures == 0 ? 0 : 1;
}
