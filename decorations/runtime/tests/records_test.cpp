// Frame sequences, records and the package reader over package folders in a
// temporary folder.
#include "Decoration.h"
#include "DecorationFixture.h"
#include "DecorationParser.h"
#include "FrameSequence.h"
#include "com/Result.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using fixture::Q;
using fixture::U16;

// Paths are kept by index and may have gaps. The number of stored paths and the declared frame
// count are separate values, and nothing here makes one follow the other.
TEST(FrameSequence, HoldsPathsByIndex)
{
    CFrameSequence frames;
    EXPECT_EQ(frames.GetImageType(), 0);
    EXPECT_EQ(frames.GetFrameCount(), 0);
    EXPECT_EQ(frames.GetFrameRate(), 0u);
    EXPECT_EQ(frames.GetStoredFrameCount(), 0u);
    EXPECT_EQ(Q(frames.GetFramePath(0)), "");

    // Index 3 is filled while 0 to 2 stay empty: the stored count is 1, not 4, and index 0 still
    // reads as an empty path.
    EXPECT_TRUE(frames.AddFramePath(3, u"/p/three.png"));
    EXPECT_EQ(frames.GetStoredFrameCount(), 1u);
    EXPECT_EQ(Q(frames.GetFramePath(0)), "");
    EXPECT_EQ(Q(frames.GetFramePath(3)), "/p/three.png");
    // Adding at a used index replaces the path, so the count stays 1.
    EXPECT_TRUE(frames.AddFramePath(3, u"/p/again.png"));
    EXPECT_EQ(frames.GetStoredFrameCount(), 1u);
    EXPECT_EQ(Q(frames.GetFramePath(3)), "/p/again.png");
    // A null path is refused without creating an entry for index 4.
    EXPECT_FALSE(frames.AddFramePath(4, nullptr));
    EXPECT_EQ(frames.GetStoredFrameCount(), 1u);
    // Ten frames are declared with a single path stored, and the call still succeeds. Comparing
    // the two counts is left to whoever uses the sequence.
    EXPECT_TRUE(frames.SetSequenceInfo(1, 10, 10));
    EXPECT_EQ(frames.GetFrameRate(), 10u);
    EXPECT_EQ(frames.GetFrameCount(), 10);
}

// A false result does not say whether the record was changed: a refused kind leaves it blank,
// while an absent cover is noticed with the fields already set. Callers have to go by the result
// and not by GetId.
TEST(DecorationRecord, SetBaseInfoRefusesOrKeepsFields)
{
    QTemporaryDir dir;
    const std::u16string folder = U16(dir.path() + "/");
    const std::u16string missing = U16(dir.path() + "/missing.png");
    CDecoration part;
    // Kind 3 is refused here although the parts of a suit report kind 3 later on, so parts do not
    // get their kind through this call.
    EXPECT_FALSE(
        part.SetBaseInfo(5, 3, u"en", u"zh", folder.c_str(), folder.c_str(), u"", folder.c_str(), 0));
    EXPECT_EQ(part.GetId(), 0u);
    EXPECT_EQ(part.GetKind(), 0);
    CDecoration noCover;
    // The cover file does not exist, yet id 5 and the cover path stay in the record. The null
    // archive path reads back as empty text.
    EXPECT_FALSE(
        noCover.SetBaseInfo(5, 1, u"en", u"zh", missing.c_str(), folder.c_str(), nullptr, folder.c_str(), 0));
    EXPECT_EQ(noCover.GetId(), 5u);
    EXPECT_EQ(Q(noCover.GetCoverPath()), Q(missing.c_str()));
    EXPECT_EQ(Q(noCover.GetArchivePath()), "");
    CDecoration zero;
    EXPECT_FALSE(
        zero.SetBaseInfo(0, 1, u"en", u"zh", folder.c_str(), folder.c_str(), u"", folder.c_str(), 0));
    // Two separate reasons for refusal: id 0 with a valid sequence, then a valid id without a
    // sequence.
    EXPECT_FALSE(zero.SetPlacement(0, 7, 0, {}, {}, std::make_shared<CFrameSequence>()));
    EXPECT_FALSE(zero.SetPlacement(1, 7, 0, {}, {}, nullptr));
    EXPECT_FALSE(zero.AddChild(std::make_shared<CDecoration>()));
}

