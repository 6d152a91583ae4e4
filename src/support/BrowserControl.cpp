// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/BrowserControl.h"

#include <QAuthenticator>
#include <QTimer>
#include <QUrl>
#include <QWebEngineCertificateError>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWidget>
#include <functional>
#include <utility>

#include "platform/QtText.h"
#include "platform/Windows.h"
#include "support/BrowserProfile.h"
#include "support/SilentPage.h"

namespace tallowin::support {

namespace gui = platform_gui;

namespace {

// The page's document as the rendering window hands it out: the DOM as it
// was serialised when the page completed.
class HtmlElement : public platform::Dispatch {
public:
    // Answers only outerHTML asked with no arguments; the string is shared with its document
    // rather than copied per element.
    explicit HtmlElement(std::shared_ptr<const std::u16string> outerHtml)
        : outerHtml_(std::move(outerHtml)) {}

    std::optional<platform::Variant> GetProperty(std::string_view name,
                                                 std::span<const platform::Variant> args) override {
        if (!args.empty()) return std::nullopt;
        if (name == "outerHTML") return platform::Variant(*outerHtml_);
        return std::nullopt;
    }

private:
    std::shared_ptr<const std::u16string> outerHtml_;
};

class HtmlDocument : public platform::Dispatch {
public:
    // Without a serialisation the document has no root element.
    explicit HtmlDocument(std::optional<std::u16string> outerHtml) {
        if (outerHtml) outerHtml_ = std::make_shared<const std::u16string>(std::move(*outerHtml));
    }

    std::optional<platform::Variant> GetProperty(std::string_view name,
                                                 std::span<const platform::Variant> args) override {
        if (!args.empty()) return std::nullopt;
        if (name == "documentElement") {
            // An empty variant stands for a page whose script gave no string, such as one without
            // a root element.
            if (!outerHtml_) return platform::Variant();
            return platform::Variant(
                platform::AutomationObject(std::make_shared<HtmlElement>(outerHtml_)));
        }
        return std::nullopt;
    }

private:
    std::shared_ptr<const std::u16string> outerHtml_;
};

const char* const kLoadingStatus = "正在打开网页 ";
const char* const kDoneStatus = "完成";

// Addresses the engine would silently drop, leaving the ready state waiting forever.
bool CanNavigate(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"javascript") return false;
    if ((scheme == u"http" || scheme == u"https") && url.host().isEmpty()) return false;
    return true;
}

}  // namespace

BrowserControl::BrowserControl(QWidget* parent, const common::Text& initialAddress,
                               const QString& profileFolder)
    : QObject(parent) {
    // Without a folder, off the record: no cookie, cache or history outlives the control.
    profile_ = NewProfile(profileFolder, QStringLiteral("tallowin-"), this);
    // The engine's session cookies are what its robot check remembers.
    if (!profileFolder.isEmpty())
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);

    page_ = new SilentPage(profile_, this);
    page_->onTypedNavigation = [this] { OnTypedNavigation(); };
    page_->setZoomFactor(1.0);
    connect(page_, &QWebEnginePage::loadingChanged, this, &BrowserControl::OnLoadingChanged);
    connect(page_, &QWebEnginePage::linkHovered, this, &BrowserControl::OnLinkHovered);
    // Certificate errors are rejected, permissions denied and full screen refused, so no page can
    // prompt the user or bypass these checks.
    connect(page_, &QWebEnginePage::certificateError, this,
            [](QWebEngineCertificateError error) { error.rejectCertificate(); });
    // An authenticator left untouched cancels the request.
    connect(page_, &QWebEnginePage::authenticationRequired, this,
            [](const QUrl&, QAuthenticator*) {});
    connect(page_, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl&, QAuthenticator*, const QString&) {});
    connect(page_, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                page_->setFeaturePermission(origin, feature,
                                            QWebEnginePage::PermissionDeniedByUser);
            });
    connect(page_, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    // Only a load still waiting is ended as failed; a completed one keeps its document.
    connect(page_, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus, int) {
                // No document will come from a dead renderer; do not leave the page waiting.
                if (phase_ == Phase::Loading || phase_ == Phase::Finishing) {
                    Complete(load_, false, std::nullopt);
                }
            });

    // The view is parented to `parent`, not to this object, so the destructor deletes it
    // explicitly.
    view_ = new QWebEngineView(parent);
    view_->setPage(page_);

    RegisterWindows();
    Navigate(initialAddress);
}

BrowserControl::~BrowserControl() {
    // Deleting the page answers its pending script calls at once; nothing of
    // this half-destroyed control may run from there.
    alive_.reset();
    page_->onTypedNavigation = nullptr;
    page_->disconnect(this);
    gui::DestroyWindow(window_);
    document_.Release();
    // The page must go before its profile, and the view must not outlive its page.
    delete view_.data();
    delete page_;
    delete profile_;
}

// Three nested windows; the innermost answers the registered message with document_ only once the
// load is Complete and a document exists, and leaves every other message to default handling.
void BrowserControl::RegisterWindows() {
    window_ = gui::CreateWindow("Shell Embedding", 0, {}, this);
    viewWindow_ = gui::CreateWindow("Shell DocObject View", window_);
    const std::uint32_t getObject = gui::RegisterWindowMessage("WM_HTML_GETOBJECT");
    serverWindow_ = gui::CreateWindow(
        "Internet Explorer_Server", viewWindow_,
        [this, getObject](std::uint32_t message, std::uintptr_t,
                          std::intptr_t) -> std::optional<std::intptr_t> {
            if (message != getObject || phase_ != Phase::Complete || document_.IsEmpty()) {
                return std::nullopt;
            }
            return gui::ResultFromObject(gui::kIidHtmlDocument, document_);
        });
}

