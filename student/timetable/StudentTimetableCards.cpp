/*
 * Draws the cards of the timetable row and moves a lesson card through its states as the clock
 * passes the lesson's start and end. A paint starts with RefreshFace, which reports whether the
 * kept face picture is stale; then the face is drawn, from that picture while the row moves and
 * directly at rest, and last comes the layer over it. A button is a child item that keeps its own
 * face picture and hands its clicks back to the card. Lesson pictures are downloaded into one
 * course folder, and a card shows default pictures until they arrive. Fonts and the common
 * pictures are shared by the cards and loaded on first use.
 */
#include "StudentTimetableCards.h"

#include "StudentTimeTableScene.h"
#include "config/HostTable.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "http/DownloadManager.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "student/MainUIStudentBridge.h"
#include "utils/TimeUtils.h"
#include "widgets/WrappedText.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <map>

namespace {

const int kToastMs = 3000;

// The two parts are joined as they are, with no separator added; callers here start relative with
// a slash.
QString ImagePath(const QString& relative)
{
    return IniManager::GetImageResFolderPath() + relative;
}

// The returned reference stays valid when other sizes are added later, because std::map does not
// move its entries on insertion.
const QFont& CardFont(int pixelSize, bool bold = false)
{
    // Made once per size: every card paints these at every scroll step.
    static std::map<std::pair<int, bool>, QFont> fonts;
    auto found = fonts.find({pixelSize, bold});
    if (found == fonts.end()) {
        QFont font(QStringLiteral("Microsoft YaHei"));
        font.setPixelSize(pixelSize);
        font.setBold(bold);
        found = fonts.emplace(std::make_pair(pixelSize, bold), font).first;
    }
    return found->second;
}

// The whole picture is stretched to rect, whatever its proportions. A null picture, such as one
// whose file did not load, leaves the place empty.
void DrawPicture(QPainter* painter, const QRectF& rect, const QPixmap& picture)
{
    if (!picture.isNull()) {
        painter->drawPixmap(rect, picture, QRectF(picture.rect()));
    }
}

// Holds one opener for all cards, empty until a test sets it. Being a reference, the result can be
// assigned to.
std::function<void(const QUrl&)>& UrlOpener()
{
    static std::function<void(const QUrl&)> opener;
    return opener;
}

// Null while nobody is signed in, so callers have to test it.
const IQZUser* SignedInUser()
{
    return DataProvider::GetInstance()->GetQZUser();
}

// A face picture larger than this on a side is not made: the item paints
// itself instead.
constexpr int kMostFaceSide = 4096;

// The painter's scale from an item to the device when the item's own zoom
// is taken out.
double FullScale(QPainter* painter, double zoom)
{
    // Dividing the zoom out keeps the result steady while a card shrinks in the scroll, so its
    // picture need not be made again at every step. With a view scale of 0.5 and a card zoom of
    // 0.8 the device scale is 0.4, and 0.4 / 0.8 gives 0.5 again. A zoom of 0 gives 0, which Draw
    // refuses.
    return zoom > 0 ? QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->deviceTransform()) / zoom
                    : 0;
}

} // namespace

// --- face picture ---

bool CardFacePicture::Draw(QPainter* painter, const QRectF& bounds, double fullScale,
                           const std::function<void(QPainter*)>& paintFace)
{
    // Rounded up so that a part of a pixel at the right or bottom edge is not cut off: 101 units
    // at scale 0.5 need 51 pixels.
    const QSize size(static_cast<int>(std::ceil(bounds.width() * fullScale)),
                     static_cast<int>(std::ceil(bounds.height() * fullScale)));
    // The caller has to paint the face itself when this returns false; nothing has been drawn by
    // then.
    if (size.isEmpty() || size.width() > kMostFaceSide || size.height() > kMostFaceSide) {
        return false;
    }
    // The scale is compared loosely because it is a quotient: its last digits may differ from step
    // to step although the view has not changed.
    if (m_outdated || m_picture.size() != size || bounds != m_bounds || !qFuzzyCompare(fullScale, m_scale)) {
        // The memory is reused while the size stays the same. Either way the picture must be
        // cleared below, since a new QImage is uninitialised and a reused one holds the old face.
        if (m_picture.size() != size) {
            m_picture = QImage(size, QImage::Format_ARGB32_Premultiplied);
        }
        m_picture.fill(Qt::transparent);
        QPainter face(&m_picture);
        face.setRenderHints(painter->renderHints());
        // Scale is set before translate, so a point is first moved and then scaled, and the top
        // left of bounds lands on pixel 0,0. With a top of -50 and a scale of 0.5, y = 150 becomes
        // (150 + 50) * 0.5 = 100.
        face.scale(fullScale, fullScale);
        face.translate(-bounds.topLeft());
        paintFace(&face);
        m_bounds = bounds;
        m_scale = fullScale;
        m_outdated = false;
    }
    // The caller goes on painting with this painter, so the hint is put back after the picture is
    // drawn.
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The target is worked out from the pixel size, not from bounds, so the rounding up does not
    // squeeze the picture: 51 pixels at scale 0.5 cover 102 units, even if bounds is 101 wide.
    painter->drawImage(QRectF(bounds.topLeft(), QSizeF(size) / fullScale), m_picture);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    return true;
}

// Releases the image memory. The next Draw finds a size mismatch and makes the picture again.
void CardFacePicture::Drop()
{
    m_picture = QImage();
    m_outdated = true;
}

// --- shared pictures ---

StudentTimetablePictures* StudentTimetablePictures::GetInstance()
{
    // Made at the first call, which must come after the QGuiApplication exists, because QPixmap
    // needs it.
    static StudentTimetablePictures pictures;
    return &pictures;
}

// The slot is filled once and then handed out as a cheap shared copy. If the file cannot be loaded
// the slot stays null, and the next call tries again.
QPixmap StudentTimetablePictures::Load(QPixmap& slot, const QString& path)
{
    if (slot.isNull()) {
        slot.load(ImagePath(path));
    }
    return slot;
}

