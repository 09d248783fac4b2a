#pragma once
// Helpers of the history, settings and report widget tests: a driver that answers the
// toolkit's own modal dialogs and message boxes without a person, and scoped test state.

#include <QApplication>
#include <QByteArray>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>

#include "worker.h"

// One modal window the driver met, as it was when it appeared.
struct SeenModal
{
    bool file_dialog = false;
    QString title;
    QString text;  // message boxes
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;  // message boxes
    QStringList selected;                  // file dialogs: the files selected when it opened
    QStringList filters;
    QString directory;
    bool save_mode = false;
    const QWidget* parent = nullptr;
};

// Polls for the application's active modal widget and answers it: a file dialog gets
// `file_choice` typed in and accepted (an empty choice cancels; `accept_default` accepts
// what is filled in; a dialog without its name field is cancelled), each message box gets the next
// of `box_answers` pressed (when they run out: Ok if present, else the box is rejected). Hooks run
// just before the answer. Answers are posted, not given inside the poll, so a box that the answer
// itself opens (the dialog's own overwrite question) is met by the next poll.
class ModalDriver
{
public:
    ModalDriver()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    QString file_choice;
    bool accept_default = false;
    QList<QMessageBox::StandardButton> box_answers;
    std::function<void()> before_file_answer;
    std::function<void(const SeenModal&)> before_box_answer;
    QList<SeenModal> seen;

    QList<SeenModal> boxes() const
    {
        QList<SeenModal> out;
        for (const SeenModal& m : seen) {
            if (!m.file_dialog) out.append(m);
        }
        return out;
    }
    QList<SeenModal> file_dialogs() const
    {
        QList<SeenModal> out;
        for (const SeenModal& m : seen) {
            if (m.file_dialog) out.append(m);
        }
        return out;
    }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal->property("pagesTestAnswered").toBool()) return;
        modal->setProperty("pagesTestAnswered", true);
        SeenModal m;
        m.title = modal->windowTitle();
        m.parent = modal->parentWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            m.file_dialog = true;
            m.selected = dialog->selectedFiles();
            m.filters = dialog->nameFilters();
            m.directory = dialog->directory().absolutePath();
            m.save_mode = dialog->acceptMode() == QFileDialog::AcceptSave;
            seen.append(m);
            if (before_file_answer) before_file_answer();
            QPointer<QFileDialog> target(dialog);
            if (accept_default) {
                QMetaObject::invokeMethod(
                    dialog,
                    [target] {
                        // QFileDialog::accept is protected; through QDialog it runs the same.
                        if (target) static_cast<QDialog*>(target.data())->accept();
                    },
                    Qt::QueuedConnection);
            } else if (file_choice.isEmpty()) {
                QMetaObject::invokeMethod(
                    dialog,
                    [target] {
                        if (target) target->reject();
                    },
                    Qt::QueuedConnection);
            } else {
                const QString choice = file_choice;
                QMetaObject::invokeMethod(
                    dialog,
                    [target, choice] {
                        if (!target) return;
                        // Typed into the name field as a person would: an absolute path is
                        // taken as it stands, even in a folder that does not exist.
                        auto* name = target->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                        if (name == nullptr) {
                            target->reject();
                            return;
                        }
                        name->setText(choice);
                        static_cast<QDialog*>(target.data())->accept();
                    },
                    Qt::QueuedConnection);
            }
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            m.text = box->text();
            m.icon = box->icon();
            m.buttons = box->standardButtons();
            seen.append(m);
            if (before_box_answer) before_box_answer(m);
            QMessageBox::StandardButton answer = QMessageBox::NoButton;
            if (!box_answers.isEmpty()) {
                answer = box_answers.takeFirst();
            } else if (box->button(QMessageBox::Ok) != nullptr) {
                answer = QMessageBox::Ok;
            }
            QPointer<QMessageBox> target(box);
            QMetaObject::invokeMethod(
                box,
                [target, answer] {
                    if (!target) return;
                    QAbstractButton* button =
                        answer == QMessageBox::NoButton ? nullptr : target->button(answer);
                    if (button != nullptr) {
                        button->click();
                    } else {
                        target->reject();
                    }
                },
                Qt::QueuedConnection);
            return;
        }
        // Anything else: closed, so a test never hangs on a window it did not expect.
        seen.append(m);
        QPointer<QWidget> target(modal);
        QMetaObject::invokeMethod(
            modal,
            [target] {
                if (target) target->close();
            },
            Qt::QueuedConnection);
    }

    QTimer timer_;
};

// APPDATA pointed at a folder for the lifetime of the guard.
class ScopedAppData
{
public:
    explicit ScopedAppData(const QString& folder)
        : had_(qEnvironmentVariableIsSet("APPDATA")), old_(qgetenv("APPDATA"))
    {
        qputenv("APPDATA", QFile::encodeName(folder));
    }
    ~ScopedAppData()
    {
        if (had_) {
            qputenv("APPDATA", old_);
        } else {
            qunsetenv("APPDATA");
        }
    }
    ScopedAppData(const ScopedAppData&) = delete;
    ScopedAppData& operator=(const ScopedAppData&) = delete;

private:
    bool had_;
    QByteArray old_;
};

// A fresh APPDATA folder for each test function of a class: its init() makes it, its
// cleanup() drops it and puts the old APPDATA back.
class AppDataFolder
{
public:
    // False when the folder cannot be made; APPDATA is then left as it was.
    bool make()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        if (!dir_->isValid()) return false;
        guard_ = std::make_unique<ScopedAppData>(dir_->path());
        return true;
    }
    void drop()
    {
        guard_.reset();
        dir_.reset();
    }
    QString filePath(const QString& name) const { return dir_->filePath(name); }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ScopedAppData> guard_;
};

// The resource folder replaced for the lifetime of the guard.
class ScopedBasePath
{
public:
    explicit ScopedBasePath(const QString& folder) : old_(base_path()) { set_base_path(folder); }
    ~ScopedBasePath() { set_base_path(old_); }
    ScopedBasePath(const ScopedBasePath&) = delete;
    ScopedBasePath& operator=(const ScopedBasePath&) = delete;

private:
    QString old_;
};

// The push button under `root` with exactly this text, or nullptr.
inline QPushButton* button_with_text(QWidget* root, const QString& text)
{
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

// Every label under `root` with exactly this text.
inline QList<QLabel*> labels_with_text(QWidget* root, const QString& text)
{
    QList<QLabel*> out;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->text() == text) out.append(label);
    }
    return out;
}

// The texts of the labels that a layout holds directly, in order.
inline QStringList layout_label_texts(QLayout* layout)
{
    QStringList out;
    for (int i = 0; i < layout->count(); ++i) {
        if (auto* label = qobject_cast<QLabel*>(layout->itemAt(i)->widget())) {
            out.append(label->text());
        }
    }
    return out;
}
