// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PageRenderer.h"

#include <QEventLoop>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <optional>

#include "support/BrowserProfile.h"
#include "support/SilentPage.h"

namespace tallowin::support {

namespace {

// Time the page's scripts get after the load ends, for text they write late.
constexpr int kSettleMs = 300;

// Measures the DOM in the page as it would serialise, stopping at the limit,
// and serialises only what stays under it: null for a page too large.
constexpr char16_t kReadScript[] = uR"((function (limit) {
  var size = 0;
  var walker = document.createTreeWalker(document, NodeFilter.SHOW_ALL);
  for (var node = walker.nextNode(); node !== null; node = walker.nextNode()) {
    if (node.nodeType === Node.ELEMENT_NODE) {
      size += 2 * node.nodeName.length + 5;
      for (var i = 0; i < node.attributes.length; ++i)
        size += node.attributes[i].name.length + node.attributes[i].value.length + 4;
    } else if (typeof node.length === "number") {
      size += node.length;
    }
    if (size > limit) return null;
  }
  var html = document.documentElement ? document.documentElement.outerHTML : "";
  return html.length > limit ? null : html;
})(%1))";

}  // namespace

// Every request a page makes, its own address included, held to the policy:
// a page may not make the browser reach into the user's network by a link,
// a redirect, a script's fetch, an image, a frame or a socket.
class PageRenderer::Gate final : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT

public:
    Gate(AddressPolicy addresses, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), addresses_(std::move(addresses)) {}

    bool Allows(const QUrl& url) {
        const QString scheme = url.scheme();
        if (scheme == u"data"_qs || scheme == u"blob"_qs || scheme == u"about"_qs) return true;
        const bool secure = scheme == u"https"_qs || scheme == u"wss"_qs;
        if (!secure && scheme != u"http"_qs && scheme != u"ws"_qs) return false;
        const QString host = url.host();
        const int port = url.port(secure ? 443 : 80);
        const QString key = host + u':' + QString::number(port);
        const auto known = decided_.constFind(key);
        if (known != decided_.cend()) return *known;
        const bool allowed = addresses_.AllowsHost(host.toStdString(), port);
        decided_.insert(key, allowed);
        return allowed;
    }
    // How many page loads were refused so far.
    int RefusedPages() const { return refusedPages_; }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (Allows(info.requestUrl())) return;
        info.block(true);
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame) ++refusedPages_;
    }

private:
    AddressPolicy addresses_;
    QHash<QString, bool> decided_;  // "host:port": one name lookup per renderer
    int refusedPages_ = 0;
};

// One page being rendered; ends with one call of `done`.
class PageRenderer::Job final : public QObject {
    Q_OBJECT

public:
    Job(PageRenderer* owner, const QUrl& url, int timeoutMs, std::size_t maxChars, Done done)
        : QObject(owner), gate_(owner->gate_), maxChars_(maxChars), done_(std::move(done)),
          refusedBefore_(gate_->RefusedPages()) {
        page_ = new SilentPage(owner->profile_, this);
        page_->navigationAllowed = [this](const QUrl& target) {
            if (gate_->Allows(target)) return true;
            refused_ = true;
            return false;
        };
        connect(page_, &QWebEnginePage::loadFinished, this, &Job::OnLoaded);
        deadline_.setSingleShot(true);
        connect(&deadline_, &QTimer::timeout, this, [this] { Fail("浏览器打开网页超时"); });
        deadline_.start(timeoutMs);
        if (!gate_->Allows(url)) {
            refused_ = true;
            QTimer::singleShot(0, this, [this] { OnLoaded(false); });
            return;
        }
        page_->load(url);
    }
    ~Job() override {
        if (!ended_) {
            ended_ = true;
            done_({false, {}, {}, "已停止"});
        }
        // A script call still pending is answered while the page goes: it finds the job ended.
        delete page_;
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

private:
    void OnLoaded(bool ok) {
        if (loaded_ || ended_) return;  // later loads of the page's own making
        loaded_ = true;
        if (!ok) {
            RenderedDocument result;
            result.refusedAddress = refused_ || gate_->RefusedPages() != refusedBefore_;
            result.reason = "浏览器未能打开网页";
            End(std::move(result));
            return;
        }
        QTimer::singleShot(kSettleMs, this, &Job::Read);
    }

    void Read() {
        if (ended_) return;
        const QString script = QString::fromUtf16(kReadScript).arg(static_cast<qulonglong>(maxChars_));
        page_->runJavaScript(script, [job = QPointer<Job>(this)](const QVariant& value) {
            if (!job || job->ended_) return;
            RenderedDocument result;
            if (value.isNull() || !value.isValid()) {
                result.tooLarge = true;
                result.reason = "网页过大";
            } else {
                result.loaded = true;
                result.finalUrl = job->page_->url().toString().toStdString();
                result.html = value.toString().toStdString();
            }
            job->End(std::move(result));
        });
    }

    void Fail(const char* reason) { End({false, {}, {}, common::Text(reason)}); }

    void End(RenderedDocument result) {
        if (ended_) return;
        ended_ = true;
        deadline_.stop();
        const Done done = std::move(done_);
        deleteLater();
        done(std::move(result));
    }

    Gate* gate_;
    std::size_t maxChars_;
    Done done_;
    int refusedBefore_;
    SilentPage* page_ = nullptr;
    QTimer deadline_;
    bool refused_ = false;
    bool loaded_ = false;
    bool ended_ = false;
};

PageRenderer::PageRenderer(AddressPolicy addresses, QObject* parent) : QObject(parent) {
    // Off the record; a similar page that turns out to be a download is not saved anywhere.
    profile_ = NewProfile(QString(), QString(), this);
    gate_ = new Gate(std::move(addresses), this);
    profile_->setUrlRequestInterceptor(gate_);
}

PageRenderer::~PageRenderer() {
    // The pages before their profile.
    EndJobs();
}

void PageRenderer::EndJobs() {
    const QObjectList children = this->children();
    for (QObject* child : children) delete qobject_cast<Job*>(child);
}

void PageRenderer::Start(const std::string& url, int timeoutMs, std::size_t maxChars, Done done) {
    const QUrl address(QString::fromStdString(url));
    if (!address.isValid() || (address.scheme() != u"http"_qs && address.scheme() != u"https"_qs)) {
        RenderedDocument result;
        result.reason = "不是网页地址";
        done(std::move(result));
        return;
    }
    new Job(this, address, timeoutMs, maxChars, std::move(done));
}

RenderedDocument PageRenderer::Render(const std::string& url, int timeoutMs, std::size_t maxChars) {
    QEventLoop loop;
    std::optional<RenderedDocument> result;
    Start(url, timeoutMs, maxChars, [&](RenderedDocument rendered) {
        result = std::move(rendered);
        loop.quit();
    });
    if (!result) loop.exec();
    if (!result) EndJobs();
    return std::move(*result);
}

}  // namespace tallowin::support

#include "PageRenderer.moc"
