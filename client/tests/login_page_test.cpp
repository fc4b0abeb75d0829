// The QML sign-in page against a recording stand-in for its sign-in
// manager: start-up, the area-code list and its search, the role switch,
// button enabling and what a press hands over.
#include "ClientTestSupport.h"
#include "content/LoginPictures.h"
#include "testsupport/TestEnv.h"
#include "widgets/QuickWidget.h"

#include <QAbstractItemModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The page's face of the sign-in manager; every call lands in `calls`.
class RecordingManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool bAutoLogin READ bAutoLogin WRITE setBAutoLogin NOTIFY bAutoLoginChanged)
    Q_PROPERTY(QString strPassWord READ strPassWord WRITE setStrPassWord NOTIFY strPassWordChanged)
    Q_PROPERTY(QString strAreaCode READ strAreaCode WRITE setStrAreaCode NOTIFY strAreaCodeChanged)
    Q_PROPERTY(QString strAccount READ strAccount WRITE setStrAccount NOTIFY strAccountChanged)

public:
    // Holds the calls in the order they were made. Tests clear it before a press and often compare
    // the whole list afterwards, so recording one more method here would change what they expect.
    QStringList calls;
    // The public values from here on are the answers the page gets to its questions. The tests set
    // them before Load, since the page asks for most of them while it starts.
    bool abroad = false;
    bool reverse = false;
    int role = 0;
    // 1 shows the agreement box checked, 0 unchecked. The page asks again when the role is
    // switched, so a change after Load takes effect too.
    int agreement = 1;
    // True plays a sign-in that is already running; a press on the sign-in button then stops short
    // of starting another.
    bool clickLogin = false;
    // The area code both forms start with, kept until a list arrives that marks a default of its
    // own.
    QString iniAreaCode = "44";

    bool bAutoLogin() const { return m_auto; }
    QString strPassWord() const { return m_password; }
    QString strAreaCode() const { return m_areaCode; }
    QString strAccount() const { return m_account; }
    // Recorded before the comparison, so a repeated value still shows in `calls`, while the change
    // signal goes out only for a new value. The same holds for the other property setters. The
    // page may assign the property or call the method: both end here.
    Q_INVOKABLE void setBAutoLogin(bool v)
    {
        calls << QString("setBAutoLogin(%1)").arg(v ? "true" : "false");
        if (v != m_auto) {
            m_auto = v;
            emit bAutoLoginChanged();
        }
    }
    Q_INVOKABLE void setStrPassWord(const QString& v)
    {
        calls << "setStrPassWord(" + v + ")";
        if (v != m_password) {
            m_password = v;
            emit strPassWordChanged();
        }
    }
    Q_INVOKABLE void setStrAreaCode(const QString& v)
    {
        calls << "setStrAreaCode(" + v + ")";
        if (v != m_areaCode) {
            m_areaCode = v;
            emit strAreaCodeChanged();
        }
    }
    // The tests call this too, to play an account being restored: the form learns of it through
    // the change signal, so setting the same account twice tells it nothing the second time.
    Q_INVOKABLE void setStrAccount(const QString& v)
    {
        calls << "setStrAccount(" + v + ")";
        if (v != m_account) {
            m_account = v;
            emit strAccountChanged();
        }
    }
    // Not a property, so nothing is kept or signalled. An empty code is recorded as
    // "setStrVerificationCode()".
    Q_INVOKABLE void setStrVerificationCode(const QString& v)
    {
        calls << "setStrVerificationCode(" + v + ")";
    }
    Q_INVOKABLE bool IsAbroad() { return abroad; }
    Q_INVOKABLE bool bReverse() { return reverse; }
    Q_INVOKABLE int getRole() { return role; }
    // Only records. getRole goes on returning the role the test chose, whatever the page sets.
    Q_INVOKABLE void setRole(int r) { calls << QString("setRole(%1)").arg(r); }
    Q_INVOKABLE QString getFromIniAreaCode() { return iniAreaCode; }
    // Doesn't answer with a list. The test emits sigAreaCodeData itself and so decides when the
    // list arrives and what is in it.
    Q_INVOKABLE void tryGetAreaCode() { calls << "tryGetAreaCode"; }
    Q_INVOKABLE void beforLogin() { calls << "beforLogin"; }
    Q_INVOKABLE void qmlCreateFinish() { calls << "qmlCreateFinish"; }
    // One number has a saved password; any other account gets an empty string.
    Q_INVOKABLE QString getPasswordByAccount(const QString& account)
    {
        return account == "13800000001" ? "saved-pass" : QString();
    }
    Q_INVOKABLE void setBVerificationCode(bool v)
    {
        calls << QString("setBVerificationCode(%1)").arg(v ? "true" : "false");
    }
    Q_INVOKABLE bool b_click_login() { return clickLogin; }
    Q_INVOKABLE void startAccountLogin() { calls << "startAccountLogin"; }
    Q_INVOKABLE void startPhoneLogin() { calls << "startPhoneLogin"; }
    Q_INVOKABLE void getPhoneVCode() { calls << "getPhoneVCode"; }
    Q_INVOKABLE int getAgreeCheckBoxStatus() { return agreement; }
    // Records the click without changing `agreement`, so the answer of getAgreeCheckBoxStatus
    // stays in the test's hands.
    Q_INVOKABLE void setAgreeCheckBoxStatus(bool v)
    {
        calls << QString("setAgreeCheckBoxStatus(%1)").arg(v ? "true" : "false");
    }
    Q_INVOKABLE void setBAgreementStatus() { calls << "setBAgreementStatus"; }
    Q_INVOKABLE void showUserAgreementProtectionPolicy() { calls << "policy"; }
    Q_INVOKABLE void showUserAgreement() { calls << "agreement"; }

