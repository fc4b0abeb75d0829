// The PDF board's page in the real engine under a virtual X server: pdf.js
// from Debian renders the book from a file:// page, the page reports the
// book's pages to the board, and a page turn from the class reaches it.
#include "QZWhiteBoardPdf.h"
#include "WBTestRecords.h"
#include "config/IniManager.h"
#include "helpers/SvcRecordingManagers.h"
#include "imora/ClassChatRecords.h"
#include "log/LogManager.h"
#include "qzcef/IQZBrowser.h"
#include "utils/Tools.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr int kPageMs = 60000; // a cold engine start on a loaded machine is slow

class EngineEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        svcfacadetest::InstallRecordingClassManagers();
        LogManager::InitInstance(
            {LogManager::LOG_MAIN, LogManager::LOG_CEF_BROWSER, LogManager::LOG_CEF_RENDERER});
        IQZBrowser::InitBrowser(std::make_shared<SGlobalInitParam>());
    }
};
const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

// The browser log's console lines and the board's lines, for a failure's
// message.
std::string Logs()
{
    LogManager::Flush();
    QString out;
    for (auto type : {LogManager::LOG_CEF_BROWSER, LogManager::LOG_MAIN}) {
        QFile f(LogManager::LogFilePath(type));
        if (f.open(QIODevice::ReadOnly)) {
            for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
                if (line.contains("OnConsoleMessage") || line.contains("QZWhiteBoard") ||
                    line.contains("LoadEnd") || line.contains("CallJsImpl strType") ||
                    line.contains("H52C")) {
                    out += line.left(400) + '\n';
                }
            }
        }
    }
    return out.toStdString();
}

// A PDF of numbered pages.
QByteArray NumberedPdf(int pages)
{
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                     "<< /Type /Font /Subtype /Type1 "
                                     "/BaseFont /Helvetica-Bold >>"};
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        kids += std::to_string(4 + 2 * i) + " 0 R ";
        const std::string content = "BT /F1 300 Tf 200 200 Td (" + std::to_string(i + 1) + ") Tj ET";
        objects.push_back(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 800 600] /Resources << /Font << /F1 3 0 R "
            ">> >> /Contents " +
            std::to_string(5 + 2 * i) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return QByteArray::fromStdString(pdf);
}

TEST(PdfPage, BookRendersAndFollowsTheClass)
{
    const QByteArray pdf = NumberedPdf(5);
    const QString md5 = Tools::GetStringMd5Value(QString::fromLatin1(pdf.toHex()));
    QString product;
    IniManager::GetCommonConfigPath(product);
    QDir().mkpath(product + "/Course");
    QFile file(product + "/Course/" + md5 + ".pdf");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();

    wbtest::User user;
    user.relId = 3;
    user.roleStyle = 1;
    user.userType = 1;
    wbtest::Course course;
    course.id = 77;
    course.style = 0;
    course.SetBook(QStringLiteral("http://127.0.0.1:1/b.pdf"), md5);

    QZWhiteBoardPdf board;
    board.resize(800, 600);
    board.show();
    board.InitWBInfo(&user, &course, reinterpret_cast<IServiceQZRoom*>(&course), nullptr);
    ASSERT_TRUE(board.CreateWB());
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.PageCount() == 5; }, kPageMs))
        << "the page never reported the book's pages\n"
        << Logs();
    EXPECT_TRUE(board.IsPageReady());
    EXPECT_EQ(board.CurrentPageIndex(), 0);

    ClassDocPage turn;
    turn.pageCount = 5;
    turn.curPage = 2;
    board.OnRecvDocPage(&turn);
    EXPECT_TRUE(QTest::qWaitFor([&] { return board.CurrentPageIndex() == 2; }, 20000))
        << "the page did not turn to the class's page\n"
        << Logs();
    board.CloseBoardBrowser();
}

} // namespace
