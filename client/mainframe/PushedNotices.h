#pragma once

#include <QObject>
#include <QString>
#include <functional>

// Shows the desktop notices the push service sends, as plain text in the user's language.
//
// Threads: GUI thread only.
class PushedNotices : public QObject
{
    Q_OBJECT
public:
    // Shows a notice in the middle of the screen or in its corner; may be empty.
    using Show = std::function<void(const QString& title, const QString& text, bool centred)>;

    // Listens on the bus for as long as it lives.
    explicit PushedNotices(Show show, QObject* parent = nullptr);
    // The program's: a notice box over the notice parent.
    static Show OnDesktop();
    ~PushedNotices() override;

public slots:
    void OnNoticePushMessage(unsigned long dwType, QString strJson);

private:
    void ConnectBus(bool connectSignals);
    void ShowNotice(const QString& json, bool centred);

    Show m_show;
};