QPixmap StudentTimetablePictures::TeacherFrame()
{
    return Load(m_teacherFrame, QStringLiteral("/stutimetable/teacher_fore_image.png"));
}

QPixmap StudentTimetablePictures::DefaultTeacher()
{
    return Load(m_defaultTeacher, QStringLiteral("/stutimetable/default_pic.png"));
}

QPixmap StudentTimetablePictures::InClass(int frame)
{
    // The second modulo brings negative frames into 0 to 7 as well: -1 % 8 is -1 in C++, and (-1 +
    // 8) % 8 gives 7. Frame 9 gives 1.
    const int index = ((frame % 8) + 8) % 8;
    return Load(m_inClass[index], QStringLiteral("/stutimetable/inclass/%1.png").arg(index));
}

QPixmap StudentTimetablePictures::Button()
{
    return Load(m_button, QStringLiteral("/stutimetable/button_in.png"));
}

QPixmap StudentTimetablePictures::DisabledButton()
{
    return Load(m_disabledButton, QStringLiteral("/stutimetable/button_in_disabled.png"));
}

QPixmap StudentTimetablePictures::DefaultCover()
{
    return Load(m_defaultCover, QStringLiteral("/stutimetable/default_item.png"));
}

QPixmap StudentTimetablePictures::CoverFrame()
{
    return Load(m_coverFrame, QStringLiteral("/stutimetable/rounded_fore_image.png"));
}

QPixmap StudentTimetablePictures::Header(int number)
{
    // File names count from 1 and the array from 0: header 3 is item_head_3.png in m_headers[2].
    // Numbers outside 1 to 4 take the nearest end.
    const int index = qBound(1, number, 4);
    return Load(m_headers[index - 1], QStringLiteral("/stutimetable/head/item_head_%1.png").arg(index));
}

QPixmap StudentTimetablePictures::CardBackground()
{
    return Load(m_background, QStringLiteral("/stutimetable/card_backgroud.png"));
}

// --- card base ---

StudentGraphicsCardBase::StudentGraphicsCardBase(QGraphicsItem* parent) : GraphicsZoomScaleItem(parent)
{
    setAcceptHoverEvents(true);
    SetItemSize(kCardWidth, kCardHeight);
    setZoomScale(1.0);
}

// A new zoom does not make the face picture stale, since the picture is made for the scale without
// the zoom.
void StudentGraphicsCardBase::SetScale(double scale)
{
    setZoomScale(scale);
}

void StudentGraphicsCardBase::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // Needed at rest too: a lesson card makes the texts here that PaintFace reads, and a change
    // seen at rest must mark the picture stale for the next scroll.
    if (RefreshFace()) {
        m_face.Outdate();
    }
    // When the picture would be empty or too large, Draw returns false and a moving card is
    // painted directly, just as at rest.
    if (m_moving && m_face.Draw(painter, boundingRect(), FullScale(painter, zoomScale()),
                                [this](QPainter* face) { PaintFace(face); })) {
        // Remembers that the scaled picture is on screen, so that SetMoving knows whether coming
        // to rest needs a repaint.
        m_faceShown = true;
    } else {
        PaintFace(painter);
    }
    PaintOverFace(painter);
}

void StudentGraphicsCardBase::PaintFace(QPainter* painter)
{
    DrawPicture(painter, QRectF(0, 0, kCardWidth, kCardHeight),
                StudentTimetablePictures::GetInstance()->CardBackground());
}

// Starting to move only sets the flag, which the next paint reads. Coming to rest repaints just
// the cards that have drawn their picture.
void StudentGraphicsCardBase::SetMoving(bool moving)
{
    if (moving == m_moving) {
        return;
    }
    m_moving = moving;
    // The scaled picture is for motion; at rest the user sees the card sharp.
    if (!moving && m_faceShown) {
        m_faceShown = false;
        update();
    }
}

void StudentGraphicsCardBase::DropFacePicture()
{
    m_face.Drop();
}

// Both steps are needed: with update() alone a moving card would be painted again from its old
// picture.
void StudentGraphicsCardBase::UpdateFace()
{
    m_face.Outdate();
    update();
}

// --- button ---

StudentButtonItem::StudentButtonItem(QGraphicsItem* parent)
    : GraphicsAutoZoomScaleItem(parent), m_font(new QFont(CardFont(48, true)))
{
    setAcceptTouchEvents(true);
    setAcceptHoverEvents(true);
    // The end of a zoom clears m_zooming; without this the next start would stop a zoom that is
    // already over.
    connect(this, &GraphicsAutoZoomScaleItem::FinishedZoomSignal, this,
            &StudentButtonItem::OnFinishedZoomSlot);
}

StudentButtonItem::~StudentButtonItem()
{
    // The button owns this font, a copy of the shared one made in the constructor.
    delete m_font;
}

void StudentButtonItem::SetText(const QString& text)
{
    m_text = text;
    // The text is part of the button's face picture, as is the enabled look set below, so a change
    // to either makes the picture stale.
    m_face.Outdate();
    update();
}

void StudentButtonItem::SetButtonEnabled(bool enabled)
{
    m_enabled = enabled;
    m_face.Outdate();
    update();
}

// Replaces a zoom that is still running. The middle rectangle runs from -0.05 to 1.05 both ways,
// so the button grows evenly around its centre and comes back to its own size at the end of each
// loop.
void StudentButtonItem::StartPulse(int loops)
{
    if (m_zooming) {
        StopAutoZoom();
    }
    StartAutoZoom(QRectF(0, 0, 1, 1), QRectF(0, 0, 1, 1), 1000, loops);
    AddZoomValueAt(0.5, QRectF(-0.05, -0.05, 1.1, 1.1));
    // Set after the stop above, so that a finish reported by the old zoom during the stop cannot
    // clear the flag of the new one.
    m_zooming = true;
}