signals:
    void bAutoLoginChanged();
    void strPassWordChanged();
    void strAreaCodeChanged();
    void strAccountChanged();
    // Emitted by the tests with the object that Codes builds, in place of a server's answer.
    void sigAreaCodeData(QJsonObject obj);
    // Sets the text of the code button and whether it can be pressed, as a countdown does.
    void sigUpdateAreaCodeBtnText(QString strText, bool bBtnEnable);
    void sigChangeMouseShape(bool bHand);

private:
    bool m_auto = false;
    QString m_password;
    QString m_areaCode;
    QString m_account;
};

// Puts the array under the key the page reads. Text that isn't valid JSON gives an empty array
// rather than an error, so a slip in a literal looks like an empty list.
QJsonObject Codes(const char* json)
{
    return QJsonObject{{"countryCodes", QJsonDocument::fromJson(json).array()}};
}

// The tests rely on several details: 44 is at row 3, no entry is a default, the order isn't
// numeric, so a sorted result would be noticed, and one name has an 8 in it to be found by its
// digit.
const char kCodes[] = R"([
  {"countryCode": "86", "countryName": "China", "countryNameEn": "China", "defaulted": 0},
  {"countryCode": "1", "countryName": "Canada", "countryNameEn": "Canada", "defaulted": 0},
  {"countryCode": "81", "countryName": "Japan 8", "countryNameEn": "Japan", "defaulted": 0},
  {"countryCode": "44", "countryName": "United Kingdom", "countryNameEn": "United Kingdom", "defaulted": 0},
  {"countryCode": "886", "countryName": "Taiwan", "countryNameEn": "Taiwan", "defaulted": 0}
])";

