#include <QByteArray>
#include <QFile>
#include <QFontDatabase>
#include <QStringList>

#include "window.h"

// The font files are compiled into the static `ui` library; the resource must be pulled in
// by name or the linker drops it. The macro has to be used outside any namespace.
static void init_font_resource()
{
    Q_INIT_RESOURCE(fonts);
}

QString load_embedded_fonts()
{
    init_font_resource();
    QString family = FONT_FAMILY;
    const QString files[] = {QStringLiteral(":/fonts/Poppins-Regular.ttf"),
                             QStringLiteral(":/fonts/Poppins-Bold.ttf")};
    for (const QString& name : files) {
        // A file that cannot be read or registered is skipped; the family stays as it was.
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.readAll();
        if (bytes.isEmpty()) continue;
        const int id = QFontDatabase::addApplicationFontFromData(bytes);
        if (id == -1) continue;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) family = families.first();
    }
    return family;
}