// A single swell with its peak at 0.7 of the time. It takes the place of a running pulse, whose
// remaining loops are not taken up again.
void StudentButtonItem::StartHoverZoom()
{
    if (m_zooming) {
        StopAutoZoom();
    }
    StartAutoZoom(QRectF(0, 0, 1, 1), QRectF(0, 0, 1, 1), 1000, 1);
    AddZoomValueAt(0.7, QRectF(-0.05, -0.05, 1.1, 1.1));
    m_zooming = true;
}

void StudentButtonItem::OnFinishedZoomSlot()
{
    m_zooming = false;
}

void StudentButtonItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // The button moves with its card: while the card moves it draws its
    // face picture too.
    const auto* card = qobject_cast<const StudentGraphicsCardBase*>(parentObject());
    // A button whose parent is not a card gets null from the cast and paints itself directly. Only
    // the card's zoom is taken out of the scale.
    if (card != nullptr && card->IsMoving() &&
        m_face.Draw(painter, boundingRect(), FullScale(painter, card->zoomScale()),
                    [this](QPainter* face) { PaintFace(face); })) {
        return;
    }
    PaintFace(painter);
}

void StudentButtonItem::PaintFace(QPainter* painter)
{
    StudentTimetablePictures* pictures = StudentTimetablePictures::GetInstance();
    const QRectF rect = boundingRect();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    DrawPicture(painter, rect, m_enabled ? pictures->Button() : pictures->DisabledButton());
    painter->setPen(m_enabled ? QColor(136, 85, 40) : QColor(153, 153, 153));
    painter->setFont(*m_font);
    painter->drawText(rect, Qt::AlignCenter, m_text);
}

// A disabled button still takes the press and answers with a notice. That is why m_enabled is a
// flag of its own: an item disabled through QGraphicsItem gets no mouse events.
void StudentButtonItem::Press()
{
    if (m_enabled) {
        emit OnClickItemButton();
        return;
    }
    MainUIStudentBridge::GetInstance()->ShowToastMessage(tr("#NOTICE_CANNOT_ENTER_CLASS"), kToastMs);
}

void StudentButtonItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    Press();
    GraphicsAutoZoomScaleItem::mousePressEvent(event);
}

void StudentButtonItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    GraphicsAutoZoomScaleItem::hoverEnterEvent(event);
    // The button does not swell by itself: the card receives this signal and calls StartHoverZoom.
    emit OnHoverItemButton();
}

// --- card with a button ---

StudentGraphicsCard::StudentGraphicsCard(QGraphicsItem* parent) : StudentGraphicsCardBase(parent) {}

// The button becomes a child item, so it follows the card's position and its place here is in card
// units. Its click ends in the OnClickItemSlot of the card's own class.
void StudentGraphicsCard::CreateButton()
{
    m_button = new StudentButtonItem(this);
    connect(m_button, &StudentButtonItem::OnClickItemButton, this, [this]() { OnClickItemSlot(); });
    connect(m_button, &StudentButtonItem::OnHoverItemButton, this,
            &StudentGraphicsCard::OnHoverItemButtonSlot);
    m_button->SetItemSize(678, 132);
    m_button->setPos(217, 708);
}

void StudentGraphicsCard::DeleteButton()
{
    delete m_button;
    // The other methods test this pointer, so after the deletion they do nothing, and a second
    // call is harmless.
    m_button = nullptr;
}

// By default a click does nothing; cards that react to it override this.
void StudentGraphicsCard::OnClickItemSlot() {}

// The button holds a second face picture, which would stay in memory if only the card's own were
// dropped.
void StudentGraphicsCard::DropFacePicture()
{
    StudentGraphicsCardBase::DropFacePicture();
    if (m_button != nullptr) {
        m_button->DropFacePicture();
    }
}

void StudentGraphicsCard::OnHoverItemButtonSlot()
{
    if (m_button != nullptr) {
        m_button->StartHoverZoom();
    }
}

// Without a button the text is lost, not kept for a later one, so CreateButton has to come first.
// The same holds for the enabled state and the pulse below.
void StudentGraphicsCard::SetButtonText(const QString& text)
{
    if (m_button != nullptr) {
        m_button->SetText(text);
    }
}

void StudentGraphicsCard::SetButtonEnabled(bool enabled)
{
    if (m_button != nullptr) {
        m_button->SetButtonEnabled(enabled);
    }
}

void StudentGraphicsCard::StartButtonPulse(int loops)
{
    if (m_button != nullptr) {
        m_button->StartPulse(loops);
    }
}

QString StudentGraphicsCard::CourseFolder()
{
    QString folder;
    IniManager::GetCommonConfigPath(folder);
    return QDir(folder).filePath(QStringLiteral("course"));
}

QString StudentGraphicsCard::PictureFileName(const QString& url)
{
    QString address = url;
    // The query is cut before the digest is made, so addresses that differ only after the question
    // mark share one stored file.
    const int query = address.indexOf(QLatin1Char('?'));
    if (query > 0) {
        address.truncate(query);
    }
    // Either kind of slash counts. With none in the address both searches give -1, and mid(0)
    // takes the whole address as the name.
    const int slash = qMax(address.lastIndexOf(QLatin1Char('/')), address.lastIndexOf(QLatin1Char('\\')));
    const QString name = address.mid(slash + 1);
    // An address naming no file would make the folder itself the picture.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return QString();
    }
    // Two lessons' "cover.png" are two files.
    const QByteArray digest = QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha1).toHex();
    // The digest of the whole address comes before the name, as in twelve hex digits, "_" and
    // "cover.png", so equal names from different folders stay apart.
    return QString::fromLatin1(digest.left(12)) + QLatin1Char('_') + name;
}

