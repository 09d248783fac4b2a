#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <QUrl>

class QDragEnterEvent;
class QDropEvent;

// The verify page's drop target: takes the first local file whose name ends in ".pdf" (any
// letter case) from a drag, and offers a button that asks the window for the file dialog.
class DropZone : public QFrame
{
    Q_OBJECT
public:
    explicit DropZone(QWidget* parent = nullptr);

    // The local path of the first URL, in the drag's order, naming a ".pdf" file; empty
    // when none does.
    static QString first_pdf(const QList<QUrl>& urls);

signals:
    void dropped(const QString& path);
    void choose();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