// Loads the page against the manager and finds, presses and reads its items by object name. Each
// test gets a new fixture, but within a test Load may run again: the page is then new, while the
// manager keeps its settings, its property values and the calls recorded so far.
class LoginPage : public ::testing::Test
{
protected:
    // Must follow the changes to the manager's answers and precede any access to an item.
    void Load()
    {
        clienttest::InstallEnglish();
        // The backend is chosen once per process, and Load runs many times, so a repeated choice
        // is skipped.
        if (QQuickWindow::sceneGraphBackend() != QLatin1String("software")) {
            QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
        }
        // Replaces the view of an earlier Load and destroys it with its page, so item pointers
        // taken before are no longer valid.
        view = std::make_unique<widgets::QuickWidget>();
        // Has to be there before setSource, because the page's bindings and start-up code use the
        // name while they load. The same goes for the picture reader installed next.
        view->rootContext()->setContextProperty("LoginManager", &manager);
        loginpictures::Install(view->engine());
        view->setResizeMode(QQuickWidget::SizeRootObjectToView);
        view->setSource(QUrl("qrc:/LoginPage/res/LoginPage/main.qml"));
        ASSERT_TRUE(view->errors().isEmpty()) << view->errors().value(0).toString().toStdString();
        view->resize(1000, 585);
        view->show();
        // Runs the event loop until the window is on screen, so that the items have their places
        // before a test clicks on them.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        root = view->rootObject();
        ASSERT_NE(root, nullptr);
    }
    // Searches the whole tree, hidden items included, so the fields of the form not in view can be
    // read as well. A missing name is reported, but callers use the result at once, so the name
    // must exist in the page.
    QQuickItem* Item(const char* name) const
    {
        auto* item = root->findChild<QQuickItem*>(name);
        EXPECT_NE(item, nullptr) << name;
        return item;
    }
    // A property the item doesn't have gives an invalid QVariant, which reads as false, 0 or empty
    // text; a misspelt name can therefore pass a check for false.
    QVariant Prop(const char* item, const char* name) const { return Item(item)->property(name); }
    // Sends a real mouse click to the item's centre instead of calling its handler, so an item
    // lying on top or a disabled button takes effect as it would for a user. The centre is mapped
    // to the scene because an item's own coordinates start at its corner.
    void Click(const char* name)
    {
        QQuickItem* item = Item(name);
        ASSERT_TRUE(item->isVisible()) << name;
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    // Takes the name of the field; the item that receives the keys has the same name with "Text"
    // added, so "phoneInput" types into "phoneInputText". The keys go in at the cursor and don't
    // replace text already there.
    void Type(const char* name, const QString& text)
    {
        QQuickItem* input = Item((QByteArray(name) + "Text").constData());
        // An item gets active focus only while the view itself has the focus, so the widget comes
        // first.
        view->setFocus();
        input->forceActiveFocus();
        ASSERT_TRUE(input->hasActiveFocus()) << name;
        QTest::keyClicks(view.get(), text);
    }
    int Rows() const { return Item("areaList")->property("count").toInt(); }
    // -1 when no row is current, as after a search or with an empty list.
    int CurrentRow() const { return Item("areaList")->property("currentIndex").toInt(); }
    QString StudentCode() const { return Item("studentForm")->property("areaCode").toString(); }

    // Declared before the view, so it is destroyed after it: the page refers to the manager for as
    // long as it lives.
    RecordingManager manager;
    std::unique_ptr<QQuickWidget> view;
    QQuickItem* root = nullptr;
};

// Every picture of the page comes through its own reader, the PNGs and the
// JPEG backgrounds alike; a name outside the page's folder is refused.
TEST_F(LoginPage, PicturesLoadFromThePageFolderOnly)
{
    // Both packages are loaded, as they show different pictures.
    for (bool abroad : {false, true}) {
        manager.abroad = abroad;
        Load();
        int pictures = 0;
        for (QQuickItem* item : root->findChildren<QQuickItem*>()) {
            // Skips images that have no picture assigned at the moment; they would never become
            // ready.
            if (!item->inherits("QQuickImage") || item->property("source").toUrl().isEmpty()) {
                continue;
            }
            ++pictures;
            EXPECT_TRUE(item->property("source").toString().startsWith("image://login/"));
            // 1: Image.Ready.
            EXPECT_EQ(item->property("status").toInt(), 1)
                << item->property("source").toString().toStdString();
            EXPECT_GT(item->property("sourceSize").toSize().width(), 0);
        }
        // Guards the loop itself: if it found no images, the checks inside would pass without
        // having looked at anything.
        EXPECT_GE(pictures, 5);
    }
    // The engine returns the base class; the cast rests on Install having registered a
    // QQuickImageProvider under this name.
    auto* provider = static_cast<QQuickImageProvider*>(view->engine()->imageProvider("login"));
    ASSERT_NE(provider, nullptr);
    QSize size;
    // No size is asked for, so `size` comes back as the picture's own, 34 by 34.
    EXPECT_FALSE(provider->requestImage("login_head.png", &size, QSize()).isNull());
    EXPECT_EQ(size, QSize(34, 34));
    // In turn a path that climbs out of the folder, an absolute path, an empty name and a file
    // that doesn't exist. Each has to give a null image.
    for (const char* refused : {"../LoginPage/main.qml", "/etc/passwd", "", "missing.png"}) {
        EXPECT_TRUE(provider->requestImage(refused, &size, QSize()).isNull()) << refused;
    }
}

TEST_F(LoginPage, StartsWithTheSavedCodeAndRequestsTheList)
{
    // Role 1 is the teacher. It has to be set before Load, which picks the first form by it.
    manager.role = 1;
    Load();
    EXPECT_EQ(root->property("pageMode").toString(), "teacher_mode");
    EXPECT_TRUE(Item("teacherForm")->isVisible());
    EXPECT_FALSE(Item("studentForm")->isVisible());
    EXPECT_TRUE(Item("roleSwitch")->isVisible());
    // The saved code reaches both forms, the hidden one too, so a later switch of role finds it in
    // place.
    EXPECT_EQ(StudentCode(), "44");
    EXPECT_EQ(Prop("teacherForm", "areaCode").toString(), "44");
    EXPECT_TRUE(manager.calls.contains("tryGetAreaCode"));
    // The account is restored only once the list arrived.
    EXPECT_FALSE(manager.calls.contains("beforLogin"));
    EXPECT_TRUE(Prop("loginPicture", "source").toString().endsWith("login_teacher_bkg.png"));

    // The overseas package: student form only, no role switch.
    manager.role = 1;
    manager.abroad = true;
    // The role is still 1, so this load shows that the overseas setting wins over it.
    Load();
    EXPECT_EQ(root->property("pageMode").toString(), "student_mode");
    EXPECT_FALSE(Item("roleSwitch")->isVisible());
    EXPECT_TRUE(Prop("loginPicture", "source").toString().endsWith("login_bkg.png"));
}

TEST_F(LoginPage, AreaCodeListAndItsDefault)
{
    // A list to send and what the page makes of it: the number of rows, the current row and the
    // form's area code.
    struct Case
    {
        const char* name;
        const char* json;
        int rows;
        // The current row and the code may differ. Without a default, row 0 is current while the
        // form keeps its saved "44", which is at row 3.
        int current;
        const char* code;
    };
    // A broken entry still takes a row: the number 7 among two objects gives 3 rows. There the
    // first entry is the default but has no code, so the form's code turns empty instead of
    // staying "44".
    const Case cases[] = {
        {"no default", kCodes, 5, 0, "44"},
        {"two defaults: the later wins",
         R"([{"countryCode": "86", "countryName": "China", "defaulted": 1},
             {"countryCode": "1", "countryName": "Canada", "defaulted": 0},
             {"countryCode": "81", "countryName": "Japan", "defaulted": 1}])",
         3, 2, "81"},
        // Members missing or not text: read as empty or as text, never as markup.
        {"broken entries",
         R"([{"countryName": "<b>Nowhere</b>", "defaulted": 1}, 7, {"countryCode": 49, "defaulted": "x"}])",
         3, 0, ""},
        {"empty list", "[]", 0, -1, "44"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new page for each list, so no default chosen by the previous one remains.
        Load();
        manager.calls.clear();
        // Signal and page share a thread, so the page has handled the list when emit returns and
        // the rows can be read at once.
        emit manager.sigAreaCodeData(Codes(c.json));
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(CurrentRow(), c.current);
        EXPECT_EQ(StudentCode(), c.code);
        // The restoring of the account comes first, then the report that the page is complete,
        // each once.
        EXPECT_EQ(manager.calls, (QStringList{"beforLogin", "qmlCreateFinish"}));
        // The teacher's form, when the user turns to it, has the same code.
        Click("roleSwitch");
        EXPECT_EQ(Prop("teacherForm", "areaCode").toString(), c.code);
    }
    // Markup in a country name stays text.
    Load();
    // The English name and the default mark are left out as well, and the entry must still be
    // shown.
    emit manager.sigAreaCodeData(Codes(R"([{"countryCode": "1", "countryName": "<b>Bold</b>"}])"));
    int texts = 0;
    // Follows childItems, the visual tree, because the rows a list view creates needn't be found
    // among the QObject children. It is a std::function so that the lambda can call itself by
    // name.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->property("text").toString().contains("Bold")) {
            EXPECT_EQ(item->property("text").toString(), "<b>Bold</b>");
            EXPECT_EQ(item->property("textFormat").toInt(), 0); // Text.PlainText
            ++texts;
        }
        for (QQuickItem* child : item->childItems()) {
            walk(child);
        }
    };
    walk(Item("areaList"));
    // Exactly one text shows the name; 0 would mean that the walk missed the row and checked
    // nothing.
    EXPECT_EQ(texts, 1);
}

