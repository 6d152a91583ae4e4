// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command-line tools speak the writer's language: Chinese under a zh_*
// locale, English otherwise. Messages are written in English in the code,
//
//     std::cerr << Tr("tallowin-check", "cannot read %1: %2").arg(path, why) << "\n";
//
// and translated with Qt's tools: lupdate finds them (the build's target
// update-translations), lrelease builds tools/<tool>/<tool>_zh_CN.ts into the
// program. Once a QCoreApplication exists,
// QCoreApplication::translate("tallowin-check", "...") gives the same text;
// before, only Tr does. Keys of the JSON reports stay English.

#include <QString>
#include <concepts>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace tallowin::cli {

// Whether the reader reads Chinese: the first of LC_ALL, LC_MESSAGES and LANG
// that is set and not empty names a zh locale ("zh_CN.UTF-8", "zh_TW", "zh").
// Null stands for a variable that is not set.
bool ReadsChinese(const char* lcAll, const char* lcMessages, const char* lang);
// The same, from the environment.
bool ReadsChinese();

// Loads the translation of `tool` (built into the program) when the reader
// reads Chinese. First thing in main: messages before it are English.
void SpeakWritersLanguage(std::string_view tool);

// Gives the application object the translation (done as each is made).
void InstallOnApplication();

// `text` of `context` in the reader's language: the text itself in English,
// or where no translation has it.
QString Translate(const char* context, const char* text);

// What stands for %1, %2, ... of a message.
inline QString Argument(const QString& s) { return s; }
inline QString Argument(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline QString Argument(const char* s) { return QString::fromUtf8(s); }
inline QString Argument(std::integral auto n) { return QString::number(n); }

// A message in the reader's language, as UTF-8 wherever a std::string is taken.
class Message {
public:
    explicit Message(QString text) : text_(std::move(text)) {}
    // With its %1, %2, ... replaced by `args` at once (an argument's own "%1" stays).
    template <typename... Args>
    std::string arg(const Args&... args) const {
        return text_.arg(Argument(args)...).toStdString();
    }
    // Taken wherever a text is.
    operator std::string() const { return text_.toStdString(); }
    friend std::ostream& operator<<(std::ostream& out, const Message& m) {
        return out << m.text_.toStdString();
    }

private:
    QString text_;
};

// `text` of `context` for the terminal: Tr("tallowin-check", "cannot read %1: %2").arg(path, why).
// lupdate finds it as it finds QCoreApplication::translate.
inline Message Tr(const char* context, const char* text) {
    return Message(Translate(context, text));
}

}  // namespace tallowin::cli