// True means the picture is already on disk and may be loaded at once. False means either that a
// download has begun, with path set to where the picture will be, or that the address names no
// file, with path left empty.
bool StudentGraphicsCard::DownloadPicture(const QString& url, int taskId, QString& path)
{
    path.clear();
    const QString name = PictureFileName(url);
    if (name.isEmpty()) {
        // An empty address just means that the lesson has no picture and is not worth a log line.
        if (!url.isEmpty()) {
            QZ_LOG(LogLevel::Info,
                   QStringLiteral("[Info] %1").arg(QStringLiteral("picture address names no file")));
        }
        return false;
    }
    const QString folder = CourseFolder();
    QDir().mkpath(folder);
    path = QDir(folder).filePath(name);
    if (QFileInfo::exists(path)) {
        return true;
    }
    // Into a working file of its own: a broken download never counts as
    // the picture, and cards showing one picture download it side by side.
    static quint64 serial = 0;
    // The final path travels along as the task data. OnDownloadResponse gets it back and renames
    // the working file to it.
    DownloadManager::GetInstance()->DownloadToFile(url, path + QStringLiteral(".%1.part").arg(++serial),
                                                   10000, static_cast<unsigned long>(taskId), this,
                                                   QVariant(path), false);
    return false;
}

void StudentGraphicsCard::OnDownloadResponse(unsigned long ul_task_id, bool res, QString qs_path,
                                             QVariant var_task_data)
{
    const QString target = var_task_data.toString();
    // After a failed download the working file is removed and the card keeps its default picture.
    if (!res || target.isEmpty()) {
        QFile::remove(qs_path);
        return;
    }
    // Has to be tested before the rename, because QFile::rename does not overwrite an existing
    // file. The stored picture serves this card just as well, so it is told as usual.
    if (QFileInfo::exists(target)) {
        // Another card's download stored it first.
        QFile::remove(qs_path);
        PictureArrived(static_cast<int>(ul_task_id));
        return;
    }
    if (!QFile::rename(qs_path, target)) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("picture %1 could not be stored").arg(target));
        QFile::remove(qs_path);
        return;
    }
    PictureArrived(static_cast<int>(ul_task_id));
}

// --- no-class card ---

StudentGraphicsNoClassItem::StudentGraphicsNoClassItem(QGraphicsItem* parent)
    : StudentGraphicsCardBase(parent)
{
}

void StudentGraphicsNoClassItem::PaintFace(QPainter* painter)
{
    StudentGraphicsCardBase::PaintFace(painter);
    // Loaded at the first paint and then kept by the card.
    if (m_picture.isNull()) {
        m_picture.load(ImagePath(QStringLiteral("/stutimetable/no_class.png")));
    }
    DrawPicture(painter, QRectF(186, 118, 740, 466), m_picture);
    painter->setFont(CardFont(36));
    painter->setPen(QColor(153, 153, 153));
    painter->drawText(QRectF(186, 643, 740, 212), Qt::AlignCenter | Qt::TextWordWrap,
                      tr("#NO_CLASS_NOTICE_GET_CLASS"));
}

// --- request-fail card ---

StudentGraphicsRequestFailItem::StudentGraphicsRequestFailItem(QGraphicsItem* parent)
    : StudentGraphicsCard(parent)
{
    // The button has to exist before its text is set.
    CreateButton();
    SetButtonText(tr("#BUTTON_TEXT_PLEASE_RELOAD"));
}

StudentGraphicsRequestFailItem::~StudentGraphicsRequestFailItem()
{
    // Removes the button while the card is still whole, rather than leaving it to the
    // QGraphicsItem destructor, which deletes the remaining children later.
    DeleteButton();
}

void StudentGraphicsRequestFailItem::OnClickItemSlot()
{
    emit SignalReload();
}

void StudentGraphicsRequestFailItem::PaintFace(QPainter* painter)
{
    StudentGraphicsCardBase::PaintFace(painter);
    painter->setFont(CardFont(36));
    painter->setPen(QColor(153, 153, 153));
    painter->drawText(QRectF(0, 0.39759 * kCardHeight, kCardWidth, 100), Qt::AlignHCenter | Qt::AlignTop,
                      tr("#NOTICE_LOAD_FIRST_ITEM_FAIL"));
}

// --- experience card ---

StudentGraphicsExperienceCard::StudentGraphicsExperienceCard(QGraphicsItem* parent)
    : StudentGraphicsCardBase(parent)
{
}

// The opener applies to every experience card. Passing an empty function brings back the desktop's
// browser, since Receive tests the opener before calling it.
void StudentGraphicsExperienceCard::SetUrlOpenerForTests(std::function<void(const QUrl&)> opener)
{
    UrlOpener() = std::move(opener);
}

QString StudentGraphicsExperienceCard::TrialUrl()
{
    const QString host = HostTable::Read(HostKey::TrialHost);
    // Without a host the result must be empty: the bare path would make a valid, non-empty QUrl,
    // and Receive would try to open it.
    return host.isEmpty() ? QString() : host + QStringLiteral("/trial/reserve");
}

void StudentGraphicsExperienceCard::PaintFace(QPainter* painter)
{
    StudentGraphicsCardBase::PaintFace(painter);
    // Once the card is received it shows only a notice, and the offer below is skipped.
    if (m_received) {
        if (m_noClass.isNull()) {
            m_noClass.load(ImagePath(QStringLiteral("/stutimetable/no_class.png")));
        }
        DrawPicture(painter, QRectF(186, 118, 740, 466), m_noClass);
        painter->setFont(CardFont(36));
        painter->setPen(QColor(153, 153, 153));
        painter->drawText(QRectF(186, 643, 740, 212), Qt::AlignCenter | Qt::TextWordWrap,
                          tr("#NOTICE_ALREADY_RECEIVE_CARD"));
        return;
    }
    if (m_experience.isNull()) {
        m_experience.load(ImagePath(QStringLiteral("/stutimetable/experience_card.png")));
    }
    if (m_buttonPicture.isNull()) {
        m_buttonPicture.load(ImagePath(QStringLiteral("/stutimetable/button_in.png")));
    }
    // Centres the offer by the picture's own size. The button and the notice are placed from p, so
    // they move along with it.
    const QPointF p((kCardWidth - m_experience.width()) / 2, (kCardHeight - m_experience.height()) / 2);
    if (!m_experience.isNull()) {
        painter->drawPixmap(p, m_experience);
    }
    // This button is only painted, not an item of its own: a press anywhere on the card counts as
    // receiving.
    const QRectF button(p.x() + 181, p.y() + 592, m_buttonPicture.width(), m_buttonPicture.height());
    if (!m_buttonPicture.isNull()) {
        painter->drawPixmap(button.topLeft(), m_buttonPicture);
    }
    painter->setFont(CardFont(48));
    painter->setPen(QColor(136, 85, 40));
    painter->drawText(button, Qt::AlignCenter, tr("#RECEVIE_AT_ONCE"));
    painter->setFont(CardFont(36));
    painter->setPen(Qt::white);
    painter->drawText(QRectF(p.x(), p.y() + 748, m_experience.width(), 55), Qt::AlignCenter,
                      tr("#NOTICE_RECEVIE_CARD"));
}

