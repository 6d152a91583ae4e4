// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Captions.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <algorithm>
#include <string>
#include <utility>

#include "check/Engine.h"
#include "platform/QtText.h"

namespace tallowin::app {

namespace {

// The summary labels keep their places, widths and one face; a caption longer
// than its label keeps its figure in view: the note in brackets goes to the
// tooltip (the status strip tells it after a run), then a figure that is no
// number ("无法计算") reads "—", and only then is the end elided.
constexpr char16_t kNoFigure = u'—';

}  // namespace

QFont YaHei(int pixels) {
    QFont font;
    // Where the Windows face is missing, a Chinese face of the desktop stands in.
    font.setFamilies({u"微软雅黑"_qs, u"Microsoft YaHei"_qs, u"WenQuanYi Micro Hei"_qs});
    font.setPixelSize(pixels);
    font.setWeight(QFont::Normal);
    return font;
}

void FitCaption(QLabel* label, const QString& caption, const QFont& font) {
    const int room = label->contentsRect().width();
    const auto fits = [room](const QFont& f, const QString& text) {
        return QFontMetrics(f).horizontalAdvance(text) <= room;
    };
    QString shown = caption;
    const qsizetype note = caption.indexOf(u'（');
    if (!fits(font, shown) && note > 0) shown = caption.left(note);
    const qsizetype head = shown.indexOf(u'：');
    if (!fits(font, shown) && head > 0) shown = shown.left(head + 1) + kNoFigure;
    if (!fits(font, shown)) shown = QFontMetrics(font).elidedText(shown, Qt::ElideRight, room);
    label->setFont(font);
    label->setText(shown);
    label->setToolTip(shown == caption ? QString() : caption);
}

QString RunEndLine(check::CheckRunOutcome outcome,
                   const std::vector<check::SegmentFinding>& findings) {
    return FindingsLine(outcome == check::CheckRunOutcome::Finished ? u"检查完成"_qs : u"检查已停止"_qs, findings);
}

QString FindingsLine(const QString& head, const std::vector<check::SegmentFinding>& findings) {
    const int total = static_cast<int>(findings.size());
    const auto count = [&findings](check::SegmentState state) {
        return static_cast<int>(std::count_if(findings.begin(), findings.end(),
                                              [state](const check::SegmentFinding& f) { return f.state == state; }));
    };
    const int failed = count(check::SegmentState::Failed);
    const int unchecked = count(check::SegmentState::Unchecked);
    const int read = total - failed - unchecked;
    QString line = head;
    if (total == 0) return line + u"：文章里没有可检查的文字"_qs;
    line += u"：共 %1 段"_qs.arg(total);
    // Searched in vain (each row says why) and never searched are told apart.
    if (failed > 0) line += u"，%1 段未能检索（原因见该行的提示）"_qs.arg(failed);
    if (unchecked > 0) line += u"，%1 段未检查"_qs.arg(unchecked);
    if (read == 0) return line + u"，无法计算原创度"_qs;
    if (read < total) line += u"，原创度按其余 %1 段计算"_qs.arg(read);
    // An engine that failed where another read the segment: said, never counted.
    std::vector<std::pair<std::string, int>> missed;
    for (const check::SegmentFinding& f : findings) {
        if (!check::WasRead(f)) continue;
        for (const check::EngineSearch& search : f.searches) {
            if (search.state != check::SegmentState::Failed) continue;
            auto at = std::find_if(missed.begin(), missed.end(), [&](const auto& m) { return m.first == search.engine; });
            if (at == missed.end()) at = missed.insert(missed.end(), {search.engine, 0});
            ++at->second;
        }
    }
    for (const auto& [engine, count] : missed) {
        line += u"，%1 有 %2 段未能检索（已由其他引擎读到）"_qs.arg(EngineName(engine)).arg(count);
    }
    return line;
}

QString EngineName(std::string_view id) {
    const check::Engine* engine = check::FindEngine(id);
    return engine != nullptr ? platform_gui::ToQString(engine->name) : QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size()));
}

QString WaitsText(const std::vector<check::EngineWait>& waits, bool pages) {
    QStringList parts;
    QStringList loading;
    for (const check::EngineWait& wait : waits) {
        const QString name = platform_gui::ToQString(wait.engine->name);
        switch (wait.what) {
            case check::EngineWait::For::Person: parts.append(name + u"等待安全验证…"_qs); break;
            case check::EngineWait::For::Pacer: parts.append(name + u"放慢检索：%1 秒"_qs.arg(wait.secondsLeft)); break;
            case check::EngineWait::For::Page: loading.append(name); break;
        }
    }
    if (pages && !loading.isEmpty()) parts.prepend(loading.join(u'、') + u"检索中"_qs);
    return parts.join(u" · "_qs);
}

QString MinutesSeconds(std::int64_t ms) {
    const std::int64_t seconds = std::max<std::int64_t>(0, ms) / 1000;
    return QString::number(seconds / 60) + u':' +
           QString::number(seconds % 60).rightJustified(2, u'0');
}

QString SearchedWhen(std::int64_t searchedAt, const QDateTime& now) {
    const qint64 days = QDateTime::fromMSecsSinceEpoch(searchedAt).date().daysTo(now.date());
    return days <= 0 ? u"今天检索"_qs : u"%1天前检索"_qs.arg(days);
}

}  // namespace tallowin::app
