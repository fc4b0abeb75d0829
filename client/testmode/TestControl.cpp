/*
 * Lets a test inspect and drive the running program over a local socket, which StartIfEnabled
 * opens only when a test-mode setting names a place for it. Requests are lines of JSON: OnReadable
 * passes each line to Handle, which picks the work by "cmd", and most commands go through Locate
 * to turn an object name into a widget or a Qt Quick item. The work touches widgets directly, so
 * it belongs on the GUI thread. Answers go through one flusher task and are then posted back to be
 * written on the socket's own thread. A page script's value comes later than its answer, as the
 * pageReply property of the named object.
 */
#include "testmode/TestControl.h"

#include "app/BrowserPage.h"
#include "common/AppPaths.h"
#include "common/PeerUser.h"
#include "config/IniManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "room/IPCMessageEngine.h"
#include "testmode/LayoutCheck.h"
#include "thread/ThreadTask.h"
#include "utils/StallWatch.h"
#include "utils/Tools.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsObject>
#include <QGraphicsView>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>
#include <sys/types.h>

namespace {

// Bounds a request twice in OnReadable: as the most one readLine takes, and as the most that may
// wait in the socket without a newline.
constexpr int kMaxLineBytes = 4096;

// The three casts cover the usual widgets. Anything else, a Qt Quick item or a drawn item for
// instance, is asked for a property called text, and one without it gives an empty string. A plain
// QComboBox (currentText) or QTextEdit (plainText) has no such property, so its content is read
// with the "get" command instead.
QString TextOf(QObject* object)
{
    if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        return button->text();
    }
    if (auto* label = qobject_cast<QLabel*>(object)) {
        return label->text();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(object)) {
        return edit->text();
    }
    const QVariant text = object->property("text");
    return text.canConvert<QString>() ? text.toString() : QString();
}

// Callers pass only what they found shown, so "visible" is fixed to true here. The rectangle must
// already be in global coordinates.
QJsonObject Found(QObject* object, const QRect& global)
{
    QJsonObject found{
        {"ok", true},          {"visible", true},      {"x", global.x()},       {"y", global.y()},
        {"w", global.width()}, {"h", global.height()}, {"text", TextOf(object)}};
    // These keys are present only where the object has the property: a check box reports both, a
    // label has "enabled" but no "checked". A test must tell a missing key from false.
    for (const char* name : {"checked", "enabled"}) {
        const QVariant value = object->property(name);
        if (value.isValid()) {
            found.insert(QLatin1String(name), value.toBool());
        }
    }
    return found;
}

// isVisible stays true for the widgets of a minimised window, hence the last test. Being covered
// by another window does not count as hidden.
bool ShownOnScreen(const QWidget* widget)
{
    return widget->isVisible() && widget->window()->isVisible() && !widget->window()->isMinimized();
}

// An item that is drawn: itself and every ancestor visible and not fully
// transparent.
bool ItemShown(const QQuickItem* item)
{
    for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
        if (!at->isVisible() || at->opacity() <= 0.0) {
            return false;
        }
    }
    // An item without an area has no middle to press, so it counts as hidden even if its children
    // draw outside it.
    return item->width() > 0 && item->height() > 0;
}

// The first widget or page item named name: a shown one when there is one,
// else (unless shownOnly) any.
struct Target
{
    // Set whenever something was found, and null otherwise. Then exactly one of widget and item is
    // set too, and view goes with item: it is the widget whose scene holds it.
    QObject* object = nullptr;
    QWidget* widget = nullptr;
    QQuickItem* item = nullptr;
    QQuickWidget* view = nullptr;
    // False together with a non-null object means a hidden match, which Locate returns only to a
    // caller that did not ask for shownOnly.
    bool shown = false;
};

// "Outer/inner" names the widget inner inside a widget named Outer (for
// names a window uses more than once).
bool NameMatches(const QWidget* widget, const QString& name)
{
    // The split is at the last slash, so the outer part is one object name and not a path: "A/B/C"
    // looks for a widget C with an ancestor whose own name is "A/B". The ancestor may be at any
    // height above, not just the direct parent.
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        return widget->objectName() == name;
    }
    if (widget->objectName() != name.mid(slash + 1)) {
        return false;
    }
    const QString outer = name.left(slash);
    for (const QWidget* at = widget->parentWidget(); at != nullptr; at = at->parentWidget()) {
        if (at->objectName() == outer) {
            return true;
        }
    }
    return false;
}

// Widgets are searched before page items, but a shown page item still beats a hidden widget, since
// a hidden match is only remembered while the search goes on. allWidgets promises no order, so
// when two shown widgets share a name either may be returned; the "Outer/inner" form tells them
// apart.
Target Locate(const QString& name, bool shownOnly)
{
    Target hidden;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (!NameMatches(widget, name)) {
            continue;
        }
        if (ShownOnScreen(widget)) {
            return Target{widget, widget, nullptr, nullptr, true};
        }
        if (hidden.object == nullptr) {
            hidden = Target{widget, widget, nullptr, nullptr, false};
        }
    }
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* view = qobject_cast<QQuickWidget*>(widget);
        if (view == nullptr || view->rootObject() == nullptr) {
            continue;
        }
        // findChildren looks at descendants and leaves out the object it is called on, so the root
        // is compared and added by hand. Page items are compared with the whole name; the slash
        // form has no meaning for them.
        QList<QQuickItem*> items = view->rootObject()->findChildren<QQuickItem*>(name);
        if (view->rootObject()->objectName() == name) {
            items.prepend(view->rootObject());
        }
        for (QQuickItem* item : items) {
            if (ShownOnScreen(view) && ItemShown(item)) {
                return Target{item, nullptr, item, view, true};
            }
            if (hidden.object == nullptr) {
                hidden = Target{item, nullptr, item, view, false};
            }
        }
    }
    return shownOnly ? Target{} : hidden;
}

