import QtQuick 2.12

// A check box drawn with one picture for checked and one for unchecked; a
// click turns it over.
Item {
    id: root
    property bool checked: false
    signal toggled()

    implicitWidth: 20
    implicitHeight: 20

    Image {
        width: 20
        height: 20
        anchors.centerIn: parent
        source: root.checked ? "image://login/login_checked.png"
                             : "image://login/login_nochecked.png"
    }
    MouseArea {
        anchors.fill: parent
        onClicked: {
            root.checked = !root.checked
            root.toggled()
        }
    }
}