void StudentGraphicsExperienceCard::Receive()
{
    m_received = true;
    // Without a signed-in user there is no one to mark; the page still opens.
    if (const IQZUser* user = SignedInUser()) {
        // The mark is kept under the user's id, so users sharing one computer have separate marks.
        IniManager::SetConfigIniValue(QStringLiteral("/ReceiveCard/%1").arg(user->GetUID()),
                                      QStringLiteral("1"));
    }
    const QUrl url(TrialUrl());
    // An opener that has been set gets the address even when it is empty; only the desktop branch
    // checks it first.
    if (UrlOpener()) {
        UrlOpener()(url);
    } else if (url.isValid() && !url.isEmpty()) {
        QDesktopServices::openUrl(url);
    } else {
        QZ_LOG(LogLevel::Warning, QStringLiteral("no trial host set: the trial page is not opened"));
    }
    UpdateFace();
}

void StudentGraphicsExperienceCard::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    Receive();
    StudentGraphicsCardBase::mousePressEvent(event);
}

// --- lesson card ---

namespace {

// How long before its start a lesson can be entered: three minutes, or an hour for course types 1
// and 14.
constexpr qint64 kLeadSeconds = 180;
constexpr qint64 kHourLeadSeconds = 3600;
// Stands right of the cover, which ends at 60 + 472 = 532, with a gap of 24.
const QRectF kTitleBox(556, 160, 496, 130);
// Only the size is fixed; the top follows the end of the title above it.
constexpr double kClassBoxWidth = 496;
constexpr double kClassBoxHeight = 90;
// Serves both for drawing the turning frame and for the repaint that each frame asks for, so the
// frame must stay inside it.
const QRectF kInClassFrame(822, 84, 72, 72);

} // namespace

StudentGraphicsCourseItem::StudentGraphicsCourseItem(QSharedPointer<StudentClassInfo> info,
                                                     QGraphicsItem* parent)
    : StudentGraphicsCard(parent), m_info(std::move(info))
{
    // Starts the card's whole life: button, alarms, downloads and first status. It reads m_info,
    // which the initializer list has set by now.
    CreateButton();
}

StudentGraphicsCourseItem::~StudentGraphicsCourseItem()
{
    DeleteButton();
}

// Reads the user anew at each call, so the status at the end of a lesson depends on who is signed
// in then. m_info must not be null.
bool StudentGraphicsCourseItem::IsTrial() const
{
    // Without a signed-in user the ordinary schedule applies.
    const IQZUser* user = SignedInUser();
    return user != nullptr && !user->IsBuy() && m_info->qzCourseType == 0;
}

void StudentGraphicsCourseItem::CreateButton()
{
    // Comes first because everything below that sets the button's text or state needs the button.
    StudentGraphicsCard::CreateButton();
    // A card without a lesson stops here, with a blank button and no alarms or downloads.
    if (m_info.isNull()) {
        return;
    }
    m_enterAlarm = new LessonAlarm(this);
    connect(m_enterAlarm, &LessonAlarm::Rang, this, &StudentGraphicsCourseItem::OnGoEnterClassStatusSlot);
    m_finishedAlarm = new LessonAlarm(this);
    connect(m_finishedAlarm, &LessonAlarm::Rang, this,
            &StudentGraphicsCourseItem::OnGoFinishedClassStatusSlot);
    // The task id tells the two pictures apart when PictureArrived is called. The flags are true
    // at once for pictures already on disk.
    m_coverReady = DownloadPicture(m_info->courseCover, kCoverTask, m_coverPath);
    m_teacherReady = DownloadPicture(m_info->teaPic, kTeacherTask, m_teacherPath);
    // Set even while the download is still running, so the path may name a file that is not there
    // yet.
    m_info->teaPicPath = m_teacherPath;
    // Has to run before EnterStatus: it enables the button, and status 2 must be able to disable
    // it afterwards.
    ScheduleInClassAnimation();

    const bool trial = IsTrial();
    const bool hour = !trial && (m_info->qzCourseType == 1 || m_info->qzCourseType == 14);
    const qint64 lead = hour ? kHourLeadSeconds : kLeadSeconds;
    const qint64 now = studentclock::Now();
    const qint64 d = m_info->startTime - now;
    // For a lesson from 10:00 to 11:00 of type 1, at 08:30 d is 5400, so the card takes status 2
    // and is due to open at 09:00. At 09:00 d equals the lead, which is no longer greater, and the
    // card goes straight to status 3. With the short lead it stays in status 1 until 09:57.
    if (d > lead) {
        EnterStatus(hour ? 2 : 1);
        m_enterAlarm->Arm(m_info->startTime - lead);
        // Armed together with the enter alarm, so OnGoEnterClassStatusSlot has nothing more to
        // arm.
        m_finishedAlarm->Arm(m_info->endTime);
    } else if (now >= m_info->endTime) {
        // The end itself already counts as finished, and no alarm is needed any more.
        EnterStatus(trial ? 4 : 5);
    } else {
        EnterStatus(3);
        m_finishedAlarm->Arm(m_info->endTime);
    }
}

void StudentGraphicsCourseItem::DeleteButton()
{
    StudentGraphicsCard::DeleteButton();
    // The lesson is let go with the button. The paint methods and StartPlayClassImage test for
    // this and then do nothing.
    m_info.reset();
}

