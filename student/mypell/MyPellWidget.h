#pragma once

#include <QByteArray>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class ImageAutoZoomButton;
class MyCapture;
class QLabel;
class QPushButton;

// The student's personal centre: round picture, level badge, English name,
// sex, birthday and constellation, fetched from the student web service at
// every show. Values edited here go back to the server on the back button,
// only those changed on this visit.
//
// Threads: GUI thread.
class MyPellWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString englishName READ EnglishName)
    Q_PROPERTY(QString sexText READ SexText)
    Q_PROPERTY(QString birthday READ Birthday)
    Q_PROPERTY(QString levelText READ LevelText)
    Q_PROPERTY(bool loaded READ IsLoaded)
public:
    enum TaskId : unsigned long
    {
        kGetUserInfo = 702,
        kSetUserInfo = 703,
        kPicture = 705,
    };

    explicit MyPellWidget(QWidget* parent = nullptr);
    ~MyPellWidget() override;

    // The sign of the zodiac of a "yyyy-MM-dd" date; empty for a text of
    // another form, a month outside 1-12 or an impossible day.
    static QString ConstellationOfBirthday(const QString& text);
    static QPixmap MakeRoundPicture(const QPixmap& source, int radius);

    QString EnglishName() const;
    QString SexText() const;
    QString Birthday() const;
    QString Constellation() const;
    // "" while the no-level label shows.
    QString LevelText() const;
    bool IsLoaded() const { return m_loaded; }
    bool IsTipShown() const;
    ImageAutoZoomButton* BackButton() const { return m_backButton; }
    QPixmap CurrentPicture() const { return m_picture; }
    // The fields the back button would send now ("" keys: nothing changed).
    QMap<QString, QString> ChangedFields() const;
    QPushButton* SexButton() const { return m_sexButton; }
    QPushButton* BirthdayButton() const { return m_birthdayButton; }
    QPushButton* NameInputButton() const { return m_nameInputButton; }
    QPushButton* HelpButton() const { return m_helpButton; }
    QPushButton* PictureButton() const { return m_pictureButton; }
    // The picture choices whose upload is still on its way.
    int PendingCaptures() const;

signals:
    void OnChangePageSignal();

public slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);
    // The dialogs' answers.
    void SlotSelectDate(QString birthday_date);
    void SlotSelectSexText(QString cur_sex);
    void SlotInputEnglishName(QString english_name);
    void SlotSelectEnglishName(QString english_name);
    void SlotCurPicture(const QPixmap* pixmap);

private slots:
    void SlotBackBtnClicked();
    void SlotSexBtnClicked();
    void SlotBirthdayBtnClicked();
    void SlotInputEnglishBtnClicked();
    void SlotSelectEnglishBtnClicked();
    void SlotCameraBtnClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Layout();
    void BuildRows();
    void RequestUserInfo();
    void SubmitUserInfo();
    void UpdateEnglishNameTip();
    void OnGetUserInfoResponse(int resCode, const QByteArray& body);
    // Shows a dialog over the main window; without one it is dropped.
    void ShowDialog(QWidget* dialog);

    QPixmap m_background;
    QPixmap m_panel;
    QPixmap m_picture;
    QPixmap m_camera;
    ImageAutoZoomButton* m_backButton = nullptr;
    QLabel* m_tip = nullptr;
    QLabel* m_level = nullptr;
    QLabel* m_noLevel = nullptr;
    QLabel* m_nameCaption = nullptr;
    QPushButton* m_nameValue = nullptr;
    QLabel* m_sexCaption = nullptr;
    QLabel* m_sexValue = nullptr;
    QPushButton* m_sexButton = nullptr;
    QPushButton* m_nameInputButton = nullptr;
    QPushButton* m_helpButton = nullptr;
    QPushButton* m_birthdayButton = nullptr;
    QPushButton* m_pictureButton = nullptr;
    QList<QPointer<MyCapture>> m_captures;
    QLabel* m_birthdayCaption = nullptr;
    QLabel* m_birthdayValue = nullptr;
    QLabel* m_constellationCaption = nullptr;
    QLabel* m_constellationValue = nullptr;
    bool m_rowsBuilt = false;
    bool m_loaded = false;
    // What the server said, so that back sends only what changed here.
    QString m_loadedName;
    QString m_loadedSex;
    QString m_loadedBirthday;
};
