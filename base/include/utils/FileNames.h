#pragma once

#include "common/QZExport.h"

#include <QString>

// Names that come from the network or from files and end up naming a file
// in a folder of ours (assist icons and videos, magic expressions, speech
// recordings): the one rule they all pass before a path is built.
//
// Threads: any.

// Not empty, not "." or "..", and no '/', '\\' or NUL: the name stays
// inside the folder it is joined to.
QZ_API bool IsPlainFileName(const QString& name);
// The last path segment of an address, percent-decoded, when it is a plain
// file name; empty otherwise. The segment is cut before decoding, so
// "..%2F" cannot turn into a separator that the name then carries.
QZ_API QString PlainFileNameOf(const QString& address);