TEST_F(LoginPage, SearchKeepsMatchesInServerOrderAndClosingRestoresTheList)
{
    Load();
    emit manager.sigAreaCodeData(Codes(kCodes));
    StudentCode();
    // Open the list from the form's arrow.
    Click("studentAreaArrow");
    EXPECT_TRUE(Item("areaLayer")->isVisible());
    EXPECT_EQ(Prop("studentAreaArrow", "rotation").toInt(), 180);

    // The return key below starts the search for the typed digit.
    Type("searchInput", "8");
    QTest::keyClick(view.get(), Qt::Key_Return);
    // 86, 81 ("Japan 8" too), 886; not 1 or 44; none current.
    EXPECT_EQ(Rows(), 3);
    // A filtered list marks no row, so the code chosen earlier isn't shown as another entry.
    EXPECT_EQ(CurrentRow(), -1);
    QStringList codes;
    auto* model = Item("areaList")->property("model").value<QAbstractItemModel*>();
    ASSERT_NE(model, nullptr);
    // The model numbers its roles itself, so the number is looked up by the role's name.
    const int codeRole = model->roleNames().key("countryCode");
    for (int i = 0; i < model->rowCount(); ++i) {
        codes << model->data(model->index(i, 0), codeRole).toString();
    }
    EXPECT_EQ(codes, (QStringList{"86", "81", "886"}));
    // Case-sensitive; the English name is not searched.
    Item("searchInputText")->setProperty("text", "japan");
    // Calls the page's search directly, since setting the text property sends no return key.
    QMetaObject::invokeMethod(root, "searchCode");
    EXPECT_EQ(Rows(), 0);
    // Emptying the text shows every entry again.
    Item("searchInputText")->setProperty("text", "");
    // Emptying the field is enough: no search is called between the two lines.
    EXPECT_EQ(Rows(), 5);

    // A click outside the panel closes it: full list, the form's row current.
    Item("searchInputText")->setProperty("text", "8");
    QMetaObject::invokeMethod(root, "searchCode");
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(Item("areaLayer")->isVisible());
    EXPECT_EQ(Prop("studentAreaArrow", "rotation").toInt(), 0);
    EXPECT_EQ(Rows(), 5);
    // Row 3 is 44, the form's code. Right after the list arrived row 0 was current; from here on
    // the row follows the form.
    EXPECT_EQ(CurrentRow(), 3);
    EXPECT_EQ(Prop("searchInputText", "text").toString(), "");

    // Resizing while open closes it too.
    Click("studentAreaArrow");
    ASSERT_TRUE(Item("areaLayer")->isVisible());
    view->resize(1100, 600);
    // The resize may reach the page only through later events, so the test waits for the panel to
    // close, for at most 2000 ms.
    EXPECT_TRUE(testsupport::WaitFor([&]() { return !Item("areaLayer")->isVisible(); }, 2000));
    EXPECT_EQ(Prop("studentAreaArrow", "rotation").toInt(), 0);
}