QJsonObject Find(const QString& name)
{
    // The search order is widgets, then page items, then drawn items. A name found nowhere is no
    // error: the last line answers ok with visible false, so a test can ask again until the thing
    // appears.
    const Target target = Locate(name, true);
    if (target.widget != nullptr) {
        QJsonObject found =
            Found(target.widget, QRect(target.widget->mapToGlobal(QPoint(0, 0)), target.widget->size()));
        // Where it lies in its window, and that window's native id: Qt's idea
        // of a window's place can lag behind the window manager's (a move
        // after its reparenting that Qt never heard of), the offset cannot.
        const QWidget* window = target.widget->window();
        // windowHandle is null until the window has a native side, and QWindow::winId would create
        // the native window if it had none. Asking handle() first keeps this look from changing
        // anything; the id is then "0".
        const QWindow* native = window->windowHandle();
        const QPoint offset = target.widget->mapTo(window, QPoint(0, 0));
        found.insert(QStringLiteral("window"), window->objectName());
        found.insert(QStringLiteral("windowXid"),
                     QString::number(native != nullptr && native->handle() != nullptr ? native->winId() : 0));
        found.insert(QStringLiteral("inWindowX"), offset.x());
        found.insert(QStringLiteral("inWindowY"), offset.y());
        return found;
    }
    if (target.item != nullptr) {
        const QQuickItem* item = target.item;
        // The scene of a QQuickWidget starts at the widget's top left corner, so scene coordinates
        // can go straight into the view's mapToGlobal. The result is not cut to the view: an item
        // scrolled partly out keeps its full size here, unlike the drawn items below.
        const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const QPoint topLeft = target.view->mapToGlobal(scene.topLeft().toPoint());
        return Found(target.item, QRect(topLeft, scene.size().toSize()));
    }
    // Items of a drawn page (the student's timetable cards) by name too.
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* view = qobject_cast<QGraphicsView*>(widget);
        if (view == nullptr || view->scene() == nullptr || !ShownOnScreen(view)) {
            continue;
        }
        // items() lists the topmost item first, so among items that share a name the front one is
        // tried first.
        for (QGraphicsItem* item : view->scene()->items()) {
            QGraphicsObject* object = item->toGraphicsObject();
            if (object == nullptr || object->objectName() != name || !object->isVisible()) {
                continue;
            }
            // An item may be turned or scaled, so its rectangle maps to a polygon; the upright box
            // around that polygon is what gets reported.
            const QRect inView =
                view->mapFromScene(object->mapToScene(object->boundingRect())).boundingRect();
            // Only the part inside the viewport is reported, so the place given is one the pointer
            // can reach. With a viewport 300 wide, a card from x 280 that is 100 wide is reported
            // as 20 wide; one scrolled out altogether is passed over.
            const QRect shown = inView.intersected(view->viewport()->rect());
            if (shown.isEmpty()) {
                continue;
            }
            return Found(object, QRect(view->viewport()->mapToGlobal(shown.topLeft()), shown.size()));
        }
    }
    return QJsonObject{{"ok", true}, {"visible", false}};
}

// Gives the label under which a request's work is noted. Only string literals are returned, so the
// pointer stays valid however long a note is kept, and no text sent by the client gets into the
// notes. "windows", "quick", "at", "check" and unknown commands share the last label; a new
// command needs a row here to get its own.
const char* ScopeName(const QString& command)
{
    static const char* const kNames[][2] = {
        {"find", "TestControl find"},   {"press", "TestControl press"},
        {"type", "TestControl type"},   {"get", "TestControl get"},
        {"drag", "TestControl drag"},   {"dragto", "TestControl dragto"},
        {"hover", "TestControl hover"}, {"activate", "TestControl activate"},
        {"tab", "TestControl tab"},     {"grab", "TestControl grab"},
        {"page", "TestControl page"},   {"raise", "TestControl raise"},
    };
    for (const auto& name : kNames) {
        if (command == QLatin1String(name[0])) {
            return name[1];
        }
    }
    return "TestControl request";
}

QJsonObject Refusal(const QString& error)
{
    return QJsonObject{{"ok", false}, {"error", error}};
}

// The widget that takes a target's events and the target's middle in it.
QWidget* Receiver(const Target& target, QPoint* middle)
{
    // The target must hold a found object: with neither widget nor item set, the code below would
    // read through a null item. For a page item the events go to its view, which hands them on to
    // the scene, so the middle is given in the view's coordinates.
    if (target.widget != nullptr) {
        *middle = target.widget->rect().center();
        return target.widget;
    }
    const QQuickItem* item = target.item;
    *middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    return target.view;
}

