// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tallowin::app {

// A C or POSIX locale names no language, so it is replaced by Chinese (China) before any catalogue
// is looked up; every other locale is used unchanged.
QStringList InstallQtTranslations(const QLocale& locale) {
    const QLocale chosen =
        locale.language() == QLocale::C ? QLocale(QLocale::Chinese, QLocale::China) : locale;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    QStringList loaded;
    // "qt" gathers the base modules; the browser's context menus are apart.
    for (const QString& catalogue : {u"qt"_qs, u"qtwebengine"_qs}) {
        // The translator is parented to the application; one that fails to load or install is
        // deleted at once, so only installed catalogues stay alive and are listed.
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(chosen, catalogue, u"_"_qs, folder) &&
            QCoreApplication::installTranslator(translator)) {
            loaded << translator->filePath();
        } else {
            delete translator;
        }
    }
    return loaded;
}

}  // namespace tallowin::app
