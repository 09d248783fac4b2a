// What the page shows when a verification ends: real fixture documents verified end to end
// through the window, each verdict with its chips, metadata, recent card and history entry;
// a failure of the job; the copy button; and screenshots of every state.

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "card_shadow.h"
#include "formatting.h"
#include "palette.h"
#include "screenshot.h"
#include "ui_test_registry.h"
#include "verdict.h"
#include "verify_page_support.h"
#include "window.h"

using fixtures::Sample;
using namespace verify_support;

// Lets Sample be the type of a QTest data column, as in the verdict table below.
Q_DECLARE_METATYPE(fixtures::Sample)

namespace {

// The status every detail chip shows before a verification fills it in, and again after a failure
// resets the chips.
const QString WAITING = QStringLiteral("Oczekuje");
// A name in the VK_ date form, from which the metadata's document number VK-20250131-142501 and
// the approximate date 31.01.2025, 14:25:01 are derived.
const QString NAMED = QStringLiteral("VK_20250131_142501.pdf");

// Expected note texts, one per verdict; NOTE_EXPIRED is also the expected note for a certificate
// that is not yet valid.
const QString NOTE_OK = QStringLiteral(
    "Dokument jest autentyczny. Nie został zmieniony od momentu podpisania. Podpis pochodzi od "
    "zaufanego certyfikatu Vermiko.");
const QString NOTE_CHANGED = QStringLiteral(
    "Treść dokumentu została zmieniona po podpisaniu — dokument NIE jest autentyczny w obecnej "
    "postaci.");
const QString NOTE_NOT_COVERED = QStringLiteral(
    "Plik zmieniono po podpisaniu — podpis nie obejmuje całego pliku, więc wyświetlana treść "
    "może nie być tą, którą podpisał Vermiko.");
const QString NOTE_BAD_SIGNATURE = QStringLiteral("Podpis kryptograficzny jest nieprawidłowy.");
const QString NOTE_OTHER_ISSUER =
    QStringLiteral("Podpis jest technicznie poprawny, ale NIE pochodzi z certyfikatu Vermiko.");
const QString NOTE_EXPIRED = QStringLiteral(
    "Podpis jest poprawny i pochodzi od Vermiko, ale certyfikat jest obecnie poza okresem "
    "ważności.");
// The same sentence as the verification error, so the unsigned verdict's note shows that error.
const QString NOTE_UNSIGNED =
    QStringLiteral("Nie znaleziono struktury podpisu (/ByteRange, /Contents) w dokumencie.");

// Hex SHA-256 of the file's bytes on disk, or an empty string if the file cannot be opened, which
// then fails the 64-character length check.
QString sha256_of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(
        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

// Byte search for needle in the raw fixture, used to tell encryption from the bytes rather than
// from what the window reports.
bool bytes_contain(const fixtures::Bytes& bytes, const std::string& needle)
{
    return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
}

// Reads statuses in w.chip_order, not in the map's key order, so the result follows the order the
// chips are displayed in.
QStringList chip_statuses(const Window& w)
{
    QStringList statuses;
    for (const QString& key : w.chip_order) statuses << w.detail_chips.value(key).status->text();
    return statuses;
}

}  // namespace

// init calls set_up and cleanup calls tear_down around every test function; window and env come
// from WindowFixture.
class ResultTest : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void init() { set_up(); }
    void cleanup() { tear_down(); }

