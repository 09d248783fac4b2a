#pragma once

#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "analysis_result.h"
#include "history_store.h"

class DropZone;
class QGridLayout;
class QHBoxLayout;
class QLayout;
class QTableWidget;
class Worker;

inline const QString APP = QStringLiteral("Vermiko");
inline const QString WERYFIKATOR_VERSION = QStringLiteral("2.0.0");
inline const QString FONT_FAMILY = QStringLiteral("Poppins");

// The widgets of one detail chip and its waiting-state description.
struct DetailChip
{
    QFrame* frame = nullptr;
    QLabel* icon = nullptr;
    QLabel* desc = nullptr;
    QLabel* status = nullptr;
    QString default_desc;
};

// The resource folder's assets/ joined with `name`; the file need not exist.
QString asset_path(const QString& name);

// Scaled images of assets/logo.png and assets/drop_icon.png, cached per requested edge
// length for the whole run (a null pixmap when the file is missing or does not load).
QPixmap logo_pixmap(int size);
QPixmap drop_icon_pixmap(int size);

// Registers the two Poppins files compiled into the executable; returns the family name.
QString load_embedded_fonts();

// The application's one main window. Its methods are defined over several files, one per
// page; each banner below names the file.
class Window : public QMainWindow
{
    Q_OBJECT
public:
    explicit Window(const QString& family = FONT_FAMILY);
    ~Window() override;

    // --- frame: window.cpp ---
    void build();
    void switch_page(int index);
    QFrame* card(const QString& title, const QString& subtitle = QString());
    void shadow(QWidget* widget);
    QScrollArea* wrap_scroll(QWidget* content);

    // --- verify page: window_verify.cpp ---
    QWidget* build_verify_page();
    DetailChip build_detail_chip(const QString& title, const QString& default_desc);
    void reset_chips();
    void refresh_mini_history();
    QWidget* build_history_row(const nlohmann::ordered_json& entry);
    void pick();
    void clear_result();
    void verify(const QString& path);
    void reverify_last();

    // --- outcome: window_result.cpp ---
    void done(const AnalysisResult& result);
    void failed(const QString& message);
    void set_chip(const QString& key, bool ok, const QString& word_ok = QStringLiteral("Poprawna"),
                  const QString& word_bad = QStringLiteral("Nieprawidłowa"),
                  const QString& desc_ok = QString(), const QString& desc_bad = QString());
    // The hash row of a result: the SHA-256 and its copy button, added to the result card.
    QHBoxLayout* add_hash_row(const QString& sha256);
    // Keeps the result card as wide as a result makes it.
    void reserve_result_width();
    // Draws a sample result off screen once, so that its fonts are loaded before a real one.
    void draw_sample_result();
    void render_result_panel(const QString& glyph, const QString& title, const QString& colour,
                             const QString& note, const AnalysisResult& result);
    void show_state(const QString& glyph, const QString& title, const QString& colour,
                    const QString& note);
    void build_meta_row(QGridLayout* grid, int row, const QString& label,
                        const QString& value = QStringLiteral("—"));
    void update_recent_card(const AnalysisResult& result, const QString& status);
    void save_history_entry(const AnalysisResult& result, const QString& status);

    // --- history page: window_history.cpp ---
    QWidget* build_history_page();
    void refresh_history_table();
    void clear_history();

    // --- settings and about pages: window_settings.cpp ---
    QWidget* build_settings_page();
    QWidget* build_about_page();

    // --- report and folder: window_report.cpp ---
    void export_report();
    void open_location();

    // State, read by the pages and by tests.
    QString font_family;
    std::unique_ptr<HistoryStore> history;
    std::optional<AnalysisResult> last_result;
    QString last_verified_path;
    QList<QPushButton*> nav_buttons;
    QStackedWidget* stack = nullptr;
    QWidget* page_verify = nullptr;
    QWidget* page_history = nullptr;
    QWidget* page_settings = nullptr;
    QWidget* page_about = nullptr;

    // Verify page.
    DropZone* drop = nullptr;
    QFrame* recent_card = nullptr;
    QLabel* recent_body = nullptr;
    QPushButton* recent_reverify_btn = nullptr;
    QMap<QString, DetailChip> detail_chips;
    QStringList chip_order;  // keys in grid order
    QFrame* mini_history_card = nullptr;
    QVBoxLayout* mini_history_layout = nullptr;
    QFrame* result = nullptr;
    QVBoxLayout* result_layout = nullptr;
    QLabel* empty = nullptr;
    QPushButton* export_btn = nullptr;
    QPushButton* open_loc_btn = nullptr;
    QPointer<QThread> thread;
    QPointer<Worker> worker;

    // History page.
    QTableWidget* history_table = nullptr;

signals:
    // Emitted after done/failed have updated the page for the newest verification.
    void verification_finished();

private:
    void clear_layout(QLayout* layout);
    // Shows the rest of a result now if any of it is still waiting for its turn (see done()).
    void finish_result();
    // Shows the next waiting part of a result, and leaves the one after it to the next turn.
    void show_next_part();
    std::deque<std::function<void()>> rest_of_result_;  // waiting parts, in their order
    QTimer* rest_timer_ = nullptr;                      // runs show_next_part on the next turn
    quint64 verification_serial_ = 0;  // the newest verify() call; older results are dropped
    QList<QPointer<QThread>> running_threads_;
};
