// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/Fetch.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <memory>

#include "sources/Normalise.h"
#include "common/U8.h"
#include "sources/PageText.h"

namespace tallowin::sources {

using common::U8;

namespace {

using Clock = std::chrono::steady_clock;

// Upper bound of each poll wait in Run, so `keepGoing` is asked again at least this often even
// while every connection is idle.
constexpr int kPollMs = 100;
// A forwarding page is short; a longer one is a page of its own.
constexpr std::size_t kForwardPageBytes = 8192;
// Fewer normalised characters than this, with a script on the page: the
// text is written by script.
constexpr int kNearEmptyChars = 20;

// Byte-wise ASCII lowering that keeps the length, so positions found in the lowered copy index the
// original string too. The cast to unsigned char keeps bytes above 127 from reaching tolower as
// negative values.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string SchemeOf(const std::string& url) {
    const std::size_t colon = url.find(':');
    return colon == std::string::npos ? std::string() : Lower(url.substr(0, colon));
}

// A missing type counts as text. Prefix matching lets "text/html; charset=utf-8" through.
bool IsTextType(const std::string& type) {
    return type.empty() || type.starts_with("text/html") || type.starts_with("text/plain") ||
           type.starts_with("application/xhtml") || type.starts_with("text/xml");
}

// A PDF is told by its type or by its first bytes, so a PDF sent as octet-stream is still named as
// one. Any other type is quoted in the reason.
std::string NonTextReason(const std::string& type, std::string_view body) {
    if (type.starts_with("application/pdf") || body.starts_with("%PDF-")) return U8(u8"PDF 文件，无法核对");
    if (type.starts_with("image/")) return U8(u8"图片，无法核对");
    return U8(u8"非网页内容（") + type + U8(u8"），无法核对");
}

// One address on its way through its redirects.
struct Transfer {
    // Position in the caller's request list, handed back to `onPage`.
    std::size_t index = 0;
    std::string url;
    bool engineLink = false;
    // Redirects followed so far, checked against `maxRedirects` in Follow.
    int hops = 0;
    // Set once in Fill and never reset on a hop, so the time limit covers the whole redirect
    // chain.
    Clock::time_point started;
    // Per-hop state, cleared by Start before each request; OnBody fills the body and the two flags
    // below.
    std::string body;
    std::string contentType;
    bool tooLarge = false;
    bool notText = false;
    // Copied in so the free function OnBody can choose its size limit.
    bool resolveOnly = false;
    std::size_t maxBytes = 0;
    // Points into the Fetcher's `limits_`, which must outlive every transfer.
    const support::AddressPolicy* addresses = nullptr;
    bool refusedAddress = false;  // an address of this hop was not connected to
    // Null when no handle is open; Remove relies on this to free a handle only once.
    CURL* easy = nullptr;
    FetchedPage page;
};

// Every connection a transfer makes, with its address resolved: one the policy
// refuses is never opened, whatever a name resolved to before or after.
curl_socket_t OpenSocket(void* user, curlsocktype /*purpose*/, curl_sockaddr* address) {
    // Refusing here makes curl report a failed connect. The flag lets Finished name the private
    // address instead of a network error. SOCK_CLOEXEC keeps the socket out of any child process.
    auto* t = static_cast<Transfer*>(user);
    if (!t->addresses->Allows(&address->addr)) {
        t->refusedAddress = true;
        return CURL_SOCKET_BAD;
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // The status is read on each chunk. A 3xx aborts on its first chunk with a write error, which
    // Finished ignores because it reads the status and Location first.
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    // A redirect's own body is never wanted.
    if (status >= 300 && status < 400) return 0;
    // The type is judged on the first chunk of each hop. For a non-error non-text answer, only 8
    // bytes are kept, enough for NonTextReason to see "%PDF-", and the transfer stops. Error
    // answers are read on whatever their type, so Page can report their status.
    if (t->body.empty()) {
        const char* type = nullptr;
        curl_easy_getinfo(t->easy, CURLINFO_CONTENT_TYPE, &type);
        t->contentType = type != nullptr ? Lower(type) : std::string();
        if (status < 400 && !IsTextType(t->contentType)) {
            t->notText = true;
            t->body.assign(data, std::min<size_t>(bytes, 8));
            return 0;
        }
    }
    // With maxBytes 5 MiB, the chunk that would pass 5 MiB sets `tooLarge` and aborts. When
    // resolving, the limit is 8192. What was appended before that chunk stays and is still
    // searched for a forward target.
    const std::size_t limit = t->resolveOnly ? kForwardPageBytes : t->maxBytes;
    if (t->body.size() + bytes > limit) {
        t->tooLarge = true;
        return 0;
    }
    t->body.append(data, bytes);
    return bytes;
}

// Runs every transfer on one curl multi handle. Transfers wait in `waiting_`, up to `parallel` run
// in `active_`, and each leaves through End exactly once, passing through Start, Finished, Follow
// and Page on the way. Not copyable because curl holds raw pointers to its transfers.
class Fetcher {
public:
    Fetcher(const FetchLimits& limits, bool resolveOnly) : limits_(limits), resolveOnly_(resolveOnly) {
        multi_ = curl_multi_init();  // null: every page fails, none is left hanging
    }
    ~Fetcher() {
        // Frees any handles still open before the multi handle itself.
        for (auto& t : active_) Remove(*t);
        curl_multi_cleanup(multi_);
    }
    Fetcher(const Fetcher&) = delete;
    Fetcher& operator=(const Fetcher&) = delete;

    // Fill keeps `active_` non-empty while pages are waiting, so the loop ends only when every
    // page has ended. Finished may start a new hop, which Fill and the next perform pick up.
    void Run(const std::vector<PageRequest>& pages,
             const std::function<void(std::size_t, FetchedPage)>& onPage,
             const std::function<bool()>& keepGoing) {
        for (std::size_t i = 0; i < pages.size(); ++i) {
            auto t = std::make_unique<Transfer>();
            t->index = i;
            t->url = pages[i].url;
            t->engineLink = pages[i].engineLink;
            t->page.requestedUrl = pages[i].url;
            waiting_.push_back(std::move(t));
        }
        // Valid only for the duration of Run; End calls through it.
        onPage_ = &onPage;
        Fill();
        while (!active_.empty()) {
            if (keepGoing && !keepGoing()) {
                StopAll();
                return;
            }
            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            // Drains every finished handle before refilling, so the slots they free are reused in
            // the same turn.
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                Finished(msg->easy_handle, msg->data.result);
            }
            Fill();
            // Returns early on socket activity, otherwise after at most kPollMs.
            if (!active_.empty()) curl_multi_poll(multi_, nullptr, 0, kPollMs, nullptr);
        }
    }

private:
    void Fill() {
        // A `parallel` of zero or less still runs one at a time. Start may end a page at once
        // without adding it, so the loop goes on to the next.
        while (static_cast<int>(active_.size()) < std::max(1, limits_.parallel) && !waiting_.empty()) {
            std::unique_ptr<Transfer> t = std::move(waiting_.front());
            waiting_.pop_front();
            // A page's time runs from its first request, not while it waits its turn.
            t->started = Clock::now();
            Start(std::move(t));
        }
    }

    // Used for a page's first request and for every redirect hop, each with a fresh easy handle.
    void Start(std::unique_ptr<Transfer> t) {
        const std::string scheme = SchemeOf(t->url);
        if (scheme != "http" && scheme != "https") {
            End(std::move(t), FetchState::Unverifiable, U8(u8"不是网页地址（只核对 http 和 https）"));
            return;
        }
        // Example: with a 15000 ms limit and 9000 ms spent on earlier hops, this hop gets 6000 ms.
        // With nothing left, the page fails before connecting.
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
            limits_.timeout - (Clock::now() - t->started));
        if (remaining.count() <= 0) {
            End(std::move(t), FetchState::Failed, TimeoutReason());
            return;
        }
        t->body.clear();
        t->contentType.clear();
        t->tooLarge = t->notText = t->refusedAddress = false;
        t->resolveOnly = resolveOnly_;
        t->maxBytes = limits_.maxBytes;
        t->addresses = &limits_.addresses;
        // With no multi handle every page fails here rather than hanging.
        CURL* e = multi_ != nullptr ? curl_easy_init() : nullptr;
        if (e == nullptr) {
            End(std::move(t), FetchState::Failed, CurlReason(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
            return;
        }
        t->easy = e;
        curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
        // Straight to the address the policy saw: a proxy of the environment
        // would be the only address it saw.
        curl_easy_setopt(e, CURLOPT_PROXY, "");
        curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
        // The heap Transfer keeps its address while its unique_ptr moves between queues, so this
        // pointer stays valid.
        curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, t.get());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects come back as 3xx answers, so each hop passes RedirectAllowed and the hop count
        // in Follow.
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
        curl_easy_setopt(e, CURLOPT_USERAGENT, limits_.userAgent.c_str());
        // An empty list offers every encoding curl supports. OnBody sees decoded bytes, so the
        // size limit applies to the decoded body.
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!limits_.caPem.empty()) {
            // CURL_BLOB_COPY makes curl keep its own copy, so this stack struct may go out of
            // scope.
            curl_blob blob{const_cast<char*>(limits_.caPem.data()), limits_.caPem.size(),
                           CURL_BLOB_COPY};
            curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
        }
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
        if (const CURLMcode added = curl_multi_add_handle(multi_, e); added != CURLM_OK) {
            // Freed here and nulled before End, since the handle never joined the multi handle.
            curl_easy_cleanup(e);
            t->easy = nullptr;
            End(std::move(t), FetchState::Failed, CurlReason(curl_multi_strerror(added)));
            return;
        }
        active_.push_back(std::move(t));
    }