// A named item of a drawn page (the student's timetable cards), clicked in
// its middle as the pointer would; false when none is shown.
bool PressDrawnItem(const QString& name)
{
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* view = qobject_cast<QGraphicsView*>(widget);
        if (view == nullptr || view->scene() == nullptr || !ShownOnScreen(view)) {
            continue;
        }
        for (QGraphicsItem* item : view->scene()->items()) {
            QGraphicsObject* object = item->toGraphicsObject();
            if (object == nullptr || object->objectName() != name || !object->isVisible()) {
                continue;
            }
            const QPoint middle = view->mapFromScene(object->mapToScene(object->boundingRect().center()));
            // The middle itself must be in view, which is stricter than Find: a card showing only
            // its edge is found by "find" but is not pressed here. The search then goes on to
            // another item of the same name.
            if (!view->viewport()->rect().contains(middle)) {
                continue;
            }
            QWidget* receiver = view->viewport();
            // The last but one argument is the set of buttons held once the event has happened:
            // the left one after the press, none after the release.
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent event(type, middle, receiver->mapToGlobal(middle), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                  Qt::NoModifier);
                QApplication::sendEvent(receiver, &event);
            }
            return true;
        }
    }
    return false;
}

QJsonObject Press(const QString& name, bool queued)
{
    const Target target = Locate(name, true);
    if (target.object == nullptr) {
        return PressDrawnItem(name) ? QJsonObject{{"ok", true}}
                                    : Refusal(QStringLiteral("nothing shown is named %1").arg(name));
    }
    // For a page item target.widget is null, the cast gives null, and the press goes on as mouse
    // events further down. A button is clicked through its own click(), which needs no pointer
    // position and so works on a covered button too. On a disabled button click() does nothing and
    // says nothing, so that case is refused explicitly.
    if (auto* button = qobject_cast<QAbstractButton*>(target.widget)) {
        if (!button->isEnabled()) {
            return Refusal(QStringLiteral("%1 is not enabled").arg(name));
        }
        if (queued) {
            // A button that opens a modal box would hold the reply until
            // the box has gone.
            QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        } else {
            // The click's direct slots have run when this returns, so the answer already reflects
            // their work. In the queued case the answer may leave before the click has happened.
            button->click();
        }
        return QJsonObject{{"ok", true}};
    }
    QPoint middle;
    QWidget* receiver = Receiver(target, &middle);
    // The events go straight to the named widget, not to a child that may lie under its middle. If
    // the widget ignores one, Qt offers it to the parents as it does for real mouse events.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, middle, receiver->mapToGlobal(middle), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(receiver, &event);
    }
    return QJsonObject{{"ok", true}};
}

