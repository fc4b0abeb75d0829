#include "common/IniCodec.h"

#include <QSettings>
#include <QTextCodec>

namespace {

bool IsHexDigit(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

class GbkIniCodec : public QTextCodec
{
public:
    explicit GbkIniCodec(QTextCodec* gbk) : m_gbk(gbk) {}

    // Not a name or number another codec has: no lookup finds this one.
    QByteArray name() const override { return QByteArrayLiteral("x-tavlo-gbk-ini"); }
    int mibEnum() const override { return -1730; }

    static void StartFile() { t_afterEscape = false; }

protected:
    QString convertToUnicode(const char* in, int length, ConverterState* state) const override
    {
        return m_gbk->toUnicode(in, length, state);
    }

    QByteArray convertFromUnicode(const QChar* in, int length, ConverterState*) const override
    {
        QByteArray out;
        for (int i = 0; i < length; ++i) {
            const QChar c = in[i];
            if (t_afterEscape && IsHexDigit(c)) {
                out += Escape(c);
                continue;
            }
            ConverterState state(QTextCodec::ConvertInvalidToNull);
            // GBK holds no character beyond the first plane; its converter
            // would keep a lone surrogate back rather than say so.
            const QByteArray bytes = c.isSurrogate() ? QByteArray() : m_gbk->fromUnicode(&c, 1, &state);
            if (bytes.isEmpty() || state.invalidChars > 0 || state.remainingChars > 0) {
                out += Escape(c);
                t_afterEscape = true;
            } else {
                out += bytes;
                t_afterEscape = false;
            }
        }
        return out;
    }

private:
    static QByteArray Escape(QChar c) { return "\\x" + QByteArray::number(c.unicode(), 16); }

    QTextCodec* m_gbk;
    static thread_local bool t_afterEscape;
};

thread_local bool GbkIniCodec::t_afterEscape = false;

} // namespace

namespace inicodec {

QTextCodec* Codec()
{
    // Qt owns a codec once made, for the whole process.
    static QTextCodec* const codec = []() -> QTextCodec* {
        QTextCodec* gbk = QTextCodec::codecForName("GBK");
        return gbk != nullptr ? new GbkIniCodec(gbk) : nullptr;
    }();
    return codec;
}

void Open(QSettings& settings)
{
    if (QTextCodec* codec = Codec()) {
        settings.setIniCodec(codec);
    }
}

void StartFile()
{
    GbkIniCodec::StartFile();
}

} // namespace inicodec