    // Each row names the fixture and what the card must show: glyph, title, colour, note, the
    // history status word and five chip statuses. The unsigned row leaves chips empty, which means
    // all six chips must wait.
    void each_document_gets_its_verdict_data()
    {
        QTest::addColumn<Sample>("sample");
        QTest::addColumn<QString>("glyph");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("status");
        // integrity, signature, trust, structure, coverage; the encryption chip follows the
        // document's bytes.
        QTest::addColumn<QStringList>("chips");

        const QString ok = QStringLiteral("✓ Poprawna");
        const QString vermiko = QStringLiteral("✓ Vermiko");
        const QString valid = QStringLiteral("✓ Ważny");
        const QString whole = QStringLiteral("✓ Cały plik");
        QTest::newRow("correct") << Sample::Genuine << "✓"
                                 << "DOKUMENT POPRAWNY" << Palette::GREEN << NOTE_OK << "Poprawny"
                                 << QStringList{ok, ok, vermiko, valid, whole};
        QTest::newRow("correct, unencrypted")
            << Sample::GenuineUnencrypted << "✓"
            << "DOKUMENT POPRAWNY" << Palette::GREEN << NOTE_OK << "Poprawny"
            << QStringList{ok, ok, vermiko, valid, whole};
        QTest::newRow("correct, no signing time")
            << Sample::NoSigningTime << "✓"
            << "DOKUMENT POPRAWNY" << Palette::GREEN << NOTE_OK << "Poprawny"
            << QStringList{ok, ok, vermiko, valid, whole};
        QTest::newRow("tampered") << Sample::Tampered << "✕"
                                  << "WERYFIKACJA NIEUDANA" << Palette::RED << NOTE_CHANGED
                                  << "Nieprawidłowy"
                                  << QStringList{"✕ Nieprawidłowa", ok, vermiko, valid, whole};
        QTest::newRow("bad signature")
            << Sample::BadSignature << "✕"
            << "WERYFIKACJA NIEUDANA" << Palette::RED << NOTE_BAD_SIGNATURE << "Nieprawidłowy"
            << QStringList{ok, "✕ Nieprawidłowa", vermiko, valid, whole};
        QTest::newRow("appended after signing")
            << Sample::Appended << "✕"
            << "WERYFIKACJA NIEUDANA" << Palette::RED << NOTE_NOT_COVERED << "Nieprawidłowy"
            << QStringList{ok, ok, vermiko, valid, "✕ Niepełny"};
        QTest::newRow("other issuer")
            << Sample::OtherIssuer << "◐"
            << "PODPIS POPRAWNY — INNY WYSTAWCA" << Palette::AMBER << NOTE_OTHER_ISSUER
            << "Ostrzeżenie" << QStringList{ok, ok, "✕ Inny wystawca", valid, whole};
        QTest::newRow("other issuer, expired")
            << Sample::OtherIssuerExpired << "◐"
            << "PODPIS POPRAWNY — INNY WYSTAWCA" << Palette::AMBER << NOTE_OTHER_ISSUER
            << "Ostrzeżenie" << QStringList{ok, ok, "✕ Inny wystawca", "✕ Wygasły", whole};
        QTest::newRow("expired") << Sample::Expired << "◐"
                                 << "PODPIS POPRAWNY — CERTYFIKAT WYGASŁY" << Palette::AMBER
                                 << NOTE_EXPIRED << "Ostrzeżenie"
                                 << QStringList{ok, ok, vermiko, "✕ Wygasły", whole};
        // A certificate that is not yet valid gets the same amber title and note as an expired
        // one.
        QTest::newRow("not yet valid")
            << Sample::NotYetValid << "◐"
            << "PODPIS POPRAWNY — CERTYFIKAT WYGASŁY" << Palette::AMBER << NOTE_EXPIRED
            << "Ostrzeżenie" << QStringList{ok, ok, vermiko, "✕ Wygasły", whole};
        QTest::newRow("unsigned") << Sample::Unsigned << "!"
                                  << "NIE MOŻNA ZWERYFIKOWAĆ" << Palette::RED << NOTE_UNSIGNED
                                  << "Błąd" << QStringList{};
    }
    void each_document_gets_its_verdict()
    {
        QFETCH(Sample, sample);
        QFETCH(QString, glyph);
        QFETCH(QString, title);
        QFETCH(QString, colour);
        QFETCH(QString, note);
        QFETCH(QString, status);
        QFETCH(QStringList, chips);

        Window& w = *window;
        const fixtures::Bytes bytes = fixtures::sample(sample);
        // Every row is saved as NAMED, so the document number and the approximate dates are the
        // same whatever the fixture.
        const QString path = env->write_bytes(bytes, NAMED);
        QVERIFY(verify_and_wait(w, path));

        // Badge, title and note, in this order, first in the card.
        auto* badge = qobject_cast<QLabel*>(w.result_layout->itemAt(0)->widget());
        QVERIFY(badge != nullptr);
        QCOMPARE(badge->objectName(), QStringLiteral("resultBadge"));
        QCOMPARE(badge->text(), glyph);
        // 96 by 96 with a 48px border radius, half the side, draws the badge as a circle.
        QCOMPARE(badge->size(), QSize(96, 96));
        // %1 appears twice and is filled with the verdict colour, for both the glyph and the
        // border.
        QCOMPARE(badge->styleSheet(),
                 QStringLiteral("color:%1;font-size:28pt;font-weight:700;border:3px solid %1;"
                                "border-radius:48px;background:rgba(255,255,255,12);")
                     .arg(colour));
        auto* title_label = qobject_cast<QLabel*>(w.result_layout->itemAt(1)->widget());
        QCOMPARE(title_label->text(), title);
        QCOMPARE(title_label->styleSheet(),
                 QStringLiteral("font-size:13.5pt;font-weight:600;letter-spacing:0.3px;color:%1")
                     .arg(colour));
        auto* note_label = qobject_cast<QLabel*>(w.result_layout->itemAt(2)->widget());
        QCOMPARE(note_label->text(), note);
        QCOMPARE(note_label->objectName(), QStringLiteral("sub"));

        // Issuer, metadata and hash follow for every verdict.
        const QStringList texts = result_texts(w);
        QVERIFY(texts.contains(QStringLiteral("WYSTAWCA (PRODUCENT)")));
        QVERIFY(texts.contains(QStringLiteral("Vermiko")));
        QVERIFY(texts.contains(QStringLiteral("HASH (SHA-256)")));
        // Computed from the file on disk rather than read from the window, so the shown hash is
        // checked against an independent value.
        const QString sha = sha256_of(path);
        QCOMPARE(sha.size(), 64);
        QVERIFY(texts.contains(sha));

        const QMap<QString, QString> meta = meta_rows(w);
        // Five rows for every verdict, unsigned included.
        QCOMPARE(meta.size(), 5);
        QCOMPARE(meta.value(QStringLiteral("Numer dokumentu")),
                 QStringLiteral("VK-20250131-142501"));
        QCOMPARE(meta.value(QStringLiteral("Data utworzenia")),
                 QStringLiteral("31.01.2025, 14:25:01"));
        const QString signed_at = meta.value(QStringLiteral("Data podpisania"));
        const VerificationResult& v = w.last_result->verification;
        // Without a signing time the date falls back to the one in the file name, marked
        // approximate; an unsigned file also has no algorithms, shown as a dash.
        if (sample == Sample::Unsigned) {
            QCOMPARE(signed_at,
                     QStringLiteral("31.01.2025, 14:25:01 (przybliżone, z nazwy pliku)"));
            QCOMPARE(meta.value(QStringLiteral("Algorytm podpisu")), QStringLiteral("—"));
            QCOMPARE(meta.value(QStringLiteral("Algorytm skrótu")), QStringLiteral("—"));
        } else if (sample == Sample::NoSigningTime) {
            QCOMPARE(signed_at,
                     QStringLiteral("31.01.2025, 14:25:01 (przybliżone, z nazwy pliku)"));
        } else {
            // The signing time itself, in UTC, without the suffix.
            QVERIFY2(QRegularExpression(QStringLiteral(R"(^\d\d\.\d\d\.\d{4}, \d\d:\d\d:\d\d$)"))
                         .match(signed_at)
                         .hasMatch(),
                     qPrintable(signed_at));
            QVERIFY(v.signing_time.has_value());
            QCOMPARE(signed_at, format_utc(*v.signing_time));
        }
        // The digest algorithm is checked for every signed row; the signature algorithm is left
        // unchecked for the two other-issuer rows.
        if (sample != Sample::Unsigned) {
            QCOMPARE(meta.value(QStringLiteral("Algorytm skrótu")), QStringLiteral("SHA-256"));
            if (sample != Sample::OtherIssuer && sample != Sample::OtherIssuerExpired) {
                QCOMPARE(meta.value(QStringLiteral("Algorytm podpisu")),
                         QStringLiteral("RSA (SHA-256, 3072 bit)"));
            }
        }

        // Chips: waiting under the error verdict, else each its own finding.
        const QStringList shown = chip_statuses(w);
        if (chips.isEmpty()) {
            // Under the error verdict every chip waits and keeps its default description.
            QCOMPARE(shown, QStringList(6, WAITING));
            for (const DetailChip& chip : std::as_const(w.detail_chips)) {
                QCOMPARE(chip.desc->text(), chip.default_desc);
            }
        } else {
            // Encryption is read from the fixture bytes and its expected status inserted at index
            // 4, making six entries in chip_order's order.
            const bool encrypted = bytes_contain(bytes, "/Encrypt");
            chips.insert(4, encrypted ? QStringLiteral("✓ Zaszyfrowany")
                                      : QStringLiteral("✕ Niezaszyfrowany"));
            QCOMPARE(shown, chips);
            const DetailChip enc = w.detail_chips.value(QStringLiteral("encryption"));
            QCOMPARE(enc.desc->text(),
                     encrypted
                         ? QStringLiteral("Dokument jest zaszyfrowany.")
                         : QStringLiteral("Dokument NIE jest zaszyfrowany — nietypowe dla tego "
                                          "produktu."));
            QCOMPARE(enc.status->styleSheet(), QStringLiteral("color:%1;font-weight:700")
                                                   .arg(encrypted ? Palette::GREEN : Palette::RED));
            const DetailChip coverage = w.detail_chips.value(QStringLiteral("coverage"));
            // After the insert, index 5 is the coverage status, e.g. the incomplete-coverage mark
            // for the appended row gives a cross icon.
            const bool covered = chips[5].startsWith(QStringLiteral("✓"));
            QCOMPARE(coverage.icon->text(), covered ? QStringLiteral("✓") : QStringLiteral("✕"));
            QCOMPARE(
                coverage.desc->text(),
                covered ? QStringLiteral("Podpis obejmuje cały plik (poza samą wartością podpisu).")
                        : QStringLiteral("Plik zmieniono lub uzupełniono po podpisaniu — "
                                         "podpis nie obejmuje całego pliku."));
        }

        // Recent card, history entry, short list, buttons.
        const QString recent = w.recent_body->text();
        // The recent card is HTML: bold name, then a line with the unknown page count and type,
        // the path, and the status in a span coloured by status_colour.
        QVERIFY(recent.startsWith(QStringLiteral("<b>") + NAMED + QStringLiteral("</b><br>")));
        QVERIFY(recent.contains(QStringLiteral(" • liczba stron nieznana • PDF<br>Ścieżka: ")));
        QVERIFY(recent.endsWith(QStringLiteral("<span style='color:%1;font-weight:700'>%2</span>")
                                    .arg(status_colour(status), status)));
        QCOMPARE(w.last_verified_path, w.last_result->path);
        // Re-verifying becomes possible as soon as a file has been verified.
        QVERIFY(w.recent_reverify_btn->isEnabled());

        // Exactly one stored entry, and the key order is compared too, so the order of stored
        // fields is part of what is checked.
        QCOMPARE(w.history->entries().size(), std::size_t{1});
        const auto& stored = w.history->entries()[0];
        std::vector<std::string> keys;
        for (const auto& item : stored.items()) keys.push_back(item.key());
        QCOMPARE(keys, (std::vector<std::string>{"name", "path", "sha256", "status", "verified_at",
                                                 "doc_number"}));
        QCOMPARE(QString::fromStdString(stored["name"].get<std::string>()), NAMED);
        QCOMPARE(QString::fromStdString(stored["path"].get<std::string>()), w.last_result->path);
        QCOMPARE(QString::fromStdString(stored["sha256"].get<std::string>()), sha);
        QCOMPARE(QString::fromStdString(stored["status"].get<std::string>()), status);
        QCOMPARE(QString::fromStdString(stored["doc_number"].get<std::string>()),
                 QStringLiteral("VK-20250131-142501"));
        // verified_at is a date-time to the second, with no zone and no fraction, e.g.
        // 2025-01-31T14:25:01.
        QVERIFY(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$)"))
                    .match(QString::fromStdString(stored["verified_at"].get<std::string>()))
                    .hasMatch());
        // ... and on disk.
        QFile file(w.history->path);
        // The history file must exist and already contain the digest when the signal has been
        // emitted.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains(sha.toLatin1()));

