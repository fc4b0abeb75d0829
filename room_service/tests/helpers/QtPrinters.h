/*
 * Prints Qt strings and string lists in quotes for GoogleTest, which finds PrintTo by
 * argument-dependent lookup in their namespace.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

// Readable Qt texts in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << "{\n";
    for (const QString& s : l) {
        *os << "  \"" << s.toStdString() << "\"\n";
    }
    *os << "}";
}