void StudentGraphicsCourseItem::EnterStatus(int status)
{
    // Kept because a click sends the status along with the lesson.
    m_status = status;
    switch (status) {
    case 1:
        SetButtonText(tr("#GO_TO_PREPARE"));
        SetButtonEnabled(true);
        StartButtonPulse(10);
        break;
    // The same words as status 3, but disabled and without a pulse: a press gets the notice until
    // the enter alarm moves the card on.
    case 2:
        SetButtonText(tr("#GO_TO_ENTER_CLASS"));
        SetButtonEnabled(false);
        break;
    case 3:
        SetButtonText(tr("#GO_TO_ENTER_CLASS"));
        SetButtonEnabled(true);
        StartButtonPulse(60);
        break;
    case 4: {
        // With either absence mark the button offers the details in place of the report.
        const bool absent = m_info != nullptr && (m_info->status == QLatin1String("t_absent") ||
                                                  m_info->status == QLatin1String("s_absent"));
        SetButtonText(absent ? tr("#GO_TO_LOOK_DEATILS") : tr("#GO_TO_LOOK_REPORT"));
        SetButtonEnabled(true);
        StartButtonPulse(10);
        break;
    }
    // Status 5, a finished lesson that is not a trial, is handled here.
    default:
        SetButtonText(tr("#GO_TO_ENTER_CLASS"));
        SetButtonEnabled(true);
        StartButtonPulse(10);
        break;
    }
}

void StudentGraphicsCourseItem::OnGoEnterClassStatusSlot()
{
    EnterStatus(3);
}

void StudentGraphicsCourseItem::OnGoFinishedClassStatusSlot()
{
    // Without this an enter alarm still waiting could take a finished card back to status 3.
    m_enterAlarm->Stop();
    EnterStatus(IsTrial() ? 4 : 5);
}

void StudentGraphicsCourseItem::OnGoPrepareStatusSlot()
{
    EnterStatus(1);
}

void StudentGraphicsCourseItem::ScheduleInClassAnimation()
{
    SetButtonEnabled(true);
    const qint64 now = studentclock::Now();
    // For a lesson from 10:00 to 11:00 the animation starts at once from 10:00 on, nothing happens
    // from 11:00 on, and before 10:00 the alarm is armed for the start.
    if (m_info->startTime - now <= 0) {
        if (now < m_info->endTime) {
            StartPlayClassImage();
        }
        return;
    }
    if (m_inClassAlarm == nullptr) {
        m_inClassAlarm = new LessonAlarm(this);
        connect(m_inClassAlarm, &LessonAlarm::Rang, this, [this]() {
            // One alarm serves both ends of the lesson. The flag is read when it rings, not when
            // it is connected, and tells which end it was armed for.
            if (m_inClassEnds) {
                StopPlayClassImage();
            } else {
                StartPlayClassImage();
            }
        });
    }
    m_inClassEnds = false;
    m_inClassAlarm->Arm(m_info->startTime);
}

void StudentGraphicsCourseItem::StartPlayClassImage()
{
    if (m_info.isNull()) {
        return;
    }
    if (m_inClassAlarm != nullptr) {
        m_inClassAlarm->Stop();
    }
    // A frame of 0 or more means that the lesson is running; PaintFace and PaintOverFace both go
    // by it.
    m_frame = 0;
    if (m_frameTimer == nullptr) {
        m_frameTimer = new QTimer(this);
        connect(m_frameTimer, &QTimer::timeout, this, &StudentGraphicsCourseItem::InClassPlayImageSlot);
    }
    m_frameTimer->start(100);
    // The alarm is missing here when the lesson was already running as the card was made, because
    // ScheduleInClassAnimation returns before making one.
    if (m_inClassAlarm == nullptr) {
        m_inClassAlarm = new LessonAlarm(this);
        connect(m_inClassAlarm, &LessonAlarm::Rang, this, [this]() {
            if (m_inClassEnds) {
                StopPlayClassImage();
            } else {
                StartPlayClassImage();
            }
        });
    }
    m_inClassEnds = true;
    if (studentclock::Now() < m_info->endTime) {
        m_inClassAlarm->Arm(m_info->endTime);
    }
    // The blue badge belongs to the face, so the face picture has to be made again as well.
    UpdateFace();
}

void StudentGraphicsCourseItem::InClassPlayImageSlot()
{
    // The counter just grows, and painting reduces it to one of eight frames. Only the frame's
    // place is repainted, and the face picture stays good because the frame is not part of it.
    ++m_frame;
    update(kInClassFrame);
}

void StudentGraphicsCourseItem::StopPlayClassImage()
{
    if (m_inClassAlarm != nullptr) {
        m_inClassAlarm->Stop();
    }
    // Means not in class, so the badge and the frame are no longer drawn. The timer is stopped but
    // kept for a later start.
    m_frame = -1;
    if (m_frameTimer != nullptr) {
        m_frameTimer->stop();
    }
    UpdateFace();
}

void StudentGraphicsCourseItem::OnClickItemSlot()
{
    if (auto* timetable = qobject_cast<StudentTimeTableScene*>(scene())) {
        // The connection is asked for at every click. Without the unique flag a second click would
        // reach the scene's receivers twice.
        connect(this, &StudentGraphicsCardBase::SignalClickCardItem, timetable,
                &StudentTimeTableScene::SignalClickCardItem, Qt::UniqueConnection);
    }
    emit SignalClickCardItem(m_status, m_info);
}

// Only notes that the file is there; PaintFace and PaintTeacher load it at the next paint. Other
// task ids cause no repaint.
void StudentGraphicsCourseItem::PictureArrived(int taskId)
{
    if (taskId == kCoverTask) {
        m_coverReady = true;
    } else if (taskId == kTeacherTask) {
        m_teacherReady = true;
    } else {
        return;
    }
    UpdateFace();
}