// The events a user's drag gives the widget under the pointer at its start:
// Qt sends the moves and the release to the pressed widget until release.
QJsonObject DragTo(const QString& name, const QPoint& to, int steps)
{
    const Target target = Locate(name, true);
    if (target.widget == nullptr) {
        return Refusal(QStringLiteral("no shown widget is named %1").arg(name));
    }
    QWidget* pressed = target.widget;
    QPoint middle = pressed->rect().center();
    // A press in the middle lands on the innermost child there, so the drag starts on that child.
    // The point is converted first, because mapFrom needs the outer widget that pressed still
    // names.
    if (QWidget* child = pressed->childAt(middle)) {
        middle = child->mapFrom(pressed, middle);
        pressed = child;
    }
    // The start is fixed in global coordinates before the press, since the widget itself may move
    // during the drag.
    const QPoint from = pressed->mapToGlobal(middle);
    // The drag may float, re-parent or delete the widget on its way.
    const QPointer<QWidget> receiver(pressed);
    const auto send = [&receiver](QEvent::Type type, const QPoint& global, Qt::MouseButton button,
                                  Qt::MouseButtons buttons) {
        if (!receiver) {
            return;
        }
        // The local position is worked out anew for each event, so it stays right when the widget
        // has moved under the pointer.
        QMouseEvent event(type, receiver->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(receiver, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i) {
        // Each point is reckoned from the start, not from the one before, so rounding does not add
        // up, and the last step lands exactly on the goal. From 0,0 to 100,40 in 4 steps the moves
        // are at 25,10, 50,20, 75,30 and 100,40.
        send(QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton, Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    if (!receiver) {
        return Refusal(QStringLiteral("%1 went during the drag").arg(name));
    }
    return QJsonObject{{"ok", true}};
}

QJsonObject Raise(const QString& name)
{
    const Target target = Locate(name, true);
    // When nothing was found, widget and view are both null, so the one test below covers it. For
    // a page item it is the view's window that is raised.
    QWidget* shown = target.widget != nullptr ? target.widget : target.view;
    if (shown == nullptr) {
        return Refusal(QStringLiteral("nothing shown is named %1").arg(name));
    }
    QWidget* window = shown->window();
    window->raise();
    // The tiles' tool bars and the floating videos are windows of their own
    // inside it that must stay over it.
    for (QWidget* other : QApplication::topLevelWidgets()) {
        // Only windows whose parent widget lies in the raised window are lifted again. This must
        // come after window->raise(), which would otherwise put the window over them.
        if (other != window && other->isVisible() && other->parentWidget() != nullptr &&
            other->parentWidget()->window() == window) {
            other->raise();
        }
    }
    return QJsonObject{{"ok", true}};
}

// The pointer enters the named widget at its centre: the widgets around
// it in its window and each one on the way down to the innermost one
// there hear the enter, as under a real pointer (tiles show their hover
// buttons so).
QJsonObject Hover(const QString& name)
{
    const Target target = Locate(name, true);
    QWidget* at = target.widget != nullptr ? target.widget : target.view;
    if (at == nullptr) {
        return Refusal(QStringLiteral("nothing shown is named %1").arg(name));
    }
    const QPoint centre = at->mapToGlobal(at->rect().center());
    QList<QWidget*> outer;
    // The walk ends with the window itself and does not go on to the window's owner. Prepending
    // puts the outermost first, the order in which a pointer coming from outside would enter them.
    for (QWidget* up = at->parentWidget(); up != nullptr;
         up = up->isWindow() ? nullptr : up->parentWidget()) {
        outer.prepend(up);
    }
    // Qt does not pass an Enter event on to parents, so each of these widgets is sent its own. No
    // Leave is sent here, so a look set by the hover stays until something else clears it.
    for (QWidget* up : outer) {
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(up, &enter);
    }
    while (at != nullptr) {
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(at, &enter);
        at = at->childAt(at->mapFromGlobal(centre));
    }
    return QJsonObject{{"ok", true}};
}

void SendKey(QWidget* receiver, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(receiver, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(receiver, &release);
}

QJsonObject Type(const QString& name, const QString& text, bool enter)
{
    const Target target = Locate(name, true);
    if (target.object == nullptr) {
        return Refusal(QStringLiteral("nothing shown is named %1").arg(name));
    }
    QPoint middle;
    QWidget* receiver = Receiver(target, &middle);
    // The three editors get the text in one insertion at the cursor, replacing any selection. What
    // was there before is kept: with "ab" in the field and the cursor at its end, typing "c" gives
    // "abc".
    if (auto* edit = qobject_cast<QLineEdit*>(target.widget)) {
        edit->setFocus(Qt::OtherFocusReason);
        edit->insert(text);
    } else if (auto* rich = qobject_cast<QTextEdit*>(target.widget)) {
        rich->setFocus(Qt::OtherFocusReason);
        rich->insertPlainText(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(target.widget)) {
        plain->setFocus(Qt::OtherFocusReason);
        plain->insertPlainText(text);
    } else {
        // A page's input, or a widget of its own: the keys as a user's.
        if (target.item != nullptr) {
            target.item->forceActiveFocus(Qt::OtherFocusReason);
        } else {
            receiver->setFocus(Qt::OtherFocusReason);
        }
        // A letter's event has key code 0 and carries the letter only as its text, so a handler
        // reading text() gets it and one comparing key() does not. Focus must be set before this,
        // because the view hands keys to whichever item has the focus.
        for (const QChar c : text) {
            SendKey(receiver, 0, QString(c));
        }
    }
    // Return goes to the same receiver after the text. With an empty text it is the only key sent,
    // which submits a field as it stands.
    if (enter) {
        SendKey(receiver, Qt::Key_Return, QStringLiteral("\r"));
    }
    return QJsonObject{{"ok", true}};
}

// A property as JSON; a 64-bit integer that a double cannot hold exactly
// (a member id with its role byte) as decimal text.
QJsonValue ValueOf(const QVariant& value)
{
    // A double holds whole numbers exactly up to 2^53, 9007199254740992; the next one, ending in
    // 993, would come back ending in 992. Such values leave as text, so a test reading a large
    // integer property must accept a number or a string.
    constexpr qint64 kExactInDouble = qint64(1) << 53;
    if (!value.isValid()) {
        return QJsonValue();
    }
    if (value.userType() == QMetaType::ULongLong && value.toULongLong() > quint64(kExactInDouble)) {
        return QString::number(value.toULongLong());
    }
    if (value.userType() == QMetaType::LongLong && qAbs(value.toLongLong()) > kExactInDouble) {
        return QString::number(value.toLongLong());
    }
    // A type with no JSON counterpart of its own is converted through its text form.
    return QJsonValue::fromVariant(value);
}

QJsonObject Get(const QString& name, const QJsonArray& properties)
{
    // Unlike the acting commands this one takes hidden objects too, and "visible" tells which kind
    // was found. A name that matches nothing is answered with ok and found false.
    const Target target = Locate(name, false);
    if (target.object == nullptr) {
        return QJsonObject{{"ok", true}, {"found", false}};
    }
    QJsonObject values;
    for (const QJsonValue& property : properties) {
        const QString key = property.toString();
        // property() also reads dynamic properties, which is how a test fetches the pageReply left
        // by RunInPage. A property the object lacks, or an entry that is not a string, gives null
        // and does not fail the request.
        const QVariant value = key.isEmpty() ? QVariant() : target.object->property(key.toUtf8().constData());
        values.insert(key, ValueOf(value));
    }
    return QJsonObject{{"ok", true},
                       {"found", true},
                       {"visible", target.shown},
                       {"class", QString::fromLatin1(target.object->metaObject()->className())},
                       {"props", values}};
}

// A user's choice in a list box: the entry with the text becomes current
// and the box tells its listeners as a click would.
QJsonObject Activate(const QString& name, const QString& text)
{
    const Target target = Locate(name, true);
    // The cast gives null both for a name not shown and for a widget of another kind, so one
    // refusal serves both.
    auto* combo = qobject_cast<QComboBox*>(target.widget);
    if (combo == nullptr) {
        return Refusal(QStringLiteral("no list box named %1 is shown").arg(name));
    }
    const int index = combo->findText(text, Qt::MatchExactly);
    if (index < 0) {
        return Refusal(QStringLiteral("%1 has no entry %2").arg(name, text));
    }
    // The index changes first, so a listener that reads the box finds the new entry.
    // setCurrentIndex does not emit the activated signals, which Qt keeps for a user's choice;
    // they are emitted by hand, even if the entry was already current.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    emit combo->textActivated(text);
    return QJsonObject{{"ok", true}};
}

// The current tab of a shown tab widget (a click on its tab bar).
QJsonObject SetTab(const QString& name, int index)
{
    const Target target = Locate(name, true);
    auto* tabs = qobject_cast<QTabWidget*>(target.widget);
    // Tabs count from 0: with three tabs 2 is the last and 3 is refused, as is the -1 that Handle
    // passes when the request has no index. The null test must stand first, since count() is
    // called on the same pointer.
    if (tabs == nullptr || index < 0 || index >= tabs->count()) {
        return Refusal(QStringLiteral("no tab %1 in a shown tab widget named %2").arg(index).arg(name));
    }
    tabs->setCurrentIndex(index);
    return QJsonObject{{"ok", true}, {"text", tabs->tabText(index)}};
}

// The shown widget's picture as w x h grey bytes (base64), for tests that
// read patterns off the screen.
QJsonObject Grab(const QString& name, int width, int height)
{
    const Target target = Locate(name, true);
    if (target.widget == nullptr) {
        return Refusal(QStringLiteral("nothing shown is named %1").arg(name));
    }
    // grab() has the widget paint itself into a picture, so windows lying over it do not appear.
    // The picture is stretched to exactly width by height, whatever its own proportions.
    const QImage picture = target.widget->grab()
                               .toImage()
                               .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_Grayscale8);
    QByteArray grey;
    grey.reserve(width * height);
    // The rows are copied one at a time because QImage pads each row to a multiple of 4 bytes. A
    // picture 30 wide has rows of 32 bytes, and copying it as one block would put 2 stray bytes
    // after each row and shift the pattern.
    for (int y = 0; y < height; ++y) {
        grey.append(reinterpret_cast<const char*>(picture.constScanLine(y)), width);
    }
    return QJsonObject{
        {"ok", true}, {"w", width}, {"h", height}, {"grey", QString::fromLatin1(grey.toBase64())}};
}

// The web page shown at or under widget, if any.
QWidget* PageOf(QWidget* widget)
{
    return BrowserPage::PageOf(widget);
}

QJsonObject Drag(const QString& name, const QJsonArray& points)
{
    const Target target = Locate(name, true);
    if (target.widget == nullptr) {
        return Refusal(QStringLiteral("no shown widget is named %1").arg(name));
    }
    // The points are relative to this surface: the web page if the widget shows one, else the
    // widget itself. DragTo, in contrast, takes a goal in global coordinates.
    QWidget* surface = target.widget;
    if (QWidget* page = PageOf(target.widget)) {
        surface = page;
    }
    QVector<QPoint> at;
    // All points are checked before the first event goes out, so a malformed one cannot leave a
    // drag half done with the button held.
    for (const QJsonValue& point : points) {
        const QJsonArray xy = point.toArray();
        if (xy.size() != 2 || !xy[0].isDouble() || !xy[1].isDouble()) {
            return Refusal(QStringLiteral("drag points are [x, y] pairs"));
        }
        at.append(QPoint(qRound(xy[0].toDouble()), qRound(xy[1].toDouble())));
    }
    for (int i = 0; i < at.size(); ++i) {
        // The widget that takes input there: a page's own input widget.
        QWidget* receiver = surface->childAt(at[i]);
        // The receiver is looked up for each point, so a stroke crossing from one child to another
        // is delivered to both, while DragTo stays with the widget it pressed.
        receiver = receiver != nullptr ? receiver : surface;
        const QPoint local = receiver->mapFrom(surface, at[i]);
        const QPoint global = surface->mapToGlobal(at[i]);
        const auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent event(type, local, global, button, held, Qt::NoModifier);
            QApplication::sendEvent(receiver, &event);
        };
        // Three points give a move and a press at the first, a move at the second, and a move and
        // the release at the third. A single point is first and last at once and so makes a click.
        if (i == 0) {
            send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
            send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        } else {
            send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        }
        if (i == at.size() - 1) {
            send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        }
    }
    return QJsonObject{{"ok", true}};
}

// The page reply's id through the page bridge.
constexpr char kPageReplyId[] = "testPageReply";

QJsonObject RunInPage(const QString& name, const QString& expression)
{
    // Counts up over all pages and is never reset. The answer to the request carries the number
    // and so does the page's reply, so a test can tell the value it waits for from an older one
    // still in pageReply.
    static int seq = 0;
    // Where each page's next reply goes (the named object of the last ask).
    static QHash<QWidget*, QPointer<QObject>> targets;
    const Target target = Locate(name, true);
    QWidget* page = target.widget != nullptr ? PageOf(target.widget) : nullptr;
    if (page == nullptr) {
        return Refusal(QStringLiteral("no web page is shown in %1").arg(name));
    }
    // The relay is set up once per page, at the first ask; a second one would handle each reply
    // twice.
    if (!targets.contains(page)) {
        // Dropping the entry with the page matters because the map is keyed by address: a later
        // page made at the same address would otherwise look set up already and never get a relay.
        QObject::connect(page, &QObject::destroyed, [page]() { targets.remove(page); });
        // By signature: the page is the browser library's, which this
        // program does not link.
        new PageCallRelay(page, [page](const QString& id, const QString& content) {
            const QPointer<QObject> into = targets.value(page);
            // Other calls of the page pass through here too and are left alone by their id. A
            // reply whose named object has gone meanwhile is dropped.
            if (id != QLatin1String(kPageReplyId) || into.isNull()) {
                return;
            }
            into->setProperty("pageReply", jsontext::Parse(content.toUtf8()).object().toVariantMap());
        });
    }
    // Must be stored before the script runs, as the reply may come at once. One entry per page
    // means the latest ask decides the place: if a page is asked through two names, replies still
    // on their way go to the second.
    targets.insert(page, target.object);
    ++seq;
    // A throw comes back as the error's text, so a test sees why.
    const QString script =
        QStringLiteral("(function () { var v; try { v = (%1); } catch (e) { v = {error: String(e)}; }"
                       " window.QzJs_get('%2', JSON.stringify({seq: %3, value: v === undefined ? null : v,"
                       " at: Date.now()}));"
                       " })()")
            .arg(expression, QLatin1String(kPageReplyId))
            .arg(seq);
    // The script takes an expression, not statements, since it is put inside "v = (...)": with 1+1
    // as the first ask, pageReply holds seq 1 and value 2. An undefined result is sent as null,
    // because JSON.stringify would leave the key out. CallJS2 is found at run time by its name and
    // argument type, so both must match the page's own declaration. The ok below says the script
    // was handed over, not that it worked.
    QMetaObject::invokeMethod(page, "CallJS2", Qt::DirectConnection, Q_ARG(QVector<QString>, {script}));
    return QJsonObject{{"ok", true}, {"seq", seq}};
}

QJsonObject Windows()
{
    QJsonArray list;
    // Hidden windows are left out, but minimised ones are listed, since isVisible stays true for
    // them.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            // The native ids as decimal text, 0 for none: a test finds
            // them in the window manager's stacking order.
            const auto xid = [](const QWindow* native) {
                return QString::number(native && native->handle() ? native->winId() : 0);
            };
            const QWindow* handle = window->windowHandle();
            // As QWidget defines them, x and y are the corner of the window's frame while w and h
            // leave the frame out.
            list.append(QJsonObject{{"name", window->objectName()},
                                    {"class", QString::fromLatin1(window->metaObject()->className())},
                                    {"title", window->windowTitle()},
                                    {"x", window->x()},
                                    {"y", window->y()},
                                    {"w", window->width()},
                                    {"h", window->height()},
                                    {"xid", xid(handle)},
                                    {"transientFor", xid(handle ? handle->transientParent() : nullptr)}});
        }
    }
    return QJsonObject{{"ok", true}, {"windows", list}};
}

// The socket's place: a bare name in the product's runtime folder, or an
// absolute path inside the user's runtime folder (owner-only by the
// platform's rules); "" for anything else. Either goes where every socket
// of the product goes (AppPaths::SocketPath): a folder too deep for a
// socket's address puts it under a short name of this user's own.
QString SocketPath(const QString& setting)
{
    // Neither holds a slash, so without this test they would pass as bare names below while naming
    // a folder.
    if (setting == QLatin1String(".") || setting == QLatin1String("..")) {
        return QString();
    }
    if (!setting.contains(QLatin1Char('/'))) {
        AppPaths::EnsureDir(AppPaths::RuntimeDir());
        return AppPaths::RuntimeSocket(setting);
    }
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QFileInfo place(setting);
    if (runtime.isEmpty() || !place.isAbsolute()) {
        return QString();
    }
    // canonicalPath resolves links and ".." parts, so the comparison below is between real places.
    // It gives an empty string for a folder that does not exist: the folder has to be there
    // already, as only the bare-name branch creates one.
    const QString folder = QDir(place.absolutePath()).canonicalPath();
    const QString root = QDir(runtime).canonicalPath();
    // The slash added to the root keeps a neighbour with a longer name out: with the root /r/a,
    // /r/a/x passes and /r/ab does not.
    if (folder.isEmpty() || root.isEmpty() ||
        !(folder == root || folder.startsWith(root + QLatin1Char('/')))) {
        return QString();
    }
    return AppPaths::SocketPath(folder, place.fileName());
}

} // namespace

// Null means either that no socket was asked for or that it could not be opened. The second case
// is logged and the program runs on without the control.
TestControl* TestControl::StartIfEnabled(QObject* parent)
{
    QString setting;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/ControlSocket"), QString(), setting);
    setting = setting.trimmed();
    if (setting.isEmpty()) {
        return nullptr;
    }
    const QString path = SocketPath(setting);
    if (path.isEmpty()) {
        QZ_LOG(LogLevel::Error,
               QStringLiteral("control socket %1 refused: it must be a name or lie in the runtime folder")
                   .arg(setting));
        return nullptr;
    }
    auto* control = new TestControl(parent);
    if (!control->Listen(path)) {
        delete control;
        return nullptr;
    }
    return control;
}

TestControl::TestControl(QObject* parent)
    : QObject(parent), m_flusher(std::make_unique<ThreadTask>(QStringLiteral("TestControlFlush")))
{
}

TestControl::~TestControl()
{
    // m_server is still null when Listen turned the path down before creating it.
    if (m_server) {
        m_server->close();
    }
    // Replies still waiting for their flush are dropped with their sockets.
    m_flusher.reset();
}

bool TestControl::Listen(const QString& path)
{
    if (!QFileInfo(path).isAbsolute()) {
        QZ_LOG(LogLevel::Error, QStringLiteral("control socket path is not absolute: %1").arg(path));
        return false;
    }
    // A run that ended without cleaning up leaves its socket file behind, and listen() would then
    // fail because the address is taken. So the file is removed first.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    // Has to be set before listen(), which applies the access rights when it creates the socket.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        QZ_LOG(LogLevel::Error,
               QStringLiteral("control socket %1 not opened: %2").arg(path, m_server->errorString()));
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &TestControl::OnConnection);
    QZ_LOG(LogLevel::Info, QStringLiteral("control socket listening at %1").arg(path));
    return true;
}

