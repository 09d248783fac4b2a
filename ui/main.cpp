/*
 * Creates the application, starts it with default steps, and runs its loop.
 */
#include <QApplication>

#include "start.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const Started started = start_application();
    return QApplication::exec();
}