// Gives today's name or month, day and weekday, followed by the times, as in " 14:05-14:50". Month
// and day have two digits: month 3, day 5 become 03 and 05.
QString StudentGraphicsCourseItem::MakeDateText(qint64 start, qint64 end, bool alwaysDate)
{
    QDateTime startTime;
    QDateTime endTime;
    TimeUtils::CRTSecondToDateTime(start, startTime);
    TimeUtils::CRTSecondToDateTime(end, endTime);
    QDateTime now;
    TimeUtils::CRTSecondToDateTime(studentclock::Now(), now);
    QString text;
    if (!alwaysDate && now.date() == startTime.date()) {
        text = tr("#TODAY_NAME");
    } else {
        static const char* const kDays[] = {"MONDAY_NAME", "TUESDAY_NAME",  "WEDNESDAT_NAME", "THURSDAY_NAME",
                                            "FRIDAY_NAME", "SATURDAY_NAME", "SUNDAY_NAME"};
        const QDate date = startTime.date();
        // QDate counts Monday as 1 and Sunday as 7 and gives 0 for an invalid date; the bound
        // keeps the index inside the table then too.
        text = QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')) + tr("#MONTH_NAME") +
               QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0')) + tr("#DAY_NAME") +
               QLatin1Char(' ') + tr(kDays[qBound(1, date.dayOfWeek(), 7) - 1]);
    }
    return text + QStringLiteral(" %1-%2").arg(startTime.time().toString(QStringLiteral("HH:mm")),
                                               endTime.time().toString(QStringLiteral("HH:mm")));
}

QString StudentGraphicsCourseItem::MakeMinutesText(qint64 start)
{
    const qint64 d = start - studentclock::Now();
    if (d >= 60) {
        // Minutes are rounded up: 60 seconds give 119 / 60 = 1, 61 give 120 / 60 = 2 and 121 give
        // 3.
        return QString::number((d + 59) / 60) + tr("#MINUTE_NAME");
    }
    // The last minute reads 1 right down to zero seconds, where the formula above would give 0.
    // After the start the text is empty.
    if (d >= 0) {
        return QStringLiteral("1") + tr("#MINUTE_NAME");
    }
    return QString();
}

void StudentGraphicsCourseItem::PaintTeacher(QPainter* painter)
{
    StudentTimetablePictures* pictures = StudentTimetablePictures::GetInstance();
    painter->setFont(CardFont(24));
    painter->setPen(QColor(102, 102, 102));
    // The block is built from the right edge: a margin of 60, the name, a gap of 24, then the
    // photo. With a name 100 wide the photo starts 60 + 100 + 24 + 72 = 256 from the edge.
    const int w = m_texts.teacherWidth;
    painter->drawText(QRectF(kCardWidth - w - 60, 591, w, 72), Qt::AlignRight | Qt::AlignVCenter,
                      m_texts.teacherShown);
    const QRectF photo(kCardWidth - w - 60 - 72 - 24, 591, 72, 72);
    // Until the photo has arrived and loads, the default one is drawn.
    if (m_teacherReady && m_teacher.isNull()) {
        m_teacher.load(m_teacherPath);
    }
    DrawPicture(painter, photo, m_teacher.isNull() ? pictures->DefaultTeacher() : m_teacher);
    DrawPicture(painter, photo, pictures->TeacherFrame());
}

// The face picture is made for this rectangle too, so a header outside it would be cut off while
// the row moves.
QRectF StudentGraphicsCourseItem::boundingRect() const
{
    // The course-type header stands out above the card: a scrolling row
    // must repaint it too.
    return StudentGraphicsCard::boundingRect().adjusted(0, -kHeaderOverhang, 0, 0);
}

// Compares the lesson and the clock with the texts made last, and returns true when the face would
// look different. Wrapping and measuring are done again only for texts that changed, as this runs
// at every paint.
bool StudentGraphicsCourseItem::RefreshFace()
{
    if (m_info.isNull()) {
        return false;
    }
    PaintTexts& t = m_texts;
    // Forces the first layout even for an empty text, which would otherwise count as unchanged and
    // leave its lines and widths unmade.
    const bool first = !t.made;
    bool changed = first;
    const auto keep = [&changed](QString& kept, const QString& now) {
        if (kept == now) {
            return false;
        }
        kept = now;
        changed = true;
        return true;
    };
    keep(t.courseType, m_info->courseTypeName);
    keep(t.h5Tag, m_info->isSupportH5 != 0 ? m_info->h5TagName : QString());
    keep(t.absent, m_info->absent);
    // Titles break between words; what the box cannot hold is elided. A
    // name the course gives in both languages alike, or that the class name
    // repeats, shows once.
    const QString cn = m_info->courseNameCn.trimmed();
    const QString en = m_info->courseNameEn.trimmed();
    // "A" and "B" give "A B", "A" and "A" give "A", and if one name is empty the other stands
    // alone.
    const QString title = en.isEmpty() || en == cn ? cn : cn.isEmpty() ? en : cn + QLatin1Char(' ') + en;
    const QString className =
        m_info->courseClassName.trimmed() == cn || m_info->courseClassName.trimmed() == en
            ? QString()
            : m_info->courseClassName;
    // The call to keep stands first on purpose: with the operands swapped, the first run would
    // skip it and the text would not be stored.
    if (keep(t.title, title) || first) {
        const QFont& font = CardFont(48);
        t.titleLines = WrapLines(font, kTitleBox.width(), WrappedLinesFit(font, kTitleBox), t.title);
    }
    if (keep(t.className, className) || first) {
        const QFont& font = CardFont(36);
        t.classLines =
            WrapLines(font, kClassBoxWidth,
                      WrappedLinesFit(font, QRectF(0, 0, kClassBoxWidth, kClassBoxHeight)), t.className);
    }
    if (keep(t.teacher, m_info->teaName) || first) {
        const QFontMetrics metrics(CardFont(24));
        t.teacherShown = metrics.elidedText(t.teacher, Qt::ElideRight, 260);
        t.teacherWidth = metrics.horizontalAdvance(t.teacherShown) + 5;
    }
    // The time line follows the clock: made again once a second has passed.
    const qint64 now = studentclock::Now();
    if (t.second != now || t.start != m_info->startTime || t.end != m_info->endTime) {
        t.second = now;
        t.start = m_info->startTime;
        t.end = m_info->endTime;
        const qint64 d = m_info->startTime - now;
        // Runs from 3600 seconds before the start, shown as 60 minutes, down to 1. At 3601 and
        // from the start on the date is shown instead.
        const bool countdown = d > 0 && d <= 3600;
        if (countdown != t.countdown) {
            t.countdown = countdown;
            changed = true;
        }
        if (countdown) {
            if (keep(t.timeLabel, tr("#DISTANCE_FROM_CALSS_TIME") + QStringLiteral("  "))) {
                t.labelWidth = QFontMetrics(CardFont(48)).horizontalAdvance(t.timeLabel);
            }
            // Because this goes through keep, the face is marked stale only when the minute number
            // changes, not every second.
            keep(t.timeValue, MakeMinutesText(m_info->startTime));
        } else {
            // Once the lesson has started the full date is shown even if it is today.
            keep(t.timeLabel, MakeDateText(m_info->startTime, m_info->endTime, d <= 0));
        }
    }
    t.made = true;
    return changed;
}