// Searches from the newest call backwards, since the page sets the flag at start-up and on mode
// and role changes and only the last one counts. Without such a call the result is empty and
// matches neither expected text.
QString LastVerificationFlag(const QStringList& calls)
{
    for (auto call = calls.crbegin(); call != calls.crend(); ++call) {
        if (call->startsWith("setBVerificationCode(")) {
            return *call;
        }
    }
    return QString();
}

TEST_F(LoginPage, RoleSwitchShowsTheOtherForm)
{
    // Unchecked at first, so that the change to 1 further down can be seen in the box.
    manager.agreement = 0;
    Load();
    // The student's password form is the one to sign in with.
    EXPECT_EQ(LastVerificationFlag(manager.calls), "setBVerificationCode(false)");
    // The switch names the role it leads to, not the one in view.
    EXPECT_EQ(Prop("roleSwitchText", "text").toString(), "I am a teacher");
    // From the student's code mode to the teacher's form: a password
    // sign-in again, the agreement box as the manager has it.
    Click("studentModeSwitch");
    EXPECT_EQ(LastVerificationFlag(manager.calls), "setBVerificationCode(true)");
    Click("roleSwitch");
    EXPECT_TRUE(Item("teacherForm")->isVisible());
    EXPECT_FALSE(Item("studentForm")->isVisible());
    EXPECT_EQ(LastVerificationFlag(manager.calls), "setBVerificationCode(false)");
    // The box is filled from the manager's answer of 0 as the form comes into view.
    EXPECT_FALSE(Prop("teacherAgreementBox", "checked").toBool());
    EXPECT_TRUE(Prop("teacherAutoLoginBox", "visible").toBool());
    EXPECT_EQ(Prop("accountInputText", "text").toString(), "");
    EXPECT_EQ(Prop("roleSwitchText", "text").toString(), "I am a student");
    EXPECT_TRUE(Prop("loginPicture", "source").toString().endsWith("login_teacher_bkg.png"));
    Click("roleSwitch");
    EXPECT_TRUE(Item("studentForm")->isVisible());
    EXPECT_FALSE(Item("teacherForm")->isVisible());
    EXPECT_TRUE(Prop("loginPicture", "source").toString().endsWith("login_student_bkg.png"));

    // Back to the teacher's form: what was typed is still there, the box
    // follows the manager again.
    Click("roleSwitch");
    Type("accountInput", "teacher@orvane.test");
    Click("roleSwitch");
    // Changed without a new Load, so the teacher's box can only learn of it when the role is
    // switched again.
    manager.agreement = 1;
    Click("studentModeSwitch");
    Click("studentModeSwitch");
    // Two presses bring the student form back to the mode it was in, here the code mode. The flag
    // is thus true before the switch, and the false expected after it must come from the switch.
    ASSERT_EQ(LastVerificationFlag(manager.calls), "setBVerificationCode(true)");
    Click("roleSwitch");
    EXPECT_EQ(LastVerificationFlag(manager.calls), "setBVerificationCode(false)");
    EXPECT_TRUE(Prop("teacherAgreementBox", "checked").toBool());
    // The switches hide the form without resetting it, so the typed account survives.
    EXPECT_EQ(Prop("accountInputText", "text").toString(), "teacher@orvane.test");
}