    static std::string CurlReason(const char* error) { return U8(u8"无法取回：") + error; }

    std::string TimeoutReason() const {
        // Whole seconds, rounded down: 15000 ms reads "15".
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limits_.timeout).count();
        return U8(u8"超过") + std::to_string(seconds) + U8(u8"秒未取回");
    }

    void Remove(Transfer& t) {
        if (t.easy == nullptr) return;
        if (multi_ != nullptr) curl_multi_remove_handle(multi_, t.easy);
        curl_easy_cleanup(t.easy);
        t.easy = nullptr;
    }

    // Expects the handle to belong to an active transfer.
    std::unique_ptr<Transfer> Take(CURL* easy) {
        auto it = std::find_if(active_.begin(), active_.end(),
                               [easy](const auto& t) { return t->easy == easy; });
        std::unique_ptr<Transfer> t = std::move(*it);
        active_.erase(it);
        return t;
    }

    // The single exit of every transfer. It frees the handle and reports the page. Without an
    // earlier final address, the last hop's address is used.
    void End(std::unique_ptr<Transfer> t, FetchState state, const std::string& reason) {
        Remove(*t);
        t->page.state = state;
        t->page.reason = reason;
        if (t->page.finalUrl.empty()) t->page.finalUrl = t->url;
        (*onPage_)(t->index, std::move(t->page));
    }

    // Follows `target`, or ends the page when the rule forbids it.
    void Follow(std::unique_ptr<Transfer> t, const std::string& target) {
        // A redirect link only names the page, of whatever scheme; the
        // downgrade rule is for the page's own hops.
        const bool linkHop = resolveOnly_ || (t->engineLink && t->hops == 0);
        const bool allowed = linkHop ? RedirectAllowed("http:", target) : RedirectAllowed(t->url, target);
        if (!allowed) {
            t->page.finalUrl = target;
            End(std::move(t), FetchState::Unverifiable,
                SchemeOf(target) == "http" ? U8(u8"由 https 转向不安全的 http 地址，未跟随")
                                           : U8(u8"转向了非网页地址，未跟随"));
            return;
        }
        // Counted before the check: with maxRedirects 8, the ninth redirect fails.
        if (++t->hops > limits_.maxRedirects) {
            End(std::move(t), FetchState::Failed, U8(u8"转向次数过多"));
            return;
        }
        Remove(*t);
        t->url = target;
        // Only the first allowed hop is taken; `hops` never passes 1 here.
        if (resolveOnly_) {
            // The first hop is the answer: the page itself is never loaded.
            t->page.finalUrl = target;
            End(std::move(t), FetchState::Fetched, "");
            return;
        }
        Start(std::move(t));
    }

    void Finished(CURL* easy, CURLcode code) {
        // The easy handle stays live until End, so its status can still be read.
        std::unique_ptr<Transfer> t = Take(easy);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        t->page.status = status;
        t->page.contentType = t->contentType;
        // Order matters. The 3xx check comes first because its body write was aborted. Size and
        // type come next, so a 6 MiB page reads as too large, not as a write error.
        if (status >= 300 && status < 400) {
            const char* location = nullptr;
            curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
            if (location != nullptr && *location != '\0') {
                Follow(std::move(t), location);
                return;
            }
        }
        if (t->tooLarge && !resolveOnly_) {
            End(std::move(t), FetchState::Unverifiable, TooLargeReason(limits_.maxBytes));
            return;
        }
        if (t->notText) {
            const std::string reason = NonTextReason(t->contentType, t->body);
            End(std::move(t), FetchState::Unverifiable, reason);
            return;
        }
        if (code == CURLE_OPERATION_TIMEDOUT) {
            End(std::move(t), FetchState::Failed, TimeoutReason());
            return;
        }
        // Only a failed connect counts. If another address of the same name is allowed and
        // connects, the page is read normally.
        if (code == CURLE_COULDNT_CONNECT && t->refusedAddress) {
            End(std::move(t), FetchState::Unverifiable, PrivateAddressReason());
            return;
        }
        // When resolving, stopping at 8192 bytes is expected, and what was read is still searched.
        if (code != CURLE_OK && !(resolveOnly_ && t->tooLarge)) {
            End(std::move(t), FetchState::Failed, CurlReason(curl_easy_strerror(code)));
            return;
        }
        if (resolveOnly_) {
            const std::string target = ForwardTarget(t->body, t->url);
            if (!target.empty()) {
                Follow(std::move(t), target);
            } else {
                // Cleared so End does not fill in the link itself as a final address.
                t->page.finalUrl.clear();
                End(std::move(t), FetchState::Failed, U8(u8"没有转向"));
            }
            return;
        }
        Page(std::move(t));
    }

    // A whole answer: its text, or why there is none.
    void Page(std::unique_ptr<Transfer> t) {
        const long status = t->page.status;
        // 401 and 403 often come from refusing clients without a browser's script or cookies, so a
        // browser may still get the page.
        if (status == 401 || status == 403) {
            End(std::move(t), FetchState::NeedsBrowser,
                U8(u8"拒绝普通客户端（HTTP ") + std::to_string(status) + U8(u8"）"));
            return;
        }
        if (status >= 400 || status < 200) {
            End(std::move(t), FetchState::Failed, "HTTP " + std::to_string(status));
            return;
        }
        // Checked again because OnBody judges only the first chunk, never runs on an empty body,
        // and lets error answers through.
        if ((!t->contentType.empty() && !IsTextType(t->contentType)) || t->body.starts_with("%PDF-")) {
            const std::string reason = NonTextReason(t->contentType, t->body);
            End(std::move(t), FetchState::Unverifiable, reason);
            return;
        }
        FetchedPage& page = t->page;
        page.charset = DetectCharset(t->body, t->contentType, &page.charsetSource);
        const std::string utf8 = DecodeToUtf8(t->body, page.charset);
        if (t->contentType.starts_with("text/plain")) {
            page.text = utf8;
        } else {
            VisibleText visible = ExtractVisibleText(utf8);
            // A short page with next to no text that forwards elsewhere is a redirect.
            if (t->body.size() <= kForwardPageBytes && !HasAtLeastChars(visible.text, kNearEmptyChars)) {
                const std::string target = ForwardTarget(utf8, t->url);
                if (!target.empty()) {
                    Follow(std::move(t), target);
                    return;
                }
            }
            page.title = std::move(visible.title);
            page.text = std::move(visible.text);
            const std::string verdict = BrowserVerdict(page, visible.hasScript, t->body.empty());
            if (!verdict.empty()) {
                End(std::move(t), FetchState::NeedsBrowser, verdict);
                return;
            }
        }
        End(std::move(t), FetchState::Fetched, "");
    }

    // The tests run in order: empty body, then a verification title, then a script with under 20
    // characters of text.
    static std::string BrowserVerdict(const FetchedPage& page, bool hasScript, bool empty) {
        if (empty) return U8(u8"网页为空，需要浏览器打开");
        if (IsVerificationPage(page.title)) return U8(u8"验证页面，需要浏览器打开");
        if (hasScript && !HasAtLeastChars(page.text, kNearEmptyChars))
            return U8(u8"正文由脚本生成，需要浏览器打开");
        return {};
    }

    void StopAll() {
        // Each unfinished page still gets its callback, running pages first, then waiting ones in
        // queue order.
        while (!active_.empty()) {
            std::unique_ptr<Transfer> t = std::move(active_.back());
            active_.pop_back();
            End(std::move(t), FetchState::Failed, U8(u8"已停止"));
        }
        while (!waiting_.empty()) {
            std::unique_ptr<Transfer> t = std::move(waiting_.front());
            waiting_.pop_front();
            End(std::move(t), FetchState::Failed, U8(u8"已停止"));
        }
    }

    // Held by reference; the caller's limits must outlive the Fetcher.
    const FetchLimits& limits_;
    bool resolveOnly_;
    CURLM* multi_ = nullptr;
    std::deque<std::unique_ptr<Transfer>> waiting_;
    std::vector<std::unique_ptr<Transfer>> active_;
    const std::function<void(std::size_t, FetchedPage)>* onPage_ = nullptr;
};