void TestControl::OnConnection()
{
    // Takes all connections waiting at this moment, so a later signal may find none and the loop
    // simply does not run.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // The peer is checked before readyRead is connected, so no line from a refused peer
        // reaches Handle.
        if (!PeerUser::IsUser(socket->socketDescriptor())) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("control socket refused a peer of another user"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() { OnReadable(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TestControl::OnReadable(QLocalSocket* socket)
{
    // One signal may bring several requests, or half of one. Complete lines are handled in turn,
    // and an unfinished one stays in the socket until the rest arrives.
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(kMaxLineBytes);
        QJsonObject answer = Handle(line.trimmed());
        // The time at which the command's work was done, in milliseconds since the epoch, not the
        // time the reply leaves, which waits for the flush.
        answer.insert(QStringLiteral("at"), double(QDateTime::currentMSecsSinceEpoch()));
        const QByteArray reply = QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n';
        // The test may read what the command wrote next, from the files:
        // settings written on this thread are on disk before it hears. The
        // replies leave in order: one flusher, each posting its reply back.
        QPointer<QLocalSocket> to(socket);
        m_flusher->AddTask(QStringLiteral("control reply"),
                           [this, to = std::move(to), reply]() mutable {
                               // The flush runs on the flusher's thread, so the GUI thread does
                               // not wait for the disk. It must finish before the reply is posted,
                               // or the test could read the files too early.
                               Tools::FlushIni();
                               // A socket may be used only on its own thread, so the write is
                               // queued back to this object's thread. The client may have hung up
                               // by then; the guarded pointer is null once the socket is deleted.
                               QMetaObject::invokeMethod(
                                   this,
                                   [to = std::move(to), reply]() {
                                       if (to) {
                                           to->write(reply);
                                       }
                                   },
                                   Qt::QueuedConnection);
                           },
                           {}, {});
    }
    // What is left here has no newline yet. 3000 bytes may go on waiting for their end; 5000 are
    // already too long for a request, and the connection is cut so that the buffer cannot grow
    // without limit.
    if (socket->bytesAvailable() > kMaxLineBytes) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("control socket request over %1 bytes, closed").arg(kMaxLineBytes));
        socket->abort();
    }
}

QJsonObject TestControl::Handle(const QByteArray& line)
{
    QJsonParseError error{};
    const QJsonDocument request = jsontext::Parse(line, &error);
    if (error.error != QJsonParseError::NoError || !request.isObject()) {
        return QJsonObject{{"ok", false}, {"error", QStringLiteral("not a JSON object")}};
    }
    const QString command = request.object().value("cmd").toString();
    // "stalls" and "recording" are answered before the scope below is opened, so reading the
    // measurements is not itself noted as a request's work. For the commands after it the scope
    // lasts until Handle returns.
    if (command == QLatin1String("stalls")) {
        StallWatch* watch = StallWatch::Instance();
        if (watch == nullptr) {
            return Refusal(QStringLiteral("the stall watch is off"));
        }
        QJsonObject report = watch->Report();
        report.insert(QStringLiteral("ok"), true);
        return report;
    }
    if (command == QLatin1String("recording")) {
        const CoursewareRecordingCounts counts = CoursewareRecordingCountsNow();
        return QJsonObject{{"ok", true},
                           {"renderFrames", double(counts.renderFrames)},
                           {"delivered", double(counts.delivered)}};
    }
    // A request's own work is named in the stall watch's notes.
    StallScope scope(ScopeName(command));
    if (command == QLatin1String("find")) {
        const QString name = request.object().value("name").toString();
        if (name.isEmpty()) {
            return QJsonObject{{"ok", false}, {"error", QStringLiteral("find needs a name")}};
        }
        return Find(name);
    }
    if (command == QLatin1String("windows")) {
        return Windows();
    }
    if (command == QLatin1String("quick")) {
        // Every Qt Quick widget, each an engine of its own: one made but
        // never shown cost its maker's thread for nothing.
        QJsonArray list;
        // Hidden windows are searched as well, and each entry says whether its view is visible, so
        // a test can find the views nobody sees.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            const QList<QQuickWidget*> found = window->findChildren<QQuickWidget*>();
            for (QWidget* widget : found) {
                list.append(QJsonObject{{"name", widget->objectName()},
                                        {"class", QString::fromLatin1(widget->metaObject()->className())},
                                        {"window", window->objectName()},
                                        {"visible", widget->isVisible()}});
            }
        }
        return QJsonObject{{"ok", true}, {"widgets", list}};
    }
    if (command == QLatin1String("at")) {
        // What shows at a global point: the widget and its parents.
        const QPoint point(request.object().value("x").toInt(), request.object().value("y").toInt());
        QJsonArray chain;
        // Null when the point is over no widget of this program; the answer is then an empty list
        // and an empty window name. Otherwise the list runs from the innermost widget outward, and
        // since parentWidget crosses window borders, it can go on from a dialog into the window
        // that owns it.
        QWidget* top = QApplication::widgetAt(point);
        const QString window = top ? top->window()->objectName() : QString();
        for (QWidget* at = top; at != nullptr; at = at->parentWidget()) {
            const QRect global(at->mapToGlobal(QPoint(0, 0)), at->size());
            chain.append(QStringLiteral("%1 (%2) %3,%4 %5x%6")
                             .arg(at->objectName(), QLatin1String(at->metaObject()->className()))
                             .arg(global.x())
                             .arg(global.y())
                             .arg(global.width())
                             .arg(global.height()));
        }
        return QJsonObject{{"ok", true}, {"widgets", chain}, {"window", window}};
    }
    if (command == QLatin1String("check")) {
        // A text set just before (a page's title) has its layout still
        // posted; it runs before the change is painted, so it is judged
        // settled, as the screen shows it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QJsonArray overlaps;
        QJsonArray clipped;
        QJsonArray serif;
        QJsonArray unnamed;
        QJsonArray names;
        int looked = 0;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || window->isMinimized()) {
                continue;
            }
            // The count lets a test tell "nothing wrong" from "nothing looked at": with every
            // window hidden or minimised the lists are empty too, but windows is 0.
            ++looked;
            names.append(window->objectName());
            const layoutcheck::Findings findings = layoutcheck::Check(window);
            for (const QString& line : findings.overlaps) {
                overlaps.append(line);
            }
            for (const QString& line : findings.clipped) {
                clipped.append(line);
            }
            for (const QString& line : findings.serif) {
                serif.append(line);
            }
            for (const QString& line : findings.unnamed) {
                unnamed.append(line);
            }
        }
        return QJsonObject{{"ok", true},           {"windows", looked},  {"looked", names},
                           {"overlaps", overlaps}, {"clipped", clipped}, {"serif", serif},
                           {"unnamed", unnamed}};
    }
    // Read once for all the commands below. A missing name or one that is not a string becomes
    // empty, which each of them refuses before searching.
    const QString name = request.object().value("name").toString();
    if (command == QLatin1String("press")) {
        return name.isEmpty() ? Refusal(QStringLiteral("press needs a name"))
                              : Press(name, request.object().value("queued").toBool());
    }
    if (command == QLatin1String("type")) {
        const QJsonValue text = request.object().value("text");
        if (name.isEmpty() || !text.isString()) {
            return Refusal(QStringLiteral("type needs a name and a text"));
        }
        return Type(name, text.toString(), request.object().value("enter").toBool());
    }
    if (command == QLatin1String("raise")) {
        return name.isEmpty() ? Refusal(QStringLiteral("raise needs a name")) : Raise(name);
    }
    if (command == QLatin1String("hover")) {
        return name.isEmpty() ? Refusal(QStringLiteral("hover needs a name")) : Hover(name);
    }
    if (command == QLatin1String("dragto")) {
        const QJsonObject object = request.object();
        // Without steps the drag makes 10 moves. The lower bound keeps at least one move between
        // press and release; the upper one limits how long the drag, which runs to its end within
        // this call, holds the GUI thread.
        const int steps = object.value("steps").toInt(10);
        if (name.isEmpty() || !object.value("x").isDouble() || !object.value("y").isDouble() || steps < 1 ||
            steps > 100) {
            return Refusal(QStringLiteral("dragto needs a name, a point x, y and 1 to 100 steps"));
        }
        return DragTo(name, QPoint(object.value("x").toInt(), object.value("y").toInt()), steps);
    }
    if (command == QLatin1String("get")) {
        const QJsonValue properties = request.object().value("props");
        if (name.isEmpty() || !properties.isArray()) {
            return Refusal(QStringLiteral("get needs a name and a list of properties"));
        }
        return Get(name, properties.toArray());
    }
    if (command == QLatin1String("drag")) {
        const QJsonValue points = request.object().value("points");
        if (name.isEmpty() || !points.isArray() || points.toArray().isEmpty()) {
            return Refusal(QStringLiteral("drag needs a name and a list of points"));
        }
        return Drag(name, points.toArray());
    }
    if (command == QLatin1String("activate")) {
        const QJsonValue text = request.object().value("text");
        return name.isEmpty() || !text.isString()
                   ? Refusal(QStringLiteral("activate needs a name and a text"))
                   : Activate(name, text.toString());
    }
    if (command == QLatin1String("tab")) {
        return name.isEmpty() ? Refusal(QStringLiteral("tab needs a name and an index"))
                              : SetTab(name, request.object().value("index").toInt(-1));
    }
    if (command == QLatin1String("grab")) {
        const int w = request.object().value("w").toInt(0);
        const int h = request.object().value("h").toInt(0);
        // The limit is on the area, not on each side: 1000 x 200 is 200000 and passes. At the full
        // 230400 bytes the base64 text is 307200 characters long. A missing size reads as 0 and is
        // refused.
        if (name.isEmpty() || w < 1 || h < 1 || w * h > 640 * 360) {
            return Refusal(QStringLiteral("grab needs a name and a size w, h of at most 640 x 360"));
        }
        return Grab(name, w, h);
    }
    if (command == QLatin1String("page")) {
        const QString script = request.object().value("script").toString();
        if (name.isEmpty() || script.isEmpty()) {
            return Refusal(QStringLiteral("page needs a name and a script"));
        }
        return RunInPage(name, script);
    }
    // A request without "cmd" also ends here, with nothing after the colon.
    return QJsonObject{{"ok", false}, {"error", QStringLiteral("unknown command: %1").arg(command)}};
}