TEST_F(LoginPage, StudentButtonsFollowTheFieldsAndHandOverTheForm)
{
    Load();
    // With empty fields neither button can be pressed. The phone number alone frees the code
    // button; signing in needs the password as well.
    EXPECT_FALSE(Prop("studentLoginButton", "enabled").toBool());
    EXPECT_FALSE(Prop("codeButton", "enabled").toBool());
    Type("phoneInput", "13800000002");
    EXPECT_TRUE(Prop("codeButton", "enabled").toBool());
    EXPECT_FALSE(Prop("studentLoginButton", "enabled").toBool());
    Type("passwordInput", "pw");
    EXPECT_TRUE(Prop("studentLoginButton", "enabled").toBool());

    // Password sign-in with the agreement box checked (status 1).
    manager.calls.clear();
    Click("studentLoginButton");
    // The start call has to be last, because the manager signs in with what was set before it.
    // Role 0 is the student.
    EXPECT_EQ(manager.calls,
              (QStringList{"setStrAreaCode(44)", "setStrAccount(13800000002)", "setBVerificationCode(false)",
                           "setStrPassWord(pw)", "setBAutoLogin(true)", "setRole(0)", "startAccountLogin"}));

    // The code mode keeps the button enabled until a field changes; the
    // empty code is left to the manager's check.
    Click("studentModeSwitch");
    EXPECT_EQ(Prop("studentForm", "mode").toString(), "verification_code");
    EXPECT_FALSE(Item("studentAutoLoginBox")->isVisible());
    EXPECT_TRUE(Prop("studentLoginButton", "enabled").toBool());
    manager.calls.clear();
    Click("studentLoginButton");
    // Compared with the password sign-in, the code takes the place of the password, the auto-login
    // choice is left out and the other start call is made.
    EXPECT_EQ(manager.calls,
              (QStringList{"setStrAreaCode(44)", "setStrAccount(13800000002)", "setBVerificationCode(true)",
                           "setStrVerificationCode()", "setRole(0)", "startPhoneLogin"}));

    // Code button, then the countdown's text and state.
    manager.calls.clear();
    Click("codeButton");
    EXPECT_EQ(manager.calls, (QStringList{"setStrAreaCode(44)", "setStrAccount(13800000002)", "setRole(0)",
                                          "getPhoneVCode"}));
    emit manager.sigUpdateAreaCodeBtnText("58s", false);
    EXPECT_EQ(Prop("codeButton", "text").toString(), "58s");
    // The countdown's false wins although the phone number is still filled in.
    EXPECT_FALSE(Prop("codeButton", "enabled").toBool());

    // Back to password: the saved password of a known account.
    Click("studentModeSwitch");
    // Set while the password mode is shown, so the two presses below are needed: the saved
    // password is looked up on entering that mode, and it replaces the "pw" typed earlier.
    Item("phoneInputText")->setProperty("text", "13800000001");
    Click("studentModeSwitch");
    Click("studentModeSwitch");
    EXPECT_EQ(Prop("passwordInputText", "text").toString(), "saved-pass");
}