namespace {

// Gives each test a temporary folder and a Read helper that writes a package and parses it at
// once. The stem names the package folder, so each package needs its own stem. Otherwise files of
// an earlier one, such as its cover, would still be there and could hide what a test wants to see.
class PackageReader : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Writes the package into its own folder and reads it.
    bool Read(const QString& stem, const QByteArray& dataJson, const QStringList& frames,
              std::shared_ptr<IDecoration>& out, bool withCover = true)
    {
        const QString folder = dir.filePath(stem);
        // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
        // function that returns bool.
        EXPECT_TRUE(fixture::WriteFolder(folder, dataJson, frames, withCover));
        JsonDocUtil::Document doc;
        // Text that is no JSON is reported as a failure of its own. A plain false would look like
        // a refusal by the parser, and the refusal cases would pass for the wrong reason.
        if (!JsonDocUtil::ParseUtf8(dataJson.constData(), doc)) {
            ADD_FAILURE() << "fixture is no JSON: " << dataJson.constData();
            return false;
        }
        // The archive path is handed over here and comes back from GetArchivePath, while Parse
        // gets the unpacked folder.
        CDecorationParser parser(folder + ".zip");
        return parser.Parse(doc, folder, out);
    }
    // Folder path in the form the records report it, with the slash at the end.
    QString Folder(const QString& stem) const { return dir.filePath(stem) + "/"; }

    QTemporaryDir dir;
};

// The fields shared by the packages in the current form. It has no gid, vid or category, so each
// body brings its own.
const char* const kHead = R"("g_zh_name":"组","g_en_name":"Group","zh_name":"名","en_name":"Name",
    "thumb_name":"thumbnail.png","cover_name":"cover.png")";

// Puts the shared fields in front of the body and adds the braces. The body is a bare list of
// members, such as "vid":9,"category":2, and must not be empty, since the comma before it is
// written regardless.
QByteArray Json(const char* body)
{
    return "{" + QByteArray(kHead) + "," + body + "}";
}

} // namespace

