import QtQuick 2.12
import "Components"

// The sign-in page: a picture on the left, the student or teacher form on
// the right, the role switch below and the area-code list over everything.
// All sign-in logic is LoginManager's; the page only collects and mirrors.
Rectangle {
    id: page
    objectName: "loginPage"
    color: "white"
    width: 1000
    height: 585

    property string pageMode: "student_mode"
    property var areaArray: []
    readonly property bool reverse: LoginManager.bReverse()
    readonly property bool abroad: LoginManager.IsAbroad()
    // The teacher form is made when it first shows; until then the page
    // keeps the area code it is to start with.
    readonly property var teacherForm: teacherLoader.item
    property bool teacherFormWanted: false
    property string teacherAreaCode: "86"
    readonly property var visibleForm: pageMode === "teacher_mode" ? teacherForm : studentForm

    function tr(key) { return qsTranslate("LoginPage", key) }

    function str(value) { return value === undefined || value === null ? "" : String(value) }

    // Server entries, read member by member: whatever is missing is empty.
    function entryOf(value) {
        var e = (value !== null && typeof value === "object") ? value : {}
        return {
            countryCode: str(e.countryCode),
            countryName: str(e.countryName),
            countryNameEn: str(e.countryNameEn),
            defaulted: Number(e.defaulted) === 1 ? 1 : 0,
            regularExp: str(e.regularExp)
        }
    }

    function fill(entries) {
        areaModel.clear()
        for (var i = 0; i < entries.length; ++i)
            areaModel.append(entries[i])
    }

    function pictureSource() {
        if (abroad)
            return "image://login/login_bkg.png"
        return pageMode === "teacher_mode" ? "image://login/login_teacher_bkg.png"
                                           : "image://login/login_student_bkg.png"
    }

    function closeAreaLayer() {
        areaLayer.visible = false
        if (visibleForm)
            visibleForm.setArow()
    }

    function setTeacherAreaCode(code) { teacherAreaCode = code }

    function searchCode() {
        var wanted = searchInput.text
        var kept = []
        for (var i = 0; i < areaArray.length; ++i) {
            var e = areaArray[i]
            if (e.countryCode.indexOf(wanted) >= 0 || e.countryName.indexOf(wanted) >= 0)
                kept.push(e)
        }
        fill(kept)
        areaList.currentIndex = -1
    }

    function setAreaData(code) {
        fill(areaArray)
        var current = 0
        for (var i = 0; i < areaArray.length; ++i) {
            if (areaArray[i].countryCode === String(code))
                current = i
        }
        areaList.currentIndex = areaArray.length > 0 ? current : -1
        if (areaList.currentIndex >= 0)
            areaList.positionViewAtIndex(current, ListView.Center)
    }

    function openAreaView(form, x, y, show) {
        var point = form.mapToItem(page, x, y)
        areaPanel.x = point.x
        areaPanel.y = point.y + 86
        areaLayer.visible = show
    }

    onWidthChanged: closeAreaLayer()
    onHeightChanged: closeAreaLayer()

    Component.onCompleted: {
        if (abroad) {
            pageMode = "student_mode"
            studentForm.setAreaCode(LoginManager.getFromIniAreaCode())
            LoginManager.tryGetAreaCode()
        } else {
            pageMode = LoginManager.getRole() === 1 ? "teacher_mode" : "student_mode"
            var code = LoginManager.getFromIniAreaCode()
            studentForm.setAreaCode(code)
            setTeacherAreaCode(code)
            LoginManager.tryGetAreaCode()
        }
        roleText.text = pageMode === "teacher_mode" ? tr("qz_login_user_stu_enter") : tr("qz_login_user_tea_enter")
        picture.source = pictureSource()
    }

    onPageModeChanged: {
        if (pageMode === "teacher_mode")
            teacherFormWanted = true
        picture.source = pictureSource()
    }

    Connections {
        target: LoginManager
        function onSigAreaCodeData(obj) {
            var list = (obj && Array.isArray(obj.countryCodes)) ? obj.countryCodes : []
            var entries = []
            for (var i = 0; i < list.length; ++i)
                entries.push(page.entryOf(list[i]))
            page.areaArray = entries
            page.fill(entries)
            var found = -1
            for (var j = 0; j < entries.length; ++j) {
                if (entries[j].defaulted === 1)
                    found = j
            }
            areaList.currentIndex = found >= 0 ? found : (entries.length > 0 ? 0 : -1)
            if (found >= 0) {
                studentForm.setAreaCode(entries[found].countryCode)
                page.setTeacherAreaCode(entries[found].countryCode)
            }
            LoginManager.beforLogin()
            LoginManager.qmlCreateFinish()
        }
    }

    ListModel { id: areaModel }

    Row {
        anchors.fill: parent
        spacing: 0

        Item {
            width: page.width / 2 - 10
            height: parent.height
            Image {
                id: picture
                objectName: "loginPicture"
                anchors.fill: parent
                anchors.margins: 12
                fillMode: Image.PreserveAspectFit
            }
        }

        Item {
            id: formHalf
            width: page.width / 2 + 10
            height: parent.height

            Item {
                id: formHolder
                anchors.top: parent.top
                anchors.bottom: roleSwitch.top
                anchors.left: parent.left
                anchors.right: parent.right

                StudentLoginPage {
                    id: studentForm
                    anchors.centerIn: parent
                    visible: page.pageMode === "student_mode"
                    onSigLogin: {
                        LoginManager.setRole(0)
                        if (bPassword)
                            LoginManager.startAccountLogin()
                        else
                            LoginManager.startPhoneLogin()
                    }
                    onSigOpenAreaCodeView: page.openAreaView(studentForm, x, y, bShow)
                }
                Loader {
                    id: teacherLoader
                    anchors.centerIn: parent
                    visible: page.pageMode === "teacher_mode"
                    active: page.teacherFormWanted
                    sourceComponent: Component {
                        TeacherLoginPage {
                            areaCode: page.teacherAreaCode
                            onSigLogin: {
                                LoginManager.setRole(1)
                                LoginManager.startAccountLogin()
                            }
                        }
                    }
                }
            }

            Rectangle {
                id: roleSwitch
                objectName: "roleSwitch"
                width: 208
                height: 47
                radius: 8
                color: "#F7F7F7"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 24
                visible: !page.abroad

                Image {
                    id: head
                    x: 12
                    width: 35
                    height: 35
                    anchors.verticalCenter: parent.verticalCenter
                    source: page.pageMode === "student_mode" ? "image://login/login_head.png"
                                                             : "image://login/student_head.png"
                }
                CustomText {
                    id: roleText
                    objectName: "roleSwitchText"
                    anchors.left: head.right
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    font.pixelSize: 14
                    color: "#1E1E1E"
                }
                Image {
                    width: 22
                    height: 22
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    source: "image://login/login_right_arow.png"
                }
                function turn() {
                    if (page.pageMode === "student_mode") {
                        page.pageMode = "teacher_mode"
                        roleText.text = page.tr("qz_login_user_stu_enter")
                    } else {
                        page.pageMode = "student_mode"
                        roleText.text = page.tr("qz_login_user_tea_enter")
                    }
                }
                activeFocusOnTab: true
                Keys.onSpacePressed: turn()
                Keys.onReturnPressed: turn()
                border.width: activeFocus ? 1 : 0
                border.color: "#534440"
                MouseArea {
                    anchors.fill: parent
                    onClicked: roleSwitch.turn()
                }
            }
        }
    }

    // The area-code list; a click outside its panel closes it.
    MouseArea {
        id: areaLayer
        objectName: "areaLayer"
        anchors.fill: parent
        visible: false
        onClicked: {
            page.closeAreaLayer()
            searchInput.text = ""
            page.setAreaData(page.visibleForm.getAreaCode())
        }

        Rectangle {
            id: areaPanel
            objectName: "areaPanel"
            width: 292
            height: 320
            radius: 12
            color: "#666666"
            clip: true
            MouseArea { anchors.fill: parent }

            Rectangle {
                id: searchBox
                x: 16
                y: 16
                width: parent.width - 32
                height: 46
                radius: 12
                color: "#57585A"
                Row {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    LayoutMirroring.enabled: page.reverse
                    LayoutMirroring.childrenInherit: true
                    CustomTextInput {
                        id: searchInput
                        objectName: "searchInput"
                        width: parent.width - 22
                        height: parent.height
                        pixelSize: 14
                        textColor: "#ADADAD"
                        tipTextColor: "#ADADAD"
                        hintsOn: false
                        tipText: page.tr("#SELECT_COUNTRY_AND_COUNTRY")
                        onAccepted: page.searchCode()
                        onTextChanged: if (text.length === 0) page.searchCode()
                    }
                    Image {
                        objectName: "searchIcon"
                        width: 22
                        height: 22
                        anchors.verticalCenter: parent.verticalCenter
                        source: "image://login/login_search_icon.png"
                        MouseArea {
                            anchors.fill: parent
                            anchors.margins: -10
                            onClicked: page.searchCode()
                        }
                    }
                }
            }

            ListView {
                id: areaList
                objectName: "areaList"
                anchors.top: searchBox.bottom
                anchors.topMargin: 8
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 16
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                clip: true
                model: areaModel
                currentIndex: -1
                highlightMoveDuration: 0
                highlightFollowsCurrentItem: false
                delegate: Rectangle {
                    width: areaList.width - 10
                    height: 44
                    radius: 12
                    color: ListView.isCurrentItem ? Qt.rgba(0, 0, 0, 0.2) : "#666666"
                    Row {
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        Text {
                            text: model.countryName
                            textFormat: Text.PlainText
                            font.family: "Microsoft YaHei"
                            font.pixelSize: 14
                            color: Qt.rgba(1, 1, 1, 0.8)
                        }
                        Text {
                            text: "+" + model.countryCode
                            textFormat: Text.PlainText
                            font.family: "Microsoft YaHei"
                            font.pixelSize: 14
                            color: Qt.rgba(1, 1, 1, 0.4)
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            areaList.currentIndex = index
                            page.visibleForm.setAreaCode(model.countryCode)
                            page.closeAreaLayer()
                            searchInput.text = ""
                        }
                    }
                }
            }

            // The list's scroll bar: the handle shows the part in view and
            // drags the list.
            Item {
                objectName: "areaScrollBar"
                anchors.top: areaList.top
                anchors.bottom: areaList.bottom
                anchors.right: areaList.right
                width: 10
                Rectangle {
                    id: areaScrollHandle
                    width: parent.width
                    radius: 5
                    color: "#9E9E9E"
                    visible: areaList.visibleArea.heightRatio < 1
                    height: Math.max(20, areaList.visibleArea.heightRatio * parent.height)
                    y: visible ? areaList.visibleArea.yPosition / (1 - areaList.visibleArea.heightRatio)
                                 * (parent.height - height)
                               : 0
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: areaScrollHandle.visible
                    function scrollTo(y) {
                        var range = areaList.contentHeight - areaList.height
                        var track = height - areaScrollHandle.height
                        if (range <= 0 || track <= 0)
                            return
                        var ratio = Math.max(0, Math.min(1, (y - areaScrollHandle.height / 2) / track))
                        areaList.contentY = areaList.originY + ratio * range
                    }
                    onPressed: scrollTo(mouse.y)
                    onPositionChanged: scrollTo(mouse.y)
                }
            }
        }
    }
}
