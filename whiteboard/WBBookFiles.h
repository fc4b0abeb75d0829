#pragma once

// Where the current PDF book of a course lives and may be written: the file
// names come from course data (the network), so a name that is not 32 hex
// digits never enters a path, and files are removed only inside the
// product's Course and Course1 folders.
//
// Threads: pure functions over the course record (GUI thread).

#include <QString>

class IQZCourse;
class IQZBookPDF;

namespace WBBookFiles {

// The course's current book of kind 0 when it is a PDF book; else null.
IQZBookPDF* CurrentPdfBook(IQZCourse* course);
// 32 hexadecimal digits.
bool IsMd5Name(const QString& name);
// The book's local path ("Course", or "Course1" once switched), empty when
// its md5 name is not a plain md5 name (logged).
QString LocalPath(IQZBookPDF* book);
// The same file under "Course1", with the same check.
QString Course1Path(IQZBookPDF* book);
// The path is a file directly inside <product folder>/Course or /Course1.
bool IsInsideCourseFolders(const QString& path);
// Moves the file into place, replacing what is there; copies across devices.
bool MoveReplacing(const QString& from, const QString& to);
// The URL's host, with ":port" when it names one.
QString HostOf(const QString& url);
// The URL with its host (and port, when the entry names one: "host:port")
// taken from the entry; the rest of the address stays as it is.
QString WithHost(const QString& url, const QString& entry);

} // namespace WBBookFiles
