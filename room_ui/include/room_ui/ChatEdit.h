#pragma once

#include "room_ui/ChatRecords.h"
#include "room_ui/QZUIRoomExport.h"

#include <QTextDocumentFragment>
#include <QTextEdit>

class RoomContext;
class QImage;

// The chat input box ("text_chat_edit"): text and pictures. A picture
// pasted or dropped in is first written to the signed-in user's picture
// folder under the MD5 of its bytes (".jpg"), so the name the others
// receive is the one the upload uses. GetEditValues hands the content over
// as pieces: text runs and picture files, in order.
//
// Threads: GUI thread only.
class QZUIROOM_API ChatEdit : public QTextEdit
{
    Q_OBJECT
public:
    // Text files dropped or pasted in are read whole on the GUI thread; a
    // larger one is refused.
    static constexpr qint64 kMaxTextFileBytes = 1024 * 1024;

    ChatEdit(const RoomContext* context, QWidget* parent);
    ~ChatEdit() override;

    void SetChatEnable(bool enable);
    void GetEditValues(ChatEditValues& values) const;
    // The picture folder of the signed-in user.
    QString PictureFolder() const;
    // A drag over the box's place held before the box was made, taken as
    // over the box's viewport: the drag's events go to the widget that
    // accepted its entry, so they are handed over here, not sent again.
    bool TakeDrag(QEvent* event) { return viewportEvent(event); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void InsertPicture(const QString& md5, const QImage& image);

    const RoomContext* m_context = nullptr;
    bool m_muted = false;
    QTextDocumentFragment m_draft;
};
