#pragma once

#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"
#include "widgets/ImageColorButton.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class ScaledImageWidget;
class TokoAssistNetTask;

// One teaching video of the assist catalogue.
struct toko_assist_command_s
{
    QString id;
    QString classify_id;
    QString name_cn;
    QString name_en;
    qint32 win_width = 0;
    qint32 win_height = 0;
    qint32 position_x = 0;
    qint32 position_y = 0;
    QString icon;
    QString video;
    QString video_md5;
    QString time;
    bool flag1 = false;
    bool flag2 = false;
};

// A group of teaching videos.
struct toko_assist_classify_s
{
    QString id;
    QString name_en;
    QString name_cn;
    QString text1;
    QString text2;
    bool loaded = false;
    QList<toko_assist_command_s> options;
};
Q_DECLARE_METATYPE(toko_assist_command_s)

namespace tokoassist {
// Where an option's video is kept in the player's folder: its MD5 and
// ".mp4" (the name the courseware player looks up), or "" without a
// usable MD5.
QZUIROOM_API QString LocalVideoName(const toko_assist_command_s& option);
// Milliseconds since the epoch unless a test set a clock.
QZUIROOM_API qint64 NowMs();
QZUIROOM_API void SetClockForTests(std::function<qint64()> clock);
} // namespace tokoassist

// The catalogue's popup: classifies on the left, their options on the
// right, scrolled in step.
//
// Threads: GUI thread.
class QZUIROOM_API TokoAssistOptionWnd : public QWidget
{
    Q_OBJECT
public:
    TokoAssistOptionWnd(bool english, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    bool UpdateWnd(const QList<toko_assist_classify_s>& list);
    void ShowWnd(int x, int y);
    void SetWndPos(int x, int y);
    void GetClassifyEnName(const QString& classifyId, QString& name) const;

    QListWidget* ClassifyList() const { return m_classifyList; }
    QListWidget* OptionList() const { return m_optionList; }
    int PendingIcons() const { return m_pendingIcons.size(); }
    // The cursor position in window coordinates the focus-loss rule reads
    // (tests set one; otherwise the real cursor).
    void SetCursorForTests(std::function<QPoint()> cursor) { m_cursor = std::move(cursor); }
    // The option list's entry clicked (the list's own click comes here).
    void OnOptionClicked(QListWidgetItem* item);
    void OnClassifyChanged(QListWidgetItem* current);
    void OnOptionScrolled(int value);
    bool ScrollSyncSuppressed() const { return m_suppressSync; }

signals:
    void signalSelectOption(const QString& classifyId, const toko_assist_command_s& option);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void UpdateOptionsIcon();
    QPoint CursorInWindow() const;

    bool m_english = false;
    ScaledImageWidget* m_head = nullptr;
    ScaledImageWidget* m_body = nullptr;
    ScaledImageWidget* m_group = nullptr;
    QListWidget* m_classifyList = nullptr;
    QWidget* m_optionContainer = nullptr;
    QListWidget* m_optionList = nullptr;
    QList<toko_assist_classify_s> m_classifies;
    QHash<QListWidgetItem*, QLabel*> m_pendingIcons;
    QHash<QListWidgetItem*, QPair<int, int>> m_positions;
    qint64 m_stampMs = 0;
    bool m_suppressSync = false;
    std::function<QPoint()> m_cursor;
};

// The panel's model: keeps every catalogue it is handed and relays the
// view's play requests to the courseware player.
//
// Threads: GUI thread; the bus delivers here directly.
class QZUIROOM_API ModelTokoAssist : public RoomModelDelegate
{
    Q_OBJECT
public:
    explicit ModelTokoAssist(const RoomContext* context);
    ~ModelTokoAssist() override;

    void InitModel() override;
    void OnPlayVideo(int kind, QString json);
    const QList<toko_assist_classify_s>& Catalogue() const { return m_list; }

public slots:
    void UpdateSourceData(const void* list);

signals:
    void signalSetPlayVideoInfo(int kind, QString json);

private:
    QList<toko_assist_classify_s> m_list;
};

// The panel's view: the teacher's caption button, the popup, and the choice
// (a course log record and a play request).
//
// Threads: GUI thread.
class QZUIROOM_API ViewTokoAssist : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewTokoAssist(const RoomContext* context);
    ~ViewTokoAssist() override;

    void InitView() override;
    void CreateCaptionTokoAssist();
    void CreateAssistWnd();
    void UpdateWnd(const QList<toko_assist_classify_s>& list);

    QWidget* Container() const { return m_container; }
    ImageColorButton* Button() const { return m_button; }
    TokoAssistOptionWnd* Window() const { return m_window; }
    // The choice record written for an option (also the log's text).
    QString ChoiceRecord(const toko_assist_command_s& option) const;
    static QString PlayRequest(const toko_assist_command_s& option);
    // The accepted choices' filter starts anew (tests).
    static void ResetChoiceStampForTests();

public slots:
    void OnClickedTokoAssistBtn();
    void OnSelectOption(const QString& classifyId, const toko_assist_command_s& option);

private:
    QPointer<QWidget> m_container;
    QPointer<ImageColorButton> m_button;
    QPointer<TokoAssistOptionWnd> m_window;
};

// Fetches the course's assist catalogue (classifies, then each one's
// options), hands it to the panel once, then downloads every icon and
// video the player's folder lacks, one at a time.
//
// Threads: GUI thread; replies arrive queued on it.
class QZUIROOM_API ModelTokoAssistFileDownload : public RoomModelDelegate
{
    Q_OBJECT
public:
    static constexpr unsigned long kClassifyTask = 603;
    static constexpr unsigned long kOptionTask = 604;
    static constexpr unsigned long kDownloadTask = 605;

    explicit ModelTokoAssistFileDownload(const RoomContext* context);
    ~ModelTokoAssistFileDownload() override;

    void InitModel() override;
    virtual void InitModelQueryTokoAssist();
    virtual void GetDetailCourseType(QString& courseType);

    const QList<toko_assist_classify_s>& Catalogue() const { return m_catalogue; }
    QStringList Queue() const { return m_queue; }
    QString DownloadFolder() const { return m_folder; }
    int OptionQueries() const { return m_optionQueries; }

public slots:
    void slotQueryTokoAsssitInfosFinished(unsigned long kind, int error, QByteArray body, QVariant tag);
    void slotDownloadFileFinished(unsigned long kind, bool ok, QString path, QVariant tag);

signals:
    void signalUpdateTokoAssistData(const void* catalogue);
    // The queue is empty (tests and logs).
    void downloadsFinished();

protected:
    void CreateQZPDonloadDir();
    void ParseClassifyInfos(const QByteArray& body);
    void ParseOptionInfos(const QByteArray& body);
    void RequestAssistCommand();
    void RequestAssistCommandFile();

private:
    QString LocalNameFor(const QString& address) const;

    QPointer<TokoAssistNetTask> m_netTask;
    QString m_folder;
    QList<toko_assist_classify_s> m_catalogue;
    QStringList m_queue;
    QString m_currentName;
    QString m_currentPath;
    int m_optionQueries = 0;
};

class QZUIROOM_API ViewTokoAssistFileDownload : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewTokoAssistFileDownload(const RoomContext* context) : RoomViewDelegate(context) {}
};
