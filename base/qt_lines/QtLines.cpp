#include "qt_lines/QtLines.h"

#include <atomic>

namespace logline {
namespace {

// Set once before the handler is installed, read by the handler on any
// thread.
std::atomic<LineFile*> g_file{nullptr};
std::atomic<int> g_stream{0};
std::atomic<const QtLineForm*> g_form{nullptr};

int LevelIndex(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return 0;
    case QtInfoMsg:
        return 1;
    case QtWarningMsg:
        return 2;
    case QtCriticalMsg:
        return 3;
    case QtFatalMsg:
        return 4;
    }
    return 0;
}

void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QtLineForm* form = g_form.load();
    if (form == nullptr) {
        return;
    }
    const std::string line = QtLine(*form, type, context, message).toStdString();
    if (LineFile* file = g_file.load()) {
        file->Write(line);
    } else {
        Line(static_cast<Stream>(g_stream.load()), line);
    }
}

} // namespace

QString QtLine(const QtLineForm& form, QtMsgType type, const QMessageLogContext& context,
               const QString& message)
{
    const std::string text = message.toStdString();
    const char* level = form.levels[static_cast<std::size_t>(LevelIndex(type))];
    return QString::fromStdString(
        FormLine(LineForm{form.pattern, Clock::Local},
                 LineFields{level, text, context.function != nullptr ? context.function : ""}));
}

void InstallQtHandler(LineFile& file, const QtLineForm& form)
{
    g_form.store(&form);
    g_file.store(&file);
    qInstallMessageHandler(&Handle);
}

void InstallQtHandler(Stream stream, const QtLineForm& form)
{
    g_form.store(&form);
    g_file.store(nullptr);
    g_stream.store(static_cast<int>(stream));
    qInstallMessageHandler(&Handle);
}

} // namespace logline