TEST_F(LoginPage, PressesThatHandOverNothing)
{
    // Agreement box unchecked: only the agreement toast.
    manager.agreement = 0;
    Load();
    EXPECT_FALSE(Prop("studentAgreementBox", "checked").toBool());
    Type("phoneInput", "13800000002");
    Type("passwordInput", "pw");
    manager.calls.clear();
    Click("studentLoginButton");
    // The whole list is this one call, so neither the account nor the password was handed over
    // before the agreement was given.
    EXPECT_EQ(manager.calls, QStringList{"setBAgreementStatus"});

    // An account sign-in already running: area code and account only.
    manager.agreement = 1;
    manager.clickLogin = true;
    Load();
    Type("phoneInput", "13800000002");
    Type("passwordInput", "pw");
    manager.calls.clear();
    Click("studentLoginButton");
    // The press stops after three calls: no password is passed on and no second sign-in starts.
    EXPECT_EQ(manager.calls, (QStringList{"setStrAreaCode(44)", "setStrAccount(13800000002)",
                                          "setBVerificationCode(false)"}));

    // Teacher: the same two refusals.
    manager.role = 1;
    manager.agreement = 0;
    Load();
    Type("accountInput", "teacher@orvane.test");
    Type("teacherPasswordInput", "pw");
    EXPECT_TRUE(Prop("teacherLoginButton", "enabled").toBool());
    manager.calls.clear();
    Click("teacherLoginButton");
    // clickLogin is still true from the step before. As nothing but this call is recorded, the
    // agreement is looked at first.
    EXPECT_EQ(manager.calls, QStringList{"setBAgreementStatus"});
}

