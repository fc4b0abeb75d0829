import QtQuick 2.12

// A password input whose eye picture toggles hidden and plain text.
CustomTextInput {
    id: root
    property bool plain: false
    hintsOn: false
    echoMode: plain ? TextInput.Normal : TextInput.Password
    input.anchors.rightMargin: 30

    Image {
        objectName: root.objectName + "Eye"
        width: 24
        height: 24
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        source: root.plain ? "image://login/show_password.png"
                           : "image://login/hide_password.png"
        MouseArea {
            anchors.fill: parent
            onClicked: root.plain = !root.plain
        }
    }
}
