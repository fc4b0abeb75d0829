// Courseware books with their file keys and local paths, the book manager
// and creators, course hosts and groups.
#include "config/IniManager.h"
#include "records/QZBook.h"
#include "records/QZCourseHost.h"
#include "utils/Tools.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Sets the fields directly and leaves the file key and the path empty, so that the book works them
// out when first asked.
QSharedPointer<CQZPDFBook> PdfBook(quint64 id, const QString& url)
{
    QSharedPointer<CQZPDFBook> book(new CQZPDFBook);
    book->m_bookId = id;
    book->m_name = QStringLiteral("Default");
    book->m_url = url;
    return book;
}

// The folder comes back through the argument. It is the root under which the tests below expect
// the books' files.
QString ProductFolder()
{
    QString folder;
    IniManager::GetCommonConfigPath(folder);
    return folder;
}

// The key is made from the name after the last slash if that has more than 4 characters: "c.pdf"
// has 5 and is used alone, "ab.c" has 4 and the whole address is taken. The whole text is also
// used when there is no slash or when it is the first character.
TEST(RecordsBooks, FileKeyFromTheAddressName)
{
    struct Case
    {
        const char* url;
        const char* keyedText;
    };
    const Case cases[] = {
        {"https://cdn.test/books/c.pdf", "c.pdf"},                      // 5 characters after the slash
        {"https://cdn.test/books/a.b", "https://cdn.test/books/a.b"},   // 3: the whole address
        {"https://cdn.test/books/ab.c", "https://cdn.test/books/ab.c"}, // exactly 4: the whole address
        {"/lesson.pdf", "/lesson.pdf"}, // the only slash is the first character
        {"no-slash-at-all.pdf", "no-slash-at-all.pdf"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Both sides use the same hash, so these rows test which text is chosen and not the hash
        // itself.
        EXPECT_EQ(CQZPDFBook::MakeFileKey(c.url), Tools::GetStringMd5Value(c.keyedText)) << c.url;
    }
    // Compared with fixed text, so a change of the hash or of its lower-case hex form shows here.
    EXPECT_EQ(CQZPDFBook::MakeFileKey(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(RecordsBooks, LocalPathsUnderTheProductFolder)
{
    // With an empty folder the paths below would start at the root of the disk, so the test stops
    // here.
    ASSERT_FALSE(ProductFolder().isEmpty());
    QSharedPointer<CQZPDFBook> book = PdfBook(7, "https://cdn.test/books/fractions.pdf");
    const QString key = Tools::GetStringMd5Value("fractions.pdf");
    const QString path = book->GetLocalPath();
    EXPECT_EQ(path, ProductFolder() + "/Course/" + key + ".pdf");
    EXPECT_EQ(book->GetFileKey(), key);
    // Asking for the path has also created the folder the file goes into.
    EXPECT_TRUE(QFileInfo(QFileInfo(path).absolutePath()).isDir());

    // Without the Course1 flag the first path stays, even after the
    // address changes.
    book->m_url = "https://cdn.test/other.pdf";
    EXPECT_EQ(book->GetLocalPath(), path);

    // GetCourse1Path replaces the cached path whatever the flag says.
    const QString course1 = book->GetCourse1Path();
    // The address is other.pdf by now, but the key was kept from the first call, so the file is
    // still named after fractions.pdf.
    EXPECT_EQ(course1, ProductFolder() + "/Course1/" + key + ".pdf");
    EXPECT_EQ(book->GetLocalPath(), course1);

    // With the flag, every call rebuilds under Course1.
    QSharedPointer<CQZPDFBook> second = PdfBook(8, "https://cdn.test/books/geometry.pdf");
    second->SetUseCourse1(true);
    const QString first = second->GetLocalPath();
    // A key changed after the first call is how the test sees that the path is built anew: a kept
    // path would still have the key of geometry.pdf.
    second->m_fileKey = "fixed-key";
    EXPECT_EQ(second->GetLocalPath(), ProductFolder() + "/Course1/fixed-key.pdf");
    EXPECT_NE(first, second->GetLocalPath());

    // A given file key is used as it stands.
    QSharedPointer<CQZPDFBook> keyed = PdfBook(9, "https://cdn.test/books/x.pdf");
    keyed->m_fileKey = "0123abcd";
    EXPECT_EQ(keyed->GetLocalPath(), ProductFolder() + "/Course/0123abcd.pdf");

    // The student copy has its own key and path.
    keyed->m_studentUrl = "https://cdn.test/books/x-stu.pdf";
    // The student key is made from the student address by the same rule, and the "0123abcd" set
    // for the main file does not affect it.
    EXPECT_EQ(keyed->GetStudentLocalPath(),
              ProductFolder() + "/Course/" + Tools::GetStringMd5Value("x-stu.pdf") + ".pdf");
    EXPECT_EQ(keyed->GetStudentFileKey(), Tools::GetStringMd5Value("x-stu.pdf"));
}

// The current book is the selected one, or the default while nothing is selected. A book may be
// added with a second one, which has its own search by id. The manager gives out plain pointers,
// and the shared pointers held here keep the books alive while these are compared.
TEST(RecordsBooks, ManagerSelectsFindsAndFallsBack)
{
    CQZCourseBookManager manager;
    IQZBook* out = nullptr;
    EXPECT_FALSE(manager.GetDefaultBook(QZ_BOOK_PDF, &out));
    EXPECT_EQ(manager.GetCurrentBook(QZ_BOOK_PDF), nullptr);

    QSharedPointer<CQZPDFBook> fallback = PdfBook(1, "u1");
    ASSERT_TRUE(manager.SetDefaultBook(QZ_BOOK_PDF, fallback));
    QSharedPointer<CQZPDFBook> b2 = PdfBook(2, "u2");
    QSharedPointer<CQZPDFBook> b3 = PdfBook(3, "u3");
    QSharedPointer<CQZPDFBook> s3 = PdfBook(33, "u33");
    // The second book may be missing, but the first may not, as the refused call below shows.
    EXPECT_TRUE(manager.AddBook(QZ_BOOK_PDF, b2, QSharedPointer<IQZBook>()));
    EXPECT_TRUE(manager.AddBook(QZ_BOOK_PDF, b3, s3));
    EXPECT_FALSE(manager.AddBook(QZ_BOOK_PDF, QSharedPointer<IQZBook>(), s3));
    EXPECT_FALSE(manager.AddBook(2, b2, s3));

    // Adding books selects none of them, so the default is still the current one.
    EXPECT_EQ(manager.GetCurrentBook(QZ_BOOK_PDF), fallback.data());
    EXPECT_TRUE(manager.SelectBook(QZ_BOOK_PDF, 3));
    EXPECT_EQ(manager.GetCurrentBook(QZ_BOOK_PDF), b3.data());
    EXPECT_FALSE(manager.SelectBook(QZ_BOOK_PDF, 99)); // clears the selection
    EXPECT_EQ(manager.GetCurrentBook(QZ_BOOK_PDF), fallback.data());
    // Selected again so that the refused id 0 below has a selection to clear.
    EXPECT_TRUE(manager.SelectBook(QZ_BOOK_PDF, 3));
    EXPECT_FALSE(manager.SelectBook(QZ_BOOK_PDF, 0)); // clears it too
    EXPECT_EQ(manager.GetCurrentBook(QZ_BOOK_PDF), fallback.data());

    EXPECT_TRUE(manager.FindBook(QZ_BOOK_PDF, 2, &out));
    EXPECT_EQ(out, b2.data());
    // Book 2 exists, but with nowhere to put the answer the search reports false.
    EXPECT_FALSE(manager.FindBook(QZ_BOOK_PDF, 2, nullptr));
    EXPECT_TRUE(manager.FindSecondBook(QZ_BOOK_PDF, 33, &out)); // skips the null entry
    EXPECT_EQ(out, s3.data());
    // Id 2 belongs to a first book, and the search among second books does not find it.
    EXPECT_FALSE(manager.FindSecondBook(QZ_BOOK_PDF, 2, &out));

    QList<QSharedPointer<IQZBook>> list;
    EXPECT_TRUE(manager.GetBookList(QZ_BOOK_PDF, list));
    // The count covers b2 and b3; the default book and the second book s3 are not in it.
    EXPECT_EQ(list.size(), 2);
    EXPECT_FALSE(manager.GetBookList(-1, list));
    // A known kind without books is a success, and the two entries left from the call above are
    // cleared.
    EXPECT_TRUE(manager.GetBookList(QZ_BOOK_H5, list));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(manager.GetCurrentBook(5), nullptr);
    EXPECT_FALSE(manager.ReservedSlot8(0, 1, nullptr));
    EXPECT_EQ(manager.ReservedSlot9(), 0);
}

TEST(RecordsBooks, Creators)
{
    CQZCourseBookManager manager;
    QSharedPointer<IQZBookCreator> creator;
    EXPECT_FALSE(manager.CreateBookCreator(2, creator));
    EXPECT_TRUE(creator.isNull());

    ASSERT_TRUE(manager.CreateBookCreator(QZ_BOOK_PDF, creator));
    // An id of 0 or an empty name is refused, and a later Init with good values still works on the
    // same creator.
    EXPECT_FALSE(creator->Init(0, "name", "url"));
    EXPECT_FALSE(creator->Init(5, "", "url"));
    ASSERT_TRUE(creator->Init(5, "Geometry", "https://cdn.test/g.pdf"));
    // The cast relies on the kind asked for above. The shared pointer stays the owner, so
    // pdfCreator is not for use once creator is given another object.
    auto* pdfCreator = static_cast<CQZPDFBookCreator*>(creator.data());
    EXPECT_FALSE(pdfCreator->SetFileKey("", "x"));
    EXPECT_TRUE(pdfCreator->SetFileKey("feed", "x"));
    QSharedPointer<IQZBook> book;
    ASSERT_TRUE(creator->CreateBook(book));
    EXPECT_EQ(book->GetBookKind(), QZ_BOOK_PDF);
    EXPECT_EQ(book->GetBookId(), 5u);
    EXPECT_EQ(book->GetBookName(), "Geometry");
    // The key set on the creator is passed to the book and replaces one made from the address.
    EXPECT_EQ(static_cast<CQZPDFBook*>(book.data())->GetFileKey(), "feed");

    ASSERT_TRUE(manager.CreateBookCreator(QZ_BOOK_H5, creator));
    ASSERT_TRUE(creator->Init(6, "Web", "https://h5.test"));
    auto* h5Creator = static_cast<CQZH5BookCreator*>(creator.data());
    // An empty page count is refused, yet a book can still be made afterwards, and its IsInfoSet
    // is true. So IsInfoSet does not tell whether SetH5Info accepted its values.
    EXPECT_FALSE(h5Creator->SetH5Info("src", "ctrl", ""));
    ASSERT_TRUE(creator->CreateBook(book));
    auto* h5 = static_cast<CQZH5Book*>(book.data());
    EXPECT_TRUE(h5->GetPageCount().isEmpty());
    EXPECT_TRUE(h5->IsInfoSet());
    EXPECT_TRUE(h5Creator->SetH5Info("src", "ctrl", "12"));
    ASSERT_TRUE(creator->CreateBook(book));
    // Fetched again because book now holds a new object, and the old pointer belonged to the one
    // before.
    h5 = static_cast<CQZH5Book*>(book.data());
    EXPECT_EQ(h5->GetSourceUrl(), "src");
    EXPECT_EQ(h5->GetControllerUrl(), "ctrl");
    EXPECT_EQ(h5->GetPageCount(), "12");
    EXPECT_EQ(h5->GetBookKind(), QZ_BOOK_H5);
}

// The address follows from the name, so "third" gives "third.test" and a test can check either
// one.
QSharedPointer<CQZCourseHost> Host(int index, const QString& name)
{
    QSharedPointer<CQZCourseHost> host(new CQZCourseHost);
    host->m_index = index;
    host->m_name = name;
    host->m_host = name + ".test";
    return host;
}

// A host is chosen by its own index and not by its place in the list: 2 selects "third", which is
// second in the list, and 1 selects nothing. Kinds 1 and 3 are accepted here, while 0, 4 and 7 are
// refused.
TEST(RecordsHosts, SelectHostByIndexFromZero)
{
    CQZCourseHostManager manager;
    ASSERT_TRUE(manager.AddHost(1, Host(0, "first")));
    ASSERT_TRUE(manager.AddHost(1, Host(2, "third")));
    EXPECT_FALSE(manager.AddHost(4, Host(0, "bad kind")));
    EXPECT_FALSE(manager.AddHost(1, QSharedPointer<IQZCourseHost>()));

    IQZCourseHost* selected = nullptr;
    // Having hosts is not enough: nothing is selected until SelectHost is called.
    EXPECT_FALSE(manager.GetSelectedHost(1, &selected));
    // Index 0 is the first host of the list, a real choice.
    manager.SelectHost(1, 0);
    ASSERT_TRUE(manager.GetSelectedHost(1, &selected));
    EXPECT_EQ(selected->GetName(), "first");
    manager.SelectHost(1, 2);
    ASSERT_TRUE(manager.GetSelectedHost(1, &selected));
    EXPECT_EQ(selected->GetHost(), "third.test");
    // A negative index or a bad kind changes nothing.
    manager.SelectHost(1, -1);
    manager.SelectHost(7, 0);
    ASSERT_TRUE(manager.GetSelectedHost(1, &selected));
    EXPECT_EQ(selected->GetName(), "third");
    // An index nobody has leaves nothing selected.
    manager.SelectHost(1, 1);
    EXPECT_FALSE(manager.GetSelectedHost(1, &selected));
    EXPECT_FALSE(manager.GetSelectedHost(1, nullptr));

    // The list starts with an entry so that both outcomes show: a bad kind leaves it alone, and a
    // good one replaces it, giving 2 and not 3.
    QList<QSharedPointer<IQZCourseHost>> list{Host(9, "keep")};
    EXPECT_FALSE(manager.GetHostList(0, list));
    EXPECT_EQ(list.size(), 1);
    EXPECT_TRUE(manager.GetHostList(1, list));
    EXPECT_EQ(list.size(), 2);
    EXPECT_TRUE(manager.GetHostList(3, list));
    EXPECT_TRUE(list.isEmpty());

    // Selects a host first, so that clearing the list is seen to drop the selection with it.
    manager.SelectHost(1, 0);
    manager.ClearHosts(1);
    EXPECT_FALSE(manager.GetSelectedHost(1, &selected));
    EXPECT_TRUE(manager.GetHostList(1, list));
    EXPECT_TRUE(list.isEmpty());
}

TEST(RecordsGroups, MembersAndTeacher)
{
    QSharedPointer<QZGroupMember> refused(new QZGroupMember);
    // A 0 as second argument or an empty name is refused, and the member keeps its starting
    // values, a uid of 0 and a position of -1.
    EXPECT_FALSE(refused->Init(99, 0, 1, "name", 3));
    EXPECT_FALSE(refused->Init(99, 5, 1, "", 3));
    EXPECT_EQ(refused->GetUid(), 0u);
    EXPECT_EQ(refused->GetPosition(), -1);

    QSharedPointer<QZGroupMember> member(new QZGroupMember);
    ASSERT_TRUE(member->Init((quint64(0) << 56) | 2001, 2001, 0, "Tom", 1));
    QSharedPointer<QZGroupMember> teacher(new QZGroupMember);
    // The uid has the third argument in its top byte and the second below it: here 1 above bit 56
    // and 1000 in the low part. The cast to quint64 has to come before the shift, as an int is too
    // narrow to be shifted by 56.
    ASSERT_TRUE(teacher->Init((quint64(1) << 56) | 1000, 1000, 1, "Lin", 0));

    QZGroup group;
    EXPECT_EQ(group.GetGroupIndex(), -1);
    EXPECT_TRUE(group.Init(5, "Red", 2));
    EXPECT_FALSE(group.AddMember(QSharedPointer<IQZGroupMember>()));
    EXPECT_TRUE(group.AddMember(member));
    // A member whose Init failed is still taken: a null pointer is the case refused here, so the
    // caller has to check Init itself.
    EXPECT_TRUE(group.AddMember(refused));
    EXPECT_FALSE(group.SetTeacher(QSharedPointer<IQZGroupMember>()));
    EXPECT_TRUE(group.SetTeacher(teacher));
    QList<QSharedPointer<IQZGroupMember>> members;
    group.GetMembers(members);
    // The teacher is kept apart from the members, so the count is 2, with Tom first as he was
    // added first.
    ASSERT_EQ(members.size(), 2);
    EXPECT_EQ(members[0]->GetName(), "Tom");
    EXPECT_EQ(group.GetTeacher()->GetUid(), (quint64(1) << 56) | 1000);
    EXPECT_EQ(group.GetGroupId(), 5u);
    EXPECT_EQ(group.GetGroupName(), "Red");
}

} // namespace