// On each form Tab walks every field and button in reading order (the
// account before the password), round to the first again, and Shift+Tab
// walks it back; Return in any field signs in.
TEST_F(LoginPage, TabWalksEachFormAndReturnSignsInFromAnyField)
{
    // Returns a name rather than the item, so that a failed comparison prints readable text, also
    // when nothing has the focus.
    const auto focused = [this]() {
        QQuickItem* item = view->quickWindow()->activeFocusItem();
        return item != nullptr ? item->objectName() : QStringLiteral("(none)");
    };
    const auto walk = [&](const QStringList& order) {
        Item(order.first().toUtf8().constData())->forceActiveFocus();
        ASSERT_EQ(focused(), order.first());
        // The remainder wraps the last step round: with 8 names, i = 8 expects order[0]. The walk
        // ends where it began, which is where the way back starts.
        for (int i = 1; i <= order.size(); ++i) {
            QTest::keyClick(view.get(), Qt::Key_Tab);
            EXPECT_EQ(focused(), order[i % order.size()]) << "Tab from " << order[i - 1].toStdString();
        }
        // Starts on the first item, so the first Shift+Tab has to land on the last, order[7] of 8,
        // and the final one on order[0].
        for (int i = order.size() - 1; i >= 0; --i) {
            QTest::keyClick(view.get(), Qt::Key_Backtab, Qt::ShiftModifier);
            EXPECT_EQ(focused(), order[i])
                << "Shift+Tab from " << order[(i + 1) % order.size()].toStdString();
        }
    };
    const struct
    {
        int role;
        const char* account;
        const char* password;
        // Fields are listed by their inner text item, the one that holds the focus, hence the
        // ending "Text".
        QStringList order;
        QStringList signIn; // what Return in a field hands over last
    } forms[] = {
        {0,
         "phoneInput",
         "passwordInput",
         {"studentAreaArrow", "phoneInputText", "passwordInputText", "studentAutoLoginBox",
          "studentModeSwitch", "studentLoginButton", "studentAgreementBox", "roleSwitch"},
         {"setRole(0)", "startAccountLogin"}},
        {1,
         "accountInput",
         "teacherPasswordInput",
         {"accountInputText", "teacherPasswordInputText", "teacherAutoLoginBox", "teacherLoginButton",
          "teacherAgreementBox", "roleSwitch"},
         {"setRole(1)", "startAccountLogin"}},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.role == 0 ? "student" : "teacher");
        manager.role = form.role;
        manager.agreement = 1;
        // Tab passes over disabled items, so both fields are filled to enable the sign-in button
        // before the order is walked. The page is loaded anew, as typing would add to text already
        // present.
        const auto fill = [&]() {
            Load();
            Type(form.account, form.role == 0 ? "13800000002" : "teacher@orvane.test");
            Type(form.password, "pw");
        };
        fill();
        walk(form.order);
        for (const char* field : {form.account, form.password}) {
            SCOPED_TRACE(field);
            // A fresh page each time: a sign-in handed over refills the form.
            fill();
            manager.calls.clear();
            Item((QByteArray(field) + "Text").constData())->forceActiveFocus();
            QTest::keyClick(view.get(), Qt::Key_Return);
            // The last two calls are enough here: they show the role and that the sign-in was
            // started. The full list is checked in the button test.
            EXPECT_EQ(manager.calls.mid(manager.calls.size() - 2), form.signIn)
                << manager.calls.join(", ").toStdString();
        }
    }
}

TEST_F(LoginPage, RestoredAccountsReachOnlyTheVisibleForm)
{
    // Makes the teacher's form the visible one, the form that takes up restored values.
    manager.role = 1;
    Load();
    // Not an "orvane" account: the teacher form stays empty.
    manager.setStrAccount("someone@else.test");
    manager.setStrPassWord("secret");
    EXPECT_EQ(Prop("accountInputText", "text").toString(), "");
    // The password is held back together with the account it belongs to.
    EXPECT_EQ(Prop("teacherPasswordInputText", "text").toString(), "");
    // The hidden student form ignores it as well.
    EXPECT_EQ(Prop("phoneInputText", "text").toString(), "");
    manager.setStrAccount("teacher@orvane.test");
    // Has to differ from the earlier "secret": the setter signals only a change, so with the same
    // password the form would hear nothing and stay empty.
    manager.setStrPassWord("secret2");
    EXPECT_EQ(Prop("accountInputText", "text").toString(), "teacher@orvane.test");
    EXPECT_EQ(Prop("teacherPasswordInputText", "text").toString(), "secret2");
}

} // namespace

#include "login_page_test.moc"