// Strips quotes and spaces from both ends: " '/next' " gives "/next".
std::string Unquote(std::string s) {
    while (!s.empty() && (s.front() == '\'' || s.front() == '"' || s.front() == ' ')) s.erase(0, 1);
    while (!s.empty() && (s.back() == '\'' || s.back() == '"' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

std::string PrivateAddressReason() { return U8(u8"内网地址，未核对"); }

std::string TooLargeReason(std::size_t maxBytes) {
    // Whole MiB, rounded down: 5 MiB reads "5", 1.5 MiB reads "1", under 1 MiB reads "0".
    const std::size_t mib = maxBytes / (std::size_t{1024} * 1024);
    return U8(u8"网页超过") + std::to_string(mib) + U8(u8" MB，无法核对");
}

const char* FetchStateName(FetchState state) {
    switch (state) {
        case FetchState::Fetched: return "fetched";
        case FetchState::NeedsBrowser: return "needs-browser";
        case FetchState::Unverifiable: return "unverifiable";
        // Failed, like any value outside the enum, falls through to "failed".
        case FetchState::Failed: break;
    }
    return "failed";
}

bool IsVerificationPage(std::string_view title) {
    // Lowering touches only ASCII, so the Chinese marks still match as written. Any mark found
    // anywhere in the title counts.
    const std::string lower = Lower(std::string(title));
    for (const char8_t* mark : {u8"安全验证", u8"人机验证", u8"验证码", u8"just a moment", u8"captcha", u8"attention required"}) {
        if (lower.find(U8(mark)) != std::string::npos) return true;
    }
    return false;
}

namespace {

std::vector<PageRequest> Requests(const std::vector<std::string>& urls) {
    std::vector<PageRequest> pages;
    pages.reserve(urls.size());
    // Plain addresses are never engine links, so they get the strict downgrade rule.
    for (const std::string& url : urls) pages.push_back({url});
    return pages;
}

}  // namespace

void FetchPages(const std::vector<PageRequest>& pages, const FetchLimits& limits,
                const std::function<void(std::size_t, FetchedPage)>& onPage,
                const std::function<bool()>& keepGoing) {
    // The Fetcher lives only for this call, and `onPage` runs on the calling thread inside Run.
    Fetcher fetcher(limits, false);
    fetcher.Run(pages, onPage, keepGoing);
}

void FetchPages(const std::vector<std::string>& urls, const FetchLimits& limits,
                const std::function<void(std::size_t, FetchedPage)>& onPage,
                const std::function<bool()>& keepGoing) {
    FetchPages(Requests(urls), limits, onPage, keepGoing);
}

std::vector<std::string> ResolveRedirects(const std::vector<std::string>& urls,
                                          const FetchLimits& limits,
                                          const std::function<bool()>& keepGoing) {
    // Pages that fail or do not redirect leave their entry as "".
    std::vector<std::string> targets(urls.size());
    Fetcher fetcher(limits, true);
    fetcher.Run(
        Requests(urls),
        [&targets](std::size_t i, const FetchedPage& page) {
            // When resolving, a page ends Fetched only through Follow, so `finalUrl` is the
            // redirect target.
            if (page.state == FetchState::Fetched) targets[i] = page.finalUrl;
        },
        keepGoing);
    return targets;
}

// Example: https to http is false, http to https is true, and https to ftp or to a relative or
// empty address is false.
bool RedirectAllowed(const std::string& from, const std::string& to) {
    const std::string target = SchemeOf(to);
    if (target != "http" && target != "https") return false;
    return !(SchemeOf(from) == "https" && target == "http");
}

std::string ResolveReference(const std::string& base, const std::string& reference) {
    CURLU* u = curl_url();
    std::string result;
    if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, reference.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* out = nullptr;
        if (curl_url_get(u, CURLUPART_URL, &out, 0) == CURLUE_OK) result = out;
        curl_free(out);
    }
    curl_url_cleanup(u);
    return result;
}

std::string ForwardTarget(const std::string& html, const std::string& base) {
    // Positions are searched in the lowered copy and the value is cut from the original, keeping
    // the address's own case.
    const std::string lower = Lower(html);
    std::string target;
    // <meta http-equiv="refresh" content="0;URL='...'">
    std::size_t refresh = lower.find("http-equiv=\"refresh\"");
    if (refresh == std::string::npos) refresh = lower.find("http-equiv=refresh");
    if (refresh != std::string::npos) {
        const std::size_t tagStart = lower.rfind('<', refresh);
        const std::size_t tagEnd = lower.find('>', refresh);
        // "url=" is looked for from the tag's start and taken only before its end, so the content
        // attribute may stand before or after http-equiv.
        const std::size_t url = lower.find("url=", tagStart == std::string::npos ? 0 : tagStart);
        if (url != std::string::npos && url < tagEnd) {
            // Example: for content="0;URL='/next'" the value starts with a single quote, so it
            // ends at the matching quote and Unquote leaves "/next".
            std::size_t end = html.find_first_of("\">", url + 4);
            if (end != std::string::npos && html[end] == '"' && html[url + 4] == '\'')
                end = html.find('\'', url + 5) + 1;
            target = Unquote(html.substr(url + 4, end - (url + 4)));
        }
    }
    // The script forms are tried only when no meta refresh gave an address. Each takes the first
    // quoted string after the call: location.replace("/b") gives "/b".
    for (const char* call : {"location.replace(", "location.href=", "location.href = "}) {
        if (!target.empty()) break;
        const std::size_t at = lower.find(call);
        if (at == std::string::npos) continue;
        const std::size_t open = html.find_first_of("\"'", at);
        if (open == std::string::npos) continue;
        const std::size_t close = html.find(html[open], open + 1);
        if (close == std::string::npos) continue;
        target = html.substr(open + 1, close - open - 1);
    }
    if (target.empty()) return {};
    // An address that cannot be resolved gives "".
    return ResolveReference(base, target);
}

}  // namespace tallowin::sources
