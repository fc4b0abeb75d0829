#pragma once

#include "ProcessInspector.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVector>
#include <QWidget>

// The check box of a removable row: an orange rounded box with a white
// tick, a soft halo under the mouse.
class ProcessCheckBox : public QCheckBox
{
public:
    explicit ProcessCheckBox(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(24, 24); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// "Device Status": the four figures, the busiest processes with check
// boxes, the product's processes, "Refresh" and "Clean Selected". It shows
// what the ball gives it and reports the user's choice through signals.
//
// Threads: the GUI thread.
class CleanupPanel : public QWidget
{
    Q_OBJECT
public:
    explicit CleanupPanel(QWidget* parent = nullptr);

    void setMetrics(double cpu, int memoryLoad, quint64 availableMb, int rtt);
    void setRemovableProcesses(const QVector<ProcessInspector::ProcessInfo>& processes);
    void setProductProcesses(const QVector<ProcessInspector::ProcessInfo>& processes);
    const QVector<ProcessInspector::ProcessInfo>& removableProcesses() const { return m_removable; }

    // The value label of a cell: 0 processor, 1 memory, 2 free memory, 3 delay.
    QLabel* valueLabel(int cell) const { return m_values[cell]; }
    QListWidget* removableList() const { return m_removableList; }
    QListWidget* productList() const { return m_productList; }
    QPushButton* cleanupButton() const { return m_cleanup; }
    QPushButton* refreshButton() const { return m_refresh; }

    // The text and colour of each cell for the figures.
    static QString LoadColor(int load);
    static QString DelayColor(int rtt);
    static QString FreeMemoryText(quint64 mb);

signals:
    void refreshRequested();
    void cleanupRequested(const QVector<ulong>& processIds);
    void hideCleanPanel();
    void sendCheckProcessList(const QJsonArray& select_name);
    void sendrefreshLog();

public slots:
    void handleCleanupClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshMetricCells();
    void updateCleanupButton();
    void fillList(QListWidget* list, const QVector<ProcessInspector::ProcessInfo>& entries, bool checkable,
                  const QString& emptyText);
    QWidget* createProcessRow(const ProcessInspector::ProcessInfo& info, bool checkable);

    QLabel* m_values[4] = {};
    QLabel* m_units[4] = {};
    QListWidget* m_removableList = nullptr;
    QListWidget* m_productList = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_cleanup = nullptr;
    double m_cpu = 0;
    int m_memoryLoad = 0;
    quint64 m_availableMb = 0;
    int m_rtt = -1;
    QVector<ProcessInspector::ProcessInfo> m_removable;
    QVector<ProcessInspector::ProcessInfo> m_product;
};