// Reads one package of each current kind and checks that both faces, single and suit, exist on
// either record but answer only for the matching kind.
TEST_F(PackageReader, CurrentSingleAndSuit)
{
    std::shared_ptr<IDecoration> single;
    ASSERT_TRUE(Read("single",
                     Json(R"("gid":"12","vid":7,"category":1,"single":{"id":1001,"vdType":3.0,"index":2,
                          "ax":1,"ay":2,"bx":3,"by":4,"imagetype":1,"framerate":10,"framecount":2,
                          "image":["a.png","b.png"]})"),
                     {"a.png", "b.png"}, single));
    // The record of a single takes its id from the item, 1001, and not from vid 7. A suit below
    // has no item of its own and takes vid 9.
    EXPECT_EQ(single->GetId(), 1001u);
    EXPECT_EQ(single->GetKind(), 1);
    // The gid is written as text in this package and still gives the number 12; the suit below
    // writes it as a number.
    EXPECT_EQ(single->GetGroupId(), 12);
    // Language 1 selects the Chinese names; 0 and 2 both give the English ones.
    EXPECT_EQ(Q(single->GetGroupName(1)), "组");
    EXPECT_EQ(Q(single->GetGroupName(0)), "Group");
    EXPECT_EQ(Q(single->GetName(1)), "名");
    EXPECT_EQ(Q(single->GetName(2)), "Name");
    EXPECT_EQ(Q(single->GetFolderPath()), Folder("single"));
    EXPECT_EQ(Q(single->GetThumbnailPath()), Folder("single") + "thumbnail.png");
    EXPECT_EQ(Q(single->GetCoverPath()), Folder("single") + "cover.png");
    EXPECT_EQ(Q(single->GetArchivePath()), dir.filePath("single.zip"));
    auto placement = std::dynamic_pointer_cast<IDecorationSingle>(single);
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->GetOverlayKind(), 0) << "3.0 is no integer";
    EXPECT_EQ(placement->GetLayerIndex(), 2);
    DecorationAnchor anchor;
    EXPECT_TRUE(placement->GetAnchor(0, &anchor));
    EXPECT_EQ(anchor.x, 1);
    EXPECT_EQ(anchor.y, 2);
    EXPECT_TRUE(placement->GetAnchor(1, &anchor));
    EXPECT_EQ(anchor.x, 3);
    EXPECT_EQ(anchor.y, 4);
    // There are two anchors, 0 from ax and ay and 1 from bx and by, so index 2 is the first one
    // out of range.
    EXPECT_FALSE(placement->GetAnchor(2, &anchor));
    EXPECT_FALSE(placement->GetAnchor(0, nullptr));
    std::shared_ptr<IFrameSequence> frames;
    ASSERT_TRUE(placement->GetFrameSequence(frames));
    EXPECT_EQ(frames->GetStoredFrameCount(), 2u);
    EXPECT_EQ(frames->GetFrameRate(), 10u);
    // Frame names are resolved below the content folder, whereas thumbnail and cover lie directly
    // in the package folder.
    EXPECT_EQ(Q(frames->GetFramePath(1)), Folder("single") + "content/b.png");
    // The cast succeeds for a single too, so it cannot be used to tell the kinds apart. GetKind or
    // the result of GetChildCount has to decide.
    auto suitFace = std::dynamic_pointer_cast<IDecorationSuit>(single);
    EXPECT_EQ(suitFace->GetChildCount(), com::E_NOTIMPL);
    std::shared_ptr<IDecorationSingle> child;
    EXPECT_FALSE(suitFace->GetChild(0, child));

    std::shared_ptr<IDecoration> suit;
    ASSERT_TRUE(Read("suit", Json(R"("gid":1,"vid":9,"category":2,"suit":[
                          {"id":91,"vdType":7,"image":["hat.png"]},
                          {"id":92,"vdType":6,"image":["glasses.png"]},
                          {"id":93,"vdType":10,"image":[]}])"),
                     {"hat.png", "glasses.png"}, suit));
    EXPECT_EQ(suit->GetId(), 9u);
    EXPECT_EQ(suit->GetKind(), 2);
    // The same rule from the other side: a suit has the single face, but its frames belong to its
    // parts.
    EXPECT_FALSE(std::dynamic_pointer_cast<IDecorationSingle>(suit)->GetFrameSequence(frames));
    auto parts = std::dynamic_pointer_cast<IDecorationSuit>(suit);
    ASSERT_EQ(parts->GetChildCount(), 3);
    const std::uint64_t ids[] = {91, 92, 93};
    for (std::uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(parts->GetChild(i, child)) << i;
        auto record = std::dynamic_pointer_cast<IDecoration>(child);
        EXPECT_EQ(record->GetId(), ids[i]);
        EXPECT_EQ(record->GetKind(), 3);
        // Part 93 lists no images and still has a sequence, so getting a sequence does not mean
        // that it holds a frame.
        EXPECT_TRUE(child->GetFrameSequence(frames));
    }
    EXPECT_FALSE(parts->GetChild(3, child));
    ASSERT_TRUE(parts->GetChild(0, child));
    ASSERT_TRUE(child->GetFrameSequence(frames));
    EXPECT_EQ(Q(frames->GetFramePath(0)), Folder("suit") + "content/hat.png");
}