QWidget* BrowserControl::Widget() const { return view_.data(); }

QString BrowserControl::Title() const { return page_->title(); }

void BrowserControl::SetAddress(const common::Text& url) { Navigate(url); }

// An empty address loads about:blank; bumping load_ makes any completion still on its way from an
// earlier load be ignored by Complete.
void BrowserControl::Navigate(const common::Text& address) {
    const QUrl url = address.IsEmpty() ? QUrl(QStringLiteral("about:blank"))
                                       : QUrl::fromUserInput(gui::ToQString(address));
    ++load_;
    phase_ = Phase::Awaiting;
    succeeded_ = false;
    document_.Release();
    requested_ = url;
    loadStatus_ = common::Text(kLoadingStatus) + address + "...";
    if (hovered_.IsEmpty()) SetStatus(loadStatus_);

    if (!CanNavigate(url)) {
        // Nothing will load; end as a failed navigation once the caller is back in the loop.
        wasLoading_ = false;
        // Deferred by a zero timer so completion comes after the caller returns to the event loop;
        // the captured load lets a later navigation supersede it.
        QTimer::singleShot(0, this, [this, load = load_] { Complete(load, false, std::nullopt); });
        return;
    }
    // Whether a load was under way is taken before loading, so an Awaiting phase can accept that
    // same load's end when its URL matches.
    wasLoading_ = page_->isLoading();
    page_->load(url);
}

void BrowserControl::OnTypedNavigation() {
    // A typed navigation means the next finish belongs to this request even if no start was seen.
    if (phase_ == Phase::Awaiting) phase_ = Phase::Requested;
}

void BrowserControl::OnLoadingChanged(const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        // A start after finishing is the page moving on by itself, counted as a new load with its
        // own number.
        if (phase_ == Phase::Finishing || phase_ == Phase::Complete) {
            // The page moved on by itself (a script, a refresh): a new load of this control.
            ++load_;
            succeeded_ = false;
            document_.Release();
            loadStatus_ = common::Text(kLoadingStatus) +
                          gui::FromQString(info.url().toString(QUrl::FullyEncoded)) + "...";
            if (hovered_.IsEmpty()) SetStatus(loadStatus_);
        }
        // Any start, whatever the phase before, moves to Loading so its end is accepted.
        phase_ = Phase::Loading;
        return;
    }

    switch (phase_) {
        case Phase::Awaiting:
            // The engine reports one load from start to end however often the
            // address changes meanwhile: a load under way when the address was
            // set ends with the new page. Any other end is the page before's.
            if (!wasLoading_ || info.url().adjusted(QUrl::StripTrailingSlash) !=
                                    requested_.adjusted(QUrl::StripTrailingSlash)) {
                return;
            }
            break;
        case Phase::Requested:
        case Phase::Loading:
            break;
        case Phase::Finishing:
        case Phase::Complete:
            return;
    }
    phase_ = Phase::Finishing;

    // An HTTP status of 400 or more fails the load even though a page was shown.
    const bool httpError = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain &&
                           info.errorCode() >= 400;
    const bool succeeded = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus &&
                           !info.isErrorPage() && !httpError;
    // The load number is captured so a result arriving after a newer load began is dropped by
    // Complete.
    const std::uint64_t load = load_;
    page_->runJavaScript(
        QStringLiteral("document.documentElement ? document.documentElement.outerHTML : null"),
        QWebEngineScript::ApplicationWorld,
        [this, alive = std::weak_ptr<const bool>(alive_), load, succeeded](const QVariant& result) {
            if (alive.expired()) return;
            std::optional<std::u16string> html;
            // Anything but a string, including the script's null for a missing root, leaves the
            // document without a root element.
            if (result.typeId() == QMetaType::QString) {
                const QString text = result.toString();
                html = std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                                      static_cast<std::size_t>(text.size()));
            }
            Complete(load, succeeded, std::move(html));
        });
}

void BrowserControl::Complete(std::uint64_t load, bool succeeded,
                              std::optional<std::u16string> outerHtml) {
    // Stale loads and a second completion of the same load, such as a renderer dying after the
    // script answered, change nothing.
    if (load != load_ || phase_ == Phase::Complete) return;
    phase_ = Phase::Complete;
    document_ = platform::AutomationObject(std::make_shared<HtmlDocument>(std::move(outerHtml)));
    succeeded_ = succeeded;
    loadStatus_ = kDoneStatus;
    if (hovered_.IsEmpty()) SetStatus(loadStatus_);
}

void BrowserControl::OnLinkHovered(const QString& url) {
    hovered_ = gui::FromQString(url);
    // A hovered link overrides the load status; an empty link restores it.
    SetStatus(hovered_.IsEmpty() ? loadStatus_ : hovered_);
}

void BrowserControl::SetStatus(const common::Text& text) {
    // The signal is emitted only when the text actually changes.
    if (text == status_) return;
    status_ = text;
    emit StatusTextChanged();
}

bool BrowserControl::IsComplete() const { return phase_ == Phase::Complete; }

// succeeded_ counts only for a completed load; while loading this is false.
bool BrowserControl::LastLoadSucceeded() const { return phase_ == Phase::Complete && succeeded_; }

common::Text BrowserControl::CurrentAddress() const {
    return gui::FromQString(page_->url().toString(QUrl::FullyEncoded));
}

common::Text BrowserControl::StatusText() const { return status_; }

std::uint32_t BrowserControl::WindowHandle() const { return window_; }

void BrowserControl::MoveAndSize(int left, int top, int width, int height) {
    if (view_) view_->setGeometry(left, top, width, height);
}

}  // namespace tallowin::support
