// The input box: pictures pasted and dropped land in the user's picture
// folder under their MD5, text files are inserted as text (a large one is
// refused), and the content comes back as pieces.
#include "ChatFixture.h"
#include "room_ui/ChatEdit.h"

#include <QDir>
#include <QImage>
#include <QMimeData>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace {

class ChatEditTest : public chattest::ChatModelTest
{
protected:
    void SetUp() override
    {
        Make(chattest::kStudent, false);
        edit = std::make_unique<PasteEdit>(context.get());
    }

    // insertFromMimeData is protected: the way a paste reaches it.
    class PasteEdit : public ChatEdit
    {
    public:
        explicit PasteEdit(const RoomContext* context) : ChatEdit(context, nullptr) {}
        void Paste(const QMimeData& data) { insertFromMimeData(&data); }
    };

    ChatEditValues Values() const
    {
        ChatEditValues values;
        edit->GetEditValues(values);
        return values;
    }

    std::unique_ptr<PasteEdit> edit;
};

} // namespace

TEST_F(ChatEditTest, APictureStoredByItsDigestPastedTwice)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QMimeData data;
    data.setImageData(image);
    edit->Paste(data);
    edit->Paste(data);
    const ChatEditValues values = Values();
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[0]->bImage, 1);
    EXPECT_EQ(values[0]->strValue, values[1]->strValue);
    const QFileInfo stored(values[0]->strValue);
    EXPECT_EQ(stored.path() + "/", chattest::ImageFolder(chattest::kSelfUid));
    EXPECT_EQ(stored.completeBaseName(), Tools::GetFileMd5Value(stored.filePath()));
    EXPECT_EQ(stored.suffix(), "jpg");
    // Exactly one file: the time-named one was renamed.
    EXPECT_EQ(QDir(stored.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(ChatEditTest, DroppedFilesAndTypedParagraphs)
{
    const QString dir = QDir::homePath() + "/drops";
    QDir().mkpath(dir);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(dir + "/shot.PNG", "PNG"));
    QFile text(dir + "/note.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello\nworld");
    text.close();
    QFile big(dir + "/big.txt");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(ChatEdit::kMaxTextFileBytes + 1, 'x'));
    big.close();

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir + "/shot.PNG"), QUrl::fromLocalFile(dir + "/note.txt"),
                  QUrl::fromLocalFile(dir + "/big.txt"), QUrl("https://example.test/a.png")});
    edit->Paste(data);
    const ChatEditValues values = Values();
    ASSERT_GE(values.size(), 3);
    EXPECT_EQ(values[0]->bImage, 1);
    EXPECT_EQ(QFileInfo(values[0]->strValue).completeBaseName(), Tools::GetFileMd5Value(dir + "/shot.PNG"));
    QString typed;
    for (int i = 1; i < values.size(); ++i) {
        EXPECT_EQ(values[i]->bImage, 0);
        typed += values[i]->strValue + "|";
    }
    EXPECT_EQ(typed, "hello|world|");

    edit->clear();
    edit->textCursor().insertText("one");
    edit->textCursor().insertBlock();
    edit->textCursor().insertText("two");
    const ChatEditValues paragraphs = Values();
    ASSERT_EQ(paragraphs.size(), 2);
    EXPECT_EQ(paragraphs[0]->strValue, "one");
    EXPECT_EQ(paragraphs[1]->strValue, "two");
}

// Pasted markup naming files, by absolute path, by a path out of the
// picture folder or by a name in it that is no digest, sends none of them:
// only the text around them and the picture pasted as picture data.
TEST_F(ChatEditTest, PastedMarkupSendsNoFileItNames)
{
    const QString dir = QDir::homePath() + "/private";
    QDir().mkpath(dir);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(dir + "/secret.png", "PNG"));
    ASSERT_TRUE(image.save(dir + "/photo.jpg", "JPG"));
    const QString folder = edit->PictureFolder();
    QDir().mkpath(folder);
    ASSERT_TRUE(image.save(folder + "/mine.jpg", "JPG"));
    const QString outOfFolder = QDir(folder).relativeFilePath(dir + "/photo");

    QMimeData picture;
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    picture.setImageData(red);
    edit->Paste(picture);
    QMimeData markup;
    markup.setHtml(QStringLiteral("a<img src=\"%1\">b<img src=\"%2\">c<img src=\"mine\">d")
                       .arg(dir + "/secret.png", outOfFolder));
    edit->Paste(markup);

    const ChatEditValues values = Values();
    QStringList pictures;
    QString text;
    for (const auto& value : values) {
        if (value->bImage != 0) {
            pictures << value->strValue;
        } else {
            text += value->strValue;
        }
    }
    ASSERT_EQ(pictures.size(), 1) << pictures.join(' ').toStdString();
    EXPECT_EQ(QFileInfo(pictures[0]).path(), QFileInfo(folder + "/x").path());
    EXPECT_EQ(QFileInfo(pictures[0]).completeBaseName(), Tools::GetFileMd5Value(pictures[0]));
    EXPECT_EQ(text, "abcd");
}

// The rights come again at every class state refresh: a draft survives
// them, and a mute shows the tip over it until chat is allowed again, its
// picture with it.
TEST_F(ChatEditTest, TheDraftOutlivesRightsSaidAgainAndAMute)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QMimeData data;
    data.setImageData(image);
    edit->setPlainText("typed");
    edit->moveCursor(QTextCursor::End);
    edit->Paste(data);
    const ChatEditValues typed = Values();
    ASSERT_EQ(typed.size(), 2);

    edit->SetChatEnable(true);
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("typed") + QChar(QChar::ObjectReplacementCharacter));

    edit->SetChatEnable(false);
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_EQ(edit->toPlainText(), "#TIP_STUDENT_FORBID_TIP");
    edit->SetChatEnable(false);
    EXPECT_EQ(edit->toPlainText(), "#TIP_STUDENT_FORBID_TIP");

    edit->SetChatEnable(true);
    EXPECT_TRUE(edit->isEnabled());
    const ChatEditValues back = Values();
    ASSERT_EQ(back.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(back[i]->bImage, typed[i]->bImage) << i;
        EXPECT_EQ(back[i]->strValue, typed[i]->strValue) << i;
    }
}