        // The short list holds one row whose symbol follows the status through status_symbol.
        const QList<MiniRow> rows = mini_rows(w);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].name, NAMED);
        QCOMPARE(rows[0].status, status);
        QCOMPARE(rows[0].symbol, status_symbol(status));

        QVERIFY(w.export_btn->isEnabled());
        QVERIFY(w.open_loc_btn->isEnabled());
    }

    void a_failed_job_shows_the_failure_and_keeps_the_last_verdict()
    {
        Window& w = *window;
        const QString genuine = env->write(Sample::Genuine, NAMED);
        QVERIFY(verify_and_wait(w, genuine));
        const QString recent = w.recent_body->text();
        const QString verified_path = w.last_verified_path;

        const QString not_pdf = env->write(Sample::NotPdf, QStringLiteral("Umowa.pdf"));
        QVERIFY(verify_and_wait(w, not_pdf));
        // A failed job shows only badge, title and note: no issuer, metadata or hash rows.
        QCOMPARE(w.result_layout->count(), 3);  // badge, title, note, nothing else
        auto* badge = qobject_cast<QLabel*>(w.result_layout->itemAt(0)->widget());
        QCOMPARE(badge->text(), QStringLiteral("✕"));
        QVERIFY(badge->styleSheet().startsWith(QStringLiteral("color:") + Palette::RED));
        QCOMPARE(result_texts(w),
                 (QStringList{QStringLiteral("✕"), QStringLiteral("WERYFIKACJA NIEUDANA"),
                              QStringLiteral("Plik nie ma prawidłowego nagłówka PDF.")}));
        // All six chips are reset to waiting, not left with the genuine file's findings.
        QCOMPARE(chip_statuses(w), QStringList(6, WAITING));
        QVERIFY(!w.last_result.has_value());
        QVERIFY(!w.export_btn->isEnabled());
        QVERIFY(!w.open_loc_btn->isEnabled());
        // Nothing stored; the recent card and the short list still show the earlier file.
        QCOMPARE(w.history->entries().size(), std::size_t{1});
        QCOMPARE(w.recent_body->text(), recent);
        QCOMPARE(w.last_verified_path, verified_path);
        QVERIFY(w.recent_reverify_btn->isEnabled());
        QCOMPARE(mini_rows(w).size(), 1);
        QCOMPARE(mini_rows(w)[0].name, NAMED);

        // A missing file fails in the job as well.
        QVERIFY(verify_and_wait(w, env->documents() + QStringLiteral("/brak.pdf")));
        QCOMPARE(result_texts(w).value(1), QStringLiteral("WERYFIKACJA NIEUDANA"));
        QCOMPARE(w.history->entries().size(), std::size_t{1});
    }

    void copy_puts_exactly_the_hash_on_the_clipboard()
    {
        Window& w = *window;
        const QString path = env->write(Sample::Genuine, NAMED);
        QVERIFY(verify_and_wait(w, path));
        // Puts other text on the clipboard first, so a click that copied nothing would leave this
        // text and fail the checks below.
        QApplication::clipboard()->setText(QStringLiteral("coś innego"));
        auto* copy = w.result->findChild<QPushButton*>(QStringLiteral("copyBtn"));
        QVERIFY(copy != nullptr);
        QCOMPARE(copy->text(), QStringLiteral("⧉"));
        QCOMPARE(copy->toolTip(), QStringLiteral("Kopiuj hash do schowka"));
        auto* shown = w.result->findChild<QLabel*>(QStringLiteral("hashValue"));
        QVERIFY(shown != nullptr);
        QTest::mouseClick(copy, Qt::LeftButton);
        const QString copied = QApplication::clipboard()->text();
        // Exactly 64 lowercase hex digits, with no spaces, prefix or line break.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(copied).hasMatch());
        QCOMPARE(copied, shown->text());
        QCOMPARE(copied, sha256_of(path));
    }

    void two_verifications_in_a_row()
    {
        Window& w = *window;
        const QString first = env->write(Sample::Expired, QStringLiteral("pierwszy.pdf"));
        const QString second = env->write(Sample::Genuine, QStringLiteral("drugi.pdf"));
        QVERIFY(verify_and_wait(w, first));
        QVERIFY(verify_and_wait(w, second));

        // Newest first: the second file is entry 0, with the correct status, and the expired one
        // follows with the warning status.
        const auto& entries = w.history->entries();
        QCOMPARE(entries.size(), std::size_t{2});
        QCOMPARE(entries[0]["name"].get<std::string>(), std::string("drugi.pdf"));
        QCOMPARE(entries[0]["status"].get<std::string>(), std::string("Poprawny"));
        QCOMPARE(entries[1]["name"].get<std::string>(), std::string("pierwszy.pdf"));
        QCOMPARE(entries[1]["status"].get<std::string>(), std::string("Ostrzeżenie"));
        QVERIFY(w.recent_body->text().startsWith(QStringLiteral("<b>drugi.pdf</b>")));
        QVERIFY(w.last_verified_path.endsWith(QStringLiteral("drugi.pdf")));
        const QList<MiniRow> rows = mini_rows(w);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].name, QStringLiteral("drugi.pdf"));
        QCOMPARE(rows[1].name, QStringLiteral("pierwszy.pdf"));
        // The expired file's warning status gives the warning symbol in the short list.
        QCOMPARE(rows[1].symbol, QStringLiteral("⚠"));
        // The chips show the second document only.
        QCOMPARE(w.detail_chips.value(QStringLiteral("structure")).status->text(),
                 QStringLiteral("✓ Ważny"));
        // One result panel, one shadow on the card.
        QCOMPARE(w.result->findChildren<QLabel*>(QStringLiteral("resultBadge")).size(), 1);
        // Also checks that the card still carries a graphics effect after being rebuilt twice.
        QVERIFY(w.result->graphicsEffect() != nullptr);
    }

    // A result is shown in parts, a turn of the event loop each (the verdict, the chips, the
    // recent card, the short history with the signal). A verification started after any of
    // them shows the rest of the first result before it starts.
    void a_verification_started_between_a_results_parts_data()
    {
        // How many parts after the verdict are on screen when the second verification starts; 0
        // starts it right after the verdict.
        QTest::addColumn<int>("parts_shown");
        QTest::newRow("the verdict") << 0;
        QTest::newRow("and the chips") << 1;
        QTest::newRow("and the recent card") << 2;
    }

    void a_verification_started_between_a_results_parts()
    {
        QFETCH(int, parts_shown);
        Window& w = *window;
        const QString first = env->write(Sample::Expired, QStringLiteral("pierwszy.pdf"));
        const QString second = env->write(Sample::Tampered, QStringLiteral("drugi.pdf"));
        QSignalSpy finished(&w, &Window::verification_finished);
        w.verify(first);
        // shown(n) tells whether part n is on screen: 1 the chips filled, 2 the recent card
        // updated, 3 the signal emitted; 0 and other numbers count as shown.
        const auto shown = [&](int part) {
            switch (part) {
            case 1:
                return std::none_of(w.detail_chips.cbegin(), w.detail_chips.cend(), chip_waiting);
            case 2:
                return w.recent_body->text().startsWith(QStringLiteral("<b>pierwszy.pdf</b>"));
            case 3:
                return finished.count() == 1;
            default:
                return true;
            }
        };
        // Queued after the window's own connection: runs right after the verdict is shown.
        bool started_between = false;
        connect(w.worker, &Worker::done, this, [&] {
            QVERIFY(
                result_texts(w).contains(QStringLiteral("PODPIS POPRAWNY — CERTYFIKAT WYGASŁY")));
            // Right after the verdict, part parts_shown + 1 must not be shown yet, otherwise the
            // row would not stop between two parts.
            QVERIFY(!shown(parts_shown + 1));
            for (int part = 1; part <= parts_shown; ++part) {
                // One pass of the event loop at a time, so as to stop between two parts.
                for (int pass = 0; pass < 1000 && !shown(part); ++pass)
                    QCoreApplication::processEvents();
                // Each loop stops as soon as its part appears, e.g. with parts_shown 2 the recent
                // card shows pierwszy.pdf while the signal has not come.
                QVERIFY(shown(part));
                QVERIFY(!shown(part + 1));
            }
            QCOMPARE(finished.count(), 0);
            // Called from inside the done handler, while the first result is only partly shown.
            w.verify(second);
            started_between = true;
            // The first result's rest came first, and the chips now wait for the second.
            QCOMPARE(finished.count(), 1);
            QVERIFY(w.recent_body->text().startsWith(QStringLiteral("<b>pierwszy.pdf</b>")));
            // The short list still holds only the first file, because the second result has not
            // been shown yet.
            QCOMPARE(mini_rows(w).size(), 1);
            for (const DetailChip& chip : std::as_const(w.detail_chips))
                QVERIFY(chip_waiting(chip));
        });
        // Both verifications must signal; the long timeout covers two real verifications.
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 2, 60000);
        QVERIFY(started_between);
        settle();
        // The final state belongs to the second file: result, recent card, two rows newest first
        // and two stored entries.
        QCOMPARE(w.last_result->name, QStringLiteral("drugi.pdf"));
        QVERIFY(w.recent_body->text().startsWith(QStringLiteral("<b>drugi.pdf</b>")));
        const QList<MiniRow> rows = mini_rows(w);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].name, QStringLiteral("drugi.pdf"));
        QCOMPARE(rows[1].name, QStringLiteral("pierwszy.pdf"));
        QCOMPARE(w.history->entries().size(), std::size_t{2});
        // The chips show the second document's findings.
        QCOMPARE(w.detail_chips.value(QStringLiteral("integrity")).status->text().left(1),
                 QStringLiteral("✕"));
        // A short extra wait shows that no third emission arrives later.
        QTest::qWait(20);
        QCOMPARE(finished.count(), 2);
    }

    // The sample result drawn at start-up leaves nothing behind: the card holds its title
    // and placeholder alone, and no outline of the sample is kept for the card's shadow.
    void the_sample_result_drawn_at_start_up_leaves_nothing_behind()
    {
        // Built with the embedded fonts; the sample card drawn at start-up must be gone, leaving
        // only the title and the placeholder.
        Window w(load_embedded_fonts());
        QStringList texts;
        for (const QLabel* label : w.result->findChildren<QLabel*>()) texts << label->text();
        QCOMPARE(texts, QStringList({QStringLiteral("WYNIK WERYFIKACJI"),
                                     QStringLiteral("—\n\nWybierz dokument, aby rozpocząć.")}));
        QCOMPARE(w.result->findChildren<QPushButton*>().size(), 0);
        QCOMPARE(w.result_layout->count(), 2);
        auto* shadow = qobject_cast<CardShadow*>(w.result->graphicsEffect());
        QVERIFY(shadow != nullptr);
        QVERIFY(shadow->isEnabled());
        QCOMPARE(shadow->blurs(), 0);
    }

    // A result or a failure is on screen, whole, when verification_finished is emitted: the
    // new widgets appear with their cards in one pass, not one by one in later events.
    void a_result_appears_in_one_pass()
    {
        Window w(load_embedded_fonts());
        w.resize(1400, 860);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QStringList hidden;
        // Runs at the moment verification_finished is emitted; hidden is cleared each time, so
        // only the latest verification's leftovers are reported.
        QObject::connect(&w, &Window::verification_finished, &w, [&] {
            hidden.clear();
            for (QWidget* card :
                 {static_cast<QWidget*>(w.result), static_cast<QWidget*>(w.mini_history_card)}) {
                QVERIFY(card->isVisible());
                for (QWidget* widget : card->findChildren<QWidget*>()) {
                    // Waiting to be shown: not shown, and neither it nor a widget between it
                    // and the card hidden on purpose (those on their way out are).
                    bool waiting = !widget->isVisible();
                    for (QWidget* p = widget; p != card; p = p->parentWidget()) {
                        // isHidden with WA_WState_ExplicitShowHide marks a widget hidden by an
                        // explicit call, which may stay hidden; only widgets merely not yet shown
                        // count as waiting.
                        if (p->isHidden() && p->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
                            waiting = false;
                        }
                    }
                    if (waiting) hidden << QString::fromLatin1(widget->metaObject()->className());
                }
            }
        });
        // A success, a failure and a different verdict, so both building the card from scratch and
        // replacing it are covered.
        for (const auto& [sample, name] :
             {std::pair{Sample::Genuine, NAMED}, std::pair{Sample::NotPdf, QStringLiteral("x.pdf")},
              std::pair{Sample::Tampered, QStringLiteral("zmieniony.pdf")}}) {
            QVERIFY(verify_and_wait(w, env->write(sample, name)));
            QVERIFY2(hidden.isEmpty(), qPrintable(name + QLatin1String(": ") + hidden.join(u' ')));
            QVERIFY(w.result->findChild<QLabel*>(QStringLiteral("resultBadge"))->isVisible());
        }
    }

    // The result card is as wide from the start as a result makes it: the columns do not move
    // when a result appears, when the next verification starts, or when it fails.
    void the_columns_stay_where_they_are()
    {
        // With the application's own fonts, in which the hash row is wider than the share of
        // the width the right column would otherwise get.
        Window w(load_embedded_fonts());
        w.resize(1400, 860);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(30);
        // Widths taken once the empty page is laid out; every later state must match them exactly.
        const int result_width = w.result->width();
        const int left_width = w.recent_card->width();
        const auto same_columns = [&](const char* when) {
            // The layout follows the page's change on the next turns of the event loop.
            QTest::qWait(30);
            settle();
            QVERIFY2(w.result->width() == result_width, when);
            QVERIFY2(w.recent_card->width() == left_width, when);
        };
        QVERIFY(verify_and_wait(w, env->write(Sample::Genuine, NAMED)));
        same_columns("after a result");
        QVERIFY(w.result->findChild<QLabel*>(QStringLiteral("hashValue"))->width() > 0);
        QSignalSpy finished(&w, &Window::verification_finished);
        w.verify(env->write(Sample::Tampered, QStringLiteral("zmieniony.pdf")));
        same_columns("while busy");
        // The signal may already have come during the waits in same_columns, so the spy is checked
        // before waiting on it.
        QVERIFY(!finished.isEmpty() || finished.wait(60000));
        same_columns("after the second result");
        QVERIFY(verify_and_wait(w, env->write(Sample::NotPdf, QStringLiteral("obraz.pdf"))));
        same_columns("after a failure");
    }

    void names_and_paths_stay_text_in_the_recent_card()
    {
        Window& w = *window;
        // A name with & and angle brackets: the card's HTML must escape them, while the short list
        // shows the name unchanged.
        const QString path = env->write(Sample::Genuine, QStringLiteral("R&D <x>.pdf"));
        QVERIFY(verify_and_wait(w, path));
        QVERIFY2(
            w.recent_body->text().startsWith(QStringLiteral("<b>R&amp;D &lt;x&gt;.pdf</b><br>")),
            qPrintable(w.recent_body->text()));
        QCOMPARE(mini_rows(w).value(0).name, QStringLiteral("R&D <x>.pdf"));
    }

    void screenshots_of_every_state()
    {
        Window& w = *window;
        w.resize(1400, 860);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Lays the page out without running the event loop, so that a result still queued
        // for the window cannot arrive before the picture is taken (the busy state).
        // Widgets added to a shown layout are shown by a queued call to themselves; a result
        // still on its way is queued to the window. Only the former is delivered here.
        auto snap = [&w](const char* name) {
            settle();
            // Three passes, because delivering posted events can post more, such as a layout
            // request after a widget is shown.
            for (int pass = 0; pass < 3; ++pass) {
                // Delivering one child's events may delete others (deferred deletion).
                QList<QPointer<QObject>> children;
                for (QObject* child : w.findChildren<QObject*>()) children.append(child);
                for (const QPointer<QObject>& child : children) {
                    // Type 0 delivers every posted event for this child only; the window itself is
                    // not among its own children, so a result queued to it stays queued.
                    if (child) QCoreApplication::sendPostedEvents(child, 0);
                }
                // With a null receiver only LayoutRequest events are delivered, to every object,
                // so layouts settle before the picture is taken.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            }
            const QString file = save_screenshot(&w, QString::fromLatin1(name));
            QVERIFY2(!file.isEmpty(), name);
        };
        snap("verify_empty");

        const QString genuine = env->write(Sample::Genuine, NAMED);
        QSignalSpy finished(&w, &Window::verification_finished);
        w.verify(genuine);
        // Taken straight after verify, before the result can be delivered, so the picture shows
        // the busy state.
        snap("verify_busy");
        QVERIFY(finished.wait(60000));

        // Each verdict's fixture with the base name of its screenshots, which also becomes the
        // document's file name.
        const struct
        {
            Sample sample;
            const char* name;
        } states[] = {
            {Sample::Tampered, "verify_tampered"}, {Sample::OtherIssuer, "verify_other_issuer"},
            {Sample::Expired, "verify_expired"},   {Sample::Appended, "verify_appended"},
            {Sample::Unsigned, "verify_unsigned"}, {Sample::Genuine, "verify_correct"},
        };
        for (const auto& state : states) {
            const QString path =
                env->write(state.sample, QString::fromLatin1(state.name) + QStringLiteral(".pdf"));
            QVERIFY(verify_and_wait(w, path));
            snap(state.name);
            // The six chips, below the fold of the page, on a picture of their own.
            QWidget* chips =
                w.detail_chips.value(QStringLiteral("integrity")).frame->parentWidget();
            QVERIFY(
                !save_screenshot(chips, QString::fromLatin1(state.name) + QStringLiteral("_chips"))
                     .isEmpty());
        }
        // The short history after all six verifications, on a picture of its own.
        QVERIFY(!save_screenshot(w.mini_history_card, QStringLiteral("verify_short_history"))
                     .isEmpty());
        // The failure state is taken last, after a file without a valid PDF header.
        QVERIFY(verify_and_wait(w, env->write(Sample::NotPdf, QStringLiteral("Umowa.pdf"))));
        snap("verify_failure");
    }
};

// Registers the class with the UI test runner; the moc include supplies the meta-object code for
// ResultTest.
UI_TEST(ResultTest)
#include "test_result.moc"
