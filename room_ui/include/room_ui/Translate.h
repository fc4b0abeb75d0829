#pragma once

#include "room/IRoomStateNotify.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"
#include "room_ui/RoomNetTasks.h"
#include "widgets/ScaledImageWidget.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVector>
#include <QWidget>
#include <string>
#include <vector>

class ImageCheckBox;
class QFrame;
class QJsonObject;
class QLineEdit;
class QPushButton;
class QZCefQt;
class TranslateWidget;
class ViewTranslateBase;

// Chat translation: a typed text or a copied chat message goes to the
// back-end's translation page and comes back into the translation window;
// an inline request's result goes back into the chat page at its message.
// A failed translation swaps the engine (Youdao, Sogou) for the next one.
//
// Threads: GUI thread. The room state hub calls onTranslateWhiteListChanged
// on its own thread; the list is re-posted here before anything uses it.
class QZUIROOM_API ModelTranslateBase : public RoomModelDelegate, public IRoomNotifyObserver
{
    Q_OBJECT
public:
    explicit ModelTranslateBase(const RoomContext* context);
    ~ModelTranslateBase() override;

    void InitModel() override;

    // typed: the user's own text, to be sent in another language; tag: the
    // chat message id of an inline request.
    void RequestTranslate(QString text, bool typed, RequestDefine kind, QString tag);
    void TranslateParticiples(QString text);
    void TranslateSwitchEn(QString id, QString text);
    void requestStudentInfo(RequestDefine kind, const QString& url);

    void onTranslateWhiteListChanged(const QList<std::string>& list) override;

    // The address RequestTranslate gets (public for tests).
    QString TranslateUrl(const QString& text, bool typed) const;
    bool IsYoudao() const { return m_youdao; }
    QString TranslationLanguage() const { return m_lang; }
    int PendingInlineCount() const { return m_pending.size(); }

public slots:
    void slotTranCut(QString id, QString text);
    void slotTranCopy(QString text);
    void slotTranContent(const QString& text);
    void slotNetTaskComplete(unsigned long kind, int code, QByteArray body, QVariant tag);

protected:
    // A room kind asks for the student's language here.
    virtual void onGetStuInfoBeforeTrans() {}

private:
    void OnNetDataTranslate(int code, const QByteArray& body, const QVariant& tag);
    void OnNetDataTranslateSwitchEn(int code, const QByteArray& body, const QVariant& tag);
    void onDealStuLangInfo(const QByteArray& body);
    void StoreWhiteList(const std::vector<std::string>& list);
    ViewTranslateBase* View() const;
    TranslateNetTask* Task();

    bool m_youdao = true;
    // (request tag, chat message id) of each unanswered inline request.
    QVector<QPair<QString, QString>> m_pending;
    std::vector<std::string> m_whiteList;
    QString m_lang;
    TranslateNetTask* m_task = nullptr;
    bool m_observing = false;
};

// The view half: the translate zone of the chat tool bar, the translation
// window, and the road of inline results to the chat model.
class QZUIROOM_API ViewTranslateBase : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewTranslateBase(const RoomContext* context);
    ~ViewTranslateBase() override;

    void InitView() override;
    void UnInitView() override {}
    void DestroyAllWnd() override;
    void RegisterNotify() override;

    virtual void ShowTranslateWnd();
    virtual void LoadTranslateRes(QString type, QString content);
    virtual bool IsTranslateParticiples();
    virtual void ShowTrancutTranslateText(QString id, QString text);

    TranslateWidget* Window() const { return m_window; }

signals:
    void signalSendChatText(QString text);
    void signalSendTrancutText(QString id, QString text);

protected slots:
    void slotShowTranslateZone(int state);
    void slotChatFrameMade(QWidget* frame);
    void slotTranslate();
    void slotReturnPressed();
    void slotTextChanged(const QString& text);
    void slotDeleteContent();
    void slotSendTranslateText(QString text);
    void slotCloseTranslateWidget();

private:
    // The zone, its input and buttons, where the room has them now.
    void FindZone();
    // Wires the zone's controls found under scope (the whole room when null).
    void WireControls(const QWidget* scope);
    void CloseTranslateWidget();
    void SetTranslateWidgetStatus(const bool& visible);
    ModelTranslateBase* Model() const;

    QFrame* m_zone = nullptr;
    QLineEdit* m_input = nullptr;
    QPointer<TranslateWidget> m_window;
    QPushButton* m_clear = nullptr;
    ImageCheckBox* m_participles = nullptr;
};

// The translation window: a small frameless window above the chat input
// row whose page shows one translation, reports the height it needs, and
// offers to send the translation as a chat message.
class QZUIROOM_API TranslateWidget : public QWidget
{
    Q_OBJECT
public:
    enum PageState : int
    {
        PAGE_IDLE = 0,
        PAGE_RELOADING = 1,
        PAGE_LOADED = 2,
    };
    static constexpr int kMaxPageHeight = 300;
    static constexpr int kCaptionHeight = 35;

    explicit TranslateWidget(QWidget* parent);
    ~TranslateWidget() override;

    void CreateTranslateWeb(QString url);
    void HandleTranslationRes(QString type, QString content, QPoint anchor);
    void ReloadWeb();
    void CloseTranslateWeb();
    static QString MakeTranslationJson(QString type, QString content);

    int PageStateValue() const { return m_pageState; }
    int PendingScripts() const { return m_scripts.size(); }
    QZCefQt* Browser() const { return m_browser; }

signals:
    void signSendTranslateText(QString text);
    void signCloseWidget();

public slots:
    void slotClose();
    void slotLoadEnd(QString url, bool mainFrame, int status);
    void slotJSCallCPlus(QString url, QString type, QString param);
    void slotCloseBrowserComplete();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // http and https addresses only; a test records them.
    virtual bool OpenWithDesktop(const QUrl& url);
    virtual void LogPageError(const QString& type, const QString& param, const QString& message);

private:
    // The page's Base64 JSON object; anything else is logged as the page's error under what.
    bool PageObject(const QString& type, const QString& param, const QString& what, QJsonObject* root);
    void InitLayout();
    void HeightReport(const QString& type, const QString& param);
    void PageButton(const QString& type, const QString& param);

    QPointer<QZCefQt> m_browser;
    int m_pageState = PAGE_IDLE;
    QVector<QString> m_scripts;
    bool m_bFirstShow = true;
    QPoint m_anchor;
    QString m_content;
    QPoint m_dragOrigin;
};

// The translate input row of the chat tool bar's translate zone: the line
// ("edit_input_text"), its clear button and the translate button.
class QZUIROOM_API TranslateInputWidget : public ScaledImageWidget
{
    Q_OBJECT
public:
    explicit TranslateInputWidget(QWidget* parent);
    ~TranslateInputWidget() override;
};
