#pragma once

#include "widgets/ScaledImageWidget.h"

#include <QPixmap>
#include <functional>
#include <memory>

class ClearCacheThread;
class ImageColorButton;
class QLabel;

// The settings window's small pop-up. Kind 1 asks whether to clear the
// caches, then empties the course folders on a worker thread while it shows
// an animation and the shrinking size, then says it is done and closes after
// 2 s with the exit signal (the program restarts). Kinds 0 (language) and 2
// (browser GPU use) ask whether to restart now: yes closes with the exit
// signal, no closes without it.
//
// Threads: GUI thread. The worker touches nothing of the pop-up; its
// finished() arrives here queued. The pop-up's end waits for no worker: one
// still running frees itself when it ends. The size shown while cleaning is
// walked on a pool thread.
class ClearCachePopWidget : public ScaledImageWidget
{
    Q_OBJECT
public:
    enum Kind
    {
        kLanguage = 0,
        kCache = 1,
        kGpu = 2,
    };

    ClearCachePopWidget(QWidget* parent, int kind, const QString& sizeText);
    // langType as ConfigManager::GetLangType gives it (10, Turkish, widens
    // the cache page's yes button).
    ClearCachePopWidget(QWidget* parent, int kind, const QString& sizeText, int langType);
    ~ClearCachePopWidget() override;
    // Makes the clean-up's worker (a slow disk's stand-in for the tests);
    // empty for the plain one.
    using WorkerMaker = std::function<ClearCacheThread*()>;
    static void SetWorkerMakerForTests(WorkerMaker make);

    int Kind() const { return m_kind; }
    bool ExitFlag() const { return m_exit; }
    // Null until the clean-up starts.
    ClearCacheThread* Worker() const { return m_worker.get(); }
    int LoadingIndex() const { return m_loadingIndex; }

signals:
    void ClearCachePopWidgetExit();

public slots:
    void OnClearYesBtn();
    void OnClearNoBtn();
    void ClearCacheThreadFinish();
    void OnLanguageYesBtn();
    void OnLanguageNoBtn();

protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildRestartPage();
    void BuildCachePage(int langType);
    void BuildCleaningPage();
    void BuildFinishedPage();
    ImageColorButton* MakeButton(QWidget* page, const char* name, const char* picture, const QString& text,
                                 int width);
    QLabel* MakeLabel(QWidget* page, const char* name, const QString& text, int pixelSize);
    void ShowLoadingFrame();
    void StopTimer(int& id);

    int m_kind = kLanguage;
    QString m_sizeText;
    QWidget* m_cachePage = nullptr;
    QWidget* m_cleaningPage = nullptr;
    QWidget* m_finishedPage = nullptr;
    QWidget* m_restartPage = nullptr;
    QLabel* m_loadingPicture = nullptr;
    QLabel* m_loadingSize = nullptr;
    std::unique_ptr<ClearCacheThread> m_worker;
    std::unique_ptr<QPixmap> m_loading;
    int m_loadingIndex = 0;
    int m_sizeTimer = 0;
    bool m_sizing = false;
    int m_animationTimer = 0;
    int m_closeTimer = 0;
    bool m_exit = false;
};
