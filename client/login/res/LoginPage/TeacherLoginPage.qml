import QtQuick 2.12
import "Components"

// The teacher form: e-mail account with a password.
Item {
    id: root
    objectName: "teacherForm"
    width: 292
    height: 313
    implicitHeight: column.height

    property string mode: "email_login"
    property string areaCode: "86"
    readonly property bool reverse: LoginManager.bReverse()

    signal sigLogin(bool bPassword)
    signal sigOpenAreaCodeView(real x, real y, bool bShow)

    function setAreaCode(code) { areaCode = code }
    function getAreaCode() { return areaCode }
    function setArow() {}

    function tr(key) { return qsTranslate("LoginPage", key) }

    // Return in any field: what the sign-in button does, while it may.
    function submit() {
        if (loginButton.enabled)
            loginButton.clicked()
    }

    function updateLoginEnabled() {
        loginButton.enabled = accountInput.text.length > 0 && passwordInput.text.length > 0
    }

    function enterMode() {
        autoLoginBox.visible = true
        LoginManager.setBVerificationCode(false)
        if (accountInput.text.length > 0)
            passwordInput.text = LoginManager.getPasswordByAccount(accountInput.text)
        else
            passwordInput.text = ""
    }

    onModeChanged: enterMode()
    onVisibleChanged: {
        if (visible) {
            agreementBox.checked = LoginManager.getAgreeCheckBoxStatus() > 0
            LoginManager.setBVerificationCode(false)
        }
    }
    Component.onCompleted: {
        enterMode()
        agreementBox.checked = LoginManager.getAgreeCheckBoxStatus() > 0
    }

    Connections {
        target: LoginManager
        enabled: root.visible
        function onStrAccountChanged() {
            if (LoginManager.strAccount.indexOf("orvane") >= 0) {
                accountInput.text = LoginManager.strAccount
                if (root.mode !== "email_login")
                    root.mode = "email_login"
                else
                    root.enterMode()
            }
        }
        function onStrPassWordChanged() {
            if (accountInput.text.length > 0)
                passwordInput.text = LoginManager.strPassWord
        }
        function onBAutoLoginChanged() { autoLoginBox.checked = LoginManager.bAutoLogin }
    }

    Column {
        id: column
        width: parent.width
        spacing: 10

        CustomText {
            width: parent.width
            height: 32
            font.pixelSize: 24
            color: "#1E1E1E"
            text: root.tr("qz_login_title_tea")
        }
        CustomText {
            height: 18
            font.pixelSize: 10
            color: "#57585A"
            text: root.tr("qz_login_type_account")
        }
        Rectangle {
            width: parent.width
            height: 42
            radius: 8
            color: "white"
            border.width: 1
            border.color: accountInput.input.activeFocus ? "#FFDD23" : "#E0E0E0"
            CustomTextInput {
                id: accountInput
                objectName: "accountInput"
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                tipText: root.tr("qz_login_type_account_tips")
                onTextChanged: root.updateLoginEnabled()
                onAccepted: root.submit()
            }
        }
        CustomText {
            height: 18
            font.pixelSize: 10
            color: "#57585A"
            text: root.tr("qz_login_type_account_password")
        }
        Rectangle {
            width: parent.width
            height: 42
            radius: 10
            color: "white"
            border.width: 1
            border.color: passwordInput.input.activeFocus ? "#FFDD23" : "#EFEFEF"
            CustomPasswordInput {
                id: passwordInput
                objectName: "teacherPasswordInput"
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                tipText: root.tr("qz_login_type_account_password_tips")
                onTextChanged: root.updateLoginEnabled()
                onAccepted: root.submit()
            }
        }
        Item {
            width: parent.width
            height: 28
            LayoutMirroring.enabled: root.reverse
            LayoutMirroring.childrenInherit: true
            Row {
                spacing: 4
                CustomCheckBox {
                    id: autoLoginBox
                    objectName: "teacherAutoLoginBox"
                    width: 28
                    height: 28
                    checked: true
                    onCheckedChanged: LoginManager.setBAutoLogin(checked)
                }
                CustomText {
                    height: 28
                    font.pixelSize: 10
                    color: "#57585A"
                    text: root.tr("qz_login_auto_login")
                }
            }
        }
        CustomButton {
            id: loginButton
            objectName: "teacherLoginButton"
            width: 292
            height: 42
            text: root.tr("qz_login_button_login")
            onClicked: {
                if (!agreementBox.checked) {
                    LoginManager.setBAgreementStatus()
                    return
                }
                if (LoginManager.b_click_login())
                    return
                LoginManager.setBAutoLogin(autoLoginBox.checked)
                LoginManager.setStrAccount(accountInput.text)
                LoginManager.setStrPassWord(passwordInput.text)
                root.sigLogin(true)
            }
        }
        AgreementRow {
            id: agreementRow
            width: parent.width
            reverse: root.reverse
            boxName: "teacherAgreementBox"
        }
    }

    property alias agreementBox: agreementRow.box
}
