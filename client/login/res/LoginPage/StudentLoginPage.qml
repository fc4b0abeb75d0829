import QtQuick 2.12
import "Components"

// The student form: phone number with a password or a one-time code.
Item {
    id: root
    objectName: "studentForm"
    width: 292
    height: 313
    implicitHeight: column.height

    property string mode: "password"
    property string areaCode: "86"
    readonly property bool reverse: LoginManager.bReverse()

    signal sigLogin(bool bPassword)
    signal sigOpenAreaCodeView(real x, real y, bool bShow)

    function setAreaCode(code) { areaCode = code }
    function getAreaCode() { return areaCode }
    function setArow() { arrow.rotation = 0 }

    function tr(key) { return qsTranslate("LoginPage", key) }

    // Return in any field: what the sign-in button does, while it may.
    function submit() {
        if (loginButton.enabled)
            loginButton.clicked()
    }

    function updateLoginEnabled() {
        var second = mode === "password" ? passwordInput.text : codeInput.text
        loginButton.enabled = phoneInput.text.length > 0 && second.length > 0
    }

    function enterMode() {
        if (mode === "password") {
            modeSwitch.text = tr("qz_login_phone_switch_otp")
            LoginManager.setBVerificationCode(false)
            if (phoneInput.text.length > 0)
                passwordInput.text = LoginManager.getPasswordByAccount(phoneInput.text)
            else
                passwordInput.text = ""
        } else {
            modeSwitch.text = tr("qz_login_phone_switch_password")
            LoginManager.setBVerificationCode(true)
        }
    }

    function savedRoleSkips() {
        return LoginManager.IsAbroad() && LoginManager.getRole() === 1
    }

    onModeChanged: enterMode()
    onVisibleChanged: if (visible) agreementBox.checked = LoginManager.getAgreeCheckBoxStatus() !== 0
    Component.onCompleted: {
        enterMode()
        agreementBox.checked = LoginManager.getAgreeCheckBoxStatus() !== 0
    }

    Connections {
        target: LoginManager
        enabled: root.visible
        function onStrAccountChanged() {
            if (!root.savedRoleSkips())
                phoneInput.text = LoginManager.strAccount
        }
        function onStrPassWordChanged() {
            if (root.mode === "password" && !root.savedRoleSkips()) {
                passwordInput.text = LoginManager.strPassWord
                root.updateLoginEnabled()
            }
        }
        function onStrAreaCodeChanged() { root.areaCode = LoginManager.strAreaCode }
        function onBAutoLoginChanged() { autoLoginBox.checked = LoginManager.bAutoLogin }
        function onSigUpdateAreaCodeBtnText(strText, bBtnEnable) {
            codeButton.text = strText
            codeButton.enabled = bBtnEnable
        }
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
            text: root.tr("qz_login_title_stu")
        }

        CustomText {
            height: 18
            font.pixelSize: 10
            color: "#57585A"
            text: root.tr("qz_login_type_phone_number")
        }

        Rectangle {
            id: phoneRow
            width: parent.width
            height: 42
            radius: 8
            color: "white"
            border.width: 1
            border.color: phoneInput.input.activeFocus ? "#FFDD23" : "#E0E0E0"

            Text {
                id: plus
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                text: "+"
                font.family: "Microsoft YaHei"
                font.pixelSize: 12
                color: "#1E1E1E"
            }
            Text {
                id: codeText
                objectName: "studentAreaCode"
                anchors.left: plus.right
                anchors.verticalCenter: parent.verticalCenter
                text: root.areaCode
                textFormat: Text.PlainText
                font.family: "Microsoft YaHei"
                font.pixelSize: 12
                color: "#1E1E1E"
            }
            Image {
                id: arrow
                objectName: "studentAreaArrow"
                anchors.left: codeText.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                source: "image://login/login_downarow.png"
                function turn() {
                    arrow.rotation = arrow.rotation === 0 ? 180 : 0
                    root.sigOpenAreaCodeView(phoneRow.x, phoneRow.y, arrow.rotation === 180)
                }
                activeFocusOnTab: true
                Keys.onSpacePressed: turn()
                Keys.onReturnPressed: turn()
                Rectangle {
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    radius: 4
                    color: "transparent"
                    border.width: 1
                    border.color: "#534440"
                    visible: arrow.activeFocus
                }
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -20
                    onClicked: arrow.turn()
                }
            }
            Rectangle {
                id: separator
                anchors.left: arrow.right
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 1
                height: 20
                color: "#E0E0E0"
            }
            CustomTextInput {
                id: phoneInput
                objectName: "phoneInput"
                anchors.left: separator.right
                anchors.leftMargin: 12
                anchors.right: parent.right
                anchors.rightMargin: 12
                height: parent.height
                tipText: root.tr("qz_login_stu_phone_number_tips")
                onTextChanged: {
                    codeButton.enabled = text.length > 0
                    root.updateLoginEnabled()
                }
                onAccepted: root.submit()
            }
        }

        CustomText {
            height: 18
            font.pixelSize: 10
            color: "#57585A"
            text: root.mode === "password" ? root.tr("qz_login_type_phone_password")
                                           : root.tr("qz_login_type_phone_otp")
        }

        Item {
            width: parent.width
            height: 42

            Rectangle {
                anchors.fill: parent
                visible: root.mode === "password"
                radius: 10
                color: "white"
                border.width: 1
                border.color: passwordInput.input.activeFocus ? "#FFDD23" : "#E0E0E0"
                CustomPasswordInput {
                    id: passwordInput
                    objectName: "passwordInput"
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    tipText: root.tr("qz_login_stu_password_import_tips")
                    onTextChanged: root.updateLoginEnabled()
                    onAccepted: root.submit()
                }
            }

            Item {
                anchors.fill: parent
                visible: root.mode === "verification_code"
                Rectangle {
                    width: 138
                    height: parent.height
                    radius: 10
                    color: "white"
                    border.width: 1
                    border.color: codeInput.input.activeFocus ? "#FFDD23" : "#E0E0E0"
                    CustomTextInput {
                        id: codeInput
                        objectName: "codeInput"
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        tipText: root.tr("qz_login_stu_otp_import_tips")
                        onTextChanged: root.updateLoginEnabled()
                        onAccepted: root.submit()
                    }
                }
                CustomButton {
                    id: codeButton
                    objectName: "codeButton"
                    anchors.right: parent.right
                    width: 145
                    height: 42
                    text: root.tr("qz_login_type_phone_otp_send")
                    onClicked: {
                        LoginManager.setStrAreaCode(root.areaCode)
                        LoginManager.setStrAccount(phoneInput.text)
                        LoginManager.setRole(0)
                        LoginManager.getPhoneVCode()
                    }
                }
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
                    objectName: "studentAutoLoginBox"
                    width: 28
                    height: 28
                    checked: true
                    visible: root.mode === "password"
                    onCheckedChanged: LoginManager.setBAutoLogin(checked)
                }
                CustomText {
                    height: 28
                    visible: autoLoginBox.visible
                    font.pixelSize: 10
                    color: "#57585A"
                    text: root.tr("qz_login_auto_login")
                }
            }
            // Only the text is clickable.
            CustomText {
                id: modeSwitch
                objectName: "studentModeSwitch"
                anchors.right: parent.right
                height: 28
                font.pixelSize: 10
                color: "#26B7FF"
                font.underline: activeFocus
                function turn() { root.mode = root.mode === "password" ? "verification_code" : "password" }
                activeFocusOnTab: true
                Keys.onSpacePressed: turn()
                Keys.onReturnPressed: turn()
                MouseArea {
                    anchors.fill: parent
                    onClicked: modeSwitch.turn()
                }
            }
        }

        CustomButton {
            id: loginButton
            objectName: "studentLoginButton"
            width: 292
            height: 42
            text: root.tr("qz_login_button_login")
            onClicked: {
                if (!agreementBox.checked) {
                    LoginManager.setBAgreementStatus()
                    return
                }
                LoginManager.setStrAreaCode(root.areaCode)
                LoginManager.setStrAccount(phoneInput.text)
                if (root.mode === "password") {
                    LoginManager.setBVerificationCode(false)
                    if (LoginManager.b_click_login())
                        return
                    LoginManager.setStrPassWord(passwordInput.text)
                    LoginManager.setBAutoLogin(autoLoginBox.checked)
                    root.sigLogin(true)
                } else {
                    LoginManager.setBVerificationCode(true)
                    LoginManager.setStrVerificationCode(codeInput.text)
                    root.sigLogin(false)
                }
            }
        }

        AgreementRow {
            id: agreementRow
            width: parent.width
            reverse: root.reverse
            boxName: "studentAgreementBox"
        }
    }

    property alias agreementBox: agreementRow.box
}
