// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Qt's own texts (the file dialogs, the standard buttons, the browser's
// menus) in the user's language, from the translations the system installed.

#include <QLocale>
#include <QStringList>

namespace tallowin::app {

// Installs Qt's translations for `locale` on the application and returns the
// catalogues loaded. A locale that names no language at all (C, POSIX) takes
// simplified Chinese, the language of every text of the tool's own.
QStringList InstallQtTranslations(const QLocale& locale);

}  // namespace tallowin::app