// This form has no category. The isSult flag decides between single and suit, and the items stand
// in group with their frames in data.
TEST_F(PackageReader, OlderForm)
{
    // Item 301 has two frames, item 302 one without a name and item 303 a plain one. The
    // placeholder receives the flag, 0 or 1.
    const char* older = R"({"gid":3,"vid":0,"zh_name":"旧","en_name":"Old","framerate":8,"isSult":%1,
        "thumb_name":"thumbnail.png","cover_name":"cover.png","group":[
          {"id":301,"vdType":4,"data":[{"name":"n0.png","ax":5,"ay":6,"bx":7,"by":8,"index":1},{"name":"n1.png"}]},
          {"id":302,"vdType":5,"data":[{"ax":1}]},
          {"id":303,"vdType":5,"data":[{"name":"x.png"}]}]})";
    std::shared_ptr<IDecoration> single;
    // vid 0: the base is refused, so the record has no kind.
    EXPECT_FALSE(Read("older0", QString::fromLatin1(older).arg(0).toUtf8(), {"n0.png"}, single));

    // Only the vid changes from 0 to 30, which shows that it alone caused the refusal above.
    QByteArray json = QString::fromLatin1(older).arg(0).toUtf8().replace("\"vid\":0", "\"vid\":30");
    single.reset();
    // No cover picture: the older form still loads.
    ASSERT_TRUE(Read("older", json, {"n0.png", "n1.png"}, single, false));
    // With the flag at 0 the first group item becomes the record: the id is 301, neither vid 30
    // nor one of the later items.
    EXPECT_EQ(single->GetId(), 301u);
    EXPECT_EQ(single->GetKind(), 1);
    auto placement = std::dynamic_pointer_cast<IDecorationSingle>(single);
    DecorationAnchor anchor;
    // Anchors and layer come from the first frame, n0.png, as the second one carries only a name.
    ASSERT_TRUE(placement->GetAnchor(1, &anchor));
    EXPECT_EQ(anchor.x, 7);
    EXPECT_EQ(placement->GetLayerIndex(), 1);
    EXPECT_EQ(placement->GetOverlayKind(), 4);
    std::shared_ptr<IFrameSequence> frames;
    ASSERT_TRUE(placement->GetFrameSequence(frames));
    // The package gives no image type or frame count. The type comes out as 1 and the count as 2,
    // the number of data entries, while the rate 8 stands at the root.
    EXPECT_EQ(frames->GetImageType(), 1);
    EXPECT_EQ(frames->GetFrameRate(), 8u);
    EXPECT_EQ(frames->GetFrameCount(), 2);
    EXPECT_EQ(Q(frames->GetFramePath(1)), Folder("older") + "content/n1.png");

    std::shared_ptr<IDecoration> suit;
    // The same items again with the flag at 1, so the three group entries now become three parts.
    json.replace("\"isSult\":0", "\"isSult\":1");
    ASSERT_TRUE(Read("oldersuit", json, {"n0.png"}, suit));
    EXPECT_EQ(suit->GetKind(), 2);
    auto parts = std::dynamic_pointer_cast<IDecorationSuit>(suit);
    ASSERT_EQ(parts->GetChildCount(), 3);
    std::shared_ptr<IDecorationSingle> nameless;
    ASSERT_TRUE(parts->GetChild(1, nameless));
    ASSERT_TRUE(nameless->GetFrameSequence(frames));
    // A frame without "name" is the content folder itself.
    EXPECT_EQ(Q(frames->GetFramePath(0)), Folder("oldersuit") + "content/");
}

