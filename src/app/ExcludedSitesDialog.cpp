// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ExcludedSitesDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "desktop/Settings.h"
#include "check/Sites.h"
#include "platform/QtText.h"

namespace tallowin::app {

using platform_gui::FromQString;
using platform_gui::ToQString;

// Builds a prompt, an editor filled with the saved hosts and a Save/Cancel bar, top to bottom.
ExcludedSitesDialog::ExcludedSitesDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(u"ExcludedSitesDialog"_qs);
    setWindowTitle(u"排除网站"_qs);
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(
        u"自己的网站（每行一个，如 example.com，含其子域名）：\n其上的网页仍会列出，但不计为相似。"_qs,
        this);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    编辑框_sites = new QPlainTextEdit(this);
    编辑框_sites->setObjectName(u"编辑框_sites"_qs);
    QStringList lines;
    // Each saved host becomes one line of the editor.
    for (const common::Text& site : desktop::LoadExcludedSites()) lines.append(ToQString(site));
    编辑框_sites->setPlainText(lines.join(u'\n'));
    layout->addWidget(编辑框_sites);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(u"保存"_qs);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"取消"_qs);
    // accepted goes through the virtual accept() below, so Save writes the list; Cancel or closing
    // the window never writes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(360, 300);
}

// The box's text is parsed with the same rules that are used when the list is read back, so the
// stored list is the cleaned one. It is saved before QDialog::accept(), so the list is already
// written when the dialog reports that it was accepted.
void ExcludedSitesDialog::accept() {
    desktop::SaveExcludedSites(check::ParseExcludedSites(FromQString(编辑框_sites->toPlainText())));
    QDialog::accept();
}

}  // namespace tallowin::app
