/*
 * Parses a program's arguments into an ordered list of switches plus plain arguments, and joins
 * them back into one string. Switches can also be appended, looked up or removed by name; these
 * calls strip leading dashes first, so "--type" and "type" name the same switch. The order of the
 * switches is kept, and a name may occur more than once.
 */
#include "cef/cef_values.h"

#include <QStringList>

// Apart from the engine's layer (CefCommon.cpp), which a sub-process that
// only reads its command line does not link.

QString CefCommandLine::stripPrefix(const QString& name)
{
    QString n = name;
    while (n.startsWith(QLatin1Char('-'))) {
        n.remove(0, 1);
    }
    return n;
}

void CefCommandLine::InitFromArguments(const QStringList& arguments)
{
    m_switches.clear();
    m_args.clear();
    m_program = arguments.value(0);
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // With "--port=80" the equals sign is at 6, so mid(2, 4) gives "port" and mid(7) gives
        // "80". Only the first sign splits, so a value may hold more of them. A lone "--" and "-x"
        // fail this test and stay plain arguments.
        if (a.startsWith(QLatin1String("--")) && a.size() > 2) {
            const int eq = a.indexOf(QLatin1Char('='));
            if (eq > 0) {
                m_switches.push_back({a.mid(2, eq - 2), a.mid(eq + 1), true});
            } else {
                m_switches.push_back({a.mid(2), QString(), false});
            }
        } else {
            m_args.append(a);
        }
    }
}

void CefCommandLine::InitFromArgv(int argc, const char* const* argv)
{
    QStringList list;
    for (int i = 0; i < argc && argv; ++i) {
        list.append(QString::fromLocal8Bit(argv[i]));
    }
    InitFromArguments(list);
}

void CefCommandLine::AppendSwitch(const CefString& name)
{
    m_switches.push_back({stripPrefix(name), QString(), false});
}

void CefCommandLine::AppendSwitchWithValue(const CefString& name, const CefString& value)
{
    m_switches.push_back({stripPrefix(name), value, true});
}

bool CefCommandLine::HasSwitch(const CefString& name) const
{
    const QString n = stripPrefix(name);
    for (const auto& s : m_switches) {
        if (s.name == n) {
            return true;
        }
    }
    return false;
}

CefString CefCommandLine::GetSwitchValue(const CefString& name) const
{
    const QString n = stripPrefix(name);
    QString value;
    // No early exit: of a name given twice, the last value wins. An absent switch and one without
    // a value both give an empty string; HasSwitch tells them apart.
    for (const auto& s : m_switches) {
        if (s.name == n) {
            value = s.value;
        }
    }
    return value;
}

void CefCommandLine::RemoveSwitch(const CefString& name)
{
    const QString n = stripPrefix(name);
    std::vector<Switch> kept;
    for (const auto& s : m_switches) {
        if (s.name != n) {
            kept.push_back(s);
        }
    }
    m_switches.swap(kept);
}

CefString CefCommandLine::GetCommandLineString() const
{
    QStringList parts;
    if (!m_program.isEmpty()) {
        parts.append(m_program);
    }
    for (const auto& s : m_switches) {
        parts.append(s.hasValue ? QStringLiteral("--%1=%2").arg(s.name, s.value)
                                : QStringLiteral("--%1").arg(s.name));
    }
    parts.append(m_args);
    return parts.join(QLatin1Char(' '));
}
