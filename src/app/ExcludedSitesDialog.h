// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "排除网站…": the user's own sites, one host per line. Pages on them (and
// their subdomains) are still listed but never count as similar.

#include <QDialog>

class QPlainTextEdit;

namespace tallowin::app {

class ExcludedSitesDialog : public QDialog {
    Q_OBJECT

public:
    // Shows the saved list; accepting saves what the box holds, cleaned up.
    explicit ExcludedSitesDialog(QWidget* owner);

    QPlainTextEdit* 编辑框_sites = nullptr;

    void accept() override;
};

}  // namespace tallowin::app
