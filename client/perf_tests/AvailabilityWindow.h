#pragma once

// The "QZ Function Availability Check" panel: which classroom functions this
// computer may use (as the main window's access rules decided) and whether
// ManyCam or Krisp is running. A frameless panel owned by the main window,
// centred over it at each show and dragged by its title bar.
//
// Threads: GUI thread; the running programs are probed on a pool thread at
// each fill, and their rows filled on the GUI thread once it answers.

#include <QFutureWatcher>
#include <QList>
#include <QPoint>
#include <QString>
#include <QVector>
#include <QWidget>
#include <functional>

class QLabel;
class QFrame;

enum AvailabilityItemKind : int
{
    Beauty = 0,
    VirtualBackground = 1,
    Sticker = 2,
    NoiseReduction = 3,
    AccentConversion = 4,
    ManyCamApp = 5,
    KrispApp = 6,
};

struct AvailabilityItem
{
    int kind = 0;
    QString title;
    QString description;
    bool flag = false;
};

struct AvailabilitySummary
{
    bool qualified = false;
    QString title;
    QString description;
    QList<AvailabilityItem> features;
    QList<AvailabilityItem> apps;
};

class AvailabilityWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AvailabilityWindow(QWidget* parent = nullptr);

    void UpdateAvailability(bool qualified, bool denoise, bool beauty, bool krisp, bool sticker, bool vb,
                            bool accentSwitch);
    const AvailabilitySummary& Summary() const { return m_summary; }
    // The strip of that height at the top of the window it opens over (its
    // caption bar) stays clear: the window opens no higher than under it,
    // as far as the screen lets it.
    void KeepClearOfTop(int height) { m_clearTop = height; }
    // How many running processes of this user have a name that begins with
    // the text (Tools::GetProcessCount unless replaced).
    static void SetProcessCounter(std::function<int(const QString&)> counter);
    static QString IconPath(int kind);

signals:
    // The running programs' rows of the last fill are in (until then they
    // read as being checked).
    void AppsProbed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Apply();
    void ApplyApps();
    void ApplyMask();
    // The programs' rows; those not probed yet (past running) read as
    // being checked.
    QList<AvailabilityItem> AppRows(bool qualified, const QVector<bool>& running) const;
    void OnAppsProbed();

    AvailabilitySummary m_summary;
    QWidget* m_titleBar = nullptr;
    QWidget* m_featureCard = nullptr;
    QPoint m_dragOffset;
    QLabel* m_statusImage = nullptr;
    QLabel* m_overallTitle = nullptr;
    QLabel* m_overallDescription = nullptr;
    QList<QLabel*> m_featureIcons;
    QList<QWidget*> m_featureRows;
    QList<QFrame*> m_featureDividers;
    QList<QLabel*> m_featureTitles;
    QList<QLabel*> m_featureDescriptions;
    QList<QLabel*> m_featurePills;
    QList<QLabel*> m_appIcons;
    QList<QWidget*> m_appCards;
    QList<QLabel*> m_appTitles;
    QList<QLabel*> m_appWarnings;
    QList<QLabel*> m_appDescriptions;
    int m_clearTop = 0;
    int m_side = 0; // its design size, square
    QFutureWatcher<QVector<bool>> m_probe;
};
