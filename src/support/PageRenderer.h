// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A page loaded in an offscreen browser page of its own profile, its scripts
// run, and its DOM taken: for similar pages whose text a plain client never
// sees (written by script, or refused without a browser's headers).

#include <QObject>
#include <QString>
#include <string>

#include "common/Text.h"
#include "support/RenderedDocument.h"

class QWebEngineProfile;

namespace tallowin::support {


class PageRenderer : public QObject {
    Q_OBJECT

public:
    // An empty folder: off the record.
    explicit PageRenderer(const QString& profileFolder, QObject* parent = nullptr);
    ~PageRenderer() override;
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;

    // Loads `url` (http or https only) and gives its DOM once loaded and its
    // scripts had a moment; runs the event loop meanwhile, for at most timeoutMs.
    RenderedDocument Render(const std::string& url, int timeoutMs);

private:
    QWebEngineProfile* profile_ = nullptr;
};

}  // namespace tallowin::support
