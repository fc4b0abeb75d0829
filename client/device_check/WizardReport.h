#pragma once

// The device check wizard's report: asks the back end for its verdict on
// the run (the manager's report), shows "Evaluating..." meanwhile, and fills
// the result page's grid with the run's figures and the verdict, or shows
// the page's error face when the report fails.
//
// Threads: GUI thread (the manager's replies arrive there).

#include <QMap>
#include <QObject>
#include <QString>

class WizardPages;

class WizardReport : public QObject
{
    Q_OBJECT
public:
    WizardReport(WizardPages& pages, QObject* parent);

    // Asks for the verdict (again); the result page evaluates until it comes.
    void Request();

signals:
    // The verdict is on the result page.
    void resultShown();
    // The report failed; the result page shows its error face.
    void failed();

private:
    void OnVerdict(const QMap<QString, int>& detail, int state);
    void OnFailed();

    WizardPages& m_pages;
};
