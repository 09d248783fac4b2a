#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>
#include <QUrl>

#include "report_text.h"
#include "window.h"

void Window::export_report()
{
    if (!last_result) return;
    // A verification that ends while the dialog is open must not change what is reported.
    const AnalysisResult taken = *last_result;

    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Zapisz raport weryfikacji"), default_report_name(taken.name),
        QStringLiteral("Plik tekstowy (*.txt)"));
    if (path.isEmpty()) return;

    // The generation time is that of writing, not of pressing the button.
    const QByteArray bytes = report_bytes(report_lines(taken, QDateTime::currentDateTime()));

    // Written to a temporary file beside the target and renamed over it only when complete,
    // so a failed write never leaves a cut-off report in place of an earlier good one. No
    // direct-write fallback: where no temporary file can be made, the write fails instead.
    QSaveFile file(path);
    QString failure;
    // Unbuffered, and written until all is out: a buffered short write (a full disk) fails
    // only inside commit(), where Qt 6.4 loses the error and renames the cut-off file into
    // place; a second write call after a short one reports the system's error.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        failure = file.errorString();
    } else {
        qint64 written = 0;
        while (written < bytes.size()) {
            const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
            if (n <= 0) break;
            written += n;
        }
        if (written < bytes.size()) {
            failure = file.errorString();
            file.cancelWriting();
        } else if (!file.commit()) {
            failure = file.errorString();
        } else {
            QMessageBox::information(this, QStringLiteral("Zapisano"),
                                     QStringLiteral("Raport zapisano w:\n") + path);
            return;
        }
    }
    QMessageBox::critical(this, QStringLiteral("Błąd zapisu"), failure);
}

void Window::open_location()
{
    if (!last_result) return;
    // The recorded path is in native form; Qt's own separators work on every platform.
    const QString folder = QFileInfo(QDir::fromNativeSeparators(last_result->path)).absolutePath();
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
