#pragma once

#include "room_ui/MagicManager.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <memory>

class EmojiNetTask;
class QPushButton;

// The magic-expression pair. The model fetches the course's catalogue once,
// keeps pictures and packages in the cache folder (only missing files are
// fetched), hands the list to its MagicManager and plays what another
// member sends as user-defined data key 1. The view gives a teacher the
// caption button that opens the list under it.
//
// Threads: GUI thread only; net task completions arrive there.
class QZUIROOM_API ModelEmojiBase : public RoomModelDelegate
{
    Q_OBJECT
public:
    static constexpr long kUserDataKey = MagicManager::kUserDataKey;

    explicit ModelEmojiBase(const RoomContext* context);
    ~ModelEmojiBase() override;

    void RegisterUserDataHandle() override;
    void OnUserDefineDataNotify(quint64 classId, quint64 senderUid, long dataType, QString text) override;

    void UpdateMagicExpressionList();
    bool ParseEmojiListJson(const QString& text);
    int GetEmojiPage(const QString& id) const;
    void HideEmojiWindow();
    void ShowWnd(const QPoint& anchor, int page);
    MagicManager* GetMagicManager() const { return m_manager.get(); }

protected slots:
    void slotQueryEmojiListFinished(unsigned long kind, int error, QByteArray body, QVariant tag);

protected:
    void CreateEmojiPicDir();
    void OnMExpressionListUpdated();
    void DownloadFile(const QString& address, const QString& path, int kind);
    void OnRecvMagicData(quint64 userId, const QString& id);

private:
    std::shared_ptr<MagicManager> m_manager;
    QPointer<EmojiNetTask> m_netTask;
};

class QZUIROOM_API ViewEmojiBase : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewEmojiBase(const RoomContext* context);
    ~ViewEmojiBase() override;

    void InitView() override;
    void OnHide() override;
    void OnMove() override;
    void ShowEmojiWnd(int page);
    QPushButton* CaptionButton() const { return m_button; }

protected slots:
    void slotClickEmoji();

protected:
    bool CreateCationButton();

private:
    ModelEmojiBase* Model() const;

    QPointer<QPushButton> m_button;
};