// Each entry is readable JSON with something the parser has to refuse. A new check in the parser
// should get a case here with its own text in why.
TEST_F(PackageReader, RefusedPackages)
{
    // A valid body without braces. Cases that need other names or paths join it to their own
    // opening part, so only the changed field can be the cause of the refusal.
    const QByteArray single =
        R"("gid":1,"vid":7,"category":1,"single":{"id":1001,"vdType":7,"image":["a.png"]})";
    struct Case
    {
        const char* why;
        QByteArray json;
        bool withCover;
    };
    // The doubled backslashes in the raw strings are JSON escapes, so the parser sees
    // ..\..\cover.png and has to treat the backslash as a separator as well.
    const std::vector<Case> cases = {
        {"root is an array", "[1]", true},
        {"suit kind with a single", Json(R"("vid":9,"category":2,"single":{"id":1,"image":["a.png"]})"),
         true},
        {"unknown kind", Json(R"("vid":9,"category":5,"single":{"id":1,"image":["a.png"]})"), true},
        {"suit without parts", Json(R"("vid":9,"category":2,"suit":[])"), true},
        {"item id 0", Json(R"("vid":9,"category":1,"single":{"id":0,"image":["a.png"]})"), true},
        {"vid 0", Json(R"("vid":0,"category":1,"single":{"id":3,"image":["a.png"]})"), true},
        {"no image array", Json(R"("vid":9,"category":1,"single":{"id":3})"), true},
        {"image not text", Json(R"("vid":9,"category":1,"single":{"id":3,"image":[5]})"), true},
        {"single not an object", Json(R"("vid":9,"category":1,"single":[1])"), true},
        {"missing cover", Json(single.constData()), false},
        {"empty name",
         R"({"zh_name":"","en_name":"x","thumb_name":"thumbnail.png","cover_name":"cover.png",)" + single +
             "}",
         true},
        {"frame climbs out", Json(R"("vid":9,"category":1,"single":{"id":3,"image":["../../x.png"]})"), true},
        {"absolute frame", Json(R"("vid":9,"category":1,"single":{"id":3,"image":["/etc/passwd"]})"), true},
        {"cover climbs out",
         R"({"zh_name":"a","en_name":"b","thumb_name":"thumbnail.png","cover_name":"..\\..\\cover.png",)" +
             single + "}",
         true},
        {"absolute thumbnail",
         R"({"zh_name":"a","en_name":"b","thumb_name":"/etc","cover_name":"cover.png",)" + single + "}",
         true},
        {"older frame climbs out",
         R"({"vid":4,"zh_name":"a","en_name":"b","group":[{"id":5,"data":[{"name":"../x"}]}]})", true},
        {"older without group", R"({"vid":4,"zh_name":"a","en_name":"b","group":[]})", true},
        {"older item id 0",
         R"({"vid":4,"zh_name":"a","en_name":"b","group":[{"id":0,"data":[{"name":"a"}]}]})", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::shared_ptr<IDecoration> out;
        // The counter gives the folders bad0, bad1 and so on. With one shared folder the cover of
        // an earlier case would satisfy the one that is written without a cover.
        EXPECT_FALSE(Read(QStringLiteral("bad%1").arg(n++), c.json, {"a.png"}, out, c.withCover)) << c.why;
    }
    // A missing thumbnail name is the folder itself, which exists.
    std::shared_ptr<IDecoration> out;
    EXPECT_TRUE(Read("nothumb",
                     QByteArray(R"({"zh_name":"a","en_name":"b","cover_name":"cover.png",)") + single + "}",
                     {"a.png"}, out));
    EXPECT_EQ(Q(out->GetThumbnailPath()), Folder("nothumb"));
    // A filled holder or a missing folder.
    CDecorationParser parser{QString()};
    JsonDocUtil::Document doc;
    ASSERT_TRUE(JsonDocUtil::ParseUtf8(Json(single.constData()).constData(), doc));
    // The document and the folder are good, but out still holds the record read just before, and
    // Parse does not overwrite a filled holder.
    EXPECT_FALSE(parser.Parse(doc, dir.filePath("nothumb"), out));
    out.reset();
    // With the holder emptied, the folder that does not exist is the only reason left.
    EXPECT_FALSE(parser.Parse(doc, dir.filePath("nowhere"), out));
}
