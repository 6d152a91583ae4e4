// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Language.h"

#include <QCoreApplication>
#include <QTranslator>
#include <cstdlib>

namespace tallowin::cli {

namespace {

// The one translation of the program, loaded before any application object
// exists, which then gets it too.
QTranslator& Translation() {
    static QTranslator translation;
    return translation;
}

}  // namespace

void InstallOnApplication() {
    if (!Translation().isEmpty()) QCoreApplication::installTranslator(&Translation());
}

}  // namespace tallowin::cli

namespace {

// Runs as each application object is made: QCoreApplication::translate then
// finds what Tr finds.
void InstallCommandLineTranslation() { tallowin::cli::InstallOnApplication(); }
Q_COREAPP_STARTUP_FUNCTION(InstallCommandLineTranslation)

}  // namespace

namespace tallowin::cli {

bool ReadsChinese(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* value : {lcAll, lcMessages, lang}) {
        if (value == nullptr || *value == '\0') continue;
        const std::string_view locale(value);
        return locale.starts_with("zh") &&
               (locale.size() == 2 || locale[2] == '_' || locale[2] == '.');
    }
    return false;
}

bool ReadsChinese() {
    return ReadsChinese(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

void SpeakWritersLanguage(std::string_view tool) {
    if (!ReadsChinese()) return;
    const QString name = u":/i18n/"_qs +
                         QString::fromUtf8(tool.data(), static_cast<qsizetype>(tool.size())) +
                         u"_zh_CN"_qs;
    if (Translation().load(name) && QCoreApplication::instance() != nullptr) InstallOnApplication();
}

QString Translate(const char* context, const char* text) {
    const QString translated = Translation().translate(context, text);
    return translated.isEmpty() ? QString::fromUtf8(text) : translated;
}

}  // namespace tallowin::cli
