#pragma once

#include "widgets/ScaledImageWidget.h"

#include <QString>
#include <QVector>
#include <functional>

class ClearCachePopWidget;
class ImageRadioButton;
class MirrorCustomButton;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

// The "System Setting" window: a mask over the main window with a panel of
// setting rows (start at log-in, reminder tone, eye protection, interface
// language, browser GPU use, own-video mirror, cache clean-up). Every
// control acts at once; a language or GPU change and the cache clean-up ask
// for a restart through ClearCachePopWidget, whose restart answer closes
// this window with SysConfigRestartVCSignal (to the bridge's restart
// request). The window deletes itself when closed.
//
// Threads: GUI thread. Only the cache pop-up's worker runs elsewhere, and
// this window never touches it.
class SystemConfigurationWidget : public ScaledImageWidget
{
    Q_OBJECT
public:
    // What the window reads of the program and where its usage events go;
    // tests replace single members.
    struct Environment
    {
        QString lang;     // the language in use (ConfigManager::GetLang)
        int langType = 0; // ConfigManager::GetLangType
        bool studyCenter = false;
        quint64 userId = 0; // operator id of the events; 0 without a user
        std::function<int()> eyeMode;
        std::function<void(bool on)> switchEyes;
        std::function<void()> checkEyes;
        std::function<void(int event, int action, quint64 operatorId, const QString& text)> insertLog;
        // The cache size text; run on a pool thread. Empty: the folders'.
        std::function<QString(const QString& byteWord)> cacheSizeText;

        static Environment FromProcess();
    };

    struct Language
    {
        int index = 0;
        QString code;
        QString label;
    };

    explicit SystemConfigurationWidget(QWidget* parent = nullptr);
    SystemConfigurationWidget(QWidget* parent, Environment environment);
    ~SystemConfigurationWidget() override;

    // A new window over the main window: its size and top-left corner,
    // application-modal, shown. Null (nothing opened) without a main window.
    static SystemConfigurationWidget* OpenOverMainWindow();
    static SystemConfigurationWidget* OpenOver(QWidget* main);

    const QVector<Language>& Languages() const { return m_languages; }
    bool RestartFlag() const { return m_restart; }
    quint64 UserId() const { return m_env.userId; }

signals:
    void CloseSysConfitMask();
    void SysConfigRestartVCSignal();
    void ChangeMirrorModeSignals(bool enable);

public slots:
    void OnCloseBtn();
    void OnCacheClearBtn();
    void OnAutoStartCheckSlot(int status);
    void OnAutoLoginCheckSlot(int status);
    void OnExitRadioBtnSlot();
    void OnSubCourseBtnSlot(bool bchecked);
    void OnOnlyMinRadioBtnSlot();
    void OnCnLanguageRadioBtnSlot();
    void OnEnLanguageRadioBtnSlot();
    void OnGpuOpenRadioBtnSlot();
    void OnGpuCloseRadioBtnSlot();
    void OnMirrorRadioBtnSlot();
    void OnNoMirrorRadioBtnSlot();
    void OnRealTimeLightOnBtnSlot();
    void OnRealTimeLightOffBtnSlot();
    void OnProtectEyeOnBtnSlot();
    void OnProtectEyeOffBtnSlot();
    void OnPopUpWidgetExitSlot();
    void OnCurrentIndexChangedSlot(int index);
    void OnMirrorStatus(bool status);

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowAutoStartAsOnDisk();
    void FillLanguages();
    void BuildControls();
    QWidget* AddRow(QWidget* list, const char* name, const char* labelKey, int labelPixelSize = 14);
    void AddSeparator(QWidget* list, const char* name);
    void BuildLanguageRow(QWidget* list);
    void BuildGpuRow(QWidget* list);
    void BuildMirrorRow(QWidget* list);
    void BuildCacheRow(QWidget* list);
    void SetInitialState();
    void RecordEvent(int event, int action, const QString& text = QString());
    void OpenPopUp(int kind, const QString& text);
    int LanguageIndexOf(const QString& code) const;

    Environment m_env;
    bool m_restart = false;
    bool m_settingUp = false;
    // Changes of the autostart box asked of the disk writer.
    int m_autoStartAsks = 0;
    QVector<Language> m_languages;
    QCheckBox* m_autoStartCheck = nullptr;
    QRadioButton* m_toneButton = nullptr;
    ImageRadioButton* m_eyeOnButton = nullptr;
    ImageRadioButton* m_eyeOffButton = nullptr;
    QComboBox* m_languageCombo = nullptr;
    QRadioButton* m_gpuOpenButton = nullptr;
    QRadioButton* m_gpuCloseButton = nullptr;
    QLabel* m_cacheSizeLabel = nullptr;
    MirrorCustomButton* m_horMirror = nullptr;
    MirrorCustomButton* m_verMirror = nullptr;
};