void StudentGraphicsCourseItem::PaintFace(QPainter* painter)
{
    if (m_info.isNull()) {
        return;
    }
    // The texts are ready because paint calls RefreshFace first.
    const PaintTexts& t = m_texts;
    StudentTimetablePictures* pictures = StudentTimetablePictures::GetInstance();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    StudentGraphicsCardBase::PaintFace(painter);
    // (The teacher block is drawn once, after the date line it may overlap.)

    const int type = m_info->qzCourseType;
    // Types 0 and 16 take header 2, types 1 and 26 take header 3, and all others take header 4.
    const int header = (type == 0 || type == 16) ? 2 : (type == 1 || type == 26) ? 3 : 4;
    const QRectF head((kCardWidth - 548) / 2, -kHeaderOverhang, 548, 140);
    DrawPicture(painter, head, pictures->Header(header));
    painter->setFont(CardFont(36));
    painter->setPen(Qt::white);
    painter->drawText(head, Qt::AlignCenter, t.courseType);

    const QRectF cover(60, 160, 472, 354);
    if (m_coverReady && m_cover.isNull()) {
        m_cover.load(m_coverPath);
    }
    DrawPicture(painter, cover, m_cover.isNull() ? pictures->DefaultCover() : m_cover);
    DrawPicture(painter, cover, pictures->CoverFrame());

    painter->setFont(CardFont(48));
    painter->setPen(QColor(30, 30, 30));
    QRectF drawn = DrawWrappedLines(*painter, kTitleBox, Qt::AlignLeft, t.titleLines);
    // From here y runs down the column and each block starts below the last. At the most the title
    // ends at 290, the class name fills 314 to 404 and the tag 444 to 502, which is still above
    // the time line at 594.
    double y = qMin(drawn.bottom(), kTitleBox.bottom());
    if (!t.className.isEmpty()) {
        painter->setFont(CardFont(36));
        painter->setPen(QColor(153, 153, 153));
        painter->setRenderHint(QPainter::Antialiasing);
        y += 24;
        drawn = DrawWrappedLines(*painter, QRectF(556, y, kClassBoxWidth, kClassBoxHeight), Qt::AlignLeft,
                                 t.classLines);
        y = qMin(drawn.bottom(), y + kClassBoxHeight);
    }
    if (!t.h5Tag.isEmpty()) {
        painter->setFont(CardFont(36));
        painter->setPen(QColor(153, 153, 153));
        y += 40;
        const QRectF tag(556, y, 168, 58);
        painter->drawText(tag, Qt::AlignCenter, t.h5Tag);
        painter->drawRoundedRect(tag, 5, 5);
    }

    painter->setFont(CardFont(48));
    painter->setPen(QColor(30, 30, 30));
    if (t.countdown) {
        // The red value starts where the measured label ends, and both share 700 units: a label
        // 400 wide leaves 300 for the value, starting at 460.
        const int lw = t.labelWidth;
        painter->drawText(QRectF(60, 594, lw, 66), Qt::AlignLeft | Qt::AlignVCenter, t.timeLabel);
        painter->setPen(QColor(255, 0, 0));
        painter->drawText(QRectF(60 + lw, 594, 700 - lw, 66), Qt::AlignLeft | Qt::AlignVCenter, t.timeValue);
    } else {
        painter->drawText(QRectF(60, 594, 700, 66), Qt::AlignLeft | Qt::AlignVCenter, t.timeLabel);
    }
    PaintTeacher(painter);

    painter->setRenderHint(QPainter::Antialiasing);
    if (!t.absent.isEmpty()) {
        const QRectF badge(846, 84, 194, 72);
        QPainterPath path;
        path.addRoundedRect(badge, 37, 37);
        painter->fillPath(path, QColor(255, 113, 113));
        painter->setFont(CardFont(36));
        painter->setPen(Qt::white);
        painter->drawText(badge, Qt::AlignCenter, t.absent);
    }
    // This badge covers 810 to 1040 and the absent badge 846 to 1040, so when both apply this one,
    // drawn later, hides the other. The words start at 894, just right of the turning frame.
    if (m_frame >= 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(810, 84, 230, 72), 37, 37);
        painter->fillPath(path, QColor(38, 183, 255));
        painter->setFont(CardFont(36));
        painter->setPen(Qt::white);
        painter->drawText(QRectF(894, 84, 146, 72), Qt::AlignLeft | Qt::AlignVCenter, tr("#IN_CLASS"));
    }
}

// Runs after either way of drawing the face, so the frame always lies on top of the blue badge.
void StudentGraphicsCourseItem::PaintOverFace(QPainter* painter)
{
    // The in-class frame turns every 100 ms: drawn over the face picture.
    if (!m_info.isNull() && m_frame >= 0) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        DrawPicture(painter, kInClassFrame, StudentTimetablePictures::GetInstance()->InClass(m_frame % 8));
    }
}
