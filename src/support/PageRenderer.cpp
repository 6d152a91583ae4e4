// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PageRenderer.h"

#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <memory>

#include "support/BrowserProfile.h"
#include "support/SilentPage.h"

namespace tallowin::support {

namespace {

// Time the page's scripts get after the load ends, for text they write late.
constexpr int kSettleMs = 300;

// Runs the event loop until `done` or the deadline; false on the deadline.
bool WaitFor(QEventLoop& loop, QTimer& deadline, const bool& done) {
    if (!done && deadline.isActive()) loop.exec();
    return done;
}

}  // namespace

PageRenderer::PageRenderer(const QString& profileFolder, QObject* parent) : QObject(parent) {
    // A similar page that turns out to be a download is not saved anywhere.
    profile_ = NewProfile(profileFolder, QStringLiteral("tallowin-pages-"), this);
}

PageRenderer::~PageRenderer() = default;

RenderedDocument PageRenderer::Render(const std::string& url, int timeoutMs) {
    RenderedDocument result;
    const QUrl address(QString::fromStdString(url));
    if (!address.isValid() || (address.scheme() != u"http"_qs && address.scheme() != u"https"_qs)) {
        result.reason = "不是网页地址";
        return result;
    }
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    bool finished = false;
    bool ok = false;
    bool settled = false;
    bool read = false;
    QString html;
    // Declared last, so it goes first: a script call still pending when the
    // page goes is answered while everything its callback writes to is alive.
    const auto page = std::make_unique<SilentPage>(profile_);
    QObject::connect(page.get(), &QWebEnginePage::loadFinished, &loop, [&](bool success) {
        finished = true;
        ok = success;
        loop.quit();
    });
    page->load(address);
    if (!WaitFor(loop, deadline, finished)) {
        result.reason = "浏览器打开网页超时";
        return result;
    }
    if (!ok) {
        result.reason = "浏览器未能打开网页";
        return result;
    }
    QTimer::singleShot(kSettleMs, &loop, [&] {
        settled = true;
        loop.quit();
    });
    WaitFor(loop, deadline, settled);

    page->runJavaScript(u"document.documentElement.outerHTML"_qs, [&](const QVariant& value) {
        html = value.toString();
        read = true;
        loop.quit();
    });
    if (!WaitFor(loop, deadline, read)) {
        result.reason = "浏览器打开网页超时";
        return result;
    }
    result.loaded = true;
    result.finalUrl = page->url().toString().toStdString();
    result.html = html.toStdString();
    return result;
}

}  // namespace tallowin::support
